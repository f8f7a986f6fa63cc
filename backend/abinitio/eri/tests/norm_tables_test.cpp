/*
 * Runs normtab on arrays filled with marker values, then samples the products and the 1-based
 * block starts, and checks that the ranges of classes 1 to 6 keep their marker.
 */
#include "qv/eri/norm_tables.h"

#include <gtest/gtest.h>

#include <vector>

using qv::eri::NormRange;
using qv::eri::kNormProdSize;

using namespace qv;

TEST(NormTables, BlocksAndRanges) {
  std::vector<double> np(kNormProdSize, -1.0);
  std::vector<NormRange> nr(21, NormRange{-7, -7});
  normtab(np.data(), nr.data());
  const double r3 = 1.73205080756888;
  EXPECT_EQ(std::vector<double>(np.begin(), np.begin() + 6),
            (std::vector<double>{1, 1, 1, r3, r3, r3}));
  EXPECT_NEAR(np.back(), 9.0, 1e-13);
  const int firsts[15] = {1, 7, 31, 55, 151, 247, 631, 667, 811, 847, 991, 1567, 2143, 2359, 3223};
  for (int c = 7; c <= 21; ++c) EXPECT_EQ(nr[c - 1].first, firsts[c - 7]) << c;
  EXPECT_EQ(nr[20].last, 4518);
  for (int c = 1; c <= 6; ++c) EXPECT_EQ(nr[c - 1].first, -7);
  // Class 9 (S L S D): the D component runs slowest, stride 4.
  EXPECT_EQ(np[30 + 4 * 3], r3);
  // Class 9 starts at 1-based position 31, hence offset 30; the L component runs within each
  // stride of 4.
  EXPECT_EQ(np[30 + 4 * 3 + 1], r3);
  EXPECT_EQ(np[30 + 4 * 2 + 3], 1.0);
}
