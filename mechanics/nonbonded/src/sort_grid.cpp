/*
 * Sorts groups of atoms, or single atoms, into the cells of a regular grid, so that neighbours can
 * be found cell by cell. setupSortGrid fixes the box, the cell counts and the arrays, builds an
 * oct-tree over the cells on request, and ends by calling resortOctGridGroups. That function can
 * be called again alone when only the coordinates have changed. Each cell heads a doubly linked
 * chain through nextInCell and prevInCell, with -1 as the end.
 */
#include "qv/nonbonded/sort_grid.h"

#include "qv/common/messages.h"

#include <algorithm>
#include <new>

using qv::common::jobPrintf;
using qv::mm::OctGrid;
using qv::mm::OctLevel;
using qv::mm::OctNode;

namespace qv::nonbonded {

namespace {

// Halvings needed to bring the largest cell index to 0, plus one: index 9 has 4 bits and gives 5
// levels, index 0 gives 1.
std::int32_t levelsFor(std::int32_t largest) {
  std::int32_t bits = 0;
  while (largest > 0) ++bits, largest >>= 1;
  return bits + 1;
}

}  // namespace

// box, when given, holds the three lower bounds and then the three upper; otherwise the bounds
// come from the atoms. Returns 0, or 12 when memory or tree levels run out.
std::int32_t setupSortGrid(OctGrid* grid, std::int32_t nGroups, const std::int32_t* groupFirst,
                           const std::int32_t* groupLast, std::int32_t nAtoms, const double* coords, double cellEdge,
                           const double* box, std::int32_t buildTree, std::int32_t noPad) {
  double lo[3], hi[3];
  if (box) {
    for (int c = 0; c < 3; ++c) lo[c] = box[c], hi[c] = box[3 + c];
  } else {
    for (int c = 0; c < 3; ++c) lo[c] = 2e23, hi[c] = -2e23;
    for (std::int32_t i = 0; i < nAtoms; ++i)
      for (int c = 0; c < 3; ++c) lo[c] = std::min(lo[c], coords[3 * i + c]), hi[c] = std::max(hi[c], coords[3 * i + c]);
  }
  const int extra = noPad ? 0 : 3;
  std::int32_t n[3];
  for (int c = 0; c < 3; ++c) {
    double ext = hi[c] - lo[c];
    // Padding is the smaller of a tenth of the extent and 0.7 of a cell only when cells are small:
    // with edge 3, an extent of 100 becomes 102.1, while 20 becomes 22.
    if (!noPad) ext = cellEdge > 0.1 * ext ? ext * 1.1 : ext + 0.7 * cellEdge;
    grid->extent[c] = ext;
    // Padding is shared evenly by both sides, so the box keeps its centre.
    grid->origin[c] = (lo[c] + hi[c]) / 2 - ext / 2;
    grid->upper[c] = grid->origin[c] + ext;
    grid->edge[c] = cellEdge;
    grid->invEdge[c] = 1 / cellEdge;
    // The small addend stops rounding from losing a cell when the extent is a whole number of
    // edges: 9.99999 still counts as 10.
    n[c] = extra + static_cast<std::int32_t>(ext / cellEdge + 1e-4);
  }
  grid->nx = n[0];
  grid->ny = n[1];
  grid->nz = n[2];
  grid->nxy = n[0] * n[1];
  grid->nCells = grid->nxy * n[2];
  try {
    // The array of cell heads only grows, so it may be longer than nCells; loops over it must stop
    // at nCells.
    if (grid->nCells > grid->cellCapacity) {
      grid->cellHead.resize(static_cast<std::size_t>(grid->nCells));
      grid->cellCapacity = grid->nCells;
    }
    // Made at the first set-up; a later set-up with more atoms or groups (a record reused for a
    // larger molecule) grows them rather than writing past their end.
    if (grid->groupCell.size() < static_cast<std::size_t>(std::max({nAtoms, nGroups, 1}))) {
      grid->groupCell.assign(static_cast<std::size_t>(std::max({nAtoms, nGroups, 1})), -1);
      grid->nextInCell.assign(grid->groupCell.size(), -1);
      grid->prevInCell.assign(grid->groupCell.size(), -1);
    }
  } catch (const std::bad_alloc&) {
    jobPrintf(grid->cellHead.empty() ? " ERROR: Ran out of memory in sorted grid\n"
                                     : "ERROR: Ran out of memory in growth of sorted grid\n");
    return 12;
  }
  if (!buildTree) {
    grid->levelCount = 0;
    grid->treeLevels.clear();
    grid->levelCapacity = 0;
  } else {
    const std::int32_t levels = levelsFor(std::max({n[0] - 1, n[1] - 1, n[2] - 1}));
    // At most 15 levels pass, which allows up to 16384 cells along an axis.
    if (levels >= 16) {
      jobPrintf(" ERROR: Ran out of memory generating Oct Tree. Too many levels\n");
      return 12;
    }
    try {
      // treeLevels is also kept when fewer levels are needed, so levelCount tells how many are in
      // use, not the vector's size.
      if (levels > grid->levelCapacity) {
        grid->treeLevels.assign(static_cast<std::size_t>(levels), OctLevel{});
        grid->levelCapacity = levels;
      }
    } catch (const std::bad_alloc&) {
      jobPrintf(" ERROR: Ran out of memory generating Oct Tree\n");
      return 12;
    }
    grid->levelCount = levels;
    std::int32_t d[3] = {n[0], n[1], n[2]};
    // The last level matches the grid cells and level 0 is the root. Each step up halves the
    // counts, rounding up: 10, 5, 3, 2, 1.
    for (std::int32_t L = levels - 1; L >= 0; --L) {
      OctLevel& lv = grid->treeLevels[L];
      lv.nx = d[0];
      lv.ny = d[1];
      lv.nz = d[2];
      lv.nNodes = d[0] * d[1] * d[2];
      try {
        // The old nodes are released before the new ones are allocated, so the two never take up
        // memory together.
        std::vector<OctNode>().swap(lv.nodes);
        lv.nodes.assign(static_cast<std::size_t>(lv.nNodes), OctNode{});
      } catch (const std::bad_alloc&) {
        jobPrintf(" ERROR: Ran out of memory createing level %d of Oct-grid\n", L + 1);
        return 12;
      }
      for (int c = 0; c < 3; ++c) d[c] = ((d[c] - 1) >> 1) + 1;
    }
    OctLevel& fine = grid->treeLevels[levels - 1];
    for (std::int32_t z = 0; z < fine.nz; ++z)
      for (std::int32_t y = 0; y < fine.ny; ++y)
        for (std::int32_t x = 0; x < fine.nx; ++x) {
          OctNode& node = fine.nodes[x + fine.nx * (y + fine.ny * z)];
          const std::int32_t idx[3] = {x, y, z};
          for (int c = 0; c < 3; ++c) node.centre[c] = grid->origin[c] + (idx[c] + 0.5) * grid->edge[c];
        }
    for (std::int32_t L = levels - 1; L > 0; --L) {
      OctLevel& lv = grid->treeLevels[L];
      OctLevel& up = grid->treeLevels[L - 1];
      for (std::int32_t z = 0; z < lv.nz; ++z)
        for (std::int32_t y = 0; y < lv.ny; ++y)
          for (std::int32_t x = 0; x < lv.nx; ++x) {
            const std::int32_t self = x + lv.nx * (y + lv.ny * z);
            // Halving each index gives the parent, and the dropped low bits pick one of its eight
            // child slots: cell (5, 2, 3) goes to parent (2, 1, 1), slot 1 + 0 + 4 = 5.
            const std::int32_t parent = (x >> 1) + up.nx * ((y >> 1) + up.ny * (z >> 1));
            lv.nodes[self].parent = parent;
            up.nodes[parent].child[(x & 1) + 2 * (y & 1) + 4 * (z & 1)] = self;
          }
    }
    // Goes from fine to coarse because a centre is the mean of its children's centres. Where a
    // count was odd, a node at the edge has fewer than eight children and only those present are
    // averaged.
    for (std::int32_t L = levels - 2; L >= 0; --L) {
      OctLevel& lv = grid->treeLevels[L];
      const OctLevel& down = grid->treeLevels[L + 1];
      for (OctNode& node : lv.nodes) {
        double s[3] = {0, 0, 0};
        int count = 0;
        for (std::int32_t ch : node.child)
          if (ch >= 0) {
            for (int c = 0; c < 3; ++c) s[c] += down.nodes[ch].centre[c];
            ++count;
          }
        for (int c = 0; c < 3; ++c) node.centre[c] = count ? s[c] / count : 0.0;
      }
    }
  }
  resortOctGridGroups(grid, nGroups, groupFirst, groupLast, nAtoms, coords);
  return 0;
}

// Empties the cells and files every group again by the unweighted mean of its atoms, so each group
// needs at least one atom. The arrays must already be large enough, as setupSortGrid makes them.
OctGrid* resortOctGridGroups(OctGrid* grid, std::int32_t nGroups, const std::int32_t* groupFirst,
                             const std::int32_t* groupLast, std::int32_t nAtoms, const double* coords) {
  std::fill(grid->cellHead.begin(), grid->cellHead.begin() + grid->nCells, -1);
  // Atoms are filed singly only when there are no groups and no groupFirst; zero groups with a
  // groupFirst array files nothing.
  const bool byAtom = nGroups == 0 && !groupFirst;
  const std::int32_t count = byAtom ? nAtoms : nGroups;
  for (std::int32_t g = 0; g < count; ++g) {
    double p[3] = {0, 0, 0};
    if (byAtom) {
      for (int c = 0; c < 3; ++c) p[c] = coords[3 * g + c];
    } else {
      const std::int32_t m = groupLast[g] - groupFirst[g] + 1;
      for (std::int32_t a = groupFirst[g]; a <= groupLast[g]; ++a)
        for (int c = 0; c < 3; ++c) p[c] += coords[3 * a + c];
      for (int c = 0; c < 3; ++c) p[c] /= m;
    }
    const std::int32_t dims[3] = {grid->nx, grid->ny, grid->nz};
    std::int32_t idx[3];
    for (int c = 0; c < 3; ++c) {
      // Positions outside the box end up in the border cells: with 10 cells, 57.3 goes to cell 9
      // and -2 to cell 0.
      const double t = (p[c] - grid->origin[c]) * grid->invEdge[c];
      // Clamp before converting: a far-off group must not overflow the int.
      idx[c] = t <= 0 ? 0 : t >= dims[c] - 1 ? dims[c] - 1 : static_cast<std::int32_t>(t);
    }
    const std::int32_t cell = idx[0] + grid->nx * idx[1] + grid->nxy * idx[2];
    grid->groupCell[g] = cell;
    // The group goes to the front of its cell's chain, so the old head has to be read before
    // cellHead is overwritten below.
    grid->nextInCell[g] = grid->cellHead[cell];
    grid->prevInCell[g] = -1;
    if (grid->cellHead[cell] != -1) grid->prevInCell[grid->cellHead[cell]] = g;
    grid->cellHead[cell] = g;
  }
  return grid;
}

// Resets the capacities along with the vectors, so the two cannot disagree at the next set-up.
void cleanOctGrid(OctGrid* grid) { *grid = OctGrid{}; }

// Returns the largest number of groups in any one border cell. Since strays are clamped into those
// cells, the number grows when atoms drift out of the box. A grid with nx of 0 gives 0.
std::int32_t checkOctExtremes(const OctGrid* grid) {
  if (grid->nx == 0) return 0;
  std::int32_t most = 0;
  for (std::int32_t z = 0; z < grid->nz; ++z)
    for (std::int32_t y = 0; y < grid->ny; ++y)
      for (std::int32_t x = 0; x < grid->nx; ++x) {
        const bool boundary = x == 0 || y == 0 || z == 0 || x == grid->nx - 1 || y == grid->ny - 1 || z == grid->nz - 1;
        if (!boundary) continue;
        std::int32_t count = 0;
        for (std::int32_t g = grid->cellHead[x + grid->nx * y + grid->nxy * z]; g != -1; g = grid->nextInCell[g]) ++count;
        most = std::max(most, count);
      }
  return most;
}

// Takes flat cell numbers and tests the 3 x 3 block around a in its own layer, then the same block
// one layer towards b. With nx = 10 and nxy = 100, cells 555 and 644 match through 655 - 11.
std::int32_t nearCells(const OctGrid* grid, std::int32_t a, std::int32_t b) {
  const std::int32_t nx = grid->nx;
  const std::int32_t offsets[9] = {0, 1, -1, nx, -nx, nx + 1, nx - 1, -nx + 1, -nx - 1};
  for (std::int32_t base : {a, a < b ? a + grid->nxy : a - grid->nxy})
    for (std::int32_t o : offsets)
      if (b == base + o) return 1;
  return 0;
}

}  // namespace qv::nonbonded
