// The SCF's thread team. libgomp's fork and join are invisible to the thread sanitizer: they are
// also said with release/acquire atomics (they cost nothing).
#include "qv/scf/team.h"

#include <omp.h>

#include <algorithm>
#include <atomic>

namespace qv::scf {

namespace {

// Opened by the caller before its threads start and passed by each thread first.
std::atomic<unsigned> gTeamGate{0};

// Out of line, so that the parallel region itself only hands over its frame (the one access the
// sanitizer build is told to pass over, tests/support/thread_default.cpp).
__attribute__((noinline)) void runMember(const std::function<void(int)>& part, int parts,
                                         std::atomic<int>& done) {
  (void)gTeamGate.load(std::memory_order_acquire);  // before anything of the caller's
  const int team = omp_get_num_threads();
  for (int p = omp_get_thread_num(); p < parts; p += team) part(p);
  done.fetch_add(1, std::memory_order_release);
}

}  // namespace

void runTeam(int parts, const std::function<void(int)>& part) {
  if (parts <= 1) {
    if (parts == 1) part(0);
    return;
  }
  std::atomic<int> done{0};
  gTeamGate.fetch_add(1, std::memory_order_release);
#pragma omp parallel num_threads(parts)
  runMember(part, parts, done);
  (void)done.load(std::memory_order_acquire);
}

ColumnRange columnRange(std::int32_t n, int parts, int p) {
  const std::int64_t b = static_cast<std::int64_t>(n) * p / parts;
  const std::int64_t e = static_cast<std::int64_t>(n) * (p + 1) / parts;
  return {static_cast<std::int32_t>(b), static_cast<std::int32_t>(e)};
}

int productParts(std::int32_t n, int threads) { return n >= 8 * threads ? threads : 1; }

}  // namespace qv::scf
