/*
 * Checks the two single-precision evaluators of the Boys functions F_m(T), orders 0 to 4, against
 * double-precision references, closed forms and each other. evalBoysList stores its results order
 * by order, F[m * n + i], up to an order set by its class argument, while boysAllOrders stores
 * them point by point, all[5 * i + m]. The fixture fills the shared tables once before the first
 * test.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "potential_pair_reference.inc"
#include "qv/graphics/potential/boys.h"

namespace qv::graphics::potential {
namespace {

namespace ref = reference;

class Boys : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initBoysTables(); }
};

TEST_F(Boys, SeedValuesAreTheSinglePrecisionDefinition) {
  EXPECT_FLOAT_EQ(boysSeedValue(0), 0.08033105f);
  EXPECT_FLOAT_EQ(boysSeedValue(1), 0.07860827f);
  EXPECT_FLOAT_EQ(boysSeedValue(2), 0.07692308f);
  EXPECT_FLOAT_EQ(boysSeedValue(805), 4.907627e-7f);
}

TEST_F(Boys, BothEvaluatorsMatchDoubleReferenceBelowTwenty) {
  const int n = static_cast<int>(ref::kBoysT.size());
  std::vector<float> T(ref::kBoysT.begin(), ref::kBoysT.end());
  std::vector<float> list(5 * n), all(5 * n);
  std::vector<std::int32_t> work(7 * n);
  evalBoysList(T.data(), list.data(), 6, n, work.data());
  ASSERT_TRUE(boysAllOrders(T.data(), all.data(), n));
  for (int i = 0; i < n; ++i)
    for (int m = 0; m <= 4; ++m) {
      const double want = ref::kBoysF[5 * i + m];
      // The bound is relative because F_m shrinks as T and m grow.
      EXPECT_NEAR(list[m * n + i], want, 2e-6 * want) << "T=" << T[i] << " m=" << m;
      EXPECT_NEAR(all[5 * i + m], want, 2e-6 * want) << "T=" << T[i] << " m=" << m;
    }
}

TEST_F(Boys, NodesAndOriginAreTabulatedValues) {
  // On a node the interpolant is the node value; at 0 that is 1/(2m+1).
  const float T[3] = {0.0f, 0.25f, 10.0f};
  float F[15];
  std::int32_t work[21];
  evalBoysList(T, F, 6, 3, work);
  for (int m = 0; m <= 4; ++m) EXPECT_FLOAT_EQ(F[m * 3], 1.0f / (2 * m + 1));
  float all[15];
  ASSERT_TRUE(boysAllOrders(T, all, 3));
  for (int i = 0; i < 3; ++i)
    for (int m = 0; m <= 4; ++m) EXPECT_EQ(all[5 * i + m], F[m * 3 + i]) << i << " " << m;
}

TEST_F(Boys, AsymptoticBranchFromTwenty) {
  const float T[2] = {20.0f, 1.0e6f};
  float F[10];
  std::int32_t work[14];
  evalBoysList(T, F, 6, 2, work);
  // For large T, F_0 is sqrt(pi / T) / 2, which gives 0.1981663 at T = 20 and 8.862269e-4 at T =
  // 1e6.
  EXPECT_NEAR(F[0], 0.1981663f, 1e-7f);
  EXPECT_FLOAT_EQ(F[1], 8.862269e-4f);
  // In the same limit F_(m+1) / F_m = (2m + 1) / (2T), so the ratios at T = 1e6 are 0.5e-6,
  // 1.5e-6, 2.5e-6 and 3.5e-6.
  for (int m = 0; m < 4; ++m) EXPECT_NEAR(F[(m + 1) * 2 + 1] / F[m * 2 + 1], (2 * m + 1) / 2.0e6, 1e-12);
  float all[10];
  ASSERT_TRUE(boysAllOrders(T, all, 2));
  for (int m = 0; m <= 4; ++m) EXPECT_NEAR(all[m], F[m * 2], 1e-6f * F[m * 2]);
}

TEST_F(Boys, OrdersFollowPairClassAndCountsAreBounded) {
  const float T[2] = {0.7f, 3.1f};
  for (int cls : {0, 1, 2, 3, 4, 5, 6, 7}) {
    std::vector<float> F(10, -1.0f);
    std::int32_t work[14];
    evalBoysList(T, F.data(), cls, 2, work);
    const int top = boysMaxOrder(cls);
    // Boys functions are positive, so a remaining -1 marks an order that was not written.
    for (int m = 0; m <= 4; ++m)
      for (int i = 0; i < 2; ++i) EXPECT_EQ(F[m * 2 + i] == -1.0f, m > top) << cls << " " << m;
  }
  std::vector<float> many(201, 1.0f), out(5 * 201, -1.0f);
  EXPECT_TRUE(boysAllOrders(many.data(), out.data(), 200));
  std::fill(out.begin(), out.end(), -1.0f);
  // 200 points are accepted; 201 must be refused before the first output value is written.
  EXPECT_FALSE(boysAllOrders(many.data(), out.data(), 201));
  EXPECT_EQ(out[0], -1.0f);
}

TEST_F(Boys, DifferencesNeedFiveValues) {
  const float y[5] = {1, 2, 4, 8, 16};
  float v[2] = {-1, -1}, d[2] = {-1, -1}, s[2] = {-1, -1};
  boysTableDifferences(4, v, d, s, y);
  EXPECT_EQ(v[0], -1.0f);
  boysTableDifferences(5, v, d, s, y);
  // The stencil is centred on y[2] = 4: the forward difference is 8 - 4 = 4, the second difference
  // 8 - 8 + 2 = 2 and the fourth 16 - 32 + 24 - 8 + 1 = 1. Five values have room for one centre,
  // so v[1] keeps its -1.
  EXPECT_EQ(v[0], 4.0f);
  EXPECT_EQ(d[0], 4.0f);
  EXPECT_FLOAT_EQ(s[0], (2.0f - 0.18393f * 1.0f) / 6.0f);
  EXPECT_EQ(v[1], -1.0f);
}

}  // namespace
}  // namespace qv::graphics::potential
