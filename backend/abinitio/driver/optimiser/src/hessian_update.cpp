// The Hessian update after a step: BFGS for minima, Powell's symmetric formula for saddles.
#include <vector>

#include "qv/common/messages.h"
#include "qv/optimiser/optimiser.h"

using qv::common::jobPrintf;

namespace qv::optimiser {

// Refines the Hessian from the gradient change over a step s. updateHessian uses hessianProduct to
// form H s and then corrects H in place, writing both triangles: mode -1 leaves H alone, 0 takes
// Powell's formula and other values BFGS. hessianProduct clears y before reading x, so those two
// must not overlap.
void hessianProduct(std::int32_t n, const double* H, const double* x, double* y) {
  for (std::int32_t r = 0; r < n; ++r) y[r] = 0.0;
  for (std::int32_t i = 0; i < n; ++i) {
    const double xi = x[i];
    const double* col = H + static_cast<std::int64_t>(i) * n;
    for (std::int32_t r = 0; r < n; ++r) y[r] += xi * col[r];
  }
}

void updateHessian(std::int32_t n, std::int32_t mode, std::int32_t printLevel, double* H, const double* s,
                   const double* g, const double* gOld) {
  const bool talk = printLevel >= 2;
  if (mode == -1) {
    if (talk) jobPrintf("\n  Hessian update skipped by request\n");
    return;
  }
  const std::size_t un = static_cast<std::size_t>(n);
  std::vector<double> h(un), y(un);
  hessianProduct(n, H, s, h.data());
  auto dot = [n](const double* a, const double* b) {
    double t = 0.0;
    for (std::int32_t i = 0; i < n; ++i) t += a[i] * b[i];
    return t;
  };
  auto at = [&](std::int32_t i, std::int32_t j) -> double& { return H[i + static_cast<std::int64_t>(j) * n]; };
  if (mode != 0) {
    if (talk) jobPrintf("\n  Hessian updated using BFGS update\n");
    for (std::int32_t i = 0; i < n; ++i) y[i] = g[i] - gOld[i];
    const double sy = dot(y.data(), s);
    // Negated so that a NaN also lands here. Only mode 2 gives up; other modes go on, and H may
    // then lose positive definiteness.
    if (!(sy >= 1.0e-8)) {
      if (talk) jobPrintf("  Hereditary positive definiteness endangered\n");
      if (mode == 2) {
        if (talk) jobPrintf("  Hessian update skipped this cycle\n");
        return;
      }
    }
    const double sHs = dot(s, h.data());
    // Dividing by a zero curvature would fill H with infinities.
    if (sy == 0.0 || sHs == 0.0) {
      jobPrintf("  Zero curvature along the step: Hessian update skipped this cycle\n");
      return;
    }
    for (std::int32_t j = 0; j < n; ++j)
      for (std::int32_t i = j; i < n; ++i) {
        // Makes the new H reproduce the gradient change along s. In one dimension H = 2, s = 1, y
        // = 3 gives 2 + 9/3 - 4/2 = 3.
        const double v = at(i, j) + y[i] * y[j] / sy - h[i] * h[j] / sHs;
        at(i, j) = v;
        at(j, i) = v;
      }
    return;
  }
  if (talk) jobPrintf("\n  Hessian updated using Powell update\n");
  // h now holds the residual, the part of the gradient change that H s did not predict.
  for (std::int32_t i = 0; i < n; ++i) h[i] = g[i] - gOld[i] - h[i];
  const double ss = dot(s, s);
  if (ss == 0.0) {
    jobPrintf("  Zero step: Hessian update skipped this cycle\n");
    return;
  }
  const double v = dot(h.data(), s) / ss;
  for (std::int32_t j = 0; j < n; ++j)
    for (std::int32_t i = j; i < n; ++i) {
      // Symmetric correction that also satisfies H s = y but does not force positive curvature,
      // which a saddle must be free to lack. The same numbers give h = 1, v = 1 and again 3.
      const double e = at(i, j) + ((h[i] - v * s[i]) * s[j] + s[i] * h[j]) / ss;
      at(i, j) = e;
      at(j, i) = e;
    }
}

}  // namespace qv::optimiser
