// Sorted atom-pair codes (min * n + max) in a PairList, as the builders record excluded pairs.
#pragma once

#include "qv/mm/pair_list.h"

#include <algorithm>
#include <cstdint>

namespace qv::inline params {

inline void initPairCodes(PairList& list, std::int32_t nAtoms) {
  list = PairList{};
  list.n = nAtoms;
}

inline void addPairCode(PairList& list, std::int32_t a, std::int32_t b) {
  const std::int32_t code = (a < b ? a : b) * list.n + (a < b ? b : a);
  auto end = list.codes.begin() + list.count;
  auto at = std::lower_bound(list.codes.begin(), end, code);
  if (at != end && *at == code) return;
  list.codes.insert(at, code);
  list.count += 1;
  list.capacity = static_cast<std::int32_t>(list.codes.size());
}

}  // namespace qv::inline params
