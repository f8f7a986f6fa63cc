// Spline, quadrature and local-density numerics of the numerical atomic basis. A knot table holds
// the n radii followed directly by the n - 1 reciprocal spacings 1/(r[k+1] - r[k]).
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace qv::graphics::numerical {

// A fatal condition of the numerical basis: the message is the text the user sees.
class NumericalFailure : public std::runtime_error {
 public:
  explicit NumericalFailure(const std::string& message) : std::runtime_error(message) {}
};

// An end slope above this selects the natural end (second derivative 0).
inline constexpr double kNaturalEnd = 9.9e29;

// Second derivatives y2 of the cubic spline through (x, y), n in 2..500 (else NumericalFailure).
void splineFit(const double* x, const double* y, double* y2, double slopeFirst, double slopeLast, int n);
// Value at x of the spline over a knot table (knots then reciprocal spacings); clamped at both ends.
double splineAt(const double* knots, const double* y, const double* y2, int n, double x);
// Gauss-Legendre nodes (ascending) and weights of n points on [a, b].
void gaussLegendre(double a, double b, double* nodes, double* weights, int n);
// x^n by repeated multiplication; x = 0 is fatal ("x=0 in npow").
double npow(double x, int n);

// Simpson sum over a logarithmic grid of the product f·g, plus the part below the first radius
// (mode 1 none, 2 exponential, 3 power law with exponent power - 1); negative mode also notes
// the two numbers in *note when it is given.
double radialIntegral(const double* f, const double* g, int n, double invLogStep, int mode, double power,
                      std::string* note = nullptr);

// Local-density exchange (Slater) and Hedin-Lundqvist correlation: energy per electron and
// potential. A density that is not positive is set to 0 and gives zeros.
struct XcValues {
  double energy = 0, potentialA = 0, potentialB = 0;
};
XcValues ldaXc(double& rho);

}  // namespace qv::graphics::numerical
