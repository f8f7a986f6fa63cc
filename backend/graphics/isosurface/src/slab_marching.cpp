// The slab marching cubes: two planes of flags at a time; a slab whose strips did not fit the
// buffers is counted to its end, the buffers grow by what it needed, and it is passed again.
// Cells are cut by the shared cell table, as the grid walk cuts them: closed surfaces whose
// strips all turn the same way.
#include <bit>
#include <cstdint>
#include <cstring>

#include "buffers.h"
#include "qv/graphics/isosurface/marching.h"
#include "qv/isosurface/cell_cases.h"

namespace qv::graphics::isosurface {
namespace {

namespace cells = qv::isosurface;

SlabCapacities gSingle, gPair;

bool nonFinite(float v) { return (std::bit_cast<std::uint32_t>(v) & 0x7f800000u) == 0x7f800000u; }

// Offset of corner k of a cell from its first grid point, in a slab's two planes.
std::int64_t cornerOffset(int k, std::int64_t nx, std::int64_t plane) {
  return (k & 1) + ((k >> 1) & 1) * nx + ((k >> 2) & 1) * plane;
}

// Flag 1 when value * sign >= level (a NaN never is).
void markAboveIso(std::int64_t n, float level, const float* values, int* flags, float sign) {
  for (std::int64_t i = 0; i < n; ++i) flags[i] = values[i] * sign >= level ? 1 : 0;
}

void markNonFinite(std::int64_t n, const float* values, int* flags) {
  for (std::int64_t i = 0; i < n; ++i) flags[i] = nonFinite(values[i]) ? 1 : 0;
}

// Output buffers of one surface, sized to the shared capacities; counts may run past them.
struct Output {
  std::vector<float> x, y, z;
  std::vector<std::int32_t> meshSizes;
  std::int64_t meshCount = 0, vertexCount = 0;
};

// One level of the slab walk: its flags over two planes and the case numbers of the slab's cells.
struct Level {
  float sign, level, iso;
  std::vector<int> above;  // lower plane, then upper plane
  std::vector<int> cases;  // one per cell (c, r) at r * nx + c
  Output out;
};

struct Slab {
  const GridView* g;
  std::int64_t plane;
  const std::vector<float>* px;
  const std::vector<float>* py;
  float heights[2];
  const float* values;  // the slab's lower plane
};

// Case index of the shared cell table per cell; bit k for corner k (x, y, z by its bits 0, 1, 2)
// counted above, 0 for a cell with a non-finite corner.
void slabCaseNumbers(const GridView& g, const std::vector<int>& above, const std::vector<int>& nonFiniteFlags,
                     std::vector<int>& cases) {
  const std::int64_t nx = g.nx, plane = g.nx * g.ny;
  for (std::int64_t r = 0; r + 1 < g.ny; ++r) {
    for (std::int64_t c = 0; c + 1 < nx; ++c) {
      int anyNonFinite = 0, index = 0;
      for (int k = 0; k < 8; ++k) {
        const std::int64_t i = cornerOffset(k, nx, plane) + r * nx + c;
        anyNonFinite += nonFiniteFlags[i];
        index |= above[i] << k;
      }
      cases[r * nx + c] = anyNonFinite > 0 || index == 255 ? 0 : index;
    }
  }
}

// One pass; false when some strip size or vertex did not fit. The cell table winds every strip
// away from the corners counted above, so each level's strips face out of what it encloses.
bool emitSlabMeshes(const Slab& s, const Level& lv, Output& o, const SlabCapacities& cap) {
  const GridView& g = *s.g;
  const std::int64_t nx = g.nx;
  bool fitted = true;
  if (g.ny < 2) return true;
  float cornerValues[8];
  std::int32_t sizes[cells::kMaxCellMeshes];
  float points[3 * cells::kMaxCellVertices];
  for (std::int64_t r = 0; r + 1 < g.ny; ++r) {
    for (std::int64_t c = 0; c + 1 < nx; ++c) {
      const int K = lv.cases[r * nx + c];
      if (K == 0) continue;
      const std::int64_t first = r * nx + c;
      for (int k = 0; k < 8; ++k) cornerValues[k] = s.values[cornerOffset(k, nx, s.plane) + first];
      std::int64_t meshes = 0, vertices = 0;
      cells::emitCellMeshes(K, (*s.px)[first], (*s.py)[first], s.heights[0], g.step, lv.iso, cornerValues, meshes,
                            sizes, vertices, points);
      for (std::int64_t m = 0; m < meshes; ++m) {
        if (++o.meshCount <= cap.meshes)
          o.meshSizes[o.meshCount - 1] = sizes[m];
        else
          fitted = false;
      }
      for (std::int64_t v = 0; v < vertices; ++v) {
        if (++o.vertexCount <= cap.vertices) {
          o.x[o.vertexCount - 1] = points[3 * v];
          o.y[o.vertexCount - 1] = points[3 * v + 1];
          o.z[o.vertexCount - 1] = points[3 * v + 2];
        } else {
          fitted = false;
        }
      }
    }
  }
  return fitted;
}

std::uint64_t bufferBytes(const SlabCapacities& cap, std::size_t surfaces) {
  return surfaces *
         (static_cast<std::uint64_t>(cap.meshes) * 4u + static_cast<std::uint64_t>(cap.vertices) * 12u);
}

// Sizes every output to the capacities (contents kept).
int fitBuffers(std::vector<Level*>& levels, const SlabCapacities& cap, std::uint64_t fixedBytes,
               const MarchLimits& limits, std::string& message) {
  const std::uint64_t bytes = bufferBytes(cap, levels.size()) + fixedBytes;
  if (bytes > limits.maxBytes) {
    message = outOfMemoryMessage(bytes, limits.maxBytes);
    return kOutOfMemory;
  }
  for (Level* lv : levels) {
    Output& o = lv->out;
    if (!resizeTo(o.meshSizes, cap.meshes) || !resizeTo(o.x, cap.vertices) || !resizeTo(o.y, cap.vertices) ||
        !resizeTo(o.z, cap.vertices)) {
      message = outOfMemoryMessage(bytes, 0);
      return kOutOfMemory;
    }
  }
  return kOk;
}

int runSlabs(const GridView& g, std::vector<Level*> levels, SlabCapacities& cap, const MarchLimits& limits,
             std::string& message) {
  if (g.nx < 1 || g.ny < 1 || g.nz < 1) return kOk;
  const std::int64_t plane = g.nx * g.ny;
  // Plane coordinates, two planes of flags per level and of non-finite flags, the case numbers.
  const std::uint64_t fixedBytes = static_cast<std::uint64_t>(plane) * (8u + 8u + levels.size() * 12u);
  if (int s = fitBuffers(levels, cap, fixedBytes, limits, message)) return s;
  std::vector<float> px, py;
  std::vector<int> nonFiniteFlags;
  if (!resizeTo(px, plane) || !resizeTo(py, plane) || !resizeTo(nonFiniteFlags, 2 * plane)) {
    message = outOfMemoryMessage(fixedBytes, 0);
    return kOutOfMemory;
  }
  for (Level* lv : levels)
    if (!resizeTo(lv->above, 2 * plane) || !resizeTo(lv->cases, plane)) {
      message = outOfMemoryMessage(fixedBytes, 0);
      return kOutOfMemory;
    }
  float yr = g.origin[1];
  for (std::int64_t r = 0; r < g.ny; ++r) {
    float xc = g.origin[0];
    for (std::int64_t c = 0; c < g.nx; ++c) {
      px[r * g.nx + c] = xc;
      py[r * g.nx + c] = yr;
      xc += g.step[0];
    }
    yr += g.step[1];
  }
  for (Level* lv : levels) markAboveIso(plane, lv->level, g.values, lv->above.data(), lv->sign);
  markNonFinite(plane, g.values, nonFiniteFlags.data());
  Slab slab{&g, plane, &px, &py, {g.origin[2], g.origin[2] + g.step[2]}, nullptr};
  for (std::int64_t s = 1; s < g.nz; ++s) {
    const float* upper = g.values + s * plane;
    for (Level* lv : levels) markAboveIso(plane, lv->level, upper, lv->above.data() + plane, lv->sign);
    markNonFinite(plane, upper, nonFiniteFlags.data() + plane);
    slab.values = g.values + (s - 1) * plane;
    for (Level* lv : levels) {
      slabCaseNumbers(g, lv->above, nonFiniteFlags, lv->cases);
      Output& o = lv->out;
      const std::int64_t meshes0 = o.meshCount, vertices0 = o.vertexCount;
      if (!emitSlabMeshes(slab, *lv, o, cap)) {
        if (o.meshCount > cap.meshes) cap.meshes = o.meshCount + 2 * (o.meshCount - meshes0) + 6000;
        if (o.vertexCount > cap.vertices)
          cap.vertices = o.vertexCount + 2 * (o.vertexCount - vertices0) + 20000;
        if (int st = fitBuffers(levels, cap, fixedBytes, limits, message)) return st;
        o.meshCount = meshes0;
        o.vertexCount = vertices0;
        emitSlabMeshes(slab, *lv, o, cap);
      }
    }
    for (Level* lv : levels) std::memcpy(lv->above.data(), lv->above.data() + plane, plane * sizeof(int));
    std::memcpy(nonFiniteFlags.data(), nonFiniteFlags.data() + plane, plane * sizeof(int));
    slab.heights[0] = slab.heights[1];
    slab.heights[1] = slab.heights[1] + g.step[2];
  }
  return kOk;
}

void handOver(Output& o, StripSurface& out) {
  o.x.resize(o.vertexCount);
  o.y.resize(o.vertexCount);
  o.z.resize(o.vertexCount);
  o.meshSizes.resize(o.meshCount);
  out.x = std::move(o.x);
  out.y = std::move(o.y);
  out.z = std::move(o.z);
  out.meshSizes = std::move(o.meshSizes);
}

}  // namespace

SlabCapacities& singleSurfaceCapacities() { return gSingle; }
SlabCapacities& pairSurfaceCapacities() { return gPair; }
void resetSlabCapacities() { gSingle = gPair = SlabCapacities{}; }

int slabSurface(const GridView& grid, float isoValue, StripSurface& out, const MarchLimits& limits,
                std::string& message, Enclosed side) {
  Level lv = side == Enclosed::Higher ? Level{1.f, isoValue, isoValue, {}, {}, {}}
                                      : Level{-1.f, -isoValue, isoValue, {}, {}, {}};
  if (int s = runSlabs(grid, {&lv}, gSingle, limits, message)) return s;
  handOver(lv.out, out);
  return kOk;
}

int slabSurfacePair(const GridView& grid, float value, StripSurface& plus, StripSurface& minus,
                    const MarchLimits& limits, std::string& message) {
  Level up{1.f, value, value, {}, {}, {}};
  Level down{-1.f, value, -value, {}, {}, {}};
  if (int s = runSlabs(grid, {&up, &down}, gPair, limits, message)) return s;
  handOver(up.out, plus);
  handOver(down.out, minus);
  return kOk;
}

}  // namespace qv::graphics::isosurface
