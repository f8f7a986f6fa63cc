#pragma once
// Tables of the slab (default) marching cubes. Their corner numbering is their own: corners 1..8
// below are stored 0-based (corner 1 is entry 0), and so are the twelve edges.
#include <array>
#include <cstdint>

namespace qv::graphics::isosurface {

// Offsets of a corner in (column, row, plane) from the cell's first grid point.
struct StripCorner {
  std::uint8_t column, row, plane;
};
inline constexpr std::array<StripCorner, 8> kStripCorners{{
    {0, 0, 0},
    {1, 0, 0},
    {1, 0, 1},
    {0, 0, 1},
    {0, 1, 0},
    {1, 1, 0},
    {1, 1, 1},
    {0, 1, 1},
}};

// The corners of each edge; the first has the lower coordinate and vertices are measured from it.
struct StripEdge {
  std::uint8_t first, second;
};
inline constexpr std::array<StripEdge, 12> kStripEdgeCorners{{
    {0, 1},
    {1, 2},
    {3, 2},
    {0, 3},
    {4, 5},
    {5, 6},
    {7, 6},
    {4, 7},
    {0, 4},
    {1, 5},
    {3, 7},
    {2, 6},
}};

// The strips of one case number: sizes (3..6) and their edges back to back.
struct StripCase {
  std::uint8_t stripCount;  // 0 for cases that give nothing
  std::array<std::uint8_t, 4> stripSizes;
  std::array<std::uint8_t, 12> edges;
};

// Raw corner pattern (bit c for corner c above) -> case number; 0 gives no strip.
const std::array<std::uint8_t, 256>& caseMap();
const StripCase& stripCase(int caseNumber);

}  // namespace qv::graphics::isosurface
