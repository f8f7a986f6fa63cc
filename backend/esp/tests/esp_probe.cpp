// qv_esp_probe <job folder> [--points-potential <points file> <potential file>]
// Runs the SCF of <job folder>/input (keyword line with the method, the basis and the charge
// words; title; charge and multiplicity; atoms in angstrom up to ENDCART), then the CHELP charges
// with the default options of the charge keywords plus the words of the keyword line (QMMM
// takes the option set of the QM/MM loop) and the dipole moment, writing "output" and "proparc"
// in the job folder. --points-potential also writes the internal potential at the points of a
// points file (ESPGrid format) as plot.esp records. Exit status: the CHELP status (1 for a
// negative one) or the job-stop status. A test tool: built, not installed.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "qv/basis/basis.h"
#include "qv/chem/elements.h"
#include "qv/common/job_stop.h"
#include "qv/common/messages.h"
#include "qv/eri/boys_function.h"
#include "qv/esp/chelp.h"
#include "qv/esp/dipole.h"
#include "qv/fortio/fortio.h"
#include "qv/io/prop_archive.h"
#include "qv/io/prop_dict.h"
#include "qv/rys/rys_roots.h"
#include "qv/scf/scf_dense.h"
#include "qv/scf/scf_driver.h"

using qv::basis::buildStandardBasis;
using qv::common::useFortOutput;
using qv::eri::buildBoysTables;
using qv::esp::chelpCapacity;
using qv::esp::ChelpJob;
using qv::esp::chelpWorkWords;
using qv::esp::MomentBasis;
using qv::esp::momentBasis;
using qv::esp::momentMatrixOffset;
using qv::io::addProperty;
using qv::io::globalPropDict;
using qv::rys::spltab1;
using qv::rys::spltab2;
using qv::scf::ScfConvergence;
using qv::scf::ScfConvergenceKind;
using qv::scf::ScfGuess;
using qv::scf::ScfRun;
using qv::scf::ScfSettings;

using namespace qv;
using qv::chem::atomName2Num;
using qv::chem::getAtomLabel;
using qv::chem::BasisSet;
using qv::chem::BasisSetBuffer;

namespace {

// The end-to-end tests repeat this literal to put their point charges on the atoms; changing it in
// one place only would move the two sets of positions apart.
constexpr double kBohrPerAngstrom = 1.889726878;

// Installed as the stop handler of the active run. It has to flush unit 6 itself, because
// std::_Exit runs no destructors or exit handlers and would lose buffered output. A null reason is
// printed as "error".
[[noreturn]] void probeStop(int status, const char* reason) {
  fortio::writeRecord(6, std::string("  Reason for exit: ") + (reason != nullptr ? reason : "error"));
  fortio::flush(6);
  std::_Exit(status);
}

// words holds the keyword line in upper case, with the basis name at index 1. xyz has three values
// for each entry of z.
struct Deck {
  std::vector<std::string> words;
  std::int32_t charge = 0, multiplicity = 1;
  std::vector<std::int32_t> z;
  std::vector<double> xyz;  // bohr
};

std::string upper(std::string s) {
  // The cast matters: std::toupper is undefined for a negative char, which a byte above 127 can
  // be.
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// Returns false for a file that cannot be read, a deck that ends before the charge line, an atom
// line without three numbers, fewer than two keywords, or no atoms. The caller then exits with 2
// before the output file is opened.
bool readDeck(const std::string& path, Deck& d) {
  std::ifstream in(path);
  std::string line;
  if (!std::getline(in, line)) return false;
  std::istringstream kw(upper(line));
  for (std::string w; kw >> w;) d.words.push_back(w);
  std::getline(in, line);  // title
  if (!std::getline(in, line)) return false;
  std::istringstream(line) >> d.charge >> d.multiplicity;
  while (std::getline(in, line)) {
    std::istringstream a(line);
    std::string sym;
    double x, y, w;
    // A blank line ends the atom list just as ENDCART does, and so does the end of the file.
    if (!(a >> sym) || upper(sym) == "ENDCART") break;
    if (!(a >> x >> y >> w)) return false;
    d.z.push_back(atomName2Num(sym.c_str()));
    for (double c : {x, y, w}) d.xyz.push_back(c * kBohrPerAngstrom);
  }
  return d.words.size() >= 2 && !d.z.empty();
}

// The defaults of the charge keywords, then the words of the keyword line.
esp::ChelpSettings options(const Deck& d) {
  esp::ChelpSettings s;
  // Words are applied from left to right, so a later one overrides an earlier one. Words that
  // match no key, such as the basis name, are passed over.
  for (const std::string& w : d.words) {
    const std::size_t eq = w.find('=');
    const std::string key = w.substr(0, eq);
    const bool has = eq != std::string::npos;
    const std::string val = has ? w.substr(eq + 1) : "";
    // The number after '=', or the given default for a bare keyword: "SVD" gives 2 and "SVD=1"
    // gives 1. Text that is not a number becomes 0 through atoi.
    auto num = [&](int none) { return has ? std::atoi(val.c_str()) : none; };
    if (key == "QMMM") {
      // Starts again from the defaults, so any option to the left of QMMM on the keyword line is
      // lost; options to its right still modify the set.
      s = esp::ChelpSettings{};
      s.naturalPopulations = 0, s.mullikenPopulations = 0, s.extraCentres = 3, s.pointShells = 3,
      s.printLevel = 3;
      s.qsar = 0, s.within = 0.025, s.shellRadius = 20.0;
    } else if (key == "CHELPEXTRA" || key == "CHELPXTRA")
      s.extraCentres = num(2);
    else if (key == "CHELPPOINTS")
      s.pointShells = num(1);
    else if (key == "CHELPWEIGHTS")
      s.weights = num(1);
    else if (key == "SVD")
      s.fitMode = num(2);
    else if (key == "USEKVPOT")
      s.externalPotential = num(1);
    else if (key == "WITHIN")
      s.within = std::atof(val.c_str());
    else if (key == "SVDTHRESH")
      s.svdThreshold = std::atof(val.c_str());
    else if (key == "SHELL")
      s.shellRadius = std::atof(val.c_str());
    else if (key == "CHELPPRINT") {
      // A bare CHELPPRINT means the same as NORMAL. Values outside the named ones go through atoi,
      // so "CHELPPRINT=3" equals VERBOSE.
      if (!has)
        s.print = 1;
      else if (val == "TERSE")
        s.print = -1;
      else if (val == "NORMAL")
        s.print = 1;
      else if (val == "VERBOSE")
        s.print = 3;
      else if (val == "SKIP" || val == "NONE" || val == "OFF")
        s.print = 0;
      else
        s.print = std::atoi(val.c_str());
    } else if (key == "ELCHARGE") {
      // A resolution of 0 is raised to 1, so "ELCHARGE=0" and a bare ELCHARGE give the same
      // settings.
      s.resolution = num(1) == 0 ? 1 : num(1);
      s.fitMode = 2, s.extraCentres = 2, s.pointShells = 1;
    }
  }
  return s;
}

// Bonded when closer than 1.25 times the sum of the covalent radii (H, C, N, O; 0.8 A otherwise).
std::vector<std::int32_t> bonds(const Deck& d) {
  auto rcov = [](std::int32_t z) { return z == 1 ? 0.31 : z == 6 ? 0.76 : z == 7 ? 0.71 : z == 8 ? 0.66 : 0.8; };
  const std::size_t n = d.z.size();
  // Symmetric n x n matrix with a zero diagonal. In water an O-H pair is bonded below 1.25 * (0.66
  // + 0.31) = 1.2125 angstrom, about 2.291 bohr, while H-H would need less than 0.775 angstrom and
  // so stays 0.
  std::vector<std::int32_t> b(n * n, 0);
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      if (i == j) continue;
      const double r = std::sqrt(std::pow(d.xyz[3 * i] - d.xyz[3 * j], 2) + std::pow(d.xyz[3 * i + 1] - d.xyz[3 * j + 1], 2) +
                                 std::pow(d.xyz[3 * i + 2] - d.xyz[3 * j + 2], 2));
      if (r < 1.25 * (rcov(d.z[i]) + rcov(d.z[j])) * kBohrPerAngstrom) b[i + n * j] = 1;
    }
  return b;
}

// The archive is written under a temporary name and then renamed, so a reader does not find a
// half-written proparc. If the temporary file cannot be opened, the run goes on without an
// archive.
void writeProparc() {
  std::FILE* f = std::fopen("proparc.tmp", "w");
  if (f == nullptr) return;
  std::int32_t count = 0;
  writePropArc(globalPropDict(), f, &count);
  std::fclose(f);
  std::rename("proparc.tmp", "proparc");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 5) {
    std::fprintf(stderr, "usage: %s <job folder> [--points-potential <points> <potential>]\n", argv[0]);
    return 2;
  }
  // From here on relative names refer to the job folder, including the points and potential paths
  // of the command line.
  if (::chdir(argv[1]) != 0) return 2;
  Deck d;
  if (!readDeck("input", d)) {
    std::fprintf(stderr, "%s: cannot read the input deck\n", argv[0]);
    return 2;
  }
  // The back end's current deck, which the external route hands on to the potential program.
  std::error_code ec;
  // The error_code overload does not throw, and a failed copy does not end the run. Overwriting
  // lets the same folder be run again.
  std::filesystem::copy_file("input", "input.cur", std::filesystem::copy_options::overwrite_existing, ec);
  fortio::OpenSpec spec;
  spec.noFollow = true;
  // Unit 6 has to be open before the stop handler is installed below, because probeStop writes its
  // reason there.
  if (fortio::open(6, "output", spec) != 0) return 2;
  useFortOutput(qv::common::activeRun());
  qv::common::activeRun().exit.stop = &probeStop;
  const auto natoms = static_cast<std::int32_t>(d.z.size());

  BasisSetBuffer buffer(400, 4000);
  const std::int32_t basisOpts[2] = {0, 0};
  std::string basisName = d.words[1];
  // The name is passed as a fixed field of 15 characters, padded with blanks; a longer one is cut.
  basisName.resize(15, ' ');
  buildStandardBasis(basisName, basisOpts, natoms, d.z.data(), buffer.get());
  const BasisSet& b = buffer.get();
  buildBoysTables();
  spltab1();
  spltab2();
  ScfSettings settings;
  settings.scfKind = d.multiplicity > 1 ? 1 : 0;
  settings.guess = ScfGuess::core;
  // The tests compare charges from separate runs to within 1e-9, which leaves little room for a
  // looser density threshold.
  settings.converge = ScfConvergence{ScfConvergenceKind::rmsDensity, 1e-10};
  const ScfRun run = runScf(qv::common::activeRun(), b, {natoms, d.z.data(), d.xyz.data()}, d.charge, d.multiplicity, settings);
  // Ends the process here with status 1, so an unconverged run leaves no property archive.
  if (run.status != 0) probeStop(1, "SCF not converged");

  // Densities and the dipole moment.
  const bool open = d.multiplicity > 1;
  const std::size_t ntri = static_cast<std::size_t>(b.nbf) * (b.nbf + 1) / 2;
  std::vector<double> pa(ntri), pb(ntri);
  const MomentBasis mb = momentBasis({natoms, d.z.data(), d.xyz.data()}, b);
  std::vector<double> momentWork(static_cast<std::size_t>(momentMatrixOffset(b.nshell, b.nbf) + 3 * b.nbf * b.nbf));
  double dipole[3];
  // Besides the dipole, this call fills pa and pb, which the CHELP job below takes as its
  // densities, so it has to come first. For a closed shell pb is left at its initial zeros.
  dipdensity(open ? 1 : 0, mb, d.charge, d.multiplicity, run.calpha.data(), open ? run.cbeta.data() : nullptr,
             momentWork.data(), static_cast<std::int32_t>(momentWork.size()), pa.data(), pb.data(), -1, dipole);
  fortio::write(6, "(' Dipole moment (debye): ',3F14.8)", {dipole[0], dipole[1], dipole[2]});
  addProperty("DIPOLE", 1, 3, 4, dipole, "X");

  const esp::ChelpSettings chelpSettings = options(d);
  std::vector<double> radii(natoms);
  const std::vector<std::int32_t> bond = bonds(d);
  // Eight characters per atom, blank-padded and without a terminator: the label of the second atom
  // starts at character 8. Anything beyond eight characters is cut.
  std::vector<char> labels(8 * static_cast<std::size_t>(natoms), ' ');
  for (std::int32_t i = 0; i < natoms; ++i) {
    const std::string l = std::string(getAtomLabel(d.z[i], nullptr)) + std::to_string(i + 1);
    for (std::size_t k = 0; k < l.size() && k < 8; ++k) labels[8 * i + k] = l[k];
  }
  // The capacity is asked for with 999 whatever extra-centre mode the deck chose, and it is not
  // allowed to fall below the number of atoms. The work area is sized from it.
  const std::int32_t ncap = std::max(natoms, chelpCapacity(natoms, d.z.data(), d.xyz.data(), bond.data(), 999));
  const std::int64_t words = chelpWorkWords(b.nshell, b.shells.data(), b.nbf, ncap);
  std::vector<double> work(static_cast<std::size_t>(words));
  // The job only borrows its arrays. The vectors it points to are locals of main and must not be
  // resized or go out of scope before qvchelp returns.
  ChelpJob job;
  job.openShell = open ? 1 : 0;
  job.molecule = {natoms, d.z.data(), d.xyz.data(), nullptr, nullptr};
  job.countPrint = 2;
  job.charge = d.charge;
  job.nbf = b.nbf;
  job.nshell = b.nshell;
  job.shells = b.shells.data();
  job.exps = b.exponents.data();
  job.coefs = b.coefficients.data();
  job.density = pa.data();
  job.betaDensity = pb.data();
  job.radii = radii.data();
  job.work = work.data();
  job.workSize = static_cast<std::int32_t>(words);
  job.bonds = bond.data();
  job.labels = labels.data();
  if (argc == 5) {
    std::vector<double> x, y, z;
    std::ifstream pts(argv[3]);
    // Reads triples until one is incomplete or not numeric; the rest of the file is then ignored.
    // An unreadable file gives no points and an empty potential file.
    for (double a, c, e; pts >> a >> c >> e;) x.push_back(a), y.push_back(c), z.push_back(e);
    std::vector<double> v(x.size());
    chelppotential(job, static_cast<std::int64_t>(x.size()), x.data(), y.data(), z.data(), v.data());
    std::FILE* f = std::fopen(argv[4], "w");
    if (f == nullptr) return 2;
    // Seventeen digits after the point are enough for every double to be read back unchanged, so a
    // replay sees the same coordinates and potential.
    for (std::size_t k = 0; k < x.size(); ++k) std::fprintf(f, "%.17e %.17e %.17e %.17e\n", x[k], y[k], z[k], v[k]);
    std::fclose(f);
  }
  // The archive is written whatever the status, so properties stored before a failure can still be
  // read from the job folder.
  const std::int32_t status = qvchelp(job, chelpSettings).status;
  fortio::write(6, "(' CHELP status ',I4)", {status});
  writeProparc();
  fortio::flush(6);
  // An exit status keeps only the low eight bits, so a negative status is mapped to 1. Others pass
  // through, which lets the tests tell 4, 5 and 6 apart.
  return status < 0 ? 1 : status;
}
