// The fatal stop of runtime code; the back end may install its own.
#include "qv/common/job_stop.h"

#include <cstdlib>

#include "qv/common/backend_exit.h"
#include "qv/fortio/fortio.h"

namespace qv::common {

namespace {
JobStopHandler gStop = nullptr;  // process-wide
}

void setJobStop(JobStopHandler handler) { gStop = handler; }

void jobStop(int status, const char* reason) {
  // What the failing routine printed on channel 6 comes before the reason of the exit.
  qv::fortio::flush(6);
  if (gStop != nullptr) gStop(status, reason);
  exitBackendMessage(status, reason, -1);
  // Library use (the exit routine returned): the job still must not go on.
  std::exit(status);
}

}  // namespace qv::common
