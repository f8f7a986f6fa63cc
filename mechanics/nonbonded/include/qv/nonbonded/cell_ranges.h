// Relative cell offsets of the grid with cut-offs: every offset within reach of the cut-off,
// outside the touching 3 x 3 x 3 block, classed near (min distance up to the near limit), mid or
// far (min distance beyond the mid limit), each pair of opposite offsets listed once.
#pragma once

#include <cstdint>
#include <vector>

namespace qv::inline nonbonded {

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

}  // namespace qv::inline nonbonded
