// Values of the numerical basis on points: real spherical harmonics without the Condon-Shortley
// sign and their angular gradients, basis-function values on blocks of at most 128 points, and the
// density, density-gradient, orbital and orbital-gradient drivers over a point list (bohr, a.u.).
#pragma once

#include <cstdint>

#include "qv/graphics/numerical/basis.h"

namespace qv::graphics::numerical {

inline constexpr int kBlockPoints = 128;
// Distances below this are taken at it for the direction (zero on a nucleus); inside an element's
// first radius the radial factor is that of the first radius, so every value is finite.
inline constexpr double kMinDistance = 1e-12;

// Y_lm at n unit vectors (x, y, z); l = 0..4. Writes nothing for (l, m) outside the table
// (l = 0 ignores m).
void realHarmonics(int l, int m, const double* x, const double* y, const double* z, double* out, int n);
// T = r·∇Y_lm(r̂) at n unit vectors, tangential to the sphere (T·û = 0); l = 0..3.
void realHarmonicsGradient(int l, int m, const double* x, const double* y, const double* z, double* tx,
                           double* ty, double* tz, int n);

struct Points {
  int32_t count = 0;
  const float* x = nullptr;
  const float* y = nullptr;
  const float* z = nullptr;
};

// Atom centres are the molecule's coordinates (x, y, z per atom, bohr). Every driver adds into its
// outputs and walks the points in blocks of blockPoints (1..128); any block size gives the same bytes.
// density: packed lower triangle by rows over the basis functions.
void densityOnPoints(const NumericalBasis& b, const float* centres, const Points& p, float* values,
                     const float* density, int blockPoints = kBlockPoints);
// Gradient accumulated into gx, gy, gz, which end as -∇ρ/|∇ρ| (0 where ∇ρ = 0); |∇ρ| into magnitude.
void densityGradientOnPoints(const NumericalBasis& b, const float* centres, const Points& p, float* gx,
                             float* gy, float* gz, float* magnitude, const float* density,
                             int blockPoints = kBlockPoints);
// Orbital `orbital` (from 1) of the coefficient set (orbital by orbital, functionCount each).
void orbitalOnPoints(const NumericalBasis& b, const float* centres, const Points& p, float* values,
                     int orbital, const float* coefficients, int blockPoints = kBlockPoints);
// As the density gradient: unit vectors -∇ψ/|∇ψ| and |∇ψ| in magnitude.
void orbitalGradientOnPoints(const NumericalBasis& b, const float* centres, const Points& p, float* gx,
                             float* gy, float* gz, float* magnitude, int orbital, const float* coefficients,
                             int blockPoints = kBlockPoints);

}  // namespace qv::graphics::numerical
