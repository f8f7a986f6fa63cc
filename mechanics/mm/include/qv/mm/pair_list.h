// A sorted, duplicate-free list of atom pairs. The pair (a, b) is one key,
// max(a, b) + stride * min(a, b), kept 64-bit so that molecules beyond 46 340 atoms (where
// stride squared passes 2^31) keep distinct keys. The operations live in mechanics/nonbonded
// (qv/nonbonded/pair_list_ops.h); the mechanics records embed the list by value.
#pragma once

#include <cstdint>
#include <vector>

namespace qv::mm {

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

// A record of a close contact or hydrogen bond found during an evaluation, pushed on the front of
// a doubly linked chain (addPairNode in qv/nonbonded/pair_list_ops.h).
struct PairNode {
  std::int32_t keyA = 0, keyB = 0, atomA = 0, atomB = 0;
  std::int32_t image = 0;  // 32 +x, 16 -x, 8 +y, 4 -y, 2 +z, 1 -z
  double value = 0;
  PairNode* next = nullptr;
  PairNode* prev = nullptr;
  std::int32_t index = 0;  // records behind this one
};

// Releases a chain from its head and leaves the head null.
void freePairNodes(PairNode** head);

}  // namespace qv::mm
