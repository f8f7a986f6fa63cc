// Spline tables of the one-electron Boys function.
#include <cmath>

#include "qv/basis/boys_one.h"

namespace qv {

namespace {

constexpr int kF6Points = 806;
constexpr int kTable = kF6Points - 4;  // 802 entries: T = 0 .. 20.025

// Process-wide: one set of tables (and the work row they are built in), rebuilt by every
// boysone; not reentrant.
double gVal[5][kTable], gDif[5][kTable], gCur[5][kTable];
double gWork[kF6Points];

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
  const double* f6 = boysf6();
  for (int j = 0; j < kF6Points; ++j) {
    const double t = (j - 2) / 40.0;
    gWork[j] = (2.0 * t * f6[j] + std::exp(-t)) / 11.0;
  }
  for (int m = 4; m >= 0; --m) {
    const double div = 2.0 * m + 1.0;
    for (int j = 0; j < kF6Points; ++j) {
      const double t = (j - 2) / 40.0;
      gWork[j] = (2.0 * t * gWork[j] + std::exp(-t)) / div;
    }
    splcof(kF6Points, gVal[m], gDif[m], gCur[m], gWork);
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
    const double x = 40.0 * T[k];
    const int i = static_cast<int>(x);
    const double t = x - i;
    const double a = t * (t - 1.0) * (t - 2.0), b = (t + 1.0) * t * (t - 1.0);
    for (int m = 0; m < 5; ++m) FM[5 * k + m] = gVal[m][i] + t * gDif[m][i] - a * gCur[m][i] + b * gCur[m][i + 1];
  }
  for (std::int32_t q = 0; q < nlarge; ++q) {
    const std::int32_t k = list[n + q];
    const double r = 1.0 / T[k];
    double f = std::sqrt(0.785398163397448 * r);
    FM[5 * k] = f;
    for (int m = 1; m < 5; ++m) {
      f *= (m - 0.5) / T[k];
      FM[5 * k + m] = f;
    }
  }
}

}  // namespace qv
