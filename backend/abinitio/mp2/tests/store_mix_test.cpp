// mix3tri undoes the closed-shell mixing of the in-core store, coincident quartets included.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qv/eri/shell_tables.h"
#include "qv/mp2/store_mix.h"

using qv::eri::trimap;
using qv::mp2::mix3tri;

using namespace qv;

namespace {

// Builds a store of known values, mixes it in place quartet by quartet, then expects mix3tri to
// bring back the starting values to rounding.
TEST(StoreMix, UndoesTheClosedShellMixing) {
  for (std::int32_t n : {1, 2, 5}) {
    SCOPED_TRACE(n);
    const std::int64_t K = static_cast<std::int64_t>(n) * (n + 1) / 2, size = K * (K + 1) / 2;
    std::vector<std::int64_t> packIndex(static_cast<std::size_t>(n) * n), smcol(K);
    std::vector<std::int32_t> rowCol(2 * K);
    trimap(n, K, packIndex.data(), rowCol.data());
    std::vector<double> plain(size);
    for (std::int64_t t = 0; t < size; ++t) plain[t] = std::sin(1.0 + 0.37 * t);
    // The SCF's mixing, column-packed lower triangle over the pairs.
    std::vector<double> X = plain;
    // Function and pair numbers count from 1 here, hence the shifts into the zero-based vectors.
    auto pair = [&](std::int64_t p, std::int64_t q) { return packIndex[(p - 1) + (q - 1) * n]; };
    auto at = [&](std::int64_t P, std::int64_t Q) -> double& {
      const std::int64_t a = std::max(P, Q), b = std::min(P, Q);
      // With K = 3, element (3, 2) lands at 3 + 1 * 4 / 2 - 1 = 4, after the three of column 1 and
      // the diagonal of column 2.
      return X[a + (b - 1) * (2 * K - b) / 2 - 1];
    };
    // Ordered indices i >= d >= k1 >= k2 visit each set of four functions once, so no element is
    // mixed twice.
    for (std::int64_t i = 1; i <= n; ++i)
      for (std::int64_t d = 1; d <= i; ++d)
        for (std::int64_t k1 = 1; k1 <= d; ++k1)
          for (std::int64_t k2 = 1; k2 <= k1; ++k2) {
            double &x0 = at(pair(i, d), pair(k1, k2)), &x1 = at(pair(i, k1), pair(d, k2)),
                   &x2 = at(pair(i, k2), pair(d, k1));
            // The references may name one element, so all three values are read before any write;
            // with four equal indices each write then gives o / 2.
            const double o = x0, u = x1, v = x2;
            x0 = o - 0.25 * (u + v);
            x1 = u - 0.25 * (o + v);
            x2 = v - 0.25 * (o + u);
          }
    if (n > 1) {
      double moved = 0.0;
      for (std::int64_t t = 0; t < size; ++t) moved = std::max(moved, std::fabs(X[t] - plain[t]));
      // Without a visible change, a mix3tri that did nothing would pass.
      ASSERT_GT(moved, 0.1);
    }
    mix3tri(n, K, X.data(), rowCol.data(), packIndex.data(), smcol.data());
    for (std::int64_t t = 0; t < size; ++t) EXPECT_NEAR(X[t], plain[t], 1e-13) << t;
    // Offset of the last packed column: for n = 5, K = 15 and it is 105, leaving one element of
    // 120.
    EXPECT_EQ(smcol[K - 1], (K - 1) * K / 2);
  }
}

}  // namespace
