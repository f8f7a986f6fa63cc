/*
 * Turns plot axes and curves into coordinates for drawing: axis limits and scaling, tick and label
 * places, and the line strips of a curve. PlotAxisSetLimits derives limits from the axis data and
 * finishes with PlotAxisSetMapping, which stores the slope and offset that PlotAxisMapValue
 * applies to each value. Both axes therefore need their mapping set before PlotCurveShape is
 * called. That function picks a shape by fit kind, using the spline and least-squares routines
 * here, and gives back strips. An axis of length L is centred on 0 and keeps a margin of 0.025 at
 * either end.
 */
#include "qv/plot/plot_shapes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "qv/appcore/matrix4.h"

namespace qv::plot {

namespace {

// A value flagged as missing is treated like NaN or infinity, so one test covers whatever cannot
// be placed.
bool finite(double v) { return std::isfinite(v) && !PlotValueMissing(v); }

double ln2() { return std::log(2.0); }

// Appends mapped vertices, breaking the strip where a vertex cannot be placed.
struct StripBuilder {
  PlotStrips strips;
  PlotStrip current;
  void add(double x, double y) {
    if (!finite(x) || !finite(y)) {
      flush();
      return;
    }
    current.push_back({x, y});
  }
  void flush() {
    // A lone vertex makes no line and is dropped. The clear below also brings the moved-from
    // vector back to a known empty state.
    if (current.size() >= 2) strips.push_back(std::move(current));
    current.clear();
  }
  PlotStrips take() {
    // Closes the strip still being built; without this the last strip of a curve would be lost.
    flush();
    return std::move(strips);
  }
};

// Weight is the inverse square of the error, so an error of 0.5 weighs 4. Points with no error, a
// missing one or zero weigh 1, which also avoids dividing by zero.
double weightOf(const double* errors, int i) {
  if (!errors) return 1.0;
  const double e = errors[i];
  if (!finite(e) || e == 0.0) return 1.0;
  return 1.0 / (e * e);
}

bool logAxis(const PlotAxis* a) { return a && a->scaleType == 1; }

// Automatic linear limits are rounded to ticks at 1, 2 or 5 x 10^n; user limits keep the count asked.
int ticksOf(const PlotAxis* a) {
  // The rounded count fits automatic limits alone, so a single user limit is enough to go back to
  // the count asked for. PlotAxisSetLimits leaves shownTicks at 0 when it did no rounding.
  if (a->shownTicks > 1 && !logAxis(a) && PlotValueMissing(a->userFrom) && PlotValueMissing(a->userTo))
    return a->shownTicks;
  return a->tickCount;
}

// The 1, 2 or 5 x 10^n step putting about `intervals` steps over [lo, hi], and the rounded limits.
void niceLimits(double lo, double hi, int intervals, double* from, double* to, int* ticks) {
  // Needs hi above lo, as the logarithm is taken of the step. For 0.3 to 9.7 with 4 intervals, raw
  // is 2.35 and p is 1. A step of 1 would need 10 intervals, more than the 6 allowed; a step of 2
  // needs 5, giving limits 0 and 10 with 6 ticks.
  const double raw = (hi - lo) / std::max(intervals, 1);
  const double p = std::pow(10.0, std::floor(std::log10(raw)));
  double step = 10 * p;
  // The smallest step not needing more than two intervals beyond those asked.
  for (double m : {1.0, 2.0, 5.0, 10.0}) {
    const double s = m * p;
    // The 1e-9 slack keeps a limit that already lies on a multiple of the step from being pushed a
    // whole step outwards by rounding error.
    const double n = std::ceil(hi / s - 1e-9) - std::floor(lo / s + 1e-9);
    if (n <= intervals + 2) {
      step = s;
      break;
    }
  }
  *from = step * std::floor(lo / step + 1e-9);
  *to = step * std::ceil(hi / step - 1e-9);
  *ticks = static_cast<int>(std::lround((*to - *from) / step)) + 1;
}

// The strips within the box [x0, x1] x [y0, y1]: a strip that leaves it is cut where it crosses
// the edge and goes on where it comes back.
PlotStrips clipToBox(const PlotStrips& strips, double x0, double x1, double y0, double y1) {
  // A box with a corner that cannot be placed gives nothing to cut against, so the strips are
  // returned whole.
  if (!(finite(x0) && finite(x1) && finite(y0) && finite(y1))) return strips;
  // An axis may run backwards, but the edge tests below need the lower bound first.
  if (x0 > x1) std::swap(x0, x1);
  if (y0 > y1) std::swap(y0, y1);
  // A line that ends on an edge keeps its end.
  const double ex = 1e-9 * (x1 - x0), ey = 1e-9 * (y1 - y0);
  x0 -= ex, x1 += ex, y0 -= ey, y1 += ey;
  PlotStrips out;
  for (const PlotStrip& strip : strips) {
    PlotStrip piece;
    auto close = [&] {
      if (piece.size() >= 2) out.push_back(piece);
      piece.clear();
    };
    for (size_t i = 0; i + 1 < strip.size(); ++i) {
      const PlotVertex a = strip[i], b = strip[i + 1];
      // Liang-Barsky: the part t0..t1 of a->b inside the box.
      double t0 = 0, t1 = 1;
      const double dx = b.x - a.x, dy = b.y - a.y;
      bool inside = true;
      // Each pair stands for one edge. A negative p means the segment is heading inwards across it
      // and raises t0; a positive p means it is heading out and lowers t1. With p zero the segment
      // is parallel, and the sign of q tells its side. From x = -1 to 1 with the left edge at 0, p
      // is -2 and q is -1, so t0 becomes 0.5.
      for (const auto& [p, q] : {std::pair{-dx, a.x - x0}, {dx, x1 - a.x}, {-dy, a.y - y0}, {dy, y1 - a.y}}) {
        if (p == 0) {
          if (q < 0) inside = false;
          continue;
        }
        const double t = q / p;
        if (p < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
      }
      if (!inside || t0 > t1) {
        close();
        continue;
      }
      const PlotVertex from{a.x + t0 * dx, a.y + t0 * dy}, to{a.x + t1 * dx, a.y + t1 * dy};
      // A new piece starts if none is open or the segment came in from outside. Otherwise the
      // segment goes on from the vertex already stored, so shared points are not doubled.
      if (piece.empty() || t0 > 0) {
        close();
        piece.push_back(from);
      }
      piece.push_back(to);
      // The segment left the box before its end, so what follows must not be joined to this piece.
      if (t1 < 1) close();
    }
    close();
  }
  return out;
}

}  // namespace

// Computes the second derivatives of a natural cubic spline, zero at both ends, by solving a
// tridiagonal system. The x values must be strictly increasing because their differences are
// divisors. y2 needs room for n values. Returns 1 if the work array cannot be allocated, otherwise
// 0.
int SplineCoef(int n, const double* x, const double* y, double* y2) {
  if (n <= 0) return 0;
  std::vector<double> u;
  try {
    u.assign(static_cast<size_t>(n), 0.0);
  } catch (...) {
    return 1;
  }
  y2[0] = u[0] = 0.0;
  for (int i = 1; i < n - 1; ++i) {
    const double sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
    const double p = sig * y2[i - 1] + 2.0;
    // During the forward sweep y2 holds elimination factors, not yet derivatives; the backward
    // loop turns them into the result.
    y2[i] = (sig - 1.0) / p;
    const double d = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
    u[i] = (6.0 * d / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
  }
  y2[n - 1] = 0.0;
  for (int k = n - 2; k >= 0; --k) y2[k] = y2[k] * y2[k + 1] + u[k];
  return 0;
}

// The caller chooses k so that v lies between x[k] and x[k + 1]. A and B are linear weights adding
// up to 1; at a knot one is 1 and the other 0, the cubic terms vanish and the curve passes exactly
// through the point.
double SplineEval(const double* x, const double* y, const double* y2, int k, double v) {
  const double h = x[k + 1] - x[k];
  const double A = (x[k + 1] - v) / h, B = (v - x[k]) / h;
  return A * y[k] + B * y[k + 1] + ((A * A * A - A) * y2[k] + (B * B * B - B) * y2[k + 1]) * h * h / 6.0;
}

// Weighted least squares for y = c[0] + c[1] x. The points (0, 1) and (1, 3) with weight 1 give D
// = 1, slope 2 and intercept 1. D is 0 when all x are equal, and no line is returned then.
bool PlotFitLine(int n, const double* x, const double* y, const double* w, double c[2]) {
  if (n < 2) return false;
  double S = 0, Sx = 0, Sy = 0, Sxx = 0, Sxy = 0;
  for (int i = 0; i < n; ++i) {
    S += w[i], Sx += w[i] * x[i], Sy += w[i] * y[i];
    Sxx += w[i] * x[i] * x[i], Sxy += w[i] * x[i] * y[i];
  }
  const double D = S * Sxx - Sx * Sx;
  if (D == 0.0) return false;
  c[1] = (S * Sxy - Sx * Sy) / D;
  c[0] = (Sxx * Sy - Sx * Sxy) / D;
  return finite(c[0]) && finite(c[1]);
}

bool PlotFitParabola(int n, const double* x, const double* y, const double* w, double c[3]) {
  if (n < 2) return false;
  double s[5] = {0, 0, 0, 0, 0}, r[3] = {0, 0, 0};
  for (int i = 0; i < n; ++i) {
    // p runs through w, wx, wx² and so on, so s[k] sums the weighted powers 0 to 4 and r[k] the
    // first three multiplied by y.
    double p = w[i];
    for (int k = 0; k < 5; ++k) {
      s[k] += p;
      if (k < 3) r[k] += p * y[i];
      p *= x[i];
    }
  }
  const auto det3 = [](const double m[3][3]) {
    return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
           m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  };
  double m[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] = s[i + j];
  const double D = det3(m);
  if (D == 0.0) return false;
  // Cramer's rule: each coefficient is the determinant with its column replaced by r, divided by
  // D.
  for (int col = 0; col < 3; ++col) {
    double mc[3][3];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) mc[i][j] = j == col ? r[i] : m[i][j];
    c[col] = det3(mc) / D;
    if (!finite(c[col])) return false;
  }
  return true;
}

namespace {

// Weighted normal equations of a basis, solved by LU.
template <int N, class Basis>
bool solveNormal(int n, const double* x, const double* y, const double* w, Basis basis, double* c) {
  // Builds the N by N matrix and right-hand side from the basis values at each point. On false c
  // may be partly written, so callers must not use it.
  if (n < 2) return false;
  double a[N * N] = {}, b[N] = {}, g[N];
  for (int i = 0; i < n; ++i) {
    basis(x[i], g);
    for (int r = 0; r < N; ++r) {
      b[r] += w[i] * y[i] * g[r];
      for (int k = 0; k < N; ++k) a[r * N + k] += w[i] * g[r] * g[k];
    }
  }
  std::int32_t index[N];
  double parity = 1;
  if (appcore::ludcmpd(a, N, index, &parity) != 0) return false;
  // The solve needs the factored matrix and the row index left by ludcmpd, and replaces b with the
  // coefficients.
  appcore::lubksbd(a, N, index, b);
  for (int k = 0; k < N; ++k) {
    if (!finite(b[k])) return false;
    c[k] = b[k];
  }
  return true;
}

// Radians per degree.
constexpr double kDegree = 0.017453293;

// The order is the constant, three cosines, then three sines. Fitting and PlotFourierValue share
// this function, which keeps each coefficient with its own term.
void fourierBasis(double x, double* g) {
  const double t = x * kDegree;
  g[0] = 1, g[1] = std::cos(t), g[2] = std::cos(2 * t), g[3] = std::cos(3 * t);
  g[4] = std::sin(t), g[5] = std::sin(2 * t), g[6] = std::sin(3 * t);
}

}  // namespace

bool PlotFitCubic(int n, const double* x, const double* y, const double* w, double c[4]) {
  return solveNormal<4>(
      n, x, y, w, [](double v, double* g) { g[0] = 1, g[1] = v, g[2] = v * v, g[3] = v * v * v; }, c);
}

bool PlotFitFourier(int n, const double* x, const double* y, const double* w, double c[7]) {
  return solveNormal<7>(n, x, y, w, fourierBasis, c);
}

double PlotFourierValue(const double c[7], double degrees) {
  double g[7];
  fourierBasis(degrees, g);
  double v = 0;
  for (int k = 0; k < 7; ++k) v += c[k] * g[k];
  return v;
}

// W is the full width at half height: this peak and the Gaussian below are 1 at d = 0 and 0.5 at d
// = W/2. W must not be zero.
double PlotLorentzian(double d, double W) { return 1.0 / (1.0 + 4.0 * d * d / (W * W)); }
double PlotGaussian(double d, double W) { return std::exp(-4.0 * ln2() * d * d / (W * W)); }

double PlotAxisMapValue(const PlotAxis* a, double v) {
  if (PlotValueMissing(v)) return PlotNoValue();
  double t = v;
  if (logAxis(a)) {
    // Written as a negation so that NaN is refused along with zero and negative values.
    if (!(v > 0)) return PlotNoValue();
    t = std::log10(v);
  }
  return a->slope * t + a->offset;
}

void PlotAxisTransform(const PlotAxis* a, int n, const double* values, double* out) {
  for (int i = 0; i < n; ++i) out[i] = PlotAxisMapValue(a, values[i]);
}

void PlotAutoLimits(double lo, double hi, bool logarithmic, double* from, double* to) {
  // The spread is measured relative to hi, so that nearly equal values count as flat whatever
  // their size; with hi at 0 the plain difference is used.
  const double r = hi != 0.0 ? (hi - lo) / hi : hi - lo;
  if (std::fabs(r) < 1e-6) {
    if (std::fabs(hi) < 1e-100) {
      *from = -1, *to = 1;
    } else {
      // Flat data is widened to the multiples of its own power of ten: 250 gives 200 to 300. A
      // value already on a multiple, such as 300, would give equal limits and is moved out by one
      // step each way, to 200 and 400.
      const double p = std::pow(10.0, std::floor(std::log10(std::fabs(hi))));
      *from = p * std::floor(lo / p), *to = p * std::ceil(hi / p);
      if (*from == *to) *from -= p, *to += p;
    }
  } else {
    // Rounds outwards in tenths of the range's power of ten. For 1.23 to 48.7 the step is 1 and
    // the limits become 1 and 49.
    const double p = std::pow(10.0, std::floor(std::log10(hi - lo)) - 1.0);
    *from = p * std::floor(lo / p), *to = p * std::ceil(hi / p);
  }
  // Whole powers of ten replace the limits found above: the lower one is rounded down, the upper
  // to the nearest in logarithm, so 3 to 50 becomes 1 to 100.
  if (logarithmic) {
    *from = std::pow(10.0, std::floor(std::log10(std::fabs(lo))));
    *to = std::pow(10.0, std::floor(std::log10(std::fabs(hi)) + 0.5));
  }
}

void PlotAxisSetMapping(PlotAxis* a) {
  double from = GetPlotAxisFrom(a), to = GetPlotAxisTo(a);
  if (logAxis(a)) {
    // A limit a logarithmic axis cannot place falls back to the empty axis's range.
    from = std::log10(from > 0 && finite(from) ? from : 1e-6);
    to = std::log10(to > 0 && finite(to) ? to : 1.0);
  }
  // Equal or unusable limits would make the slope infinite or undefined. A slope of 1 is used
  // instead, with a usable lower limit placed at 0.
  if (from == to || !finite(from) || !finite(to)) {
    a->slope = 1.0;
    a->offset = finite(from) ? -from : 0.0;
    return;
  }
  // Spreads the limits over the length less both margins, centred on 0. For length 2.05 and limits
  // 0 to 10 the slope is 0.2 and the offset -1, so 0 lands at -1 and 10 at 1.
  a->slope = (a->length - 0.05) / (to - from);
  a->offset = -a->slope * (from + to) / 2.0;
}

void PlotAxisSetLimits(PlotAxis* a) {
  double lo = 0, hi = 1;
  if (logAxis(a)) {
    // Only positive values have a place on a logarithmic axis.
    bool any = false;
    for (int i = 0; i < a->data.count; ++i) {
      const double v = a->data.values[i];
      if (PlotValueMissing(v) || !(v > 0)) continue;
      if (!any || v < lo) lo = v;
      if (!any || v > hi) hi = v;
      any = true;
    }
    // With no positive value the range is the one PlotAxisSetMapping falls back to.
    if (!any) lo = 1e-6, hi = 1.0;
  } else {
    GetPlotVectorRange(&a->data, &lo, &hi);
  }
  PlotAutoLimits(lo, hi, logAxis(a), &a->autoFrom, &a->autoTo);
  // Cleared first so that ticksOf does not use a count from an earlier call when the rounding
  // below is skipped.
  a->shownTicks = 0;
  if (!logAxis(a) && a->tickCount > 1 && a->autoTo > a->autoFrom && finite(a->autoFrom) && finite(a->autoTo))
    niceLimits(a->autoFrom, a->autoTo, a->tickCount - 1, &a->autoFrom, &a->autoTo, &a->shownTicks);
  // Must come last, since the mapping is computed from the limits just set.
  PlotAxisSetMapping(a);
}

// Returns one entry more than there are ticks, the extra one being the end of the scale. Length
// 2.05 with 5 ticks gives -1, -0.5, 0, 0.5, 1 and then 1 again.
std::vector<double> PlotAxisTickPositions(const PlotAxis* a) {
  std::vector<double> out;
  const double L = a->length, t0 = 0.025 - L / 2;
  const int n = ticksOf(a);
  const double e = n > 1 ? (L - 0.05) / (n - 1) : 0.0;
  for (int i = 0; i < n; ++i) out.push_back(t0 + i * e);
  out.push_back(L / 2 - 0.025);
  return out;
}

std::vector<std::string> PlotAxisNumericLabels(const PlotAxis* a) {
  std::vector<std::string> out;
  const int n = ticksOf(a);
  if (n <= 0) return out;
  const double from = GetPlotAxisFrom(a), to = GetPlotAxisTo(a);
  char text[64];
  for (int i = 0; i < n; ++i) {
    // The last label takes the upper limit itself, free of rounding error. A single tick also ends
    // up here, which avoids dividing by n - 1 = 0.
    double v = to;
    if (i < n - 1) {
      if (logAxis(a) && from > 0 && to > 0) {
        const double la = std::log10(from), lb = std::log10(to);
        // Even steps in the logarithm match the even spacing of the ticks: 1 to 100 with three
        // ticks reads 1, 10, 100.
        v = std::pow(10.0, la + i * (lb - la) / (n - 1));
      } else {
        v = from + i * (to - from) / (n - 1);
      }
    }
    if (std::fabs(v) < 1e-9 * std::fabs(to - from)) v = 0.0;  // not -5.551e-17 for zero
    std::snprintf(text, sizeof text, "%.*g", a->labelPrecision, v);
    out.emplace_back(text);
  }
  return out;
}

PlotStrips PlotCurveShape(const PlotCurve* curve, int n, const double* xs, const double* ys, const double* errors,
                          const PlotAxis* xAxis) {
  const PlotAxis* yAxis = curve->axis;
  if (!yAxis || !xAxis || n <= 0) return {};
  const int kind = curve->fitKind;
  const auto mx = [&](double v) { return PlotAxisMapValue(xAxis, v); };
  const auto my = [&](double v) { return PlotAxisMapValue(yAxis, v); };

  if (kind == kFitLorentzian || kind == kFitGaussian) {
    const double from = GetPlotAxisFrom(xAxis), to = GetPlotAxisTo(xAxis), base = GetPlotAxisFrom(yAxis);
    if (!finite(from) || !finite(to) || !finite(base)) return {};
    const double W = curve->fullWidthHalfHeight;
    StripBuilder out;
    // A zero or negative width goes to the sticks below, and so does one so large that its square
    // overflows, as the quotient is then 0.
    if (W > 0 && 1.0 / (W * W) != 0.0) {
      const double step = (to - from) / (kSpectrumSamples - 1);
      // The constant parts of PlotLorentzian and PlotGaussian, worked out once because the loop
      // below runs over every line for each sample.
      const double k = 4.0 / (W * W), kg = 4.0 * ln2() / (W * W);
      for (int s = 0; s < kSpectrumSamples; ++s) {
        const double x = from + s * step;
        double y = base;
        for (int i = 0; i < n; ++i) {
          const double d = x - xs[i];
          y += ys[i] * (kind == kFitLorentzian ? 1.0 / (1.0 + k * d * d) : std::exp(-kg * d * d));
        }
        out.add(mx(x), my(y));
      }
      return out.take();
    }
    // Sticks: a line joins the first stick it lies within the merge distance of.
    std::vector<double> at, sum;
    const double lo = std::min(from, to), hi = std::max(from, to);
    for (int i = 0; i < n; ++i) {
      // Lines outside the X limits are skipped; the negated test drops NaN too.
      if (!(xs[i] >= lo && xs[i] <= hi)) continue;
      size_t k = 0;
      while (k < at.size() && !(std::fabs(xs[i] - at[k]) < kStickMerge)) ++k;
      // A stick keeps the x of its first line, and later lines add just their height, so the
      // result can depend on the order of the lines.
      if (k == at.size()) at.push_back(xs[i]), sum.push_back(0.0);
      sum[k] += ys[i];
    }
    for (size_t k = 0; k < at.size(); ++k) {
      const double x = mx(at[k]), y0 = my(base), y1 = my(sum[k]);
      if (finite(x) && finite(y0) && finite(y1)) out.strips.push_back({{x, y0}, {x, y1}});
    }
    return out.take();
  }

  // The points a logarithmic axis cannot place are left out of every other shape.
  std::vector<double> dx, dy, px, py, w;
  // The five vectors grow together and share one index: data values in dx and dy, mapped ones in
  // px and py, and the weights.
  for (int i = 0; i < n; ++i) {
    const double X = mx(xs[i]), Y = my(ys[i]);
    if (!finite(X) || !finite(Y)) continue;
    dx.push_back(xs[i]), dy.push_back(ys[i]), px.push_back(X), py.push_back(Y);
    w.push_back(weightOf(errors, i));
  }
  const int m = static_cast<int>(px.size());
  StripBuilder out;
  switch (kind) {
    case kFitSpline: {
      // A curve through the points as x runs: in sheet order a spline doubles back and loops
      // off the axes. Points of one x share their mean y.
      std::vector<int> order(static_cast<size_t>(m));
      for (int i = 0; i < m; ++i) order[static_cast<size_t>(i)] = i;
      std::stable_sort(order.begin(), order.end(),
                       [&](int a, int b) { return dx[size_t(a)] < dx[size_t(b)]; });
      std::vector<double> kx, ky;
      for (size_t i = 0; i < order.size();) {
        const double x = dx[size_t(order[i])];
        double sum = 0;
        size_t j = i;
        // Equal x values have to be merged because SplineCoef divides by their differences. The
        // points (1, 2), (1, 4) and (3, 5) become knots (1, 3) and (3, 5).
        for (; j < order.size() && dx[size_t(order[j])] == x; ++j) sum += dy[size_t(order[j])];
        kx.push_back(x), ky.push_back(sum / double(j - i));
        i = j;
      }
      const int k = static_cast<int>(kx.size());
      if (k < 2) return {};
      std::vector<double> y2(static_cast<size_t>(k));
      if (SplineCoef(k, kx.data(), ky.data(), y2.data())) return {};
      for (int i = 0; i + 1 < k; ++i)
        for (int s = 0; s < kSplineSegments; ++s) {
          const double x = kx[size_t(i)] + (kx[size_t(i) + 1] - kx[size_t(i)]) * s / kSplineSegments;
          // The spline is evaluated in data values and mapped afterwards. Where it dips to zero or
          // below on a logarithmic axis the point cannot be placed, and the strip breaks there.
          out.add(mx(x), my(SplineEval(kx.data(), ky.data(), y2.data(), i, x)));
        }
      // Each span stops one step short of its right knot, so the very last knot is added here.
      out.add(mx(kx.back()), my(ky.back()));
      return out.take();
    }
    case kFitSkyline:
      for (int i = 0; i + 1 < m; ++i) {
        // The step between two neighbours falls halfway between them as drawn, because px is
        // already mapped.
        const double mid = (px[i] + px[i + 1]) / 2;
        out.strips.push_back({{px[i], py[i]}, {mid, py[i]}, {mid, py[i + 1]}, {px[i + 1], py[i + 1]}});
      }
      return out.take();
    case kFitPointToPoint:
      if (m < 2) return {};
      for (int i = 0; i < m; ++i) out.add(px[i], py[i]);
      return out.take();
    case kFitLinear:
    case kFitQuadratic:
    case kFitCubic:
    case kFitFourier: {
      if (m < 2) return {};
      // A fitted line runs where the points' fit takes it, beyond the axes too: only the part
      // within them is drawn.
      const auto within = [&](const PlotStrips& strips) {
        return clipToBox(strips, mx(GetPlotAxisFrom(xAxis)), mx(GetPlotAxisTo(xAxis)), my(GetPlotAxisFrom(yAxis)),
                         my(GetPlotAxisTo(yAxis)));
      };
      // The Fourier series reads its angles in degrees from the data values.
      const bool data = kind == kFitFourier;
      // The polynomials are fitted to mapped coordinates, so a straight line also looks straight
      // on a logarithmic axis.
      const std::vector<double>& fx = data ? dx : px;
      const std::vector<double>& fy = data ? dy : py;
      const auto [xlo, xhi] = std::minmax_element(fx.begin(), fx.end());
      const auto [ylo, yhi] = std::minmax_element(fy.begin(), fy.end());
      const double xmin = *xlo, xmax = *xhi, ymin = *ylo, ymax = *yhi;
      // With a single x there is no slope to fit. Linear and quadratic show a vertical line over
      // the spread of the points, the other fits nothing.
      if (xmin == xmax) {
        if ((kind == kFitLinear || kind == kFitQuadratic) && ymin != ymax)
          out.strips.push_back({{xmin, ymax}, {xmin, ymin}});
        return out.take();
      }
      // Seven places suit the longest fit, the Fourier series; the others use the first two to
      // four.
      double c[7];
      const double h = (xmax - xmin) / 100.0;
      if (kind == kFitLinear) {
        if (!PlotFitLine(m, px.data(), py.data(), w.data(), c)) return {};
        out.strips.push_back({{xmin, c[0] + c[1] * xmin}, {xmax, c[0] + c[1] * xmax}});
        return within(out.take());
      }
      if (kind == kFitQuadratic && !PlotFitParabola(m, px.data(), py.data(), w.data(), c)) return {};
      if (kind == kFitCubic && !PlotFitCubic(m, px.data(), py.data(), w.data(), c)) return {};
      if (kind == kFitFourier && !PlotFitFourier(m, dx.data(), dy.data(), w.data(), c)) return {};
      for (int i = 0; i <= 100; ++i) {
        const double x = xmin + i * h;
        if (kind == kFitFourier) {
          // Here x is a data value and still needs mapping, while the polynomial branch already
          // works in mapped coordinates.
          out.add(mx(x), my(PlotFourierValue(c, x)));
        } else {
          const double y = kind == kFitQuadratic ? c[0] + x * (c[1] + x * c[2]) : c[0] + x * (c[1] + x * (c[2] + x * c[3]));
          out.add(x, y);
        }
      }
      return within(out.take());
    }
    default:
      return {};
  }
}

double PlotAxisHeightGLString(const PlotAxis* a) { return a->labelScale; }

// Without a usable texture width the result is a fixed 1.0, not scaled by the label size.
double PlotAxisWidthGLString(const PlotAxis* a, double textureWidth) {
  return textureWidth > 0 ? textureWidth * a->labelScale : 1.0;
}

PlotVertex PlotAxisLabelPosition(const PlotAxis* a, int index, int slots, double w, bool names, int code) {
  const double L = a->length, h = a->labelScale;
  // t0, tn and the spacing e match PlotAxisTickPositions and must be kept the same, or labels
  // drift away from their ticks. The left bound lies 0.025 beyond the axis end.
  const double t0 = 0.025 - L / 2, tn = L / 2 - 0.025, left = -0.025 - L / 2;
  const int n = ticksOf(a);
  const double e = n > 1 ? (L - 0.05) / (n - 1) : 0.0;
  // For these two codes the text starts at its right-hand end, so half the width is added instead
  // of subtracted to centre it.
  const bool turned = code == 4 || code == 7;
  // A lone label counts as first, not last. The first label is also held at the left bound, so a
  // wide one moves right instead of sticking out.
  const bool first = index == 0, last = index == slots - 1 && !first;
  double y = names ? -1.2 * h - 0.025 : (code == 3 ? -2.0 * h : -0.7 * h - 0.025);
  double x;
  if (first)
    x = turned ? std::max(t0 + w / 2, left + w) : std::max(t0 - w / 2, left);
  else if (last)
    x = turned ? tn + w / 2 : tn - w / 2;
  else
    x = turned ? t0 + index * e + w / 2 : t0 + index * e - w / 2;
  return {x, y};
}

// The codes in the first two groups centre the title below the axis, on one side or the other of 0
// by half its width; 13, 14, 17 and 18 put it beyond the right end.
PlotVertex PlotAxisTitlePosition(const PlotAxis* a, int k, double w) {
  const double L = a->length, h = a->labelScale;
  switch (k) {
    case 3: return {-w / 2, -(3.5 * h + 0.025)};
    case 4:
    case 7: return {w / 2, -(2.3 * h + 0.025)};
    case 13:
    case 18: return {L / 2 + 0.165, h - 0.025};
    case 14:
    case 17: return {L / 2 + 0.2 + w, 0.2 * h - 0.025};
    default: return {-w / 2, -(2.3 * h + 0.025)};
  }
}

void PlotOrientationAngles(int code, double* z, double* x) {
  static const double table[9][2] = {{0, 0}, {90, 0}, {-90, 0}, {0, 0}, {180, 0}, {90, 180}, {-90, 180}, {180, 180}, {0, 180}};
  // A code outside the table uses entry 0, which means no rotation.
  const int c = code >= 0 && code < 9 ? code : 0;
  *z = table[c][0], *x = table[c][1];
}

// Chooses the code from the signs of two matrix elements, zero counting as positive. Codes 4 and
// 7, given when p[0] is negative, are the ones PlotAxisLabelPosition treats as turned.
int PlotXAxisCode(const double p[16]) {
  const bool front = p[10] >= 0;
  if (p[0] >= 0) return front ? 3 : 8;
  return front ? 4 : 7;
}

// Like PlotXAxisCode but judged by p[4]. Without quadrant the front and back codes change places:
// right and front gives 3 with it and 8 without.
int PlotCurveAxisCode(const double p[16], bool quadrant) {
  const bool front = p[10] >= 0, right = p[4] >= 0;
  if (quadrant) return right ? (front ? 3 : 8) : (front ? 4 : 7);
  return right ? (front ? 8 : 3) : (front ? 7 : 4);
}

}  // namespace qv::plot
