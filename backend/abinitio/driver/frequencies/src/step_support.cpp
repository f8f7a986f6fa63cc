/*
 * Flushes output unit 6 and turns a nonzero step status into the end of the job, so that code
 * after a checked step can rely on its results.
 */
#include "step_support.h"

#include "qv/common/job_stop.h"
#include "qv/common/messages.h"

using qv::common::jobPrintf;
using qv::common::flushout;
using qv::common::jobStop;

namespace qv::frequencies {

// flushout takes the unit number by address, hence the named variable.
void flush6() {
  const std::int32_t six = 6;
  flushout(&six);
}

void stepFailure(std::int32_t status, const char* what, const std::string& lastWritten) {
  if (status == 0) return;
  if (status == 14) {
    jobPrintf("\n  Termination request received\n");
    if (!lastWritten.empty()) jobPrintf("  Intermediate archive written as %s\n", lastWritten.c_str());
    jobStop(14);
  }
  if (status < 0) {
    jobPrintf("\n  ***ERROR*** SCF did not converge - Abort numerical %s\n\n", what);
    jobStop(29);
  }
  jobStop(status);
}

}  // namespace qv::frequencies
