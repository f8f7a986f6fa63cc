// Packed-triangle expansion, blocked matrix products and the Gauss-Jordan inverse.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "qv/farray/farray.h"
#include "qv/numeric/dense_matrix.h"

using qv::farray::F2;

namespace qv::numeric {

void unpktri(std::int32_t n, const double* P, double* A) {
  F2<double> a(A, n, n);
  // Indices count from 1: element (3, 2) comes from P[3 * 2 / 2 + 2 - 1] = P[4]. The 64-bit
  // counters keep i * (i - 1) from overflowing 32 bits, which would happen beyond i = 46341.
  for (std::int64_t i = 1; i <= n; ++i)
    for (std::int64_t j = 1; j <= i; ++j) a(i, j) = a(j, i) = P[i * (i - 1) / 2 + j - 1];
}

void mxmblk(std::int32_t n, double* R, const double* A, const double* B) { mxmblkColumns(n, R, A, B, 0, n); }

void mxmblkColumns(std::int32_t n, double* R, const double* A, const double* B, std::int32_t jBegin,
                   std::int32_t jEnd) {
  // A block of 181 x 181 doubles takes 262088 bytes, just under 256 KiB.
  constexpr std::int64_t kBlock = 181;
  const std::int64_t nn = n;
  if (jEnd <= jBegin) return;
  // The loops below only add to R, so the requested columns must start at zero. Other columns are
  // left untouched, which lets threads work on separate ranges of one product.
  std::memset(R + jBegin * nn, 0, sizeof(double) * static_cast<std::size_t>(nn * (jEnd - jBegin)));
  // Each element adds its k terms in ascending k, whatever the blocks and column groups.
  for (std::int64_t j0 = jBegin; j0 < jEnd; j0 += kBlock) {
    const std::int64_t j1 = std::min<std::int64_t>(jEnd, j0 + kBlock);
    // The k blocks must stay outside the i blocks and run upwards, so that an element has received
    // all its terms from lower k before the next block adds more.
    for (std::int64_t k0 = 0; k0 < nn; k0 += kBlock) {
      const std::int64_t k1 = std::min(nn, k0 + kBlock);
      for (std::int64_t i0 = 0; i0 < nn; i0 += kBlock) {
        const std::int64_t i1 = std::min(nn, i0 + kBlock);
        std::int64_t j = j0;
        for (; j + 4 <= j1; j += 4) {
          double* r0 = R + j * nn;
          double* r1 = r0 + nn;
          double* r2 = r1 + nn;
          double* r3 = r2 + nn;
          std::int64_t k = k0;
          for (; k + 4 <= k1; k += 4) {
            const double* a0 = A + k * nn;
            const double* a1 = a0 + nn;
            const double* a2 = a1 + nn;
            const double* a3 = a2 + nn;
            const double b00 = B[k + j * nn], b10 = B[k + 1 + j * nn], b20 = B[k + 2 + j * nn], b30 = B[k + 3 + j * nn];
            const double b01 = B[k + (j + 1) * nn], b11 = B[k + 1 + (j + 1) * nn], b21 = B[k + 2 + (j + 1) * nn],
                         b31 = B[k + 3 + (j + 1) * nn];
            const double b02 = B[k + (j + 2) * nn], b12 = B[k + 1 + (j + 2) * nn], b22 = B[k + 2 + (j + 2) * nn],
                         b32 = B[k + 3 + (j + 2) * nn];
            const double b03 = B[k + (j + 3) * nn], b13 = B[k + 1 + (j + 3) * nn], b23 = B[k + 2 + (j + 3) * nn],
                         b33 = B[k + 3 + (j + 3) * nn];
            for (std::int64_t i = i0; i < i1; ++i) {
              double t0 = r0[i], t1 = r1[i], t2 = r2[i], t3 = r3[i];
              // Four separate additions, not one sum of four products: grouping the products first
              // would round differently from the one-at-a-time loops below, and the bits would
              // then depend on the column range.
              t0 += a0[i] * b00; t0 += a1[i] * b10; t0 += a2[i] * b20; t0 += a3[i] * b30;
              t1 += a0[i] * b01; t1 += a1[i] * b11; t1 += a2[i] * b21; t1 += a3[i] * b31;
              t2 += a0[i] * b02; t2 += a1[i] * b12; t2 += a2[i] * b22; t2 += a3[i] * b32;
              t3 += a0[i] * b03; t3 += a1[i] * b13; t3 += a2[i] * b23; t3 += a3[i] * b33;
              r0[i] = t0; r1[i] = t1; r2[i] = t2; r3[i] = t3;
            }
          }
          // Takes the up to three values of k left in this block, still after the smaller ones.
          for (; k < k1; ++k) {
            const double* ak = A + k * nn;
            for (int c = 0; c < 4; ++c) {
              const double b = B[k + (j + c) * nn];
              double* r = R + (j + c) * nn;
              for (std::int64_t i = i0; i < i1; ++i) r[i] += ak[i] * b;
            }
          }
        }
        // Columns left over from the groups of four, with the same order of k.
        for (; j < j1; ++j) {
          double* r = R + j * nn;
          for (std::int64_t k = k0; k < k1; ++k) {
            const double* ak = A + k * nn;
            const double b = B[k + j * nn];
            for (std::int64_t i = i0; i < i1; ++i) r[i] += ak[i] * b;
          }
        }
      }
    }
  }
}

void mxmblkt(std::int32_t n, double* R, const double* A, const double* B) { mxmblktColumns(n, R, A, B, 0, n); }

// Two columns of A against four of B: eight independent dot products side by side (one alone waits
// on the latency of its additions), each summed from 0.0 in ascending k as a single one is.
void mxmblktColumns(std::int32_t n, double* R, const double* A, const double* B, std::int32_t jBegin,
                    std::int32_t jEnd) {
  const std::int64_t nn = n;
  // NI columns of A against NJ of B, with both counts fixed at compile time. They cannot be
  // deduced from the arguments, hence the explicit operator() calls below.
  auto dots = [&]<int NI, int NJ>(std::int64_t i, std::int64_t j) {
    double s[NI][NJ];
    for (int a = 0; a < NI; ++a)
      for (int b = 0; b < NJ; ++b) s[a][b] = 0.0;
    const double* ai = A + i * nn;
    const double* bj = B + j * nn;
    for (std::int64_t k = 0; k < nn; ++k)
      for (int a = 0; a < NI; ++a)
        for (int b = 0; b < NJ; ++b) s[a][b] += ai[a * nn + k] * bj[b * nn + k];
    // R is written only after the sums are complete and is assigned, not added to, so it needs no
    // clearing.
    for (int a = 0; a < NI; ++a)
      for (int b = 0; b < NJ; ++b) R[(i + a) + (j + b) * nn] = s[a][b];
  };
  std::int64_t j = jBegin;
  // For n = 5 and all columns, j = 0..3 go as a group and j = 4 alone; within each, i runs in
  // pairs (0, 1), (2, 3) and then 4 singly.
  for (; j + 4 <= jEnd; j += 4) {
    std::int64_t i = 0;
    for (; i + 2 <= nn; i += 2) dots.template operator()<2, 4>(i, j);
    if (i < nn) dots.template operator()<1, 4>(i, j);
  }
  for (; j < jEnd; ++j) {
    std::int64_t i = 0;
    for (; i + 2 <= nn; i += 2) dots.template operator()<2, 1>(i, j);
    if (i < nn) dots.template operator()<1, 1>(i, j);
  }
}

// L and M record the row and column of each pivot, so that the interchanges can be undone at the
// end. For n <= 0 nothing is touched and D is 1.
void matinv(double* Ap, std::int32_t n, double& D, std::int32_t* L, std::int32_t* M) {
  D = 1.0;
  if (n <= 0) return;
  F2<double> a(Ap, n, n);
  for (std::int32_t k = 1; k <= n; ++k) {
    double p = a(k, k);
    L[k - 1] = k;
    M[k - 1] = k;
    // Searches the part not yet reduced for the largest magnitude. The strict comparison keeps the
    // first of equal candidates in column-by-column order, and a NaN already in p stays there
    // because comparisons with it are false.
    for (std::int32_t j = k; j <= n; ++j)
      for (std::int32_t i = k; i <= n; ++i)
        if (std::abs(p) < std::abs(a(i, j))) {
          p = a(i, j);
          L[k - 1] = i;
          M[k - 1] = j;
        }
    const std::int32_t r = L[k - 1];
    if (r > k)
      for (std::int32_t c = 1; c <= n; ++c) {
        // Exchanges rows k and r with one sign changed; the column exchange below does the same.
        // The closing loop relies on this sign.
        const double h = -a(k, c);
        a(k, c) = a(r, c);
        a(r, c) = h;
      }
    const std::int32_t s = M[k - 1];
    if (s > k)
      for (std::int32_t q = 1; q <= n; ++q) {
        const double h = -a(q, k);
        a(q, k) = a(q, s);
        a(q, s) = h;
      }
    // Checked before any division by p. On this exit the interchanges made so far are not undone.
    if (p == 0.0 || std::isnan(p)) {
      D = 0.0;
      return;
    }
    // The pivot column is divided by -p first, because the update below needs these scaled factors
    // together with the still unscaled pivot row.
    for (std::int32_t i = 1; i <= n; ++i)
      if (i != k) a(i, k) /= -p;
    for (std::int32_t i = 1; i <= n; ++i) {
      if (i == k) continue;
      for (std::int32_t j = 1; j <= n; ++j)
        if (j != k) a(i, j) = a(i, k) * a(k, j) + a(i, j);
    }
    // Only now may the pivot row be scaled, as the update has finished reading it.
    for (std::int32_t j = 1; j <= n; ++j)
      if (j != k) a(k, j) /= p;
    a(k, k) = 1.0 / p;
  }
  // Undoes the interchanges in reverse order, starting at n - 1 because the last step had a single
  // candidate. Rows and columns trade roles in an inverse, so a recorded row exchange is undone on
  // columns and a column exchange on rows. For diag(2, 4) the first pivot is 4, the reduced matrix
  // is diag(0.25, 0.5), and this loop restores diag(0.5, 0.25).
  for (std::int32_t k = n - 1; k >= 1; --k) {
    const std::int32_t r = L[k - 1];
    if (r > k)
      for (std::int32_t j = 1; j <= n; ++j) {
        const double h = a(j, k);
        a(j, k) = -a(j, r);
        a(j, r) = h;
      }
    const std::int32_t s = M[k - 1];
    if (s > k)
      for (std::int32_t j = 1; j <= n; ++j) {
        const double h = a(k, j);
        a(k, j) = -a(s, j);
        a(s, j) = h;
      }
  }
  D = 1.0;
}

}  // namespace qv::numeric
