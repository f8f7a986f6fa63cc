// Operations on PairList (qv/mm/pair_list.h): sorted 64-bit keys max(a, b) + stride * min(a, b).
// The growing operations return 0, or 12 after "Unable to expand list of atoms pairs" when memory
// runs out; the list is then left as it was before the call.
#pragma once

#include "qv/mm/pair_list.h"

#include <cstdint>

namespace qv::nonbonded {

inline std::int64_t pairKey(const mm::PairList& l, std::int32_t a, std::int32_t b) {
  return a < b ? static_cast<std::int64_t>(a) * l.stride + b : static_cast<std::int64_t>(b) * l.stride + a;
}

// 1 on success; 0 after "Unable to allocate room for pair list".
std::int32_t initPairList(mm::PairList* l, std::int32_t stride, std::int64_t capacity);
void freePairList(mm::PairList* l);
std::int32_t addPair(mm::PairList* l, std::int32_t a, std::int32_t b);
void delPair(mm::PairList* l, std::int32_t a, std::int32_t b);
std::int32_t isPair(const mm::PairList* l, std::int32_t a, std::int32_t b);
std::int32_t mergePairLists(mm::PairList* l, const mm::PairList* other);
void delPairs(mm::PairList* l, const mm::PairList* other);
// (l minus removals) merged with additions; additions must be absent from l and from removals.
std::int32_t modifyPairLists(mm::PairList* l, const mm::PairList* additions, const mm::PairList* removals);
std::int32_t cmp2PairLists(const mm::PairList* a, const mm::PairList* b);
// Partners j > i of atom i, ascending; returns how many were written.
std::int32_t pairings(const mm::PairList* l, std::int32_t i, std::int32_t* out);
void dumpPairList(const char* title, const mm::PairList* l);

// Null when no node could be allocated (the chain is left as it was).
mm::PairNode* addPairNode(mm::PairNode** head, std::int32_t keyA, std::int32_t keyB, std::int32_t atomA,
                          std::int32_t atomB, std::int32_t sx, std::int32_t sy, std::int32_t sz,
                          double value);

}  // namespace qv::nonbonded
