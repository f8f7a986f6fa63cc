// Surfaces the application cuts from grids it holds: marching cubes at any iso value (one mesh, or
// both lobes of an orbital), vertex normals from the grid's gradient, trilinear values and a
// property grid mapped onto a surface.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "qv/surfaces/entities.h"

namespace qv::surfaces {

// The grid's value at p by trilinear interpolation; the missing-value marker outside the box
// (points on its faces are inside) and for a grid without a cell.
float trilinearValue(const Volume& grid, const float p[3]);

// Normalises v in place; 0 (v zero) when it is zero or shorter than 1e-12, else 1. Components
// above 1000 are scaled down first so the squares cannot overflow.
int normaliseVector(float v[3]);

// The unit normal at p toward lower grid values, by central differences of the trilinear value
// (one-sided at the box's faces); the zero vector where the grid is flat. Result as normaliseVector.
int gradientNormal(const float p[3], float normal[3], const Volume& grid);

// The largest mesh (strip lengths and vertices, bytes) a rebuild may reserve; larger grids leave
// the mesh empty and say so on the status bar.
inline constexpr int64_t kMeshMemoryLimit = int64_t(4) << 30;

// Status-bar text of the builders, the caller's (an empty one shows nothing).
using StatusSink = std::function<void(const std::string&)>;

// Rebuilds surface.mesh[lobe] from grid at iso, normals included. Without a grid the mesh is left
// empty. Returns false when the mesh could not be held (empty mesh, one message to status).
// Lobe 0 also records isoValue and surfaceGrid when it succeeds.
bool buildLobe(Surface& surface, int lobe, Volume* grid, float iso, int64_t memoryLimit = kMeshMemoryLimit,
               const StatusSink& status = {});

// Values of property at the vertices of mesh 0 (absolute values for an orbital property), and
// the range of those that are numbers; propertyGrid records it. Without a grid: no values, range 0.
void mapProperty(Surface& surface, Volume* property);

// Rebuilds an adjustable surface at iso: both lobes for an orbital (SWAP= applied), else mesh 0
// with its property map; then the bounds against centre.
void makeIsoSurface(Entity& entity, float iso, const double centre[3]);

}  // namespace qv::surfaces
