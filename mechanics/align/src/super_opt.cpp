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
  double mu = 1e-10;
  double eta = 0.9;
  std::int32_t maxEvaluations = 16;
  double epsilon = 0;
};
LineSearchSettings lineSearch;

constexpr double kStepMin = 1e-20, kStepMax = 1e20, kRelTol = 1e-17, kExtrapolate = 4.0;
constexpr double kShrinkTest = static_cast<double>(0.66f), kBisect = 0.5;

double dot(std::int32_t n, const double* a, const double* b) {
  double s = 0;
  for (std::int32_t i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}
double norm(std::int32_t n, const double* a) { return std::sqrt(dot(n, a, a)); }

}  // namespace

void stepAlong(std::int32_t n, double* xnew, const double* x0, double alpha, const double* d) {
  for (std::int32_t i = 0; i < n; ++i) xnew[i] = x0[i] + alpha * d[i];
}

double calcGdir(std::int32_t n, const double* g, const double* d) { return dot(n, g, d); }

double machineConstant(std::int32_t which) {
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
  const double v = 100 * tiny / eps;
  return which == 2 ? v : 1 / v;
}

void resetAlignLineSearch(std::int32_t n) {
  if (n <= 0) return;
  lineSearch = LineSearchSettings{};
  lineSearch.epsilon = machineConstant(1);
}

void alignSafeguardedStep(double& stx, double& fx, double& dx, double& sty, double& fy, double& dy,
                          double& stp, double& fp, double& dp, bool& brackt, double& stmin, double& stmax,
                          std::int32_t& info) {
  info = 0;
  if ((brackt && (stp <= std::min(stx, sty) || stp >= std::max(stx, sty))) || dx * (stp - stx) >= 0 ||
      stmax < stmin)
    return;
  const double sgnd = dp * (dx / std::fabs(dx));
  bool bound = false;
  double stpf;
  if (fp > fx) {
    info = 1;
    bound = true;
    const double theta = 3 * (fx - fp) / (stp - stx) + dx + dp;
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
  if (fp > fx) {
    sty = stp, fy = fp, dy = dp;
  } else {
    if (sgnd < 0) sty = stx, fy = fx, dy = dx;
    stx = stp, fx = fp, dx = dp;
  }
  stpf = std::min(stmax, stpf);
  stpf = std::max(stmin, stpf);
  stp = stpf;
  if (brackt && bound) {
    if (sty > stx) stp = std::min(stx + kShrinkTest * (sty - stx), stp);
    else stp = std::max(stx + kShrinkTest * (sty - stx), stp);
  }
}

void alignLineSearch(std::int32_t n, double* x, double* f, double* g, double* d, double& alpha,
                     std::int32_t& info, double* wa, std::int32_t& nfev, const AlignProblem* problem,
                     AlignObjective objective, AlignTrialPoint trialPoint, AlignSlope slope) {
  const LineSearchSettings& ls = lineSearch;
  nfev = 0;
  if (n <= 0 || alpha <= 0 || ls.mu < 0 || ls.eta < 0 || ls.maxEvaluations <= 0) return;
  double H[36];  // scratch of the objective; value-and-gradient calls leave it alone
  double dg0 = slope(n, g, d);
  for (std::int32_t i = 0; i < n; ++i) wa[i] = x[i];
  int repair = 0;
  if (dg0 >= 0) {
    // Turn the direction downhill, first by leaning it along -g, then by replacing it.
    for (std::int32_t i = 0; i < n; ++i) d[i] -= std::sqrt(dot(n, d, d) / dot(n, g, g)) * g[i];
    repair = 1;
    dg0 = slope(n, g, d);
    if (!(dg0 < 0)) {
      for (std::int32_t i = 0; i < n; ++i) d[i] = -g[i];
      repair = 2;
      dg0 = slope(n, g, d);
      if (!(dg0 < 0)) {
        info = 7;
        return;
      }
    }
  }
  const double f0 = f[0];
  bool brackt = false, stage1 = true;
  double stx = 0, fx = f0, dgx = dg0, sty = 0, fy = f0, dgy = dg0;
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
      stmax = alpha + kExtrapolate * (alpha - stx);
    }
    alpha = std::clamp(alpha, kStepMin, kStepMax);
    if ((brackt && (alpha <= stmin || alpha >= stmax)) || nfev >= ls.maxEvaluations - 1 || stepCase == 0 ||
        (brackt && stmax - stmin <= kRelTol * stmax))
      alpha = stbest;
    trialPoint(n, x, wa, alpha, d);
    objective(n, x, f, g, H, 1, problem);
    ++nfev;
    const double dg = slope(n, g, d);
    info = 0;
    const double ftest = f0 + alpha * dgtest;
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
      info = -info;
      if (alpha == 0) info -= 10;
      return;
    }
    if (accept) {
      if (dg * dg0 > 0 && nfev < ls.maxEvaluations / 2 && !brackt && f[0] <= fgood) {
        info = 0;  // still going down steeply: extrapolate further
      } else {
        if (nfev == 1) info = dg * dg0 < 0 ? 7 : 8;
        else info = stepCase + (((stepCase == 3 || stepCase == 4) && !brackt) ? 2 : 0);
        if (repair == 2) info += 10;
        return;
      }
    }
    if (stage1 && f[0] <= ftest && dg >= std::min(ls.mu, ls.eta) * dg0) stage1 = false;
    if (f[0] < fbest) stbest = alpha, fbest = f[0];
    double fcur = f[0], dgcur = dg;
    if (stage1 && f[0] <= fx && f[0] > ftest && !brackt) {
      // Steps on the function less its sufficient-decrease line.
      double fm = fcur - alpha * dgtest, fxm = fx - stx * dgtest, fym = fy - sty * dgtest;
      double dgm = dgcur - dgtest, dgxm = dgx - dgtest, dgym = dgy - dgtest;
      alignSafeguardedStep(stx, fxm, dgxm, sty, fym, dgym, alpha, fm, dgm, brackt, stmin, stmax, stepCase);
      fx = fxm + stx * dgtest, fy = fym + sty * dgtest;
      dgx = dgxm + dgtest, dgy = dgym + dgtest;
    } else {
      alignSafeguardedStep(stx, fx, dgx, sty, fy, dgy, alpha, fcur, dgcur, brackt, stmin, stmax, stepCase);
    }
    if (brackt) {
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

void printPairs(const AlignProblem* p) {
  for (std::int32_t j = 0; j < p->numPairs; ++j) jobPrintf("%s", p->pairStatus && p->pairStatus[j] == 0 ? "*" : " ");
}

}  // namespace

void doSuperR(const AlignProblem* problem, AlignFrame* frame, std::int32_t printLevel) {
  const std::int32_t n = 6;
  double x[6] = {}, f[2], g[6], H[36], d[6], wa[6], s[6], xold[6];
  resetAlignLineSearch(n);
  alignObjective(n, x, f, g, H, 2, problem);
  const bool printing = printLevel > 0;
  if (printing) {
    jobPrintf("Start    : F%-3d = %12.8g (%8.3g) %30s [", 0, f[0], f[1], " ");
    printPairs(problem);
    jobPrintf("]\n");
  }
  double gnorm = norm(n, g);
  if (gnorm < kEarlyExit * (1 + std::fabs(f[0])) && gnorm < kEarlyExit) {
    if (printing) jobPrintf("exiting early %f %f\n", norm(n, x), gnorm);
    for (int k = 0; k < 3; ++k) frame->rot2[k] = frame->tran2[k] = 0;
    frame->fval = f[0];
    frame->gnorm = gnorm;
    frame->delx = 0;
    return;
  }
  double fprev = 0, alpha = 1, delx = 0;
  int newtonRun = 0, skipNewton = 0, L = 0, stall = 0;
  if (printing)
    jobPrintf("Iteration: F%-3s = %12s (%3s) %9s %9s [%5s]   <%2s>  [%s]\n", "xxx", "Score", "S2", "delx", "gnorm",
              "tests", "L", "matches...");
  for (int m = 0; m < kMaxIterations; ++m) {
    for (int k = 0; k < 3; ++k) {
      if (x[k] > kPi) x[k] -= kTwoPi;
      if (x[k] < -kPi) x[k] += kTwoPi;
    }
    char moveCode = ' ';
    std::int32_t evaluations = 0;
    bool sweep = skipNewton != 0;
    if (!sweep) {
      alignObjective(n, x, f, g, H, 3, problem);
      fprev = f[0];
      double A[36];
      for (int k = 0; k < 36; ++k) A[k] = H[k];  // symmetric: row- and column-major agree
      for (int k = 0; k < 6; ++k) s[k] = g[k];
      if (!nonbonded::solveDense(6, A, s) || dot(n, g, s) < 0) {
        sweep = true;
      } else {
        if (newtonRun < 4) {
          for (int k = 0; k < 6; ++k) d[k] = -s[k];
          alpha = 1;
          ++newtonRun;
        } else {
          for (int k = 0; k < 6; ++k) d[k] = -g[k];
          moveCode = 'G';
          newtonRun = 0;
        }
        std::int32_t lsInfo = 0;
        alignLineSearch(n, x, f, g, d, alpha, lsInfo, wa, evaluations, problem, alignObjective, stepAlong,
                        calcGdir);
        delx = alpha * norm(n, d);
        gnorm = norm(n, g);
        skipNewton = evaluations <= 4 ? 0 : skipNewton + 1;
      }
    }
    if (sweep) {
      for (int k = 0; k < 6; ++k) xold[k] = x[k];
      alpha = 1;
      for (int step = 0; step < 6; ++step) {
        for (int k = 0; k < 6; ++k) d[k] = 0;
        if (step == 0 || step == 1 || step == 3) {
          for (int k = 3; k < 6; ++k) d[k] = -g[k];
        } else if (step == 2 || step == 5) {
          for (int k = 0; k < 3; ++k) d[k] = -g[k];
        } else {
          const double a0 = g[0] * g[0], a1 = g[1] * g[1], a2 = g[2] * g[2];
          const int k = (a0 > a1 && a0 > a2) ? 0 : (a0 <= a1 && a1 > a2) ? 1 : 2;
          d[k] = -g[k];
        }
        std::int32_t lsInfo = 0, used = 0;
        alignLineSearch(n, x, f, g, d, alpha, lsInfo, wa, used, problem, alignObjective, stepAlong, calcGdir);
        evaluations += used;
      }
      gnorm = norm(n, g);
      double dx[6];
      for (int k = 0; k < 6; ++k) dx[k] = xold[k] - x[k];
      delx = norm(n, dx);
      skipNewton = 0;
      newtonRun = 0;
      moveCode = 'M';
    }
    const double xnorm = norm(n, x);
    const double ef = kTol * (1 + f[0]), ex = kTol * (1 + xnorm);
    const double drop = fprev - f[0];
    const bool t1 = drop >= 0 && drop < ef, t2 = delx < ex, t3 = gnorm < ef, t4 = gnorm < kAbsTol, t5 = delx < kAbsTol;
    const int passed = t1 + t2 + t3 + t4 + t5;
    if (passed >= 4) {
      L += 2;
      if (passed == 5 && drop < kTight1 * ef && delx < kTight2 * ex && gnorm < kTight2 * ef && gnorm < kFinalTol &&
          delx < kFinalTol)
        L = 9;
    } else if (passed == 3 && t1) {
      L += 1;
    } else {
      L = 0;
    }
    if (m > 10 && moveCode == 'M' && gnorm < 1 && problem->pairRequired) {
      std::int32_t missing = 0;
      for (std::int32_t j = 0; j < problem->numPairs; ++j)
        if (problem->pairRequired[j] == 1 && problem->pairStatus && problem->pairStatus[j] != 0) ++missing;
      stall = missing > 0 ? stall + 1 : 0;
    } else {
      stall = 0;
    }
    if (printing) {
      jobPrintf("Iteration: F%-3d = %12.7g (%3g) %9.3g %9.3g [%c%c%c%c%c]", m + 1, f[0], f[1], delx, gnorm,
                t1 ? '1' : ' ', t2 ? '2' : ' ', t3 ? '3' : ' ', t4 ? '4' : ' ', t5 ? '5' : ' ');
      if (L > 0) jobPrintf(" %d", L);
      else jobPrintf(" %s", stall == 1 ? "." : stall == 2 ? "x" : stall >= 3 ? "X" : " ");
      jobPrintf(" <%2d>%c [", evaluations, moveCode);
      printPairs(problem);
      jobPrintf("]");
      jobPrintf(" {%8.3f %8.3f %8.3f,  %9.4f %9.4f %9.4f}", x[0] * kDegrees, x[1] * kDegrees, x[2] * kDegrees, x[3],
                x[4], x[5]);
      jobPrintf("\n");
    }
    if (L > 2 || stall >= 4) break;
  }
  for (int k = 0; k < 3; ++k) {
    frame->rot2[k] = x[k];
    frame->tran2[k] = x[3 + k];
  }
  frame->fval = f[0];
  frame->gnorm = gnorm;
  frame->delx = delx;
  if (printing) {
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
}

}  // namespace qv::align
