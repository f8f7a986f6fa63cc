#include "qv/basis_stop.h"

#include <cstdio>
#include <cstdlib>

#include "qv/fortio.h"

namespace qv::basis {

namespace {
StopHandler gHandler = nullptr;
}

void setStopHandler(StopHandler handler) { gHandler = handler; }

[[noreturn]] void basisExit(int status, const char* reason) {
  if (gHandler != nullptr) gHandler(status, reason);
  fortio::flush(6);
  std::exit(status);
}

[[noreturn]] void basisStop(int status) { basisExit(status, nullptr); }

}  // namespace qv::basis
