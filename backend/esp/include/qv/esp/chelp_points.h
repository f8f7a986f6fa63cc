// Where the charges sit and where the potential is sampled: the fit centres of every
// extra-centre mode (chelpcen), the point box (chelpbox), the nested sphere directions
// (spherepts), the shell points around the atoms (chelpshell) and the grid points (chelpgrid).
// Lengths in bohr; arrays 0-based; coordinates 3 per atom. Fatal limits end the job through
// jobStop with status 8 and the reason of the limit.
#pragma once

#include <cstdint>
#include <vector>

namespace qv::esp {

// Centres of one pass; capacity is checked before every centre. Returns the count made.
// bonds: natoms x natoms, entry (l, i) at bonds[l + natoms i] (0-based), positive when bonded.
std::int32_t chelpcen(std::int32_t natoms, const std::int32_t* atomicNumbers, const double* coords,
                      std::int32_t capacity, double* centres, std::int32_t* kinds, std::int32_t mode,
                      const std::int32_t* bonds);

struct ChelpBox {
  std::int32_t nx = 0, ny = 0, nz = 0;
  double dx = 0, dy = 0, dz = 0;
  // (2nx+1)(2ny+1)(2nz+1), the most points either method can place
  std::int64_t npmax() const {
    return static_cast<std::int64_t>(2 * nx + 1) * (2 * ny + 1) * (2 * nz + 1);
  }
};
ChelpBox chelpbox(std::int32_t natoms, const double* coords, const double* radii, std::int32_t resolution,
                  double margin);

// Up to `levels` four-fold subdivisions of the icosahedron: directions (3 per vector), and for
// every level its vector count and chord.
struct SphereDirections {
  std::vector<double> dirs;
  std::int32_t count[6] = {};
  double chord[6] = {};
};
void spherepts(SphereDirections& out, std::int32_t levels, std::int32_t capacity);

// Shell points; weights (npmax) only when weightMode > 0. Returns npts.
std::int64_t chelpshell(std::int32_t natoms, const double* coords, const double* radii, double widen,
                        double outer, double spacing, std::int64_t npmax, double* x, double* y, double* z,
                        double* weights, std::int32_t weightMode, std::int32_t levelRule);

// Grid points between the inner (radius + inner) and outer (radius + outer) envelopes; x, y, z
// hold the full grid (npmax points) first and are compacted in place. Returns the kept count.
std::int64_t chelpgrid(std::int32_t natoms, const double* coords, const double* radii, double inner,
                       double outer, const ChelpBox& box, double* x, double* y, double* z);

}  // namespace qv::esp
