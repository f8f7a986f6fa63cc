// qv_mechanics: the mechanics back end.
#include "qv/mechapp/mechanics_app.h"

#ifdef QV_HUGE_PAGE_HEAP
#include <malloc.h>
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#endif

namespace {

#ifdef QV_HUGE_PAGE_HEAP
// Held to the end of the process (volatile: an allocation never read would be left out).
void* volatile gSpacer = nullptr;
#endif

// A job touches one to several megabytes of fresh heap, one page fault for every 4 KiB (0.4 ms of
// a 20-atom job, more from 40 atoms on). From here on the heap starts at a 2 MiB boundary and its
// next 8 MiB may be backed by transparent huge pages, one fault and one 2 MiB clearing each. Where
// the system gives none the pages stay small; nothing else changes.
void heapOnHugePages() {
#ifdef QV_HUGE_PAGE_HEAP
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  constexpr std::uintptr_t kSpan = 4 * kHuge;
  // Blocks up to glibc's largest mapping threshold come from the heap (the spacer and the reach
  // below too), and freed memory stays there: a job is short, and a block used again faults no
  // page again.
  mallopt(M_MMAP_THRESHOLD, 32 << 20);
  mallopt(M_TRIM_THRESHOLD, 1 << 30);
  // The heap's free space begins about where a small block lands; a spacer, never touched and
  // never freed, takes it up to the boundary.
  void* probe = std::malloc(16);
  if (probe == nullptr) return;
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(probe) + 64;
  const std::uintptr_t boundary = (at + kHuge - 1) & ~(kHuge - 1);
  if (boundary - at > 64) gSpacer = std::malloc(boundary - at - 32);
  // A block reaching past the span makes the heap that long; freed, it is the heap's free space.
  // Its bookkeeping words lie outside the span, so no small page is placed in it first.
  void* reach = std::malloc(kSpan + (64 << 10));
  if (reach != nullptr) {
    const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(reach) + kHuge - 1) & ~(kHuge - 1);
    ::madvise(reinterpret_cast<void*>(from), kSpan, MADV_HUGEPAGE);
    std::free(reach);
  }
  std::free(probe);
#endif
}

}  // namespace

int main(int argc, char** argv) {
  heapOnHugePages();
  qv::common::BackendRun run;
  return qv::mechapp::runMechanicsProgram(run, argc, argv);
}
