// Primitive-quartet integrals over s and p functions in the local axes of a quartet, from the
// auxiliary integrals [0]^(m) = base[m], by the Obara-Saika vertical recurrence and the transfer
// to the second centre of each pair. Shared by the kernels of classes 2 to 6, which do their
// own screening, Boys function and coefficients.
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

// out[i4 + n4 (i3 + n3 (i2 + n2 i1))] for the components of the four shells (n = 1 or 4).
void slPrimitiveIntegrals(const SlPrimitive& q, double* out);

// Turns every p index of a block from local to molecular components: molecular j =
// sum_i rot(i, j) local i. n[k] is the component count of shell k (shell 4 fastest); only
// shells with 4 (s, x, y, z) are turned.
void rotatePIndices(const double* rot, const int n[4], double* block);

}  // namespace qv::eri_detail
