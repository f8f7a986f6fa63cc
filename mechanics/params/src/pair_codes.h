// Sorted atom-pair keys (min * n + max, 64-bit) in a PairList, as the builders record excluded pairs.
#pragma once

#include "qv/mm/pair_list.h"

#include <algorithm>
#include <cstdint>

namespace qv::params {

inline void initPairCodes(mm::PairList& list, std::int32_t nAtoms) {
  list = mm::PairList{};
  list.stride = nAtoms;
}

inline void addPairCode(mm::PairList& list, std::int32_t a, std::int32_t b) {
  const std::int64_t code = static_cast<std::int64_t>(a < b ? a : b) * list.stride + (a < b ? b : a);
  list.keys.resize(static_cast<std::size_t>(list.count));
  auto at = std::lower_bound(list.keys.begin(), list.keys.end(), code);
  if (at != list.keys.end() && *at == code) return;
  list.keys.insert(at, code);
  list.count += 1;
  list.capacity = static_cast<std::int64_t>(list.keys.size());
}

}  // namespace qv::params
