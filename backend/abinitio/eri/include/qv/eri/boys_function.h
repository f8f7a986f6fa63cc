// Boys-function tables of the two-electron kernels of classes 1 to 6.
// F_m(T) = integral over [0,1] of t^(2m) exp(-T t^2) dt. They are built, like every spline table
// of the back end, with the basis layer's splcof from its F_6 values (boysf6), both declared in
// qv/basis/boys_one.h and included here for the integral code.
#pragma once

#include <cmath>
#include <cstdint>

#include "qv/basis/boys_one.h"

namespace qv {

// Builds the tables of F_0 .. F_5 on T_k = k/40, k = 0 .. 801. Idempotent. Must run before any
// kernel of classes 1 to 6 and must not run while one does.
void boysini();

// F[0..n-1] = F_0(T) .. F_(n-1)(T) from the tables, for 0 <= T < 801/40 and 1 <= n <= 6.
// Unchecked: the kernels call it only for T < 20 and n <= 5.
void boysint(double T, double* F, std::int32_t n);

// Large-argument forms the kernels use from T = 20 on (the exp(-T) terms dropped).
inline void boysLarge(double T, double* F, int n) {
  F[0] = std::sqrt(0.785398163397448 / T);
  for (int m = 1; m < n; ++m) F[m] = (m - 0.5) * F[m - 1] / T;
}

}  // namespace qv
