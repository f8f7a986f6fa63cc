// Boys values against mpmath in the tabulated and the large-argument ranges, against the
// high-precision reference over the whole table, at the grid, at T = 0 and at the switch.
#include "qv/eri/boys_function.h"

#include <gtest/gtest.h>

#include <cmath>

#include "qv/eri_reference/eri_reference.h"

using qv::basis::boysf6;
using qv::basis::splcof;
using qv::eri::boysint;
using qv::eri::boysLarge;
using qv::eri::buildBoysTables;

using namespace qv;

namespace {
struct BoysTables : ::testing::Test {
  static void SetUpTestSuite() { buildBoysTables(); }
};
}  // namespace

TEST_F(BoysTables, TabulatedF6MatchesDefinition) {
  const double* f6 = boysf6();
  EXPECT_NEAR(f6[0], 0.080331048674296, 1e-15);
  EXPECT_NEAR(f6[2], 1.0 / 13, 1e-16);
  for (int j = 2; j < 806; j += 7)
    EXPECT_NEAR(f6[j], eri::ref::boysReference(6, (j - 2) / 40.0), 1e-13 * f6[j]) << j;
}

TEST_F(BoysTables, MatchMpmathInEveryRange) {
  struct Row {
    double T;
    double F[6];
  };
  static const Row kRows[] = {
#include "boys_mpmath.inc"
  };
  for (const Row& r : kRows) {
    double F[6];
    if (r.T < 20.0)
      boysint(r.T, F, 6);
    else
      boysLarge(r.T, F, 6);
    for (int m = 0; m < 6; ++m) EXPECT_NEAR(F[m], r.F[m], 1e-14 * r.F[m]) << "T " << r.T << " m " << m;
    // Fewer orders give the same leading values (the large-T cut-off depends on the count).
    for (int n = 1; n < 6; ++n) {
      double G[6];
      if (r.T < 20.0)
        boysint(r.T, G, n);
      else
        boysLarge(r.T, G, n);
      for (int m = 0; m < n; ++m) EXPECT_NEAR(G[m], r.F[m], 1e-14 * r.F[m]) << "T " << r.T << " n " << n;
    }
  }
}

TEST_F(BoysTables, TablesExactOverTheWholeRange) {
  // Off the grid, mid-interval and near the grid points, to the last few bits.
  double worstRel = 0;
  double F[6];
  for (int i = 0; i < 20000; ++i) {
    const double T = i * 0.001 + 0.00037 * (i % 3);
    if (T >= 20) break;
    boysint(T, F, 6);
    for (int m = 0; m < 6; ++m) {
      const double want = eri::ref::boysReference(m, T);
      worstRel = std::max(worstRel, std::fabs(F[m] - want) / want);
    }
  }
  EXPECT_LT(worstRel, 1e-14);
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

TEST_F(BoysTables, SwitchAtTwentyIsContinuous) {
  // Both forms hold across the switch: the tables up to 20.0125, the recursion from 20 on. The
  // large-T form keeps its exp(-T) terms (dropping them is 7.7e-6 of F_4 at T = 20).
  for (double T : {std::nextafter(20.0, 0.0), 20.0, 20.006, 20.0124}) {
    double tab[6], large[6];
    boysint(T, tab, 6);
    boysLarge(T, large, 6);
    for (int m = 0; m < 6; ++m) {
      EXPECT_NEAR(tab[m], large[m], 1e-14 * large[m]) << T << " " << m;
      EXPECT_NEAR(large[m], eri::ref::boysReference(m, T), 1e-14 * large[m]) << T << " " << m;
    }
  }
}

TEST_F(BoysTables, RebuildingGivesTheSameTables) {
  double before[6], after[6];
  boysint(7.3183, before, 6);
  buildBoysTables();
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
