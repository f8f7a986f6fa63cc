// Shape of a molecule on points: the signed distance to the van der Waals spheres and to the
// surface a rolling solvent probe traces (values in Angstrom, positive outside). Atom and marble
// neighbours come from uniform cell grids; the grids and the marbles (probe positions touching
// three atoms) are built once per molecule and kept in a ShapeCache.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv/chem/molecule_view.h"
#include "qv/graphics/evaluate/gaussian_points.h"

namespace qv::graphics::evaluate {

inline constexpr double kBohrPerAngstrom = 1.8897269;

// A uniform grid of cells over a point set, with a linked list of points per cell.
struct CellGrid {
  std::int32_t pointCount = 0;
  std::vector<std::int32_t> cellOfPoint, nextInCell, previousInCell;
  std::int32_t cellsX = 0, cellsY = 0, cellsZ = 0, cellsXY = 0, cellCount = 0;
  float originX = 0, originY = 0, originZ = 0;
  float extentX = 0, extentY = 0, extentZ = 0;
  float cellSizeX = 0, cellSizeY = 0, cellSizeZ = 0;
  float inverseCellSizeX = 0, inverseCellSizeY = 0, inverseCellSizeZ = 0;
  std::vector<std::int32_t> cellHead;
};

// 0, or 2 when memory runs out (the grid is then left empty).
std::int32_t buildCellGrid(CellGrid& grid, std::int32_t count, const float* coords, float cellEdge);

// Calls visit(point index) for every point in the 27 cells around (x, y, z), z outermost.
template <class Visit>
void forNeighbourhood(const CellGrid& g, float x, float y, float z, Visit visit) {
  if (g.cellCount <= 0) return;
  auto cell = [](float v, float origin, float inverse, std::int32_t cells) {
    std::int32_t i = static_cast<std::int32_t>((v - origin) * inverse) + 1;
    return i < 0 ? 0 : (i > cells - 1 ? cells - 1 : i);
  };
  const std::int32_t cx = cell(x, g.originX, g.inverseCellSizeX, g.cellsX);
  const std::int32_t cy = cell(y, g.originY, g.inverseCellSizeY, g.cellsY);
  const std::int32_t cz = cell(z, g.originZ, g.inverseCellSizeZ, g.cellsZ);
  for (std::int32_t iz = cz - 1; iz <= cz + 1; ++iz) {
    if (iz < 0 || iz >= g.cellsZ) continue;
    for (std::int32_t iy = cy - 1; iy <= cy + 1; ++iy) {
      if (iy < 0 || iy >= g.cellsY) continue;
      for (std::int32_t ix = cx - 1; ix <= cx + 1; ++ix) {
        if (ix < 0 || ix >= g.cellsX) continue;
        for (std::int32_t j = g.cellHead[ix + g.cellsX * iy + g.cellsXY * iz]; j >= 0; j = g.nextInCell[j]) visit(j);
      }
    }
  }
}

// Built once per molecule. Atom grids are kept per cell edge, so which function ran first
// does not change what the other one sees.
struct ShapeCache {
  struct AtomGrid {
    float edge;
    CellGrid grid;
  };
  std::vector<AtomGrid> atomGrids;
  bool marblesBuilt = false;
  std::vector<float> marbles;  // x, y, z per marble
  CellGrid marbleGrid;
};

// Radius of every atom in bohr: the user's value of its element (preference domain
// com.orvanta.VdwRadii) or the built-in one.
std::vector<float> atomRadiiBohr(const chem::MoleculeViewF& atoms);

// The cached atom grid of this cell edge, built when missing; null when memory runs out.
const CellGrid* atomCellGrid(const chem::MoleculeViewF& atoms, ShapeCache& cache, float edge);

// The marbles for a probe radius (bohr), once per cache. 0, or 2 with the reason in message.
std::int32_t buildMarbles(const chem::MoleculeViewF& atoms, const std::vector<float>& radii,
                          ShapeCache& cache, float probe, std::string* message);

// Van der Waals function (Angstrom) at every point. Status 0 or 2.
std::int32_t vdwSurfaceValues(const chem::MoleculeViewF& atoms, ShapeCache& cache, const PointList& points,
                              float* values, std::string* message = nullptr);
// Probe surface function (Angstrom) for a solvent radius in Angstrom; values above a non-zero
// isaFactor (Angstrom) become the no-value marker. Status 0 or 2.
std::int32_t probeSurfaceValues(const chem::MoleculeViewF& atoms, ShapeCache& cache, const PointList& points,
                                float* values, float solventRadius, float isaFactor,
                                std::string* message = nullptr);

// A surface the marching cubes made of the van der Waals function at a level (Angstrom): strips
// of vertices in bohr, on a grid of cells no longer than cellEdge. Its vertices go onto the
// spheres, and its triangles that cross a crease where two spheres meet are split at the circle
// they meet in (those strips become short strips); the surface stays closed and turned as it
// was. A surface that would pass maxVertices is left as it was, with a warning in message.
// Status 0, or 2 when memory runs out (the surface is then left as it was).
std::int32_t refineVdwSurface(const chem::MoleculeViewF& atoms, float levelAngstrom, float cellEdge,
                              std::vector<float>& x, std::vector<float>& y, std::vector<float>& z,
                              std::vector<std::int32_t>& stripSizes, std::uint64_t maxVertices,
                              std::string* message = nullptr);

}  // namespace qv::graphics::evaluate
