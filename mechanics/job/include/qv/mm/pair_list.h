// A sorted, duplicate-free list of atom pairs. The pair (a, b) is one key,
// max(a, b) + stride * min(a, b), kept 64-bit so that molecules beyond 46 340 atoms (where
// stride squared passes 2^31) keep distinct keys. The operations live in mechanics/nonbonded
// (qv/nonbonded/pair_list_ops.h); the mechanics records embed the list by value.
#pragma once

#include <cstdint>
#include <vector>

namespace qv::inline mm {

struct PairList {
  std::vector<std::int64_t> keys;  // ascending; room for capacity + 3 keys once initialised
  std::int32_t stride = 0;         // key multiplier: the atom count (32768 when given <= 0)
  std::int64_t count = 0;          // keys in use
  std::int64_t capacity = 0;       // keys the list may hold before it grows
  std::vector<std::int64_t> extra;
  std::vector<std::int64_t> perAtom;  // neighbour-list mode: row starts (stride + 2)
  std::vector<std::int32_t> scratch;  // neighbour-list mode: partners
  std::int32_t reserved0 = 0, reserved1 = -1, reserved2 = 0;
  std::int64_t nbrUsed = 0, nbrCapacity = 0, nbrRows = 0;
};

}  // namespace qv::inline mm
