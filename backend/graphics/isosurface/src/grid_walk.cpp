// The per-cell grid walk: room for a whole plane is made before the plane, so the cell cut never
// tests room.
#include <bit>
#include <cstdint>
#include <cstdio>
#include <new>

#include "buffers.h"
#include "qv/graphics/isosurface/marching.h"
#include "qv/isosurface/cell_cases.h"

namespace qv::graphics::isosurface {
namespace {

// All exponent bits set means an infinity or a NaN, whatever the sign and mantissa.
bool nonFinite(float v) { return (std::bit_cast<std::uint32_t>(v) & 0x7f800000u) == 0x7f800000u; }

}  // namespace

int marchCubes(const GridView& g, float isoValue, StripSurface& out, const MarchLimits& limits,
               std::string& message, Enclosed side) {
  // The cell table winds away from the corners whose bits are set: those are the enclosed ones.
  const float sign = side == Enclosed::Higher ? 1.f : -1.f;
  if (g.nz < 2 || g.nx < 2 || g.ny < 2) return kNoSurface;
  const std::int64_t plane = g.nx * g.ny;
  std::int64_t meshRoom = 10000, vertexRoom = 50000;
  GrowBuffer<std::int32_t> meshSizes;
  GrowBuffer<float> vertices;  // x, y, z per vertex
  auto bytes = [&] {
    return static_cast<std::uint64_t>(meshRoom) * 4u + static_cast<std::uint64_t>(vertexRoom) * 12u;
  };
  auto reserve = [&]() -> int {
    // The limit is tested on the new room before anything is allocated. The start needs 10000 * 4
    // + 50000 * 12 = 640000 bytes, so a smaller limit fails for any grid, however few strips it
    // would give.
    if (bytes() > limits.maxBytes) {
      message = outOfMemoryMessage(bytes(), limits.maxBytes);
      return kOutOfMemory;
    }
    if (!meshSizes.growTo(meshRoom) || !vertices.growTo(3 * vertexRoom)) {
      message = outOfMemoryMessage(bytes(), 0);
      return kOutOfMemory;
    }
    return kOk;
  };
  if (int s = reserve()) return s;
  std::int64_t meshCount = 0, vertexCount = 0;
  float cornerValues[8];
  const float* v = g.values;
  for (std::int64_t i = 0; i + 1 < g.nz; ++i) {
    bool grow = false;
    // Each cell is allowed 7 strips and 21 vertices, and a plane has fewer cells than points, so
    // this covers the whole plane. With 25 by 25 points a plane may need 4375 strips: once more
    // than 5625 of the first 10000 are used, the room becomes 30000 + 43750 = 73750.
    if (meshRoom - meshCount < 7 * plane) meshRoom = 3 * meshRoom + 70 * plane, grow = true;
    if (vertexRoom - vertexCount < 21 * plane) vertexRoom = 3 * vertexRoom + 210 * plane, grow = true;
    if (grow)
      if (int s = reserve()) return s;
    for (std::int64_t j = 0; j + 1 < g.ny; ++j) {
      for (std::int64_t k = 0; k + 1 < g.nx; ++k) {
        const std::int64_t p = i * plane + j * g.nx + k;
        bool skip = false;
        for (int c = 0; c < 8; ++c) {
          // Bits 0, 1 and 2 of c step along x, y and z: corner 5 is the value at p + 1 + plane.
          cornerValues[c] = v[p + (c & 1) + ((c >> 1) & 1) * g.nx + ((c >> 2) & 1) * plane];
          skip |= nonFinite(cornerValues[c]);
        }
        int caseIndex = 0;
        // A sign of -1 turns the test into value < iso. It is strict either way, so a corner at
        // the iso value is never enclosed: with iso 0.5 and side Higher, 0.5 at corner 0 and 1.0
        // at corner 7 give case 128.
        for (int c = 0; c < 8; ++c)
          if (sign * isoValue < sign * cornerValues[c]) caseIndex |= 1 << c;
        if (skip || caseIndex == 0 || caseIndex == 255) continue;
        // The strips are appended at the two counts, which move on with them. data() is asked for
        // again at each cell because growing replaces the buffers.
        qv::isosurface::emitCellMeshes(caseIndex, g.x[p], g.y[p], g.z[p], g.step, isoValue, cornerValues,
                                       meshCount, meshSizes.data(), vertexCount, vertices.data());
      }
    }
  }
  // Up to here out is untouched, so a run that finds no surface or hits the limit leaves it as the
  // caller passed it.
  if (vertexCount == 0) return kNoSurface;
  try {
    out.x.resize(vertexCount);
    out.y.resize(vertexCount);
    out.z.resize(vertexCount);
  } catch (const std::bad_alloc&) {
    message = outOfMemoryMessage(static_cast<std::uint64_t>(vertexCount) * 12u, 0);
    return kOutOfMemory;
  }
  for (std::int64_t n = 0; n < vertexCount; ++n) {
    out.x[n] = vertices.data()[3 * n];
    out.y[n] = vertices.data()[3 * n + 1];
    out.z[n] = vertices.data()[3 * n + 2];
  }
  try {
    out.meshSizes.assign(meshSizes.data(), meshSizes.data() + meshCount);
  } catch (const std::bad_alloc&) {
    message = outOfMemoryMessage(static_cast<std::uint64_t>(meshCount) * 4u, 0);
    return kOutOfMemory;
  }
  return kOk;
}

}  // namespace qv::graphics::isosurface
