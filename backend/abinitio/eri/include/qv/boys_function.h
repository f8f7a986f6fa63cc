// Boys-function tables of the two-electron kernels of classes 1 to 6, the spline-coefficient
// routine that builds every spline table of the back end, and the tabulated F_6 they start from.
// F_m(T) = integral over [0,1] of t^(2m) exp(-T t^2) dt.
#pragma once

#include <cmath>
#include <cstdint>

namespace qv {

// F_6((j - 2)/40) for j = 0 .. 805 (T from -0.05 to 20.075), correct to double precision.
extern const double boysf6[806];

// Spline coefficients of n values y(1..n) on a uniform grid: for b = 1 .. n-4, value(b) =
// y(b+2), diff(b) = y(b+3) - y(b+2), curv(b) = (second difference - 0.18393 fourth
// difference)/6 at point b+2. Writes nothing when n < 5. Read with
// f = value + a diff - a(a-1)(a-2) curv(b) + (a+1)a(a-1) curv(b+1), a in [0, 1).
void splcof(std::int32_t n, double* value, double* diff, double* curv, const double* y);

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
