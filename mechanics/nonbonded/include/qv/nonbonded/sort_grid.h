// Set-up and sorting of the sorted cell grid (qv/mm/oct_grid.h). Groups are the contiguous atom
// ranges groupFirst[g]..groupLast[g]; without groups every atom is sorted by itself.
#pragma once

#include "qv/mm/oct_grid.h"

#include <cstdint>

namespace qv::nonbonded {

// box: null, or min x, y, z then max x, y, z. buildTree: stack the oct-tree levels. noPad: take
// the box exactly (a periodic cell). 0, or 12 after its message.
std::int32_t setupSortGrid(mm::OctGrid* grid, std::int32_t nGroups, const std::int32_t* groupFirst,
                           const std::int32_t* groupLast, std::int32_t nAtoms, const double* coords,
                           double cellEdge, const double* box, std::int32_t buildTree, std::int32_t noPad);
mm::OctGrid* resortOctGridGroups(mm::OctGrid* grid, std::int32_t nGroups, const std::int32_t* groupFirst,
                                 const std::int32_t* groupLast, std::int32_t nAtoms, const double* coords);
void cleanOctGrid(mm::OctGrid* grid);
std::int32_t checkOctExtremes(const mm::OctGrid* grid);
std::int32_t nearCells(const mm::OctGrid* grid, std::int32_t a, std::int32_t b);

}  // namespace qv::nonbonded
