// Binomial product coefficients of a primitive pair: per direction the coefficients f_k(i, j) of
// (t + PA)^i (t + PB)^j = sum_k f_k t^k, t = x - P_x, for i <= 5, j <= 2. Slots (43 per direction,
// x, y, z one after the other) run over (i, j) with i outer, j inner, (0, 0) left out, and within a
// pair over k = 0 .. i + j - 1, every k for i <= 2, even k only for i >= 3; the leading f = 1 is not
// stored.
#pragma once

namespace qv::gradient {

inline constexpr int kBinSlots = 43;

// Pair class of two shell levels (0 s, 1 L or p, 2 d), either order: s-s 1, s-L 2, s-d 3, L-L 4,
// L-d 5, d-d 6.
int pairClass(int l1, int l2);

// Slot (0-based) of f_k(i, j), or -1 when the coefficient is not stored (k = i + j, odd k for
// i >= 3, outside the ranges).
int binSlot(int i, int j, int k);

// For the class of the lower level lA and the higher lB, writes the slots with j <= lB and
// i <= lA + 3, odd k only for i <= lA + 1, in each direction; other slots are left alone.
void bincoef(const double pa[3], const double pb[3], double binCoef[3 * kBinSlots], int pairClass);

// The overlap factor S(i, j) of one direction, int (x - A)^i (x - B)^j exp(-p (x - P)^2) dx, from
// its table: the sum of the even f_k times the Gaussian moments about P.
double binOverlap(const double* table, int i, int j, double p);

}  // namespace qv::gradient
