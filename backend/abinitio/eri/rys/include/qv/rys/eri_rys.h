// Rys-quadrature quartet kernels of the classes with D shells that work in the molecular frame
// (7 SSSD, 8 SSLD, 13 SSDD, 14 SLDD, 15 SDSD, 16 SDLD, 17 LLDD, 18 LDLD, 19 SDDD, 20 LDDD, 21 DDDD),
// and the class-20 accumulation step.
//
// Argument convention: qv/eri/eri_convention.h. Every kernel receives the quartet reversed (its
// shell 1 is the canonical fourth shell) and takes its identical-shell flags after the screening.
// Components: S s; L s x y z; D xx yy zz xy xz yz, all six with the one d coefficient (no
// per-component factor). A kernel sets every element of its block on every call and multiplies
// every integral by the screening's multiplier once. Kernels are not reentrant.
#pragma once

#include <cstdint>

#include "qv/chem/basis_set.h"
#include "qv/eri/eri_convention.h"

namespace qv::rys {

// Shells 1 and 2 of the quartet are the first pair, 3 and 4 the second; quartet.geo is not read.
// Class, shells in the kernel's order, block size.
// 7, (D S|S S), 6
void eriSSSD(double* block, const eri::ShellQuartet& quartet, const eri::Screening& screening);
// 8, (D L|S S), 24
void eriSSLD(double* block, const eri::ShellQuartet& quartet, const eri::Screening& screening);
// 13, (D D|S S), 36
void eriSSDD(double* block, const eri::ShellQuartet& quartet, const eri::Screening& screening,
             std::int32_t same12);
// 14, (D D|L S), 144
void eriSLDD(double* block, const eri::ShellQuartet& quartet, const eri::Screening& screening,
             std::int32_t same12);
// 15, (D S|D S), 36
void eriSDSD(double* block, const eri::ShellQuartet& quartet, const eri::Screening& screening,
             std::int32_t samepair);
// 16, (D L|D S), 144
void eriSDLD(double* block, const eri::ShellQuartet& quartet, const eri::Screening& screening);
// 17, (D D|L L), 576
void eriLLDD(double* block, const eri::ShellQuartet& quartet, const eri::Screening& screening,
             std::int32_t same12, std::int32_t same34);
// 18, (D L|D L), 576
void eriLDLD(double* block, const eri::ShellQuartet& quartet, const eri::Screening& screening,
             std::int32_t samepair);
// 19, (D D|D S), 216
void eriSDDD(double* block, const eri::ShellQuartet& quartet, const eri::Screening& screening,
             std::int32_t same12);
// 20, (D D|D L), 864
void eriLDDD(double* block, const eri::ShellQuartet& quartet, const eri::Screening& screening,
             std::int32_t same12);
// 21, (D D|D D), 1296: reads only the pair factors and the multiplier of the screening (no weights
// or cut-offs); pairs and quartets whose Gaussian exponent argument exceeds 30 are dropped.
void eriDDDD(double* block, const eri::ShellQuartet& quartet, const eri::Screening& screening,
             std::int32_t same12, std::int32_t same34, std::int32_t samepair);

// One root of class 20: adds X(mx) Y(my) Z(mz) to each of the 504 accumulator elements (a b c d) at
// a + 4b + 24c + 144d with c <= d (a the L component, b c d the D components of the canonical
// shells 1..4). Entry m = 27 e1 + 9 e2 + 3 e3 + e4 of the powers along the axis, table entry m at
// X[m - 1]; X(0) = Y(0) = 1 and Z(0) = W; X(1), Y(1), X(3), Y(3) are taken from x1, y1, x3, y3.
void rysacc20(double* acc, const double* X, const double* Y, const double* Z, double x1, double y1,
              double x3, double y3, double W);

}  // namespace qv::rys
