// The engine's job: reads its deck as the ab initio back end does (the previous archive's geometry
// first), asks psi4 through the shipped driver for what the words ask in a scratch folder of the
// job directory, checks the result against the request and writes it into the archive (and the
// property archive) in our basis order. psi4's exit status counts for nothing: only a complete
// result that matches the request does.
#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kelvo_request.h"
#include "kelvo_result.h"
#include "psi4_progress.h"
#include "qv/basis/basis.h"
#include "qv/basis/basis_export.h"
#include "qv/common/backend_exit.h"
#include "qv/common/backend_run.h"
#include "qv/common/job_dir.h"
#include "qv/common/job_stop.h"
#include "qv/common/logical_files.h"
#include "qv/common/messages.h"
#include "qv/common/named_memory.h"
#include "qv/common/signals.h"
#include "qv/common/startup.h"
#include "qv/common/step_progress.h"
#include "qv/engines/common/engine_deck.h"
#include "qv/engines/common/engine_start.h"
#include "qv/engines/common/outside_program.h"
#include "qv/engines/kelvo_job.h"
#include "qv/io/archive_file.h"
#include "qv/io/geometry.h"
#include "qv/io/prop_archive.h"
#include "qv/io/prop_dict.h"
#include "qv/posix/posix.h"
#include "qv/symmetry/symmetry.h"

using qv::common::exitBackend;
using qv::common::jobPrintf;
using qv::common::softKillRequested;
using qv::engines::common::EngineDeck;
using qv::engines::common::ProgramCall;
using qv::engines::common::ProgramRun;
using qv::engines::common::findOnPath;
using qv::engines::common::makeScratch;
using qv::engines::common::readNoFollow;
using qv::engines::common::writeText;

namespace qv::engines {

namespace {

constexpr const char* kScratch = "kelvo_scratch";
constexpr const char* kDriver = "kelvo_driver.py";
// The constraint section's own factor (its degrees become these radians).
constexpr double kRadiansPerDegree = 0.017453292519887722;

int gCode = 182;
const char* gName = "Kelvo";
std::string gScratch;       // removed at every end unless kept
bool gKeepScratch = false;

// The step's record has the own-CPU flag: with a monitor, the engine reports its CPU time and its
// children's (psi4) itself, through qv_subjob.
void reportOwnCpu() {
  const char* header = std::getenv("QUORVEL_MACX_JOB_HEADER");
  const char* port = std::getenv("QV_MONITOR_PORT_STR");
  const char* exec = std::getenv("QUOR_EXEC");
  if (header == nullptr || *header == '\0' || port == nullptr || *port == '\0' || exec == nullptr || *exec == '\0')
    return;
  struct rusage self{}, children{};
  ::getrusage(RUSAGE_SELF, &self);
  ::getrusage(RUSAGE_CHILDREN, &children);
  long long usec = static_cast<long long>(self.ru_utime.tv_usec) + children.ru_utime.tv_usec;
  long long sec = static_cast<long long>(self.ru_utime.tv_sec) + children.ru_utime.tv_sec + usec / 1000000;
  usec %= 1000000;
  char fields[64];
  std::snprintf(fields, sizeof fields, "CPU=\"%lld~%lld\"\n", sec, usec);
  ProgramCall call;
  call.program = std::string(exec) + "/qv_subjob";
  call.arguments = {"acccpu", port, std::string(header) + fields};
  call.folder = ".";
  const ProgramRun r = engines::common::runProgram(call, nullptr);
  if (!r.started || r.exitStatus != 0) jobPrintf("  The job monitor did not take the CPU time of this step\n");
}

[[noreturn]] void finish(int status, const char* message) {
  if (!gScratch.empty() && !gKeepScratch) qv::posix::removeTree(gScratch);
  reportOwnCpu();
  exitBackend(status, message, 0, gCode, 1, gName);
  std::_Exit(status);
}

[[noreturn]] void finish(int status, const std::string& message) { finish(status, message.c_str()); }
void finishStep(int status, const char* message) { finish(status, message); }

[[noreturn]] void refuse(const std::string& why) {
  jobPrintf("\n  %s\n", why.c_str());
  finish(1, why);
}

void stopHere(int status, const char* reason) { finish(status, reason != nullptr ? reason : "Bad input file, see output."); }

bool stopRequested() { return softKillRequested() != 0; }

// The driver ships beside the program.
std::string driverPath() {
  char self[PATH_MAX] = {};
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return {};
  std::string dir(self, static_cast<std::size_t>(n));
  dir = dir.substr(0, dir.rfind('/'));
  return dir + "/" + kDriver;
}

std::string upperGroup(const char* g) {
  std::string s(g);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  s.resize(3, ' ');
  return s;
}

std::string pointGroupOf(const EngineDeck& deck, const std::vector<double>& bohr, int& order) {
  std::vector<double> angstrom = bohr;
  for (double& v : angstrom) v *= io::kAngstromPerBohr;
  char group[5] = "C1 ", approxGroup[5] = "C1 ";
  int nop = 0, nunique = 0, ndof = 0, anop = 0, anunique = 0, andof = 0;
  order = 1;
  std::vector<double> approx(angstrom.size());
  double rms = 0, largest = 0;
  symmetry::GroupCounts exact{group, &nop, &nunique, &ndof, &order};
  symmetry::searchSymmetry(deck.natoms, deck.z.data(), angstrom.data(), exact, approx.data(),
                           {approxGroup, &anop, &anunique, &andof}, rms, largest);
  return upperGroup(group);
}

// psi4's own error lines: from its traceback or error banner on.
void copyPsi4Errors(const std::string& folder) {
  std::vector<std::string> lines;
  for (const char* file : {"psi4.out", "psi4.console"}) {
    std::istringstream in(readNoFollow(folder + "/" + file));
    bool inside = false;
    for (std::string l; std::getline(in, l);) {
      if (l.find("Traceback") != std::string::npos || l.find("Error") != std::string::npos ||
          l.find("error") != std::string::npos || l.find("PsiException") != std::string::npos)
        inside = true;
      if (inside && lines.size() < 40) lines.push_back(l);
    }
  }
  if (lines.empty()) return;
  jobPrintf("  psi4 said:\n");
  for (const std::string& l : lines) jobPrintf("    %s\n", l.c_str());
}

[[noreturn]] void failWithPsi4Lines(const std::string& why) {
  jobPrintf("\n  psi4 computed no usable result: %s\n", why.c_str());
  copyPsi4Errors(gScratch);
  finish(1, "psi4 computed no result, see output.");
}

// Whether an archive's text is that of a saddle-point search (job label TSOPT or XTSOPT).
bool holdsSaddle(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  for (int k = 0; k < 3; ++k) std::getline(in, line);
  io::ArchiveCounts counts;
  if (!in || !io::parseArchiveCounts(line, counts)) return false;
  std::string label = counts.jobLabel;
  label.erase(label.find_last_not_of(' ') + 1);
  return counts.progress <= 0 && (label == "TSOPT" || label == "XTSOPT");
}

// Whether an archive's Hessian is a frequency step's (its frequency label is set).
bool fromFrequencies(const std::string& text) {
  std::istringstream in(text);
  std::string line;
  for (int k = 0; k < 3; ++k) std::getline(in, line);
  io::ArchiveCounts counts;
  return in && io::parseArchiveCounts(line, counts) && counts.frequencyLabel.find_first_not_of(' ') != std::string::npos;
}

// The tag a molecule directory carries.
const char* kMoleculeTag =
    "*************************************************************************\n"
    "*                                !!!!!                                  *\n"
    "*   This file must be present for quorvel to recognize this directory   *\n"
    "*   as containing valid quorvel input and output data.                  *\n"
    "*                                !!!!!                                  *\n"
    "*************************************************************************\n";

// The deck of a point of the path: the step's words but IRC, a single point at the point's geometry.
std::string pointDeck(const EngineDeck& deck, int number, const std::vector<double>& bohr) {
  std::string words;
  for (int i = 0; i < deck.wordCount && i < static_cast<int>(deck.words.size()); ++i) {
    std::string key = deck.words[static_cast<std::size_t>(i)].key, value = deck.words[static_cast<std::size_t>(i)].value;
    key.erase(key.find_last_not_of(' ') + 1);
    value.erase(value.find_last_not_of(' ') + 1);
    if (key.empty() || key == "IRC" || key == "SOPT") continue;
    words += " " + key + (value.empty() ? "" : "=" + value);
  }
  std::string text = " SOPT" + words + "\n" + deck.title + " IRC point " + std::to_string(number) + "\n" +
                     std::to_string(deck.charge) + " " + std::to_string(deck.multiplicity) + "\n";
  for (int i = 0; i < deck.natoms; ++i) {
    char line[128];
    std::snprintf(line, sizeof line, "%d %.8f %.8f %.8f\n", deck.z[static_cast<std::size_t>(i)],
                  bohr[3 * static_cast<std::size_t>(i)] * io::kAngstromPerBohr,
                  bohr[3 * static_cast<std::size_t>(i) + 1] * io::kAngstromPerBohr,
                  bohr[3 * static_cast<std::size_t>(i) + 2] * io::kAngstromPerBohr);
    text += line;
  }
  return text + "ENDCART\n";
}

// Writes the archive through the job's own logical name, with the job directory pointed at folder
// for the while (the archive writer writes only there); the file is moved to folder/archive.
bool writeArchiveInto(const ::qv::common::BackendRun& run, const std::string& folder, const std::function<bool()>& write) {
  const std::string inside = folder + "/";
  ::qv::common::BackendRun into = run;
  if (inside.size() >= sizeof into.paths.jobDirectory) return false;
  std::snprintf(into.paths.jobDirectory, sizeof into.paths.jobDirectory, "%s", inside.c_str());
  std::string written;
  bool ok = false;
  {
    const ::qv::common::ActiveRun scope(into);
    written = io::archivePath("ARCHIVE");
    ok = write();
  }
  if (!ok) return false;
  return written == inside + "archive" || ::rename(written.c_str(), (inside + "archive").c_str()) == 0;
}

// The recipe's entries of the property archive, for the properties step: the thermal terms of the
// HF/6-31G(d) frequencies (kcal/mol), the component energies at their rows, and the steps done
// (negative: the properties step runs the recipe without its keyword).
void writeRecipeEntries(const KelvoRequest& request, const DriverResult& result) {
  const bool thermal = request.task == KelvoTask::Optimise;
  auto energy = [&](const char* name) {
    for (const auto& [n, v] : result.recipeEnergies)
      if (n == name) return v;
    return 0.0;
  };
  const double steps = -((request.recipe == "G1" ? 100.0 : 200.0) + (thermal ? 1.0 : 0.0));
  for (const char* entry : {"GX_THERMO", "MULTI_STEP_ENERGIES", "CORR_ENERGIES", "GX_STEPS_COMPLETED"})
    io::deleteDprop(entry, nullptr);
  if (thermal) {
    constexpr double kKcalPerHartree = 627.5095602, kWavenumbersPerHartree = 219474.6313702;
    constexpr double kScale = 0.8929, kTemperature = 298.15, kGasConstant = 1.98720425864083e-3;  // kcal/(mol K)
    constexpr double kSecondRadiation = 1.438776877;  // hc/k, cm K
    double zpe = 0, vib = 0;
    for (double f : result.recipeFrequencies) {
      const double scaled = kScale * f;
      const double e = scaled / kWavenumbersPerHartree * kKcalPerHartree;
      zpe += 0.5 * e;
      vib += 0.5 * e;
      if (scaled > 0) vib += e / std::expm1(kSecondRadiation * scaled / kTemperature);
    }
    const double rt = kGasConstant * kTemperature;
    const bool linear = result.recipeFrequencies.size() + 5 == result.bohr.size();
    const double values[5] = {zpe, vib, 1.5 * rt, linear ? rt : 1.5 * rt, rt};
    io::addProperty("GX_THERMO", 5, 1, 4, values, nullptr);
  }
  // Rows base + k of the recipes' table (base 12 after a frequency step, else 2).
  const int base = thermal ? 12 : 2;
  std::vector<double> multi(static_cast<std::size_t>(base + 45), 0.0);
  auto at = [&](int k) -> double& { return multi[static_cast<std::size_t>(base + k - 1)]; };
  at(0) = energy("hf");
  at(2) = energy("mp2");
  at(10) = energy("mp4");
  at(14) = energy("mp2+");
  at(22) = energy("mp4+");
  at(26) = energy("mp2 2df");
  at(34) = energy("mp4 2df");
  at(44) = energy("qcisd(t)");
  io::addProperty("MULTI_STEP_ENERGIES", static_cast<std::int32_t>(multi.size()), 1, 4, multi.data(),
                  nullptr);
  const double corr[2] = {0.0, request.recipe == "G2" ? energy("mp2 large") : energy("qcisd(t)")};
  io::addProperty("CORR_ENERGIES", 2, 1, 4, corr, nullptr);
  io::addProperty("GX_STEPS_COMPLETED", 1, 1, 1, &steps, "X");
}

// One wave function as the archive takes it: nbf orbital energies per spin (the orbitals psi4
// dropped have none, so they are padded with zeros) and the energies line. Owns the padded
// vectors that view() points into, so it is neither copied nor moved.
class ArchivedWaveFunction {
 public:
  ArchivedWaveFunction(int nbf, int nmo, double energy, double scfEnergy, SpinOrbitals& alpha,
                       SpinOrbitals* beta)
      : energies_{energy, scfEnergy}, alphaEnergies_(alpha.energies) {
    alphaEnergies_.resize(static_cast<std::size_t>(nbf), 0.0);
    view_.nmo = nmo;
    view_.energies = energies_;
    view_.alphaEnergies = alphaEnergies_.data();
    view_.alphaCoefs = alpha.coefficients.data();
    if (beta != nullptr) {
      betaEnergies_ = beta->energies;
      betaEnergies_.resize(static_cast<std::size_t>(nbf), 0.0);
      view_.betaEnergies = betaEnergies_.data();
      view_.betaCoefs = beta->coefficients.data();
    }
  }
  ArchivedWaveFunction(const ArchivedWaveFunction&) = delete;
  ArchivedWaveFunction& operator=(const ArchivedWaveFunction&) = delete;
  const io::ArchiveOrbitals& view() const { return view_; }

 private:
  double energies_[2];
  std::vector<double> alphaEnergies_, betaEnergies_;
  io::ArchiveOrbitals view_;
};

// One job of the engine, stage by stage, from the read deck to the written archives. Every way
// out goes through finish().
class KelvoRun {
 public:
  KelvoRun(::qv::common::BackendRun& backendRun, const KelvoHooks& hooks, const char* title, EngineDeck& deck,
           KelvoRequest request)
      : backendRun(backendRun),
        hooks(hooks),
        title(title),
        deck(deck),
        request(std::move(request)),
        natoms(deck.natoms),
        buffer(40 * natoms + 64, 200 * natoms + 256),
        basis(buffer.get()) {}
  [[noreturn]] void run() {
    announce();
    checkRequest();
    chooseBasisRecord();
    describeRequest();
    startHessians();
    readConstraints();
    const ProgramRun ran = runPsi4();
    readResult(ran);
    writeArchives();
  }

 private:
  void announce();
  void checkRequest();
  void chooseBasisRecord();
  void describeRequest();
  void startHessians();
  void readConstraints();
  ProgramRun runPsi4();
  void readResult(const ProgramRun& ran);
  [[noreturn]] void writeArchives();
  void writePathPoints(io::ArchiveRun& archiveRun, io::ArchiveJob& job, const std::string& label);
  void movePathPoints();

  ::qv::common::BackendRun& backendRun;
  const KelvoHooks& hooks;
  const char* const title;
  EngineDeck& deck;
  KelvoRequest request;
  const std::int32_t natoms;
  // Our record of the basis (the library's, or psi4's once it has said which it used).
  chem::BasisSetBuffer buffer;
  chem::BasisSet& basis;
  BasisChoice basisChoice;
  DriverRequest dr;
  bool frozenCore = false;
  std::vector<KelvoConstraint> constraints;
  std::string psi4, driver;
  DriverResult result;
  std::string problem;
  SpinOrbitals alpha, beta;
  // A reaction path's points, made in the staging folder.
  std::vector<std::string> pointNames;
  std::string staging;
};

// The deck's title and notes; a property-only input ends here.
void KelvoRun::announce() {
  jobPrintf("  %s\n", deck.title.c_str());
  if (deck.fromArchive) jobPrintf("  Geometry from the previous archive\n");
  if (!request.unused.empty()) {
    jobPrintf("  Words not used by this program:");
    for (const std::string& w : request.unused) jobPrintf(" %s", w.c_str());
    jobPrintf("\n");
  }
  if (!request.refusal.empty()) refuse(request.refusal);
  if (request.propertyOnly) {
    jobPrintf("\n  The property input is the properties step's: nothing to compute; the archives are left as they are\n");
    finish(0, "Successful completion");
  }
}

// The geometry in angstrom and the requests this program refuses, before anything is computed.
void KelvoRun::checkRequest() {
  if (request.bohr && !deck.fromArchive)
    for (double& v : deck.angstrom) v *= io::kAngstromPerBohr;
  if (const std::string bad = common::multiplicityProblem(deck); !bad.empty()) refuse(bad);
  {
    std::int32_t tooClose = 0;
    io::chkclose(deck.natoms, deck.angstrom.data(), tooClose);
    if (tooClose != 0) refuse("Atoms too close together: no calculation is done");
  }
  if (spinLabel(request, deck.multiplicity) == "R" && deck.multiplicity > 1)
    refuse("A restricted closed-shell method was asked for an open shell: use U or RO");
  // psi4 has no restricted open-shell Kohn-Sham nor open-shell MP2 of that reference.
  if (spinLabel(request, deck.multiplicity) == "RO" && request.family != "HF")
    refuse("RO" + request.family + " is not available in this installation");
  if (const std::string why = correlatedProblem(request, deck.multiplicity); !why.empty()) refuse(why);
  if (!request.recipe.empty() && (deck.multiplicity != 1 || spinLabel(request, deck.multiplicity) != "R"))
    refuse(request.recipe + " of an open shell is not available in this installation: psi4's QCISD(T) is closed-shell only");
  if (!request.recipe.empty() && hooks.mass == nullptr) refuse(request.recipe + " is not available in this installation");
  // A reaction path starts at the saddle of the search before: the previous archive must hold one.
  if (request.irc && !(deck.fromArchive && holdsSaddle(readNoFollow(io::archivePath("PREVARC")))))
    refuse("IRC needs the transition state of a TSOPT step in the previous archive: it holds none");
}

// The basis by the words (a recipe takes its own), our record of it and where psi4 and the driver are.
void KelvoRun::chooseBasisRecord() {
  basisChoice = chooseBasis(request);
  if (!request.recipe.empty()) {
    // The recipe's geometry and wave function are HF and MP2 in 6-31G(d); its other bases are psi4's.
    basisChoice = BasisChoice{"6-31G*", true, request.basis.empty() ? "" : request.recipe + " takes its own bases: " + request.basis + " is not used", ""};
  }
  if (!basisChoice.refusal.empty()) refuse(basisChoice.refusal);
  if (!basisChoice.note.empty()) jobPrintf("  %s\n", basisChoice.note.c_str());
  if (basisChoice.library) {
    if (const std::string why = basis::standardBasisProblem(basisChoice.name, natoms, deck.z.data()); !why.empty())
      refuse(why);
    std::string name = basisChoice.name;
    name.resize(15, ' ');
    const std::int32_t switches[2] = {request.pureD ? 1 : 0, 0};
    basis::buildStandardBasis(name, switches, natoms, deck.z.data(), basis);
    dr.basisText = basis::gaussianBasisText(basis, natoms, deck.z.data());
    if (dr.basisText.empty()) refuse("An element of the molecule is not available to psi4 here");
    dr.pure = basis::hasPureD(basis);
  } else {
    std::string lower = basisChoice.name;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    dr.basisName = lower;
    dr.pure = true;
  }

  psi4 = findOnPath("psi4", std::getenv("PATH"));
  if (psi4.empty()) refuse("psi4 (the program psi4) is not available in this installation");
  driver = driverPath();
  if (driver.empty() || ::access(driver.c_str(), R_OK) != 0) refuse("The psi4 driver " + std::string(kDriver) + " is missing");
}

// The molecule, method, task and core treatment psi4 is asked for.
void KelvoRun::describeRequest() {
  dr.natoms = natoms;
  dr.z = deck.z;
  dr.bohr = deck.angstrom;
  for (double& v : dr.bohr) v *= io::kBohrPerAngstrom;
  dr.charge = deck.charge;
  dr.multiplicity = deck.multiplicity;
  dr.reference = psi4Reference(request, deck.multiplicity);
  dr.method = psi4Method(request);
  dr.task = request.irc ? "irc" : !request.recipe.empty() ? "gn" : request.task == KelvoTask::Optimise ? "optimize" : "energy";
  if (!request.recipe.empty()) {
    dr.recipe = request.recipe;
    dr.recipeOptimise = request.task == KelvoTask::Optimise;
    for (int i = 0; i < natoms; ++i) dr.masses.push_back(hooks.mass(deck.z[static_cast<std::size_t>(i)]));
  }
  dr.frequencies = request.frequencies;
  dr.transitionState = request.transitionState;
  if (request.correlated()) {
    frozenCore = request.frozenCore;
    const bool moving = request.task == KelvoTask::Optimise || request.frequencies;
    if (moving) {
      // Frozen-core conventional gradients are not psi4's: all electrons by analytic gradients,
      // unless the words keep the core frozen (then by energy differences).
      const bool keepFrozen = frozenCore && (!request.spin.empty() || request.coreWordGiven);
      dr.gradientByEnergies = keepFrozen;
      frozenCore = keepFrozen;
    }
    // Conventional integrals throughout: psi4's density-fitted codes would not match the archive.
    dr.mp2Type = request.family == "RIMP2" ? "df" : "conv";
  }
  dr.freezeCore = frozenCore;
}

// The start Hessian of a reaction path or a saddle-point search.
void KelvoRun::startHessians() {
  if (request.irc) {
    // Before psi4 runs: the points of an earlier path are not to be overwritten.
    if (DIR* d = ::opendir(engines::common::scratchFolder(backendRun.paths.jobDirectory, ".").c_str())) {
      std::string inTheWay;
      while (const dirent* e = ::readdir(d))
        if (inTheWay.empty() && std::strncmp(e->d_name, "irc_", 4) == 0) inTheWay = e->d_name;
      ::closedir(d);
      if (!inTheWay.empty()) refuse("The folder " + inTheWay + " of an earlier reaction path is in the way");
    }
    const std::string previous = readNoFollow(io::archivePath("PREVARC"));
    std::string label, why;
    // The path leaves the saddle along its Hessian's one negative mode: only a frequency step's
    // Hessian is good for that (an optimiser's updated one is not); psi4 computes one otherwise.
    if (fromFrequencies(previous) && archivedHessian(previous, natoms, dr.startHessian, label, why))
      jobPrintf("  Hessian at the saddle from the previous archive%s%s\n", label.empty() ? "" : ": ", label.c_str());
    else
      dr.startHessian.clear();
  }
  if (request.transitionState) {
    // The start Hessian: the archived one of the step before (the composer's PM3 step) when it
    // belongs to this geometry, else psi4's own.
    std::string label, why;
    if (deck.fromArchive &&
        archivedHessian(readNoFollow(io::archivePath("PREVARC")), natoms, dr.startHessian, label, why)) {
      jobPrintf("  Start Hessian from the previous archive%s%s\n", label.empty() ? "" : ": ", label.c_str());
    } else {
      dr.startHessian.clear();
      jobPrintf("  Start Hessian computed by psi4%s%s\n", why.empty() ? "" : ": ", why.c_str());
    }
  }
}

// The frozen atoms and the constraint section.
void KelvoRun::readConstraints() {
  for (int i = 0; i < natoms; ++i)
    if (!deck.free[static_cast<std::size_t>(i)]) dr.frozenAtoms.push_back(i + 1);
  // The constraint section, read and checked as the ab initio back end does; psi4's optimiser
  // drives each value to its target and holds it there.
  if (request.constrain && request.task == KelvoTask::Optimise) {
    if (hooks.readConstraints == nullptr) refuse("CONSTRAIN is not available in this installation");
    std::string printed;
    const bool read = hooks.readConstraints(common::logicalFile("INPUT"), natoms, deck.inputAtoms, deck.inputMap.data(),
                                            dr.bohr.data(), constraints, printed);
    jobPrintf("%s", printed.c_str());
    if (!read) {
      std::istringstream lines(printed);
      std::string why;
      for (std::string l; why.empty() && std::getline(lines, l);) {
        const std::size_t b = l.find_first_not_of(' ');
        if (b != std::string::npos) why = l.substr(b, l.find_last_not_of(' ') + 1 - b);
      }
      finish(1, why.empty() ? "Bad input file, see output." : why);
    }
    for (const KelvoConstraint& c : constraints) {
      char text[96];
      if (c.type == 1) {
        std::snprintf(text, sizeof text, "%d %d %.10f", c.atoms[0], c.atoms[1], c.target * io::kAngstromPerBohr);
        dr.fixedDistances.push_back(text);
      } else if (c.type == 2) {
        std::snprintf(text, sizeof text, "%d %d %d %.10f", c.atoms[0], c.atoms[1], c.atoms[2], c.target / kRadiansPerDegree);
        dr.fixedBends.push_back(text);
      } else {
        std::snprintf(text, sizeof text, "%d %d %d %d %.10f", c.atoms[0], c.atoms[1], c.atoms[2], c.atoms[3],
                      c.target / kRadiansPerDegree);
        dr.fixedDihedrals.push_back(text);
      }
    }
  }
}

// psi4 on the request in the scratch folder; a stop ends the job with the archives as they were.
ProgramRun KelvoRun::runPsi4() {
  dr.memoryBytes = static_cast<std::int64_t>(backendRun.jobMemoryWords()) * 8;
  const int threads = backendRun.threads();
  jobPrintf("  Method: %s   Basis: %s\n", methodLabel(request, deck.multiplicity, frozenCore).c_str(),
            basisChoice.name.c_str());
  jobPrintf("  psi4 runs with %d thread%s and %lld MB\n", threads, threads == 1 ? "" : "s",
            static_cast<long long>(dr.memoryBytes / 1048576));

  gScratch = engines::common::scratchFolder(backendRun.paths.jobDirectory, kScratch);
  gKeepScratch = request.saveFiles;
  // The run time's clean-up at the exit keeps the job's files too.
  if (request.saveFiles) ::qv::common::setKeepFilesFlag();
  if (const int e = makeScratch(gScratch)) finish(1, std::string("Unable to make the scratch folder: ") + std::strerror(e));
  if (const int e = writeText(gScratch + "/request.json", requestJson(dr)))
    finish(1, std::string("Unable to write the psi4 request: ") + std::strerror(e));
  ProgramCall call;
  call.program = psi4;
  call.arguments = {"--skip-preprocessor", "-n", std::to_string(threads), "--scratch", gScratch, "-i", driver,
                    "-o", "psi4.out"};
  call.folder = gScratch;
  call.outputPath = gScratch + "/psi4.console";
  // Only the given scratch: psi4 reads PSI_SCRATCH otherwise.
  call.unset = {"PSI_SCRATCH"};
  // The driver ends psi4 when this step is killed (Stepwell stops a step with SIGKILL).
  call.lifeline = true;
  // psi4 prints nothing of ours while it runs: its SCF cycles show the runner that it lives.
  int reportedScf = 0;
  Psi4Progress progress(gScratch + "/psi4.out", [&reportedScf](int scf, int cycle) {
    if (scf != reportedScf) ::qv::common::reportStepProgress("psi4 SCF", scf, 0);
    reportedScf = scf;
    ::qv::common::reportInnerProgress("cycle", cycle, 0);
  });
  call.whileRunning = [&progress] { progress.poll(); };
  jobPrintf("  Running %s\n", psi4.c_str());
  const ProgramRun ran = engines::common::runProgram(call, &stopRequested);
  if (!ran.started) finish(1, "psi4 could not be started: " + ran.startError);
  if (ran.terminated || stopRequested()) {
    jobPrintf("\n  Termination request received; the archives are left as they were\n");
    finish(14, "Terminated by request");
  }
  return ran;
}

// The result, checked against the request, in our basis order; the energies and geometry printed.
void KelvoRun::readResult(const ProgramRun& ran) {
  if (!readDriverResult(readNoFollow(gScratch + "/result.json"), dr, result, problem)) {
    if (ran.signal != 0) problem += ", psi4 ended by signal " + std::to_string(ran.signal);
    else if (ran.exitStatus != 0) problem += ", psi4 ended with status " + std::to_string(ran.exitStatus);
    failWithPsi4Lines(problem);
  }
  if (!result.refusal.empty()) refuse(result.refusal);
  if (!basisChoice.library && !basisFromShells(result.shells, basis, problem)) refuse(basisChoice.name + ": " + problem);
  if (basis.nbf != result.nbf) failWithPsi4Lines("psi4's basis is not the archived one");
  if (!mapOrbitals(result, basis, result.alpha, alpha, problem)) failWithPsi4Lines(problem);
  if (result.hasBeta && !mapOrbitals(result, basis, result.beta, beta, problem)) failWithPsi4Lines(problem);
  if (result.nmo < result.nbf)
    jobPrintf("  psi4 dropped %d near-dependent functions: %d orbitals\n", result.nbf - result.nmo, result.nmo);

  jobPrintf("\n  Total energy: %20.10f hartree\n", result.energy);
  if (request.correlated()) jobPrintf("  SCF energy:   %20.10f hartree\n", result.scfEnergy);
  if (request.task == KelvoTask::Optimise) {
    jobPrintf("\n  Optimised geometry (bohr)\n");
    for (int i = 0; i < natoms; ++i) {
      const double* x = result.bohr.data() + 3 * i;
      jobPrintf("  %-2s %16.8f %16.8f %16.8f\n", deck.symbol(i).c_str(), x[0], x[1], x[2]);
    }
  }
  if (!constraints.empty() && hooks.reportConstraints != nullptr)
    jobPrintf("%s", hooks.reportConstraints(natoms, constraints, result.bohr.data()).c_str());
  // A request that came after psi4 ended still leaves the archives as they were.
  if (stopRequested()) finish(14, "Terminated by request");
}

// The archive, written only from the checked result; the property archive; the path's points.
void KelvoRun::writeArchives() {
  const bool open = result.hasBeta;
  io::ArchiveRun archiveRun;
  archiveRun.restricted = !open;
  archiveRun.frequencies = request.frequencies;
  archiveRun.mp2 = request.correlated();
  archiveRun.allElectrons = !frozenCore;
  archiveRun.printLevel = request.printLevel;
  archiveRun.transitionState = request.transitionState;
  archiveRun.constrained = !constraints.empty();
  const std::string label = methodLabel(request, deck.multiplicity, frozenCore);
  io::ArchiveJob job;
  job.unrestricted = open ? 1 : 0;
  job.title1 = title;
  job.title2 = deck.title;
  job.jobType = request.task == KelvoTask::Optimise ? 3 : 1;
  job.basisName = basisChoice.name;
  job.charge = deck.charge;
  job.multiplicity = deck.multiplicity;
  const ArchivedWaveFunction orbitals(result.nbf, result.nmo, result.energy,
                                      request.correlated() ? result.scfEnergy : 0.0, alpha,
                                      open ? &beta : nullptr);
  io::ArchiveExtras extras;
  // A path step's own archive is the saddle's, with the Hessian there.
  if (request.frequencies || request.irc) {
    extras.nh = 3 * natoms;
    extras.hessian = result.hessian.data();
  }
  // A reaction path: each point a molecule directory of its own (tag, deck, archive), made in
  // the scratch folder and moved into the job directory only once every one is complete.
  staging = gScratch + "/points";
  if (request.irc) writePathPoints(archiveRun, job, label);
  int order = 1;
  std::string group = pointGroupOf(deck, result.bohr, order);
  std::int32_t status = 0;
  if (!io::wrtarc(job, {natoms, deck.z.data(), result.bohr.data()}, basis, archiveRun, orbitals.view(),
                  extras, group, order, status, label))
    finish(1, qv::common::unwrittenFileReason("archive"));
  if (request.frequencies || !request.recipe.empty()) {
    std::int32_t loaded = 0;
    io::loadPropertyArchive(&loaded);
    if (request.frequencies) {
      io::deleteDprop("DIPDERIV", nullptr);
      io::addProperty("DIPDERIV", 3 * natoms, 3, 4, result.dipoleDerivatives.data(), "X");
    }
    if (!request.recipe.empty()) writeRecipeEntries(request, result);
    std::int32_t written = 0;
    io::finishPropertyArchive(&written);
    if (written == -2)
      finish(1, qv::common::unwrittenFileReason("property archive"));
  }
  movePathPoints();
  finish(0, "Successful completion");
}

// The points of the path with their decks and archives in the staging folder; the step's own
// archive stays the saddle's.
void KelvoRun::writePathPoints(io::ArchiveRun& archiveRun, io::ArchiveJob& job, const std::string& label) {
  const bool open = result.hasBeta;
  auto unableToWrite = [&](const char* what) {
    finish(1, std::string("The points of the reaction path could not be written (") + what + ")" +
                  (qv::common::jobDiskFull() ? ": the disk is full" : ""));
  };
  // Past a minimum psi4's path may climb again: each way ends where the energy stops falling.
  std::size_t first = static_cast<std::size_t>(result.saddle), last = first;
  while (first > 0 && result.path[first - 1].energy < result.path[first].energy) --first;
  while (last + 1 < result.path.size() && result.path[last + 1].energy < result.path[last].energy) ++last;
  if (first == static_cast<std::size_t>(result.saddle) || last == static_cast<std::size_t>(result.saddle))
    failWithPsi4Lines("the reaction path does not fall both ways from the saddle");
  result.path.erase(result.path.begin() + static_cast<std::ptrdiff_t>(last) + 1, result.path.end());
  result.path.erase(result.path.begin(), result.path.begin() + static_cast<std::ptrdiff_t>(first));
  result.saddle -= static_cast<int>(first);
  if (::mkdir(staging.c_str(), 0700) != 0) unableToWrite("folder");
  jobPrintf("\n  Reaction path: %zu points from one end to the other, the saddle point %d\n", result.path.size(),
            result.saddle + 1);
  io::ArchiveRun pointRun = archiveRun;
  pointRun.transitionState = false;
  pointRun.constrained = false;
  io::ArchiveJob pointJob = job;
  pointJob.jobType = 1;
  for (std::size_t k = 0; k < result.path.size(); ++k) {
    DriverResult::PathPoint& p = result.path[k];
    char name[32];
    std::snprintf(name, sizeof name, "irc_%03zu", k + 1);
    const std::string folder = staging + "/" + name;
    SpinOrbitals a, b;
    if (!mapOrbitals(result, basis, p.alpha, a, problem) || (open && !mapOrbitals(result, basis, p.beta, b, problem)))
      failWithPsi4Lines(problem);
    if (::mkdir(folder.c_str(), 0700) != 0) unableToWrite("folder");
    if (writeText(folder + "/_quorvel", kMoleculeTag) != 0 ||
        writeText(folder + "/input", pointDeck(deck, static_cast<int>(k) + 1, p.bohr)) != 0)
      unableToWrite("deck");
    const ArchivedWaveFunction po(result.nbf, result.nmo, p.energy,
                                  request.correlated() ? p.scfEnergy : 0.0, a, open ? &b : nullptr);
    int pointOrder = 1;
    std::string pointGroup = pointGroupOf(deck, p.bohr, pointOrder);
    std::int32_t pointStatus = 0;
    if (!writeArchiveInto(backendRun, folder, [&] {
          return io::wrtarc(pointJob, {natoms, deck.z.data(), p.bohr.data()}, basis, pointRun, po.view(),
                            {}, pointGroup, pointOrder, pointStatus, label);
        }))
      unableToWrite("archive");
    jobPrintf("  %s %20.10f hartree%s\n", name, p.energy, static_cast<int>(k) == result.saddle ? "  (saddle)" : "");
    pointNames.push_back(name);
  }
  // Nothing of an earlier path may be overwritten.
  for (const std::string& n : pointNames) {
    struct stat st;
    if (::lstat(engines::common::scratchFolder(backendRun.paths.jobDirectory, n).c_str(), &st) == 0)
      refuse("The folder " + n + " of an earlier reaction path is in the way");
  }
  // The step's own archive stays the saddle's.
  archiveRun.transitionState = true;
  job.jobType = 3;
  if (stopRequested()) {
    jobPrintf("\n  Termination request received; the archives are left as they were\n");
    finish(14, "Terminated by request");
  }
}

// The path's points into the job directory, only once every one is complete.
void KelvoRun::movePathPoints() {
  for (std::size_t k = 0; k < pointNames.size(); ++k) {
    const std::string target = engines::common::scratchFolder(backendRun.paths.jobDirectory, pointNames[k]);
    if (::rename((staging + "/" + pointNames[k]).c_str(), target.c_str()) != 0) {
      const int e = errno;
      for (std::size_t m = 0; m < k; ++m) qv::posix::removeTree(engines::common::scratchFolder(backendRun.paths.jobDirectory, pointNames[m]));
      finish(1, std::string("The points of the reaction path could not be moved into the job directory: ") +
                    std::strerror(e));
    }
  }
}

}  // namespace

void runKelvoJob(::qv::common::BackendRun& backendRun, int argc, char** argv, KelvoProgram program, const KelvoHooks& hooks) {
  const bool ldft = program == KelvoProgram::Ldft;
  gCode = ldft ? 183 : 182;
  gName = ldft ? "LDFT" : "Kelvo";
  const char* title = ldft ? "  QUORVEL LDFT PROGRAM (PSI4)" : "  QUORVEL KELVO PROGRAM (PSI4)";
  EngineDeck deck;
  common::startEngineJob(backendRun, argc, argv, {gCode, gName, title, &finishStep, &stopHere}, deck);
  KelvoRun(backendRun, hooks, title, deck, readKelvoRequest(deck.words, deck.wordCount, ldft)).run();
}

}  // namespace qv::engines
