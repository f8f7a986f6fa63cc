// The Boys tables of boys_table.cpp, read inline by the kernels of classes 1 to 6 (a call per
// primitive quartet costs as much as the interpolation itself).
#pragma once

namespace qv::eri_detail {

inline constexpr int kBoysPoints = 802;  // T_k = k/40, k = 0 .. 801
inline constexpr int kBoysOrders = 6;
// Array kind (value, difference, curvature), then order, then k. Process-wide, built by boysini.
extern double boysTable[3][kBoysOrders][kBoysPoints];

// F_0 .. F_(n-1) at T by the tables' cubic interpolation (boysint's body).
inline void boysTabulatedN(double T, double* F, int n) {
  const double x = 40.0 * T;
  const int c = static_cast<int>(x);
  const double a = x - c;
  const double wD = a;
  const double wC0 = -a * (a - 1.0) * (a - 2.0);
  const double wC1 = (a + 1.0) * a * (a - 1.0);
  for (int m = 0; m < n; ++m)
    F[m] = boysTable[0][m][c] + wD * boysTable[1][m][c] + wC0 * boysTable[2][m][c] + wC1 * boysTable[2][m][c + 1];
}

// The same with the count fixed at compile time.
template <int N>
inline void boysTabulated(double T, double* F) {
  boysTabulatedN(T, F, N);
}

}  // namespace qv::eri_detail
