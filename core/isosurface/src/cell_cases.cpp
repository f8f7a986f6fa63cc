// The one emitter of the cell table. Built with -ffp-contract=off: each vertex is two
// subtractions, a division, a multiplication and an addition, rounded one at a time.
#include "qv/isosurface/cell_cases.h"

namespace qv::isosurface {
namespace {

// Walks the row's edge list once. The counter e runs on across meshes because their edges lie back
// to back, so it must not restart for each mesh. The caller's counts are advanced in place, which
// lets successive cells append to the same arrays.
inline void emitCase(const CellCase& row, float x, float y, float z, const float step[3], float isoValue,
                     const float v[8], std::int64_t& meshCount, std::int32_t* meshSizes,
                     std::int64_t& vertexCount, float* vertices) {
  const float corner0[3] = {x, y, z};
  int e = 0;
  for (int m = 0; m < row.meshCount; ++m) {
    const int size = row.meshSizes[m];
    for (int k = 0; k < size; ++k, ++e) {
      const CellEdge& edge = kCellEdges[row.edges[e]];
      float* out = vertices + 3 * vertexCount;
      for (int axis = 0; axis < 3; ++axis) {
        // The two ends of an edge differ only along its axis, so the lower corner's bits settle
        // the other two coordinates: edge 5-7 interpolates y and takes a full step in x and z.
        // With iso 0.5, end values 0 and 2 and step 0.5, t is 0.25 and the vertex lies 0.125 from
        // the lower corner.
        if (axis == edge.axis) {
          const float num = isoValue - v[edge.lower];
          // Nonzero as long as caseIndex was derived from these same values and isoValue, since a
          // cut edge has one end above iso and the other not.
          const float den = v[edge.upper] - v[edge.lower];
          const float t = num / den;
          const float along = t * step[axis];
          out[axis] = along + corner0[axis];
        } else if ((edge.lower >> axis) & 1) {
          out[axis] = corner0[axis] + step[axis];
        } else {
          out[axis] = corner0[axis];
        }
      }
      ++vertexCount;
    }
    meshSizes[meshCount++] = size;
  }
}

}  // namespace

void emitCellMeshesLow(int caseIndex, float x, float y, float z, const float step[3], float isoValue,
                       const float cornerValues[8], std::int64_t& meshCount, std::int32_t* meshSizes,
                       std::int64_t& vertexCount, float* vertices) {
  if (caseIndex < 1 || caseIndex > 128) return;
  emitCase(cellCase(caseIndex), x, y, z, step, isoValue, cornerValues, meshCount, meshSizes, vertexCount,
           vertices);
}

void emitCellMeshesHigh(int caseIndex, float x, float y, float z, const float step[3], float isoValue,
                        const float cornerValues[8], std::int64_t& meshCount, std::int32_t* meshSizes,
                        std::int64_t& vertexCount, float* vertices) {
  if (caseIndex < 129 || caseIndex > 254) return;
  emitCase(cellCase(caseIndex), x, y, z, step, isoValue, cornerValues, meshCount, meshSizes, vertexCount,
           vertices);
}

}  // namespace qv::isosurface
