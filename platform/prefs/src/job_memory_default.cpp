// The default of the JobMaxMemoryMB preference, one for every program of the suite.
#include <unistd.h>

#include <algorithm>

#include "qv/prefs/prefs.h"

namespace qv::prefs {

std::int64_t physicalMemoryBytes() {
  const long pages = ::sysconf(_SC_PHYS_PAGES), size = ::sysconf(_SC_PAGE_SIZE);
  return pages > 0 && size > 0 ? static_cast<std::int64_t>(pages) * size : 0;
}

std::int32_t defaultJobMemoryMB(std::int64_t physicalBytes) {
  const std::int64_t quarter = physicalBytes / 4 / 1048576;
  // 16383 MB keeps the count of 8-byte words within 32 bits.
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(quarter, kLeastJobMemoryMB, 16383));
}

std::int32_t defaultJobMemoryMB() { return defaultJobMemoryMB(physicalMemoryBytes()); }

}  // namespace qv::prefs
