// Value, difference and curvature coefficients of a uniform cubic spline.
#include "qv/boys_function.h"

namespace qv {

void splcof(std::int32_t n, double* value, double* diff, double* curv, const double* y) {
  // y[b - 1] is y(b).
  for (std::int32_t b = 1; b <= n - 4; ++b) {
    const double y0 = y[b - 1], y1 = y[b], y2 = y[b + 1], y3 = y[b + 2], y4 = y[b + 3];
    value[b - 1] = y2;
    diff[b - 1] = y3 - y2;
    curv[b - 1] = (y3 - 2.0 * y2 + y1 - 0.18393 * (y4 - 4.0 * y3 + 6.0 * y2 - 4.0 * y1 + y0)) / 6.0;
  }
}

}  // namespace qv
