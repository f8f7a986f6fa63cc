// The mechanics back end (qv_mechanics). Reads a mechanics deck (one molecule, or a list of them),
// optionally starts from a previous archive, runs the mechanics driver, checks isomers, writes
// the property archive and ends through the back-end exit with its status and reason.
#include "qv/mechapp/mechanics_app.h"

#include "qv/common/backend_exit.h"
#include "qv/common/clocks.h"
#include "qv/common/logical_files.h"
#include "qv/common/messages.h"
#include "qv/common/signals.h"
#include "qv/common/startup.h"
#include "qv/mmdriver/mm_driver.h"
#include "qv/mmdriver/mm_entry.h"
#include "qv/mmdriver/mm_props.h"
#include "qv/mmdriver/mmff_services.h"
#include "qv/io/prop_archive.h"
#include "qv/io/prop_dict.h"
#include "qv/minimiser/run_modes.h"
#include "qv/mm/isomer_fingerprint.h"
#include "qv/mm/mm_archive.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/read_keys.h"
#include "qv/mm/mm_sanity.h"
#include "qv/mm/x_defaults.h"
#include "qv/symmetry/symmetry.h"
#include "qv/text/text_helpers.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <csignal>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <vector>

using qv::common::cpuTime;
using qv::common::exitBackend;
using qv::common::hostName;
using qv::common::jobPrintf;
using qv::common::logicalFilePath;
using qv::common::onSoftKillSignal;
using qv::common::startBackend;
using qv::io::PropDict;

using qv::mmdriver::doMinimize;
using qv::mmdriver::doProps;
using qv::mmdriver::MmffServices;
using qv::mmdriver::startMmMinimize2;
using qv::mechapp::asksPostSolvation;
using qv::mechapp::MechDeck;
using qv::mechapp::mechExitMessage;
using qv::mechapp::publishTogether;
using qv::mechapp::readMechDeck;
using qv::mechapp::readPrevArchive;
using qv::mechapp::ResultFiles;
using qv::minimiser::attachSharedSegment;
using qv::minimiser::leaveSharedSegment;
using qv::mm::checkMmSanity;
using qv::mm::classifyIsomerChange;
using qv::mm::createMmMolecule;
using qv::mm::fingerPrintIsomer;
using qv::mm::fprintMallocRSize;
using qv::mm::IsomerChange;
using qv::mm::loadElementLabels;
using qv::mm::MmMolecule;
using qv::mm::MmMoleculePtr;
using qv::mm::MOD_DYNAMICS;
using qv::mm::MOD_SOLVMODEL_MASK;
using qv::mm::printLevel;
using qv::mm::RUN_ISOMERCHECK;
using qv::mm::RUN_NOARCHIVE;
using qv::mm::RUN_PROPARC;
using qv::mm::setMmKeys;
using qv::mm::setMMpropDict;
using qv::mm::writeMechanicsArchive;
using qv::text::gFGETS;

namespace {

constexpr int kProgramCode = 161;
constexpr const char* kProgramName = "Mechanics";
constexpr const char* kBanner = "QUORVEL KESTRIN MECHANICS PROGRAM: MAC/P4             build 126   ";
// The archive keeps the stored identification above; the output names the platform.
constexpr const char* kShownBanner = "QUORVEL KESTRIN MECHANICS PROGRAM: Linux              build 126   ";
constexpr std::size_t kKeywordBuffer = 131;  // the keyword buffers hold 132 characters

std::FILE* gOut = nullptr;

void writeOut(const char* text) {
  if (!gOut) return;
  std::fputs(text, gOut);
  const std::size_t n = std::strlen(text);
  if (n == 1 || (n > 0 && text[n - 1] == '\n')) std::fflush(gOut);
}

// The end of a run, carried up to whoever started it: the program ends the process with it, a
// caller in another program (runMechanicsDeck) gets it back.
struct MechEnd {
  std::int32_t status;
  std::string reason;
};

MechEnd endOf(std::int32_t status, const char* message) {
  // A process status keeps to 0..255: the deck reader's 999 (a bond to atom 0) would read as 231.
  if (status < 0 || status > 255) status = 1;
  return MechEnd{status, message ? message : mechExitMessage(status)};
}

[[noreturn]] void finish(std::int32_t status, const char* message = nullptr) { throw endOf(status, message); }

[[noreturn]] void exitProgram(const MechEnd& end) {
  exitBackend(end.status, end.reason.c_str(), 0, kProgramCode, 1, kProgramName);
  std::_Exit(end.status);
}

std::string logical(const char* name) {
  char path[2048] = {};
  std::int32_t length = 0;
  logicalFilePath(name, path, &length, 0, 0);
  return path;
}

// Keyword text bounded to its buffer; longer additions are cut at a word with a warning.
void appendBounded(std::string& text, const std::string& word) {
  if (text.size() + word.size() + 1 > kKeywordBuffer) {
    jobPrintf("WARNING: keyword '%s' does not fit and is ignored\n", word.c_str());
    return;
  }
  text += word;
  text += ' ';
}

void isomerReport(MmMolecule* mol, const std::vector<std::int32_t>& before, std::int32_t& w) {
  std::vector<std::int32_t> after(before.size());
  fingerPrintIsomer(mol->atomCount, mol->bondTable.get(), mol->elements.data(), mol->coords.data(),
                    after.data());
  mol->isomerPrint = after;
  if (printLevel(mol->runFlags) > 2) {
    jobPrintf("\n  Isomer fingerprint for molecule:");
    for (std::size_t i = 0; i < after.size(); ++i) {
      if (i % 30 == 0) jobPrintf("\n fp: (%3d) ", static_cast<int>(i + 1));
      jobPrintf(" %2d", after[i]);
    }
    jobPrintf("\n");
  }
  if (printLevel(mol->runFlags) == 0) return;
  bool marked = false;
  for (std::size_t i = 0; i < after.size(); ++i) {
    switch (classifyIsomerChange(before[i], after[i])) {
      case IsomerChange::None: break;
      case IsomerChange::Flip:
        jobPrintf("Planar Atom %d has flipped\n", static_cast<int>(i + 1));
        marked = true;
        break;
      case IsomerChange::Chirality:
        jobPrintf("Atom %4d has changed chirality\n", static_cast<int>(i + 1));
        marked = true;
        break;
      case IsomerChange::Type: jobPrintf("Atom %d has changed type\n", static_cast<int>(i + 1)); break;
    }
  }
  if (w == 0 && marked) w = 21;
}

// A result file's temporary (posix::beginReplace) as a stream of its own: the temporary's
// descriptor stays open for the job's one sync and its rename. Null when it cannot be made.
std::FILE* beginResultFile(const std::string& path, qv::posix::FileReplacement& r) {
  if (qv::posix::beginReplace(path, r) != 0) return nullptr;
  const int fd = ::fcntl(r.fd, F_DUPFD_CLOEXEC, 0);
  std::FILE* f = fd >= 0 ? ::fdopen(fd, "w") : nullptr;
  if (!f) {
    if (fd >= 0) ::close(fd);
    qv::posix::abandonReplace(r);
  }
  return f;
}

// Closes a result file's stream; false (the temporary removed) when anything failed to write.
bool endResultFile(std::FILE* f, qv::posix::FileReplacement& r) {
  bool ok = std::ferror(f) == 0;
  ok = std::fclose(f) == 0 && ok;
  if (!ok) qv::posix::abandonReplace(r);
  return ok;
}

// The property archive's temporary, queued for publishing. Without a file name (or "-") it is
// written as the property writer writes it alone.
void writePropertyArchive(const PropDict& dict, std::vector<qv::posix::FileReplacement>& results) {
  const std::string path = logical("PROPARC");
  std::int32_t written = 0;
  if (path.empty() || path == "-") {
    writePropArc(dict.get(), nullptr, &written);
    return;
  }
  qv::posix::FileReplacement r;
  std::FILE* f = beginResultFile(path, r);
  if (f) writePropArc(dict.get(), f, &written);
  if (!f || !endResultFile(f, r)) {
    jobPrintf("Error opening property-archive '%s' file,\n", path.c_str());
    jobPrintf("   property not saved. (b)\n");
    return;
  }
  results.push_back(std::move(r));
}

[[noreturn]] void archiveFailed(std::vector<qv::posix::FileReplacement>& results, int error) {
  jobPrintf("Unable to open the archive file\n");
  jobPrintf("...%s\n", std::strerror(error));
  publishTogether(results);
  // The reason is the failed write, not whatever lines the run printed last.
  const std::string reason = std::string("The archive could not be written: ") + std::strerror(error);
  finish(19, reason.c_str());
}

// The archive's temporary, queued for publishing (a reader never sees half a record; a link at
// the archive's name is refused).
void writeArchive(MmMolecule* mol, const std::string& title, const char* group, std::int32_t w,
                  std::vector<qv::posix::FileReplacement>& results) {
  qv::posix::FileReplacement r;
  std::FILE* f = beginResultFile(logical("ARCHIVE"), r);
  if (!f) archiveFailed(results, errno);
  const bool haveGradient =
      mol->calcData && mol->calcData->savedGradient.size() >= 3 * static_cast<std::size_t>(mol->atomCount);
  writeMechanicsArchive(f, mol->atomCount, mol->elements.data(), mol->coords.data(),
                        {.runFlags = mol->runFlags,
                         .energy = mol->currentEnergy,
                         .hessian = mol->denseHessian.empty() ? nullptr : mol->denseHessian.data(),
                         .gradient = haveGradient ? mol->calcData->savedGradient.data() : nullptr,
                         .title = kBanner,
                         .line2 = title.c_str(),
                         .pointGroup = group,
                         .status = w != 0 ? -1 : 0});
  if (!endResultFile(f, r)) archiveFailed(results, errno);
  results.push_back(std::move(r));
}

// Child of a shared-segment run: the molecule comes from the segment, the results go back into it.
[[noreturn]] void runChild(MmffServices& field, const char* keyText, const char* sizeText) {
  auto number = [](const char* t, std::int32_t* out) {
    if (!t || !*t) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(t, &end, 10);
    if (errno != 0 || *end != 0 || v < INT32_MIN || v > INT32_MAX) return false;
    *out = static_cast<std::int32_t>(v);
    return true;
  };
  std::int32_t key = 0, size = 0;
  if (!number(keyText, &key) || !number(sizeText, &size) || size <= 0) {
    jobPrintf("WARNING: error in getting shared-memory segment\n");
    finish(16);
  }
  std::int32_t status = 0;
  MmMoleculePtr mol(createMmMolecule(1, 0, "", &status));
  if (!mol || attachSharedSegment(key, size, mol.get()) != 0) finish(16);
  mol->labels.assign(static_cast<std::size_t>(mol->atomCount + 1) * mol->labelWidth, 0);
  loadElementLabels(mol->labels.data(), mol->labelWidth, mol->atomCount, mol->elements.data());
  mol->atomBonds.resize(static_cast<std::size_t>(mol->atomCount));
  std::int32_t w = 0;
  if (mol->modelFlags & MOD_DYNAMICS) {
    leaveSharedSegment(mol.get(), 1);
    finish(1, " Dynamics not implemented in this product.");
  }
  w = doMinimize(field, mol.get());
  leaveSharedSegment(mol.get(), w);
  finish(w);
}

// The command line: list mode with its keywords, the -D keywords added to every deck, and a
// shared-segment child's key and size.
struct CommandLine {
  std::string listKeywords, postKeywords;
  bool listMode = false, child = false;
  const char* childKey = nullptr;
  const char* childSize = nullptr;
};

// Entry 0 of the start-up's vector is the program itself.
CommandLine readCommandLine(int count, char** args) {
  CommandLine cl;
  for (int i = 1; i < count; ++i) {
    const char* a = args[i];
    if (!a || !a[0]) continue;
    if (std::strncmp(a, "-l", 2) == 0) {
      cl.listMode = true;
      cl.listKeywords.assign(a + 2, std::min<std::size_t>(std::strlen(a + 2), 130));
    } else if (std::strncmp(a, "-D", 2) == 0) {
      const char* word = a[2] ? a + 2 : (i + 1 < count ? args[++i] : nullptr);
      if (!word) {
        jobPrintf("ERROR: bad -D option\n");
        continue;
      }
      jobPrintf("WARNING: found extra keyword '%s'\n", word);
      appendBounded(cl.postKeywords, word);
    } else if (std::strncmp(a, "-S", 2) == 0) {
      cl.child = true;
      if (i + 1 < count) cl.childKey = args[i + 1];
      if (i + 2 < count) cl.childSize = args[i + 2];
      break;
    } else if (a[0] == '-') {
      jobPrintf("WARNING: unknown command line option '%s' (a)\n", a);
    } else {
      jobPrintf("WARNING: unknown command line argument '%s'\n", a);
    }
  }
  return cl;
}

// The output named by OUT, appended to; "-" or none keeps standard output.
void openOutput() {
  const std::string out = logical("OUT");
  if (out == "-" || out.empty()) return;
  const int fd = ::open(out.c_str(), O_RDWR | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
  std::FILE* f = fd >= 0 ? ::fdopen(fd, "a+") : nullptr;
  if (!f) finish(3);
  gOut = f;
}

// The deck named by INPUT, or the .qdy beside a missing .qvinput.
std::FILE* openDeck() {
  const std::string input = logical("INPUT");
  std::FILE* deckFile = std::fopen(input.c_str(), "r");
  if (!deckFile && input.size() > 9 && input.compare(input.size() - 8, 8, ".qvinput") == 0) {
    const std::string qdy = input.substr(0, input.size() - 8) + ".qdy";
    deckFile = std::fopen(qdy.c_str(), "r");
  }
  if (!deckFile) {
    jobPrintf("Unable to open input file '%s' (mech)\n", input.c_str());
    finish(1);
  }
  return deckFile;
}

void printBanner(bool listMode) {
  jobPrintf("\n%s\n", kShownBanner);
  if (!listMode) {
    char host[61] = {};
    std::int32_t length = 0;
    hostName(host, &length, 60);
    jobPrintf("  (Job run on %s)\n", host);
  }
  jobPrintf("\n\n");
}

// Moves the list file on to its next #DODIR entry, gathering the #LIST keywords on the way; the
// end of the list ends the run.
void nextListEntry(std::FILE* deckFile, int entry, std::string& listKeywords) {
  char line[260];
  while (gFGETS(line, sizeof line, deckFile)) {
    if (std::strncmp(line, "#ENDLIST", 8) == 0) break;
    if (std::strncmp(line, "#LIST", 5) == 0) {
      char* save = nullptr;
      for (char* w = strtok_r(line + 5, " \t\n", &save); w; w = strtok_r(nullptr, " \t\n", &save))
        appendBounded(listKeywords, w);
      continue;
    }
    if (std::strncmp(line, "#DODIR", 6) != 0) {
      jobPrintf("Unable to parse List command:'%s'\n", line);
      finish(1, "BAD 'inList' file");
    }
    char name[260] = {};
    std::sscanf(line, "%*s %259s", name);
    jobPrintf("\n\n++++++++++++++++++++++++++++++++++++++++++++++++\n");
    jobPrintf("+++++ %4d : %s \n", entry, name);
    jobPrintf("++++++++++++++++++++++++++++++++++++++++++++++++\n");
    return;
  }
  jobPrintf("================================================\n");
  finish(0);
}

// The starting geometry from the previous archive (PREVARC); once one was read, every later
// molecule of a list reads it too, until one finds none.
void readPreviousArchive(MmMolecule* mol, bool& prevArchive) {
  const std::string prev = logical("PREVARC");
  if (!prevArchive && ::access(prev.c_str(), R_OK) != 0) return;
  prevArchive = true;
  const std::int32_t r = readPrevArchive(prev.c_str(), mol);
  if (r == 4)
    prevArchive = false;
  else if (r != 0) {
    jobPrintf(" Error reading old archive, error #%d\n", r);
    finish(1);
  } else if (printLevel(mol->runFlags) > 1) {
    jobPrintf("  reading from archive\n");
  }
}

bool finiteResult(const MmMolecule* mol) {
  if (!std::isfinite(mol->currentEnergy)) return false;
  for (std::int32_t i = 0; i < 3 * mol->atomCount; ++i)
    if (!std::isfinite(mol->coords[static_cast<std::size_t>(i)])) return false;
  return true;
}

// The closing lines of a molecule: its symmetry, the memory, and how the run ended.
void printFinalReport(const MmMolecule* mol, const char* pretty, std::int32_t w) {
  if (printLevel(mol->runFlags) == 0) return;
  jobPrintf("\n\n Final molecular symmetry is %s\n", pretty);
  if (printLevel(mol->runFlags) > 1) {
    char size[64];
    fprintMallocRSize(size);
    jobPrintf(" Calculation required %s of RAM\n", size);
  }
  if (w == 2)
    jobPrintf("\n  ** Calculation Ran out of cycles ** \n");
  else if (w == 20) {
    jobPrintf("\n  ** Calculation finished with numerical uncertainity **");
    jobPrintf("\n     Minimum most likely found.  See notes in output file above.\n");
  } else if (w != 0) {
    jobPrintf("\n  ** Calculation Failed **   See notes in output file above\n");
  }
}

// One deck's molecule: its -D keywords, property dictionary and previous archive, the driver,
// the isomer check and both archives. Returns the driver's status. The run's CPU time is the
// process's since cpuOrigin (0 in the program itself).
std::int32_t runMolecule(const qv::common::BackendRun& run, MmffServices& field, const MechDeck& deck, MmMolecule* mol, PropDict& dict,
                         const CommandLine& cl, bool& prevArchive, double cpuOrigin = 0,
                         ResultFiles how = ResultFiles::Durable) {
  field.setDeckChargeLine(deck.chargeLine);
  if (!cl.postKeywords.empty()) {
    const std::int32_t s = setMmKeys(mol, cl.postKeywords.c_str());
    if (s != 0) {
      jobPrintf("Problem with post (-D) keywords.\n");
      finish(s);
    }
  }
  if (mol->runFlags & RUN_PROPARC) {
    if (!cl.listMode) {
      if (std::FILE* p = std::fopen(logical("PROPARC").c_str(), "r")) {
        std::int32_t n = 0;
        initPropArc(p, &dict, &n, nullptr);
        std::fclose(p);
      }
    }
    setMMpropDict(mol, &dict);
  }
  if (!(mol->runFlags & RUN_NOARCHIVE)) readPreviousArchive(mol, prevArchive);
  if (const std::int32_t s = checkMmSanity(mol)) finish(s);
  if (const std::int32_t s = startMmMinimize2(field, mol, 0)) finish(s);
  std::vector<std::int32_t> before;
  const bool isomerCheck = mol->runFlags & RUN_ISOMERCHECK;
  if (isomerCheck) {
    before.assign(mol->atomCount, 0);
    fingerPrintIsomer(mol->atomCount, mol->bondTable.get(), mol->elements.data(), mol->coords.data(),
                      before.data());
  }
  if (mol->modelFlags & MOD_DYNAMICS) finish(1, " Dynamics not implemented in this product.");
  std::int32_t w = doMinimize(field, mol);
  qv::mm::gSetupStopArmed = false;
  mol->cpuTime = cpuTime() - cpuOrigin;
  // No archive of a result that is no number: it would read as a finished minimisation.
  if ((w == 0 || w == 20) && !finiteResult(mol)) {
    jobPrintf(" The energy or the geometry is not a finite number: no result is written\n");
    finish(1, "The energy is not a finite number");
  }
  // Asked for and dropped for want of parameters: said once, the energies are without it.
  if (asksPostSolvation(deck.keywords + " " + cl.postKeywords) &&
      (mol->opts.postSolvation & MOD_SOLVMODEL_MASK) == 0)
    jobPrintf(" No solvation parameters for this molecule: the post-solvation term is not computed\n");
  char pretty[8] = {};
  std::memcpy(pretty, mol->pointGroup, 3);
  qv::symmetry::printableGroupName(pretty, mol->symAxisOrder);
  if (isomerCheck) isomerReport(mol, before, w);
  if (mol->calcData && (mol->runFlags & RUN_PROPARC))
    doProps(run, field, mol->calcData.get(), mol->coords.data(), isomerCheck ? mol->isomerPrint.data() : nullptr,
            cpuOrigin);
  // Both result files are written first, made durable by one sync (none in a caller's scratch
  // directory) and then renamed into place.
  std::vector<qv::posix::FileReplacement> results;
  if (mol->runFlags & RUN_PROPARC) {
    writePropertyArchive(dict, results);
    deletePropDict(&dict);
  }
  const bool archived = !(mol->runFlags & RUN_NOARCHIVE);
  if (archived) writeArchive(mol, deck.title, pretty, w, results);
  if (const int e = publishTogether(results, how); e != 0) {
    if (archived) archiveFailed(results, e);
    jobPrintf("Error opening property-archive '%s' file,\n", logical("PROPARC").c_str());
    jobPrintf("   property not saved. (b)\n");
  }
  printFinalReport(mol, pretty, w);
  return w;
}

}  // namespace

int qv::mechapp::runMechanicsDeck(const qv::common::BackendRun& run, MmffServices& field, std::string& reason,
                                  ResultFiles results) {
  const double cpuOrigin = cpuTime();
  try {
    std::FILE* deckFile = openDeck();
    printBanner(false);
    MechDeck deck = readMechDeck(deckFile, kDeckBaseKeywords);
    std::fclose(deckFile);
    MmMoleculePtr mol(deck.mol);  // the caller goes on: a refused deck's molecule is freed too
    if (deck.status != 0) {
      jobPrintf("ERROR reading input file.\n");
      finish(deck.status);
    }
    PropDict dict;
    bool prevArchive = false;
    std::int32_t w = runMolecule(run, field, deck, mol.get(), dict, CommandLine{}, prevArchive, cpuOrigin, results);
    if (w == 20) w = 0;
    finish(w, w == 6 && !field.lastFillFailureReason().empty() ? field.lastFillFailureReason().c_str() : nullptr);
  } catch (const MechEnd& end) {
    reason = end.reason;
    return end.status;
  }
}

int qv::mechapp::runMechanicsProgram(qv::common::BackendRun& run, int argc, char** argv) {
  std::signal(SIGTERM, &onSoftKillSignal);
  std::signal(SIGUSR1, &onSoftKillSignal);
  std::signal(SIGUSR2, &onSoftKillSignal);
  gOut = stdout;
  setvbuf(stdout, nullptr, _IOLBF, 0);
  run.output.sink = &writeOut;
  int count = 0;
  char** args = nullptr;
  startBackend(run, argc, argv, &count, &args, kProgramCode, kProgramName);
  // One force field for the process: a list run's X types keep their numbers from molecule to
  // molecule.
  MmffServices field;
  try {
    openOutput();
    CommandLine cl = readCommandLine(count, args);
    if (cl.child) runChild(field, cl.childKey, cl.childSize);
    std::FILE* deckFile = openDeck();
    printBanner(cl.listMode);
    bool prevArchive = false;
    for (int entry = 1;; ++entry) {
      if (cl.listMode) nextListEntry(deckFile, entry, cl.listKeywords);
      std::int32_t w = 0;
      // A stop request before the first cycle ends the job where it is (the set-up of a large
      // molecule takes seconds): nothing of this molecule is written.
      qv::mm::gSetupStopArmed = true;
      try {
        MechDeck deck =
            readMechDeck(deckFile, cl.listKeywords.empty() ? kDeckBaseKeywords : cl.listKeywords.c_str());
        if (deck.status != 0) {
          jobPrintf("ERROR reading input file.\n");
          finish(deck.status);
        }
        MmMoleculePtr mol(deck.mol);
        PropDict dict;
        w = runMolecule(run, field, deck, mol.get(), dict, cl, prevArchive);
      } catch (const qv::mm::SetupStopped&) {
        qv::mm::gSetupStopArmed = false;
        jobPrintf(" *** Termination request received. ***\n");
        exitProgram(endOf(14, nullptr));
      }
      if (w == 20) w = 0;
      // A pass that stopped in the force-field fill says why (6 is otherwise a bad parameter file).
      // The results are published: the process ends here, not by unwinding, whose first throw
      // sets up the unwinder's tables, a noticeable part of a small job.
      if (w != 0 || !cl.listMode)
        exitProgram(endOf(w, w == 6 && !field.lastFillFailureReason().empty()
                                 ? field.lastFillFailureReason().c_str()
                                 : nullptr));
    }
  } catch (const MechEnd& end) {
    exitProgram(end);
  }
}
