// The superposition line search on smooth functions: the Wolfe conditions within the evaluation
// limit and the steps of the MINPACK-2 search; the safeguarded step's cases; machine constants.
#include "qv/align/align_fit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

using namespace qv;
using qv::align::AlignBracket;
using qv::align::AlignLineFunctions;
using qv::align::alignLineSearch;
using qv::align::AlignLineStep;
using qv::align::AlignProblem;
using qv::align::alignSafeguardedStep;
using qv::align::calcGdir;
using qv::align::machineConstant;
using qv::align::resetAlignLineSearch;
using qv::align::stepAlong;

namespace {

using Fn = void (*)(const double* x, double* f, double* g);

// Curved valley with its minimum at (1, 1). From (-1.2, 1) the gradient is steep, so a unit step
// along it overshoots by far and the search has to shrink it.
void rosen(const double* x, double* f, double* g) {
  *f = (1 - x[0]) * (1 - x[0]) + 100 * (x[1] - x[0] * x[0]) * (x[1] - x[0] * x[0]);
  g[0] = -2 * (1 - x[0]) - 400 * x[0] * (x[1] - x[0] * x[0]);
  g[1] = 200 * (x[1] - x[0] * x[0]);
}
// Both terms vanish at (3, 1.5). The start (0, 3) gives 81 + 36 = 117, the value that the uphill
// test compares with.
void quartic(const double* x, double* f, double* g) {
  *f = std::pow(x[0] - 3, 4) + (x[0] - 2 * x[1]) * (x[0] - 2 * x[1]);
  g[0] = 4 * std::pow(x[0] - 3, 3) + 2 * (x[0] - 2 * x[1]);
  g[1] = -4 * (x[0] - 2 * x[1]);
}
// One-dimensional, falling from 0 to its minimum at the square root of 2 and then rising slowly
// towards zero. Far out the slope is tiny, so even a step of 1000 meets the curvature condition.
void mt1(const double* x, double* f, double* g) {
  *f = -x[0] / (x[0] * x[0] + 2);
  g[0] = (x[0] * x[0] - 2) / ((x[0] * x[0] + 2) * (x[0] * x[0] + 2));
}
// Separable, with its minimum at ln 2 in each coordinate. It writes three gradient entries
// whatever the case says, so it must be used with n = 3.
void expsum(const double* x, double* f, double* g) {
  *f = 0;
  for (int i = 0; i < 3; ++i) {
    *f += std::exp(x[i]) - 2 * x[i];
    g[i] = std::exp(x[i]) - 2;
  }
}

// The objective callback has no argument of its own for choosing a test function, so the choice is
// passed through this variable. Set it before every search.
Fn current = nullptr;
int calls = 0;
// Adapter to the signature the search expects. It counts its calls for comparison with the
// reported number, and it fills a second value, which is why the tests declare f with two
// elements.
void objective(std::int32_t, const double* x, double* f, double* g, double*, std::int32_t, const AlignProblem*) {
  ++calls;
  current(x, f, g);
  f[1] = 0;
}
// The problem pointer may be null because the objective above ignores it. Stepping and the
// directional derivative are the library's own functions.
const AlignLineFunctions kFunctions{nullptr, objective, stepAlong, calcGdir};

struct Case {
  const char* name;
  Fn fn;
  int n;
  double x0[3];
  bool steepest;  // direction -g, else +1
  double alpha0;
  double alpha;  // scipy's accepted step
  double f;
  int nfev;
};

// scipy 1.10.1 minpack2.dcsrch, c1 1e-10, c2 0.9, xtol 1e-17 (tests/reference/align/linesearch_scipy.py).
const Case kCases[] = {
    {"rosen", rosen, 2, {-1.2, 1.0}, true, 1, 0.0010738221402557947, 6.3252557312949458, 5},
    {"rosen", rosen, 2, {-1.2, 1.0}, true, 0.001, 0.001, 5.3529115800089642, 1},
    {"quartic", quartic, 2, {0.0, 3.0}, true, 1, 0.037343905331670847, 4.8892773400982659, 3},
    {"quartic", quartic, 2, {0.0, 3.0}, true, 0.05, 0.026052104208416832, 2.6351832508686321, 2},
    {"mt1", mt1, 1, {0.0}, false, 0.001, 0.34100000000000003, -0.16113172116557303, 5},
    {"mt1", mt1, 1, {0.0}, false, 0.1, 0.5, -0.22222222222222221, 2},
    {"mt1", mt1, 1, {0.0}, false, 10, 10, -0.098039215686274508, 1},
    {"mt1", mt1, 1, {0.0}, false, 1000, 1000, -0.00099999800000400004, 1},
    {"expsum", expsum, 3, {1.0, 2.0, -1.0}, true, 1, 0.35354080514929298, 3.0274904196318513, 2},
    {"expsum", expsum, 3, {1.0, 2.0, -1.0}, true, 0.01, 0.050000000000000003, 5.1128120726993558, 2},
};

}  // namespace

TEST(AlignLineSearch, MeetsWolfeAndMatchesMinpack2) {
  for (const Case& c : kCases) {
    current = c.fn;
    resetAlignLineSearch(c.n);
    double x[3], g[3], d[3], wa[3], f[2];
    std::memcpy(x, c.x0, sizeof x);
    // The search expects the value and gradient at the start to be filled in already. This direct
    // call bypasses the counter, so it is not part of nfev.
    c.fn(x, f, g);
    // Saved because the search overwrites f with the value at the accepted point.
    const double f0 = f[0];
    for (int i = 0; i < c.n; ++i) d[i] = c.steepest ? -g[i] : 1.0;
    const double dg0 = calcGdir(c.n, g, d);
    AlignLineStep step{c.alpha0, 0, 0};
    calls = 0;
    alignLineSearch(c.n, x, f, g, d, wa, step, kFunctions);
    const double alpha = step.alpha;
    const std::int32_t info = step.info, nfev = step.nfev;
    const std::string what = std::string(c.name) + " from " + std::to_string(c.alpha0);
    EXPECT_GT(info, 0) << what;
    EXPECT_EQ(nfev, calls) << what;
    EXPECT_LE(nfev, 16) << what;
    // Sufficient decrease. The start slope dg0 is negative, so the bound lies slightly below the
    // starting value.
    EXPECT_LE(f[0], f0 + 1e-10 * alpha * dg0) << what;
    // Curvature: g now belongs to the accepted point. For mt1 the start slope is -0.5, so the
    // limit is 0.45. At 0.1 the slope is about -0.49 and fails; at 0.5 it is about -0.35 and
    // passes, which explains the two evaluations in that row.
    EXPECT_LE(std::fabs(calcGdir(c.n, g, d)), 0.9 * std::fabs(dg0)) << what;
    EXPECT_NEAR(alpha, c.alpha, 1e-8 * c.alpha) << what;
    EXPECT_NEAR(f[0], c.f, 1e-8 * std::fabs(c.f)) << what;
    EXPECT_EQ(nfev, c.nfev) << what;
    // The point must be start plus step times direction, not a sum of all the trial steps.
    for (int i = 0; i < c.n; ++i) EXPECT_DOUBLE_EQ(x[i], c.x0[i] + alpha * d[i]) << what;
  }
}

TEST(AlignLineSearch, UphillDirectionsAreRepairedOrRefused) {
  current = quartic;
  resetAlignLineSearch(2);
  double x[2] = {0, 3}, g[2], f[2], wa[2];
  quartic(x, f, g);
  // Uphill: leaning the direction along -g turns it downhill.
  double d[2] = {g[0], g[1]};
  AlignLineStep step{0.01, 0, 0};
  alignLineSearch(2, x, f, g, d, wa, step, kFunctions);
  EXPECT_GT(step.nfev, 0);
  // The right side is the value at the start, 81 + 36, so the repaired direction really led
  // downhill.
  EXPECT_LT(f[0], 9 * 9 + 36);
  // A zero gradient: no direction is downhill; nothing is evaluated and the point stays.
  current = [](const double*, double* fv, double* gv) { *fv = 1, gv[0] = gv[1] = 0; };
  double x2[2] = {1, 2}, g2[2] = {0, 0}, f2[2] = {1, 0}, d2[2] = {1, 0};
  calls = 0;
  step.alpha = 1;
  alignLineSearch(2, x2, f2, g2, d2, wa, step, kFunctions);
  EXPECT_EQ(step.info, 7);
  EXPECT_EQ(step.nfev, 0);
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(x2[0], 1);
  // Bad arguments return before anything happens.
  step.alpha = 0;
  // A marker: if it survives, the call returned without writing a result code.
  step.info = 99;
  alignLineSearch(2, x2, f2, g2, d2, wa, step, kFunctions);
  EXPECT_EQ(step.nfev, 0);
  EXPECT_EQ(step.info, 99);
}

TEST(AlignLineSearch, SafeguardedStepCases) {
  // In these fields stx is the best point so far, sty the other end of the interval and stp the
  // trial step, each with its value f and slope d.
  struct Step {
    double stx, fx, dx, sty, fy, dy, stp, fp, dp;
    bool brackt;
    double stmin, stmax;
    int info;
    bool bracktAfter;
  };
  const Step steps[] = {
      {0, 0, -1, 0, 0, -1, 1, 1, 2, false, 0, 5, 1, true},      // higher value: bracketed
      {0, 0, -1, 0, 0, -1, 1, -0.5, 1, false, 0, 5, 2, true},   // lower value, slope turned
      {0, 0, -1, 0, 0, -1, 1, -0.8, -0.5, false, 0, 5, 3, false},  // lower, still going down, flatter
      {0, 0, -1, 0, 0, -1, 1, -1.5, -2, false, 0, 5, 4, false},   // lower, steeper
      {0, 0, -1, 0, 0, -1, 1, -1.5, -2, true, 0, 5, 0, true},    // step outside the bracket
  };
  for (const Step& s0 : steps) {
    // The call changes the step in place, so it works on a copy and s0 keeps the input for
    // comparison.
    Step s = s0;
    AlignBracket b{s.stx, s.fx, s.dx, s.sty, s.fy, s.dy, s.brackt};
    const std::int32_t info = alignSafeguardedStep(b, s.stp, s.fp, s.dp, s.stmin, s.stmax);
    EXPECT_EQ(info, s0.info);
    EXPECT_EQ(b.brackt, s0.bracktAfter);
    // Code 0 means the input was rejected. Here both ends of the bracket are 0, so a trial at 1
    // lies outside and must come back unchanged.
    if (info == 0) {
      EXPECT_EQ(s.stp, s0.stp);
      continue;
    }
    EXPECT_GE(s.stp, s0.stmin);
    EXPECT_LE(s.stp, s0.stmax);
  }
  // Case 4 without a bracket extrapolates to the bound.
  AlignBracket b{0, 0, -1, 0, 0, -1, false};
  double stp = 1;
  alignSafeguardedStep(b, stp, -1.5, -2, 0, 5);
  EXPECT_EQ(stp, 5);
  EXPECT_EQ(b.stx, 1);
  // Case 1: the cubic minimum of 0 -> 1 with slopes -1, 2 and values 0, 1 lies inside (0, 1).
  b = {0, 0, -1, 0, 0, -1, false};
  stp = 1;
  alignSafeguardedStep(b, stp, 1, 2, 0, 5);
  // The cubic through this data is -t^3 + 3t^2 - t, and its minimum lies at 1 - sqrt(2/3), about
  // 0.18.
  EXPECT_GT(stp, 0);
  EXPECT_LT(stp, 0.66 * 1 + 1e-12);
  // The trial had the higher value, so it becomes the far end of the bracket while the best point
  // stays at 0.
  EXPECT_EQ(b.sty, 1);
  EXPECT_EQ(b.stx, 0);
}

TEST(AlignLineSearch, MachineConstants) {
  EXPECT_EQ(machineConstant(1), 2.220446049250313e-16);
  EXPECT_GT(machineConstant(2), 0);
  // The third constant is the reciprocal of the second. Selectors outside 1 to 3 yield 0, as the
  // next two checks show.
  EXPECT_DOUBLE_EQ(machineConstant(3) * machineConstant(2), 1.0);
  EXPECT_EQ(machineConstant(0), 0);
  EXPECT_EQ(machineConstant(4), 0);
}
