/*
 * Adds 3x3 blocks to a packed symmetric Hessian that stores a pair once, in the row of its lower
 * atom. addHessBlock picks the writer by index order and transposes when a > b; both writers
 * locate values through the row tables in cd, which must already be built.
 */
#include "qv/nonbonded/hess_map.h"

#include <algorithm>

namespace qv::inline nonbonded {

void addHessDiag(double* hess, const MmCalcData& cd, std::int32_t a, const double b[9]) {
  const std::int32_t m = hessNbrCount(cd, a);
  double* o = hess + cd.hessValueStart[a];
  o[0] += b[0];
  o[1] += b[1];
  o[2] += b[2];
  o[3 * m + 3] += b[4];
  o[3 * m + 4] += b[5];
  o[6 * m + 5] += b[8];
}

void addHessPair(double* hess, const MmCalcData& cd, std::int32_t a, std::int32_t b, const double blk[9]) {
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
    // A pair missing from the sparsity pattern is dropped silently.
    if (it == first + m || *it != b) return;
    k = static_cast<std::int32_t>(it - first) + 1;
  }
  double* o = hess + cd.hessValueStart[a];
  // The x, y and z rows hold 3m + 3, 3m + 2 and 3m + 1 values; for m = 2, k = 2 the block starts
  // at 6, 14 and 21.
  double* x = o + 3 * k;
  double* y = o + 3 * m + 3 * k + 2;
  double* z = o + 6 * m + 3 * k + 3;
  for (int c = 0; c < 3; ++c) {
    x[c] += blk[c];
    y[c] += blk[3 + c];
    z[c] += blk[6 + c];
  }
}

void addHessBlock(double* hess, const MmCalcData& cd, std::int32_t a, std::int32_t b, const double blk[9]) {
  if (a < b) {
    addHessPair(hess, cd, a, b, blk);
  } else if (a > b) {
    const double t[9] = {blk[0], blk[3], blk[6], blk[1], blk[4], blk[7], blk[2], blk[5], blk[8]};
    addHessPair(hess, cd, b, a, t);
  } else {
    addHessDiag(hess, cd, a, blk);
  }
}

}  // namespace qv::inline nonbonded
