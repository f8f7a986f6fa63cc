// Operations on PairList (qv/mm/pair_list.h): sorted 64-bit keys max(a, b) + stride * min(a, b).
// The growing operations return 0, or 12 after "Unable to expand list of atoms pairs" when memory
// runs out; the list is then left as it was before the call.
#pragma once

#include "qv/mm/pair_list.h"

#include <cstdint>

namespace qv::inline nonbonded {

inline std::int64_t pairKey(const PairList& l, std::int32_t a, std::int32_t b) {
  return a < b ? static_cast<std::int64_t>(a) * l.stride + b : static_cast<std::int64_t>(b) * l.stride + a;
}

// 1 on success; 0 after "Unable to allocate room for pair list".
std::int32_t initPairList(PairList* l, std::int32_t stride, std::int64_t capacity);
void freePairList(PairList* l);
std::int32_t addPair(PairList* l, std::int32_t a, std::int32_t b);
void delPair(PairList* l, std::int32_t a, std::int32_t b);
std::int32_t isPair(const PairList* l, std::int32_t a, std::int32_t b);
std::int32_t mergePairLists(PairList* l, const PairList* other);
void delPairs(PairList* l, const PairList* other);
// (l minus removals) merged with additions; additions must be absent from l and from removals.
std::int32_t modifyPairLists(PairList* l, const PairList* additions, const PairList* removals);
std::int32_t cmp2PairLists(const PairList* a, const PairList* b);
// Partners j > i of atom i, ascending; returns how many were written.
std::int32_t pairings(const PairList* l, std::int32_t i, std::int32_t* out);
void dumpPairList(const char* title, const PairList* l);

// Null when no node could be allocated (the chain is left as it was).
PairNode* Add_Array(PairNode** head, std::int32_t keyA, std::int32_t keyB, std::int32_t atomA, std::int32_t atomB,
                    std::int32_t sx, std::int32_t sy, std::int32_t sz, double value);

}  // namespace qv::inline nonbonded
