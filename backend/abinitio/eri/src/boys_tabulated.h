// The Boys tables of boys_table.cpp, read inline by the kernels of classes 1 to 6 (a call per
// primitive quartet costs as much as the evaluation itself).
#pragma once

namespace qv::eri::eri_detail {

inline constexpr int kBoysPoints = 802;  // T_k = k * 0.025, k = 0 .. 801
inline constexpr int kBoysOrders = 6;    // F_0 .. F_5 can be asked for
inline constexpr int kBoysTaylor = 7;    // Taylor terms about the nearest grid point
inline constexpr int kBoysRow = kBoysOrders + kBoysTaylor - 1;
inline constexpr double kBoysStep = 0.025;
// F_0 .. F_(kBoysRow-1) at T_k, row k. Process-wide, built by buildBoysTables.
extern double boysTable[kBoysPoints][kBoysRow];

// F_0 .. F_(n-1) at T by the Taylor series about the nearest grid point:
// F_m(T_k + d) = sum_j F_(m+j)(T_k) (-d)^j / j!, |d| <= 1/80, so seven terms leave < 1e-17
// relative and the result is exact to rounding.
inline void boysTabulatedN(double T, double* F, int n) {
  const double x = 40.0 * T;
  const int below = static_cast<int>(x);
  const int k = below + (x - below >= 0.5 ? 1 : 0);  // the nearest grid point
  const double d = k * kBoysStep - T;
  double w[kBoysTaylor];
  w[0] = 1.0;
  for (int j = 1; j < kBoysTaylor; ++j) w[j] = w[j - 1] * d * (1.0 / j);
  const double* row = boysTable[k];
  for (int m = 0; m < n; ++m) {
    double s = row[m + kBoysTaylor - 1] * w[kBoysTaylor - 1];
    for (int j = kBoysTaylor - 2; j >= 0; --j) s += row[m + j] * w[j];
    F[m] = s;
  }
}

// The same with the count fixed at compile time.
template <int N>
inline void boysTabulated(double T, double* F) {
  boysTabulatedN(T, F, N);
}

}  // namespace qv::eri::eri_detail
