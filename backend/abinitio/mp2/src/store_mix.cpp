// mix3tri: the in-core store back to plain Coulomb integrals before the in-core MP2.
#include "qv/mp2/store_mix.h"

#include <algorithm>

namespace qv::mp2 {

// Undoes x0 = o - (u + v) / 4, in place, for the three pairings of four indices. Stored 1, -0.25,
// -0.25 returns to 1, 0, 0, so a second call on the same store would spoil it.
void mix3tri(std::int32_t n, std::int64_t K, double* X, const std::int32_t* /*packRowCol*/,
             const std::int64_t* packIndex, std::int64_t* smcol) {
  for (std::int64_t b = 1; b <= K; ++b) smcol[b - 1] = (b - 1) * (2 * K - b) / 2;
  auto pair = [&](std::int64_t p, std::int64_t q) { return packIndex[(p - 1) + (q - 1) * n]; };
  auto at = [&](std::int64_t P, std::int64_t Q) -> double& {
    const std::int64_t a = std::max(P, Q), b = std::min(P, Q);
    return X[a + smcol[b - 1] - 1];
  };
  for (std::int64_t i = 1; i <= n; ++i)
    for (std::int64_t d = 1; d <= i; ++d)
      for (std::int64_t k1 = 1; k1 <= d; ++k1)
        for (std::int64_t k2 = 1; k2 <= k1; ++k2) {
          double& x0 = at(pair(i, d), pair(k1, k2));
          double& x1 = at(pair(i, k1), pair(d, k2));
          double& x2 = at(pair(i, k2), pair(d, k1));
          // All three are read before any write, because the references can alias: with d == k1,
          // x0 and x1 are one element, and both assignments then give it the same value.
          const double o = x0, u = x1, v = x2;
          x0 = 1.2 * o + 0.4 * (u + v);
          x1 = 1.2 * u + 0.4 * (o + v);
          x2 = 1.2 * v + 0.4 * (o + u);
        }
}

}  // namespace qv::mp2
