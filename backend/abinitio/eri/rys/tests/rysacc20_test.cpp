// The class-20 accumulation step against the plain loop over its rule.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "qv/rys/eri_rys.h"

namespace {

// Powers of x, y and z for each component.
const int kL[4][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
const int kD[6][3] = {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};

TEST(Rysacc20, EqualsThePlainLoopAndTouchesOnlyItsElements) {
  std::mt19937 g(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  // The index is 27a + 9b + 3c + d in the powers along one axis, at most 27 + 18 + 6 + 2 = 53.
  double X[54], Y[54], Z[54];
  for (int m = 0; m < 54; ++m) {
    X[m] = u(g);
    Y[m] = u(g);
    Z[m] = u(g);
  }
  const double x1 = u(g), y1 = u(g), x3 = u(g), y3 = u(g), W = u(g);
  // entries 1 and 3 of X and Y must come from the separate arguments
  X[1] = X[3] = Y[1] = Y[3] = 1e300;
  std::vector<double> acc(864), plain(864);
  for (int i = 0; i < 864; ++i) acc[i] = plain[i] = u(g);
  // Pointers start at entry 1, so entry 0 is never passed; it counts as 1 in x and y and as W in
  // z.
  qv::rys::rysacc20(acc.data(), X + 1, Y + 1, Z + 1, x1, y1, x3, y3, W);
  qv::rys::rysacc20(acc.data(), X + 1, Y + 1, Z + 1, x1, y1, x3, y3, W);  // it only adds
  for (int d = 0; d < 6; ++d)
    for (int c = 0; c < 6; ++c)
      for (int b = 0; b < 6; ++b)
        for (int a = 0; a < 4; ++a) {
          const int pos = a + 4 * b + 24 * c + 144 * d;
          // Elements with c > d must keep their old values; they mirror those with c and d
          // exchanged.
          if (c > d) {
            EXPECT_EQ(acc[pos], plain[pos]);
            continue;
          }
          double f[3];
          for (int ax = 0; ax < 3; ++ax) {
            // For a = 1, b = 3, c = 0, d = 3 the x index is 27 + 9 + 6 + 1 = 43, y gives 9 + 1 =
            // 10 and z gives 0, hence W.
            const int m = 27 * kL[a][ax] + 9 * kD[b][ax] + 3 * kD[c][ax] + kD[d][ax];
            if (ax == 2) f[ax] = m == 0 ? W : Z[m];
            else if (m == 0) f[ax] = 1.0;
            else if (m == 1) f[ax] = ax == 0 ? x1 : y1;
            else if (m == 3) f[ax] = ax == 0 ? x3 : y3;
            else f[ax] = (ax == 0 ? X : Y)[m];
          }
          plain[pos] += f[0] * f[1] * f[2];
          plain[pos] += f[0] * f[1] * f[2];
          EXPECT_NEAR(acc[pos], plain[pos], 1e-14) << pos;
        }
}

}  // namespace
