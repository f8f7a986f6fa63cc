// Boys-function tables of the potential code: F_0..F_4 on T = b/40 from the basis layer's F_6
// values by downward recursion, with the three-point coefficients of splcof; asymptotic forms
// from T = 20 on. Its own tables, so that the two-electron code's stay untouched.
#include <cmath>
#include <vector>

#include "qv/basis/boys_one.h"
#include "qv/esp/chelp_potential.h"

namespace qv::inline esp {

namespace {

constexpr int kGrid = 806;   // T_j = (j - 2)/40
constexpr int kPoints = 802;  // y_b at T = b/40
constexpr int kIntervals = 801;

// process-wide: built by chelpboys, read by chelpfm
struct Tables {
  double y[5][kPoints];
  double A[5][kIntervals], B[5][kIntervals], C[5][kIntervals];
};
Tables tables;

int highestOrder(std::int32_t cls) {
  static constexpr int order[7] = {0, 0, 1, 2, 2, 3, 4};
  return cls >= 1 && cls <= 6 ? order[cls] : 4;
}

}  // namespace

void chelpboys() {
  const double* f6 = boysf6();
  std::vector<double> f(7 * kGrid);
  for (int j = 0; j < kGrid; ++j) {
    const double T = (j - 2) / 40.0;
    const double e = std::exp(-T);
    f[6 * kGrid + j] = f6[j];
    for (int m = 5; m >= 0; --m) f[m * kGrid + j] = (2 * T * f[(m + 1) * kGrid + j] + e) / (2 * m + 1);
  }
  std::vector<double> dif(kPoints), cur(kPoints);
  for (int m = 0; m <= 4; ++m) {
    splcof(kGrid, tables.y[m], dif.data(), cur.data(), &f[m * kGrid]);
    for (int j = 0; j < kIntervals; ++j) {
      tables.A[m][j] = 3 * cur[j];
      tables.B[m][j] = dif[j] - 2 * cur[j] - cur[j + 1];
      tables.C[m][j] = cur[j + 1] - cur[j];
    }
  }
}

void chelpfm(const double* T, double* F, std::int32_t cls, std::int64_t npts) {
  const int nmax = highestOrder(cls);
  for (std::int64_t k = 0; k < npts; ++k) {
    const double t = T[k];
    if (t < 20.0) {
      const double x = 40.0 * t;
      const int j = static_cast<int>(x);
      const double d = x - j;
      for (int n = 0; n <= nmax; ++n)
        F[n * npts + k] = tables.y[n][j] + d * (tables.B[n][j] + d * (tables.A[n][j] + d * tables.C[n][j]));
    } else {
      const double q = 0.785398163397448 / t;
      double v = std::sqrt(q);
      F[k] = v;
      static constexpr double step[4] = {0.6366197723675816, 1.909859317102745, 3.1830988618379084,
                                         4.456338406573072};
      for (int n = 1; n <= nmax; ++n) {
        v *= step[n - 1] * q;
        F[n * npts + k] = v;
      }
    }
  }
}

}  // namespace qv::inline esp
