// The sparse Hessian of a calculation: the pair map (which atom pairs carry a 3 x 3 block) and the
// value layout the terms add into. Only the upper triangle is kept. Per atom i (0-based):
//   hessRowStart[i]       position of i itself in hessPartner; its partners j > i follow it, up to
//                         hessRowStart[i + 1] (n + 1 entries);
//   hessValueStart[i]     first value of the atom's three rows: row x holds xx, xy, xz and three
//                         values per partner, row y yy, yz and three per partner, row z zz and
//                         three per partner, so 6 + 9m values for m partners.
#pragma once

#include "qv/mm/mm_calc_data.h"

#include <algorithm>
#include <cstdint>

namespace qv::nonbonded {

// Partners of atom i in the map.
inline std::int32_t hessNbrCount(const mm::MmCalcData& cd, std::int32_t i) {
  return cd.hessRowStart[i + 1] - cd.hessRowStart[i] - 1;
}

// Inline: every term adds its blocks through these, many per row.

// Adds the upper triangle of the symmetric block b (row-major 3 x 3) to the diagonal block of a.
inline void addHessDiag(double* hess, const mm::MmCalcData& cd, std::int32_t a, const double b[9]) {
  const std::int32_t m = hessNbrCount(cd, a);
  double* o = hess + cd.hessValueStart[a];
  o[0] += b[0];
  o[1] += b[1];
  o[2] += b[2];
  o[3 * m + 3] += b[4];
  o[3 * m + 4] += b[5];
  o[6 * m + 5] += b[8];
}

// Adds b = d2E/dx_a dx_b (row-major, rows of a) to the block of the pair, a < b. A pair the map
// lacks is a caller's error and adds nothing.
inline void addHessPair(double* hess, const mm::MmCalcData& cd, std::int32_t a, std::int32_t b,
                        const double blk[9]) {
  const std::int32_t start = cd.hessRowStart[a];
  const std::int32_t m = cd.hessRowStart[a + 1] - start - 1;
  // Partners are ascending after the atom itself; a row without gaps (no cut-off) holds b at
  // b - first partner, otherwise bisect.
  const std::int32_t* first = cd.hessPartner.data() + start + 1;
  std::int32_t k;
  const std::int32_t guess = m > 0 ? b - first[0] : -1;
  if (guess >= 0 && guess < m && first[guess] == b) {
    k = guess + 1;
  } else {
    const std::int32_t* it = std::lower_bound(first, first + m, b);
    if (it == first + m || *it != b) return;
    k = static_cast<std::int32_t>(it - first) + 1;
  }
  double* o = hess + cd.hessValueStart[a];
  double* x = o + 3 * k;
  double* y = o + 3 * m + 3 * k + 2;
  double* z = o + 6 * m + 3 * k + 3;
  for (int c = 0; c < 3; ++c) {
    x[c] += blk[c];
    y[c] += blk[3 + c];
    z[c] += blk[6 + c];
  }
}

// Any two atoms: a < b adds blk, a > b adds its transpose, a == b adds blk's upper triangle.
inline void addHessBlock(double* hess, const mm::MmCalcData& cd, std::int32_t a, std::int32_t b,
                         const double blk[9]) {
  if (a < b) {
    addHessPair(hess, cd, a, b, blk);
  } else if (a > b) {
    const double t[9] = {blk[0], blk[3], blk[6], blk[1], blk[4], blk[7], blk[2], blk[5], blk[8]};
    addHessPair(hess, cd, b, a, t);
  } else {
    addHessDiag(hess, cd, a, blk);
  }
}

}  // namespace qv::nonbonded
