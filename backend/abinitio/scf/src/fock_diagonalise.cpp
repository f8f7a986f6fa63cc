// The symmetric orthogonaliser S^(-1/2) and the diagonalisation of Fock-type matrices.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "qv/farray/farray.h"
#include "qv/fortio/fortio.h"
#include "qv/scf/scf_linalg.h"
#include "qv/numeric/ssqeig.h"

namespace qv {

void formv(std::int32_t n, const double* S, double* X, double* W, double* eig, std::int32_t& flag) {
  flag = 0;
  unpktri(n, S, W);
  ssqeig_ab(n, W, eig);
  double smin = 100.0, smax = 0.0;
  for (std::int32_t l = 0; l < n; ++l) {
    smin = std::min(smin, eig[l]);
    smax = std::max(smax, eig[l]);
  }
  if (!(smin / smax >= 1e-12)) {
    fortio::writeRecord(6, "");
    fortio::writeRecord(6, "  Numerical instability detected in FORMV: ");
    flag = 1;
  }
  for (std::int32_t l = 0; l < n; ++l) eig[l] = 1.0 / std::sqrt(eig[l]);
  F2<double> x(X, n, n), v(W, n, n);
  for (std::int32_t i = 1; i <= n; ++i)
    for (std::int32_t j = 1; j <= i; ++j) {
      double s = 0.0;
      for (std::int32_t l = 1; l <= n; ++l) s += v(i, l) * v(j, l) * eig[l - 1];
      x(i, j) = x(j, i) = s;
    }
}

void eigsort(std::int32_t n, double* e, double* Cmo) {
  const std::int64_t nn = n;
  for (std::int64_t i = 0; i + 1 < nn; ++i)
    for (std::int64_t j = i + 1; j < nn; ++j)
      if (e[i] > e[j]) {
        std::swap(e[i], e[j]);
        std::swap_ranges(Cmo + i * nn, Cmo + (i + 1) * nn, Cmo + j * nn);
      }
}

void fockdiag(std::int32_t n, double* F, const double* X, double* e, double* W, double* /*W2*/, std::int32_t nb,
              const std::int32_t* a, const std::int32_t* b) {
  const std::int64_t nn = n;
  mxmblk(n, W, F, X);
  mxmblkt(n, F, X, W);
  F2<double> f(F, n, n);
  std::int64_t off = 0;
  for (std::int32_t j = 0; j < nb; ++j) {
    const std::int64_t m = static_cast<std::int64_t>(a[j]) * b[j];
    if (m == 0) continue;
    F2<double> w(W, m, m);
    for (std::int64_t c = 1; c <= m; ++c)
      for (std::int64_t r = 1; r <= m; ++r) w(r, c) = f(off + r, off + c);
    ssqeig_ab(static_cast<int>(m), W, e + off);
    for (std::int64_t c = 1; c <= m; ++c)
      for (std::int64_t r = 1; r <= m; ++r) f(off + r, off + c) = w(r, c);
    off += m;
  }
  std::memcpy(W, F, sizeof(double) * static_cast<std::size_t>(nn * nn));
  mxmblk(n, F, X, W);
  eigsort(n, e, F);
}

void fockdiag2(std::int32_t n, double* F, const double* X, double* e, double* W) {
  F2<double> f(F, n, n), x(const_cast<double*>(X), n, n), w(W, n, n);
  auto dot = [n](const double* u, const double* v) {
    double s = 0.0;
    for (std::int32_t k = 0; k < n; ++k) s += u[k] * v[k];
    return s;
  };
  for (std::int32_t j = 1; j <= n; ++j)
    for (std::int32_t k = 1; k <= n; ++k) w(j, k) = dot(f.col(j).data(), x.col(k).data());
  for (std::int32_t i = 1; i <= n; ++i)
    for (std::int32_t j = 1; j <= i; ++j) f(i, j) = f(j, i) = dot(x.col(i).data(), w.col(j).data());
  ssqeig_ab(n, F, e);
  std::memcpy(W, F, sizeof(double) * static_cast<std::size_t>(n) * n);
  for (std::int32_t t = 1; t <= n; ++t)
    for (std::int32_t i = 1; i <= n; ++i) f(i, t) = dot(x.col(i).data(), w.col(t).data());
}

}  // namespace qv
