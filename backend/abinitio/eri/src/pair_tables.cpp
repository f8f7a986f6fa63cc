// Primitive tables of the integral kernels: flat exponents and atoms, shell offsets, the
// Gaussian-product factor of every primitive pair and the finished coefficient records.
#include <cmath>

#include "qv/farray/farray.h"
#include "qv/eri/shell_tables.h"

using qv::chem::PrimCoefRecord;
using qv::chem::ShellRecord;
using qv::farray::F2;

namespace qv::eri {

// nprimTotal must equal the sum of nprim over the shells: the pair loops read that many entries of
// primExp and primAtom, which the first loop fills.
void pairPrimitives(std::int32_t nshell, const ShellRecord* shells, std::int32_t ncoef, const double* expo,
                    const PrimCoefRecord* coefIn, std::int32_t /*natoms*/, const double* coords,
                    std::int32_t nprimTotal, const PrimitiveTables& out) {
  double* primExp = out.primExp;
  std::int32_t* primAtom = out.primAtom;
  double* primPairFactor = out.primPairFactor;
  std::int32_t* shellPrimOffset = out.shellPrimOffset;
  PrimCoefRecord* coefOut = out.coefOut;
  std::int32_t n = 0;
  for (std::int32_t k = 0; k < nshell; ++k) {
    const ShellRecord& s = shells[k];
    shellPrimOffset[k] = n;
    for (std::int32_t p = 0; p < s.nprim; ++p) {
      // firstPrim counts from 1. Shells that point at the same exponents each get their own copy
      // here.
      primExp[n] = expo[s.firstPrim - 1 + p];
      primAtom[n] = s.atom;
      ++n;
    }
  }
  F2<double> f(primPairFactor, nprimTotal, nprimTotal);
  for (std::int64_t i = 1; i <= nprimTotal; ++i) {
    f(i, i) = 1.0;
    const double* Ri = coords + 3 * static_cast<std::int64_t>(primAtom[i - 1] - 1);
    for (std::int64_t j = i + 1; j <= nprimTotal; ++j) {
      double v = 1.0;
      // Primitives on one atom keep the factor exactly 1, with no rounding from the exponential.
      if (primAtom[j - 1] != primAtom[i - 1]) {
        const double* Rj = coords + 3 * static_cast<std::int64_t>(primAtom[j - 1] - 1);
        const double dx = Ri[0] - Rj[0], dy = Ri[1] - Rj[1], dz = Ri[2] - Rj[2];
        const double a = primExp[i - 1], b = primExp[j - 1];
        const double x = a * b / (a + b) * (dx * dx + dy * dy + dz * dz);
        // Past 200 the factor is set to exactly 0; exp(-200) is about 1e-87. Exponents 1 and 1 at
        // distance 20 give 0.5 * 400 = 200 and are still kept.
        v = x <= 200.0 ? std::exp(-x) : 0.0;
      }
      f(i, j) = v;
      f(j, i) = v;
    }
  }
  for (std::int32_t p = 0; p < ncoef; ++p) {
    PrimCoefRecord c = coefIn[p];
    // This must precede the maximum, which is taken over the merged value: s = 0, d = -0.8, p = 0
    // gives s = -0.8 and fourth = 0.8.
    c.s = c.s + c.d;
    c.fourth = std::fmax(std::fabs(c.s), std::fabs(c.p));
    coefOut[p] = c;
  }
}

}  // namespace qv::eri
