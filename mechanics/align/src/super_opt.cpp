// The superposition optimiser (Newton steps on the exact Hessian, steepest descent and partial
// sweeps) and its safeguarded line search.
#include "qv/align/align_fit.h"
#include "qv/common/messages.h"
#include "qv/nonbonded/dense_solve.h"

#include <algorithm>
#include <cmath>

using qv::common::jobPrintf;

namespace qv::align {

namespace {

// Settings of the line-search package; one search runs at a time in a process.
struct LineSearchSettings {
  // Fraction of the starting slope that the drop must reach. It is so small that almost any real
  // decrease passes.
  double mu = 1e-10;
  // A step is accepted only when the slope's size has fallen to 0.9 of its starting size or less.
  double eta = 0.9;
  std::int32_t maxEvaluations = 16;
  double epsilon = 0;
};
LineSearchSettings lineSearch;

// kRelTol lies below the spacing of doubles, so the bracket-width test fires only once both ends
// coincide. kExtrapolate sets how far an unbracketed search may jump.
constexpr double kStepMin = 1e-20, kStepMax = 1e20, kRelTol = 1e-17, kExtrapolate = 4.0;
// The constant is 0.66 in single precision, widened, about 0.660000026. Writing a plain 0.66 would
// change the steps in their last digits.
constexpr double kShrinkTest = static_cast<double>(0.66f), kBisect = 0.5;

double dot(std::int32_t n, const double* a, const double* b) {
  double s = 0;
  for (std::int32_t i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}
double norm(std::int32_t n, const double* a) { return std::sqrt(dot(n, a, a)); }

}  // namespace

// Always starts from x0, so successive trials in one search do not add up. Together with calcGdir
// it is handed to the line search through AlignLineFunctions.
void stepAlong(std::int32_t n, double* xnew, const double* x0, double alpha, const double* d) {
  for (std::int32_t i = 0; i < n; ++i) xnew[i] = x0[i] + alpha * d[i];
}

double calcGdir(std::int32_t n, const double* g, const double* d) { return dot(n, g, d); }

// 1 gives the machine epsilon, 2 a small number well above underflow, 3 its reciprocal, and
// anything else 0.
double machineConstant(std::int32_t which) {
  // volatile makes each halving a real store in double, so a wider register cannot carry the loop
  // further. It stops at 2^-53, where 1 + r rounds to 1, and eps becomes 2^-52.
  volatile double r = 1.0;
  while (1.0 + r > 1.0) r = r / 2;
  const double eps = 2 * r;
  if (which == 1) return eps;
  if (which != 2 && which != 3) return 0;
  volatile double tiny = 1.0, next = tiny * 0.0625;
  while (next > 0) {
    tiny = next;
    next = tiny * 0.0625;
  }
  // Dividing by eps lifts the value out of the subnormal range, which keeps the reciprocal finite.
  const double v = 100 * tiny / eps;
  return which == 2 ? v : 1 / v;
}

// Puts the shared settings back to their defaults; doSuperR calls it before its first search. A
// non-positive n leaves them as they were.
void resetAlignLineSearch(std::int32_t n) {
  if (n <= 0) return;
  lineSearch = LineSearchSettings{};
  lineSearch.epsilon = machineConstant(1);
}

// Replaces stp with the next trial step and narrows the bracket. stx is the end with the lowest
// value so far, sty the other end. The result names the case used, 1 to 4; 0 means the input was
// inconsistent and nothing was changed.
std::int32_t alignSafeguardedStep(AlignBracket& bracket, double& stp, double fp, double dp, double stmin,
                                  double stmax) {
  double &stx = bracket.stx, &fx = bracket.fx, &dx = bracket.dx;
  double &sty = bracket.sty, &fy = bracket.fy, &dy = bracket.dy;
  bool& brackt = bracket.brackt;
  std::int32_t info = 0;
  // The trial must lie strictly inside a bracket, and the slope at stx must point towards it. A
  // zero dx also returns here, which keeps the division by its size below from being 0 / 0.
  if ((brackt && (stp <= std::min(stx, sty) || stp >= std::max(stx, sty))) || dx * (stp - stx) >= 0 ||
      stmax < stmin)
    return info;
  const double sgnd = dp * (dx / std::fabs(dx));
  bool bound = false;
  double stpf;
  if (fp > fx) {
    // The value rose, so a minimum lies between. For f = 2t^2 - t with stx = 0 and stp = 1: theta
    // = -1, s = 3, gamma = 2, r = 2 / 8, and the cubic step is 0.25. The quadratic step is 0.25
    // too, the true minimum. When the cubic step is not the one nearer stx, the mean of both is
    // taken.
    info = 1;
    bound = true;
    const double theta = 3 * (fx - fp) / (stp - stx) + dx + dp;
    // Dividing by the largest term before squaring avoids overflow and underflow. It is not zero,
    // as dx is not.
    const double s = std::max({std::fabs(theta), std::fabs(dx), std::fabs(dp)});
    double gamma = s * std::sqrt((theta / s) * (theta / s) - (dx / s) * (dp / s));
    if (stp < stx) gamma = -gamma;
    const double p = (gamma - dx) + theta, q = ((gamma - dx) + gamma) + dp;
    const double r = p / q;
    const double stpc = stx + r * (stp - stx);
    const double stpq = stx + ((dx / ((fx - fp) / (stp - stx) + dx)) / 2) * (stp - stx);
    stpf = std::fabs(stpc - stx) < std::fabs(stpq - stx) ? stpc : stpc + (stpq - stpc) / 2;
    brackt = true;
  } else if (sgnd < 0) {
    // The slopes have opposite signs, so the minimum is enclosed. Of the cubic and secant steps,
    // the one farther from stp is taken.
    info = 2;
    const double theta = 3 * (fx - fp) / (stp - stx) + dx + dp;
    const double s = std::max({std::fabs(theta), std::fabs(dx), std::fabs(dp)});
    double gamma = s * std::sqrt((theta / s) * (theta / s) - (dx / s) * (dp / s));
    if (stp > stx) gamma = -gamma;
    const double p = (gamma - dp) + theta, q = ((gamma - dp) + gamma) + dx;
    const double r = p / q;
    const double stpc = stp + r * (stx - stp);
    const double stpq = stp + (dp / (dp - dx)) * (stx - stp);
    stpf = std::fabs(stpc - stp) > std::fabs(stpq - stp) ? stpc : stpq;
    brackt = true;
  } else if (std::fabs(dp) < std::fabs(dx)) {
    // Same slope sign but flatter: the cubic may have no minimum in this direction. The max keeps
    // the root real, and without a usable minimum the step limit stands in. Inside a bracket the
    // candidate nearer stp wins, otherwise the farther one.
    info = 3;
    bound = true;
    const double theta = 3 * (fx - fp) / (stp - stx) + dx + dp;
    const double s = std::max({std::fabs(theta), std::fabs(dx), std::fabs(dp)});
    double gamma = s * std::sqrt(std::max(0.0, (theta / s) * (theta / s) - (dx / s) * (dp / s)));
    if (stp > stx) gamma = -gamma;
    const double p = (gamma - dp) + theta, q = (gamma + (dx - dp)) + gamma;
    const double r = p / q;
    double stpc;
    if (r < 0 && gamma != 0) stpc = stp + r * (stx - stp);
    else if (stp > stx) stpc = stmax;
    else stpc = stmin;
    const double stpq = stp + (dp / (dp - dx)) * (stx - stp);
    if (brackt) stpf = std::fabs(stp - stpc) < std::fabs(stp - stpq) ? stpc : stpq;
    else stpf = std::fabs(stp - stpc) > std::fabs(stp - stpq) ? stpc : stpq;
  } else {
    // The slope is not flattening. With a bracket the cubic is fitted between stp and sty; without
    // one the step goes straight to its limit.
    info = 4;
    if (brackt) {
      const double theta = 3 * (fp - fy) / (sty - stp) + dy + dp;
      const double s = std::max({std::fabs(theta), std::fabs(dy), std::fabs(dp)});
      double gamma = s * std::sqrt((theta / s) * (theta / s) - (dy / s) * (dp / s));
      if (stp > sty) gamma = -gamma;
      const double p = (gamma - dp) + theta, q = ((gamma - dp) + gamma) + dy;
      const double r = p / q;
      stpf = stp + r * (sty - stp);
    } else {
      stpf = stp > stx ? stmax : stmin;
    }
  }
  // Comes after the fits, which need the old ends. When the slope changed sign, the old best end
  // has to move to sty before stx is overwritten.
  if (fp > fx) {
    sty = stp, fy = fp, dy = dp;
  } else {
    if (sgnd < 0) sty = stx, fy = fx, dy = dx;
    stx = stp, fx = fp, dx = dp;
  }
  stpf = std::min(stmax, stpf);
  stpf = std::max(stmin, stpf);
  stp = stpf;
  // In cases 1 and 3 the step may go at most about 0.66 of the way from stx to sty, so it cannot
  // settle against the far end. The ends used here are the updated ones.
  if (brackt && bound) {
    if (sty > stx) stp = std::min(stx + kShrinkTest * (sty - stx), stp);
    else stp = std::max(stx + kShrinkTest * (sty - stx), stp);
  }
  return info;
}

// On entry f and g must belong to x, and d is the direction. On return x, f and g belong to the
// last trial, and step holds its length, a result code and the number of evaluations. A negative
// code means the search ended without an acceptable step. d may come back changed.
void alignLineSearch(std::int32_t n, double* x, double* f, double* g, double* d, double* wa,
                     AlignLineStep& step, const AlignLineFunctions& functions) {
  const LineSearchSettings& ls = lineSearch;
  const AlignSlope slope = functions.slope;
  double& alpha = step.alpha;
  std::int32_t &info = step.info, &nfev = step.nfev;
  nfev = 0;
  // Leaves step.info untouched, which is why callers clear it first.
  if (n <= 0 || alpha <= 0 || ls.mu < 0 || ls.eta < 0 || ls.maxEvaluations <= 0) return;
  double H[36];  // scratch of the objective; value-and-gradient calls leave it alone
  double dg0 = slope(n, g, d);
  // wa keeps the starting point, because x is overwritten by each trial.
  for (std::int32_t i = 0; i < n; ++i) wa[i] = x[i];
  int repair = 0;
  if (dg0 >= 0) {
    // Turn the direction downhill, first by leaning it along -g, then by replacing it.
    for (std::int32_t i = 0; i < n; ++i) d[i] -= std::sqrt(dot(n, d, d) / dot(n, g, g)) * g[i];
    repair = 1;
    dg0 = slope(n, g, d);
    // Written as a negation so that a NaN slope also counts as failure.
    if (!(dg0 < 0)) {
      for (std::int32_t i = 0; i < n; ++i) d[i] = -g[i];
      repair = 2;
      dg0 = slope(n, g, d);
      // Along -g the slope is minus the squared gradient, so this fails only for a zero or
      // non-finite gradient. The search then ends with nfev still 0.
      if (!(dg0 < 0)) {
        info = 7;
        return;
      }
    }
  }
  const double f0 = f[0];
  bool stage1 = true;
  AlignBracket bracket{0, f0, dg0, 0, f0, dg0, false};
  const double &stx = bracket.stx, &fx = bracket.fx, &sty = bracket.sty;
  const bool& brackt = bracket.brackt;
  // Larger than any step allowed, so the shrink test cannot force a bisection on the first
  // bracket.
  double width = 1e20, width1 = 2e20;
  const double dgtest = ls.mu * dg0;
  double stbest = 0, fbest = f0;
  const double fgood = f0 + static_cast<double>(0.9f) * dg0;
  std::int32_t stepCase = 1;
  double stmin = 0, stmax = 0;
  for (;;) {
    if (brackt) {
      stmin = std::min(stx, sty);
      stmax = std::max(stx, sty);
    } else {
      stmin = stx;
      // With alpha = 1 and stx = 0 the limit is 5. If that step is taken and stx moves to 1, the
      // next limit is 5 + 4 * 4 = 21.
      stmax = alpha + kExtrapolate * (alpha - stx);
    }
    alpha = std::clamp(alpha, kStepMin, kStepMax);
    // When the search cannot continue, the last evaluation goes to the best step seen, so x, f and
    // g finish there and not at a poor trial. With 16 evaluations allowed, the 16th is kept for
    // this. If nothing improved, stbest is 0 and the start is restored.
    if ((brackt && (alpha <= stmin || alpha >= stmax)) || nfev >= ls.maxEvaluations - 1 || stepCase == 0 ||
        (brackt && stmax - stmin <= kRelTol * stmax))
      alpha = stbest;
    functions.trialPoint(n, x, wa, alpha, d);
    functions.objective(n, x, f, g, H, 1, functions.problem);
    ++nfev;
    const double dg = slope(n, g, d);
    info = 0;
    const double ftest = f0 + alpha * dgtest;
    // The tests run in rising priority: a later one overwrites info, so a spent evaluation budget
    // (3) hides the others.
    if ((brackt && (alpha <= stmin || alpha >= stmax)) || stepCase == 0) info = 6;
    if (alpha == kStepMax && f[0] <= ftest && dg <= dgtest) info = 5;
    if (alpha == kStepMin && (f[0] > ftest || dg >= dgtest)) info = 4;
    if (nfev >= ls.maxEvaluations) info = 3;
    const bool wolfe = f[0] <= ftest && std::fabs(dg) <= ls.eta * (-dg0);
    bool accept = false;
    if (brackt && stmax - stmin <= kRelTol * stmax) {
      if (!wolfe) {
        info = -2;
        if (alpha == 0) info -= 10;
        return;
      }
      accept = true;
    } else if (wolfe) {
      accept = true;
    } else if (info != 0) {
      // A budget spent without improvement falls back to the start and returns -13: -3, less 10
      // for a zero step.
      info = -info;
      if (alpha == 0) info -= 10;
      return;
    }
    if (accept) {
      // Goes on despite an acceptable point when the slope still has its starting sign, no bracket
      // exists, fewer than 8 evaluations are used and the drop is at least 0.9 of the starting
      // slope.
      if (dg * dg0 > 0 && nfev < ls.maxEvaluations / 2 && !brackt && f[0] <= fgood) {
        info = 0;  // still going down steeply: extrapolate further
      } else {
        // An accepted first trial gives 7 if the slope changed sign and 8 if not. Later ones give
        // the case that chose the step, with 3 and 4 becoming 5 and 6 without a bracket. Adding 10
        // marks a direction replaced by -g.
        if (nfev == 1) info = dg * dg0 < 0 ? 7 : 8;
        else info = stepCase + (((stepCase == 3 || stepCase == 4) && !brackt) ? 2 : 0);
        if (repair == 2) info += 10;
        return;
      }
    }
    if (stage1 && f[0] <= ftest && dg >= std::min(ls.mu, ls.eta) * dg0) stage1 = false;
    if (f[0] < fbest) stbest = alpha, fbest = f[0];
    if (stage1 && f[0] <= fx && f[0] > ftest && !brackt) {
      // Steps on the function less its sufficient-decrease line.
      const AlignBracket& b = bracket;
      // The line is subtracted from values and slopes for the step choice and added back
      // afterwards, because the call may have moved either end.
      AlignBracket m{
          b.stx, b.fx - b.stx * dgtest, b.dx - dgtest, b.sty, b.fy - b.sty * dgtest, b.dy - dgtest, b.brackt};
      stepCase = alignSafeguardedStep(m, alpha, f[0] - alpha * dgtest, dg - dgtest, stmin, stmax);
      bracket = {m.stx,   m.fx + m.stx * dgtest, m.dx + dgtest, m.sty, m.fy + m.sty * dgtest, m.dy + dgtest,
                 m.brackt};
    } else {
      stepCase = alignSafeguardedStep(bracket, alpha, f[0], dg, stmin, stmax);
    }
    if (brackt) {
      // If the bracket has not shrunk below about 0.66 of its width two updates ago, interpolation
      // is too slow and the midpoint is tried.
      if (std::fabs(sty - stx) >= kShrinkTest * width1) alpha = stx + kBisect * (sty - stx);
      width1 = width;
      width = std::fabs(sty - stx);
    }
  }
}

namespace {

constexpr double kPi = 3.141592653589793, kTwoPi = 2 * kPi;
constexpr double kTol = 5e-4, kAbsTol = 0.005, kTight1 = 0.01, kTight2 = 0.05, kFinalTol = 2.5e-4;
constexpr double kEarlyExit = 5.0000000000000004e-8;
constexpr double kDegrees = 57.295827908797776;
constexpr int kMaxIterations = 100;

// A star marks a pair with status 0, which nextStall counts as not missing. Without a status array
// only blanks are printed.
void printPairs(const AlignProblem* p) {
  for (std::int32_t j = 0; j < p->numPairs; ++j) jobPrintf("%s", p->pairStatus && p->pairStatus[j] == 0 ? "*" : " ");
}

// The optimiser's iterate over the motion (three angles, three shifts) and what its moves carry
// from one iteration to the next.
struct SuperIterate {
  double x[6] = {}, f[2] = {}, g[6] = {}, H[36] = {};
  double d[6] = {}, wa[6] = {};
  AlignLineStep step;  // the last step length seeds the next search
  double fprev = 0, delx = 0, gnorm = 0;
  // newtonRun counts Newton steps since the last gradient step or sweep; a non-zero skipNewton
  // sends the next iteration straight to a sweep.
  int newtonRun = 0, skipNewton = 0;
};

// One move of an iteration: ' ' Newton, 'G' gradient, 'M' sweep; and its objective evaluations.
struct SuperMove {
  char code = ' ';
  std::int32_t evaluations = 0;
};

// Takes off a single turn: 4.0 becomes about -2.283. The shifts in x[3] to x[5] are left alone.
void wrapAngles(double* x) {
  for (int k = 0; k < 3; ++k) {
    if (x[k] > kPi) x[k] -= kTwoPi;
    if (x[k] < -kPi) x[k] += kTwoPi;
  }
}

// A Newton step on the exact Hessian through the line search, every fifth one a gradient step;
// false, for a sweep instead, when the Newton direction cannot be had or points uphill.
bool newtonMove(SuperIterate& it, const AlignLineFunctions& functions, SuperMove& move) {
  const std::int32_t n = 6;
  alignObjective(n, it.x, it.f, it.g, it.H, 3, functions.problem);
  it.fprev = it.f[0];
  double A[36], s[6];
  for (int k = 0; k < 36; ++k) A[k] = it.H[k];  // symmetric: row- and column-major agree
  for (int k = 0; k < 6; ++k) s[k] = it.g[k];
  // s goes in as the gradient and comes back as the solution of H s = g, so the Newton step is -s.
  // A negative dot product means that -s would climb.
  if (!nonbonded::solveDense(6, A, s) || dot(n, it.g, s) < 0) return false;
  if (it.newtonRun < 4) {
    for (int k = 0; k < 6; ++k) it.d[k] = -s[k];
    // A full Newton step is the natural first trial. The gradient branch keeps the previous step
    // length as its seed.
    it.step.alpha = 1;
    ++it.newtonRun;
  } else {
    for (int k = 0; k < 6; ++k) it.d[k] = -it.g[k];
    move.code = 'G';
    it.newtonRun = 0;
  }
  it.step.info = 0;
  alignLineSearch(n, it.x, it.f, it.g, it.d, it.wa, it.step, functions);
  move.evaluations = it.step.nfev;
  it.delx = it.step.alpha * norm(n, it.d);
  it.gnorm = norm(n, it.g);
  // A search that took more than 4 evaluations makes the next iteration a sweep, and the sweep
  // clears the flag again.
  it.skipNewton = move.evaluations <= 4 ? 0 : it.skipNewton + 1;
  return true;
}

// Six line searches along parts of the gradient: the shifts (three times), the angles (twice)
// and the steepest angle alone.
void sweepMove(SuperIterate& it, const AlignLineFunctions& functions, SuperMove& move) {
  const std::int32_t n = 6;
  double xold[6];
  for (int k = 0; k < 6; ++k) xold[k] = it.x[k];
  // Only the first of the six searches starts from 1; each later one is seeded with the step
  // length its predecessor ended on.
  it.step.alpha = 1;
  for (int step = 0; step < 6; ++step) {
    double* d = it.d;
    // Each search refreshes the gradient at its end point, so every part is taken from the current
    // position.
    const double* g = it.g;
    for (int k = 0; k < 6; ++k) d[k] = 0;
    if (step == 0 || step == 1 || step == 3) {
      for (int k = 3; k < 6; ++k) d[k] = -g[k];
    } else if (step == 2 || step == 5) {
      for (int k = 0; k < 3; ++k) d[k] = -g[k];
    } else {
      const double a0 = g[0] * g[0], a1 = g[1] * g[1], a2 = g[2] * g[2];
      // Ties go to the later angle: squared parts 4, 4, 1 pick angle 1, and 4, 1, 4 pick angle 2.
      const int k = (a0 > a1 && a0 > a2) ? 0 : (a0 <= a1 && a1 > a2) ? 1 : 2;
      d[k] = -g[k];
    }
    it.step.info = 0;
    alignLineSearch(n, it.x, it.f, it.g, it.d, it.wa, it.step, functions);
    move.evaluations += it.step.nfev;
  }
  it.gnorm = norm(n, it.g);
  double dx[6];
  // delx measures the net move over all six searches, so steps that cancel each other count as no
  // move.
  for (int k = 0; k < 6; ++k) dx[k] = xold[k] - it.x[k];
  it.delx = norm(n, dx);
  it.skipNewton = 0;
  it.newtonRun = 0;
  move.code = 'M';
}

// The five tests of an iteration: a small drop of the objective, a small move, a small gradient
// (both relative), a small gradient and a small move (both absolute).
struct SuperTests {
  double drop, ef, ex;
  bool t1, t2, t3, t4, t5;
};

SuperTests convergenceTests(const SuperIterate& it) {
  const double xnorm = norm(6, it.x);
  SuperTests t{};
  // Scaled by one plus the value, so the limit stays useful near zero: a score of 1 allows 0.001,
  // a score of 0 allows 0.0005.
  t.ef = kTol * (1 + it.f[0]);
  t.ex = kTol * (1 + xnorm);
  t.drop = it.fprev - it.f[0];
  // A rise of the objective gives a negative drop and does not pass as a small one.
  t.t1 = t.drop >= 0 && t.drop < t.ef, t.t2 = it.delx < t.ex, t.t3 = it.gnorm < t.ef,
  t.t4 = it.gnorm < kAbsTol, t.t5 = it.delx < kAbsTol;
  return t;
}

// The convergence level after an iteration: up 2 for four tests passed (9, done, when all five
// pass with margin), up 1 for three with the drop among them, else back to 0.
int nextLevel(int L, const SuperTests& t, const SuperIterate& it) {
  // doSuperR stops above level 2: after two iterations in a row with four tests passed, three in a
  // row with three including the drop, or one of each.
  const int passed = t.t1 + t.t2 + t.t3 + t.t4 + t.t5;
  if (passed >= 4) {
    L += 2;
    if (passed == 5 && t.drop < kTight1 * t.ef && it.delx < kTight2 * t.ex && it.gnorm < kTight2 * t.ef &&
        it.gnorm < kFinalTol && it.delx < kFinalTol)
      L = 9;
  } else if (passed == 3 && t.t1) {
    L += 1;
  } else {
    L = 0;
  }
  return L;
}

// Late sweeps on a flat objective that still leave a required pair outside count as a stall.
int nextStall(int stall, int m, const SuperMove& move, double gnorm, const AlignProblem* problem) {
  // Any iteration that fails these conditions resets the count, so the four stalls that end the
  // run must be consecutive. m > 10 means the twelfth iteration at the earliest.
  if (!(m > 10 && move.code == 'M' && gnorm < 1 && problem->pairRequired)) return 0;
  std::int32_t missing = 0;
  for (std::int32_t j = 0; j < problem->numPairs; ++j)
    if (problem->pairRequired[j] == 1 && problem->pairStatus && problem->pairStatus[j] != 0) ++missing;
  return missing > 0 ? stall + 1 : 0;
}

void printIteration(int m, const SuperIterate& it, const SuperTests& t, int L, int stall,
                    const SuperMove& move, const AlignProblem* problem) {
  const double* x = it.x;
  jobPrintf("Iteration: F%-3d = %12.7g (%3g) %9.3g %9.3g [%c%c%c%c%c]", m + 1, it.f[0], it.f[1], it.delx,
            it.gnorm, t.t1 ? '1' : ' ', t.t2 ? '2' : ' ', t.t3 ? '3' : ' ', t.t4 ? '4' : ' ',
            t.t5 ? '5' : ' ');
  if (L > 0)
    jobPrintf(" %d", L);
  else
    jobPrintf(" %s", stall == 1 ? "." : stall == 2 ? "x" : stall >= 3 ? "X" : " ");
  jobPrintf(" <%2d>%c [", move.evaluations, move.code);
  printPairs(problem);
  jobPrintf("]");
  jobPrintf(" {%8.3f %8.3f %8.3f,  %9.4f %9.4f %9.4f}", x[0] * kDegrees, x[1] * kDegrees, x[2] * kDegrees,
            x[3], x[4], x[5]);
  jobPrintf("\n");
}

void printFrame(const AlignProblem* problem, const AlignFrame* frame) {
  printPairs(problem);
  jobPrintf("\n");
  jobPrintf("-------- %d\n", problem->numPairs);
  jobPrintf("Tran. #1 : %11.7g %11.7g %11.7g\n", frame->tran1[0], frame->tran1[1], frame->tran1[2]);
  jobPrintf("Rot.  #1 : %11.7g %11.7g %11.7g\n", frame->rot1[0] * kDegrees, frame->rot1[1] * kDegrees,
            frame->rot1[2] * kDegrees);
  jobPrintf("Rot.  #2 : %11.7g %11.7g %11.7g\n", frame->rot2[0] * kDegrees, frame->rot2[1] * kDegrees,
            frame->rot2[2] * kDegrees);
  jobPrintf("Tran. #2 : %11.7g %11.7g %11.7g\n", frame->tran2[0], frame->tran2[1], frame->tran2[2]);
  jobPrintf("Score(RMS) %11.7g\n", frame->fval);
}

}  // namespace

// Finds the rotation and shift that minimise the objective, starting from no motion, and writes
// them to rot2 and tran2 with the score, gradient norm and last move. tran1 and rot1 are only
// printed.
void doSuperR(const AlignProblem* problem, AlignFrame* frame, std::int32_t printLevel) {
  const std::int32_t n = 6;
  SuperIterate it;
  resetAlignLineSearch(n);
  alignObjective(n, it.x, it.f, it.g, it.H, 2, problem);
  const bool printing = printLevel > 0;
  if (printing) {
    jobPrintf("Start    : F%-3d = %12.8g (%8.3g) %30s [", 0, it.f[0], it.f[1], " ");
    printPairs(problem);
    jobPrintf("]\n");
  }
  it.gnorm = norm(n, it.g);
  // The start is already stationary, so the answer is no motion. This also avoids a search along a
  // direction that is nearly zero.
  if (it.gnorm < kEarlyExit * (1 + std::fabs(it.f[0])) && it.gnorm < kEarlyExit) {
    if (printing) jobPrintf("exiting early %f %f\n", norm(n, it.x), it.gnorm);
    for (int k = 0; k < 3; ++k) frame->rot2[k] = frame->tran2[k] = 0;
    frame->fval = it.f[0];
    frame->gnorm = it.gnorm;
    frame->delx = 0;
    return;
  }
  if (printing)
    jobPrintf("Iteration: F%-3s = %12s (%3s) %9s %9s [%5s]   <%2s>  [%s]\n", "xxx", "Score", "S2", "delx", "gnorm",
              "tests", "L", "matches...");
  const AlignLineFunctions functions{problem, alignObjective, stepAlong, calcGdir};
  int L = 0, stall = 0;
  for (int m = 0; m < kMaxIterations; ++m) {
    wrapAngles(it.x);
    SuperMove move;
    // The sweep serves both cases: Newton is being skipped, or newtonMove gave up before moving x.
    if (it.skipNewton != 0 || !newtonMove(it, functions, move)) sweepMove(it, functions, move);
    const SuperTests t = convergenceTests(it);
    L = nextLevel(L, t, it);
    stall = nextStall(stall, m, move, it.gnorm, problem);
    if (printing) printIteration(m, it, t, L, stall, move, problem);
    // Running out of iterations leaves by the same path, and the frame gets the last iterate with
    // no mark of which exit was taken.
    if (L > 2 || stall >= 4) break;
  }
  for (int k = 0; k < 3; ++k) {
    frame->rot2[k] = it.x[k];
    frame->tran2[k] = it.x[3 + k];
  }
  frame->fval = it.f[0];
  frame->gnorm = it.gnorm;
  frame->delx = it.delx;
  if (printing) printFrame(problem, frame);
}

}  // namespace qv::align
