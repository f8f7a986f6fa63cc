// Spherical-harmonic multipole expansions to order 7: 36 complex coefficients X(l, m), m >= 0,
// stored as 72 doubles at 2k, 2k + 1 with k = l(l + 1)/2 + m; X(l, -m) = (-1)^m conj X(l, m).
#pragma once

#include <cstdint>

namespace qv::inline nonbonded {

inline constexpr int kMultipoleOrder = 7;
inline constexpr int kMultipoleTerms = 36;

// The normalisation tables (idempotent; process-wide constants once filled).
void setupFMA();
// Regular solid harmonics R(l, m) of (x, y, z).
void fillM(double x, double y, double z, double* out);
// P2M: adds sum q_j R(l, m)(r_j - centre) over the atoms to out.
void p2m(std::int32_t count, const std::int32_t* atoms, const double* coords, const double* charges,
         const double* centre, double* out);
// The expansion in (about c) moved to c + shift, into out.
void M2M(const double* in, double* out, const double* shift);

}  // namespace qv::inline nonbonded
