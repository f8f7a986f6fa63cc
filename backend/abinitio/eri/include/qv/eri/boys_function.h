// Boys function of the two-electron kernels of classes 1 to 6 and the Schwarz pair kernels.
// F_m(T) = integral over [0,1] of t^(2m) exp(-T t^2) dt. The basis layer's splcof and F_6 values
// (boysf6), declared in qv/basis/boys_one.h, are included here for the integral code.
#pragma once

#include <cmath>
#include <cstdint>

#include "qv/basis/boys_one.h"

namespace qv::eri {

// Builds the tables of F_0 .. F_11 on T_k = k/40, k = 0 .. 801. Idempotent. Must run before any
// kernel of classes 1 to 6 and must not run while one does.
void buildBoysTables();

// F[0..n-1] = F_0(T) .. F_(n-1)(T) from the tables, for 0 <= T < 20.0125 and 1 <= n <= 6, exact
// to rounding. Unchecked: the kernels call it only for T < 20 and n <= 5.
void boysint(double T, double* F, std::int32_t n);

// F_0 .. F_(n-1) for T >= 20 by upward recursion from F_0 (stable there), exact to rounding.
// F_0 = sqrt(pi/4T) erf(sqrt T), where sqrt(pi/4T) erfc(sqrt T) = exp(-T)/(2T) (1 - 1/(2T) +
// 3/(4T^2) - ...): seven terms of that series leave < 1e-17 of F_0 from T = 20 on. The exp(-T)
// terms are dropped only where they are below 1e-17 of every F_m asked for.
// boysLargeFrom takes iT = 1/T and f0 = sqrt(kBoysQuarterPi * iT) from the caller (the s and L
// kernels form them for several T at once); boysLarge forms them itself. Same bits.
inline constexpr double kBoysQuarterPi = 0.785398163397448310;
inline void boysLargeFrom(double T, double iT, double f0, double* F, int n) {
  if (T >= 36.0 + 3.0 * n) {
    F[0] = f0;
    for (int m = 1; m < n; ++m) F[m] = (m - 0.5) * F[m - 1] * iT;
    return;
  }
  const double e = std::exp(-T);
  const double x = 0.5 * iT;
  double tail = 1.0, term = 1.0;
  for (int k = 1; k <= 6; ++k) {
    term *= -(2 * k - 1) * x;
    tail += term;
  }
  F[0] = f0 - e * x * tail;
  for (int m = 1; m < n; ++m) F[m] = ((m - 0.5) * F[m - 1] - 0.5 * e) * iT;
}
inline void boysLarge(double T, double* F, int n) {
  // One division: the upward steps multiply by 1/T (within an ulp of dividing, off the chain of
  // dependent divisions that bound the s and L kernels' primitive loops).
  const double iT = 1.0 / T;
  boysLargeFrom(T, iT, std::sqrt(kBoysQuarterPi * iT), F, n);
}

}  // namespace qv::eri
