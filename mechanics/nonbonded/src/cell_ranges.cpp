/*
 * Finds which cells around a grid cell fall within the distance limits, and compares a pair list
 * with the cells. genNearRange scans offsets with non-negative components, classes each by the
 * shortest distance between the two cells and has addCells spread it over the signs. The two test
 * functions print how the counts vary with the limits, while resortGridPairs works on atoms
 * already filed in a grid.
 */
#include "qv/nonbonded/cell_ranges.h"

#include "qv/common/messages.h"
#include "qv/nonbonded/pair_list_ops.h"

#include <algorithm>
#include <cmath>

using qv::common::jobPrintf;
using qv::mm::MmCalcData;
using qv::mm::OctGrid;
using qv::mm::PairList;

namespace qv::nonbonded {

// Expects non-negative components and writes the sign variants of one half space, so that of an
// offset and its negative just one is listed. (2, 1, 3) gives four entries, (1, 2, 0) gives itself
// and (-1, 2, 0), and (2, 0, 0) stays alone.
std::int32_t addCells(std::int32_t x, std::int32_t y, std::int32_t z, std::vector<CellOffset>* list) {
  const std::size_t before = list->size();
  list->push_back({x, y, z});
  if (z > 0) {
    if (x != 0) list->push_back({-x, y, z});
    if (y != 0) list->push_back({x, -y, z});
    if (x != 0 && y != 0) list->push_back({-x, -y, z});
  } else if (x > 0 && y > 0) {
    list->push_back({-x, y, 0});
  }
  return static_cast<std::int32_t>(list->size() - before);
}

std::int32_t genNearRange(double a, double b, double c, double d, std::vector<CellOffset>* nearList,
                          std::vector<CellOffset>* midList, std::vector<CellOffset>* farList, std::int32_t printLevel) {
  if (nearList) nearList->clear();
  if (midList) midList->clear();
  if (farList) farList->clear();
  // Without a cut-off the mid limit decides the reach, so it sets the extent of the scan too.
  const std::int32_t n = static_cast<std::int32_t>(1.73 * (d > 0 ? d : c) / a) + 3;
  if (printLevel >= 2) jobPrintf("\n  Near/Mid/Far grid summary\n [ %f %f %f ]\n", b, c, d);
  if (printLevel >= 3) jobPrintf("cell: [%c,%c,%c] %8s ... %8s ... %8s \n", 'x', 'y', 'z', "min   ", "center ", "max   ");
  std::int32_t scanned = 0;
  double wMax = 0, wMin = 2e23;
  for (std::int32_t z = 0; z < n; ++z) {
    if (printLevel == 2) jobPrintf("\n\n--- z = %d ---", z);
    for (std::int32_t y = 0; y < n; ++y) {
      if (printLevel == 2) jobPrintf("\n  %2d : ", y);
      for (std::int32_t x = 0; x < n; ++x) {
        auto gap = [](std::int32_t k) { return static_cast<double>(std::max(k - 1, 0)); };
        // U is the shortest distance between points of the two cells, W the longest. With a = 5, b
        // = 5, c = 8 and d = 12, offset (2, 0, 0) has U = 5 and is near, (2, 2, 0) has 7.07 and is
        // mid, (3, 0, 0) has 10 and is far.
        const double U = a * std::sqrt(gap(x) * gap(x) + gap(y) * gap(y) + gap(z) * gap(z));
        const double D = a * std::sqrt(static_cast<double>(x * x + y * y + z * z));
        const double W = a * std::sqrt(static_cast<double>((x + 1) * (x + 1) + (y + 1) * (y + 1) + (z + 1) * (z + 1)));
        if (!(d > 0 ? U < d : U < c)) continue;
        // Touching cells, the home cell included, are neither listed nor counted; in the grid
        // drivers their pairs belong to the whole-grid kernel.
        if (x <= 1 && y <= 1 && z <= 1) {
          if (printLevel == 2) jobPrintf("_");
          continue;
        }
        ++scanned;
        // A null midList switches off the filling of all three lists and leaves just the count and
        // the statistics.
        if (midList) {
          char cls;
          std::vector<CellOffset>* target;
          if (d <= 0) cls = 'b', target = midList;
          else if (U > c) cls = 'c', target = farList;
          else if (b > 0 && U <= b) cls = 'a', target = nearList;
          else cls = 'b', target = midList;
          if (printLevel == 2) jobPrintf("%c", cls);
          if (printLevel >= 3)
            jobPrintf("cell: [%d,%d,%d] %8.5f ... %8.5f ... %8.5f %c\n", x, y, z, U, D, W, d <= 0 ? '*' : cls);
          if (target) addCells(x, y, z, target);
        }
        if (W > d) {
          wMax = std::max(wMax, W);
          wMin = std::min(wMin, W);
        }
      }
    }
  }
  if (printLevel >= 1)
    jobPrintf(" Grid Stats\n R1 = %5.2f : %3d (%2d %2d) [%7.4f %7.4f]\n", d, scanned,
              midList ? static_cast<int>(midList->size()) : 0, farList ? static_cast<int>(farList->size()) : 0, wMin,
              wMax);
  return scanned;
}

// Passes no far limit, so c sets the reach; the result is the count for the last c tried.
std::int32_t testNearRange(double a) {
  std::int32_t last = 0;
  for (double c = a; c < 5 * a; c += 0.5) last = genNearRange(a, -1, c, -1, nullptr, nullptr, nullptr, 1);
  return last;
}

std::int32_t testNearAlpha(double edge, double alpha) {
  // About half the diagonal of a cubic cell. For edge 4 and alpha 1 a cell is near while D <
  // 10.38: (2, 1, 1) at 9.80 is, (2, 2, 0) at 11.31 is not.
  const double R = 0.865 * edge;
  const auto m = static_cast<std::int32_t>(1.73 * edge + 0.865 * edge * alpha) + 3;
  std::int32_t near = 0;
  double wNear = 0, wOther = 2e23;
  for (std::int32_t z = 0; z < m; ++z)
    for (std::int32_t y = 0; y < m; ++y)
      for (std::int32_t x = 0; x < m; ++x) {
        const double D = edge * std::sqrt(static_cast<double>(x * x + y * y + z * z));
        const double W = edge * std::sqrt(static_cast<double>((x + 1) * (x + 1) + (y + 1) * (y + 1) + (z + 1) * (z + 1)));
        if (D - 2 * R < alpha * R) {
          ++near;
          wNear = std::max(wNear, W);
        } else {
          wOther = std::min(wOther, W);
        }
      }
  jobPrintf(" Alpha = %5.2f %3d [%7.4f %7.4f]\n", alpha, near, wNear, wOther);
  return near;
}

// Needs a grid that files atoms singly, as its arrays are indexed by atom here. Pairs are added to
// both output lists without clearing them; after -1 they may be partly filled.
std::int64_t resortGridPairs(std::int32_t n, const PairList* partners, PairList* leftOver, PairList* nearPairs,
                             const OctGrid* grid, const MmCalcData* calc) {
  std::int64_t total = 0;
  std::vector<std::int32_t> P(static_cast<std::size_t>(std::max(n, 1))), E(P.size());
  std::vector<char> found;
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t cell = grid->groupCell[i];
    const std::int32_t cz = cell / grid->nxy, cy = (cell % grid->nxy) / grid->nx, cx = cell % grid->nx;
    const std::int32_t np = pairings(partners, i, P.data());
    const std::int32_t ne = calc->shortRangePairs.count > 0 ? pairings(&calc->shortRangePairs, i, E.data()) : 0;
    found.assign(static_cast<std::size_t>(np), 0);
    for (std::int32_t z = std::max(cz - 1, 0); z <= std::min(cz + 1, grid->nz - 1); ++z)
      for (std::int32_t y = std::max(cy - 1, 0); y <= std::min(cy + 1, grid->ny - 1); ++y)
        for (std::int32_t x = std::max(cx - 1, 0); x <= std::min(cx + 1, grid->nx - 1); ++x)
          for (std::int32_t j = grid->cellHead[x + grid->nx * y + grid->nxy * z]; j >= 0; j = grid->nextInCell[j]) {
            // Taking j > i alone counts a pair once, from its lower atom. Both binary searches
            // rely on pairings returning ascending partners.
            if (j <= i || std::binary_search(E.begin(), E.begin() + ne, j)) continue;
            ++total;
            const auto at = std::lower_bound(P.begin(), P.begin() + np, j);
            if (at != P.begin() + np && *at == j) found[static_cast<std::size_t>(at - P.begin())] = 1;
            else if (addPair(nearPairs, i, j) != 0) return -1;
          }
    // Listed partners still unmarked were not met in the surrounding cells, or are excluded pairs.
    for (std::int32_t k = 0; k < np; ++k)
      if (!found[k] && addPair(leftOver, i, P[k]) != 0) return -1;
  }
  return total;
}

}  // namespace qv::nonbonded
