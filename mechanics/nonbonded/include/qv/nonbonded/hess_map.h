// The sparse Hessian of a calculation: the pair map (which atom pairs carry a 3 x 3 block) and the
// value layout the terms add into. Only the upper triangle is kept. Per atom i (0-based):
//   hessRowStart[i]       position of i itself in hessPartner; its partners j > i follow it, up to
//                         hessRowStart[i + 1] (n + 1 entries);
//   hessValueStart[i]     first value of the atom's three rows: row x holds xx, xy, xz and three
//                         values per partner, row y yy, yz and three per partner, row z zz and
//                         three per partner, so 6 + 9m values for m partners.
#pragma once

#include "qv/mm/mm_calc_data.h"

#include <cstdint>

namespace qv::inline nonbonded {

// Partners of atom i in the map.
inline std::int32_t hessNbrCount(const MmCalcData& cd, std::int32_t i) {
  return cd.hessRowStart[i + 1] - cd.hessRowStart[i] - 1;
}

// Adds the upper triangle of the symmetric block b (row-major 3 x 3) to the diagonal block of a.
void addHessDiag(double* hess, const MmCalcData& cd, std::int32_t a, const double b[9]);
// Adds b = d2E/dx_a dx_b (row-major, rows of a) to the block of the pair, a < b. A pair the map
// lacks is a caller's error and adds nothing.
void addHessPair(double* hess, const MmCalcData& cd, std::int32_t a, std::int32_t b, const double blk[9]);
// Any two atoms: a < b adds blk, a > b adds its transpose, a == b adds blk's upper triangle.
void addHessBlock(double* hess, const MmCalcData& cd, std::int32_t a, std::int32_t b, const double blk[9]);

}  // namespace qv::inline nonbonded
