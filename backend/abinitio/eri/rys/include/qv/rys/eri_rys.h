// Rys-quadrature quartet kernels of the classes with D shells that work in the molecular frame
// (7 SSSD, 8 SSLD, 13 SSDD, 14 SLDD, 15 SDSD, 16 SDLD, 17 LLDD, 18 LDLD, 19 SDDD, 20 LDDD, 21 DDDD),
// and the class-20 accumulation step.
//
// Argument convention: qv/eri/eri_convention.h. Every kernel receives the quartet reversed (its shell 1
// is the canonical fourth shell) with the shells' centres, and takes its identical-shell flags
// after the offsets. Components: S s; L s x y z; D xx yy zz xy xz yz, all six with the one d
// coefficient (no per-component factor). A kernel sets every element of its block on every call
// and multiplies every integral by `multiplier` once. Kernels are not reentrant.
#pragma once

#include <cstdint>

#include "qv/chem/basis_set.h"
#include "qv/eri/eri_convention.h"

namespace qv {

// The 24 arguments every kernel of this header starts with (also used by their definitions).
#define QV_RYS_SHELLS                                                                          \
  double *block, std::int32_t nprim1, const double *expo1, const PrimCoefRecord *coef1,         \
      std::int32_t nprim2, const double *expo2, const PrimCoefRecord *coef2,                    \
      std::int32_t nprim3, const double *expo3, const PrimCoefRecord *coef3,                    \
      std::int32_t nprim4, const double *expo4, const PrimCoefRecord *coef4,                    \
      const double *cen1, const double *cen2, const double *cen3, const double *cen4,           \
      double multiplier, std::int32_t pairld, const double *primPairFactor, std::int32_t poff1,  \
      std::int32_t poff2, std::int32_t poff3, std::int32_t poff4
#define QV_RYS_SCREEN double wbra, double wket, double cutpair, double cutquart

void eriSSSD(QV_RYS_SHELLS, QV_RYS_SCREEN);                // class 7,  (D S|S S), 6
void eriSSLD(QV_RYS_SHELLS, QV_RYS_SCREEN);                // class 8,  (D L|S S), 24
void eriSSDD(QV_RYS_SHELLS, std::int32_t same12, QV_RYS_SCREEN);    // class 13, (D D|S S), 36
void eriSLDD(QV_RYS_SHELLS, std::int32_t same12, QV_RYS_SCREEN);    // class 14, (D D|L S), 144
void eriSDSD(QV_RYS_SHELLS, std::int32_t samepair, QV_RYS_SCREEN);  // class 15, (D S|D S), 36
void eriSDLD(QV_RYS_SHELLS, QV_RYS_SCREEN);                // class 16, (D L|D S), 144
void eriLLDD(QV_RYS_SHELLS, std::int32_t same12, std::int32_t same34, QV_RYS_SCREEN);  // class 17, (D D|L L), 576
void eriLDLD(QV_RYS_SHELLS, std::int32_t samepair, QV_RYS_SCREEN);  // class 18, (D L|D L), 576
void eriSDDD(QV_RYS_SHELLS, std::int32_t same12, QV_RYS_SCREEN);    // class 19, (D D|D S), 216
void eriLDDD(QV_RYS_SHELLS, std::int32_t same12, QV_RYS_SCREEN);    // class 20, (D D|D L), 864
// class 21, (D D|D D), 1296: no weights or cut-offs; pairs and quartets whose Gaussian exponent
// argument exceeds 30 are dropped.
void eriDDDD(QV_RYS_SHELLS, std::int32_t same12, std::int32_t same34, std::int32_t samepair);

#undef QV_RYS_SCREEN

// One root of class 20: adds X(mx) Y(my) Z(mz) to each of the 504 accumulator elements (a b c d) at
// a + 4b + 24c + 144d with c <= d (a the L component, b c d the D components of the canonical
// shells 1..4). Entry m = 27 e1 + 9 e2 + 3 e3 + e4 of the powers along the axis, table entry m at
// X[m - 1]; X(0) = Y(0) = 1 and Z(0) = W; X(1), Y(1), X(3), Y(3) are taken from x1, y1, x3, y3.
void rysacc20(double* acc, const double* X, const double* Y, const double* Z, double x1, double y1,
              double x3, double y3, double W);

}  // namespace qv
