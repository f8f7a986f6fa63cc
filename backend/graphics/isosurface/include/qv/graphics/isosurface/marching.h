#pragma once
// The two marching cubes of the graphics back end, on a plain view of a property grid. Both give
// triangle strips: vertex coordinates and one size per strip, strips back to back, no vertex
// shared between strips. Results: kOk, kOutOfMemory (with a message), kNoSurface.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace qv::graphics::isosurface {

inline constexpr int kOk = 0;
inline constexpr int kOutOfMemory = 2;
inline constexpr int kNoSurface = 8;

// A regular grid: x fastest, then y, then z. The point arrays hold every grid point's coordinates
// (nx*ny*nz each); the values one float per point.
struct GridView {
  std::int64_t nx = 0, ny = 0, nz = 0;
  float origin[3] = {0, 0, 0};
  float step[3] = {0, 0, 0};
  const float* x = nullptr;
  const float* y = nullptr;
  const float* z = nullptr;
  const float* values = nullptr;
};

// One surface as strips.
struct StripSurface {
  std::vector<float> x, y, z;
  std::vector<std::int32_t> meshSizes;
  std::int64_t vertexCount() const { return static_cast<std::int64_t>(x.size()); }
  std::int64_t meshCount() const { return static_cast<std::int64_t>(meshSizes.size()); }
};

// Bytes that the working buffers of one surface (or pair) may take; more fails with kOutOfMemory.
struct MarchLimits {
  std::uint64_t maxBytes = std::numeric_limits<std::uint64_t>::max();
};

// Which side of the iso value a single surface encloses. Every strip is wound outward, away from
// it: a triangle (P, Q, R) of a strip faces along (Q - P) x (R - P), so the signed volume of a
// closed surface is the volume it encloses. Density-like grids enclose the higher values; distance
// functions (van der Waals, probe surfaces) the lower ones.
enum class Enclosed { Higher, Lower };

// The per-cell grid walk: every cell cut by the shared cell table. Empty output: kNoSurface.
// A value equal to the iso value lies outside.
int marchCubes(const GridView& grid, float isoValue, StripSurface& out, const MarchLimits& limits,
               std::string& message, Enclosed side = Enclosed::Higher);

// The slab marching cubes for one surface around the points whose value is at least isoValue
// (at most, for Enclosed::Lower). Empty output is kOk with no strip (the caller decides).
int slabSurface(const GridView& grid, float isoValue, StripSurface& out, const MarchLimits& limits,
                std::string& message, Enclosed side = Enclosed::Higher);

// The slab marching cubes for a pair: around the points at or above +value, and at or below
// -value, each wound outward from its lobe.
int slabSurfacePair(const GridView& grid, float value, StripSurface& plus, StripSurface& minus,
                    const MarchLimits& limits, std::string& message);

// Buffer capacities of the slab marching cubes, in entries. Process-wide: a later surface starts
// with the largest reached, the single surface and the pair each with their own.
struct SlabCapacities {
  std::int64_t meshes = 20000;
  std::int64_t vertices = 50000;
};
SlabCapacities& singleSurfaceCapacities();
SlabCapacities& pairSurfaceCapacities();
void resetSlabCapacities();

}  // namespace qv::graphics::isosurface
