// The soft modes of a Hessian and the replacement of its action on them.
#include "soft_modes.h"

#include <algorithm>

#include <cmath>
#include <cstddef>

#include "qv/chem/elements.h"
#include "qv/frequencies/imaginary_modes.h"
#include "qv/numeric/ssqeig.h"

namespace qv::frequencies {

namespace {

// cm-1 per sqrt(hartree / (bohr^2 amu)).
constexpr double kWavenumberPerRootAu = 5140.4871;
// Rigid motions are lifted far above every vibration before the diagonalisation, so that they
// never pass for soft ones.
constexpr double kRigidShift = 100.0;

std::size_t at(std::int32_t i, std::int32_t j, std::int32_t n3) {
  return static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(n3);
}

// Orthonormal mass-weighted translations and rotations about the centre of mass (five for a
// linear molecule), one after another.
std::vector<double> rigidMotions(std::int32_t n, const double* X, const std::vector<double>& m) {
  const std::int32_t n3 = 3 * n;
  double c[3] = {0, 0, 0}, total = 0;
  for (std::int32_t a = 0; a < n; ++a) {
    total += m[a];
    for (int k = 0; k < 3; ++k) c[k] += m[a] * X[3 * a + k];
  }
  for (double& v : c) v /= total;
  std::vector<double> basis;
  for (int kind = 0; kind < 6; ++kind) {
    std::vector<double> v(static_cast<std::size_t>(n3), 0.0);
    for (std::int32_t a = 0; a < n; ++a) {
      const double s = std::sqrt(m[a]);
      const double r[3] = {X[3 * a] - c[0], X[3 * a + 1] - c[1], X[3 * a + 2] - c[2]};
      if (kind < 3) {
        v[3 * a + kind] = s;
      } else {
        // e_k x r
        const int k = kind - 3, k1 = (k + 1) % 3, k2 = (k + 2) % 3;
        v[3 * a + k2] = s * r[k1];
        v[3 * a + k1] = -s * r[k2];
      }
    }
    for (std::size_t b = 0; b < basis.size(); b += static_cast<std::size_t>(n3)) {
      double dot = 0;
      for (std::int32_t i = 0; i < n3; ++i) dot += basis[b + i] * v[i];
      for (std::int32_t i = 0; i < n3; ++i) v[i] -= dot * basis[b + i];
    }
    double norm = 0;
    for (double x : v) norm += x * x;
    norm = std::sqrt(norm);
    if (norm < 1e-6) continue;  // the rotation about a linear molecule's axis
    for (double& x : v) x /= norm;
    basis.insert(basis.end(), v.begin(), v.end());
  }
  return basis;
}

}  // namespace

std::vector<double> modeMasses(std::int32_t n, const std::int32_t* elementNumbers) {
  std::vector<double> m(static_cast<std::size_t>(n));
  for (std::int32_t a = 0; a < n; ++a) {
    const std::int32_t z = elementNumbers[a];
    if (z < 1 || z >= static_cast<std::int32_t>(std::size(chem::elementWeights))) return {};
    m[a] = chem::elementWeights[z];
    if (!(m[a] > 0)) return {};
  }
  return m;
}

namespace {

// The mass-weighted Hessian with the rigid motions projected out and lifted by kRigidShift,
// diagonalised: W its unit eigenvectors by columns, w their eigenvalues.
void projectedModes(std::int32_t n, const double* X, const std::vector<double>& masses, const double* H,
                    std::vector<double>& W, std::vector<double>& w) {
  const std::int32_t n3 = 3 * n;
  const std::vector<double> R = rigidMotions(n, X, masses);
  const std::size_t nr = R.size() / static_cast<std::size_t>(n3);
  auto mass = [&](std::int32_t i) { return masses[static_cast<std::size_t>(i / 3)]; };
  W.assign(static_cast<std::size_t>(n3) * n3, 0.0);
  for (std::int32_t j = 0; j < n3; ++j)
    for (std::int32_t i = 0; i < n3; ++i) W[at(i, j, n3)] = H[at(i, j, n3)] / std::sqrt(mass(i) * mass(j));
  // P W P + shift R R^T, P = 1 - R R^T.
  std::vector<double> RW(nr * n3, 0.0);  // R^T W, nr x n3 by rows
  for (std::size_t r = 0; r < nr; ++r)
    for (std::int32_t j = 0; j < n3; ++j) {
      double s = 0;
      for (std::int32_t i = 0; i < n3; ++i) s += R[r * n3 + i] * W[at(i, j, n3)];
      RW[r * n3 + j] = s;
    }
  std::vector<double> RWR(nr * nr, 0.0);
  for (std::size_t r = 0; r < nr; ++r)
    for (std::size_t t = 0; t < nr; ++t) {
      double s = 0;
      for (std::int32_t j = 0; j < n3; ++j) s += RW[r * n3 + j] * R[t * n3 + j];
      RWR[r * nr + t] = s;
    }
  for (std::int32_t j = 0; j < n3; ++j)
    for (std::int32_t i = 0; i < n3; ++i) {
      double s = W[at(i, j, n3)];
      for (std::size_t r = 0; r < nr; ++r) {
        s -= R[r * n3 + i] * RW[r * n3 + j] + RW[r * n3 + i] * R[r * n3 + j];
        s += kRigidShift * R[r * n3 + i] * R[r * n3 + j];
        for (std::size_t t = 0; t < nr; ++t) s += R[r * n3 + i] * RWR[r * nr + t] * R[t * n3 + j];
      }
      W[at(i, j, n3)] = s;
    }
  w.assign(static_cast<std::size_t>(n3), 0.0);
  numeric::ssqeig2(n3, W.data(), w.data());
}

}  // namespace

std::vector<double> softModes(std::int32_t n, const double* X, const std::vector<double>& masses, const double* H) {
  const std::int32_t n3 = 3 * n;
  if (n < 2 || masses.size() != static_cast<std::size_t>(n)) return {};
  std::vector<double> W, w;
  projectedModes(n, X, masses, H, W, w);
  std::vector<double> soft;
  const double limit = kSoftWavenumber / kWavenumberPerRootAu;
  for (std::int32_t k = 0; k < n3; ++k) {
    if (std::fabs(w[k]) >= limit * limit) continue;
    soft.insert(soft.end(), W.begin() + static_cast<std::ptrdiff_t>(at(0, k, n3)),
                W.begin() + static_cast<std::ptrdiff_t>(at(0, k + 1, n3)));
  }
  return soft;
}

void replaceModeColumns(std::int32_t n, const std::vector<double>& masses, const std::vector<double>& Q,
                        const std::vector<double>& HQ, double* H) {
  const std::int32_t n3 = 3 * n;
  const std::size_t k = Q.size() / static_cast<std::size_t>(n3);
  auto root = [&](std::int32_t i) { return std::sqrt(masses[static_cast<std::size_t>(i / 3)]); };
  // With D = M^-1/2 Q (the Cartesian directions) and B = M^1/2 Q: A = HQ - H D, the error of the
  // old columns; H + A B^T + B A^T - B S B^T, S the symmetric part of D^T A, maps D to HQ.
  std::vector<double> A(HQ), B(Q.size());
  for (std::size_t c = 0; c < k; ++c)
    for (std::int32_t j = 0; j < n3; ++j) {
      const double dj = Q[c * n3 + j] / root(j);
      B[c * n3 + j] = Q[c * n3 + j] * root(j);
      for (std::int32_t i = 0; i < n3; ++i) A[c * n3 + i] -= H[at(i, j, n3)] * dj;
    }
  std::vector<double> S(k * k);
  for (std::size_t a = 0; a < k; ++a)
    for (std::size_t b = 0; b < k; ++b) {
      double s = 0;
      for (std::int32_t i = 0; i < n3; ++i) s += Q[a * n3 + i] / root(i) * A[b * n3 + i];
      S[a * k + b] = s;
    }
  for (std::size_t a = 0; a < k; ++a)
    for (std::size_t b = 0; b < a; ++b) S[a * k + b] = S[b * k + a] = 0.5 * (S[a * k + b] + S[b * k + a]);
  for (std::int32_t j = 0; j < n3; ++j)
    for (std::int32_t i = 0; i < n3; ++i) {
      double d = 0;
      for (std::size_t a = 0; a < k; ++a) {
        d += A[a * n3 + i] * B[a * n3 + j] + B[a * n3 + i] * A[a * n3 + j];
        for (std::size_t b = 0; b < k; ++b) d -= B[a * n3 + i] * S[a * k + b] * B[b * n3 + j];
      }
      H[at(i, j, n3)] += d;
    }
}

std::vector<ImaginaryMode> imaginaryModes(std::int32_t n, const std::int32_t* elementNumbers, const double* X,
                                          const double* H) {
  const std::vector<double> masses = modeMasses(n, elementNumbers);
  if (n < 2 || masses.size() != static_cast<std::size_t>(n)) return {};
  const std::int32_t n3 = 3 * n;
  std::vector<double> W, w;
  projectedModes(n, X, masses, H, W, w);
  const double limit = kImaginaryWavenumber / kWavenumberPerRootAu;
  std::vector<ImaginaryMode> modes;
  for (std::int32_t k = 0; k < n3; ++k) {
    if (w[k] > -limit * limit) continue;
    ImaginaryMode m;
    m.wavenumber = -std::sqrt(-w[k]) * kWavenumberPerRootAu;
    m.direction.assign(static_cast<std::size_t>(n3), 0.0);
    double largest = 0;
    for (std::int32_t a = 0; a < n; ++a) {
      double r2 = 0;
      for (int c = 0; c < 3; ++c) {
        const double d = W[at(3 * a + c, k, n3)] / std::sqrt(masses[a]);
        m.direction[3 * a + c] = d;
        r2 += d * d;
      }
      largest = std::max(largest, std::sqrt(r2));
    }
    if (!(largest > 0)) continue;
    for (double& d : m.direction) d /= largest;
    modes.push_back(std::move(m));
  }
  std::sort(modes.begin(), modes.end(),
            [](const ImaginaryMode& a, const ImaginaryMode& b) { return a.wavenumber < b.wavenumber; });
  return modes;
}

}  // namespace qv::frequencies
