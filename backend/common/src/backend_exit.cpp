// The exit routine of the back ends and its thin wrappers.
#include "qv/common/backend_exit.h"

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "qv/common/clocks.h"
#include "qv/common/messages.h"
#include "qv/common/return_file.h"

namespace qv::common {

const char defaultFinish[] = "Successful completion";
const char defaultError[] = "Error Occurred, see output for details";
const char defaultStopped[] = "Stopped on request";

bool isGeneralErrorText(const char* text) {
  if (text == nullptr) return true;
  for (const char* general : {defaultError, "Bad input file, see output.", "Invalid option, see output file.",
                              "No error text returned (see output file for details)"})
    if (std::strcmp(text, general) == 0) return true;
  return false;
}

int exitBackendFinal(int status, const char* message, int length, int programCode, int finishFlag,
                const char* programName) {
  bool errorText = false;
  // Status 14 is a stop: the general error text would call it a fault.
  if (status == 14 && (message == nullptr || (length <= 0 && isGeneralErrorText(message)))) {
    message = defaultStopped;
    length = -1;
  }
  // A refusal whose reason is only the general text: the message it printed is the reason. (A host
  // that keeps control gets the reasons as given.)
  ExitPolicy& policy = activeRun().exit;
  char (&exitReason)[sizeof policy.reason] = policy.reason;
  if (policy.finishOnExit != 0 && finishFlag != 0 && status != 0 && status != 14 &&
      (message == nullptr || (length <= 0 && isGeneralErrorText(message)))) {
    if (const std::string said = lastMessageBlock(); !said.empty()) {
      std::snprintf(exitReason, sizeof exitReason, "%s", said.c_str());
      message = exitReason;
      length = -1;
    }
  }
  if (message != nullptr) {
    std::size_t n = length > 0 ? strnlen(message, static_cast<std::size_t>(length)) : std::strlen(message);
    if (length > 0) n = static_cast<std::size_t>(length) < n ? static_cast<std::size_t>(length) : n;
    if (n > sizeof exitReason - 1) n = sizeof exitReason - 1;
    std::memmove(exitReason, message, n);
    exitReason[n] = '\0';
  } else if (status == 0) {
    std::strcpy(exitReason, defaultFinish);
  } else {
    errorText = true;  // the file gets the general error text; the printed reason stays as it was
  }

  if (policy.callback != nullptr) policy.callback(status, exitReason);
  if (policy.finishOnExit == 0) return 0;
  // The end is decided: a stop request arriving now must not leave a return-code file that
  // says otherwise than the exit status.
  sigset_t term;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &term, nullptr);

  if (finishFlag > 0) {
    jobPrintf("\n  Reason for exit: %s\n", exitReason);
    printFinalTime(programName, 0);
  }
  if (finishFlag != 0) {
    if (errorText) std::strcpy(exitReason, defaultError);
    // A run whose end cannot be recorded has not succeeded as far as its caller can tell.
    if (!writeReturnFile(status, programCode, exitReason) && status == 0) status = 13;
  }
  std::exit(status);
}

int finishStep(int status, const char* reason, const StepProgram& program, bool report, double cpuStart,
               double wallStart) {
  if (report) {
    jobPrintf("\n  Reason for exit: %s\n", reason);
    printStepTime(program.name, 0, cpuStart, wallStart);
  }
  // The file names the step's own program, not the one it runs in.
  char* executableName = activeRun().program.executableName;
  char own[sizeof activeRun().program.executableName];
  std::memcpy(own, executableName, sizeof own);
  std::snprintf(executableName, sizeof own, "%s", program.executable);
  const bool recorded = writeReturnFile(status, program.code, reason);
  std::memcpy(executableName, own, sizeof own);
  return !recorded && status == 0 ? 13 : status;
}

int exitBackend(int status, const char* message, int length, int programCode, int finishFlag,
           const char* programName) {
  const ProgramIdentity& id = activeRun().program;
  if (programCode == 0 && id.returnCode > 0) programCode = id.returnCode;
  if (programName == nullptr && id.processName[0] != '\0') programName = id.processName;
  return exitBackendFinal(status, message, length, programCode, finishFlag, programName);
}

int exitBackendMessage(int status, const char* message, int length) {
  const ProgramIdentity& id = activeRun().program;
  return exitBackendFinal(status, message, length, id.returnCode, id.returnCode > 0 ? 1 : 0, id.processName);
}

int exitBackendText(int status, const char* message) { return exitBackendMessage(status, message, -1); }

int exitBackendFixed(const std::int32_t* status, const char* message, std::int32_t length) {
  return exitBackendMessage(*status, message, length);
}

int exitBackendStatus(const std::int32_t* status) { return exitBackendMessage(*status, nullptr, 0); }

void QV_GLB_EXIT(int status) {
  if (const GlobalExitCB fatal = activeRun().exit.fatal; fatal != nullptr) fatal(status);
}

void FORT_EXIT(const std::int32_t* status) { QV_GLB_EXIT(*status); }

}  // namespace qv::common
