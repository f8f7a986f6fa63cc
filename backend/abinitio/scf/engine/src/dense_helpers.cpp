// The symmetry-blocked orthogonaliser, congruence transform, vector helpers, densities, nuclear
// repulsion and the core guess.
#include "qv/scf/scf_dense.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "qv/farray/farray.h"
#include "qv/fortio/fortio.h"
#include "qv/scf/scf_linalg.h"
#include "qv/numeric/ssqeig.h"

using qv::farray::F2;
using qv::numeric::mxmblk;
using qv::numeric::mxmblkt;
using qv::numeric::unpktri;

namespace qv::scf {

// Works in the symmetry-adapted functions U: W2 becomes U^T S U, of which only the diagonal blocks
// are read, and block j spans a[j]*b[j] functions. Each block's inverse square root goes into X,
// and a last product with U returns to the basis functions. W1, W2 and eig are overwritten. When
// flag comes back 1, X is only partly built and must not be used.
void formsv(std::int32_t n, const double* S, double* W1, double* W2, double* eig, std::int32_t nb,
            const std::int32_t* a, const std::int32_t* b, const double* U, double* X,
            std::int32_t& flag) {
  flag = 0;
  const std::int64_t nn = static_cast<std::int64_t>(n) * n;
  unpktri(n, S, W2);
  mxmblk(n, W1, W2, U);
  mxmblkt(n, W2, U, W1);
  std::fill(X, X + nn, 0.0);
  F2<double> x(X, n, n), w2(W2, n, n);
  std::int64_t off = 0;
  std::vector<double> block;
  for (std::int32_t j = 0; j < nb; ++j) {
    const std::int32_t m = a[j] * b[j];
    if (m <= 0) continue;
    block.resize(static_cast<std::size_t>(m) * m);
    for (std::int64_t c = 0; c < m; ++c)
      for (std::int64_t r = 0; r < m; ++r) block[r + c * m] = w2(off + r + 1, off + c + 1);
    // Polished as inverseSqrtOverlap's: the solver's vectors alone leave X^T S X off the unit matrix by 1e-9
    // over the block's smallest eigenvalue, a floor under the DIIS error and 1e-8 hartree.
    metricEigenpairs(m, block.data(), W1, eig);
    // The test is relative to the block's largest eigenvalue: 1e-13 against 2 gives 5e-14 and is
    // refused. An all-zero block gives 0/0, which no comparison catches, hence the isnan.
    double smin = 100.0, smax = 0.0;
    for (std::int32_t l = 0; l < m; ++l) {
      smin = std::min(smin, eig[l]);
      smax = std::max(smax, eig[l]);
    }
    if (smin / smax < 1e-12 || std::isnan(smin / smax)) {
      flag = 1;
      return;
    }
    // The ratio test has let through only positive eigenvalues, so the root and the division are
    // defined.
    for (std::int32_t l = 0; l < m; ++l) eig[l] = 1.0 / std::sqrt(eig[l]);
    for (std::int64_t i = 0; i < m; ++i)
      for (std::int64_t k = 0; k <= i; ++k) {
        // Element (i, k) of V diag(eig^-1/2) V^T; it is symmetric, so the lower half is computed
        // and mirrored.
        double s = 0.0;
        for (std::int64_t l = 0; l < m; ++l) s += W1[i + l * m] * W1[k + l * m] * eig[l];
        x(off + i + 1, off + k + 1) = s;
        x(off + k + 1, off + i + 1) = s;
      }
    off += m;
  }
  // The product writes into X, so its block-diagonal factor moves to W1 first. The columns of the
  // result stay grouped by block, as the blockwise diagonalisation expects.
  std::copy(X, X + nn, W1);
  mxmblk(n, X, U, W1);
}

// Q <- A^T Q A with W = Q A as the half-way product. Q must be symmetric on entry: the first loop
// reads its columns as rows, and the second computes one triangle and mirrors it.
void matmul3(std::int32_t n, const double* A, double* W, double* Q) {
  const std::int64_t N = n;
  for (std::int64_t j = 0; j < N; ++j)
    for (std::int64_t i = 0; i < N; ++i) {
      double s = 0.0;
      for (std::int64_t k = 0; k < N; ++k) s += Q[k + i * N] * A[k + j * N];
      W[i + j * N] = s;
    }
  for (std::int64_t f = 0; f < N; ++f)
    for (std::int64_t j = 0; j <= f; ++j) {
      double s = 0.0;
      for (std::int64_t k = 0; k < N; ++k) s += A[k + f * N] * W[k + j * N];
      Q[j + f * N] = s;
      Q[f + j * N] = s;
    }
}

void vnorm(std::int32_t n, double& s, const double* x, double* y) {
  double ss = 0.0;
  for (std::int32_t i = 0; i < n; ++i) ss += x[i] * x[i];
  const double norm = std::sqrt(ss);
  s = norm > 0.0 ? 1.0 / norm : 1.0;
  for (std::int32_t i = 0; i < n; ++i) y[i] = s * x[i];
}

// c must not overlap a or b, whose elements are still read after c[0] is written.
void crossProduct(const double* a, const double* b, double* c) {
  c[0] = a[1] * b[2] - a[2] * b[1];
  c[1] = a[2] * b[0] - a[0] * b[2];
  c[2] = a[0] * b[1] - a[1] * b[0];
}

double maxabs(std::int32_t n, const double* x) {
  double m = 0.0;
  for (std::int32_t i = 0; i < n; ++i) m = std::max(m, std::fabs(x[i]));
  return m;
}

// P is packed row by row, j <= i, so pos simply counts up; nocc = 0 gives a zero matrix.
void occupiedDensity(std::int32_t nocc, std::int32_t n, double f, double* P, const double* C) {
  std::int64_t pos = 0;
  for (std::int64_t i = 0; i < n; ++i)
    for (std::int64_t j = 0; j <= i; ++j) {
      double s = 0.0;
      for (std::int64_t k = 0; k < nocc; ++k) s += C[i + k * n] * C[j + k * n];
      P[pos++] = f * s;
    }
}

// Fills P as occupiedDensity does, then replaces it by one with equal fractional occupations if
// the highest occupied level is only partly filled and its occupied part breaks the symmetry. True
// means P was replaced.
bool symmetricDensity(std::int32_t nocc, std::int32_t n, double f, double* P, const double* C,
                      const double* e, const double* S, const std::function<void(double*)>& symmetrise) {
  // Degenerate to the rounding of a symmetrised Fock matrix, far below any two levels' spacing.
  constexpr double kSameLevel = 1.0e-6, kKept = 1.0e-6;
  constexpr std::int32_t kLargestLevel = 5;
  occupiedDensity(nocc, n, f, P, C);
  if (nocc <= 0 || nocc >= n || e == nullptr) return false;
  const double top = e[nocc - 1];
  // [first, end) becomes the level around the highest occupied orbital, each energy compared with
  // top itself so that the window cannot drift. With nocc = 5 and orbitals 3, 4 and 5 (from 0)
  // equal, it is [3, 6).
  std::int32_t first = nocc - 1, end = nocc;
  while (first > 0 && std::fabs(e[first - 1] - top) < kSameLevel) --first;
  while (end < n && std::fabs(e[end] - top) < kSameLevel) ++end;
  // With end = nocc the level is full and the plain density already stands.
  if (end == nocc || end - first > kLargestLevel) return false;
  // The occupied part's density operator, S C C^T S, transforms as the Fock matrix does.
  const std::size_t N = static_cast<std::size_t>(n), K = N * (N + 1) / 2;
  std::vector<double> full(N * N), y(N * static_cast<std::size_t>(nocc - first)), M(K, 0.0);
  unpktri(n, S, full.data());
  for (std::int32_t k = first; k < nocc; ++k)
    for (std::size_t i = 0; i < N; ++i) {
      double s = 0.0;
      for (std::size_t j = 0; j < N; ++j) s += full[i + j * N] * C[j + static_cast<std::size_t>(k) * N];
      y[i + (k - first) * N] = s;
    }
  double largest = 0.0;
  for (std::size_t i = 0, pos = 0; i < N; ++i)
    for (std::size_t j = 0; j <= i; ++j, ++pos) {
      for (std::int32_t k = 0; k < nocc - first; ++k) M[pos] += y[i + k * N] * y[j + k * N];
      largest = std::max(largest, std::fabs(M[pos]));
    }
  // Averaged on a copy, so that the largest change can be measured against M.
  std::vector<double> average(M);
  symmetrise(average.data());
  double moved = 0.0;
  for (std::size_t k = 0; k < K; ++k) moved = std::max(moved, std::fabs(average[k] - M[k]));
  if (moved <= kKept * largest) return false;
  // The level keeps its electrons: f = 2 with two of three orbitals occupied gives 4/3 to each, 4
  // in total as before.
  const double shared = f * static_cast<double>(nocc - first) / static_cast<double>(end - first);
  std::int64_t pos = 0;
  for (std::int64_t i = 0; i < n; ++i)
    for (std::int64_t j = 0; j <= i; ++j) {
      double s = 0.0, level = 0.0;
      for (std::int64_t k = 0; k < first; ++k) s += C[i + k * n] * C[j + k * n];
      for (std::int64_t k = first; k < end; ++k) level += C[i + k * n] * C[j + k * n];
      P[pos++] = f * s + shared * level;
    }
  return true;
}

// Sums the pairs with at least one atom among them: centres from A on are met only as partner j,
// so their mutual repulsion is left out. A = 2, m = 4 takes (0,1), (0,2), (0,3), (1,2), (1,3) but
// not (2,3). With m = A the last atom has no later partner, hence A - 1.
double nuclearRepulsion(std::int32_t A, std::int32_t m, const double* q, const double* R) {
  if (m < A) return 0.0;
  const std::int32_t a = m > A ? A : A - 1;
  double e = 0.0;
  for (std::int32_t i = 0; i < a; ++i)
    for (std::int32_t j = i + 1; j < m; ++j) {
      const double dx = R[3 * i] - R[3 * j], dy = R[3 * i + 1] - R[3 * j + 1],
                   dz = R[3 * i + 2] - R[3 * j + 2];
      e += q[i] * q[j] / std::sqrt(dx * dx + dy * dy + dz * dz);
    }
  return e;
}

namespace {
// The orbitals of a packed start matrix, by symmetry block when the basis is adapted.
void diagonaliseGuess(std::int32_t n, const double* packed, const double* X, double* Cf, double* e, double* W,
                      std::int32_t adapted, std::int32_t nb, const std::int32_t* a, const std::int32_t* b,
                      double* W2) {
  // Cf is both input and output: it takes the unpacked matrix and returns the orbitals.
  unpktri(n, packed, Cf);
  if (adapted & 1)
    diagonaliseFock(n, Cf, X, e, W, W2, nb, a, b);
  else
    diagonaliseFockOneBlock(n, Cf, X, e, W);
}
}  // namespace

void coreGuess(std::int32_t n, const double* H, const double* X, double* Cf, double* e, double* W,
               std::int32_t adapted, std::int32_t nb, const std::int32_t* a, const std::int32_t* b,
               double* W2, std::int32_t printLevel) {
  if (printLevel > 1) {
    fortio::writeRecord(6, "");
    fortio::writeRecord(6, "  Core Guess");
  }
  diagonaliseGuess(n, H, X, Cf, e, W, adapted, nb, a, b, W2);
}

// Off-diagonal elements are 1.75 S(i,j) times the mean of H(i,i) and H(j,j), the diagonal is H's
// own. With S = 0.4 and diagonals -1 and -0.5 the element is 0.875 * 0.4 * -1.5 = -0.525.
void gwhguess(std::int32_t n, const double* H, const double* S, const double* X, double* Cf, double* e, double* W,
              std::int32_t adapted, std::int32_t nb, const std::int32_t* a, const std::int32_t* b, double* W2,
              std::int32_t printLevel) {
  if (printLevel > 1) {
    fortio::writeRecord(6, "");
    fortio::writeRecord(6, "  GWH Guess");
  }
  const std::int64_t K = static_cast<std::int64_t>(n) * (n + 1) / 2;
  std::vector<double> F(static_cast<std::size_t>(K));
  // Packed row by row: element (i, j), j <= i, at i(i+1)/2 + j.
  auto diag = [H](std::int64_t i) { return H[i * (i + 1) / 2 + i]; };
  for (std::int64_t i = 0; i < n; ++i)
    for (std::int64_t j = 0; j <= i; ++j) {
      const std::int64_t k = i * (i + 1) / 2 + j;
      F[static_cast<std::size_t>(k)] = i == j ? H[k] : 0.875 * S[k] * (diag(i) + diag(j));
    }
  diagonaliseGuess(n, F.data(), X, Cf, e, W, adapted, nb, a, b, W2);
}

}  // namespace qv
