// The sorted cell grid of a calculation: equal box-shaped cells, per cell a doubly linked list of
// the charge groups whose centre lies in it, and optionally an oct-tree of coarser levels up to a
// single root. The operations live in mechanics/nonbonded (qv/nonbonded/sort_grid.h).
#pragma once

#include <cstdint>
#include <vector>

namespace qv::mm {

struct OctNode {
  double centre[3] = {};
  double expCentre[3] = {};
  double sums[6] = {};
  double coef[72] = {};
  std::int32_t child[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
  std::int32_t parent = -1;
};

struct OctLevel {
  std::vector<OctNode> nodes;
  std::int32_t nx = 0, ny = 0, nz = 0, nNodes = 0;
};

struct OctGrid {
  std::vector<std::int32_t> groupCell, nextInCell, prevInCell;  // per group
  std::int32_t nx = 0, ny = 0, nz = 0, nxy = 0, nCells = 0, cellCapacity = 0;
  double origin[3] = {}, upper[3] = {}, extent[3] = {}, edge[3] = {}, invEdge[3] = {};
  std::vector<std::int32_t> cellHead;  // per cell, -1 empty
  std::int32_t levelCount = 0, levelCapacity = 0;
  std::vector<OctLevel> treeLevels;  // [0] the root, [levelCount - 1] the cells
};

}  // namespace qv::mm
