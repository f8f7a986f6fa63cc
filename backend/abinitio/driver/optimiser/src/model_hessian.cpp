// The model start Hessian: stretches, bends and torsions over every chain of atoms, each force
// constant damped by how far its pairs are beyond their reference length (Lindh's model), summed in
// Cartesians as k b b^T with b the coordinate's Cartesian derivative.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "qv/optimiser/optimiser.h"

#include "coordinate_terms.h"

namespace qv::optimiser {

namespace {

using terms::Vec;
using terms::cross;
using terms::dot;
using terms::sub;

constexpr double kStretch = 0.45, kBend = 0.15, kTorsion = 0.005;
// A pair whose weight is below this adds nothing worth its cost to any coordinate.
constexpr double kPairCutoff = 1.0e-3;
// Bends within 5 degrees of linear take two linear-bend coordinates instead (one angle bends in
// one plane only), and torsions over them are left out.
constexpr double kLinearSine = 0.08715574274765817;  // sin 5 degrees

struct Accumulator {
  std::int32_t n;
  double* H;
  // H += k b b^T over the atoms of one coordinate, b their derivatives.
  template <std::size_t M>
  void add(double k, const std::array<std::int32_t, M>& atoms, const std::array<Vec, M>& b) const {
    for (std::size_t p = 0; p < M; ++p)
      for (std::size_t q = 0; q < M; ++q)
        for (int r = 0; r < 3; ++r)
          for (int c = 0; c < 3; ++c)
            H[(3 * atoms[p] + r) + static_cast<std::int64_t>(3 * atoms[q] + c) * n] += k * b[p][r] * b[q][c];
  }
};

}  // namespace

void modelHessian(std::int32_t natoms, const std::int32_t* atomicNumbers, const double* xyz, double* H) {
  const std::int32_t n = 3 * natoms;
  std::fill(H, H + static_cast<std::int64_t>(n) * n, 0.0);
  const std::size_t N = static_cast<std::size_t>(natoms);
  std::vector<Vec> x(N);
  for (std::size_t i = 0; i < N; ++i) x[i] = {xyz[3 * i], xyz[3 * i + 1], xyz[3 * i + 2]};
  std::vector<double> rho(N * N, 0.0);
  std::vector<std::vector<std::int32_t>> near(N);
  for (std::size_t i = 0; i < N; ++i)
    for (std::size_t j = 0; j < N; ++j) {
      if (i == j) continue;
      const Vec d = sub(x[i], x[j]);
      const double w = terms::lindhWeight(atomicNumbers[i], atomicNumbers[j], dot(d, d));
      rho[i * N + j] = w;
      if (w > kPairCutoff) near[i].push_back(static_cast<std::int32_t>(j));
    }
  const Accumulator acc{n, H};
  auto weight = [&](std::int32_t i, std::int32_t j) { return rho[static_cast<std::size_t>(i) * N + j]; };

  for (std::int32_t i = 0; i < natoms; ++i)
    for (std::int32_t j : near[i]) {
      if (j < i) continue;
      const Vec d = sub(x[i], x[j]);
      const double r = std::sqrt(dot(d, d));
      const Vec u = {d[0] / r, d[1] / r, d[2] / r};
      acc.add<2>(kStretch * weight(i, j), {i, j}, {u, Vec{-u[0], -u[1], -u[2]}});
    }

  bool linear = false;
  // Bend i-j-k at j; near linear, the displacements of i and k across the line in two
  // perpendicular directions.
  for (std::int32_t j = 0; j < natoms; ++j)
    for (std::int32_t i : near[j])
      for (std::int32_t k : near[j]) {
        if (k <= i) continue;
        const double kb = kBend * weight(i, j) * weight(j, k);
        const Vec u = sub(x[i], x[j]), v = sub(x[k], x[j]);
        const double lu = std::sqrt(dot(u, u)), lv = std::sqrt(dot(v, v));
        const double c = dot(u, v) / (lu * lv), s = std::sqrt(std::max(0.0, 1.0 - c * c));
        if (s >= kLinearSine) {
          acc.add<3>(kb, {i, j, k}, terms::bendDerivatives(u, v));
          continue;
        }
        std::array<Vec, 3> b;
        if (c > 0.0) continue;  // i and k on the same side of an end atom j: no bend
        linear = true;
        const Vec line = sub(x[k], x[i]);
        const Vec e = {line[0] / std::sqrt(dot(line, line)), line[1] / std::sqrt(dot(line, line)),
                       line[2] / std::sqrt(dot(line, line))};
        // Any axis not along the line gives the first perpendicular direction.
        const int least = std::fabs(e[0]) <= std::fabs(e[1]) && std::fabs(e[0]) <= std::fabs(e[2]) ? 0
                          : std::fabs(e[1]) <= std::fabs(e[2])                                 ? 1
                                                                                               : 2;
        Vec axis = {0.0, 0.0, 0.0};
        axis[least] = 1.0;
        Vec p = cross(e, axis);
        const double lp = std::sqrt(dot(p, p));
        p = {p[0] / lp, p[1] / lp, p[2] / lp};
        for (const Vec& d : {p, cross(e, p)}) {
          for (int r = 0; r < 3; ++r) {
            b[0][r] = d[r] / lu;
            b[2][r] = d[r] / lv;
            b[1][r] = -b[0][r] - b[2][r];
          }
          acc.add<3>(kb, {i, j, k}, b);
        }
      }

  // Torsion i-j-k-l about j-k, each chain once.
  for (std::int32_t j = 0; j < natoms; ++j)
    for (std::int32_t k : near[j]) {
      if (k <= j) continue;
      const Vec G = sub(x[j], x[k]);
      const double lg = std::sqrt(dot(G, G));
      for (std::int32_t i : near[j]) {
        if (i == k) continue;
        const Vec F = sub(x[i], x[j]), A = cross(F, G);
        const double aa = dot(A, A);
        if (aa < kLinearSine * kLinearSine * dot(F, F) * lg * lg) continue;
        for (std::int32_t l : near[k]) {
          if (l == j || l == i) continue;
          const Vec Hv = sub(x[l], x[k]), B = cross(Hv, G);
          const double bb = dot(B, B);
          if (bb < kLinearSine * kLinearSine * dot(Hv, Hv) * lg * lg) continue;
          acc.add<4>(kTorsion * weight(i, j) * weight(j, k) * weight(k, l), {i, j, k, l},
                     terms::torsionDerivatives(F, G, Hv));
        }
      }
    }
  // Linear bends are free of rigid motion only on an exact line.
  if (linear) projectOutRigidMotion(natoms, n, 0, xyz, H);
}

}  // namespace qv::optimiser
