#include "qv/common/backend_run.h"

#include "qv/common/named_memory.h"
#include "qv/common/signals.h"

namespace qv::common {

namespace {
// The library code that has not been handed the run reaches it here.
BackendRun* gActive = nullptr;
}  // namespace

BackendRun::~BackendRun() {
  if (gActive == this) gActive = nullptr;
  dropStopRequest(*this);
}

std::int32_t BackendRun::jobMemoryWords() {
  // A run that was never started (a test, library use) reads the files each time, as they are then.
  if (!resources.started) return readJobMemoryLimit(nullptr);
  if (resources.jobMemoryWords <= 0) resources.jobMemoryWords = readJobMemoryLimit(nullptr);
  return resources.jobMemoryWords;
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
