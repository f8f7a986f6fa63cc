// Boys tables against the high-precision reference, at the grid, at T = 0 and at the switch to
// the large-argument forms.
#include "qv/eri/boys_function.h"

#include <gtest/gtest.h>

#include <cmath>

#include "qv/eri/eri_reference.h"

using namespace qv;

namespace {
struct BoysTables : ::testing::Test {
  static void SetUpTestSuite() { boysini(); }
};
}  // namespace

TEST_F(BoysTables, TabulatedF6MatchesDefinition) {
  const double* f6 = boysf6();
  EXPECT_NEAR(f6[0], 0.080331048674296, 1e-15);
  EXPECT_NEAR(f6[2], 1.0 / 13, 1e-16);
  for (int j = 2; j < 806; j += 7)
    EXPECT_NEAR(f6[j], eri::ref::boysReference(6, (j - 2) / 40.0), 1e-13 * f6[j]) << j;
}

TEST_F(BoysTables, InterpolationAccuracyOverTheWholeRange) {
  // Measured: the spline with the 0.18393 curvature factor is worst in the first interval
  // (T near 0.003): 1.97e-11 absolute on F_0, 1.03e-10 relative on F_5; elsewhere far smaller.
  double worstAbs = 0, worstRel = 0;
  double F[6];
  for (int i = 0; i < 20000; ++i) {
    const double T = i * 0.001 + 0.00037 * (i % 3);
    if (T >= 20) break;
    boysint(T, F, 6);
    for (int m = 0; m < 6; ++m) {
      const double want = eri::ref::boysReference(m, T);
      worstAbs = std::max(worstAbs, std::fabs(F[m] - want));
      worstRel = std::max(worstRel, std::fabs(F[m] - want) / want);
    }
  }
  EXPECT_LT(worstAbs, 2.5e-11);
  EXPECT_LT(worstRel, 1.2e-10);
}

TEST_F(BoysTables, GridPointsAndZero) {
  double F[6];
  boysint(0.0, F, 6);
  for (int m = 0; m < 6; ++m) EXPECT_NEAR(F[m], 1.0 / (2 * m + 1), 2e-14);
  // On a grid point the weights of the differences vanish: the value is the table's, which the
  // recursion from F_6 (with its running arguments) leaves within 1e-14.
  for (int k : {1, 40, 333, 799}) {
    const double T = k / 40.0;
    boysint(T, F, 3);
    for (int m = 0; m < 3; ++m) EXPECT_NEAR(F[m], eri::ref::boysReference(m, T), 2e-14);
  }
  // n = 1 writes F_0 only.
  double G[2] = {0, -5};
  boysint(3.3, G, 1);
  EXPECT_EQ(G[1], -5);
  EXPECT_NEAR(G[0], eri::ref::boysReference(0, 3.3), 2.5e-11);
}

TEST_F(BoysTables, SwitchAtTwentyIsContinuousToTheDroppedExponential) {
  double below[5], at[5];
  boysint(std::nextafter(20.0, 0.0), below, 5);
  boysLarge(20.0, at, 5);
  // The large-T forms drop exp(-20) terms: about 2e-9 of F_0.
  EXPECT_NEAR(at[0], below[0], 3e-9 * at[0]);
  for (int m = 0; m < 5; ++m) {
    EXPECT_NEAR(below[m], eri::ref::boysReference(m, 20.0), 2.5e-11);
    EXPECT_LT(std::fabs(at[m] - below[m]), 1e-8 * at[m] + 1e-9);
  }
  EXPECT_DOUBLE_EQ(at[1], 0.5 * at[0] / 20.0);
  EXPECT_DOUBLE_EQ(at[4], 3.5 * at[3] / 20.0);
}

TEST_F(BoysTables, RebuildingGivesTheSameTables) {
  double before[6], after[6];
  boysint(7.3183, before, 6);
  boysini();
  boysint(7.3183, after, 6);
  for (int m = 0; m < 6; ++m) EXPECT_EQ(before[m], after[m]);
}

TEST(SplineCoefficients, WritesNothingBelowFivePoints) {
  double v[2] = {7, 7}, d[2] = {7, 7}, c[2] = {7, 7};
  const double y[4] = {1, 2, 3, 4};
  splcof(4, v, d, c, y);
  EXPECT_EQ(v[0], 7);
  const double z[6] = {0, 1, 4, 9, 16, 25};  // x^2 on x = 0..5: second difference 2
  splcof(6, v, d, c, z);
  EXPECT_EQ(v[0], 4);
  EXPECT_EQ(d[0], 5);
  EXPECT_DOUBLE_EQ(c[0], 2.0 / 6);
  EXPECT_DOUBLE_EQ(c[1], 2.0 / 6);
}
