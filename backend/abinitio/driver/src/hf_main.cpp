// The program entry of the ab initio back end: start-up, input and output channels, banner, the
// deck in memory, the molecule arrays, the job, and the end with the job's exit status.
#include <cctype>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "qv/common/backend_exit.h"
#include "qv/common/backend_run.h"
#include "qv/common/clocks.h"
#include "qv/io/deck_words.h"
#include "qv/fortio/fortio.h"
#include "qv/driver/hf_driver.h"
#include "qv/exits/hf_exit.h"
#include "qv/common/logical_files.h"
#include "qv/common/messages.h"
#include "qv/common/named_memory.h"
#include "qv/common/signals.h"
#include "qv/common/startup.h"
#include "qv/qmmm/qmmm.h"

using qv::common::BackendRun;
using qv::common::dateStamp;
using qv::common::flushunit;
using qv::common::hostName;
using qv::common::jobPrintf;
using qv::common::lineBufStdout;
using qv::common::logicalFilePath;
using qv::common::onSigterm;
using qv::common::progIdBanner;
using qv::common::queryWorkBlock;
using qv::common::softKillRequested;
using qv::common::startBackendKeepingCode;
using qv::common::useFortOutput;
using qv::exits::hfexit;
using qv::exits::hfexitm;
using qv::exits::installHfExits;
using qv::exits::stopAbinitioJob;
using qv::qmmm::qmmmMechanics;
using qv::qmmm::QmmmSetupError;
using qv::qmmm::QmmmSetupResult;
using qv::qmmm::QmmmState;

namespace qv::driver {

namespace fio = qv::fortio;

namespace {

// The deck store, process-wide: line p is gDeck[p - 1].
std::string gDeck[kDeckCapacity];
// A QM/MM job's settings and mechanics molecules, for the job's whole life.
QmmmState* gQmmmState = nullptr;

// Exits of the run time that bring their own status and reason (a failed allocation among them)
// end through the ab initio exit, so the return-code file says what happened.
void exitThroughHfexit(int status, const char* message) { hfexit(status, message, -1); }

[[noreturn]] void stopWith(std::int32_t status) { stopAbinitioJob(&status); }

std::string logicalPath(const char* name) {
  char path[2048] = "";
  std::int32_t length = 0;
  logicalFilePath(name, path, &length, -1, -1);
  return path;
}

void openInput(const BackendRun& run) {
  const std::string input = logicalPath("INPUT");
  if (input == "-") return;
  fio::OpenSpec spec;
  spec.status = fio::Status::Old;
  spec.readOnly = true;
  spec.noFollow = true;
  if (const int e = fio::open(5, input, spec)) {
    std::fprintf(stderr, "%s: unable to open the input file %s: %s\n", run.program.executableName, input.c_str(), std::strerror(e));
    jobPrintf("\n  Unable to open the input file %s\n\n", input.c_str());
    stopWith(13);
  }
}

void openOutput(BackendRun& run) {
  const std::string out = logicalPath("OUT");
  if (out != "-") {
    fio::OpenSpec spec;
    spec.status = fio::Status::Unknown;
    spec.append = true;
    spec.noFollow = true;
    // An output we may only read would swallow the job's text: the job stops instead.
    spec.requireWrite = true;
    if (const int e = fio::open(6, out, spec)) {
      std::fprintf(stderr, "%s: unable to open the output file %s for writing: %s\n",
                   run.program.executableName, out.c_str(), std::strerror(e));
      jobPrintf("\n  Unable to open the output file %s\n\n", out.c_str());
      stopWith(13);
    }
    std::strncpy(run.output.unit6File, out.c_str(), sizeof run.output.unit6File - 1);
    run.output.unit6File[sizeof run.output.unit6File - 1] = '\0';
  }
  useFortOutput(run);
  lineBufStdout();
}

void printBanner() {
  char line[81] = {};
  std::int32_t length = 0;
  abinitioBanner(line, length, 80);
  // The archive keeps the program's stored identification; the output names the platform it runs on.
  std::string shown(line);
  if (const size_t at = shown.find("(x86/Darwin)"); at != std::string::npos) shown.replace(at, 12, "(x86/Linux) ");
  jobPrintf("\n%.79s\n", shown.c_str());
  char host[41] = {};
  std::int32_t hostLength = 0;
  hostName(host, &hostLength, 40);
  jobPrintf("  Job run on machine : %15s%s\n", "", host);
  char date[64] = {};
  std::int32_t dateLength = 0;
  dateStamp(date, &dateLength, 26);
  jobPrintf("  Calculation started: %.26s\n", date);
  const std::int32_t six = 6;
  flushunit(&six);
}

// The deck of a QM/MM job comes from its whole-system input through the set-up, which also
// builds the mechanics molecules; channel 5 then stands after the molecule section.
std::int32_t setUpQmmm(const BackendRun& run) {
  fio::close(5);
  if (qmmmMechanics() == nullptr) {
    // No mechanics side was linked into this program.
    jobPrintf("\n  QM/MM jobs are not available in this installation\n\n");
    jobPrintf(" Error setting up mechanics stuff\n");
    stopWith(1);
  }
  gQmmmState = new QmmmState;
  const QmmmSetupResult setup = qmmmSetup(logicalPath("INPUT"), gDeck, *gQmmmState);
  const std::int32_t one = 1;
  if (setup.error == QmmmSetupError::unreadable || setup.error == QmmmSetupError::limit ||
      setup.error == QmmmSetupError::region)
    hfexitm(&one, setup.reason.c_str(), -1);
  if (setup.error == QmmmSetupError::mechanics) {
    jobPrintf(" Error setting up mechanics stuff\n");
    stopWith(1);
  }
  openInput(run);
  std::string line;
  for (int k = 0; k < 9999 && fio::readRecord(5, line) == fio::IoStat::Ok; ++k) {
    for (char& c : line) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (line.starts_with("ENDJOB") || line.starts_with("ENDCART")) break;
  }
  return setup.lineCount;
}

}  // namespace

void abinitioBanner(char* line, std::int32_t& length, std::int32_t capacity) {
  const std::int32_t width = 72;
  const std::int32_t style = 1;
  progIdBanner(nullptr, line, &length, &width, &style, capacity);
}

void runAbinitioJob(BackendRun& run, int argc, char** argv) {
  startBackendKeepingCode(run, argc, argv, nullptr, nullptr);
  std::signal(SIGTERM, onSigterm);
  installHfExits(run);
  run.exit.callback = &exitThroughHfexit;
  run.exit.finishOnExit = 1;
  openInput(run);
  openOutput(run);
  printBanner();

  bool qmmm = false;
  std::int32_t lineCount = readInputDeck(gDeck, qmmm);
  if (qmmm) lineCount = setUpQmmm(run);
  if (lineCount <= 1) {
    const std::int32_t status = 1;
    hfexitm(&status, "Trouble reading 1st line of input file", -1);
  }

  MoleculeBlocks mol;
  allocMoleculeBlocks(lineCount + 1, mol);

  char id[81] = {};
  std::int32_t idLength = 0;
  abinitioBanner(id, idLength, 80);
  std::string idLine(id);
  idLine.resize(80, ' ');

  std::int32_t jobStatus = 0;
  setUpJob(run, mol.natmax, idLine, kAtomLimit, kBasisFunctionLimit, gDeck, lineCount, kDeckCapacity, mol,
           jobStatus, gQmmmState);

  jobPrintf("  Memory Used: %8.3f Mb\n", queryWorkBlock(nullptr) / 1048576.0);
  stopWith(abinitioExitStatus(jobStatus, softKillRequested() != 0));
}

std::int32_t abinitioExitStatus(std::int32_t jobStatus, bool terminationRequested) {
  std::int32_t status = jobStatus;
  if (status == 99)
    status = 0;
  else if (status == -99)
    status = 2;
  else if (status < 0)
    status = -status;
  if (terminationRequested) status = 14;
  return status;
}

}  // namespace qv::driver
