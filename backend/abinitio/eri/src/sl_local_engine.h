// Integrals over s and p functions in the local axes of a quartet: the Obara-Saika vertical
// recurrence per primitive quartet, from the auxiliary integrals [0]^(m) = base[m], and the
// transfer to the second centre of each pair, which depends only on the centres and so runs once
// per shell quartet on the contracted sums. Shared by the kernels of classes 2 to 6, which do
// their own screening, Boys function and coefficients.
#pragma once

namespace qv::eri_detail {

struct SlPrimitive {
  int lb[4];         // 0 for an S shell, 1 for an L shell (s, x, y, z)
  double PA[3];      // P - A (bra vertical recurrence is on A)
  double AB[3];      // A - B
  double QC[3];      // Q - C (ket vertical recurrence is on C)
  double CD[3];      // C - D
  double WP[3];      // W - P = (rho/zeta)(Q - P)
  double WQ[3];      // W - Q = (rho/eta)(P - Q)
  double oo2z, oo2e, oo2ze;  // 1/(2 zeta), 1/(2 eta), 1/(2 (zeta + eta))
  double roz, roe;           // rho/zeta, rho/eta
  const double* base;        // [0]^(m), m = 0 .. sum of lb
};

// Cartesian triples of total 0..2 in the order 1, x, y, z, xx, yy, zz, xy, xz, yz; those of
// total t are the indices tripleStart(t) .. tripleStart(t + 1) - 1.
constexpr int tripleStart(int t) { return t == 0 ? 0 : t == 1 ? 1 : t == 2 ? 4 : 10; }

// v[f][e] = [e 0 | f 0]^(0) for e up to lb[0] + lb[1] and f up to lb[2] + lb[3].
void slVertical(const SlPrimitive& q, double v[10][10]);

// Contracted sums per coefficient kind: sums[bk][kk][f][e], bk = 2 kind(shell 1) + kind(shell
// 2), kk likewise for shells 3 and 4 (kind 0 the s, 1 the p coefficient). Writes the block
// (component of shell 4 fastest, n = 1 or 4 per shell) by the transfer to B and to D.
void slTransfer(const int lb[4], const double AB[3], const double CD[3],
                const double (*sums)[4][10][10], double* block);

// Turns every p index of a block from local to molecular components: molecular j =
// sum_i rot(i, j) local i. n[k] is the component count of shell k (shell 4 fastest); only
// shells with 4 (s, x, y, z) are turned.
void rotatePIndices(const double* rot, const int n[4], double* block);

}  // namespace qv::eri_detail
