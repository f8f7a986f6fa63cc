// Tables of the one-electron Boys function, and the F_6 values and spline routine of the back end.
#include <cmath>

#include "qv/basis/boys_one.h"

namespace qv::basis {

namespace {

constexpr int kF6Points = 806;
constexpr int kTable = kF6Points - 4;  // 802 entries: T = k/40 = 0 .. 20.025
constexpr int kOrders = 5;
constexpr int kTaylor = 7;  // terms about the nearest grid point: < 1e-17 relative left
constexpr int kRow = kOrders + kTaylor - 1;

// Process-wide: F_0 .. F_10 at T_k, rebuilt by every boysone; not reentrant.
double gRow[kTable][kRow];

// F_6(T) = exp(-T) sum_k (2T)^k / (13 15 ... (13 + 2k)); every term is positive for T >= 0 and the
// two negative grid points are tiny, so the sum keeps full double precision.
double f6Series(double t) {
  double term = 1.0 / 13.0, sum = term;
  for (int k = 1; k < 400; ++k) {
    term *= 2.0 * t / (13.0 + 2.0 * k);
    sum += term;
    if (std::abs(term) < 1e-18 * std::abs(sum)) break;
  }
  return std::exp(-t) * sum;
}

struct F6Table {
  double v[kF6Points];
  F6Table() {
    for (int j = 0; j < kF6Points; ++j) v[j] = f6Series((j - 2) / 40.0);
  }
};

}  // namespace

const double* boysf6() {
  static const F6Table table;
  return table.v;
}

void splcof(std::int32_t n, double* VAL, double* DIF, double* CUR, const double* F) {
  for (std::int32_t i = 1; i <= n - 4; ++i) {
    // F(i) .. F(i + 4), 1-based.
    const double f0 = F[i - 1], f1 = F[i], f2 = F[i + 1], f3 = F[i + 2], f4 = F[i + 3];
    VAL[i - 1] = f2;
    DIF[i - 1] = f3 - f2;
    const double d2 = f3 - 2.0 * f2 + f1;
    const double d4 = f4 - 4.0 * f3 + 6.0 * f2 - 4.0 * f1 + f0;
    CUR[i - 1] = (d2 - 0.18393 * d4) / 6.0;
  }
}

void boysone() {
  for (int k = 0; k < kTable; ++k) {
    const double t = k * 0.025;
    // Series at a high order (positive terms), then downward recursion (stable).
    const int top = kRow + 20;
    double term = 1.0 / (2 * top + 1), sum = term;
    for (int i = 1; i < 400 && term > 1e-20 * sum; ++i) {
      term *= 2.0 * t / (2 * top + 2 * i + 1);
      sum += term;
    }
    const double e = std::exp(-t);
    double f = e * sum;
    for (int m = top - 1; m >= 0; --m) {
      f = (2.0 * t * f + e) / (2 * m + 1);
      if (m < kRow) gRow[k][m] = f;
    }
  }
}

void boysvec(const double* T, double* FM, std::int32_t n, std::int32_t* list) {
  std::int32_t nsmall = 0, nlarge = 0;
  for (std::int32_t k = 0; k < n; ++k) {
    if (T[k] < 20.0)
      list[nsmall++] = k;
    else
      list[n + nlarge++] = k;
  }
  for (std::int32_t q = 0; q < nsmall; ++q) {
    const std::int32_t k = list[q];
    // F_m(T_i + d) = sum_j F_(m+j)(T_i) (-d)^j / j!, |d| <= 1/80.
    const double x = 40.0 * T[k];
    const int below = static_cast<int>(x);
    const int i = below + (x - below >= 0.5 ? 1 : 0);  // the nearest grid point
    const double d = i * 0.025 - T[k];
    double w[kTaylor];
    w[0] = 1.0;
    for (int j = 1; j < kTaylor; ++j) w[j] = w[j - 1] * d * (1.0 / j);
    for (int m = 0; m < kOrders; ++m) {
      double s = gRow[i][m + kTaylor - 1] * w[kTaylor - 1];
      for (int j = kTaylor - 2; j >= 0; --j) s += gRow[i][m + j] * w[j];
      FM[5 * k + m] = s;
    }
  }
  for (std::int32_t q = 0; q < nlarge; ++q) {
    const std::int32_t k = list[n + q];
    const double t = T[k];
    double f = std::sqrt(0.785398163397448310 / t);
    if (t >= 51.0) {  // the exp(-T) terms are below 1e-17 of F_0 .. F_4
      FM[5 * k] = f;
      for (int m = 1; m < kOrders; ++m) {
        f *= (m - 0.5) / t;
        FM[5 * k + m] = f;
      }
      continue;
    }
    // sqrt(pi/4T) erfc(sqrt T) = exp(-T)/(2T) (1 - 1/(2T) + 3/(4T^2) - ...), then upward recursion.
    const double e = std::exp(-t), x = 0.5 / t;
    double tail = 1.0, term = 1.0;
    for (int j = 1; j <= 6; ++j) {
      term *= -(2 * j - 1) * x;
      tail += term;
    }
    f -= e * x * tail;
    FM[5 * k] = f;
    for (int m = 1; m < kOrders; ++m) {
      f = ((m - 0.5) * f - 0.5 * e) / t;
      FM[5 * k + m] = f;
    }
  }
}

}  // namespace qv::basis
