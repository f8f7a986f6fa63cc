/*
 * Checks the line search by running it on one-dimensional objectives, placed on the x coordinate
 * of a single atom, whose minima are known in closed form. A helper evaluates the start point,
 * hands energy, gradient and direction to the search, and gathers the end state next to the start
 * values, so that a test can compare the two. The info codes are asserted together with the
 * energies and slopes they stand for. The last two tests leave the search itself aside and call
 * its parts directly: the bracketing step rule and the move of tethered atoms along a curved path.
 */
#include "objectives.h"
#include "qv/minimiser/minimiser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace qv;
using qv::minimiser::LineSearchBracket;
using qv::minimiser::LineSearchStep;
using qv::minimiser::minimiserLineSearch;
using qv::minimiser::moveAtomsAlong;
using qv::minimiser::pathDerivative;
using qv::minimiser::safeguardedStep;
using qv::mm::MmCalcData;

namespace {

// One-dimensional objective along x of a single atom; y and z are flat.
struct Line1D {
  std::function<double(double)> f, df;
  int evaluations = 0;
  // A null g asks for the energy alone. The y and z gradients are set to zero, so the slope along
  // a direction comes from x only.
  std::int32_t operator()(std::int32_t, const double* x, double* comps, double* g, std::int32_t, MmCalcData*) {
    ++evaluations;
    comps[0] = f(x[0]);
    if (g) {
      g[0] = df(x[0]);
      g[1] = g[2] = 0;
    }
    return 0;
  }
};

// The values f0 and dg0 belong to the start and the direction given; the others describe the point
// where the search ended.
struct Outcome {
  std::int32_t info = 0, nfev = 0;
  double stp = 0, f = 0, dg = 0, f0 = 0, dg0 = 0;
};

// The search takes f and g at the start as input, hence the evaluation before the call; nfev does
// not include it.
Outcome search(Line1D& obj, double x0, double dir, double stp, double stpmax, std::int32_t maxfev = 8,
               double ftol = 1e-4, double gtol = 0.15) {
  MmCalcData cd;
  cd.nAtoms = 1;
  std::vector<double> x = {x0, 0, 0}, g(3), s = {dir, 0, 0}, xs(3);
  double comps[30];
  obj(3, x.data(), comps, g.data(), 1, &cd);
  Outcome o;
  o.f0 = comps[0];
  // Taken before the call with the direction as given, because the search may replace s.
  o.dg0 = g[0] * dir;
  double f = comps[0];
  LineSearchStep step{stp, stpmax, 0, 0};
  minimiserLineSearch(3, x.data(), &f, g.data(), s.data(), &ftol, {gtol, maxfev, 0, 1, 0}, step, xs.data(),
                      &cd, mintest::seam(obj));
  o.stp = step.stp;
  o.info = step.info;
  o.nfev = step.nfev;
  o.f = f;
  // Uses s as the search left it, so after a repair this is the slope along the new direction.
  o.dg = g[0] * s[0];
  return o;
}

}  // namespace

TEST(LineSearch, AcceptedStepsMeetTheWolfeConditions) {
  struct Case {
    const char* what;
    std::function<double(double)> f, df;
    double x0, stp;
  };
  // The first three trials stop well short of the minimum with too steep a slope, so the step has
  // to grow. The quartic's first trial lands on x = 0 with slope -3.9, already within 0.15 * 31.9
  // = 4.785.
  const Case cases[] = {
      {"quadratic, short first step", [](double x) { return (x - 3) * (x - 3); }, [](double x) { return 2 * (x - 3); },
       0, 0.1},
      {"quadratic, long first step", [](double x) { return (x - 3) * (x - 3); }, [](double x) { return 2 * (x - 3); },
       0, 1.4},
      {"cubic with a local minimum", [](double x) { return x * x * x - 3 * x; },
       [](double x) { return 3 * x * x - 3; }, -0.5, 1.0},
      {"steep quartic", [](double x) { return std::pow(x - 1, 4) + 0.1 * x; },
       [](double x) { return 4 * std::pow(x - 1, 3) + 0.1; }, -1, 1.0},
  };
  for (const Case& c : cases) {
    Line1D obj{c.f, c.df};
    // A unit step downhill: the cubic has slope -2.25 at -0.5, which gives +1.
    const double dir = -obj.df(c.x0) / std::fabs(obj.df(c.x0));
    const Outcome o = search(obj, c.x0, dir, c.stp, 1e3);
    EXPECT_GT(o.info, 0) << c.what;
    // The factors 1e-4 and 0.15 repeat the defaults of ftol and gtol in the helper and must change
    // with them.
    EXPECT_LE(o.f, o.f0 + 1e-4 * o.stp * o.dg0) << c.what;
    EXPECT_LE(std::fabs(o.dg), 0.15 * std::fabs(o.dg0) + 1e-12) << c.what;
    EXPECT_LE(o.nfev, 8) << c.what;
  }
}

TEST(LineSearch, ExactStepOnTheFirstTrialReportsTheSignOfTheDerivative) {
  Line1D obj{[](double x) { return (x - 1) * (x - 1); }, [](double x) { return 2 * (x - 1); }};
  const Outcome o = search(obj, 0, 1, 1.0, 10);
  EXPECT_EQ(o.nfev, 1);
  EXPECT_EQ(o.info, 8);  // the derivative is zero, not of the other sign
  // The trial at 1 overshoots 0.95 slightly: its slope 0.1 is within 0.15 * 1.9 = 0.285, so it is
  // accepted, but with the opposite sign.
  Line1D past{[](double x) { return (x - 0.95) * (x - 0.95); }, [](double x) { return 2 * (x - 0.95); }};
  const Outcome p = search(past, 0, 1, 1.0, 10);
  EXPECT_EQ(p.nfev, 1);
  EXPECT_EQ(p.info, 7);
}

TEST(LineSearch, AscentDirectionIsRepairedAndZeroGradientEndsWithSeven) {
  // Uphill along -1: the gradient correction cancels it exactly, so -g replaces it (+10) and the
  // steps are capped at 1.25 along the new direction.
  Line1D obj{[](double x) { return (x - 0.5) * (x - 0.5); }, [](double x) { return 2 * (x - 0.5); }};
  const Outcome o = search(obj, 0, -1, 1.0, 10);
  EXPECT_GT(o.info, 10);
  EXPECT_LT(o.f, o.f0);
  EXPECT_GT(o.dg0, 0);  // the direction given was uphill
  Line1D far{[](double x) { return (x - 3) * (x - 3); }, [](double x) { return 2 * (x - 3); }};
  const Outcome capped = search(far, 0, -1, 1.0, 10);
  EXPECT_EQ(capped.info, -5);  // the largest repaired step, and the energy still falls
  EXPECT_LT(capped.f, capped.f0);
  Line1D flat{[](double) { return 2.0; }, [](double) { return 0.0; }};
  MmCalcData cd;
  cd.nAtoms = 1;
  std::vector<double> x = {0.5, 0, 0}, g(3, 0.0), s = {1, 0, 0}, xs(3);
  double f = 2, ftol = 1e-4, stp = 1, stpmax = 10;
  std::int32_t info = 0, nfev = 0;
  LineSearchStep step{stp, stpmax, info, nfev};
  // Called without the helper, since x must be inspected afterwards; f and g are filled in by hand
  // to match the flat objective.
  minimiserLineSearch(3, x.data(), &f, g.data(), s.data(), &ftol, {0.15, 8, 0, 1, 0}, step, xs.data(), &cd,
                      mintest::seam(flat));
  stp = step.stp, stpmax = step.stpmax, info = step.info, nfev = step.nfev;
  EXPECT_EQ(info, 7);
  EXPECT_EQ(x[0], 0.5);
  EXPECT_EQ(nfev, 0);
}

TEST(LineSearch, SingleEvaluationIsMadeAtTheBestStepSoFar) {
  Line1D obj{[](double x) { return (x - 3) * (x - 3); }, [](double x) { return 2 * (x - 3); }};
  // With a budget of one the search ends at step 0 with energy 9, although step 1 would give 4.
  const Outcome o = search(obj, 0, 1, 1.0, 10, 1);
  EXPECT_EQ(o.info, -13);
  EXPECT_EQ(o.stp, 0);
  EXPECT_DOUBLE_EQ(o.f, o.f0);
}

// Doubles near 1e12 are about 1.2e-4 apart, while the energy falls by only 4e-6 from 0 to 2, so f
// cannot show progress. The slope, -4e-6 at the start, is still resolved.
TEST(LineSearch, EnergyBelowNoiseSwitchesToDerivativesAndStillStops) {
  // A huge constant makes every energy change look like noise.
  Line1D obj{[](double x) { return 1e12 + 1e-6 * (x - 2) * (x - 2); }, [](double x) { return 2e-6 * (x - 2); }};
  const Outcome o = search(obj, 0, 1, 0.5, 10);
  EXPECT_NE(o.info, 0);
  EXPECT_LE(o.nfev, 8);
  EXPECT_LT(std::fabs(o.dg), std::fabs(o.dg0));
}

TEST(LineSearch, SafeguardedStepRejectsInconsistentInput) {
  // Here the slope 1 times the step 1 is positive, so the call returns 0 and leaves stp alone.
  LineSearchBracket b{0, 1, 1, 0, 1, 1, false};  // dgx (stp - stx) >= 0: not descending
  double stp = 1;
  EXPECT_EQ(safeguardedStep(b, &stp, 0.5, -1, 0, 10), 0);
  EXPECT_EQ(stp, 1);
  // A higher value brackets the minimum (case 1) and the new step lies inside the bracket.
  b = {0, 1, -1, 0, 1, -1, false};
  stp = 2;
  // Energy 3 at step 2 lies above energy 1 at step 0, where the slope is -1, so a minimum lies
  // between them.
  EXPECT_EQ(safeguardedStep(b, &stp, 3, 2, 0, 10), 1);
  EXPECT_TRUE(b.brackt);
  EXPECT_GT(stp, 0);
  EXPECT_LT(stp, 2);
}

TEST(LineSearch, TetheredAtomChangesItsRadiusByTheRadialPartTimesTheStep) {
  MmCalcData cd;
  cd.nAtoms = 2;
  cd.nVar = 6;
  cd.coordDefA = {0, 0, -1, -1, 1, 0};  // atom 1 tethered to the triple of atom 0
  const double x0[6] = {0, 0, 0, 1.5, 0, 0};
  const double s[6] = {0, 0, 0, 0.2, 0.9, 0};  // radial component 0.2, tangential 0.9
  for (double stp : {0.005, 0.5, 1.0, 5.0}) {
    double x[6];
    moveAtomsAlong(6, x, x0, stp, s, &cd);
    // The anchor stays at the origin, so the norm of atom 1's coordinates is its radius. At step 5
    // it is 2.5; a straight move would give about 5.15.
    const double r = std::hypot(x[3], x[4], x[5]);
    EXPECT_NEAR(r, 1.5 + 0.2 * stp, 1e-12) << stp;
    const double angle = std::atan2(x[4], x[3]);
    // The turn is bounded: at step 5 the tangential part would amount to 0.9 * 5 / 1.5 = 3
    // radians.
    EXPECT_LE(angle, 1.4 + 1e-12) << stp;
    if (stp <= 0.01) {
      EXPECT_NEAR(angle, 0.9 * stp / 1.5, 1e-6);
    }
    // The anchor triple moves linearly.
    EXPECT_EQ(x[0], 0);
  }
  // The path derivative at the start point is the plain directional derivative.
  const double g[6] = {0.3, -0.2, 0.1, 0.4, 0.7, -0.5};
  // The anchor does not move and s has no z part, so two terms remain: 0.08 + 0.63 = 0.71.
  EXPECT_NEAR(pathDerivative(6, g, s, x0, x0, &cd), 0.4 * 0.2 + 0.7 * 0.9, 1e-9);
}
