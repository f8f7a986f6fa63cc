// What every electron-repulsion kernel shares: shell kinds and component orders, quartet classes
// and block sizes, the local axis system of a quartet, the records a kernel is called with, the
// identical-shell flags and the cut-offs.
//
// Kernel argument convention (all kernels, here and in rys/): (block, quartet, screening[, flags]).
//  - the block is a caller-owned double array; the component of the kernel's shell 4 runs fastest:
//    element (i1 i2 | i3 i4), counted from 0, is block[i4 + m4*(i3 + m3*(i2 + m2*i1))];
//  - the quartet (ShellQuartet) holds the four shells in the kernel's order, each with its
//    primitives, centre and offset into the pair-factor table, and for classes 1 to 6 the local
//    axis system of the four centres;
//  - the screening (Screening) holds the pair-factor table, the integral multiplier, the pair
//    weights and the two cut-offs;
//  - identical-shell flags follow as 32-bit logical words; records are read, never written.
#pragma once

#include <cstdint>

#include "qv/chem/basis_set.h"

namespace qv::eri {

// 2 pi^(5/2), exact to double precision (shared by every kernel).
inline constexpr double kTwoPiToFiveHalves = 34.98683665524972;

// Component counts of S, L and D shells (type codes of ShellRecord).
inline constexpr int kComponents[3] = {1, 4, 6};

// The local axis system of a quartet as pairGeometry returns it. rot(i, j), column-major
// (rot[(i-1) + 3(j-1)]), is the j-th molecular component of local axis i (1 x, 2 y, 3 z): local
// coordinates are rot times (r - A). In the local axes A is the origin, B = (0, 0, rab), C =
// (xc, yc, zc) and D - C = rcd (sinang, 0, cosang).
struct QuartetGeometry {
  double rab = 0, rab2 = 0, rcd = 0, rcd2 = 0;
  double cosang = 1, sinang = 0;
  double rot[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double xc = 0, yc = 0, zc = 0;
  double r(int i, int j) const { return rot[(i - 1) + 3 * (j - 1)]; }
};

// One shell of a quartet as a kernel reads it.
struct QuartetShell {
  std::int32_t nprim = 0;
  const double* expo = nullptr;          // expo[0 .. nprim-1]: primitives 1 .. nprim
  const chem::PrimCoefRecord* coef = nullptr;  // likewise, as pairPrimitives finishes them
  const double* cen = nullptr;           // the shell's atom centre (x, y, z)
  std::int32_t poff = 0;                 // shellPrimOffset: primitive i is row/column poff + i
};

// The four shells of one kernel call in the kernel's order. geo is read by classes 1 to 6 only:
// pairGeometry of the four centres when the caller has it, else null and the kernel builds it.
struct ShellQuartet {
  QuartetShell sh[4];
  const QuartetGeometry* geo = nullptr;
};

// The quartet with its shells in reverse order (the order of the classes with a D shell); the
// local axes of the forward order do not apply to it.
inline ShellQuartet reversed(const ShellQuartet& q) {
  ShellQuartet r;
  for (int s = 0; s < 4; ++s) r.sh[s] = q.sh[3 - s];
  return r;
}

// The pair-factor table and the screening of one kernel call. primPairFactor is column-major
// with leading dimension pairld over all primitives of the molecule. A primitive pair is kept
// when its bound times its weight (wbra for shells 1-2, wket for 3-4) passes cutpair, a
// primitive quartet when its bound passes cutquart; every integral is multiplied by
// multiplier once.
struct Screening {
  const double* primPairFactor = nullptr;
  std::int32_t pairld = 0;
  double multiplier = 1.0;
  double wbra = 1.0, wket = 1.0;
  double cutpair = 0.0, cutquart = 0.0;
};

// The two screening cut-offs of primitive pairs and quartets.
struct IntegralCutoffs {
  double cutpair;
  double cutquart;
};
// What the quartet dispatcher (the stored integrals, screened as finely as the direct build) and
// erilist pass.
inline constexpr IntegralCutoffs kDispatcherCutoffs{1e-12, 1e-13};
inline constexpr IntegralCutoffs kErilistCutoffs{1e-11, 1e-12};

// Logical words: -1 true, 0 false; tested on the lowest bit.
inline constexpr std::int32_t kTrue = -1;
inline constexpr std::int32_t kFalse = 0;
inline constexpr bool isSet(std::int32_t flag) { return (flag & 1) != 0; }

// Block size of classes 1 to 21 (index 0 unused).
inline constexpr int kClassBlockSize[22] = {0,  1,   4,   16,  16,  64,  256, 6,   24,  24,  96,
                                            96, 384, 36,     144, 36,  144, 576, 576, 216, 864, 1296};

}  // namespace qv::eri
