// The symmetric eigen-solver: Householder reduction, accumulation of the reflections, shifted QR
// sweeps from the bottom up, then a stable ordering of the eigenpairs.
#include "qv/numeric/ssqeig.h"

#include "qv/farray/farray.h"

#include <lapacke.h>

// A program that links no LAPACK of its own leaves the fall-back's dsyev unresolved: the conformer
// search needs it for nothing else, and the threaded BLAS behind it starts a spinning thread per
// core at every start (a second of CPU against a tenth of useful work). Such a program falls back
// on cyclic Jacobi instead.
#pragma weak LAPACKE_dsyev_work

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

using qv::farray::F1;
using qv::farray::F2;

namespace qv::numeric {
namespace {

// Per-thread scratch, and the count and cap that go with it: not reentrant (one diagonalisation
// at a time on a thread). A failed growth
// throws std::bad_alloc; the back end's edge turns that into its memory-failure exit.
struct Scratch {
  std::vector<double> block;  // 5 * capacity + 10 words ("SSQEIG")
  double* array = nullptr;
  int capacity = 0;
  int size = 0;
};
static thread_local Scratch scratch;
// The ordering integers and the copy of the input kept for the dsyev fall-back grow on demand.
static thread_local std::vector<int> orderInts;
static thread_local std::vector<double> inputCopy;
static thread_local std::int64_t fallbacks = 0;
static thread_local int sweepCap = kSsqeigSweepCap;
// The QR iteration never reads the eigenvectors: its rotations are kept in order (column j with
// j + 1, cosine, sine) and applied to them at the end, row range by row range.
struct Rotations {
  std::vector<int> column;
  std::vector<double> c, s;
  void clear() {
    column.clear();
    c.clear();
    s.clear();
  }
};
static thread_local Rotations rotations;

template <class V>
void grow(V& v, std::size_t n) {
  if (v.size() < n) v.resize(n);
}

bool lapackLinked() { return &LAPACKE_dsyev_work != nullptr; }

// dsyev on the saved lower triangle; used when the QR iteration does not deflate within the cap.
void dsyevFallback(int n, F2<double> a, double* w, const std::vector<double>& saved) {
  for (int j = 1; j <= n; ++j)
    for (int i = j; i <= n; ++i) a(i, j) = saved[(i - 1) + std::size_t(j - 1) * n];
  ++fallbacks;
  if (!lapackLinked()) {
    jacobiEigen(n, a.data(), w);
    return;
  }
  std::vector<double> work;
  grow(work, std::size_t(5) * n + 10);
  LAPACKE_dsyev_work(LAPACK_COL_MAJOR, 'V', 'L', n, a.data(), n, w, work.data(),
                     static_cast<lapack_int>(work.size()));
}

// The thresholds of the sweeps (1e-8 on the first rotation, 1e-18 for deflation) are absolute: on
// a matrix whose elements are all small they would drop whole off-diagonal elements and give
// eigenvalues wrong by tens of per cent. Such a matrix is scaled by a power of two to a largest
// element in [1, 2), which is exact, and the eigenvalues are scaled back at the end. Matrices
// with an element of magnitude 1 or more are solved exactly as they come. Returns the exponent.
int scaleToUnit(int n, F2<double> a) {
  double amax = 0.0;
  for (int j = 1; j <= n; ++j)
    for (int i = j; i <= n; ++i) amax = std::max(amax, std::fabs(a(i, j)));
  int binaryScale = 0;
  if (amax > 0.0 && amax < 1.0) {
    int exponent = 0;
    std::frexp(amax, &exponent);
    binaryScale = 1 - exponent;
    for (int j = 1; j <= n; ++j)
      for (int i = j; i <= n; ++i) a(i, j) = std::ldexp(a(i, j), binaryScale);
  }
  return binaryScale;
}

// Householder reduction of the lower triangle to the tridiagonal (d, e); the reflections stay in
// the strict lower triangle.
void householderReduce(int n, F2<double> a, F1<double> e, F1<double> d, F1<double> e2, F1<double> u) {
  d(1) = a(1, 1);
  for (int k = 1; k <= n - 2; ++k) {
    const double g = a(k + 1, k);
    double s = 0.0;
    for (int i = k + 2; i <= n; ++i) s += a(i, k) * a(i, k);
    a(k + 1, k) = 0.0;
    double beta = g;
    if (s > 0.0) {
      const double sgn = g >= 0.0 ? 1.0 : -1.0;
      const double t = s + g * g;
      const double r = std::sqrt(t);
      const double R = sgn / (r + r);
      u(k + 1) = std::sqrt(g * R + 0.5);
      a(k + 1, k) = u(k + 1);
      beta = -sgn * r;
      const double f = R / u(k + 1);
      for (int i = k + 2; i <= n; ++i) {
        u(i) = f * a(i, k);
        a(i, k) = u(i);
      }
      F1<double>& p = e;  // p(j) and then q(j) for j > k live in e's words
      double K = 0.0;
      for (int j = k + 1; j <= n; ++j) {
        double sum = 0.0;
        for (int m = k + 1; m <= j; ++m) sum += a(j, m) * u(m);
        for (int m = j + 1; m <= n; ++m) sum += a(m, j) * u(m);
        p(j) = sum;
        K += sum * u(j);
      }
      for (int j = k + 1; j <= n; ++j) p(j) = p(j) - K * u(j);  // now q
      for (int j = k + 1; j <= n; ++j)
        for (int i = j; i <= n; ++i) a(i, j) = a(i, j) - 2.0 * (u(i) * p(j) + u(j) * p(i));
    }
    e(k) = beta;
    e2(k) = beta * beta;
    d(k + 1) = a(k + 1, k + 1);
  }
  if (n >= 2) {
    e(n - 1) = a(n, n - 1);
    e2(n - 1) = e(n - 1) * e(n - 1);
    d(n) = a(n, n);
  }
}

// The reflections (held in the strict lower triangle) accumulated into Q, in place.
void accumulateReflections(int n, F2<double> a) {
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= j; ++i) a(i, j) = 0.0;
  for (int i = 1; i <= n; ++i) a(i, i) = 1.0;
  for (int k = n - 2; k >= 1; --k) {
    for (int j = k + 2; j <= n; ++j) {
      double t = 0.0;
      for (int m = k + 1; m <= n; ++m) t += a(m, k) * a(m, j);
      t *= 2.0;
      for (int m = k + 1; m <= n; ++m) a(m, j) = a(m, j) - t * a(m, k);
    }
    const double uk1 = a(k + 1, k);
    for (int m = k + 1; m <= n; ++m) a(m, k + 1) = -2.0 * uk1 * a(m, k);
    a(k + 1, k + 1) = a(k + 1, k + 1) + 1.0;
  }
  for (int i = 2; i <= n; ++i) a(i, 1) = 0.0;
}

// One shifted QR sweep over rows 1..M+1 of the tridiagonal; the rotations of Q's columns are kept.
void qrSweep(int M, double sigma, F1<double> e, F1<double> d, F1<double> e2) {
  double q = d(1) - sigma;
  double p = q;
  double c = 1.0;
  double r2 = q * q + e2(1);
  double r = std::sqrt(r2);
  if (std::fabs(r2) < 1.0e-8) r2 = 0.0;
  if (std::fabs(r) < 1.0e-8) r = 0.0;
  for (int j = 1; j <= M; ++j) {
    const double cOld = c;
    double s, s2;
    if (r2 == 0.0) {
      s = 0.0;
      s2 = 0.0;
      c = 1.0;
    } else {
      s = e(j) / r;
      c = p / r;
      s2 = e2(j) / r2;
      rotations.column.push_back(j);
      rotations.c.push_back(c);
      rotations.s.push_back(s);
    }
    const double t = d(j + 1) - sigma;
    const double v = s2 * (q + t);
    d(j) = q + v;
    q = t - v;
    p = t * c - s * cOld * e(j);
    if (j == M) {
      e(j) = s * p;
      e2(j) = s2 * p * p;
      break;
    }
    r2 = p * p + e2(j + 1);
    r = std::sqrt(r2);
    e(j) = s * r;
    e2(j) = s2 * r2;
  }
  d(M + 1) = q;
}

// Shifted QR sweeps until every off-diagonal element deflates; the shifts accumulate in sigmaSum
// and come back on deflation. False when a row needs more than sweepCap sweeps.
bool qrIterate(int n, F1<double> W, F1<double> e, F1<double> d, F1<double> e2) {
  e2(n) = 0.0;
  double sigmaSum = 0.0;
  int M = n;
  for (;;) {
    e(M) = 0.0;
    e2(M) = 0.0;
    M = M - 1;
    if (M == 0) {
      W(1) = d(1) + sigmaSum;
      return true;
    }
    int sweeps = 0;
    while (e2(M) - 1.0e-18 > 0.0) {
      if (++sweeps > sweepCap) return false;
      const double h = d(M) / 2.0 + d(M + 1) / 2.0;
      const double delta = d(M) / 2.0 - d(M + 1) / 2.0;
      const double rho = std::sqrt(delta * delta + e2(M));
      const double lminus = h - rho;
      const double lplus = h + rho;
      const double sigma =
          std::fabs(d(M + 1) - lplus) - std::fabs(d(M + 1) - lminus) >= 0.0 ? lminus : lplus;
      sigmaSum += sigma;
      qrSweep(M, sigma, e, d, e2);
    }
    W(M + 1) = d(M + 1) + sigmaSum;
  }
}

// The rotations R applied to rows [r0, r1) of Q, in the order the sweeps made them (R is the
// caller's: the team's threads have their own, empty, thread_local copies). The rows are rotated
// in a copy of their own when shared: rows of two threads sharing a cache line would pass it to
// and fro on every rotation.
void rotateRows(int n, F2<double> a, const Rotations& R, int r0, int r1, bool shared) {
  const std::int64_t m = r1 - r0;
  if (m <= 0) return;
  std::vector<double> rows;
  double* q = &a(1, 1);
  std::int64_t ld = n;
  if (shared) {
    rows.resize(static_cast<std::size_t>(m * n));
    for (int j = 1; j <= n; ++j)
      for (std::int64_t i = 0; i < m; ++i) rows[static_cast<std::size_t>(i + (j - 1) * m)] = a(r0 + 1 + i, j);
    q = rows.data();
    ld = m;
  } else {
    q += r0;
  }
  const std::size_t count = R.column.size();
  for (std::size_t t = 0; t < count; ++t) {
    const int j = R.column[t];
    const double c = R.c[t], s = R.s[t];
    double* cj = q + static_cast<std::int64_t>(j - 1) * ld;
    double* cj1 = cj + ld;
    for (std::int64_t i = 0; i < m; ++i) {
      const double x = cj[i], y = cj1[i];
      cj[i] = c * x + s * y;
      cj1[i] = c * y - s * x;
    }
  }
  if (shared)
    for (int j = 1; j <= n; ++j)
      for (std::int64_t i = 0; i < m; ++i) a(r0 + 1 + i, j) = rows[static_cast<std::size_t>(i + (j - 1) * m)];
}

// Stable bubble sort of the eigenvalues, then the matching column permutation.
void sortEigenpairs(int n, F2<double> a, F1<double> W, F1<int> at, F1<int> pos, F1<int> order) {
  for (int j = 1; j <= n; ++j) at(j) = pos(j) = order(j) = j;
  for (int c = n - 1; c >= 1; --c)
    for (int j = 1; j <= c; ++j)
      if (W(j) - W(j + 1) > 0.0) {
        std::swap(W(j), W(j + 1));
        std::swap(order(j), order(j + 1));
      }
  for (int j = 1; j <= n - 1; ++j) {
    const int o = order(j);
    const int k = pos(o);
    if (k != j) {
      const int v = at(j);
      at(k) = v;
      pos(v) = k;
      double* cj = &a(1, j);
      double* ck = &a(1, k);
      for (int i = 0; i < n; ++i) std::swap(cj[i], ck[i]);
    }
  }
}

// The solver proper. e, d, e2 and u are 1-based views into the double work array; p and q of
// the reduction share e's words above the current column.
void ssqeig_ab2(int n, double* A, double* w, F1<double> e, F1<double> d, F1<double> e2,
                F1<int> at, F1<int> pos, F1<int> order, F1<double> u, int parts, SsqeigTeam team) {
  if (n < 1) return;
  F2<double> a(A, n, n);
  F1<double> W(w, n);

  grow(inputCopy, std::size_t(n) * n);
  for (int j = 1; j <= n; ++j)
    for (int i = j; i <= n; ++i) inputCopy[(i - 1) + std::size_t(j - 1) * n] = a(i, j);

  const int binaryScale = scaleToUnit(n, a);
  householderReduce(n, a, e, d, e2, u);
  accumulateReflections(n, a);
  rotations.clear();
  if (!qrIterate(n, W, e, d, e2)) {
    rotations.clear();
    dsyevFallback(n, a, w, inputCopy);
    return;
  }
  const Rotations& R = rotations;
  if (parts > 1 && team != nullptr) {
    team(parts, [&](int p) {
      rotateRows(n, a, R, static_cast<int>(static_cast<std::int64_t>(n) * p / parts),
                 static_cast<int>(static_cast<std::int64_t>(n) * (p + 1) / parts), true);
    });
  } else {
    rotateRows(n, a, R, 0, n, false);
  }
  rotations.clear();
  if (binaryScale != 0)
    for (int j = 1; j <= n; ++j) W(j) = std::ldexp(W(j), -binaryScale);
  sortEigenpairs(n, a, W, at, pos, order);
}

}  // namespace

void ssqeig_ab0(int n) {
  const std::int64_t words = 5 * std::int64_t(n > 0 ? n : 0) + 10;
  if (words > INT32_MAX) throw std::bad_alloc();
  std::vector<double> fresh(static_cast<std::size_t>(words));
  scratch.block.swap(fresh);  // nothing refers to the earlier array
  scratch.array = scratch.block.data();
  scratch.size = static_cast<int>(words);
  scratch.capacity = n;
}

namespace {

void ssqeigOn(int n, double* A, double* w, double* work, int parts, SsqeigTeam team) {
  if (n < 1) return;
  grow(orderInts, std::size_t(3) * n);
  F1<double> e(work, n);
  F1<double> d(work + n, n);
  F1<double> e2(work + 2 * std::size_t(n) + 1, n);
  F1<double> u(work + 3 * std::size_t(n) + 2, n);
  F1<int> at(orderInts.data(), n);
  F1<int> pos(orderInts.data() + n, n);
  F1<int> order(orderInts.data() + 2 * std::size_t(n), n);
  ssqeig_ab2(n, A, w, e, d, e2, at, pos, order, u, parts, team);
}

}  // namespace

void ssqeig_ab1(int n, double* A, double* w, double* work) { ssqeigOn(n, A, w, work, 1, nullptr); }

void ssqeig_ab(int n, double* A, double* w) {
  if (n > scratch.capacity) ssqeig_ab0(n);
  ssqeigOn(n, A, w, scratch.array, 1, nullptr);
}

void ssqeig_ab(int n, double* A, double* w, int parts, SsqeigTeam team) {
  if (n > scratch.capacity) ssqeig_ab0(n);
  ssqeigOn(n, A, w, scratch.array, parts, team);
}

void ssqeig2(int n, double* A, double* w) {
  if (n > scratch.capacity) ssqeig_ab0(n);
  if (n < 1) return;
  if (!lapackLinked()) {
    jacobiEigen(n, A, w);
    return;
  }
  // The status of dsyev is not examined: a failed call leaves what LAPACK left.
  LAPACKE_dsyev_work(LAPACK_COL_MAJOR, 'V', 'L', n, A, n, w, scratch.array,
                     static_cast<lapack_int>(scratch.size));
}

void jacobiEigen(int n, double* A, double* w) {
  if (n < 1) return;
  const std::size_t N = static_cast<std::size_t>(n);
  std::vector<double> m(N * N), v(N * N, 0.0);
  for (std::size_t j = 0; j < N; ++j) {
    v[j + N * j] = 1.0;
    for (std::size_t i = j; i < N; ++i) m[i + N * j] = m[j + N * i] = A[i + N * j];
  }
  // Cyclic sweeps of plane rotations until the off-diagonal part is negligible against the whole.
  for (int sweep = 0; sweep < 100; ++sweep) {
    double off = 0.0, all = 0.0;
    for (std::size_t j = 0; j < N; ++j)
      for (std::size_t i = 0; i < N; ++i) (i == j ? all : off) += m[i + N * j] * m[i + N * j];
    if (off <= 1e-32 * (all + off) || off == 0.0) break;
    for (std::size_t p = 0; p + 1 < N; ++p)
      for (std::size_t q = p + 1; q < N; ++q) {
        const double apq = m[p + N * q];
        if (apq == 0.0) continue;
        const double theta = (m[q + N * q] - m[p + N * p]) / (2.0 * apq);
        const double t = (theta >= 0 ? 1.0 : -1.0) / (std::fabs(theta) + std::sqrt(theta * theta + 1.0));
        const double c = 1.0 / std::sqrt(t * t + 1.0), s = t * c;
        for (std::size_t k = 0; k < N; ++k) {  // columns p and q
          const double mkp = m[k + N * p], mkq = m[k + N * q];
          m[k + N * p] = c * mkp - s * mkq;
          m[k + N * q] = s * mkp + c * mkq;
        }
        for (std::size_t k = 0; k < N; ++k) {  // rows p and q
          const double mpk = m[p + N * k], mqk = m[q + N * k];
          m[p + N * k] = c * mpk - s * mqk;
          m[q + N * k] = s * mpk + c * mqk;
        }
        for (std::size_t k = 0; k < N; ++k) {
          const double vkp = v[k + N * p], vkq = v[k + N * q];
          v[k + N * p] = c * vkp - s * vkq;
          v[k + N * q] = s * vkp + c * vkq;
        }
      }
  }
  // Ascending, as dsyev gives them.
  std::vector<std::size_t> order(N);
  for (std::size_t k = 0; k < N; ++k) order[k] = k;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t x, std::size_t y) { return m[x + N * x] < m[y + N * y]; });
  for (std::size_t k = 0; k < N; ++k) {
    w[k] = m[order[k] + N * order[k]];
    for (std::size_t i = 0; i < N; ++i) A[i + N * k] = v[i + N * order[k]];
  }
}

SsqeigScratch ssqeigScratch() {
  return SsqeigScratch{scratch.capacity, scratch.size, scratch.array};
}

std::int64_t ssqeigFallbackCount() { return fallbacks; }

int ssqeigSetSweepCap(int cap) {
  const int old = sweepCap;
  sweepCap = cap;
  return old;
}

}  // namespace qv::numeric
