/*
 * Supplies the arithmetic behind the radial tables as free functions that share no state.
 * splineFit turns a table into second derivatives, and splineAt evaluates the curve from them,
 * given the same radii in a knot table that also carries reciprocal spacings. The order and
 * spacing of the radii are not checked here, so callers must pass strictly increasing ones.
 */
#include "qv/graphics/numerical/numerics.h"

#include <cmath>
#include <cstdio>
#include <vector>

namespace qv::graphics::numerical {

// Solves the tridiagonal system for the second derivatives: the forward loop stores the
// elimination factors in y2 and the right-hand sides in u, and the backward loop turns y2 into the
// result.
void splineFit(const double* x, const double* y, double* y2, double slopeFirst, double slopeLast, int n) {
  if (n < 2 || n > 500) throw NumericalFailure("spline of " + std::to_string(n) + " points");
  // The size matches the upper limit on n tested above.
  double u[500];
  if (slopeFirst > kNaturalEnd) {
    y2[0] = 0;
    u[0] = 0;
  } else {
    y2[0] = -0.5;
    u[0] = (3 / (x[1] - x[0])) * ((y[1] - y[0]) / (x[1] - x[0]) - slopeFirst);
  }
  for (int i = 1; i < n - 1; ++i) {
    const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
    const double p = sig * y2[i - 1] + 2;
    y2[i] = (sig - 1) / p;
    u[i] = (6 * ((y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1])) /
                (x[i + 1] - x[i - 1]) -
            sig * u[i - 1]) /
           p;
  }
  // With q and v left at 0 the last second derivative comes out as 0, the natural end.
  double q = 0, v = 0;
  if (!(slopeLast > kNaturalEnd)) {
    q = 0.5;
    v = (3 / (x[n - 1] - x[n - 2])) * (slopeLast - (y[n - 1] - y[n - 2]) / (x[n - 1] - x[n - 2]));
  }
  y2[n - 1] = (v - q * u[n - 2]) / (q * y2[n - 2] + 1);
  for (int k = n - 2; k >= 0; --k) y2[k] = y2[k] * y2[k + 1] + u[k];
}

double splineAt(const double* knots, const double* y, const double* y2, int n, double x) {
  if (n < 2) return n == 1 ? y[0] : 0.0;
  if (x >= knots[n - 1]) return y[n - 1];
  if (x <= knots[0]) return y[0];
  int lo = 0, hi = n - 1;
  // Bisection keeps knots[lo] <= x < knots[hi]; the clamps above make this true at the start.
  while (hi - lo > 1) {
    const int mid = (lo + hi) / 2;
    if (knots[mid] > x)
      hi = mid;
    else
      lo = mid;
  }
  const double h = knots[lo + 1] - knots[lo];
  const double a = (knots[lo + 1] - x) * knots[n + lo];
  const double b = (x - knots[lo]) * knots[n + lo];
  // At a knot one of a and b is 1 and the other 0, so the cubic terms vanish and the tabulated
  // value is returned.
  return a * y[lo] + b * y[lo + 1] +
         ((a * a * a - a) * y2[lo] + (b * b * b - b) * y2[lo + 1]) * h * h * 0.16666666666666666;
}

void gaussLegendre(double a, double b, double* nodes, double* weights, int n) {
  const double xm = (a + b) / 2, xl = (b - a) / 2;
  // The roots are symmetric, so half of them are solved and mirrored. For odd n the middle node is
  // written twice with the same index: n = 3, i = 2 gives 1 both times.
  for (int i = 1; i <= (n + 1) / 2; ++i) {
    double z = std::cos(3.14159265359 * (i - 0.25) / (n + 0.5));
    double z1 = 0, pp = 0;
    do {
      double p1 = 1, p2 = 0;
      for (int j = 1; j <= n; ++j) {
        const double p3 = p2;
        p2 = p1;
        p1 = ((2 * j - 1) * z * p2 - (j - 1) * p3) / j;
      }
      // The slope of the Legendre polynomial from its last two values, used for the Newton step.
      pp = n * (z * p1 - p2) / (z * z - 1);
      z1 = z;
      z = z1 - p1 / pp;
    } while (std::fabs(z - z1) > 3e-11);
    // The weight from the slope at the converged node, not at the previous iterate: 1e-11 better.
    {
      double p1 = 1, p2 = 0;
      for (int j = 1; j <= n; ++j) {
        const double p3 = p2;
        p2 = p1;
        p1 = ((2 * j - 1) * z * p2 - (j - 1) * p3) / j;
      }
      pp = n * (z * p1 - p2) / (z * z - 1);
    }
    nodes[i - 1] = xm - xl * z;
    nodes[n - i] = xm + xl * z;
    weights[i - 1] = weights[n - i] = 2 * xl / ((1 - z * z) * pp * pp);
  }
}

double npow(double x, int n) {
  if (x == 0) throw NumericalFailure("x=0 in npow");
  double r = 1;
  // n = 0 leaves 1, and negative powers divide: x = 2, n = -2 gives 0.25.
  if (n > 0)
    for (int i = 0; i < n; ++i) r *= x;
  else
    for (int i = 0; i < -n; ++i) r /= x;
  return r;
}

double radialIntegral(const double* f, const double* g, int n, double invLogStep, int mode, double power,
                      std::string* note) {
  double sum = 0;
  for (int k = 0; k < n; ++k) {
    const double w = k == 0 ? 1.0 : (k % 2 == 1 ? 4.0 : 2.0);
    sum += w * f[k] * g[k];
  }
  double inner = 0;
  switch (mode < 0 ? -mode : mode) {
    case 2:
      // Takes the growth rate from the first two products: 1 and e with invLogStep 20 give 1/20 =
      // 0.05. Their ratio must be positive and not 1.
      if (n > 1) inner = f[0] * g[0] / (invLogStep * std::log(f[1] * g[1] / (f[0] * g[0])));
      break;
    case 3: inner = f[0] * g[0] / power; break;
    default: break;
  }
  const double result = sum / (3 * invLogStep) + inner;
  if (mode < 0 && note != nullptr) {
    char line[96];
    std::snprintf(line, sizeof line, " diadl=%20.10e begin=%20.10e\n", result, inner);
    *note += line;
  }
  return result;
}

XcValues ldaXc(double& rho) {
  XcValues out;
  // The negated test also catches NaN. The caller's density is changed to 0, as rho is a
  // reference.
  if (!(rho > 0)) {
    rho = 0;
    return out;
  }
  const double pi = 3.14159265358979323846;
  const double rs = 1 / std::cbrt(4 * pi / 3 * rho);
  const double ex = -0.458165293283143 / rs;
  // Exchange energy per electron grows as the cube root of the density, which makes its potential
  // 4/3 of it.
  const double vx = 4.0 / 3.0 * ex;
  const double x = rs / 21;
  const double ec = -0.0225 * ((1 + x * x * x) * std::log(1 + 1 / x) - 1.0 / 3.0 + (0.5 - x) * x);
  const double vc = -0.0225 * std::log((1 + x) / x);
  out.energy = ex + ec;
  out.potentialA = out.potentialB = vx + vc;
  return out;
}

}  // namespace qv::graphics::numerical
