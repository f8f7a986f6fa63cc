// The slab marching cubes: two planes of flags at a time; a slab whose strips did not fit the
// buffers is counted to its end, the buffers grow by what it needed, and it is passed again.
#include <bit>
#include <cstdint>
#include <cstring>

#include "buffers.h"
#include "qv/graphics/isosurface/marching.h"
#include "qv/graphics/isosurface/strip_tables.h"

namespace qv::graphics::isosurface {
namespace {

SlabCapacities gSingle, gPair;

bool nonFinite(float v) { return (std::bit_cast<std::uint32_t>(v) & 0x7f800000u) == 0x7f800000u; }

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

void slabCaseNumbers(const GridView& g, const std::vector<int>& above, const std::vector<int>& nonFiniteFlags,
                     std::vector<int>& cases) {
  const std::int64_t nx = g.nx, plane = g.nx * g.ny;
  const auto& map = caseMap();
  for (std::int64_t r = 0; r + 1 < g.ny; ++r) {
    for (std::int64_t c = 0; c + 1 < nx; ++c) {
      int anyNonFinite = 0, raw = 0;
      for (int k = 0; k < 8; ++k) {
        const auto& corner = kStripCorners[k];
        const std::int64_t i = corner.plane * plane + (r + corner.row) * nx + c + corner.column;
        anyNonFinite += nonFiniteFlags[i];
        raw |= above[i] << k;
      }
      cases[r * nx + c] = anyNonFinite > 0 ? 0 : map[raw];
    }
  }
}

// One pass; false when some strip size or vertex did not fit.
bool emitSlabMeshes(const Slab& s, const Level& lv, Output& o, const SlabCapacities& cap) {
  const GridView& g = *s.g;
  const std::int64_t nx = g.nx;
  bool fitted = true;
  if (g.ny < 2) return true;
  const float iso = lv.iso;
  for (std::int64_t r = 0; r + 1 < g.ny; ++r) {
    for (std::int64_t c = 0; c + 1 < nx; ++c) {
      const int K = lv.cases[r * nx + c];
      if (K == 0) continue;
      const StripCase& sc = stripCase(K);
      int e = 0;
      for (int j = 0; j < sc.stripCount; ++j) {
        const int n = sc.stripSizes[j];
        if (++o.meshCount <= cap.meshes)
          o.meshSizes[o.meshCount - 1] = n;
        else
          fitted = false;
        for (int k = 0; k < n; ++k, ++e) {
          const StripEdge& edge = kStripEdgeCorners[sc.edges[e]];
          const StripCorner& a = kStripCorners[edge.first];
          const StripCorner& b = kStripCorners[edge.second];
          const std::int64_t ia = (r + a.row) * nx + c + a.column;
          const std::int64_t ib = (r + b.row) * nx + c + b.column;
          const float va = s.values[a.plane * s.plane + ia];
          const float vb = s.values[b.plane * s.plane + ib];
          const float t = (va - iso) / (va - vb);
          const float xa = (*s.px)[ia], xb = (*s.px)[ib];
          const float ya = (*s.py)[ia], yb = (*s.py)[ib];
          const float za = s.heights[a.plane], zb = s.heights[b.plane];
          if (++o.vertexCount <= cap.vertices) {
            o.x[o.vertexCount - 1] = (xb - xa) * t + xa;
            o.y[o.vertexCount - 1] = (yb - ya) * t + ya;
            o.z[o.vertexCount - 1] = (zb - za) * t + za;
          } else {
            fitted = false;
          }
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
                std::string& message) {
  Level lv{1.f, isoValue, isoValue, {}, {}, {}};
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
