// Relative cell offsets: classes by the min distance, mirror images, the touching block.
#include "qv/nonbonded/cell_ranges.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <tuple>

using namespace qv;

namespace {

using Key = std::tuple<int, int, int>;

std::set<Key> keys(const std::vector<CellOffset>& l) {
  std::set<Key> s;
  for (const auto& o : l) s.insert({o.dx, o.dy, o.dz});
  return s;
}

TEST(CellRanges, ClassesByMinimumDistance) {
  std::vector<CellOffset> nearL, midL, farL;
  genNearRange(1.0, 2.0, 3.0, 4.0, &nearL, &midL, &farL, 0);
  const auto n = keys(nearL), m = keys(midL), f = keys(farL);
  EXPECT_TRUE(n.count({2, 0, 0}));
  EXPECT_TRUE(n.count({3, 0, 0}));  // U = 2: near, the test is U <= b
  EXPECT_TRUE(m.count({4, 0, 0}));
  EXPECT_TRUE(f.count({4, 2, 0}));
  for (const auto& s : {n, m, f}) {
    EXPECT_FALSE(s.count({5, 0, 0}));  // out of reach
    EXPECT_FALSE(s.count({1, 1, 1}));  // touching
    EXPECT_FALSE(s.count({0, 0, 0}));
    for (const auto& [x, y, z] : s) EXPECT_FALSE(s.count({-x, -y, -z})) << x << y << z;
  }
  // (2, 2, 2) and its three mirror images are all near.
  for (Key k : {Key{2, 2, 2}, Key{-2, 2, 2}, Key{2, -2, 2}, Key{-2, -2, 2}}) EXPECT_TRUE(n.count(k));
}

// Every unordered pair of cells within reach is met exactly once across the three lists and the
// touching block.
TEST(CellRanges, EachCellPairOnce) {
  std::vector<CellOffset> nearL, midL, farL;
  genNearRange(1.5, 3.0, 6.0, 8.0, &nearL, &midL, &farL, 0);
  std::set<Key> all;
  for (const auto* l : {&nearL, &midL, &farL})
    for (const auto& o : *l) EXPECT_TRUE(all.insert({o.dx, o.dy, o.dz}).second);
  // Offsets within reach, in either sign, outside the touching block: one of the pair is listed.
  for (int x = -5; x <= 5; ++x)
    for (int y = -5; y <= 5; ++y)
      for (int z = -5; z <= 5; ++z) {
        if (std::abs(x) <= 1 && std::abs(y) <= 1 && std::abs(z) <= 1) continue;
        auto g = [](int k) { return std::max(std::abs(k) - 1, 0); };
        const double U = 1.5 * std::sqrt(static_cast<double>(g(x) * g(x) + g(y) * g(y) + g(z) * g(z)));
        if (!(U < 8.0)) continue;
        EXPECT_EQ(all.count({x, y, z}) + all.count({-x, -y, -z}), 1u) << x << " " << y << " " << z;
      }
}

TEST(CellRanges, MirrorImagesAndNoCutoff) {
  std::vector<CellOffset> l;
  EXPECT_EQ(addCells(0, 0, 0, &l), 1);
  EXPECT_EQ(addCells(1, 0, 0, &l), 1);
  EXPECT_EQ(addCells(1, 1, 1, &l), 4);
  EXPECT_EQ(addCells(0, 0, 2, &l), 1);
  EXPECT_EQ(addCells(3, 2, 0, &l), 2);
  EXPECT_EQ(l.back().dx, -3);
  std::vector<CellOffset> nearL, midL, farL;
  genNearRange(1.0, 2.0, 2.5, -1.0, &nearL, &midL, &farL, 0);
  EXPECT_TRUE(nearL.empty());
  EXPECT_TRUE(farL.empty());
  EXPECT_TRUE(keys(midL).count({3, 0, 0}));  // U = 2 < 2.5: reached through the mid limit
}

}  // namespace
