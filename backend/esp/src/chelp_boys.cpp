// Boys-function tables of the potential code: F_0..F_4 on T = b/40 from the basis layer's F_6
// values by downward recursion, with the three-point coefficients of splcof; asymptotic forms
// from T = 20 on. Its own tables, so that the two-electron code's stay untouched.
#include <cmath>
#include <vector>

#include "qv/basis/boys_one.h"
#include "qv/esp/chelp_potential.h"

using qv::basis::boysf6;
using qv::basis::splcof;

namespace qv::esp {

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
  // Two lists of points, below and from T = 20, so that each runs as a straight loop.
  thread_local std::vector<std::int64_t> table, asymptotic;  // scratch; not reentrant
  table.clear();
  asymptotic.clear();
  for (std::int64_t k = 0; k < npts; ++k) (T[k] < 20.0 ? table : asymptotic).push_back(k);
  const int nmax = highestOrder(cls);
  for (int n = 0; n <= nmax; ++n) {
    const double *y = tables.y[n], *A = tables.A[n], *B = tables.B[n], *C = tables.C[n];
    double* Fn = F + n * npts;
    for (const std::int64_t k : table) {
      const double x = 40.0 * T[k];
      const int j = static_cast<int>(x);
      const double d = x - j;
      Fn[k] = y[j] + d * (B[j] + d * (A[j] + d * C[j]));
    }
  }
  static constexpr double step[4] = {0.6366197723675816, 1.909859317102745, 3.1830988618379084, 4.456338406573072};
  for (const std::int64_t k : asymptotic) {
    const double q = 0.785398163397448 / T[k];
    double v = std::sqrt(q);
    F[k] = v;
    for (int n = 1; n <= nmax; ++n) {
      v *= step[n - 1] * q;
      F[n * npts + k] = v;
    }
  }
}

}  // namespace qv::esp
