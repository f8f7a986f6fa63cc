/*
 * Reads known elements back through 1-based subscripts and checks the packed-triangle formulas
 * against small worked values. The views are laid over vectors local to their test, which own the
 * data. The abort on a bad subscript is tested only with QV_BOUNDS_CHECK, because the check
 * expands to nothing without it.
 */
#include "qv/farray/farray.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(FArray, MatrixIsColumnMajorAndOneBased) {
  std::vector<double> a = {1, 2, 3, 4, 5, 6};  // 3 x 2, column by column
  qv::farray::F2<double> m(a.data(), 3, 2);
  EXPECT_EQ(m(1, 1), 1);
  EXPECT_EQ(m(3, 1), 3);
  EXPECT_EQ(m(1, 2), 4);
  EXPECT_EQ(m(3, 2), 6);
  EXPECT_EQ(m.col(2)(2), 5);
  qv::farray::F2<double> sub(a.data(), 3, 2, 2);  // leading dimension 3, top 2 x 2 block
  // Offset (2-1) + (2-1)*3 = 4 holds 5; a stride equal to the 2 rows would land on 4.
  EXPECT_EQ(sub(2, 2), 5);
}

TEST(FArray, PackedTriangleFollowsRowByRowOrder) {
  // (1,1)=1 (2,1)=2 (2,2)=3 (3,1)=4 (3,2)=5 (3,3)=6
  EXPECT_EQ(qv::farray::packedIndex(1, 1), 1);
  EXPECT_EQ(qv::farray::packedIndex(2, 1), 2);
  EXPECT_EQ(qv::farray::packedIndex(2, 2), 3);
  EXPECT_EQ(qv::farray::packedIndex(3, 2), 5);
  EXPECT_EQ(qv::farray::packedIndex(2, 3), 5);
  EXPECT_EQ(qv::farray::packedSize(3), 6);
  // Large orders must not overflow 32 bits.
  EXPECT_EQ(qv::farray::packedIndex(100000, 100000), 5000050000LL);
}

TEST(FArray, ThreeIndexLayout) {
  std::vector<int> a(24);
  for (int i = 0; i < 24; ++i) a[i] = i;
  qv::farray::F3<int> t(a.data(), 2, 3, 4);
  EXPECT_EQ(t(1, 1, 1), 0);
  EXPECT_EQ(t(2, 1, 1), 1);
  EXPECT_EQ(t(1, 2, 1), 2);
  EXPECT_EQ(t(1, 1, 2), 6);
  EXPECT_EQ(t(2, 3, 4), 23);
}

#ifdef QV_BOUNDS_CHECK
TEST(FArrayDeathTest, OutOfRangeSubscriptAborts) {
  std::vector<double> a(4);
  qv::farray::F2<double> m(a.data(), 2, 2);
  // Offset 2 lies inside the four elements, so only the subscript check can catch this.
  EXPECT_DEATH(m(3, 1), "outside 1..2");
  EXPECT_DEATH(m(1, 0), "outside 1..2");
}
#endif

}  // namespace
