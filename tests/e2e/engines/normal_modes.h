// Harmonic wavenumbers and IR intensities of a Cartesian Hessian, the way the tests read an
// engine's results: mass-weighted, translations and rotations about the centre of mass projected
// out, the 3n - 6 (3n - 5) largest in ascending order; intensities 975.12 |d mu / d Q|^2 (km/mol)
// from dipole derivatives in au (3 per coordinate). And the stored psi4 values they are checked
// against.
#pragma once

#include <algorithm>
#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "qv/symmetry/symmetry.h"

namespace kelvotest {

// psi4 run directly on the engine tests' jobs (tests/reference/engines).
struct EngineReference {
  const char* program;
  const char* words;
  const char* molecule;
  double energy;
  std::vector<double> bohr, charges, hessianLower, dipoleDerivatives;
};

inline const EngineReference kReference[] = {
#include "psi4_engine_reference.inc"
};

inline const EngineReference& referenceOf(const char* words, const char* molecule) {
  for (const EngineReference& r : kReference)
    if (std::string(r.words) == words && std::string(r.molecule) == molecule) return r;
  return kReference[0];
}

inline std::vector<double> fullFromLower(const std::vector<double>& lower, int n3) {
  std::vector<double> h(static_cast<std::size_t>(n3) * n3);
  std::size_t k = 0;
  for (int i = 0; i < n3; ++i)
    for (int j = 0; j <= i; ++j) h[static_cast<std::size_t>(i) * n3 + j] = h[static_cast<std::size_t>(j) * n3 + i] = lower[k++];
  return h;
}

struct NormalModes {
  std::vector<double> wavenumbers, intensities;
};

inline NormalModes normalModes(const std::vector<double>& H, const std::vector<double>& xyz,
                               const std::vector<double>& m, const std::vector<double>& dipoleDerivatives = {}) {
  const int n = static_cast<int>(m.size()), n3 = 3 * n;
  double com[3] = {0, 0, 0}, total = 0;
  for (int i = 0; i < n; ++i) {
    total += m[i];
    for (int c = 0; c < 3; ++c) com[c] += m[i] * xyz[3 * i + c];
  }
  for (double& c : com) c /= total;
  std::vector<std::vector<double>> basis;
  for (int k = 0; k < 6; ++k) {
    std::vector<double> v(n3, 0.0);
    for (int i = 0; i < n; ++i) {
      const double s = std::sqrt(m[i]);
      const double r[3] = {xyz[3 * i] - com[0], xyz[3 * i + 1] - com[1], xyz[3 * i + 2] - com[2]};
      if (k < 3) {
        v[3 * i + k] = s;
      } else {
        const int a = k - 3, b = (a + 1) % 3, c = (a + 2) % 3;
        v[3 * i + b] = -s * r[c];
        v[3 * i + c] = s * r[b];
      }
    }
    for (const auto& u : basis) {
      double d = 0;
      for (int j = 0; j < n3; ++j) d += u[j] * v[j];
      for (int j = 0; j < n3; ++j) v[j] -= d * u[j];
    }
    double norm = 0;
    for (double x : v) norm += x * x;
    if (norm < 1e-10) continue;
    for (double& x : v) x /= std::sqrt(norm);
    basis.push_back(v);
  }
  std::vector<double> P(static_cast<std::size_t>(n3) * n3, 0.0), M(P.size()), A(P.size());
  for (int i = 0; i < n3; ++i) {
    P[i + i * n3] = 1.0;
    for (const auto& u : basis)
      for (int j = 0; j < n3; ++j) P[i + j * n3] -= u[i] * u[j];
  }
  for (int i = 0; i < n3; ++i)
    for (int j = 0; j < n3; ++j) M[i + j * n3] = H[i + j * n3] / std::sqrt(m[i / 3] * m[j / 3]);
  for (int i = 0; i < n3; ++i)
    for (int j = 0; j < n3; ++j) {
      double s = 0;
      for (int k = 0; k < n3; ++k)
        for (int l = 0; l < n3; ++l) s += P[i + k * n3] * M[k + l * n3] * P[l + j * n3];
      A[i + j * n3] = s;
    }
  std::vector<double> eig(n3), vec(static_cast<std::size_t>(n3) * n3);
  qv::symmetry::jacobi(n3, A.data(), eig.data(), vec.data(), n3, n3, 0);
  std::vector<int> order(n3);
  std::iota(order.begin(), order.end(), 0);
  // The projected translations and rotations are the eigenvalues nearest zero (a saddle point's
  // imaginary mode lies below them), the modes the rest by value.
  std::sort(order.begin(), order.end(), [&](int a, int b) { return std::fabs(eig[a]) < std::fabs(eig[b]); });
  std::sort(order.begin() + static_cast<long>(basis.size()), order.end(), [&](int a, int b) { return eig[a] < eig[b]; });
  const double toWavenumber = 5140.4871;  // sqrt(hartree / (bohr^2 amu)) in cm-1
  NormalModes out;
  for (int k = static_cast<int>(basis.size()); k < n3; ++k) {
    const int e = order[k];
    out.wavenumbers.push_back(std::copysign(std::sqrt(std::fabs(eig[e])), eig[e]) * toWavenumber);
    if (dipoleDerivatives.empty()) continue;
    double mu[3] = {0, 0, 0};
    for (int i = 0; i < n3; ++i)
      for (int c = 0; c < 3; ++c) mu[c] += dipoleDerivatives[3 * i + c] * vec[i + e * n3] / std::sqrt(m[i / 3]);
    out.intensities.push_back(975.12 * (mu[0] * mu[0] + mu[1] * mu[1] + mu[2] * mu[2]));
  }
  return out;
}

}  // namespace kelvotest
