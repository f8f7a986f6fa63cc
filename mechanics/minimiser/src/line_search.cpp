// Line search of the minimiser: bracketing with safeguarded cubic and quadratic steps, a
// derivative-only mode below the energy noise, best-point fallback and continued extrapolation.
// The interval lives in the call.
#include "qv/common/messages.h"
#include "qv/minimiser/minimiser.h"

#include <algorithm>
#include <cmath>
#include <vector>

using qv::common::jobPrintf;
using qv::mm::MmCalcData;

namespace qv::minimiser {

namespace {

// Searches for a step length along a direction s that lowers the energy of a set of atoms and
// flattens its slope. The search saves the start in x0 and turns s downhill if needed. Each pass
// then builds x from x0, has the energy callback refill f and g, and projects g onto the path, in
// that order. The trial either ends the search or updates the bracket, which chooses the next
// step: by safeguarded interpolation at first, by slope alone once energy changes sink into the
// noise. On return x, f and g belong to the last point evaluated.
constexpr double kXtol = 1e-17;
constexpr double kStpMin = 1e-20;
constexpr double kExtrap = 4.0;
// Widening the float literal gives a value slightly off the double 0.66, so a plain double literal
// here or in the constants below would change results in the last digits.
constexpr double kBisect = static_cast<double>(0.66f);
constexpr double kContinue = static_cast<double>(0.9f);
constexpr double kEarly = static_cast<double>(0.1f);
constexpr double kTraceScale = static_cast<double>(1.73f);

double dot(std::int32_t n, const double* a, const double* b) {
  double s = 0;
  for (std::int32_t i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

// Triples beyond the end of the table, or a missing table, count as kind 0 and move freely. A
// non-zero result therefore also proves that cd and the triple's three entries exist, which
// anchorOf relies on.
std::int32_t tripleKind(const MmCalcData* cd, std::int32_t t) {
  if (!cd || cd->coordDefA.size() < 3 * static_cast<std::size_t>(t) + 3) return 0;
  return cd->coordDefA[3 * t];
}

// Anchor of a tethered triple: the referenced triple's start point.
const double* anchorOf(const MmCalcData* cd, std::int32_t t, const double* x0, std::int32_t nVar) {
  const std::int32_t ref = cd->coordDefA[3 * t + 2];
  if (ref < 0 || 3 * ref + 3 > nVar) return nullptr;
  return x0 + 3 * ref;
}

// An empty table is no disagreement: it means that every triple is free.
bool countsDisagree(std::int32_t nVar, const MmCalcData* cd) {
  return cd && !cd->coordDefA.empty() && nVar != cd->nVar;
}

// Length of the longest per-atom vector, not the norm of the whole; one or two trailing values
// that form no full triple are ignored.
double largestAtom(std::int32_t n, const double* v) {
  double m = 0;
  for (std::int32_t i = 0; i + 2 < n; i += 3) m = std::max(m, v[i] * v[i] + v[i + 1] * v[i + 1] + v[i + 2] * v[i + 2]);
  return std::sqrt(m);
}

// Zero of the straight line through two slopes. Slopes -2 at 0 and 1 at 1 give 0 + 2 * 1 / 3 =
// 0.667. The caller must make sure that d1 and d2 differ.
double secant(double s1, double d1, double s2, double d2) { return s1 - d1 * (s2 - s1) / (d2 - d1); }

}  // namespace

// Picks the next step from the values and slopes at stx (the best end) and at the trial, then
// moves the bracket ends. Returns the case used, 1 to 4, or 0 with the bracket and stp untouched
// when the input is unusable.
std::int32_t safeguardedStep(LineSearchBracket& b, double* stp, double fp, double dp, double stpmin,
                             double stpmax) {
  double &stx = b.stx, &fx = b.fx, &dx = b.dgx, &sty = b.sty, &fy = b.fy, &dy = b.dgy;
  bool& brackt = b.brackt;
  std::int32_t info = 0;
  // Requires the trial to lie strictly inside a bracket and downhill of stx. The product test also
  // rejects dx == 0, which keeps the division by fabs(dx) below valid.
  if ((brackt && (*stp <= std::min(stx, sty) || *stp >= std::max(stx, sty))) || dx * (*stp - stx) >= 0 ||
      stpmax < stpmin)
    return 0;
  // Slope at the trial with the sign of dx taken out: negative exactly when the two slopes have
  // opposite signs.
  const double sgnd = dp * (dx / std::fabs(dx));
  bool bound = false;
  double stpf = 0;
  if (fp > fx) {
    // Higher value: the minimum is bracketed; the cubic step or halfway to the quadratic one.
    info = 1;
    bound = true;
    // Minimum of the cubic through both values and slopes. With stx 0, fx 0, dx -1 and a trial at
    // 1 with fp 1, dp 3: theta is -1, gamma 2, p/q 2/8, so stpc is 0.25. The quadratic step is
    // also 0.25, since the data fit 2x² - x.
    const double theta = 3 * (fx - fp) / (*stp - stx) + dx + dp;
    const double s = std::max({std::fabs(theta), std::fabs(dx), std::fabs(dp)});
    // Dividing by s keeps the products in range, and the floor at 0 stops a negative radicand from
    // giving a NaN.
    double gamma = s * std::sqrt(std::max(0.0, (theta / s) * (theta / s) - (dx / s) * (dp / s)));
    if (*stp < stx) gamma = -gamma;
    const double p = (gamma - dx) + theta;
    const double q = ((gamma - dx) + gamma) + dp;
    const double stpc = stx + p / q * (*stp - stx);
    const double stpq = stx + ((dx / ((fx - fp) / (*stp - stx) + dx)) / 2) * (*stp - stx);
    stpf = std::fabs(stpc - stx) < std::fabs(stpq - stx) ? stpc : stpc + (stpq - stpc) / 2;
    brackt = true;
  } else if (sgnd < 0) {
    // Derivatives of opposite sign: bracketed; the step farther from stp.
    info = 2;
    // The cubic is now written from the trial's side, so r-like ratios measure the way back to
    // stx. With stx 0, fx 0, dx -1 and a trial at 1 with fp -0.2, dp 0.6, p/q is 0.375 and stpc is
    // 0.625.
    const double theta = 3 * (fx - fp) / (*stp - stx) + dx + dp;
    const double s = std::max({std::fabs(theta), std::fabs(dx), std::fabs(dp)});
    double gamma = s * std::sqrt(std::max(0.0, (theta / s) * (theta / s) - (dx / s) * (dp / s)));
    if (*stp > stx) gamma = -gamma;
    const double p = (gamma - dp) + theta;
    const double q = ((gamma - dp) + gamma) + dx;
    const double stpc = *stp + p / q * (stx - *stp);
    const double stpq = *stp + (dp / (dp - dx)) * (stx - *stp);
    stpf = std::fabs(stpc - *stp) > std::fabs(stpq - *stp) ? stpc : stpq;
    brackt = true;
  } else if (std::fabs(dp) < std::fabs(dx)) {
    // Same sign, derivative decreasing in magnitude.
    info = 3;
    bound = true;
    const double theta = 3 * (fx - fp) / (*stp - stx) + dx + dp;
    const double s = std::max({std::fabs(theta), std::fabs(dx), std::fabs(dp)});
    double gamma = s * std::sqrt(std::max(0.0, (theta / s) * (theta / s) - (dx / s) * (dp / s)));
    if (*stp > stx) gamma = -gamma;
    const double p = (gamma - dp) + theta;
    const double q = (gamma + (dx - dp)) + gamma;
    const double r = p / q;
    double stpc;
    // A negative r puts the cubic's minimum beyond the trial, away from stx. Otherwise the cubic
    // offers nothing ahead, and the limit on that side stands in for it.
    if (r < 0 && gamma != 0)
      stpc = *stp + r * (stx - *stp);
    else
      stpc = *stp > stx ? stpmax : stpmin;
    const double stpq = *stp + (dp / (dp - dx)) * (stx - *stp);
    // Inside a bracket the step nearer the trial is the cautious choice; without one the farther
    // step is taken, to reach the minimum sooner.
    if (brackt)
      stpf = std::fabs(*stp - stpc) < std::fabs(*stp - stpq) ? stpc : stpq;
    else
      stpf = std::fabs(*stp - stpc) > std::fabs(*stp - stpq) ? stpc : stpq;
  } else {
    // Same sign, derivative not decreasing: the cubic through stp and sty, or an end.
    info = 4;
    if (brackt) {
      const double theta = 3 * (fp - fy) / (sty - *stp) + dy + dp;
      const double s = std::max({std::fabs(theta), std::fabs(dy), std::fabs(dp)});
      double gamma = s * std::sqrt(std::max(0.0, (theta / s) * (theta / s) - (dy / s) * (dp / s)));
      if (*stp > sty) gamma = -gamma;
      const double p = (gamma - dp) + theta;
      const double q = ((gamma - dp) + gamma) + dy;
      stpf = *stp + p / q * (sty - *stp);
    } else {
      stpf = *stp > stx ? stpmax : stpmin;
    }
  }
  // The ends move only after the step is computed, because the formulas above need the old ones. A
  // higher trial becomes sty. Otherwise the trial becomes stx, and the old stx becomes sty if the
  // slope changed sign, so stx keeps the lowest value.
  if (fp > fx) {
    sty = *stp;
    fy = fp;
    dy = dp;
  } else {
    if (sgnd < 0) {
      sty = stx;
      fy = fx;
      dy = dx;
    }
    stx = *stp;
    fx = fp;
    dx = dp;
  }
  stpf = std::max(stpmin, std::min(stpmax, stpf));
  *stp = stpf;
  if (brackt && bound) {
    // Holds the step to about 66% of the way from stx to sty, so that the bracket keeps shrinking.
    // With stx 2 and sty 1 the limit is 1.34 and the step may not go below it.
    const double lim = stx + kBisect * (sty - stx);
    *stp = sty > stx ? std::min(lim, *stp) : std::max(lim, *stp);
  }
  return info;
}

// Every trial is built from x0, not from the previous x, so rounding does not build up. Free
// triples move in a straight line; tethered ones turn about their anchor while their distance to
// it changes linearly. The anchor is read from x0, so it stays put even if its own triple moves.
void moveAtomsAlong(std::int32_t nVar, double* x, const double* x0, double stp, const double* s,
                    const MmCalcData* cd) {
  // A mismatch is only reported; the move goes on, with tripleKind guarding the table bounds.
  if (countsDisagree(nVar, cd)) jobPrintf("DEBUG: error # of degrees of freedom not consistent\n");
  for (std::int32_t t = 0; 3 * t + 2 < nVar; ++t) {
    const std::int32_t kind = tripleKind(cd, t);
    double* xi = x + 3 * t;
    const double* x0i = x0 + 3 * t;
    const double* si = s + 3 * t;
    if (kind == 0 || kind == 5) {
      for (int c = 0; c < 3; ++c) xi[c] = x0i[c] + stp * si[c];
    } else if (kind < 0) {
      const double* A = anchorOf(cd, t, x0, nVar);
      if (!A) {
        for (int c = 0; c < 3; ++c) xi[c] = x0i[c] + stp * si[c];
        continue;
      }
      double d[3], tv[3];
      for (int c = 0; c < 3; ++c) d[c] = x0i[c] - A[c];
      const double rho = std::sqrt(dot(3, d, d));
      // A triple sitting on its anchor has no radius to turn about, so it moves as a free one.
      if (rho <= 0) {
        for (int c = 0; c < 3; ++c) xi[c] = x0i[c] + stp * si[c];
        continue;
      }
      // Splits s into l, the rate along the radius, and tv, the part perpendicular to it.
      const double l = dot(3, si, d) / rho;
      for (int c = 0; c < 3; ++c) tv[c] = si[c] - l * d[c] / rho;
      const double tn = std::sqrt(dot(3, tv, tv));
      double moved[3];
      if (tn > 0) {
        // Rotation angle in radians, held at 1.4 to stay below pi/2, where the tangent diverges.
        const double o = std::min(stp * tn / rho, 1.4);
        double factor;
        if (o <= 0.01) {
          const double o2 = o * o;
          // Series of tan(o)/o times stp. It matches the other branch for small angles.
          factor = stp * (1 + 0.333333333333 * o2 * (1 + 0.2 * o2 * (2 + 0.8095238095 * o2)));
        } else {
          // Moving rho * tan(o) along the tangent and rescaling to the radius afterwards turns by
          // exactly o. With rho 2, tn 1 and stp 1, o is 0.5 and the shift 1.093, whose angle is
          // atan(1.093 / 2) = 0.5.
          factor = std::tan(o) * rho / tn;
        }
        for (int c = 0; c < 3; ++c) moved[c] = x0i[c] + factor * tv[c];
      } else {
        for (int c = 0; c < 3; ++c) moved[c] = x0i[c];
      }
      double u[3];
      for (int c = 0; c < 3; ++c) u[c] = moved[c] - A[c];
      const double un = std::sqrt(dot(3, u, u));
      // The radius changes at rate l independently of the turn: rho 2, l 0.3 and stp 1 give 2.3.
      const double r = rho + l * stp;
      for (int c = 0; c < 3; ++c) xi[c] = A[c] + (un > 0 ? u[c] / un : d[c] / rho) * r;
    } else if (kind == 2) {
      jobPrintf("DEBUG: Rigid Groups (trans) not yet implemented\n");
    } else if (kind == 3) {
      jobPrintf("DEBUG: Rigid Groups (rot) not yet implemented\n");
    } else {
      jobPrintf("DEBUG: Unknown atom type in move atoms. RIGID not done.\n");
    }
  }
}

// Slope of the energy with respect to the step at the trial x. It needs g evaluated at that same
// x, and the x0 and s that moveAtomsAlong used. For tethered triples the direction of travel turns
// with the atom, so g is projected on the current radius and tangent instead of on s; at step 0
// this comes to g*s again.
double pathDerivative(std::int32_t nVar, const double* g, const double* s, const double* x0, const double* x,
                      const MmCalcData* cd) {
  double sum = 0;
  for (std::int32_t t = 0; 3 * t + 2 < nVar; ++t) {
    const std::int32_t kind = tripleKind(cd, t);
    const double* gi = g + 3 * t;
    const double* si = s + 3 * t;
    if (kind == 0 || kind == 5) {
      sum += dot(3, gi, si);
    } else if (kind < 0) {
      const double* A = anchorOf(cd, t, x0, nVar);
      if (!A) {
        sum += dot(3, gi, si);
        continue;
      }
      double d[3], ur[3], tv[3];
      for (int c = 0; c < 3; ++c) d[c] = x0[3 * t + c] - A[c];
      const double rho = std::sqrt(std::max(dot(3, d, d), 1e-20));
      const double l = dot(3, si, d) / rho;
      for (int c = 0; c < 3; ++c) tv[c] = si[c] - l * d[c] / rho;
      const double tn = std::sqrt(dot(3, tv, tv));
      for (int c = 0; c < 3; ++c) ur[c] = x[3 * t + c] - A[c];
      double urn2 = dot(3, ur, ur);
      if (urn2 < 1e-20) {
        urn2 = 1e-20 + urn2;
        // An arbitrary tiny vector keeps the normalisation below from dividing by zero.
        if (ur[0] == 0 && ur[1] == 0 && ur[2] == 0) ur[0] = 1e-10;
      }
      const double urn = std::sqrt(dot(3, ur, ur));
      for (int c = 0; c < 3; ++c) ur[c] /= urn;
      // Tangent: the part of t perpendicular to the current radius.
      double ut[3];
      const double tr = dot(3, tv, ur);
      for (int c = 0; c < 3; ++c) ut[c] = tv[c] - tr * ur[c];
      double utn2 = dot(3, ut, ut);
      if (utn2 < 1e-20) {
        utn2 += 1e-20;
        // With no tangential motion the direction made up here does not matter, because its term
        // is multiplied by tn, which is then 0.
        if (ut[0] == 0 && ut[1] == 0 && ut[2] == 0) ut[1] = 1e-10;
      }
      const double utn = std::sqrt(dot(3, ut, ut));
      for (int c = 0; c < 3; ++c) ut[c] /= utn;
      sum += l * dot(3, gi, ur) + tn * dot(3, gi, ut);
    } else {
      jobPrintf("WARNING: warning, unknown atom type in calgdp\n");
    }
  }
  return sum;
}

namespace {

// An ascent direction s is bent towards -g, else replaced by it (steepest); the first trial and
// the limit are then set from its largest atom step. False when even -g does not descend.
bool repairDirection(std::int32_t nVar, const double* g, double* s, double g0sq, std::int32_t printLevel,
                     double* dginit, double* stp, double* stpmax, bool* steepest) {
  if (printLevel > 1) jobPrintf("WARNING: Hessian not accurate (l)\n");
  const double sn = std::sqrt(dot(nVar, s, s)), gn = std::sqrt(g0sq);
  if (gn > 0)
    for (std::int32_t i = 0; i < nVar; ++i) s[i] -= sn / gn * g[i];
  *dginit = dot(nVar, g, s);
  if (*dginit >= 0) {
    if (printLevel > 1) jobPrintf(" ...Hessian not accurate in 2 directions\n");
    for (std::int32_t i = 0; i < nVar; ++i) s[i] = -g[i];
    *steepest = true;
    *dginit = dot(nVar, g, s);
    if (*dginit >= 0) {
      jobPrintf("WARNING: GRADIENT not accurate\n");
      return false;
    }
  }
  // For free atoms the first trial moves the farthest-moving one by 0.25 and the limit allows
  // 1.25. A longest atom vector of 2 gives stp 0.125 and stpmax 0.625.
  const double m = largestAtom(nVar, s);
  if (m > 0) {
    *stp = 0.25 / m;
    *stpmax = 1.25 / m;
  }
  return true;
}

// The slopes and squared gradients at the start and at the trial, and the scale of the slopes.
struct TrialSlopes {
  double dginit, dg, g0sq, gsq, scale;
};

// The trace lines of a trial (the start before the first).
void traceTrial(std::int32_t nfev, double df, double stp, const TrialSlopes& t, std::int32_t code, bool gmode,
                bool brackt) {
  if (nfev == 1)
    jobPrintf(" ..ls : %2d %12.4e %12.3e g*s= %9.1e |G|= %9.1e \n", 0, 0.0, 0.0,
              t.dginit * kTraceScale / t.scale, std::sqrt(t.g0sq));
  jobPrintf(" ..ls : %2d %12.4e %12.3e g*s= %9.1e |G|= %9.1e [%d]%s%s\n", nfev, df, stp,
            t.dg * kTraceScale / t.scale, std::sqrt(t.gsq), code, gmode ? " (g)" : " (f)",
            brackt ? " [] " : "");
}

// Within a bracket: the secant step on the slope, or the midpoint when the ends are too close.
double stepInBracket(const LineSearchBracket& b) {
  return (std::fabs(b.stx - b.sty) >= 0.01 && std::fabs(b.dgx - b.dgy) >= 1e-10) ? secant(b.stx, b.dgx, b.sty, b.dgy)
                                                                                 : 0.5 * (b.stx + b.sty);
}

// The gradient-mode step (energy changes below the noise): secant steps on the slope within the
// bracket, or out of it until the slope turns; returns the case (2 in a bracket, 4 outside).
std::int32_t gradientStep(LineSearchBracket& b, double* stp, double f, double dg) {
  if (b.brackt) {
    // The trial replaces the end whose slope has the same sign, so the ends keep opposite slopes
    // and the zero stays between them.
    if ((dg > 0) == (b.dgx > 0)) {
      b.stx = *stp;
      b.dgx = dg;
      b.fx = f;
    } else {
      b.sty = *stp;
      b.dgy = dg;
      b.fy = f;
    }
    *stp = stepInBracket(b);
    return 2;
  }
  // The slope has turned upwards, so the trial closes the bracket with stx as its other end.
  if (dg > 0) {
    b.brackt = true;
    b.sty = *stp;
    b.dgy = dg;
    b.fy = f;
    *stp = stepInBracket(b);
    return 2;
  }
  // Still downhill but flatter: the last two points extrapolate to zero slope. Slope -4 at 0 and
  // -2 at 1 give 2. Nearly equal slopes would blow up the secant, so the step doubles instead.
  if (dg > b.dgx) {
    b.stx = b.sty;
    b.dgx = b.dgy;
    b.fx = b.fy;
    b.sty = *stp;
    b.dgy = dg;
    b.fy = f;
    *stp = std::fabs(b.dgy - b.dgx) >= 1e-10 ? secant(b.stx, b.dgx, b.sty, b.dgy) : 2 * b.sty;
    return 4;
  }
  *stp *= 0.5;
  return 4;
}

// The best trial so far: the lowest energy, or in gradient mode the smallest slope until a step
// is kept and then the smallest gradient.
struct BestTrial {
  double stp, f, gSq, dg;
  // A kept stp of 0 means that no trial has beaten the start yet. The strict comparisons keep the
  // earlier trial on a tie.
  void keep(bool gmode, double stpNow, double fNow, double gsq, double dgNow) {
    if (!gmode) {
      if (fNow < f) {
        f = fNow;
        stp = stpNow;
      }
    } else if (stp == 0 ? std::fabs(dgNow) < dg : gsq < gSq) {
      gSq = gsq;
      dg = std::fabs(dgNow);
      stp = stpNow;
    }
  }
};

}  // namespace

void minimiserLineSearch(std::int32_t nVar, double* x, double* f, double* g, double* s, double* ftol,
                         const LineSearchControls& controls, LineSearchStep& step, double* x0, MmCalcData* cd,
                         const MmEnergyFn& energy) {
  const double gtol = controls.gtol;
  const std::int32_t maxfev = controls.maxfev, printLevel = controls.printLevel;
  const std::int32_t plainRequest = controls.plainRequest, looseNoise = controls.looseNoise;
  double *stp = &step.stp, *stpmax = &step.stpmax;
  std::int32_t *info = &step.info, *nfev = &step.nfev;
  // Unusable input returns with info and nfev as the caller left them.
  if (nVar < 1 || *stp <= 0 || *ftol < 0 || gtol < 0 || *stpmax < kStpMin || maxfev < 1) return;
  *nfev = 0;
  const double noiseC = looseNoise ? 5e-5 : 5e-9;
  double dginit = dot(nVar, g, s);
  std::copy(x, x + nVar, x0);
  const double g0sq = dot(nVar, g, g);
  bool steepest = false;
  if (dginit >= 0 && !repairDirection(nVar, g, s, g0sq, printLevel, &dginit, stp, stpmax, &steepest)) {
    *info = 7;
    return;
  }
  const double f0 = *f;
  // Slope of the sufficient-decrease line, negative like dginit. With f0 10, dginit -2 and ftol
  // 0.1, a step of 0.5 must bring the energy to 9.9 or less.
  const double dgtest = *ftol * dginit;
  // Scales with the energy: f0 = -999 gives 5e-6, or 0.05 with looseNoise.
  const double noise = (std::fabs(f0) + 1) * noiseC;
  double width = *stpmax - kStpMin, width1 = 2 * width;
  const std::int32_t request = plainRequest ? 1 : 33;
  double comps[30];
  // Interval state of this search.
  bool stage1 = true, gmode = false;
  std::int32_t infoc = 1;
  LineSearchBracket b{0, f0, dginit, 0, f0, dginit, false};
  BestTrial best{0, f0, g0sq, std::fabs(dginit)};
  // Relative to the starting slope, so it must follow any repair of s: gtol 0.1 with dginit -4
  // accepts slopes up to 0.4.
  const double gtolAbs = gtol * std::fabs(dginit);
  const double snorm = std::sqrt(dot(nVar, s, s));
  for (;;) {
    double stmin, stmax;
    if (b.brackt) {
      stmin = std::min(b.stx, b.sty);
      stmax = std::max(b.stx, b.sty);
    } else {
      stmin = b.stx;
      // Without a bracket the next step may reach four times the last advance beyond the trial:
      // stx 0 and stp 1 allow 5.
      stmax = *stp + kExtrap * (*stp - b.stx);
    }
    *stp = std::max(kStpMin, std::min(*stp, *stpmax));
    // When the search cannot go on, it returns to the best step. This is decided one evaluation
    // before maxfev, so that the last one can refill x, f and g there.
    if ((b.brackt && (*stp <= stmin || *stp >= stmax)) || *nfev >= maxfev - 1 || infoc == 0 ||
        (b.brackt && stmax - stmin <= kXtol * stmax)) {
      if (best.stp == 0 && printLevel > 3)
        jobPrintf("WARNING: Unable to decrease energy in line search (l)\n");
      else
        *stp = best.stp;
    }
    moveAtomsAlong(nVar, x, x0, *stp, s, cd);
    energy(nVar, x, comps, g, request, cd);
    *f = comps[0];
    ++*nfev;
    const double dg = pathDerivative(nVar, g, s, x0, x, cd);
    const double gsq = dot(nVar, g, g);
    // Gradient mode is never left again. The bracket is dropped because its ends were set from
    // energies that no longer tell points apart.
    if (!gmode && std::fabs(f0 - *f) < noise) {
      gmode = true;
      if (*nfev >= 2) b.brackt = false;
    }
    const double ftest = f0 + *stp * dgtest;
    std::int32_t code = 0;
    // Later tests overwrite earlier ones, so the order sets the priority: a converged trial (1)
    // wins over every failure code, and a collapsed bracket (2) over the evaluation limit (3).
    if ((b.brackt && (*stp <= stmin || *stp >= stmax)) || infoc == 0) code = 6;
    if (*stp == *stpmax && *f <= ftest && dg <= dgtest) code = 5;
    if (*stp == kStpMin && (*f > ftest || dg >= dgtest)) code = 4;
    if (*nfev >= maxfev) code = 3;
    if (b.brackt && stmax - stmin <= kXtol * stmax) code = 2;
    // A decrease demanded below the noise level cannot be checked, so the slope alone decides,
    // against a tighter limit.
    if (*ftol < noiseC) {
      if (std::fabs(dg) <= 0.7 * gtolAbs) code = 1;
    } else if (*f <= ftest && std::fabs(dg) <= gtolAbs) {
      code = 1;
    }
    if (gmode && code == 0 && ((std::fabs(dg) < std::fabs(dginit) && gsq < g0sq) || std::fabs(dg) <= gtolAbs))
      code = 1;
    // A converged trial is passed over when the path still runs downhill, there is no bracket,
    // fewer than half the evaluations are used and the energy has dropped by at least 0.9 *
    // |dginit|. With dginit -2 that is a drop of 1.8.
    if (code == 1 && dg * dginit > 0 && *nfev < maxfev / 2 && !b.brackt && *f <= f0 + kContinue * dginit &&
        infoc <= 8)
      code = 0;
    if (printLevel > 3)
      traceTrial(*nfev, *f - f0, *stp, {dginit, dg, g0sq, gsq, snorm * nVar}, code, gmode, b.brackt);
    if (code != 0) {
      if (code != 1) {
        *info = *stp != 0 ? -code : -code - 10;
        return;
      }
      // infoc still names the case that produced this trial. Cases 3 and 4 without a bracket
      // become 5 and 6, a first trial gives 7 if the slope changed sign, else 8, and steepest
      // descent adds 10, as in 18.
      std::int32_t out = infoc;
      if ((infoc == 3 || infoc == 4) && !b.brackt) out += 2;
      if (*nfev == 1) out = dg * dginit < 0 ? 7 : 8;
      if (steepest) out += 10;
      *info = out;
      return;
    }
    // Stage one ends for good at the first trial with enough decrease and a slope no longer
    // steeply negative.
    if (stage1 && *f <= ftest && dg >= std::min(*ftol, gtol) * dginit) stage1 = false;
    best.keep(gmode, *stp, *f, gsq, dg);
    const double stpNow = *stp;
    if (gmode) {
      infoc = gradientStep(b, stp, *f, dg);
    } else if (stage1 && *f <= b.fx && *f > ftest) {
      // Modified function: the sufficient-decrease line subtracted.
      LineSearchBracket m{b.stx,   b.fx - b.stx * dgtest, b.dgx - dgtest,
                          b.sty,   b.fy - b.sty * dgtest, b.dgy - dgtest,
                          b.brackt};
      infoc = safeguardedStep(m, stp, *f - *stp * dgtest, dg - dgtest, stmin, stmax);
      b = {m.stx,   m.fx + m.stx * dgtest, m.dgx + dgtest, m.sty, m.fy + m.sty * dgtest, m.dgy + dgtest,
           m.brackt};
    } else {
      infoc = safeguardedStep(b, stp, *f, dg, stmin, stmax);
    }
    if (b.brackt) {
      // width1 is the width two updates back. If the bracket has not shrunk below about 66% of it,
      // interpolation is too slow and the midpoint is taken.
      if (std::fabs(b.sty - b.stx) >= kBisect * width1) *stp = b.stx + 0.5 * (b.sty - b.stx);
      width1 = width;
      width = std::fabs(b.sty - b.stx);
    }
    // When the first trial is nearly flat and the proposed step hardly differs, another evaluation
    // is not worth it. stp goes back to the evaluated value so that it matches x, f and g.
    if (*nfev == 1 && std::fabs(dg) <= 2 * gtolAbs && std::fabs(*stp - stpNow) < kEarly) {
      *stp = stpNow;
      *info = -2;
      return;
    }
  }
}

}  // namespace qv::minimiser
