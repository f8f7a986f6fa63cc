// A sorted, growable list of atom pairs; the pair of atoms a and b is stored as
// min(a, b) * n + max(a, b). The non-bonded code owns its operations; the mechanics records embed it.
#pragma once

#include <cstdint>
#include <vector>

namespace qv::inline mm {

struct PairList {
  std::vector<std::int32_t> codes;  // ascending; size() is the capacity in use
  std::int32_t n = 0;               // the list's atom count
  std::int32_t count = 0;           // pairs
  std::int32_t capacity = 0;
  std::vector<std::int32_t> indexA, indexB;
  std::int32_t verletUsed = 0, verletCapacity = 0, verletRows = 0;
};

}  // namespace qv::inline mm
