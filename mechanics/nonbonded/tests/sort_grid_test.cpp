// The sorted cell grid: its geometry with and without margin, tree levels, sorting order, the
// clamp of outlying groups, touching cells and boundary occupancy.
#include "qv/nonbonded/sort_grid.h"
#include "qv/testing/job_capture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace qv;
using qv::mm::OctGrid;
using qv::mm::OctNode;
using qv::nonbonded::checkOctExtremes;
using qv::nonbonded::cleanOctGrid;
using qv::nonbonded::nearCells;
using qv::nonbonded::resortOctGridGroups;
using qv::nonbonded::setupSortGrid;
using namespace qvtest;

namespace {

// The same grid is set up three times without cleaning, so each set-up must replace the geometry
// of the one before.
TEST(SortGrid, MarginAndCellCounts) {
  const std::vector<double> x = {0, 0, 0, 20, 1, 1};
  OctGrid g;
  ASSERT_EQ(setupSortGrid(&g, 0, nullptr, nullptr, 2, x.data(), 1.0, nullptr, 0, 0), 0);
  EXPECT_NEAR(g.extent[0], 20.7, 1e-12);
  // The counts fit the extent over the cell edge, rounded up, plus two: 20.7 / 1.0 gives 21 + 2 =
  // 23, and 22.0 / 3.0 below gives 8 + 2 = 10.
  EXPECT_EQ(g.nx, 23);
  ASSERT_EQ(setupSortGrid(&g, 0, nullptr, nullptr, 2, x.data(), 3.0, nullptr, 0, 0), 0);
  EXPECT_NEAR(g.extent[0], 22.0, 1e-12);
  EXPECT_EQ(g.nx, 10);
  const double box[6] = {-12, -12, -12, 12, 12, 12};
  ASSERT_EQ(setupSortGrid(&g, 0, nullptr, nullptr, 2, x.data(), 3.0, box, 0, 1), 0);
  // With the box given there are no extra cells: 24 / 3.0 = 8 along each axis, starting at the
  // box's lower corner.
  EXPECT_EQ(g.nx, 8);
  EXPECT_EQ(g.nz, 8);
  EXPECT_EQ(g.origin[0], -12.0);
}

TEST(SortGrid, TreeLevelsLinksAndCentres) {
  OctGrid g;
  const double box[6] = {0, 0, 0, 8, 8, 8};
  const std::vector<double> x = {1, 1, 1};
  ASSERT_EQ(setupSortGrid(&g, 0, nullptr, nullptr, 1, x.data(), 1.0, box, 1, 1), 0);
  // Eight cells per axis halve to 4, 2 and 1, which makes four levels; level 0 is the single root
  // and the last level holds the cells themselves.
  ASSERT_EQ(g.levelCount, 4);
  EXPECT_EQ(g.treeLevels[0].nNodes, 1);
  EXPECT_EQ(g.treeLevels[1].nx, 2);
  EXPECT_EQ(g.treeLevels[3].nx, 8);
  EXPECT_NEAR(g.treeLevels[0].nodes[0].centre[0], 4.0, 1e-12);
  // Nodes are numbered x + nx * y + nx * ny * z, so this is cell (1, 0, 0), the upper x child of
  // node 0 one level up.
  const OctNode& cell = g.treeLevels[3].nodes[1 + 8 * 0 + 64 * 0];  // x = 1
  EXPECT_EQ(cell.parent, 0);
  EXPECT_EQ(g.treeLevels[2].nodes[0].child[1], 1);
  // Odd counts round up when halved: x runs 5, 3, 2, 1, y runs 3, 2, 1, 1 and z runs 2, 1, 1, 1.
  // The longest axis decides the number of levels.
  const double box2[6] = {0, 0, 0, 5, 3, 2};
  ASSERT_EQ(setupSortGrid(&g, 0, nullptr, nullptr, 1, x.data(), 1.0, box2, 1, 1), 0);
  ASSERT_EQ(g.levelCount, 4);
  EXPECT_EQ(g.treeLevels[2].nx, 3);
  EXPECT_EQ(g.treeLevels[2].ny, 2);
  EXPECT_EQ(g.treeLevels[2].nz, 1);
  EXPECT_EQ(g.treeLevels[1].nx, 2);
}

TEST(SortGrid, TooManyLevelsAreRefused) {
  MessageCapture capture;
  OctGrid g;
  const std::vector<double> x = {0.5, 0.5, 0.5};
  // 16384 is 2 to the 14th and needs 15 levels, the most accepted; one cell more needs a sixteenth
  // and is refused with status 12.
  const double big[6] = {0, 0, 0, 16385, 1, 1};
  EXPECT_EQ(setupSortGrid(&g, 0, nullptr, nullptr, 1, x.data(), 1.0, big, 1, 1), 12);
  EXPECT_NE(capturedMessages().find("Too many levels"), std::string::npos);
  const double ok[6] = {0, 0, 0, 16384, 1, 1};
  EXPECT_EQ(setupSortGrid(&g, 0, nullptr, nullptr, 1, x.data(), 1.0, ok, 1, 1), 0);
  EXPECT_EQ(g.levelCount, 15);
}

TEST(SortGrid, ListsRunDownwardAndOutliersLandAtTheEdges) {
  OctGrid g;
  const double box[6] = {0, 0, 0, 4, 4, 4};
  const std::vector<double> x = {0.5, 0.5, 0.5, 0.6, 0.5, 0.5, 0.7, 0.5, 0.5, -30, 2, 2, 99, 2, 2};
  ASSERT_EQ(setupSortGrid(&g, 0, nullptr, nullptr, 5, x.data(), 1.0, box, 0, 1), 0);
  const std::int32_t cell0 = g.groupCell[0];
  std::vector<std::int32_t> order;
  // Each cell's list is chained through nextInCell and ends at -1. Atoms are pushed at the front
  // in rising order, so they come out falling.
  for (std::int32_t k = g.cellHead[cell0]; k != -1; k = g.nextInCell[k]) order.push_back(k);
  EXPECT_EQ(order, std::vector<std::int32_t>({2, 1, 0}));
  // The remainder by nx is the cell's x index: the atom at -30 lands in column 0, the one at 99 in
  // the last.
  EXPECT_EQ(g.groupCell[3] % g.nx, 0);
  EXPECT_EQ(g.groupCell[4] % g.nx, g.nx - 1);
  // The five atoms occupy three cells, (0, 0, 0), (0, 2, 2) and (3, 2, 2), and each lies on the
  // boundary of the 4 x 4 x 4 grid.
  EXPECT_EQ(checkOctExtremes(&g), 3);
  // Groups by ranges: the centre of atoms 0..2 and of 3..4.
  const std::int32_t first[2] = {0, 3}, last[2] = {2, 4};
  // The ranges include their last atom, and groupCell is now indexed by group. Group 0 has its
  // centre at x = 0.6, still in the first cell.
  resortOctGridGroups(&g, 2, first, last, 5, x.data());
  EXPECT_EQ(g.groupCell[0], cell0);
}

TEST(SortGrid, TouchingCells) {
  OctGrid g;
  const double box[6] = {0, 0, 0, 5, 5, 5};
  const std::vector<double> x = {1, 1, 1};
  ASSERT_EQ(setupSortGrid(&g, 0, nullptr, nullptr, 1, x.data(), 1.0, box, 0, 1), 0);
  // Cell (2, 2, 2) is the middle of the 5 x 5 x 5 grid, so it has neighbours on all sides. Steps
  // of 1, 5 and 25 move one cell along x, y and z.
  const std::int32_t a = 2 + 5 * 2 + 25 * 2;
  EXPECT_EQ(nearCells(&g, a, a), 1);
  EXPECT_EQ(nearCells(&g, a, a + 1 + 5 + 25), 1);
  EXPECT_EQ(nearCells(&g, a, a - 1 - 5 - 25), 1);
  // Cells touch when no axis index differs by more than one, corners included; two cells along x,
  // or along z in the next check, is too far.
  EXPECT_EQ(nearCells(&g, a, a + 2), 0);
  EXPECT_EQ(nearCells(&g, a, a + 50), 0);
  OctGrid empty;
  EXPECT_EQ(checkOctExtremes(&empty), 0);
  cleanOctGrid(&g);
  EXPECT_EQ(g.nCells, 0);
  EXPECT_TRUE(g.cellHead.empty());
}

}  // namespace

namespace {

// Reusing a grid must resize the per-atom links: atoms 3 to 9 had no entry in the first set-up.
TEST(SortGrid, ALaterSetUpWithMoreAtomsSortsThemAll) {
  OctGrid g;
  const std::vector<double> few = {0, 0, 0, 1, 1, 1, 2, 2, 2};
  ASSERT_EQ(setupSortGrid(&g, 0, nullptr, nullptr, 3, few.data(), 1.0, nullptr, 0, 0), 0);
  std::vector<double> many;
  for (int i = 0; i < 10; ++i) many.insert(many.end(), {0.5 * i, 0.3 * i, 0.1 * i});
  ASSERT_EQ(setupSortGrid(&g, 0, nullptr, nullptr, 10, many.data(), 1.0, nullptr, 0, 0), 0);
  int listed = 0;
  // Walking every cell's chain counts each listed atom, so a lost atom would leave the total below
  // 10.
  for (int c = 0; c < g.nCells; ++c)
    for (int a = g.cellHead[c]; a >= 0; a = g.nextInCell[a]) ++listed;
  EXPECT_EQ(listed, 10);
  cleanOctGrid(&g);
}

}  // namespace
