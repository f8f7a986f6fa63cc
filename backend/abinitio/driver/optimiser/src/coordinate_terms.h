// The pieces the model Hessian and the internal coordinates share: vector arithmetic on atom
// positions, Lindh's pair weight, and the Cartesian derivatives of a bend and a torsion.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "qv/optimiser/optimiser_constants.h"

namespace qv::optimiser::terms {

using Vec = std::array<double, 3>;

inline Vec at(const double* x, std::int32_t a) { return {x[3 * a], x[3 * a + 1], x[3 * a + 2]}; }
inline Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
inline Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
inline double dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Covalent radii (bohr) by atomic number to Br; heavier atoms take 1.4 Angstrom.
inline double covalentRadius(std::int32_t z) {
  static constexpr double kAngstrom[36] = {0.0,  0.31, 0.28, 1.28, 0.96, 0.84, 0.76, 0.71, 0.66, 0.57, 0.58, 1.66,
                                           1.41, 1.21, 1.11, 1.07, 1.05, 1.02, 1.06, 2.03, 1.76, 1.70, 1.60, 1.53,
                                           1.39, 1.39, 1.32, 1.26, 1.24, 1.32, 1.22, 1.22, 1.20, 1.19, 1.20, 1.20};
  const double a = z >= 1 && z <= 35 ? kAngstrom[z] : 1.4;
  return a / kBohrToAngstrom;
}

// exp(alpha (r_ref^2 - r^2)) of two atoms r2 bohr^2 apart, alpha and r_ref by the atoms' rows
// (rows past the third take the third's).
inline double lindhWeight(std::int32_t za, std::int32_t zb, double r2) {
  static constexpr double kAlpha[3][3] = {{1.0, 0.3949, 0.3949}, {0.3949, 0.28, 0.28}, {0.3949, 0.28, 0.28}};
  static constexpr double kReference[3][3] = {{1.35, 2.10, 2.53}, {2.10, 2.87, 3.40}, {2.53, 3.40, 3.40}};
  const auto row = [](std::int32_t z) { return z <= 2 ? 0 : z <= 10 ? 1 : 2; };
  const int a = row(za), b = row(zb);
  return std::exp(kAlpha[a][b] * (kReference[a][b] * kReference[a][b] - r2));
}

// The bend at j between u = x_i - x_j and v = x_k - x_j: derivatives for i, j, k.
inline std::array<Vec, 3> bendDerivatives(const Vec& u, const Vec& v) {
  const double lu = std::sqrt(dot(u, u)), lv = std::sqrt(dot(v, v));
  const double c = dot(u, v) / (lu * lv), s = std::sqrt(std::max(1.0e-12, 1.0 - c * c));
  std::array<Vec, 3> b;
  for (int r = 0; r < 3; ++r) {
    b[0][r] = (c * u[r] / lu - v[r] / lv) / (lu * s);
    b[2][r] = (c * v[r] / lv - u[r] / lu) / (lv * s);
    b[1][r] = -b[0][r] - b[2][r];
  }
  return b;
}

// The torsion i-j-k-l with F = x_i - x_j, G = x_j - x_k, H = x_l - x_k (angle from F x G to
// H x G about G): derivatives for i, j, k, l.
inline std::array<Vec, 4> torsionDerivatives(const Vec& F, const Vec& G, const Vec& H) {
  const Vec A = cross(F, G), B = cross(H, G);
  const double aa = std::max(dot(A, A), 1.0e-12), bb = std::max(dot(B, B), 1.0e-12), lg = std::sqrt(dot(G, G));
  const double fg = dot(F, G) / (aa * lg), hg = dot(H, G) / (bb * lg);
  std::array<Vec, 4> b;
  for (int r = 0; r < 3; ++r) {
    const double x = lg / aa * A[r], y = lg / bb * B[r];
    b[0][r] = -x;
    b[3][r] = y;
    b[1][r] = x + fg * A[r] - hg * B[r];
    b[2][r] = -y - fg * A[r] + hg * B[r];
  }
  return b;
}

}  // namespace qv::optimiser::terms
