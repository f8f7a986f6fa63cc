// The fatal stop of runtime code; the back end's run may name its own.
#include "qv/common/job_stop.h"

#include <cstdlib>

#include "qv/common/backend_exit.h"
#include "qv/common/backend_run.h"
#include "qv/fortio/fortio.h"

namespace qv::common {

void jobStop(int status, const char* reason) {
  // What the failing routine printed on channel 6 comes before the reason of the exit.
  qv::fortio::flush(6);
  if (const JobStopHandler stop = activeRun().exit.stop; stop != nullptr) stop(status, reason);
  exitBackendMessage(status, reason, -1);
  // Library use (the exit routine returned): the job still must not go on.
  std::exit(status);
}

}  // namespace qv::common
