// Generic bend, out-of-plane and torsion rules and the 6-12 switching fit shared by the
// force fields that tabulate pair parameters.
#include "qv/params/generic_terms.h"

#include "qv/common/messages.h"

#include <algorithm>
#include <cmath>

using qv::common::jobPrintf;
using qv::mm::MmCalcData;

namespace qv::params {

// Picks a rest angle in degrees and a force constant from the centre atom's code, with the
// measured angle settling the codes that allow several shapes. The first three arguments are not
// read.
void genericBend(const std::int32_t*, const std::int32_t*, const std::int32_t*, const std::int32_t* codeI,
                 const std::int32_t* codeJ, const std::int32_t* codeK, const double* angle, double* theta0,
                 double* kb, const std::uint32_t* keyFlags) {
  // An end atom of code 50 gets a zero constant, so the 180 written here adds no energy.
  if (*codeI == 50 || *codeK == 50) {
    *theta0 = 180;
    *kb = 0;
    return;
  }
  const double a = *angle;
  double t = 60, k = 0;
  switch (*codeJ) {
    case 2: t = 180; break;
    case 3: t = 120; break;
    case 4: t = 109.471; break;
    // The measured angle chooses among three shapes: 172 gives 180, 95 gives 90, and 130 or 75
    // gives 120.
    case 5: t = a >= 170 ? 180 : (a >= 80 && a < 100 ? 90 : 120); break;
    case 6: t = a >= 170 ? 180 : 90; break;
    case 7: t = a; k = 0.16; break;
    case 50:
      // Without bit 0x40 a centre of code 50 has no bend force. With it the measured angle becomes
      // the rest angle, and one above 170 is snapped to exactly 180, which the test for the
      // stiffer constant relies on.
      if (!(*keyFlags & 0x40)) {
        *theta0 = 60;
        *kb = 0;
        return;
      }
      t = a > 170 ? 180 : a;
      k = t == 180 ? 0.24 : 0.12;
      break;
    default: t = 60; k = 0.005; break;
  }
  // k is still 0 where the case set only an angle. A linear rest angle overrides the choice by
  // code: code 5 measured at 175 gets 0.08, at 120 it gets 0.05. Code 7 keeps its 0.16 even at
  // 180.
  if (k == 0) {
    k = *codeJ == 5 || *codeJ == 6 ? 0.05 : 0.02;
    if (t == 180) k = 0.08;
  }
  *theta0 = t;
  *kb = k;
}

void genericOutOfPlane(const std::int32_t* a, const std::int32_t* b, const std::int32_t* c,
                       const std::int32_t* d, const std::int32_t* codeCentre, double* k) {
  *k = (*a != 0 && *b != 0 && *c != 0 && *d != 0 && *codeCentre == 3) ? 480.0 : 0.0;
}

void genericTorsion(const std::int32_t* codeI, const std::int32_t* codeJ, const std::int32_t* codeK,
                    const std::int32_t* codeL, const double* angleJ, const double* angleK,
                    const std::int32_t* bondOrder, std::int32_t* n, double* v) {
  // The row is K's adjusted code and the column J's: 4 and 4 give period 3, 3 and 3 give period 2.
  static constexpr std::int32_t kPeriod[8][8] = {
      {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0}, {0, 0, 1, 1, 1, 1, 1, 1}, {1, 0, 1, 2, 2, 2, 2, 2},
      {2, 0, 1, 2, 3, 3, 4, 4}, {4, 0, 1, 2, 3, 3, 4, 4}, {4, 0, 1, 2, 4, 4, 4, 4}, {4, 0, 1, 2, 4, 4, 4, 4}};
  const std::int32_t codes[4] = {*codeI, *codeJ, *codeK, *codeL};
  // One such code at any of the four positions, ends included, zeroes the barrier.
  for (std::int32_t c : codes)
    if (c == 7 || c == 50) {
      *n = 3;
      *v = 0;
      return;
    }
  // With three atoms nearly in line the torsion angle is ill-defined, so the barrier is dropped.
  if (*angleJ > 175 || *angleK > 175) {
    *n = 3;
    *v = 0;
    return;
  }
  // Code 5 with a nearly square angle counts as 6, while a true 6 moves on to 7. Each code is
  // shifted once at most, so the two stay apart in the table.
  auto adjust = [](std::int32_t c, double angle) {
    if (c == 6) return 7;
    if (c == 5 && angle > 85 && angle < 95) return 6;
    return c;
  };
  // Codes outside 0 to 7 would index past the table and take period 3 instead.
  const std::int32_t b = adjust(*codeJ, *angleJ), c = adjust(*codeK, *angleK);
  *n = (b > 7 || c > 7 || b < 0 || c < 0) ? 3 : kPeriod[c][b];
  *v = ((b == 3 && c == 3) || *bondOrder != 1) ? 8.0 : 0.2;
}

namespace {

// Gaussian elimination with partial pivoting; false for a singular system.
bool solve3(double m[3][3], double rhs[3], double out[3]) {
  for (int c = 0; c < 3; ++c) {
    int p = c;
    for (int r = c + 1; r < 3; ++r)
      if (std::fabs(m[r][c]) > std::fabs(m[p][c])) p = r;
    if (m[p][c] == 0 || !std::isfinite(m[p][c])) return false;
    if (p != c) {
      for (int k = 0; k < 3; ++k) std::swap(m[p][k], m[c][k]);
      std::swap(rhs[p], rhs[c]);
    }
    for (int r = c + 1; r < 3; ++r) {
      const double f = m[r][c] / m[c][c];
      for (int k = c; k < 3; ++k) m[r][k] -= f * m[c][k];
      rhs[r] -= f * rhs[c];
    }
  }
  for (int r = 2; r >= 0; --r) {
    double s = rhs[r];
    for (int k = r + 1; k < 3; ++k) s -= m[r][k] * out[k];
    out[r] = s / m[r][r];
  }
  return std::isfinite(out[0]) && std::isfinite(out[1]) && std::isfinite(out[2]);
}

}  // namespace

// Fits c3 x^3 + c4 x^4 + c5 x^5, with x = rOff - r, to the value, slope and curvature of the 6-12
// curve at rOn. The cubic start makes all three vanish at rOff. Returns 1 for a degenerate fit,
// with the coefficients left at zero.
std::int32_t fitSixTwelveSwitch(double R, double eps, double rOn, double rOff, double* abc, bool* valueExtremum,
                                bool* slopeExtremum) {
  abc[0] = abc[1] = abc[2] = 0;
  *valueExtremum = *slopeExtremum = false;
  const double D = rOff - rOn;
  const double s = std::pow(R / rOn, 6);
  if (!(D > 0) || eps * s == 0) return 1;
  // R is the distance of the minimum: at rOn = R, s is 1, so the value is -eps and the slope 0.
  const double E = eps * s * (s - 2), E1 = -12 * eps * s * (s - 1) / rOn, E2 = 12 * eps * s * (13 * s - 7) / (rOn * rOn);
  // Rows are value, first and second derivative by r at x = D; the slope row is negative because x
  // falls as r grows.
  double m[3][3] = {{D * D * D, D * D * D * D, D * D * D * D * D},
                    {-3 * D * D, -4 * D * D * D, -5 * D * D * D * D},
                    {6 * D, 12 * D * D, 20 * D * D * D}};
  double rhs[3] = {E, E1, E2}, c[3] = {0, 0, 0};
  if (!solve3(m, rhs, c) || c[0] == 0 || c[1] == 0) return 1;
  // Factored form: A (r - rOff)^3 (1 + B x (1 + C x)), where the minus sign comes from turning x^3
  // into (r - rOff)^3.
  abc[0] = -c[0];
  abc[1] = c[1] / c[0];
  abc[2] = c[2] / c[1];
  // c4 = 0 would leave C undefined in the factored form: treated as degenerate like c3 = 0.
  // Extrema of the polynomial (3 c3 + 4 c4 x + 5 c5 x^2) and of its slope (6 c3 + 12 c4 x + 20 c5 x^2).
  auto inside = [D](double a0, double a1, double a2) {
    if (a2 == 0) {
      if (a1 == 0) return false;
      const double x = -a0 / a1 / D;
      return x > 0 && x < 1;
    }
    // Roots are scaled by D, so 0 is rOff and 1 is rOn. Both ends are excluded: only an extremum
    // strictly within the range counts.
    const double disc = a1 * a1 - 4 * a2 * a0;
    if (disc < 0) return false;
    for (double sign : {1.0, -1.0}) {
      const double x = (-a1 + sign * std::sqrt(disc)) / (2 * a2) / D;
      if (x > 0 && x < 1) return true;
    }
    return false;
  };
  *valueExtremum = inside(3 * c[0], 4 * c[1], 5 * c[2]);
  *slopeExtremum = inside(6 * c[0], 12 * c[1], 20 * c[2]);
  return 0;
}

bool fitPairSwitch(MmCalcData* calc, std::size_t a, std::size_t b, std::size_t m, double R, double eps, double rOn,
                   double rOff, std::int32_t shownA, std::int32_t shownB, std::int32_t valueLevel) {
  // Three coefficients per ordered pair in an m by m table, mirrored at the end so either order
  // can be looked up: with m = 5, pair 1,3 starts at 24 and pair 3,1 at 48.
  double* c = &calc->vdwParamC[3 * (a * m + b)];
  bool valueExtremum = false, slopeExtremum = false;
  // Stays false for a degenerate fit, which has its own warning. The result does not depend on the
  // print level.
  bool marked = false;
  if (fitSixTwelveSwitch(R, eps, rOn, rOff, c, &valueExtremum, &slopeExtremum) != 0) {
    if (calc->verbosity > 2) {
      jobPrintf("WARNING: Switching function is degenerate for atom type %d-%d\n", shownA, shownB);
      jobPrintf("         Derivatives will be discontinous\n");
    }
  } else {
    if (valueExtremum && calc->verbosity > valueLevel)
      jobPrintf("WARNING: Switching function has extrema for atom type %d-%d\n", shownA, shownB);
    if (slopeExtremum && calc->verbosity > 2)
      jobPrintf("WARNING: Switching derivatives have extrema for atom type %d-%d\n", shownA, shownB);
    marked = valueExtremum || slopeExtremum;
  }
  std::copy(c, c + 3, &calc->vdwParamC[3 * (b * m + a)]);
  return marked;
}

void noteSwitchRange(bool marked, std::int32_t verbosity, std::int32_t level) {
  if (!marked || verbosity <= level) return;
  jobPrintf("WARNING: switching function does not accurately represent the\n");
  jobPrintf("         VdW function.  You may need to expand the range.\n");
}

}  // namespace qv::params
