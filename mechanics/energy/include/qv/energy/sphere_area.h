// Exact exposed solid angle of a sphere among other spheres, the reach of a molecule from an
// atom, and effective Born radii by the Coulomb-field approximation. Fortran-style: arguments by
// reference, arrays indexed from 1. areal1 keeps its tables in scratch of the calling thread
// (not reentrant on one thread).
#pragma once

#include <cstdint>

namespace qv::energy {

// Exposed solid angle (area / R^2) of the sphere of radius R at centre among n spheres. With
// stride 3 centres holds xyz per sphere; with a larger stride each entry holds the vector from
// the centre to the sphere and its length in its first four values. Only radii > 0 count.
// Degenerate crossings restart with R slightly enlarged; the enlarged R is written back.
double areal1(const double* centres, const std::int32_t& n, const std::int32_t& stride, const double* radii, double& R,
              const double* centre);
// The largest of radii[k] and distance(k, j) + radii[j] over all atoms j.
void maxrad(const std::int32_t& n, const double* coords, const std::int32_t& k, const double* radii, double& out);
// Effective Born radius of atom k among the Coulomb spheres of all atoms.
double effbornrad(const std::int32_t& n, const double* coords, double* radii, const std::int32_t& k);

}  // namespace qv::energy
