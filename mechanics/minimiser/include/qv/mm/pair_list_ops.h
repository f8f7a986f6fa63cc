// Sorted-pair operations on PairList (key min * n + max) used by the minimiser's pattern and
// constraint code.
#pragma once

#include "qv/mm/pair_list.h"

#include <cstdint>

namespace qv::inline mm {

void pairListReset(PairList& list, std::int32_t n);
void pairListAdd(PairList& list, std::int32_t a, std::int32_t b);
bool pairListDel(PairList& list, std::int32_t a, std::int32_t b);
bool pairListHas(const PairList& list, std::int32_t a, std::int32_t b);

}  // namespace qv::inline mm
