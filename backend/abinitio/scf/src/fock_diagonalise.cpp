// The symmetric orthogonaliser S^(-1/2) and the diagonalisation of Fock-type matrices.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "qv/farray/farray.h"
#include "qv/fortio/fortio.h"
#include "qv/scf/scf_linalg.h"
#include "qv/numeric/ssqeig.h"
#include "qv/scf/team.h"

using qv::farray::F2;
using qv::numeric::mxmblk;
using qv::numeric::mxmblkt;
using qv::numeric::ssqeig_ab;
using qv::numeric::unpktri;

namespace qv::scf {

// The library solver deflates at an absolute 1e-9 off-diagonal element, so its eigenvectors
// leave X S X off the unit matrix by about 1e-9 over the smallest eigenvalue, which moved SCF
// energies by 1e-8 hartree with the molecule's position. Its vectors U are polished by cyclic
// Jacobi sweeps on U^T M U (nearly diagonal, so the sweeps converge at once), in a fixed order
// and on one thread, so that any thread count gives the same bits.
void metricEigenpairs(std::int32_t n, const double* M, double* W, double* eig) {
  const std::int64_t nn = n;
  std::copy(M, M + nn * nn, W);
  ssqeig_ab(n, W, eig);
  polishEigenpairs(n, M, W, eig);
}

void polishEigenpairs(std::int32_t n, const double* M, double* W, double* eig) {
  const std::int64_t nn = n;
  std::vector<double> su(static_cast<std::size_t>(nn * nn)), a(su.size());
  F2<const double> sf(M, n, n);
  F2<double> u(W, n, n), t(su.data(), n, n), A(a.data(), n, n);
  for (std::int32_t j = 1; j <= n; ++j)
    for (std::int32_t k = 1; k <= n; ++k) {
      const double ukj = u(k, j);
      for (std::int32_t i = 1; i <= n; ++i) t(i, j) += sf(i, k) * ukj;
    }
  for (std::int32_t j = 1; j <= n; ++j)
    for (std::int32_t i = 1; i <= j; ++i) {
      double v = 0.0;
      for (std::int32_t k = 1; k <= n; ++k) v += u(k, i) * t(k, j);
      A(i, j) = A(j, i) = v;
    }
  for (int sweep = 0; sweep < 30; ++sweep) {
    bool rotated = false;
    for (std::int32_t p = 1; p < n; ++p)
      for (std::int32_t q = p + 1; q <= n; ++q) {
        const double apq = A(p, q);
        const double g = 100.0 * std::fabs(apq);
        // Negligible beside both diagonal elements at working precision.
        if (std::fabs(A(p, p)) + g == std::fabs(A(p, p)) && std::fabs(A(q, q)) + g == std::fabs(A(q, q))) {
          A(p, q) = A(q, p) = 0.0;
          continue;
        }
        rotated = true;
        const double theta = (A(q, q) - A(p, p)) / (2.0 * apq);
        const double tn = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(tn * tn + 1.0), sn = tn * c, tau = sn / (1.0 + c);
        A(p, p) -= tn * apq;
        A(q, q) += tn * apq;
        A(p, q) = A(q, p) = 0.0;
        for (std::int32_t r = 1; r <= n; ++r) {
          if (r != p && r != q) {
            const double arp = A(r, p), arq = A(r, q);
            A(r, p) = A(p, r) = arp - sn * (arq + arp * tau);
            A(r, q) = A(q, r) = arq + sn * (arp - arq * tau);
          }
          const double up = u(r, p), uq = u(r, q);
          u(r, p) = up - sn * (uq + up * tau);
          u(r, q) = uq + sn * (up - uq * tau);
        }
      }
    if (!rotated) break;
  }
  for (std::int32_t k = 1; k <= n; ++k) eig[k - 1] = A(k, k);
}

void inverseSqrtOverlap(std::int32_t n, const double* S, double* X, double* W, double* eig,
                        std::int32_t& flag) {
  flag = 0;
  std::vector<double> full(static_cast<std::size_t>(n) * n);
  unpktri(n, S, full.data());
  metricEigenpairs(n, full.data(), W, eig);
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

void diagonaliseFock(std::int32_t n, double* F, const double* X, double* e, double* W, double* /*W2*/,
                     std::int32_t nb, const std::int32_t* a, const std::int32_t* b) {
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
    std::vector<double> block(W, W + m * m);
    ssqeig_ab(static_cast<int>(m), W, e + off);
    polishEigenpairs(static_cast<std::int32_t>(m), block.data(), W, e + off);
    for (std::int64_t c = 1; c <= m; ++c)
      for (std::int64_t r = 1; r <= m; ++r) f(off + r, off + c) = w(r, c);
    off += m;
  }
  std::memcpy(W, F, sizeof(double) * static_cast<std::size_t>(nn * nn));
  mxmblk(n, F, X, W);
  eigsort(n, e, F);
}

namespace {

// Dot products of NU columns u with NV columns v, each summed in index order from 0.0 exactly as
// one dot product alone: the block only runs NU x NV independent sums side by side (one alone is
// bound by the latency of its additions), so every value keeps its bits.
template <int NU, int NV>
inline void dotBlock(std::int32_t n, const double* const* u, const double* const* v, double (&out)[2][4]) {
  double s[NU][NV];
  for (int a = 0; a < NU; ++a)
    for (int b = 0; b < NV; ++b) s[a][b] = 0.0;
  for (std::int32_t k = 0; k < n; ++k)
    for (int a = 0; a < NU; ++a)
      for (int b = 0; b < NV; ++b) s[a][b] += u[a][k] * v[b][k];
  for (int a = 0; a < NU; ++a)
    for (int b = 0; b < NV; ++b) out[a][b] = s[a][b];
}

// store(a, b, dot(U.col(a), V.col(b))) for columns a in aBegin..aEnd and b in 1..n of the n x n
// matrices U and V (column-major); only b <= a when Lower. Each value is the same whatever the range.
template <bool Lower, class Store>
void columnDots(std::int32_t n, const double* U, const double* V, std::int32_t aBegin, std::int32_t aEnd,
                Store store) {
  auto col = [n](const double* M, std::int32_t c) { return M + static_cast<std::int64_t>(c - 1) * n; };
  double out[2][4];
  auto rows = [&]<int NU>(std::int32_t a) {
    const double* u[2] = {col(U, a), NU > 1 ? col(U, a + 1) : nullptr};
    // A pair of columns shares the b of the first; the second's diagonal follows alone.
    const std::int32_t bEnd = Lower ? a : n;
    std::int32_t b = 1;
    for (; b + 3 <= bEnd; b += 4) {
      const double* v[4] = {col(V, b), col(V, b + 1), col(V, b + 2), col(V, b + 3)};
      dotBlock<NU, 4>(n, u, v, out);
      for (int x = 0; x < NU; ++x)
        for (int y = 0; y < 4; ++y) store(a + x, b + y, out[x][y]);
    }
    for (; b <= bEnd; ++b) {
      const double* v[1] = {col(V, b)};
      dotBlock<NU, 1>(n, u, v, out);
      for (int x = 0; x < NU; ++x) store(a + x, b, out[x][0]);
    }
    if (Lower && NU > 1) {
      const double* w[1] = {col(U, a + 1)};
      const double* v[1] = {col(V, a + 1)};
      dotBlock<1, 1>(n, w, v, out);
      store(a + 1, a + 1, out[0][0]);
    }
  };
  std::int32_t a = aBegin;
  for (; a + 1 <= aEnd; a += 2) rows.template operator()<2>(a);
  if (a <= aEnd) rows.template operator()<1>(a);
}

// columnDots over all n columns a, shared by `threads` threads; a triangle is split by area.
template <bool Lower, class Store>
void teamColumnDots(std::int32_t n, const double* U, const double* V, int threads, Store store) {
  const int parts = productParts(n, threads);
  runTeam(parts, [&](int p) {
    std::int32_t b = 0, e = 0;
    if (Lower) {
      auto edge = [&](int q) {
        return static_cast<std::int32_t>(std::lround(n * std::sqrt(static_cast<double>(q) / parts)));
      };
      b = edge(p);
      e = edge(p + 1);
    } else {
      const ColumnRange r = columnRange(n, parts, p);
      b = r.begin;
      e = r.end;
    }
    if (e > b) columnDots<Lower>(n, U, V, b + 1, e, store);
  });
}

}  // namespace

void diagonaliseFockOneBlock(std::int32_t n, double* F, const double* X, double* e, double* W, int threads) {
  F2<double> f(F, n, n), w(W, n, n);
  teamColumnDots<false>(n, F, X, threads, [&](std::int32_t j, std::int32_t k, double v) { w(j, k) = v; });
  teamColumnDots<true>(n, X, W, threads, [&](std::int32_t i, std::int32_t j, double v) { f(i, j) = f(j, i) = v; });
  std::memcpy(W, F, sizeof(double) * static_cast<std::size_t>(n) * n);
  ssqeig_ab(n, F, e, productParts(n, threads), runTeam);
  {
    const std::vector<double> orthogonalFock(W, W + static_cast<std::size_t>(n) * n);
    polishEigenpairs(n, orthogonalFock.data(), F, e);
  }
  std::memcpy(W, F, sizeof(double) * static_cast<std::size_t>(n) * n);
  teamColumnDots<false>(n, X, W, threads, [&](std::int32_t i, std::int32_t t, double v) { f(i, t) = v; });
}

}  // namespace qv::scf
