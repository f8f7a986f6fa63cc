// Relative cell offsets of the grid with cut-offs: every offset within reach of the cut-off,
// outside the touching 3 x 3 x 3 block, classed near (min distance up to the near limit), mid or
// far (min distance beyond the mid limit), each pair of opposite offsets listed once.
#pragma once

#include "qv/mm/mm_calc_data.h"
#include "qv/mm/oct_grid.h"

#include <cstdint>
#include <vector>

namespace qv::nonbonded {

struct CellOffset {
  std::int32_t dx, dy, dz;
};

// a the cell edge; b the near limit, c the mid limit, d the cut-off (d <= 0: none, then every
// offset within c is mid). Lists grow as needed (null near list: near offsets dropped; null mid
// list: no classification). Returns the count of offsets in reach outside the touching block.
std::int32_t genNearRange(double a, double b, double c, double d, std::vector<CellOffset>* nearList,
                          std::vector<CellOffset>* midList, std::vector<CellOffset>* farList, std::int32_t printLevel);
// Appends (x, y, z) and the mirror images that make every unordered cell pair come once.
std::int32_t addCells(std::int32_t x, std::int32_t y, std::int32_t z, std::vector<CellOffset>* list);

// Diagnostics: the statistics line of genNearRange for mid limits a, a + 0.5, ... below 5a; and
// for a separation factor alpha, the count of cell positions the oct-tree walk treats as near
// with the corner distances on either side of that border (" Alpha = ..." line). Both return
// what they printed last (the scan count; the near count).
std::int32_t testNearRange(double a);
std::int32_t testNearAlpha(double edge, double alpha);

// Near pairs from the 3 x 3 x 3 cells around every atom of a grid that sorts atoms one by one:
// pairs j > i not excluded go to nearPairs unless listed in partners; listed partners not met go
// to leftOver. Returns the candidates counted; 12 is never returned, a list that cannot grow
// stops the scan (-1).
std::int64_t resortGridPairs(std::int32_t n, const mm::PairList* partners, mm::PairList* leftOver,
                             mm::PairList* nearPairs, const mm::OctGrid* grid, const mm::MmCalcData* calc);

}  // namespace qv::nonbonded
