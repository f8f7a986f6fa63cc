/*
 * Turns a grid and an iso value into strips and gives every way of finding none the same status.
 * Both entry points clear their outputs, turn away grids without a cell, run a marching routine
 * and then check the counts. A single surface goes by the per-cell walk or the slab pass, as the
 * flag says; a pair is cut by the slab pass alone.
 */
#include "qv/graphics/isosurface/choose.h"

#include <cstdint>
#include <limits>

namespace qv::graphics::isosurface {
namespace {

// Surface objects count vertices and strips in 32 bits.
int fitsObject(const StripSurface& s, std::string& message) {
  constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
  if (s.vertexCount() <= kMax && s.meshCount() <= kMax) return kOk;
  message = "Isosurface has more vertices than a surface object can hold";
  return kOutOfMemory;
}

}  // namespace

int singleSurfaceStrips(const GridView& grid, float isoValue, bool newMarchingCubes, StripSurface& out,
                        const MarchLimits& limits, std::string& message, Enclosed side) {
  out = {};
  if (grid.nx < 2 || grid.ny < 2 || grid.nz < 2) return kNoSurface;
  const int status = newMarchingCubes ? marchCubes(grid, isoValue, out, limits, message, side)
                                      : slabSurface(grid, isoValue, out, limits, message, side);
  if (status) return status;
  // The slab pass returns kOk even with no strips, where the walk returns kNoSurface, so the count
  // is tested as well.
  if (out.meshCount() == 0) return kNoSurface;
  return fitsObject(out, message);
}

int pairSurfaceStrips(const GridView& grid, float value, StripSurface& plus, StripSurface& minus,
                      const MarchLimits& limits, std::string& message) {
  plus = {};
  minus = {};
  if (grid.nx < 2 || grid.ny < 2 || grid.nz < 2) return kNoSurface;
  if (int status = slabSurfacePair(grid, value, plus, minus, limits, message)) return status;
  // One empty side is still a success; the caller finds it by its meshCount() of 0.
  if (plus.meshCount() == 0 && minus.meshCount() == 0) return kNoSurface;
  if (int status = fitsObject(plus, message)) return status;
  return fitsObject(minus, message);
}

}  // namespace qv::graphics::isosurface
