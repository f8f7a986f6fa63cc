// The Boys tables of the kernels of classes 1 to 6: F_0 .. F_5 on a grid of step 1/40, built
// from F_6 by downward recursion, read by cubic interpolation.
#include <cmath>

#include "qv/eri/boys_function.h"
#include "boys_tabulated.h"

namespace qv {

namespace eri_detail {
double boysTable[3][kBoysOrders][kBoysPoints];
}  // namespace eri_detail

using eri_detail::boysTable;

void boysini() {
  double f[806];
  const double* f6 = boysf6();
  for (int j = 0; j < 806; ++j) f[j] = f6[j];
  for (int m = 5; m >= 0; --m) {
    const double inv = 1.0 / (2 * m + 1);
    // Two grid points at a time; the arguments advance by 0.05 per pair.
    double t1 = -0.05, t2 = -0.025;
    double mt1 = 0.05, mt2 = 0.025;
    for (int j = 0; j < 806; j += 2) {
      f[j] = (2.0 * t1 * f[j] + std::exp(mt1)) * inv;
      f[j + 1] = (2.0 * t2 * f[j + 1] + std::exp(mt2)) * inv;
      t1 += 0.05;
      t2 += 0.05;
      mt1 += -0.05;
      mt2 += -0.05;
    }
    splcof(806, boysTable[0][m], boysTable[1][m], boysTable[2][m], f);
  }
}

void boysint(double T, double* F, std::int32_t n) { eri_detail::boysTabulatedN(T, F, n); }

}  // namespace qv
