// The Boys tables of the kernels of classes 1 to 6: F_0 .. F_11 at T_k = k/40, each row from the
// series at the top order and downward recursion (both stable), read by a Taylor series.
#include <cmath>

#include "qv/eri/boys_function.h"
#include "boys_tabulated.h"

namespace qv::eri {

namespace eri_detail {
double boysTable[kBoysPoints][kBoysRow];
}  // namespace eri_detail

using eri_detail::boysTable;
using eri_detail::kBoysRow;

void buildBoysTables() {
  for (int k = 0; k < eri_detail::kBoysPoints; ++k) {
    const double T = k * eri_detail::kBoysStep;
    // F_top = exp(-T) sum_i (2T)^i / ((2top+1)(2top+3)...(2top+2i+1)), all terms positive.
    const int top = kBoysRow + 20;
    double term = 1.0 / (2 * top + 1), sum = term;
    for (int i = 1; i < 400 && term > 1e-20 * sum; ++i) {
      term *= 2.0 * T / (2 * top + 2 * i + 1);
      sum += term;
    }
    const double e = std::exp(-T);
    double f = e * sum;
    for (int m = top - 1; m >= 0; --m) {
      f = (2.0 * T * f + e) / (2 * m + 1);
      if (m < kBoysRow) boysTable[k][m] = f;
    }
  }
}

void boysint(double T, double* F, std::int32_t n) { eri_detail::boysTabulatedN(T, F, n); }

}  // namespace qv::eri
