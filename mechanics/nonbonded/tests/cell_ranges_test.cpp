// Relative cell offsets: classes by the min distance, mirror images, the touching block.
#include "qv/nonbonded/cell_ranges.h"
#include "qv/nonbonded/pair_list_ops.h"
#include "qv/nonbonded/sort_grid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <set>
#include <tuple>

using namespace qv;
using qv::mm::MmCalcData;
using qv::mm::OctGrid;
using qv::mm::PairList;
using qv::nonbonded::addCells;
using qv::nonbonded::addPair;
using qv::nonbonded::CellOffset;
using qv::nonbonded::cleanOctGrid;
using qv::nonbonded::genNearRange;
using qv::nonbonded::initPairList;
using qv::nonbonded::isPair;
using qv::nonbonded::resortGridPairs;
using qv::nonbonded::setupSortGrid;
using qv::nonbonded::testNearAlpha;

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

namespace {

TEST(CellRanges, SeparationDiagnosticCountsTheNearPositions) {
  // Edge 4 A: radius 3.46 A; a position is near when its centre distance is below (2 + alpha)
  // radii. Alpha 0 (6.92 A): the own cell, three faces and three edges, not the corner (6.93 A);
  // 0.5 (8.65 A) adds the corner and the three at 8 A; 1 (10.38 A) adds the six at 8.94 A and
  // the three at 9.80 A.
  struct Case {
    double alpha;
    std::int32_t near;
  };
  for (const Case c : {Case{0.0, 7}, Case{0.5, 11}, Case{1.0, 20}})
    EXPECT_EQ(testNearAlpha(4.0, c.alpha), c.near) << "alpha " << c.alpha;
}

TEST(CellRanges, NeighbourhoodPairsAgainstTouchingCells) {
  // Atoms on a jittered lattice sorted one by one; every pair in touching cells is a candidate.
  std::vector<double> x;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> u(0.0, 12.0);
  const int n = 120;
  for (int i = 0; i < 3 * n; ++i) x.push_back(u(rng));
  OctGrid grid;
  ASSERT_EQ(setupSortGrid(&grid, 0, nullptr, nullptr, n, x.data(), 3.0, nullptr, 0, 0), 0);
  MmCalcData cd;
  cd.nAtoms = n;
  initPairList(&cd.shortRangePairs, n, 0);
  addPair(&cd.shortRangePairs, 0, 1);
  PairList partners, leftOver, nearPairs;
  initPairList(&partners, n, 0);
  initPairList(&leftOver, n, 0);
  initPairList(&nearPairs, n, 0);
  // A listed partner in a far cell is left over; one in a touching cell is found and not added.
  auto cellOf = [&](int a, int c) { return static_cast<int>((x[3 * a + c] - grid.origin[c]) * grid.invEdge[c]); };
  auto touching = [&](int a, int b) {
    for (int c = 0; c < 3; ++c)
      if (std::abs(cellOf(a, c) - cellOf(b, c)) > 1) return false;
    return true;
  };
  int farPartner = -1, nearPartner = -1;
  for (int j = 3; j < n && (farPartner < 0 || nearPartner < 0); ++j) {
    if (!touching(2, j) && farPartner < 0) farPartner = j;
    if (touching(2, j) && nearPartner < 0) nearPartner = j;
  }
  ASSERT_GT(farPartner, 0);
  ASSERT_GT(nearPartner, 0);
  addPair(&partners, 2, farPartner);
  addPair(&partners, 2, nearPartner);
  const std::int64_t total = resortGridPairs(n, &partners, &leftOver, &nearPairs, &grid, &cd);
  std::int64_t expected = 0;
  for (int i = 0; i < n; ++i)
    for (int j = i + 1; j < n; ++j) {
      const bool cand = touching(i, j) && !(i == 0 && j == 1);
      expected += cand;
      const bool listed = i == 2 && j == nearPartner;
      EXPECT_EQ(isPair(&nearPairs, i, j) != 0, cand && !listed) << i << "," << j;
    }
  EXPECT_EQ(total, expected);
  EXPECT_EQ(leftOver.count, 1);
  EXPECT_TRUE(isPair(&leftOver, 2, farPartner));
  cleanOctGrid(&grid);
}

}  // namespace
