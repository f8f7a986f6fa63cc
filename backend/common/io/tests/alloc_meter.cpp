// Bytes asked of operator new while a meter is armed: lets a test bound what a reader allocates.
#include "alloc_meter.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {
std::atomic<bool> armed{false};
std::atomic<std::size_t> asked{0};
}  // namespace

namespace iotest {
AllocMeter::AllocMeter() {
  asked = 0;
  armed = true;
}
AllocMeter::~AllocMeter() { armed = false; }
std::size_t AllocMeter::bytes() const { return asked; }
}  // namespace iotest

void* operator new(std::size_t n) {
  if (armed) asked += n;
  if (void* p = std::malloc(n != 0 ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
// The nothrow forms too (std::stable_sort's buffer uses them): a sanitizer's own nothrow new would
// otherwise hand out blocks that the delete above frees with free.
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return ::operator new(n);
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
