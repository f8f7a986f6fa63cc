// The one way a back end ends: keep the reason (the run's exit.reason), let the exit callback see it, print the reason
// and run times, rewrite the return-code file, end the process with the status.
#pragma once

#include <cstdint>

#include "qv/common/backend_run.h"

namespace qv::common {

extern const char defaultFinish[];  // "Successful completion"
extern const char defaultError[];   // "Error Occurred, see output for details"
extern const char defaultStopped[]; // "Stopped on request": status 14, a stop, not an error

// The general texts a back end gives a failure it names no reason for ("Error Occurred, see
// output for details" and its like); exitBackendFinal replaces them by the message printed last.
bool isGeneralErrorText(const char* text);
// finishFlag > 0 prints and writes the file, < 0 writes only, 0 neither. length > 0: fixed-width
// message of that many characters; <= 0: NUL-terminated. Returns 0 only when the active run's exit policy
// returns to its caller (finishOnExit 0).
int exitBackendFinal(int status, const char* message, int length, int programCode, int finishFlag,
                const char* programName);
// Program code 0 and a null name are taken from the start-up globals.
int exitBackend(int status, const char* message, int length, int programCode, int finishFlag,
           const char* programName);
int exitBackendMessage(int status, const char* message, int length);
int exitBackendText(int status, const char* message);
int exitBackendFixed(const std::int32_t* status, const char* message, std::int32_t length);
int exitBackendStatus(const std::int32_t* status);
// The end of a back end's step run inside another program, which goes on: with report the reason
// and the step's times (since the clocks read cpuStart and wallStart) printed, and the
// return-code file written, as the exit routine does. Returns the status, 13 when a success
// cannot be recorded.
struct StepProgram {
  int code;                // of the return-code file
  const char* name;        // of the timing lines ("Properties")
  const char* executable;  // of the return-code file ("qv_property")
};
int finishStep(int status, const char* reason, const StepProgram& program, bool report, double cpuStart,
               double wallStart);

// The active run's exit.fatal with a fatal status, when it has one.
void QV_GLB_EXIT(int status);
void FORT_EXIT(const std::int32_t* status);

}  // namespace qv::common
