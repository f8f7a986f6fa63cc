// Energy, RMS density change, damping, DIIS and <S**2> of the SCF iterations.
#include "qv/scf/scf_convergence.h"

#include <cmath>

#include "qv/farray/farray.h"
#include "qv/fortio/fortio.h"
#include "qv/common/job_stop.h"
#include "qv/scf/scf_linalg.h"
#include "qv/scf/direct_fock.h"
#include "qv/scf/team.h"

using qv::common::jobStop;
using qv::farray::F2;
using qv::numeric::matinv;
using qv::numeric::mxmblk;
using qv::numeric::mxmblkColumns;
using qv::numeric::mxmblkt;
using qv::numeric::mxmblktColumns;
using qv::numeric::unpktri;

namespace qv::scf {

double elecener(std::int32_t n, const double* H, const double* F, const double* P,
                const std::int64_t* packIndex) {
  const std::int64_t d = static_cast<std::int64_t>(n) * (n + 1) / 2;
  double e = 0.0;
  for (std::int64_t k = 0; k < d; ++k) e += (H[k] + F[k]) * P[k];
  double diag = 0.0;
  for (std::int64_t i = 0; i < n; ++i) {
    const std::int64_t ii = packIndex[i + i * n] - 1;
    diag += (H[ii] + F[ii]) * P[ii];
  }
  return e - 0.5 * diag;
}

double rmsdens(std::int64_t len, const double* A, const double* B) {
  double s = 0.0;
  for (std::int64_t k = 0; k < len; ++k) {
    const double t = A[k] - B[k];
    s += t * t;
  }
  return std::sqrt(s / static_cast<double>(len));
}

void dampdens(std::int64_t len, double f, double* Pnew, const double* Pold) {
  for (std::int64_t k = 0; k < len; ++k) Pnew[k] += f * (Pold[k] - Pnew[k]);
}

namespace {

double dot(std::int64_t len, const double* a, const double* b) {
  double s = 0.0;
  for (std::int64_t k = 0; k < len; ++k) s += a[k] * b[k];
  return s;
}

// The error S P F - F P S of one spin. Its largest element (in the atomic basis, the figure the
// iterations print) is returned; e receives the lower triangle, column by column, of X^T (S P F -
// F P S) X. In the atomic basis the small eigenvalues of S let a few directions dominate the DIIS
// system and the extrapolation stalls; in the orthonormal basis of X every direction counts alike.
// W: four n x n work matrices.
double errorVector(std::int32_t n, const double* F, const double* P, const double* S, const double* X,
                   double* W, double* e, int threads) {
  const std::int64_t nn = static_cast<std::int64_t>(n) * n;
  double* W1 = W;
  double* W2 = W + nn;
  double* W3 = W + 2 * nn;
  double* W4 = W + 3 * nn;
  // The products are shared by the Fock build's threads, column by column: the same bits.
  const int parts = productParts(n, threads);
  auto product = [&](auto columns, double* R, const double* A, const double* B) {
    runTeam(parts, [&](int p) {
      const ColumnRange r = columnRange(n, parts, p);
      columns(n, R, A, B, r.begin, r.end);
    });
  };
  unpktri(n, P, W1);
  unpktri(n, S, W2);
  product(mxmblkColumns, W3, W1, W2);   // P S
  unpktri(n, F, W1);
  product(mxmblkColumns, W4, W1, W3);   // F P S
  product(mxmblktColumns, W2, W3, W1);  // (P S)^T F = S P F
  double emax = 0.0;
  for (std::int64_t t = 0; t < nn; ++t) {
    W2[t] -= W4[t];
    emax = std::fmax(emax, std::fabs(W2[t]));
  }
  product(mxmblkColumns, W1, W2, X);   // e X
  product(mxmblktColumns, W3, X, W1);  // X^T e X
  std::int64_t pos = 0;
  for (std::int64_t j = 0; j < n; ++j)
    for (std::int64_t i = j; i < n; ++i) e[pos++] = W3[i + j * n];
  return emax;
}

[[noreturn]] void diisFailure() {
  fortio::writeRecord(6, "");
  fortio::writeRecord(6, "  Error in DIIS.  Matrix cannot be inverted");
  fortio::writeRecord(6, "");
  jobStop(1);
}

// Steps 5 to 7 of a DIIS call over slots of len doubles: the newest row of B, the solve and the
// coefficients c[0..m-1], oldest retained vector first.
void diisCoefficients(std::int32_t k, const double* Ehist, std::int64_t len, double* Bm,
                      double* c) {
  F2<double> B(Bm, kDiisDim, kDiisDim);
  auto slotOf = [](std::int64_t step) { return static_cast<int>(((step - 1) % kDiisSlots) + 1); };
  const double* ek = Ehist + (slotOf(k) - 1) * len;
  if (k <= kDiisSlots) {
    B(1, 1) = 0.0;
    B(k + 1, 1) = -1.0;
    for (std::int32_t j = 1; j <= k; ++j) B(k + 1, j + 1) = 2.0 * dot(len, Ehist + (j - 1) * len, ek);
  } else {
    for (int c2 = 2; c2 <= 10; ++c2)
      for (int r = c2; r <= 10; ++r) B(r, c2) = B(r + 1, c2 + 1);
    for (int j = 1; j <= kDiisSlots; ++j) {
      const int slot = static_cast<int>((k - 11 + j) % kDiisSlots) + 1;
      B(11, j + 1) = 2.0 * dot(len, Ehist + (slot - 1) * len, ek);
    }
  }
  for (int c2 = 1; c2 <= kDiisDim; ++c2)
    for (int r = c2 + 1; r <= kDiisDim; ++r) B(c2, r) = B(r, c2);
  const int m = k < kDiisSlots ? k : kDiisSlots;
  const int dim = m + 1;
  double A[kDiisDim * kDiisDim];
  // The error block is solved scaled by its largest diagonal element: near convergence its
  // products are far below the border's 1, and the coefficients do not depend on the scale.
  double scale = 0.0;
  for (int i = 2; i <= dim; ++i) scale = std::fmax(scale, B(i, i));
  scale = scale > 0.0 ? 1.0 / scale : 1.0;
  for (int j = 1; j <= dim; ++j)
    for (int i = 1; i <= dim; ++i) A[(i - 1) + (j - 1) * dim] = i > 1 && j > 1 ? B(i, j) * scale : B(i, j);
  std::int32_t L[kDiisDim], M[kDiisDim];
  double D = 0.0;
  matinv(A, dim, D, L, M);
  if (D == 0.0) diisFailure();
  for (int i = 1; i <= m; ++i) c[i - 1] = -A[i];  // -B^-1(i+1, 1)
}

// Slot of the i-th coefficient (1-based, oldest first) at step k.
int coefficientSlot(std::int32_t k, int i) {
  if (k <= kDiisSlots) return i;
  return static_cast<int>((i + (k % kDiisSlots) - 1) % kDiisSlots) + 1;
}


}  // namespace

void diisrhf(const double* F, double* Fhist, std::int32_t& k, std::int32_t n, const double* P,
             const double* S, const double* X, double* W, double* Ehist, double* B, double* Fout, double& emax,
             std::int64_t d, int threads) {
  const int m = k < kDiisSlots ? k : kDiisSlots;
  const int s = static_cast<int>(k % kDiisSlots == 0 ? kDiisSlots : k % kDiisSlots);
  double* fs = Fhist + (s - 1) * d;
  double* es = Ehist + (s - 1) * d;
  for (std::int64_t t = 0; t < d; ++t) {
    fs[t] = F[t];
    Fout[t] = 0.0;
  }
  emax = errorVector(n, F, P, S, X, W, es, threads);
  double c[kDiisSlots];
  diisCoefficients(k, Ehist, d, B, c);
  for (int i = 1; i <= m; ++i) {
    const double* fi = Fhist + (coefficientSlot(k, i) - 1) * d;
    for (std::int64_t t = 0; t < d; ++t) Fout[t] += c[i - 1] * fi[t];
  }
  ++k;
}

void diisuhf(DiisSpin alpha, DiisSpin beta, double* Fhist, std::int32_t& k, std::int32_t n, const double* S,
             const double* X, double* W, double* Ehist, double* B, double& emax, std::int64_t d, int threads) {
  const double *Fa = alpha.F, *Fb = beta.F, *Pa = alpha.P, *Pb = beta.P;
  double *Faout = alpha.Fout, *Fbout = beta.Fout;
  const int m = k < kDiisSlots ? k : kDiisSlots;
  const int s = static_cast<int>(k % kDiisSlots == 0 ? kDiisSlots : k % kDiisSlots);
  const std::int64_t len = 2 * d;
  double* fs = Fhist + (s - 1) * len;
  double* es = Ehist + (s - 1) * len;
  for (std::int64_t t = 0; t < d; ++t) {
    fs[t] = Fa[t];
    fs[d + t] = Fb[t];
    Faout[t] = 0.0;
    Fbout[t] = 0.0;
  }
  emax = std::fmax(errorVector(n, Fa, Pa, S, X, W, es, threads), errorVector(n, Fb, Pb, S, X, W, es + d, threads));
  double c[kDiisSlots];
  diisCoefficients(k, Ehist, len, B, c);
  for (int i = 1; i <= m; ++i) {
    const double* fi = Fhist + (coefficientSlot(k, i) - 1) * len;
    for (std::int64_t t = 0; t < d; ++t) {
      Faout[t] += c[i - 1] * fi[t];
      Fbout[t] += c[i - 1] * fi[d + t];
    }
  }
  ++k;
}

double spinsq(std::int32_t Na, std::int32_t Nb, std::int32_t n, const double* Ca, const double* Cb,
              const double* S, double* W1, double* W2) {
  unpktri(n, S, W1);
  mxmblk(n, W2, W1, Cb);
  mxmblkt(n, W1, Ca, W2);
  const double sz = (static_cast<double>(Na) - static_cast<double>(Nb)) / 2.0;
  double ov = 0.0;
  for (std::int64_t i = 0; i < Na; ++i)
    for (std::int64_t j = 0; j < Nb; ++j) {
      const double t = W1[i + j * n];
      ov += t * t;
    }
  return sz * (sz + 1.0) + Nb - ov;
}

}  // namespace qv::scf
