// What the optimiser does when the energy did not behave as predicted: shorten the last step, or
// search along it with parabolas.
#include <algorithm>
#include <cmath>

#include "qv/common/messages.h"
#include "qv/optimiser/optimiser.h"

using qv::common::jobPrintf;

namespace qv::optimiser {

namespace {

void trialPoint(std::int32_t n, const double* Xold, const double* s, double scale, double* trial) {
  for (std::int32_t k = 0; k < n; ++k) trial[k] = Xold[k] + scale * s[k];
}

// The minimum of the parabola through (0, Ea) with slope t and (L, Em); NaN when it is flat.
double slopeParabola(double t, double Ea, double Em, double L) {
  // The parabola is Ea + t x + curvature x^2, solved for its curvature at x = L, with its vertex
  // at -t / (2 curvature). With t = -1, Ea = 0, Em = 1 and L = 1 the curvature is 2 and the vertex
  // 0.25.
  const double curvature = (Em - Ea) / (L * L) - t / L;
  if (curvature == 0.0) return std::nan("");
  return -t / (2.0 * curvature);
}

void interpolate(LineSearchState& ls) {
  double m = 0.0, Em = 0.0, EaFallback = 0.0;
  // Taken before sort3 below, which reorders the points so that a, b and c lose their roles. With
  // both other points above the origin's energy, m is the nearer of them and limits how far the
  // new point may lie; otherwise m stays 0 and sets no limit.
  if (ls.a == 0.0 && ls.Eb > ls.Ea && ls.Ec > ls.Ea) {
    m = std::min(ls.b, ls.c);
    Em = ls.b <= ls.c ? ls.Eb : ls.Ec;
    EaFallback = ls.Ea;
  }
  sort3(ls.Ea, ls.Eb, ls.Ec, ls.a, ls.b, ls.c);
  const bool vertex = parab3(ls.Ea, ls.Eb, ls.Ec, ls.a, ls.b, ls.c);
  if (!vertex) jobPrintf("  Line search points collinear: parabola replaced\n");
  if (vertex && ls.c > 0.0 && (m <= 0.0 || ls.c < m)) return;
  const double c2 = slopeParabola(ls.t, EaFallback, Em, ls.L);
  // The negated comparisons also catch a NaN from slopeParabola, which a plain c2 >= m would let
  // through.
  ls.c = !(c2 < m) || !(c2 > 0.0) ? m / 4.0 : c2;
  // Without a bracket from the origin the fallback has no length either: a quarter step.
  if (!(ls.c > 0.0)) ls.c = 0.25 * ls.L;
}

}  // namespace

// Each length moves with its energy. Afterwards E2 is the lowest, E1 the highest and E3 between
// them: energies 1, 2, 3 come out as 3, 1, 2.
void sort3(double& E1, double& E2, double& E3, double& x1, double& x2, double& x3) {
  if (E2 > E1) {
    std::swap(E1, E2);
    std::swap(x1, x2);
  }
  if (E2 > E3) {
    std::swap(E2, E3);
    std::swap(x2, x3);
  }
  if (E1 < E3) {
    std::swap(E1, E3);
    std::swap(x1, x3);
  }
}

bool parab3(double Ea, double Eb, double Ec, double a, double b, double& c) {
  const double denominator = (c - b) * (a - b) * (a - c);
  if (denominator == 0.0) return false;
  // q is the quadratic coefficient, from divided differences. Points (0, 0), (1, -1) and (3, 3)
  // give q = 1 and the vertex at 1. On a false return c keeps its old value.
  const double q = ((c - b) * (Ea - Eb) - (Ec - Eb) * (a - b)) / denominator;
  if (q == 0.0 || !std::isfinite(q)) return false;
  const double vertex = -((Ea - Eb) / (a - b) - (a + b) * q) / (2.0 * q);
  if (!std::isfinite(vertex)) return false;
  c = vertex;
  return true;
}

void stepred(LineSearchState& ls, std::int32_t n, double dE, double dEpred, const double* Xold, const double* s,
             double* trial, std::int32_t& state) {
  // A ratio of zero or more means the energy moved the predicted way, and a tiny prediction has no
  // reliable sign. Either ends the scaling, with trial left untouched.
  if (dE / dEpred >= 0.0 || std::fabs(dEpred) <= 5.0e-6 || !std::isfinite(dE / dEpred)) {
    state = 0;
    return;
  }
  // First the minimum of a parabola with initial slope dEpred that reaches dE at the full step: a
  // ratio of -1 gives 0.25. Since the ratio is negative here, the factor is below 0.5. Later calls
  // halve it, to 0.125 and so on.
  if (state == 0)
    ls.d = 0.5 / (1.0 - dE / dEpred);
  else if (state > 0)
    ls.d *= 0.5;
  trialPoint(n, Xold, s, ls.d, trial);
  jobPrintf("  Estimated Energy change has wrong sign.  Step scaled by %9.6f\n", ls.d);
  ++state;
}

void linesearch(LineSearchState& ls, std::int32_t n, double E, double Eprev, double* s, const double* gOld,
                const double* Xold, double* trial, std::int32_t& state, double& scale) {
  if (state == 0) {
    double len = 0.0;
    for (std::int32_t k = 0; k < n; ++k) len += s[k] * s[k];
    len = std::sqrt(len);
    // Too short a step leaves s, trial, scale and state as they were.
    if (len < 0.01) return;
    // From here s is a unit vector, so a, b, c and L are lengths along it and t is the slope per
    // unit length. The caller must keep this s until the search ends.
    for (std::int32_t k = 0; k < n; ++k) s[k] /= len;
    ls.L = len;
    ls.Ea = Eprev;
    ls.a = 0.0;
    ls.Eb = E;
    ls.b = len;
    ls.t = 0.0;
    for (std::int32_t k = 0; k < n; ++k) ls.t += gOld[k] * s[k];
    ls.retry = false;
    ls.c = slopeParabola(ls.t, ls.Ea, ls.Eb, len);
    if (!(ls.c > 0.0)) ls.c = 0.5 * len;  // a rise along a downhill slope has a positive vertex
    // A far vertex is an extrapolation, so the search walks out in state 1 first. With len = 1 and
    // a vertex at 5, the trial goes to 2.
    if (ls.c > 2.0 * len) {
      ls.c = 2.0 * len;
      state = 1;
    } else {
      state = 2;
    }
  } else if (state == 1) {
    jobPrintf(" In LineSearch:  E  = %20.9f\n                 E1 = %20.9f\n                 E2 = %20.9f\n", E, ls.Ea,
              ls.Eb);
    // E belongs to the point at ls.c that the previous call put in trial.
    ls.Ec = E;
    if ((ls.c > ls.b && ls.Eb < ls.Ec) || (ls.c < ls.b && ls.Eb < ls.Ea)) {
      interpolate(ls);
      state = 2;
    } else if (ls.c > ls.b) {
      // Still falling: the window moves out by one step length. With L = 1, points 0, 1, 2 become
      // 1, 2, 3.
      ls.a = ls.b;
      ls.Ea = ls.Eb;
      ls.b = ls.c;
      ls.Eb = ls.Ec;
      ls.c += ls.L;
    } else {
      ls.b = ls.c;
      ls.Eb = ls.Ec;
      ls.c *= 0.5;
    }
  } else {
    // The new point is accepted when it lies below both kept energies, or when one retry has
    // already been spent, so state 2 ends at its second call at the latest.
    if ((E < ls.Eb && E < ls.Ea) || ls.retry) {
      if (!(E < ls.Eb && E < ls.Ea)) jobPrintf("**WARNING** Line Search Failed. Accepting Current step\n");
      // Turns the unit vector back into a full displacement. trial and scale already hold this
      // point from the previous call.
      for (std::int32_t k = 0; k < n; ++k) s[k] *= ls.c;
      state = 0;
      return;
    }
    ls.retry = true;
    // Must precede interpolate, which pairs Ec with the current c and then overwrites c.
    ls.Ec = E;
    interpolate(ls);
    state = 2;
  }
  scale = ls.c;
  trialPoint(n, Xold, s, ls.c, trial);
}

}  // namespace qv::optimiser
