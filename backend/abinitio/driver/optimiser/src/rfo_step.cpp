// The RFO step of a minimum search and the P-RFO step of a transition-state search, limited to
// the trust radius, with the predicted energy change.
#include <cmath>

#include "qv/common/messages.h"
#include "qv/optimiser/optimiser.h"

using qv::common::jobPrintf;

namespace qv::optimiser {

namespace {

const double* column(const HessianModes& m, std::int32_t n, std::int32_t i) {
  return m.V.data() + static_cast<std::ptrdiff_t>(i - 1) * n;
}

// Modes count from 1, so k = 0, set for a minimum search, matches none and every mode gets
// lambdaN.
double lambdaOf(const StepState& s, std::int32_t i) { return i == s.k ? s.lambdaP : s.lambdaN; }

// lambda_n over the modes other than k: the root of lambda = sum F_j^2 / (lambda - b_j) below the
// lowest of them.
double minimisingLambda(const StepState& s, std::int32_t T, std::int32_t nm, const double* b, const double* F,
                        std::int32_t printLevel) {
  // kk is the lowest mode other than k, given eigenvalues in ascending order. With k = 1 it is
  // mode 2, so at least two modes must exist; formd skips the call when the followed mode is the
  // only one.
  const std::int32_t kk = s.k == 1 ? 2 : 1;
  const double h = b[kk - 1];
  if (printLevel >= 2)
    jobPrintf(T != 0 ? "  Searching for Lambda that minimizes along all other modes\n"
                     : "  Searching for Lambda that minimizes along all modes\n");
  double lambda = 0.0, lower = 0.0, upper = 0.0;
  bool upperSet = true;
  // The root lies below h. With h negative, zero is no valid start, so the search begins just
  // under h and has no far end to its bracket yet.
  if (h < 0.0) {
    lambda = h - 0.05;
    lower = h;
    upperSet = false;
  }
  auto taken = [&](double value) {
    if (printLevel >= 2) jobPrintf("  Lambda value taken is %12.8f\n", value);
    return value;
  };
  for (std::int32_t iteration = 0;; ++iteration) {
    double t = 0.0;
    for (std::int32_t j = 1; j <= nm; ++j) {
      if (j == s.k) continue;
      // An exact hit on an eigenvalue would divide by zero in the sum below. This is also where h
      // = 0 ends, on the first pass, with -1e-8.
      if (lambda == b[j - 1]) {
        jobPrintf("  Lambda correction applied\n");
        return taken(b[j - 1] - 1.0e-8);
      }
      t += F[j - 1] * F[j - 1] / (lambda - b[j - 1]);
    }
    if (printLevel >= 4) jobPrintf("  In iterative cycle, lambda = %12.8f temp = %12.8f\n", lambda, t);
    if (std::fabs(lambda - t) <= 1.0e-8) {
      double value = lambda;
      if (h > 0.0 && lambda > 0.0) {
        jobPrintf("  Pos Lambda in formd - attempting correction \n");
        value = -0.05;
      } else if (h <= 0.0 && lambda >= h) {
        value = h - 1.0e-8;
        if (printLevel < 2) return value;
        jobPrintf("  Lambda correction applied\n");
      }
      return taken(value);
    }
    if (iteration > 80) {
      jobPrintf("  Lambda correction applied\n");
      return taken(h - 1.0e-8);
    }
    // With h positive, lambda starts at 0 and every denominator is negative, so the iterates never
    // rise above 0. One mode with b = 0.5 and F = 0.1 gives 0, -0.02, -0.01923 and settles at
    // -0.01926.
    if (h > 0.0) {
      lambda = t;
    } else {
      // Here lower is the end nearer h and upper the end farther down, so lower is numerically the
      // larger. Lambda goes down by 0.05 until t exceeds it, then the bracket is halved. With h =
      // -0.1 and F = 0.1 on one mode it tries -0.15, -0.20, -0.175, -0.1625, closing on -0.1618.
      if (t < lambda) lower = lambda;
      if (t > lambda) {
        upper = lambda;
        upperSet = true;
      }
      lambda = upperSet ? 0.5 * (lower + upper) : lambda - 0.05;
    }
  }
}

}  // namespace

// Finds the followed mode again after the eigenvectors have changed, by its overlap with the
// vector saved at the previous call. The caller must therefore keep followed between cycles; cycle
// 1 only stores the vector of the requested mode.
std::int32_t modefol(std::int32_t n, std::int32_t cycle, std::int32_t mode, const double* V, double* followed) {
  std::int32_t chosen = mode;
  if (cycle == 1) {
    jobPrintf("  Hessian mode following switched on\n following mode %3d\n", mode);
  } else {
    double best = -1.0;
    for (std::int32_t i = 1; i <= n; ++i) {
      double d = 0.0;
      for (std::int32_t k = 0; k < n; ++k) d += V[k + static_cast<std::ptrdiff_t>(i - 1) * n] * followed[k];
      // An eigenvector's sign is arbitrary, so the overlap's size decides; on a tie the lower mode
      // stays.
      if (std::fabs(d) > best) {
        best = std::fabs(d);
        chosen = i;
      }
    }
    jobPrintf("  Overlap of current mode with previous mode is %12.6f\n", best);
  }
  for (std::int32_t k = 0; k < n; ++k) followed[k] = V[k + static_cast<std::ptrdiff_t>(chosen - 1) * n];
  return chosen;
}

void formd(StepState& s, const StepRequest& r, std::int32_t& mode, const HessianModes& modes, const double* F,
           double* followed, double* step) {
  const std::int32_t n = r.n, nm = r.nm;
  const double* b = modes.b.data();
  bool onlyFollowed = false;
  if (r.T != 0) {
    if (mode != 0) {
      const std::int32_t now = modefol(n, r.cycle, mode, modes.V.data(), followed);
      if (now != mode) {
        if (r.printLevel >= 1) jobPrintf("  Switching modes.  Was following mode %3d now following mode %3d\n", mode, now);
        mode = now;
      }
      if (r.printLevel >= 1) jobPrintf("  Searching for Lambda that maximizes along mode %3d\n", mode);
      s.k = mode;
      if (s.k == 1) {
        // Clearing the caller's mode makes later cycles climb the lowest mode without any overlap
        // test; s.k still holds 1 for this step.
        mode = 0;
        if (r.printLevel >= 1) jobPrintf("  Now lowest mode, mode following turned off\n");
      }
    } else {
      s.k = 1;
      if (r.printLevel >= 2) jobPrintf("  Searching for Lambda that maximizes along the lowest mode\n");
    }
    const double bk = b[s.k - 1], fk = F[s.k - 1];
    // The larger root of lambda^2 - b lambda - F^2 = 0, never below b, so the step along mode k
    // goes up the gradient. For b = -0.1 and F = 0.1 it is 0.0618, and the step is 0.1 / 0.1618 =
    // 0.618.
    s.lambdaP = 0.5 * (bk + std::sqrt(bk * bk + 4.0 * fk * fk));
    if (r.printLevel >= 2) jobPrintf("  Lambda value taken is %12.8f\n", s.lambdaP);
    onlyFollowed = nm == 1;
  } else {
    s.k = 0;
  }
  if (!onlyFollowed) s.lambdaN = minimisingLambda(s, r.T, nm, b, F, r.printLevel);
  for (std::int32_t k = 0; k < n; ++k) step[k] = 0.0;
  for (std::int32_t i = 1; i <= nm; ++i) {
    const double denominator = lambdaOf(s, i) - b[i - 1];
    // lambda is kept off the eigenvalues above; a zero gradient along a mode gives no step.
    if (denominator == 0.0 || F[i - 1] == 0.0) continue;
    const double f = F[i - 1] / denominator;
    const double* v = column(modes, n, i);
    for (std::int32_t k = 0; k < n; ++k) step[k] += f * v[k];
  }
}

void steplim(std::int32_t n, double* step, double dmax, double& length, double& scale, std::int32_t printLevel) {
  double ss = 0.0;
  for (std::int32_t k = 0; k < n; ++k) ss += step[k] * step[k];
  length = std::sqrt(ss);
  scale = 1.0;
  // The whole step shrinks by one factor and keeps its direction: length 0.5 with dmax 0.3 gives
  // scale 0.6. prede needs both the new length and this factor.
  if (length > dmax) {
    scale = dmax / length;
    if (printLevel >= 2) jobPrintf("  Calculated step too large. Step scaled by %9.6f\n", scale);
    for (std::int32_t k = 0; k < n; ++k) step[k] *= scale;
    length = dmax;
  }
  if (printLevel >= 2) jobPrintf("  Step taken. Stepsize is %9.6f\n", length);
}

double prede(const StepState& s, const HessianModes& modes, const double* F, double length, double scale,
             std::int32_t printLevel) {
  double sum = 0.0;
  for (std::int32_t i = 1; i <= modes.nm; ++i) {
    const double l = lambdaOf(s, i), b = modes.b[i - 1];
    const double d = l - b;
    if (d == 0.0) continue;
    // With a step h = F / (l - b) along the mode, this is F h + b h^2 / 2, the quadratic model's
    // energy change. For b = 0.5, F = 0.1 and l = -0.01926 it is -0.00999, and the division by 1 +
    // length^2 below makes it -0.00963, half of l.
    sum += F[i - 1] * F[i - 1] * (l - 0.5 * b) / (d * d);
  }
  const double predicted = sum / (1.0 + length * length) * scale;
  if (printLevel >= 2) jobPrintf("  Predicted change in energy %9.6f\n", predicted);
  return predicted;
}

// The plain Newton step, with no shift and no length limit. The first nm eigenvalues must be
// nonzero, and a negative one sends the step uphill along its mode. Modes count from 0 here.
void nrstep(std::int32_t nm, std::int32_t n, const double* V, const double* b, const double* F, double* step) {
  for (std::int32_t k = 0; k < n; ++k) step[k] = 0.0;
  for (std::int32_t i = 0; i < nm; ++i) {
    const double f = -F[i] / b[i];
    for (std::int32_t k = 0; k < n; ++k) step[k] += f * V[k + static_cast<std::ptrdiff_t>(i) * n];
  }
}

void optstep(StepState& s, const StepRequest& r, std::int32_t& mode, const HessianModes& modes, const double* g,
             double* F, double* step, double* followed, double& predicted) {
  const std::int32_t n = r.n;
  // F holds the gradient's components along the modes and must be filled before formd and prede,
  // which both read it.
  for (std::int32_t i = 1; i <= r.nm; ++i) {
    const double* v = column(modes, n, i);
    double d = 0.0;
    for (std::int32_t k = 0; k < n; ++k) d += v[k] * g[k];
    F[i - 1] = d;
  }
  if (r.printLevel >= 2) {
    // The count of negative eigenvalues only selects the message; the step is formed the same way
    // in either case.
    if (r.nneg == r.T)
      jobPrintf(r.T == 1 ? "\n  TS search.  Taking P-RFO step\n" : "\n  Minimum search. Taking simple RFO step\n");
    else
      jobPrintf(r.T == 1 ? "\n  Hessian does not have the desired local structure\n  Taking P-RFO step\n"
                         : "\n  Hessian does not have the desired local structure\n  Taking simple RFO step\n");
  }
  formd(s, r, mode, modes, F, followed, step);
  double length = 0.0, scale = 1.0;
  steplim(n, step, r.dmax, length, scale, r.printLevel);
  predicted = prede(s, modes, F, length, scale, r.printLevel);
}

}  // namespace qv::optimiser
