#include "qv/common/backend_run.h"

#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>

#include "qv/common/named_memory.h"

#include "active_run.h"

namespace qv::common {

namespace {
// The library code that has not been handed the run reaches it here, and so does the stop
// request's signal handler (hence atomic).
std::atomic<BackendRun*> gActive{nullptr};
static_assert(std::atomic<BackendRun*>::is_always_lock_free);
}  // namespace

BackendRun::~BackendRun() {
  BackendRun* self = this;
  gActive.compare_exchange_strong(self, nullptr);
}

const BackendRun* activeRunForHandler() noexcept { return gActive.load(); }

std::int32_t BackendRun::jobMemoryWords() {
  // A run that was never started (a test, library use) reads the files each time, as they are then.
  if (!resources.started) return readJobMemoryLimit(nullptr);
  if (resources.jobMemoryWords <= 0) resources.jobMemoryWords = readJobMemoryLimit(nullptr);
  return resources.jobMemoryWords;
}

namespace {
std::int32_t readThreads() {
  if (const char* t = std::getenv("OMP_NUM_THREADS")) {
    char* end = nullptr;
    const long v = std::strtol(t, &end, 10);
    if (end != t && *end == '\0' && v > 0 && v <= 4096) return static_cast<std::int32_t>(v);
  }
  // The cores this process may run on (taskset, a container's cpuset), not all the machine has.
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0 && CPU_COUNT(&allowed) > 0) return CPU_COUNT(&allowed);
  const long cores = ::sysconf(_SC_NPROCESSORS_ONLN);
  return cores > 0 ? static_cast<std::int32_t>(cores) : 1;
}
}  // namespace

std::int32_t BackendRun::threads() {
  // A count the caller gave the run (a test, a tool) holds whether or not it was started.
  if (resources.threads > 0) return resources.threads;
  if (!resources.started) return readThreads();
  resources.threads = readThreads();
  return resources.threads;
}

BackendRun& activeRun() {
  if (BackendRun* run = gActive.load(); run != nullptr) return *run;
  static BackendRun initial;
  return initial;
}

void makeActive(BackendRun& run) { gActive.store(&run); }

ActiveRun::ActiveRun(BackendRun& run) : previous_(gActive.exchange(&run)) {}

ActiveRun::~ActiveRun() { gActive.store(previous_); }

}  // namespace qv::common
