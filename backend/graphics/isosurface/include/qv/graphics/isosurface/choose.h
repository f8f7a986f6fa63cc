#pragma once
// Which marching cubes makes a surface, and what counts as no surface, before any object exists.
#include <string>

#include "qv/graphics/isosurface/marching.h"

namespace qv::graphics::isosurface {

// One surface at isoValue: the grid walk when newMarchingCubes, else the slab marching cubes.
// kNoSurface when no strip came out (a grid with fewer than two points on an axis included).
int singleSurfaceStrips(const GridView& grid, float isoValue, bool newMarchingCubes, StripSurface& out,
                        const MarchLimits& limits, std::string& message, Enclosed side = Enclosed::Higher);

// The pair at +value and -value, always by the slab marching cubes; a side without strips is left
// empty. kNoSurface when neither side has a strip.
int pairSurfaceStrips(const GridView& grid, float value, StripSurface& plus, StripSurface& minus,
                      const MarchLimits& limits, std::string& message);

}  // namespace qv::graphics::isosurface
