// The semi-empirical back end's job (the whole of qv_semiemp). Reads its deck as the ab initio back end does (the
// previous archive's geometry first), runs MOPAC on it in a scratch folder of the job directory,
// and writes what MOPAC computed into the archive (and the property archive). A step succeeds
// only when MOPAC's auxiliary file holds the results; its exit status and closing words do not
// count.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qv/common/backend_run.h"
#include "qv/semiemp/semiemp_job.h"

#include "mopac_aux.h"
#include "mopac_run.h"
#include "semi_deck.h"
#include "semi_request.h"
#include "semi_results.h"
#include "qv/common/backend_exit.h"
#include "qv/common/job_stop.h"
#include "qv/common/logical_files.h"
#include "qv/common/job_dir.h"
#include "qv/common/messages.h"
#include "qv/common/signals.h"
#include "qv/common/startup.h"
#include "qv/engines/common/engine_start.h"
#include "qv/io/archive_file.h"
#include "qv/io/geometry.h"
#include "qv/io/prop_archive.h"
#include "qv/io/prop_dict.h"
#include "qv/posix/posix.h"
#include "qv/symmetry/symmetry.h"

using qv::common::exitBackend;
using qv::common::jobPrintf;
using qv::common::softKillRequested;
using qv::io::addProperty;
using qv::io::ArchiveExtras;
using qv::io::ArchiveJob;
using qv::io::ArchiveOrbitals;
using qv::io::deleteDprop;
using qv::io::finishPropertyArchive;
using qv::io::kBohrPerAngstrom;
using qv::io::loadPropertyArchive;
using qv::semiemp::MopacAux;
using qv::semiemp::mopacErrorLines;
using qv::semiemp::readNoFollow;
using qv::semiemp::SemiDeck;
using qv::semiemp::SemiRequest;
using qv::semiemp::SemiRun;
using qv::semiemp::SemiWaveFunction;
using qv::semiemp::ValenceExponents;

using qv::chem::BasisSet;
using qv::symmetry::GroupCounts;
using qv::symmetry::searchSymmetry;

namespace {

constexpr int kProgramCode = 181;
constexpr const char* kProgramName = "Semiempirical";
constexpr const char* kTitle = "  QUORVEL SEMIEMPIRICAL PROGRAM (MOPAC)";
constexpr const char* kScratch = "semiemp_scratch";
// MOPAC's own gradient test for a search (GNORM=1 kcal/mol/A), with the few per cent a fresh
// evaluation at its last geometry can read above the norm it tested; and how many times a search
// that stopped above it goes on.
constexpr double kSearchGradientTest = 1.1;
constexpr int kSearchContinuations = 3;

std::string fixed2(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  return text;
}

std::string gScratch;      // MOPAC's folder: removed at every end, stops and failures included
bool gKeepScratch = false;  // SAVEFILES

[[noreturn]] void finish(int status, const char* message) {
  if (!gScratch.empty() && !gKeepScratch) qv::posix::removeTree(gScratch);
  exitBackend(status, message, 0, kProgramCode, 1, kProgramName);
  std::_Exit(status);
}

[[noreturn]] void finish(int status, const std::string& message) { finish(status, message.c_str()); }
void finishStep(int status, const char* message) { finish(status, message); }

// Library stops (a bad deck line) end here with their status.
void stopHere(int status, const char* reason) {
  finish(status, reason != nullptr ? reason : "Bad input file, see output.");
}

bool stopRequested() { return softKillRequested() != 0; }

std::string upperGroup(const char* g) {
  std::string s(g);
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  s.resize(3, ' ');
  return s;
}

// The point group of a geometry (Angstrom) with its principal order, by our own search.
std::string pointGroupOf(const SemiDeck& deck, const std::vector<double>& angstrom, int& order) {
  char group[5] = "C1 ", approxGroup[5] = "C1 ";
  int nop = 0, nunique = 0, ndof = 0, anop = 0, anunique = 0, andof = 0;
  order = 1;
  std::vector<double> approx(angstrom.size());
  double rms = 0, largest = 0;
  GroupCounts exact{group, &nop, &nunique, &ndof, &order};
  searchSymmetry(deck.natoms, deck.z.data(), angstrom.data(), exact, approx.data(),
                 {approxGroup, &anop, &anunique, &andof}, rms, largest);
  return upperGroup(group);
}

void writeResults(const SemiDeck& deck, const SemiRequest& request, const SemiWaveFunction& wf,
                  const std::vector<double>& angstrom, std::vector<double>& hessian, double heat) {
  int order = 1;
  std::string group = pointGroupOf(deck, angstrom, order);
  std::vector<double> bohr = angstrom;
  for (double& v : bohr) v *= kBohrPerAngstrom;
  qv::io::ArchiveRun run;
  run.restricted = !wf.unrestricted;
  run.transitionState = request.run == SemiRun::TransitionState;
  run.frequencies = request.frequencies;
  run.printLevel = request.printLevel;
  ArchiveJob job;
  job.unrestricted = wf.unrestricted ? 1 : 0;
  job.title1 = kTitle;
  job.title2 = deck.title;
  job.jobType = request.run == SemiRun::SinglePoint ? 1 : 3;
  job.basisName = request.method;
  job.charge = deck.charge;
  job.multiplicity = deck.multiplicity;
  BasisSet basis;
  basis.nbf = wf.nbf;
  const double energies[2] = {heat, 0.0};
  std::vector<double> alpha = wf.alpha, beta = wf.beta;
  ArchiveOrbitals orbitals;
  orbitals.nmo = wf.nbf;
  orbitals.energies = energies;
  orbitals.alphaEnergies = wf.alphaEnergies.data();
  orbitals.alphaCoefs = alpha.data();
  orbitals.betaEnergies = wf.unrestricted ? wf.betaEnergies.data() : nullptr;
  orbitals.betaCoefs = wf.unrestricted ? beta.data() : nullptr;
  ArchiveExtras extras;
  if (!hessian.empty()) {
    extras.nh = 3 * deck.natoms;
    extras.hessian = hessian.data();
  }
  std::int32_t status = 0;
  if (!wrtarc(job, {deck.natoms, deck.z.data(), bohr.data()}, basis, run, orbitals, extras, group, order,
              status))
    finish(1, qv::common::unwrittenFileReason("archive"));
}

// What MOPAC computed besides the wave function, added to the property archive as loaded.
void writeProperties(const SemiDeck& deck, const MopacAux& aux, double heat) {
  std::int32_t loaded = 0;
  loadPropertyArchive(&loaded);
  const std::int32_t one = 1;
  deleteDprop("SE_HEAT_OF_FORMATION", nullptr);
  addProperty("SE_HEAT_OF_FORMATION", one, 1, 1, &heat, nullptr);
  std::vector<double> charges, dipole;
  if (aux.numbers("ATOM_CHARGES", charges, deck.natoms)) {
    deleteDprop("SE_CHARGES", nullptr);
    addProperty("SE_CHARGES", deck.natoms, 1, 2, charges.data(), nullptr);
  }
  double total = 0;
  if (aux.numbers("DIP_VEC", dipole, 3) && aux.number("DIPOLE", total)) {
    dipole.resize(3);
    dipole.push_back(total);
    deleteDprop("SE_DIPOLE", nullptr);
    addProperty("SE_DIPOLE", 4, 1, 4, dipole.data(), nullptr);
  }
  std::int32_t written = 0;
  finishPropertyArchive(&written);
  if (written == -2)
    finish(1, qv::common::unwrittenFileReason("property archive"));
}

std::string mopacInput(const SemiDeck& deck, const std::string& keywords, const std::vector<double>& angstrom) {
  std::string text = keywords + "\n";
  std::string title = deck.title;
  while (!title.empty() && title.back() == ' ') title.pop_back();
  text += (title.empty() ? std::string("Molecule") : title) + "\n\n";
  for (int i = 0; i < deck.natoms; ++i) {
    char line[160];
    const int flag = deck.free[static_cast<std::size_t>(i)] ? 1 : 0;
    const double* x = angstrom.data() + 3 * static_cast<std::size_t>(i);
    std::snprintf(line, sizeof line, "%-2s %18.10f %d %18.10f %d %18.10f %d\n", deck.symbol(i).c_str(), x[0], flag,
                  x[1], flag, x[2], flag);
    text += line;
  }
  return text;
}

// MOPAC's files stay in the scratch folder only with SAVEFILES.
[[noreturn]] void failWithMopacLines(const std::string& folder, const std::string& why) {
  jobPrintf("\n  MOPAC computed no usable result: %s\n", why.c_str());
  const std::vector<std::string> lines = mopacErrorLines(readNoFollow(folder + "/job.out"));
  if (!lines.empty()) {
    jobPrintf("  MOPAC said:\n");
    for (const std::string& l : lines) jobPrintf("    %s\n", l.c_str());
  }
  finish(1, "MOPAC computed no result, see output.");
}

// The guess from an MNDO/d archive builds its basis from params.MNDOD; MOPAC's own exponents
// (AO_ZETA) show whether that basis is the one the orbitals are in.
void noteOtherExponents(const SemiDeck& deck, const MopacAux& aux) {
  ValenceExponents installed;
  const bool read = installedExponents("MNDOD", installed);
  const std::vector<int> atoms = read ? atomsWithOtherExponents(aux, deck.z, installed) : std::vector<int>();
  if (read && atoms.empty()) return;
  std::vector<std::string> elements;
  for (const int a : atoms)
    if (std::find(elements.begin(), elements.end(), deck.symbol(a - 1)) == elements.end()) elements.push_back(deck.symbol(a - 1));
  std::string which;
  for (const std::string& e : elements) which += (which.empty() ? " " : ", ") + e;
  if (!read) which = " (params.MNDOD could not be read)";
  jobPrintf("  MOPAC's MNDO/d orbital exponents are not those of params.MNDOD for%s: a guess from this archive\n"
            "  builds another basis\n", which.c_str());
}

}  // namespace

void qv::semiemp::runSemiempJob(qv::common::BackendRun& run, int argc, char** argv) {
  SemiDeck deck;
  engines::common::startEngineJob(run, argc, argv, {kProgramCode, kProgramName, kTitle, &finishStep, &stopHere}, deck);
  SemiRequest request = readSemiRequest(deck.words, deck.wordCount);
  // A run that was killed (SIGKILL cannot be caught) left its folder: the next run takes it away
  // whatever it then does, and its own is removed at its every end unless SAVEFILES keeps it.
  const std::string folder = engines::common::scratchFolder(run.paths.jobDirectory, kScratch);
  gScratch = folder;
  gKeepScratch = request.saveFiles;
  if (!request.saveFiles) qv::posix::removeTree(folder);
  // MOPAC brings its own MNDO/d parameters: MNDO with d functions always runs.
  settleDFunctions(request, true);
  jobPrintf("  %s\n  Method: %s\n", deck.title.c_str(), request.method.c_str());
  if (deck.fromArchive) jobPrintf("  Geometry from the previous archive\n");
  for (const std::string& n : request.notes) jobPrintf("  %s\n", n.c_str());
  if (!request.unused.empty()) {
    jobPrintf("  Words not used by this program:");
    for (const std::string& w : request.unused) jobPrintf(" %s", w.c_str());
    jobPrintf("\n");
  }
  if (!request.refusal.empty()) {
    jobPrintf("\n  %s\n", request.refusal.c_str());
    finish(1, request.refusal);
  }
  if (const std::string bad = multiplicityProblem(deck); !bad.empty()) {
    jobPrintf("\n  %s\n", bad.c_str());
    finish(1, bad);
  }
  if (request.onlyPropIn) {
    const std::string solvent = !request.solvent.empty() ? request.solvent : deck.propertySolvent;
    if (!solvent.empty()) {
      const std::string m = "SOLVENT=" + solvent + ": semi-empirical solvation models are not available in this installation";
      jobPrintf("\n  %s\n", m.c_str());
      finish(1, m);
    }
    jobPrintf("\n  No solvation model was asked for: nothing to compute; the archives are left as they are\n");
    finish(0, "Successful completion");
  }
  const std::string mopac = findOnPath("mopac", std::getenv("PATH"));
  if (mopac.empty()) {
    const std::string m = "MOPAC (the program mopac) is not available in this installation";
    jobPrintf("\n  %s\n", m.c_str());
    finish(1, m);
  }

  // One MOPAC run in the scratch folder; its auxiliary file.
  auto runOnce = [&](const std::string& keywords, const std::vector<double>& geometry) {
    if (const int e = makeScratch(folder)) finish(1, std::string("Unable to make the scratch folder: ") + std::strerror(e));
    const std::string input = mopacInput(deck, keywords, geometry);
    if (const int e = writeText(folder + "/job.mop", input))
      finish(1, std::string("Unable to write the MOPAC input: ") + std::strerror(e));
    if (request.printLevel > 1) jobPrintf("\n  MOPAC input:\n%s\n", input.c_str());
    jobPrintf("  Running %s\n", mopac.c_str());
    const MopacRun run = runMopac(mopac, folder, &stopRequested);
    if (!run.started) finish(1, "MOPAC could not be started: " + run.startError);
    if (run.terminated || stopRequested()) {
      jobPrintf("\n  Termination request received; the archives are left as they were\n");
      finish(14, "Terminated by request");
    }
    return MopacAux(readNoFollow(folder + "/job.aux"));
  };

  const std::string keywords = mopacKeywords(request, deck.charge, deck.multiplicity);
  double heat = 0;
  std::vector<double> angstrom;
  // A run's heat of formation and final geometry; a run without them has no result.
  auto searchRun = [&](const std::vector<double>& start) {
    MopacAux a = runOnce(keywords, start);
    if (!a.number("HEAT_OF_FORMATION", heat)) failWithMopacLines(folder, "no heat of formation");
    if (!a.numbers("ATOM_X_OPT", angstrom, 3L * deck.natoms)) failWithMopacLines(folder, "no final geometry");
    angstrom.resize(3 * static_cast<std::size_t>(deck.natoms));
    return a;
  };
  MopacAux aux = searchRun(deck.angstrom);
  SemiWaveFunction wf;
  std::string why;
  if (request.run == SemiRun::Optimise) {
    // MOPAC's search also stops when the heat stays put ("essentially stationary", Herbert's
    // test), which on a flat or noisy stretch can be far above its gradient test: it goes on from
    // its last geometry then, and a search that still stops short of the test fails.
    double norm = 0;
    for (int run = 0; aux.number("GRADIENT_NORM", norm) && norm > kSearchGradientTest; ++run) {
      if (run == kSearchContinuations) {
        const std::string m = "The geometry search stopped short of a minimum (gradient norm " + fixed2(norm) +
                              " kcal/mol/A), see output.";
        jobPrintf("\n  %s\n", m.c_str());
        finish(1, m);
      }
      jobPrintf("  The search stopped at a gradient norm of %.2f kcal/mol/A, above MOPAC's test (1): it goes on "
                "from its last geometry\n", norm);
      const std::vector<double> last = angstrom;
      aux = searchRun(last);
    }
  }
  if (needsForceRun(request)) {
    aux = runOnce(mopacForceKeywords(request, deck.charge, deck.multiplicity), angstrom);
    if (!aux.number("HEAT_OF_FORMATION", heat)) failWithMopacLines(folder, "no heat of formation");
  }
  if (!readWaveFunction(aux, deck.natoms, wf, why)) failWithMopacLines(folder, why);
  std::vector<double> hessian;
  if (request.frequencies) {
    const std::vector<double> reference = needsForceRun(request) ? angstrom : deck.angstrom;
    if (!readHessian(aux, deck.natoms, reference, angstrom, hessian, why)) failWithMopacLines(folder, why);
  }
  if (request.method == "MNDOD") noteOtherExponents(deck, aux);
  // The guess is made for the geometry as it stands.
  if (request.guessOnly) angstrom = deck.angstrom;

  jobPrintf("\n  Heat of formation: %16.8f kcal/mol\n", heat);
  // A request that came after MOPAC ended still leaves the archives as they were.
  if (stopRequested()) finish(14, "Terminated by request");
  writeResults(deck, request, wf, angstrom, hessian, heat);
  if (!request.guessOnly) writeProperties(deck, aux, heat);
  finish(0, "Successful completion");
}
