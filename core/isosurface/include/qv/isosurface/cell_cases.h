#pragma once
// The per-case cut of one marching-cubes cell, shared by the graphics back end's grid walk and the
// application's surfaces: one table of 254 rows read by one emitter, so both cut every cell alike.
//
// Corner c (0..7) of a cell sits at corner 0 + ((c & 1) * step x, ((c >> 1) & 1) * step y,
// ((c >> 2) & 1) * step z). Bit c of the case index is set when the iso value is less than the
// corner's value (a value equal to the iso value counts as below).
#include <array>
#include <cstdint>

namespace qv::isosurface {

// The twelve cell edges, named by their corners (lower number first): four along x, four along y,
// four along z, in that order.
struct CellEdge {
  std::uint8_t lower;  // the corner a vertex on the edge is measured from
  std::uint8_t upper;
  std::uint8_t axis;  // 0 x, 1 y, 2 z
};
inline constexpr std::array<CellEdge, 12> kCellEdges{{
    {0, 1, 0},
    {2, 3, 0},
    {4, 5, 0},
    {6, 7, 0},
    {0, 2, 1},
    {1, 3, 1},
    {4, 6, 1},
    {5, 7, 1},
    {0, 4, 2},
    {1, 5, 2},
    {2, 6, 2},
    {3, 7, 2},
}};

// One case: its meshes (triangle strips) in emission order, each a run of edge numbers into
// kCellEdges; the edges of all meshes lie back to back.
struct CellCase {
  std::uint8_t meshCount;                 // 0 for cases 0 and 255
  std::array<std::uint8_t, 4> meshSizes;  // 3..7 vertices each
  std::array<std::uint8_t, 12> edges;
};

// The row of a case index 0..255.
const CellCase& cellCase(int caseIndex);

inline constexpr int kMaxCellMeshes = 4;
inline constexpr int kMaxCellVertices = 12;

// Appends the meshes of caseIndex for a cell with corner 0 at (x, y, z), edge lengths step[0..2]
// and corner values cornerValues[0..7]: each vertex's three floats into vertices from
// 3 * vertexCount on, then each mesh's vertex count into meshSizes at meshCount; both counts
// advance. The caller guarantees room for kMaxCellMeshes sizes and kMaxCellVertices vertices.
// Along its edge a vertex lies at ((iso - v[lower]) / (v[upper] - v[lower])) * step + corner,
// evaluated in single precision in exactly that order, so neighbouring cells agree bit for bit.
// The low entry handles cases 1..128, the high one 129..254; each ignores any other index.
void emitCellMeshesLow(int caseIndex, float x, float y, float z, const float step[3], float isoValue,
                       const float cornerValues[8], std::int64_t& meshCount, std::int32_t* meshSizes,
                       std::int64_t& vertexCount, float* vertices);
void emitCellMeshesHigh(int caseIndex, float x, float y, float z, const float step[3], float isoValue,
                        const float cornerValues[8], std::int64_t& meshCount, std::int32_t* meshSizes,
                        std::int64_t& vertexCount, float* vertices);

// Either of the two by range; 0 and 255 emit nothing.
inline void emitCellMeshes(int caseIndex, float x, float y, float z, const float step[3], float isoValue,
                           const float cornerValues[8], std::int64_t& meshCount, std::int32_t* meshSizes,
                           std::int64_t& vertexCount, float* vertices) {
  if (caseIndex > 128)
    emitCellMeshesHigh(caseIndex, x, y, z, step, isoValue, cornerValues, meshCount, meshSizes, vertexCount,
                       vertices);
  else
    emitCellMeshesLow(caseIndex, x, y, z, step, isoValue, cornerValues, meshCount, meshSizes, vertexCount,
                      vertices);
}

// The case index of eight corner values at an iso value.
inline int cellCaseIndex(const float cornerValues[8], float isoValue) {
  int index = 0;
  for (int c = 0; c < 8; ++c)
    if (isoValue < cornerValues[c]) index |= 1 << c;
  return index;
}

}  // namespace qv::isosurface
