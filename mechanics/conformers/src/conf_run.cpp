// The conformer-search back end (qv_conf). Starts on a job directory, reads its input into the
// job record, chooses rotors and method, searches, reports the populations and the lowest
// conformer, and ends through the back-end exit with its status.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "conf_job.h"
#include "conf_mechanics.h"
#include "conf_profile.h"
#include "conf_proparc.h"
#include "conf_prune.h"
#include "conf_search.h"
#include "conf_store.h"
#include "conf_subjob.h"
#include "qv/common/backend_exit.h"
#include "qv/common/logical_files.h"
#include "qv/common/messages.h"
#include "qv/common/startup.h"
#include "qv/conformers/conf_program.h"
#include "qv/mmdriver/mmff_services.h"
#include "qv/io/prop_archive.h"
#include "qv/io/prop_dict.h"
#include "qv/mm/mm_archive.h"
#include "qv/mm/mm_options.h"
#include "qv/posix/posix.h"

using qv::common::defaultError;
using qv::common::exitBackend;
using qv::common::hostName;
using qv::common::jobPrintf;
using qv::common::logicalFilePath;
using qv::common::startBackend;
using qv::io::finishPropertyArchive;
using qv::io::globalProperties;
using qv::io::loadPropertyArchive;

using qv::conformers::analyzePopulation;
using qv::conformers::captureMechanicsText;
using qv::conformers::chooseSearchMethod;
using qv::conformers::clockSeed;
using qv::conformers::ConfAtom;
using qv::conformers::confError;
using qv::conformers::ConfJob;
using qv::conformers::ConfMechanics;
using qv::conformers::Conformer;
using qv::conformers::ConformerList;
using qv::conformers::confStopRequested;
using qv::conformers::expectedConformerCount;
using qv::conformers::getEnergyUnits;
using qv::conformers::jobSubdirectory;
using qv::conformers::kBitDryRun;
using qv::conformers::kBitIgnoreNoe;
using qv::conformers::kBitIgnoreUserSel;
using qv::conformers::kBitReprune;
using qv::conformers::kBitRotorsFromFile;
using qv::conformers::kBitSkipProp;
using qv::conformers::kBitThor;
using qv::conformers::kConfFailed;
using qv::conformers::kConfStopped;
using qv::conformers::kMonteCarloWindow;
using qv::conformers::kPruneBinning;
using qv::conformers::kPruneCluster;
using qv::conformers::kPruneNoe;
using qv::conformers::kPruneOutOfMemory;
using qv::conformers::kPruneWindow;
using qv::conformers::makeMemoryScratch;
using qv::conformers::mechanicsCaptureActive;
using qv::conformers::mechanicsKeywordRefusal;
using qv::conformers::printSubmittedTime;
using qv::conformers::pruneConformers;
using qv::conformers::readConfInput;
using qv::conformers::readIsotopeMasses;
using qv::conformers::reportSubJobProgress;
using qv::conformers::rereadConformers;
using qv::conformers::runEnergyProfile;
using qv::conformers::runSearch;
using qv::conformers::runSubJob;
using qv::conformers::runSubJobForEnergy;
using qv::conformers::saveConformersInProparc;
using qv::conformers::scratchDirectory;
using qv::conformers::seedConfRandom;
using qv::conformers::selectRingFlips;
using qv::conformers::selectTorsions;
using qv::conformers::setupFlips;
using qv::conformers::setupNoeGroups;
using qv::conformers::storeConformer;
using qv::conformers::storesInProcess;
using qv::conformers::subJobKeywords;
using qv::conformers::writeArchiveFile;
using qv::conformers::writeConfInput;

namespace {

constexpr int kProgramCode = 167;
constexpr const char* kProgramName = "Conformer Program";

// Process-wide: the output file.
std::FILE* gOut = nullptr;

void confOutputCallback(const char* text) {
  if (mechanicsCaptureActive()) {
    captureMechanicsText(text);
    return;
  }
  if (!gOut) return;
  std::fputs(text, gOut);
  const std::size_t n = std::strlen(text);
  if (n > 0 && text[n - 1] == '\n') std::fflush(gOut);
}

[[noreturn]] void confExit(int status, const char* message) {
  exitBackend(status, message, 0, kProgramCode, 1, kProgramName);
  std::_Exit(status);
}

std::string logical(const char* name) {
  char path[4096] = {};
  std::int32_t length = 0;
  logicalFilePath(name, path, &length, 0, 0);
  return path;
}

void printConfBanner(const char* word) {
  jobPrintf("%s\n\n", (std::string("QUORVEL KESTRIN") + " CONFORMER (" + word +
                       ") PROGRAM: " + " Linux              build 126   ")
                          .c_str());
  char host[41] = {};
  std::int32_t length = 0;
  hostName(host, &length, 40);
  jobPrintf(" Job run on machine: %s\n\n", host);
}

// The lowest conformer as the job's archive record, written beside the archive and renamed over
// it, so a failed write never loses the previous archive.
int writeConformerArchive(const ConfJob& job, const Conformer& lowest,
                          const std::vector<double>* hessian = nullptr) {
  return writeArchiveFile(job, logical("ARCHIVE"), lowest.xyz, lowest.energy, hessian);
}

// The keyword text of the conformers' single points: FREQ back where it stood, or at the end;
// the search words gone; SOPT.
std::string propertyPassKeywords(const ConfJob& job) {
  std::string keywords = job.keywordText;
  // FREQ goes back where it stood, or at the end.
  if (job.freqPosition > 0) {
    const std::size_t p = static_cast<std::size_t>(job.freqPosition);
    if (p > 1 && p + 5 <= keywords.size() && keywords.compare(p - 1, 6, "      ") == 0)
      keywords.replace(p, 4, "FREQ");
    else
      keywords += " FREQ";
  }
  for (const char* word : {"SCONFANAL", "CONFANAL"}) {
    const std::size_t n = std::strlen(word);
    for (std::size_t at = 0; (at = keywords.find(word, at)) != std::string::npos; at += n) {
      const bool start = at == 0 || keywords[at - 1] == ' ' || keywords[at - 1] == '\n';
      const bool end = at + n == keywords.size() || keywords[at + n] == ' ' || keywords[at + n] == '\n';
      if (start && end) keywords.replace(at, n, std::string(n, ' '));
    }
  }
  while (!keywords.empty() && (keywords.back() == '\n' || keywords.back() == ' ')) keywords.pop_back();
  keywords += " SOPT";
  return keywords;
}

// Whether the search ends with the property pass of its conformers (each a single point).
bool runsPropertyPass(const ConfJob& job, bool prefixGiven) {
  return (!job.equilibrium || prefixGiven) && !(job.optionBits & kBitReprune);
}

qv::conformers::SubJobKeywordCheck gSubJobCheck = nullptr;

// Why the molecule runner would refuse the keyword lines of this job's sub-jobs (the check it makes
// before a molecule's first step), "" when it would run them.
std::string subJobKeywordRefusal(const ConfJob& job) {
  if (!gSubJobCheck) return {};
  int counts[104] = {};
  for (const ConfAtom& a : job.atoms)
    if (a.element > 0 && a.element < 104) ++counts[a.element];
  int multiplicity = 1;
  if (std::sscanf(job.chargeLine.c_str(), "%*d %d", &multiplicity) != 1) multiplicity = 1;
  std::vector<std::string> lines{subJobKeywords(job)};
  if (!(job.optionBits & kBitSkipProp) && runsPropertyPass(job, !job.namePrefix.empty()))
    lines.push_back(propertyPassKeywords(job));
  for (const std::string& keywords : lines)
    if (std::string refused = gSubJobCheck(keywords, counts, multiplicity); !refused.empty())
      return refused;
  return {};
}

// The property pass of a conformer distribution: every kept conformer becomes a molecule
// directory <job>/<prefix><i> and, unless SKIPPROP, a single point that computes its properties:
// a sub-job for a method of another program, run in this process for the force fields, whose
// molecule files are the same. Directories of an earlier, longer list are removed. 1, or
// kConfFailed when every single point failed.
int calculateProperties(qv::common::BackendRun& run, const ConfJob& job, const std::vector<Conformer>& list) {
  const std::string keywords = propertyPassKeywords(job);
  std::vector<std::string> paths;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const std::string path = jobSubdirectory(job.namePrefix + std::to_string(i + 1));
    std::vector<double> xyz = list[i].xyz;
    if (writeConfInput(job, path, keywords, &xyz, static_cast<int>(i + 1)) != 1) return kConfFailed;
    paths.push_back(path);
  }
  // Directories numbered past this list, from an earlier run, go.
  for (std::size_t i = list.size() + 1;; ++i) {
    const std::string path = jobSubdirectory(job.namePrefix + std::to_string(i));
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) break;
    qv::posix::removeTree(path);
  }
  qv::posix::removeTree(scratchDirectory());
  if (job.optionBits & kBitSkipProp) {
    jobPrintf("Skipping properties calculation\n");
    return 1;
  }
  jobPrintf("Calculating properties ...\n");
  // One force field for every conformer, as one mechanics run of a list keeps one.
  std::unique_ptr<qv::mmdriver::MmffServices> field;
  if (storesInProcess(job)) field = std::make_unique<qv::mmdriver::MmffServices>();
  // The steps' working directories live in memory when they can; whatever way the pass ends,
  // nothing of them stays.
  struct Scratch {
    std::string root;
    ~Scratch() {
      if (!root.empty()) qv::posix::removeTree(root);
    }
  } scratch{field ? makeMemoryScratch() : std::string()};
  int failed = 0;
  long lastReport = 0;
  for (std::size_t i = 0; i < paths.size(); ++i) {
    const long now = static_cast<long>(std::time(nullptr));
    if (i == 0 || i + 1 == paths.size() || now - lastReport > 3) {
      char step[64];
      std::snprintf(step, sizeof step, "Step %d of %d", static_cast<int>(i + 1),
                    static_cast<int>(paths.size()));
      reportSubJobProgress(step);
      lastReport = now;
    }
    if (confStopRequested()) return kConfStopped;
    if ((field ? storeConformer(run, *field, paths[i], scratch.root) : runSubJob(paths[i])) != 0) ++failed;
  }
  if (failed == static_cast<int>(paths.size()) && failed > 0) {
    jobPrintf("  An error occured while calculating properties\n");
    return kConfFailed;
  }
  if (failed > 0) jobPrintf("  An error occured while calculating properties for %d molecules\n", failed);
  return 1;
}

// The lowest conformer of another method's search gets its archive from that method: a last
// sub-job on it, whose archive is renamed over the job's (never unlinked first, so a failed
// rename keeps the old one); the scratch directory goes afterwards.
int regenerateWaveFunction(const ConfJob& job, const Conformer& lowest) {
  jobPrintf("  Regenerating Wavefunction\n");
  std::string keywords = subJobKeywords(job);
  for (const char* word : {" OPT", " SAVEFILES"}) {
    for (std::size_t at; (at = (keywords + " ").find(std::string(word) + " ")) != std::string::npos;)
      keywords.replace(at, std::strlen(word), std::string(std::strlen(word), ' '));
  }
  keywords += " SKIPPROP";
  const std::string scratch = scratchDirectory();
  std::vector<double> xyz = lowest.xyz;
  double energy = lowest.energy;
  runSubJobForEnergy(job, scratch, 3, keywords, xyz, energy);
  const std::string archive = logical("ARCHIVE");
  const std::string produced = scratch + "/archive";
  if (std::rename(produced.c_str(), archive.c_str()) != 0) {
    jobPrintf(" Rename of %s to %s returned %d\n", produced.c_str(), archive.c_str(), errno);
    return kConfFailed;
  }
  if (job.printLevel > 1) {
    jobPrintf("\n\n");
    if (std::FILE* f = std::fopen((scratch + "/output").c_str(), "re")) {
      char line[1024];
      while (std::fgets(line, sizeof line, f)) jobPrintf("%s", line);
      std::fclose(f);
    } else {
      jobPrintf(" ...No property output\n");
    }
  }
  qv::posix::removeTree(scratch);
  return 1;
}

// The units the job prints energies in.
struct EnergyUnits {
  double factor = 1;
  const char* label = "";
};

void initMechanics(ConfMechanics& mech, const ConfJob& job) {
  if (mech.init(job) != 1) {
    jobPrintf("\nUnable to setup mechanics memory\n");
    confExit(1, "Unable to set up the mechanics molecule");
  }
}

// An energy profile (method 3) or the force-field test (4) in place of a search.
int runProfileJob(ConfJob& job) {
  ConfMechanics mech;
  initMechanics(mech, job);
  printSubmittedTime();
  std::string failure;
  Conformer chosen;
  const int profiled = runEnergyProfile(job, mech, failure, &chosen.xyz, &chosen.energy);
  if (profiled == kConfStopped) return kConfStopped;
  if (profiled != 1) confExit(1, failure.c_str());
  // The extremum variant keeps the chosen point as the job's molecule.
  // (Run as sub-jobs, the chosen point's own archive has become the job's.)
  if (job.method == 4) {  // the test keeps no conformer
    jobPrintf("   No conformers remain.\n\n");
    confExit(1, "No valid conformers found");
  }
  if (job.equilibrium && job.subJobMode == 0 && writeConformerArchive(job, chosen) != 1) return kConfFailed;
  return 0;
}

// The rotors and ring flips to turn: the user's from the input file, else those chosen here.
void chooseRotors(ConfJob& job) {
  if ((job.optionBits & kBitIgnoreUserSel) && (job.optionBits & kBitRotorsFromFile))
    job.optionBits &= ~kBitRotorsFromFile;
  if (job.optionBits & kBitRotorsFromFile) {
    job.rotors.clear();
    for (int b = 0; b < static_cast<int>(job.bonds.size()); ++b)
      if (job.bonds[b].folds > 0) job.rotors.push_back(b);
  } else {
    selectTorsions(job);
    job.atomFolds = selectRingFlips(job);
  }
  if (setupFlips(job, job.atomFolds) != 1) confExit(1, "A ring flip names an atom outside every ring");
  if (job.optionBits & kBitThor)
    for (int r : job.rotors) job.bonds[r].folds *= 3;
}

// The method and the number of trials, given `full`, the size of the systematic grid; false
// after the message when the search cannot run, with the job's reason for its end.
bool planSearch(ConfJob& job, double full, const char*& reason) {
  if (job.method != 1 && job.method != 2 && job.method != 5) {
    confError("Unknown conformation method\n");
    reason = "Unknown conformation method";
    return false;
  }
  if (full <= 1 && job.method != 5) {  // nothing to turn: the one structure, minimised
    job.method = 1;
    job.maxIter = 1;
  }
  if (job.method == 1 && job.sparse > 0) {
    const double f = job.sparse;
    job.usedSparse = f <= 1.0 ? f : (f < full ? f / full : 0.0);
    // A fraction of 0 (SPARSE at least the grid) examines the whole grid.
    if (job.maxIter == 0)
      job.maxIter = static_cast<int>(job.usedSparse > 0 ? std::max(1.0, job.usedSparse * full) : full);
  }
  if (job.maxIter == 0)
    job.maxIter = static_cast<int>(expectedConformerCount(job, job.method) > 2147483647.0
                                       ? 2147483647.0
                                       : expectedConformerCount(job, job.method));
  if (job.maxIter > 10000000 && job.sparse == 0 && !(job.optionBits & kBitDryRun)) {
    char msg[300];
    std::snprintf(msg, sizeof msg,
                  "Number expected conformers (%d) exceeds maximum allowed files (%d).\n.  Unable to run "
                  "conformational search \n  Perhaps use the SPARSE keyword.",
                  job.maxIter, 10000000);
    confError(msg);
    reason = "Unable to run conformational search: more expected conformers than allowed (use SPARSE)";
    return false;
  }
  return true;
}

void printSearchPlan(const ConfJob& job, double full, const EnergyUnits& units) {
  jobPrintf("   Energy Window    :%10.3g %s\n", job.window * units.factor, units.label);
  jobPrintf("   Rotatable Bonds  : %5d\n", static_cast<int>(job.rotors.size()));
  jobPrintf("   Osowa Wag Atoms  : %5d\n", static_cast<int>(job.flips.size()));
  jobPrintf("   Syst. Conformers :%6.0f\n", full);
  if (job.method == 2) {
    jobPrintf("   Max Steps        : %5d\n", job.maxIter);
    jobPrintf("   Local Window Size: %5d\n", kMonteCarloWindow);
  }
  jobPrintf("   Random seed      : %lld\n\n", static_cast<long long>(job.seed));
}

// The found conformers pruned by the job's method (binning needs the isotope masses).
void pruneFound(const ConfJob& job, ConformerList& list, ConfMechanics& mech) {
  std::vector<double> masses;
  int flags = -1;
  if (job.pruneMethod == 0)
    flags = kPruneCluster | kPruneWindow |
            (!job.noes.empty() && !(job.optionBits & kBitIgnoreNoe) ? kPruneNoe : 0);
  else if (job.pruneMethod >= 1 && job.pruneMethod <= 9)
    flags = kPruneBinning | kPruneWindow;
  else if (job.pruneMethod >= 10 && job.pruneMethod <= 12)
    flags = kPruneCluster;
  else
    jobPrintf(" Unexpected prune method %d... pruning is not done correctly!\n", job.pruneMethod);
  if (flags & kPruneBinning) {
    std::vector<int> elements;
    for (const ConfAtom& a : job.atoms) elements.push_back(a.element);
    if (readIsotopeMasses(logical("MASS"), elements, nullptr, masses) != 0) masses.assign(elements.size(), 0);
  }
  if (flags > 0 && pruneConformers(job, list, flags, masses, mech.partialCharges()) == kPruneOutOfMemory)
    confExit(kPruneOutOfMemory, "Out of memory");
  list.finish();
}

// The structure is finished in the program: a single point with frequencies (a plain run under
// NOOPT), whose records join the property archive and whose Hessian goes into the job's
// archive. The archive keeps the energy without solvation.
int finishInProgram(const ConfJob& job, ConfMechanics& mech, Conformer lowest, std::int32_t& records) {
  std::vector<double> hessian;
  if (job.noOpt == 0) {
    if (mech.frequencies(lowest.xyz, lowest.energy, hessian, &globalProperties.entries) != 1) {
      jobPrintf(" Problem with mechanics keywords\n");
      return kConfFailed;
    }
  } else {
    const int r = mech.minimize(lowest.xyz, lowest.energy, false);
    if (r != 1 && r != -33) {
      jobPrintf(" Problem with mechanics keywords\n");
      return kConfFailed;
    }
  }
  if (mech.addsSolvation()) lowest.energy -= mech.lastSolvation();
  if (writeConformerArchive(job, lowest, &hessian) != 1) return kConfFailed;
  finishPropertyArchive(&records);
  return 1;
}

void printKept(const ConfJob& job, const std::vector<Conformer>& kept, const EnergyUnits& units) {
  jobPrintf("\n  Conformers kept: %d\n", static_cast<int>(kept.size()));
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const Conformer& c = kept[i];
    jobPrintf("  %4d %14.6f %s\n", static_cast<int>(i + 1), c.energy * units.factor, units.label);
    if (job.printLevel >= 2)
      for (std::size_t a = 0; a < job.atoms.size(); ++a)
        jobPrintf("       %2d %12.6f %12.6f %12.6f\n", job.atoms[a].element, c.xyz[3 * a], c.xyz[3 * a + 1],
                  c.xyz[3 * a + 2]);
  }
}

int confSearch(qv::common::BackendRun& run, const std::string& directory) {
  ConfJob job;
  job.jobDir = directory;
  job.inputPath = directory == "??" ? directory + "/input" : logical("INPUT");
  if (readConfInput(job, directory) != 1)
    confExit(1, job.refusal.empty() ? "Problem initializing molecule." : job.refusal.c_str());
  // Words the mechanics step of the property pass would refuse fail the job now, not after the
  // whole search.
  if (job.subJobMode == 0 && !(job.optionBits & kBitSkipProp) && runsPropertyPass(job, !job.namePrefix.empty()))
    if (const std::string refused = mechanicsKeywordRefusal(propertyPassKeywords(job)); !refused.empty())
      confExit(1, refused.c_str());
  // So do the words another method's sub-jobs (the trials, the property pass) would be refused for.
  if (job.subJobMode != 0)
    if (const std::string refused = subJobKeywordRefusal(job); !refused.empty()) {
      jobPrintf("\n  %s\n", refused.c_str());
      confExit(1, refused.c_str());
    }
  setupNoeGroups(job);
  EnergyUnits units;
  getEnergyUnits(&job, &units.factor, &units.label);
  if (job.seed == 0 || job.seed == -1) job.seed = clockSeed(static_cast<std::int64_t>(std::time(nullptr)));
  seedConfRandom(static_cast<std::uint32_t>(job.seed));
  const bool prefixGiven = !job.namePrefix.empty();
  if (job.namePrefix.empty()) job.namePrefix = "C";
  printConfBanner(job.method == 5 ? "SYSTEMATIC"
                                  : (job.method == 3 || job.method == 4 ? "ENERGY PROFILE" : "SEARCH"));
  if (job.method == 3 || job.method == 4) return runProfileJob(job);
  chooseRotors(job);
  if (job.method == 0) job.method = chooseSearchMethod(job);
  const double full = std::min(expectedConformerCount(job, 1), 2147483647.0);
  // A search that cannot run has made no conformer: the job fails.
  if (const char* reason = nullptr; !planSearch(job, full, reason)) confExit(1, reason);
  printSearchPlan(job, full, units);
  ConfMechanics mech;
  initMechanics(mech, job);
  ConformerList list(job);
  list.enableCheckpoints(prefixGiven);
  if (job.method == 5) {
    if (rereadConformers(job, mech, list, logical("PROPARC")) == kConfFailed) return kConfFailed;
  } else if (const int searched = runSearch(job, mech, list);
             searched == kConfFailed || searched == kConfStopped) {
    return searched;
  }
  if (confStopRequested()) return kConfStopped;
  // Entries that a lower conformer found later put outside the window leave before the
  // populations, so that these cover only the kept conformers.
  list.finish();
  std::vector<double> energies;
  for (const Conformer& c : list.entries()) energies.push_back(c.energy);
  const double correction = analyzePopulation(job, energies);
  if (!list.entries().empty()) pruneFound(job, list, mech);
  if (list.entries().empty()) {
    jobPrintf("   No conformers remain.\n\n");
    confExit(1, "No valid conformers found");
  }
  if (!job.equilibrium) {
    if (list.entries().size() == 1)
      jobPrintf("  Only 1 conformer remains.  Energy %12.4f %s\n", list.lowest() * units.factor, units.label);
    else
      jobPrintf("  Lowest energy conformation %12.4f %s\n", list.lowest() * units.factor, units.label);
  }
  // The job's property archive keeps its earlier records; ours are added and it is rewritten.
  std::int32_t records = 0;
  loadPropertyArchive(&records);
  const double seed = static_cast<double>(job.seed);
  addPropertyTo("USED_SEED", 1, 1, 1, &seed, nullptr, &globalProperties.entries);
  addPropertyTo("PARTITION_ENERGY_INCREMENT", 1, 1, 1, &correction, nullptr, &globalProperties.entries);
  addPropertyTo("SYSTEMATIC_CONFORMERS", 1, 1, 1, &full, nullptr, &globalProperties.entries);
  if (job.saveInPropArc != 0)
    saveConformersInProparc(list.entries(), job, job.saveInPropArc, &globalProperties.entries);
  finishPropertyArchive(&records);
  // The search is over: without a name prefix its checkpoint directories go.
  if (!prefixGiven) list.removeCheckpoints();
  const bool reprune = (job.optionBits & kBitReprune) != 0;
  if (runsPropertyPass(job, prefixGiven) && calculateProperties(run, job, list.entries()) != 1) return kConfFailed;
  if (job.equilibrium && job.subJobMode != 0 && !reprune) {
    if (regenerateWaveFunction(job, list.entries().front()) != 1) return kConfFailed;
  } else if (job.equilibrium && !reprune) {
    if (finishInProgram(job, mech, list.entries().front(), records) != 1) return kConfFailed;
  } else if (writeConformerArchive(job, list.entries().front()) != 1) {
    return kConfFailed;
  }
  printKept(job, list.entries(), units);
  return 1;
}

}  // namespace

void qv::conformers::setSubJobKeywordCheck(SubJobKeywordCheck check) { gSubJobCheck = check; }

int qv::conformers::runConfProgram(qv::common::BackendRun& run, int argc, char** argv) {
  gOut = stdout;
  run.output.sink = &confOutputCallback;
  startBackend(run, argc, argv, nullptr, nullptr, kProgramCode, kProgramName);
  const std::string out = logical("OUT");
  if (out != "-" && !out.empty()) {
    const int fd = ::open(out.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    std::FILE* f = fd >= 0 ? ::fdopen(fd, "a+") : nullptr;
    if (f) gOut = f;
  }
  // The job path is the first argument that is not an option (start-up takes it from the same
  // place); without one the job directory is "??", where no input can be found.
  std::string directory = "??";
  for (int i = 1; i < argc; ++i)
    if (argv[i] && argv[i][0] && argv[i][0] != '-') {
      directory = argv[i];
      break;
    }
  // A longer path would name another directory once cut: refuse it.
  if (directory.size() > kMaxJobPath) {
    jobPrintf("Job path longer than %zu characters\n", kMaxJobPath);
    confExit(1, "Problem initializing molecule.");
  }
  std::signal(SIGTERM, &onConfSigterm);
  const int result = confSearch(run, directory);
  // A stop ends the job at the next trial or sub-job; the folders of the unfinished search go.
  if (confStopRequested()) {
    for (int i = 1;; ++i) {
      struct stat st {};
      const std::string checkpoint = jobSubdirectory("tempMol" + std::to_string(i));
      if (::lstat(checkpoint.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) break;
      qv::posix::removeTree(checkpoint);
    }
    qv::posix::removeTree(scratchDirectory());
    jobPrintf("\n  Termination request received\n");
    confExit(14, "Terminated by request");
  }
  confExit(result == kConfFailed ? 1 : 0, result == kConfFailed ? defaultError : nullptr);
}
