// Pair-list helpers of the minimiser's pattern and constraint code, over the non-bonded library's
// operations (qv/nonbonded/pair_list_ops.h).
#pragma once

#include "qv/mm/pair_list.h"
#include "qv/nonbonded/pair_list_ops.h"

#include <cstdint>

namespace qv::minimiser {

// Empties the list for atom count n.
inline void pairListReset(mm::PairList& list, std::int32_t n) { nonbonded::initPairList(&list, n, 16); }
inline void pairListAdd(mm::PairList& list, std::int32_t a, std::int32_t b) {
  nonbonded::addPair(&list, a, b);
}
inline bool pairListHas(const mm::PairList& list, std::int32_t a, std::int32_t b) {
  return list.stride > 0 && nonbonded::isPair(&list, a, b) != 0;
}
inline bool pairListDel(mm::PairList& list, std::int32_t a, std::int32_t b) {
  if (!pairListHas(list, a, b)) return false;
  nonbonded::delPair(&list, a, b);
  return true;
}
// Calls f(a, b), a < b, for every pair in key order.
template <class F>
void forEachPair(const mm::PairList& list, F f) {
  if (list.stride <= 0) return;
  for (std::int64_t k = 0; k < list.count && k < static_cast<std::int64_t>(list.keys.size()); ++k)
    f(static_cast<std::int32_t>(list.keys[k] / list.stride), static_cast<std::int32_t>(list.keys[k] % list.stride));
}

}  // namespace qv::minimiser
