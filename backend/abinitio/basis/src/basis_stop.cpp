#include "qv/basis_stop.h"

#include "qv/fortio.h"
#include "qv/job_stop.h"

namespace qv::basis {

namespace {
StopHandler gHandler = nullptr;
}

void setStopHandler(StopHandler handler) { gHandler = handler; }

[[noreturn]] void basisExit(int status, const char* reason) {
  if (gHandler != nullptr) gHandler(status, reason);
  fortio::flush(6);
  // Without a handler of our own, the run time's stop, which the ab initio back end points at its
  // exit routines (hfstop without a reason, hfexit with one).
  jobStop(status, reason);
}

[[noreturn]] void basisStop(int status) { basisExit(status, nullptr); }

}  // namespace qv::basis
