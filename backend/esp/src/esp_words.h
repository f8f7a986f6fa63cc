// Work-memory checks of the charge and moment code in 64 bits: a need beyond 32 bits cannot be
// met by a 32-bit work size, so it reaches checkWorkMemory as the largest 32-bit count.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

#include "qv/common/memest.h"

namespace qv::esp {

inline void checkWords(std::int64_t need, std::int64_t available) {
  if (need <= available) return;
  const std::int32_t n = static_cast<std::int32_t>(std::min<std::int64_t>(need, std::numeric_limits<std::int32_t>::max()));
  const std::int32_t a = static_cast<std::int32_t>(std::min<std::int64_t>(available, std::numeric_limits<std::int32_t>::max()));
  common::checkWorkMemory(&n, &a);
}

}  // namespace qv::esp
