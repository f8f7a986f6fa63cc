#include "qv/common/backend_run.h"

namespace qv::common {

namespace {
// The library code that has not been handed the run reaches it here.
BackendRun* gActive = nullptr;
}  // namespace

BackendRun::~BackendRun() {
  if (gActive == this) gActive = nullptr;
}

BackendRun& activeRun() {
  if (gActive != nullptr) return *gActive;
  static BackendRun initial;
  return initial;
}

void makeActive(BackendRun& run) { gActive = &run; }

ActiveRun::ActiveRun(BackendRun& run) : previous_(gActive) { gActive = &run; }

ActiveRun::~ActiveRun() { gActive = previous_; }

}  // namespace qv::common
