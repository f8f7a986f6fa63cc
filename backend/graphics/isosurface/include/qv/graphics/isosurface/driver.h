#pragma once
// The isosurface hooks of the graphics back end: the request's grid (request.result) becomes one
// surface object at request.value, or a pair at +value and -value, in the run's object list:
// form 2, value type 2, vertices in bohr, zero normals and values, indices = strip lengths.
// Results: 0; 2 memory (message printed; a half-built object leaves the list); 8 no surface.
#include "qv/graphics/run.h"

namespace qv::graphics::isosurface {

// By the grid walk when run.settings.newMarchingCubes is 1, else by the slab marching cubes.
int isoSurface(GraphicsRun& run, GraphRequest& request, GraphObject*& surface);
// Always by the slab marching cubes; a side without strips stays null; 8 when both are.
int isoSurfacePair(GraphicsRun& run, GraphRequest& request, GraphObject*& plus, GraphObject*& minus);

// Fills the two hooks of the engine table.
void installIsosurfaces(Engines& engines);

}  // namespace qv::graphics::isosurface
