// A dihedral-angle term E(phi) over its four atoms: the shared geometry, the gradient and the
// second derivatives, written out.
#pragma once

#include "qv/nonbonded/hess_map.h"

#include <cmath>
#include <cstdint>

namespace qv::energy::detail {

// m += s * (u v^T), 3 x 3 row-major.
inline void addOuter(double* m, double s, const double* u, const double* v) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m[3 * r + c] += s * u[r] * v[c];
}
// m += s * [u]x, the matrix of u x (.).
inline void addCrossMatrix(double* m, double s, const double* u) {
  m[1] -= s * u[2], m[2] += s * u[1];
  m[3] += s * u[2], m[5] -= s * u[0];
  m[6] -= s * u[1], m[7] += s * u[0];
}
inline void cross3(const double* a, const double* b, double* r) {
  r[0] = a[1] * b[2] - a[2] * b[1], r[1] = a[2] * b[0] - a[0] * b[2], r[2] = a[0] * b[1] - a[1] * b[0];
}

// Adds E'' g g^T + E' d2phi (E' = dE, E'' = d2E by phi) for the atoms w[0..3]. phi is a function
// of the bonds b1 = x1 - x0, b2 = x2 - x1, b3 = x3 - x2, with dphi/db1 = -alpha, dphi/db3 = delta
// (alpha = -L A/|A|^2, delta = L B/|B|^2) and dphi/db2 = p12 alpha - p32 delta; its second
// derivatives by bond pair are those of alpha (by b1, b2), delta (by b2, b3) and the projections,
// and b1 with b3 has none (alpha holds no b3). The atoms' blocks are sums of the bond blocks.
// A = b1 x b2, B = b2 x b3 with squares aa, bb; l2 = |b2|^2, p12 = b1.b2 / l2, p32 = b3.b2 / l2.
inline void dihedralHessian(const double* b1, const double* b2, const double* b3, const double* A,
                            const double* B, double aa, double bb, double l2, double p12, double p32,
                            double dE, double d2E, const std::int32_t* w, double* hess,
                            const mm::MmCalcData& cd) {
  const double L = std::sqrt(l2);
  double al[3], de[3];
  for (int c = 0; c < 3; ++c) al[c] = -L * A[c] / aa, de[c] = L * B[c] / bb;
  double b2A[3], Ab1[3], b3B[3], Bb2[3];
  cross3(b2, A, b2A);
  cross3(A, b1, Ab1);
  cross3(b3, B, b3B);
  cross3(B, b2, Bb2);
  // Derivatives by bond vector: alpha by b1, b2; delta by b2, b3 (rows: the component).
  double da1[9] = {}, da2[9] = {}, dd2[9] = {}, dd3[9] = {};
  addCrossMatrix(da1, L / aa, b2);
  addOuter(da1, 2 * L / (aa * aa), A, b2A);
  addOuter(da2, -1 / (aa * L), A, b2);
  addCrossMatrix(da2, -L / aa, b1);
  addOuter(da2, 2 * L / (aa * aa), A, Ab1);
  addOuter(dd2, 1 / (bb * L), B, b2);
  addCrossMatrix(dd2, -L / bb, b3);
  addOuter(dd2, -2 * L / (bb * bb), B, b3B);
  addCrossMatrix(dd3, L / bb, b2);
  addOuter(dd3, -2 * L / (bb * bb), B, Bb2);
  // phi by bond pairs: 11 = -da1, 12 = -da2, 23 = dd2^T, 33 = dd3 and 22 from dphi/db2.
  double h11[9], h12[9], h22[9], h23[9], h33[9];
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) {
      const int k = 3 * r + c;
      const double dp12 = (b1[c] - 2 * p12 * b2[c]) / l2, dp32 = (b3[c] - 2 * p32 * b2[c]) / l2;
      h11[k] = -da1[k];
      h12[k] = -da2[k];
      h23[k] = dd2[3 * c + r];
      h33[k] = dd3[k];
      h22[k] = al[r] * dp12 + p12 * da2[k] - de[r] * dp32 - p32 * dd2[k];
    }
  // By atom: x0 takes -b1, x1 b1 - b2, x2 b2 - b3, x3 b3.
  double g[4][3];
  for (int c = 0; c < 3; ++c) {
    g[0][c] = al[c];
    g[3][c] = de[c];
    g[1][c] = -(1 + p12) * al[c] + p32 * de[c];
    g[2][c] = p12 * al[c] - (1 + p32) * de[c];
  }
  // Blocks of slot pairs p <= q only: the two orders of a pair are one block and its transpose.
  auto put = [&](int p, int q, const double* h) {
    double blk[9];
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) blk[3 * r + c] = d2E * g[p][r] * g[q][c] + dE * h[3 * r + c];
    nonbonded::addHessBlock(hess, cd, w[p], w[q], blk);
  };
  double h[9];
  put(0, 0, h11);
  for (int k = 0; k < 9; ++k) h[k] = h12[k] - h11[k];
  put(0, 1, h);
  for (int k = 0; k < 9; ++k) h[k] = -h12[k];
  put(0, 2, h);
  for (int k = 0; k < 9; ++k) h[k] = 0;
  put(0, 3, h);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      h[3 * r + c] = h11[3 * r + c] - h12[3 * r + c] - h12[3 * c + r] + h22[3 * r + c];
  put(1, 1, h);
  for (int k = 0; k < 9; ++k) h[k] = h12[k] - h22[k] + h23[k];
  put(1, 2, h);
  for (int k = 0; k < 9; ++k) h[k] = -h23[k];
  put(1, 3, h);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c)
      h[3 * r + c] = h22[3 * r + c] - h23[3 * r + c] - h23[3 * c + r] + h33[3 * r + c];
  put(2, 2, h);
  for (int k = 0; k < 9; ++k) h[k] = h23[k] - h33[k];
  put(2, 3, h);
  put(3, 3, h33);
}

// The geometry of the dihedral of atoms w[0..3] (coordinates x, three per atom): bonds b1 = x1 - x0,
// b2 = x2 - x1, b3 = x3 - x2, plane normals A = b1 x b2, B = b2 x b3 and the squares of all five.
// Each term checks the squares against its own limits before it asks for the angle.
struct DihedralFrame {
  double b1[3], b2[3], b3[3], A[3], B[3];
  double aa, bb, l2, n1, n3;
  double L = 0, p12 = 0, p32 = 0;

  DihedralFrame(const double* x, const std::int32_t* w) {
    const double* pi = x + 3 * w[0];
    const double* pj = x + 3 * w[1];
    const double* pk = x + 3 * w[2];
    const double* pl = x + 3 * w[3];
    for (int c = 0; c < 3; ++c) b1[c] = pj[c] - pi[c], b2[c] = pk[c] - pj[c], b3[c] = pl[c] - pk[c];
    cross3(b1, b2, A);
    cross3(b2, b3, B);
    aa = A[0] * A[0] + A[1] * A[1] + A[2] * A[2], bb = B[0] * B[0] + B[1] * B[1] + B[2] * B[2];
    l2 = b2[0] * b2[0] + b2[1] * b2[1] + b2[2] * b2[2];
    n1 = b1[0] * b1[0] + b1[1] * b1[1] + b1[2] * b1[2], n3 = b3[0] * b3[0] + b3[1] * b3[1] + b3[2] * b3[2];
  }

  // cos phi and sin phi.
  void angle(double* c, double* s) {
    L = std::sqrt(l2);
    const double inv = 1 / std::sqrt(aa * bb);
    *c = (A[0] * B[0] + A[1] * B[1] + A[2] * B[2]) * inv;
    *s = L * (A[0] * b3[0] + A[1] * b3[1] + A[2] * b3[2]) * inv;
  }

  // grad += dE dphi/dx (after angle): dphi/dx_i = -L A / |A|^2, dphi/dx_l = L B / |B|^2, the middle
  // atoms from the projections p12, p32 of the outer bonds on the central one.
  void addGradient(double dE, const std::int32_t* w, double* grad) {
    p12 = (b1[0] * b2[0] + b1[1] * b2[1] + b1[2] * b2[2]) / l2;
    p32 = (b3[0] * b2[0] + b3[1] * b2[1] + b3[2] * b2[2]) / l2;
    for (int c = 0; c < 3; ++c) {
      const double gi = -L * A[c] / aa * dE, gl = L * B[c] / bb * dE;
      const double gj = -(1 + p12) * gi + p32 * gl;
      const double gk = p12 * gi - (1 + p32) * gl;
      grad[3 * w[0] + c] += gi;
      grad[3 * w[1] + c] += gj;
      grad[3 * w[2] + c] += gk;
      grad[3 * w[3] + c] += gl;
    }
  }

  // The second derivatives (after addGradient).
  void addHessian(double dE, double d2E, const std::int32_t* w, double* hess,
                  const mm::MmCalcData& cd) const {
    dihedralHessian(b1, b2, b3, A, B, aa, bb, l2, p12, p32, dE, d2E, w, hess, cd);
  }
};

}  // namespace qv::energy::detail
