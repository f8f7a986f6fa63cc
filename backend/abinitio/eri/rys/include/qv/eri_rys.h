// Rys-quadrature quartet kernels of the classes with D shells that work in the molecular frame
// (7 SSSD, 8 SSLD, 13 SSDD, 14 SLDD, 15 SDSD, 16 SDLD, 17 LLDD, 18 LDLD, 19 SDDD, 20 LDDD, 21 DDDD),
// and the class-20 accumulation step.
//
// Every kernel receives the quartet reversed: its shell 1 is the canonical fourth shell, its shell 4
// the first. Per shell: primitive count, exponents and coefficient records from the shell's first
// primitive; then the four centres; the integral multiplier s; the pair-factor matrix pairfac
// (leading dimension pairld, over all primitives of the molecule) and the shells' offsets into it.
// Flags are -1 (true) or 0; bit 0 is tested. The block holds every contracted integral, shell 4's
// component fastest: (j1 j2 | j3 j4) at j4 + m4 (j3 + m3 (j2 + m2 j1)), 0-based. Components: S s;
// L s x y z; D xx yy zz xy xz yz, all six with the one d coefficient (no per-component factor).
// A kernel sets every element of its block on every call. Kernels are not reentrant.
#pragma once

#include <cstdint>

#include "qv/basis_set.h"

namespace qv {

#define QV_RYS_SHELLS                                                                           \
  double *block, int nprim1, const double *expo1, const PrimCoefRecord *coef1, int nprim2,        \
      const double *expo2, const PrimCoefRecord *coef2, int nprim3, const double *expo3,          \
      const PrimCoefRecord *coef3, int nprim4, const double *expo4, const PrimCoefRecord *coef4,  \
      const double *cen1, const double *cen2, const double *cen3, const double *cen4, double s,   \
      int pairld, const double *pairfac, int poff1, int poff2, int poff3, int poff4
#define QV_RYS_SCREEN double wbra, double wket, double cutpair, double cutquart

void eriSSSD(QV_RYS_SHELLS, QV_RYS_SCREEN);                // class 7,  (D S|S S), 6
void eriSSLD(QV_RYS_SHELLS, QV_RYS_SCREEN);                // class 8,  (D L|S S), 24
void eriSSDD(QV_RYS_SHELLS, int same12, QV_RYS_SCREEN);    // class 13, (D D|S S), 36
void eriSLDD(QV_RYS_SHELLS, int same12, QV_RYS_SCREEN);    // class 14, (D D|L S), 144
void eriSDSD(QV_RYS_SHELLS, int samepair, QV_RYS_SCREEN);  // class 15, (D S|D S), 36
void eriSDLD(QV_RYS_SHELLS, QV_RYS_SCREEN);                // class 16, (D L|D S), 144
void eriLLDD(QV_RYS_SHELLS, int same12, int same34, QV_RYS_SCREEN);  // class 17, (D D|L L), 576
void eriLDLD(QV_RYS_SHELLS, int samepair, QV_RYS_SCREEN);  // class 18, (D L|D L), 576
void eriSDDD(QV_RYS_SHELLS, int same12, QV_RYS_SCREEN);    // class 19, (D D|D S), 216
void eriLDDD(QV_RYS_SHELLS, int same12, QV_RYS_SCREEN);    // class 20, (D D|D L), 864
// class 21, (D D|D D), 1296: no weights or cut-offs; pairs and quartets whose Gaussian exponent
// argument exceeds 30 are dropped.
void eriDDDD(QV_RYS_SHELLS, int same12, int same34, int samepair);

#undef QV_RYS_SHELLS
#undef QV_RYS_SCREEN

// One root of class 20: adds X(mx) Y(my) Z(mz) to each of the 504 accumulator elements (a b c d) at
// a + 4b + 24c + 144d with c <= d (a the L component, b c d the D components of the canonical
// shells 1..4). Entry m = 27 e1 + 9 e2 + 3 e3 + e4 of the powers along the axis, table entry m at
// X[m - 1]; X(0) = Y(0) = 1 and Z(0) = W; X(1), Y(1), X(3), Y(3) are taken from x1, y1, x3, y3.
void rysacc20(double* acc, const double* X, const double* Y, const double* Z, double x1, double y1,
              double x3, double y3, double W);

}  // namespace qv
