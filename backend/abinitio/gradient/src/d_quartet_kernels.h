// Derivative terms of a shell quartet holding a d shell, in the factor-table scheme: per primitive
// quartet a table of one-dimensional Rys factors F(i, j, k, l) with an independent power on each
// of the four centres (dgfact), one derivative table per group of positions on one atom built
// from it by a one-step recurrence (dgrys1, dgrys2, dgrys3), and the contraction of both with the
// quartet's density-weighted component list (dgsum). A class descriptor (index ranges, root count,
// block size) drives every step, for the quartet's shells in the order given.
#pragma once

#include <vector>

#include "gradient_shells.h"

namespace qv::gradient {

// Index ranges 0..l[p] of the four positions, the root count n = (sum l + 1)/2 + 1 (one power
// more than the quartet, for the derivative), the block size and the stride of each index in a
// block (l fastest, i slowest).
struct DgClass {
  int l[4];
  int n;
  int bs;
  int stride[4];
};
DgClass dgdesc(int la, int lb, int lc, int ld);

// The canonical classes 7-21 (S S S D ... D D D D, a d shell at position 4): the shape of a class
// number, class 7 for any other value, and the class of four index ranges (0 when they are not a
// canonical pattern).
DgClass dgshape(int cls);
int dgClassOf(int la, int lb, int lc, int ld);

// Most roots (four d shells) and the largest block.
inline constexpr int kDgMaxRoots = 5;
inline constexpr int kDgMaxBlock = 81;
inline constexpr int kDgMaxTable = 3 * kDgMaxRoots * kDgMaxBlock;

// Tables hold 3 n blocks, x blocks for roots 1..n, then y, then z. Each block's origin F(0,0,0,0)
// is stored by the caller (1 in x and y, the root's weight times the quartet prefactor in z);
// dgfact fills the other entries. Per row (d n + r): PQ = (Q - P)_d, PB, PA, QD, QC the
// displacements of the row's direction, b = 2 rho t_r^2; m = -1/(2 eta), h = 1/(2 zeta).
void dgfact(double* F, const double* PQ, const double* PB, const double* PA, const double* QD,
            const double* QC, const double* b, double m, double h, int rows, const DgClass& c);
// The same by class number, rows bs apart.
void dgfact(double* F, const double* PQ, const double* PB, const double* PA, const double* QD,
            const double* QC, const double* b, double m, double h, int rows, int bs, int cls);

// T(e) = c(row) F(e) + sum over positions Y of e_Y v_Y(root) F(e - 1_Y), the derivative of every
// factor about the centres of one derivative set. dgrys1 gives positions 1 and 2 a vector each and
// 3, 4 one together; dgrys2 positions 1, 2 one together and 3, 4 one each; dgrys3 one each.
void dgrys1(const double* F, double* T, const double* c, const double* v1, const double* v2, const double* v3,
            const DgClass& k);
void dgrys2(const double* F, double* T, const double* c, const double* v1, const double* v2, const double* v3,
            const DgClass& k);
void dgrys3(const double* F, double* T, const double* c, const double* v1, const double* v2, const double* v3,
            const double* v4, const DgClass& k);
// By class number (canonical order; another value runs class 7).
void dgrys1(const double* F, double* T, const double* c, const double* v1, const double* v2, const double* v3,
            int cls);
void dgrys2(const double* F, double* T, const double* c, const double* v1, const double* v2, const double* v3,
            int cls);
void dgrys3(const double* F, double* T, const double* c, const double* v1, const double* v2, const double* v3,
            const double* v4, int cls);

// The quartet's Cartesian components (D fastest): the shell components of each, for the density,
// and its entry in the x, y and z blocks.
struct DgList {
  int count = 0;
  std::vector<std::array<int, 4>> comp;
  std::vector<std::array<int, 3>> pos;
};
void dglist(const GradShell& A, const GradShell& B, const GradShell& C, const GradShell& D, const DgClass& k,
            DgList& list);

// The quartet's derivative terms contracted with gamma (one value per component of the list),
// added to dA, dB, dC. Positions on one atom are differentiated together and their sum lands on
// the first of them; positions on the atom of D get nothing here (the caller gives D the negative
// sum, which is then their atom's whole share).
void dgquartet(const GradShell& A, const GradShell& B, const GradShell& C, const GradShell& D,
               const std::vector<PrimPair>& braPairs, const std::vector<PrimPair>& ketPairs, const DgList& list,
               const double* gamma, double dA[3], double dB[3], double dC[3]);

}  // namespace qv::gradient
