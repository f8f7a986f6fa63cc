/*
 * Checks the numbers behind a plot without opening a window: PlotCurveShape turns data and a fit
 * kind into strips of vertices, and the axis functions choose limits, ticks, labels and
 * orientation codes. Expected curves come from a reference file read once and looked up by name;
 * other cases are small enough to work out by hand. Vertices come out in plot units, after the
 * axis mapping. Tests therefore use an axis that maps values to themselves, or map the expected
 * value, or undo the mapping with (v - offset) / slope.
 */
#include "qv/plot/plot_shapes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace qv::plot;

namespace {

// Reads blocks made of a header "name count" followed by that many lines of one number each. Blank
// lines and '#' lines are skipped between blocks only; inside a block each line goes to std::stod,
// which throws on text that is no number. A file that cannot be opened gives an empty map, and the
// lookups then report the missing names.
std::map<std::string, std::vector<double>> loadReference() {
  std::map<std::string, std::vector<double>> out;
  std::ifstream in(QV_PLOT_REFERENCE "/curves.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream head(line);
    std::string name;
    int n = 0;
    head >> name >> n;
    auto& v = out[name];
    for (int i = 0; i < n && std::getline(in, line); ++i) v.push_back(std::stod(line));
  }
  return out;
}

// Loaded on first use and kept until the program ends, so tests may hold references into the map.
const std::map<std::string, std::vector<double>>& ref() {
  static const auto r = loadReference();
  return r;
}

// An unknown name is recorded as a failure but does not stop the test; the caller goes on with an
// empty vector.
const std::vector<double>& R(const char* name) {
  const auto it = ref().find(name);
  EXPECT_NE(it, ref().end()) << name;
  static const std::vector<double> none;
  return it == ref().end() ? none : it->second;
}

// An axis that maps values to themselves, or one with given limits and length.
PlotAxis identityAxis() {
  PlotAxis a;
  PlotAxisInit(&a, nullptr);
  // Set by hand, without PlotAxisSetMapping, so vertices come out as plain data values.
  a.slope = 1, a.offset = 0;
  return a;
}

// The mapping is derived from limits, length and scale, so PlotAxisSetMapping has to come last.
// The ends sit 0.025 inside half the length: 500 to 4000 on a length of 7.5 maps to -3.725 and
// 3.725. A scale of 1 makes the axis logarithmic.
PlotAxis limitsAxis(double from, double to, double length, int scale = 0) {
  PlotAxis a;
  PlotAxisInit(&a, nullptr);
  a.length = length, a.scaleType = scale;
  a.userFrom = from, a.userTo = to;
  PlotAxisSetMapping(&a);
  return a;
}

// The curve points at the caller's axis, which must stay alive as long as the curve is used. The
// width matters to the Lorentzian and Gaussian kinds, where 0 asks for sticks instead of a
// broadened line.
PlotCurve curveOn(PlotAxis* axis, int kind, double width = 4.0) {
  PlotCurve c;
  c.axis = axis;
  PlotCurveInit(&c, nullptr);
  c.fitKind = kind;
  c.fullWidthHalfHeight = width;
  return c;
}

}  // namespace

// Rows come in sheet order; the spline runs through them as x grows, never doubling back.
TEST(PlotCurveShapes, NaturalSplineRunsThroughThePointsInXOrder) {
  PlotAxis x = identityAxis(), y = identityAxis();
  PlotCurve c = curveOn(&y, kFitSpline);
  const auto& xs = R("spline_x_in");
  const auto& ys = R("spline_y_in");
  const PlotStrips s = PlotCurveShape(&c, static_cast<int>(xs.size()), xs.data(), ys.data(), nullptr, &x);
  ASSERT_EQ(s.size(), 1u);
  const auto& ex = R("spline_x");
  const auto& ey = R("spline_y");
  ASSERT_EQ(s[0].size(), ex.size());
  for (size_t i = 0; i < ex.size(); ++i) {
    EXPECT_NEAR(s[0][i].x, ex[i], 1e-12) << i;
    EXPECT_NEAR(s[0][i].y, ey[i], 1e-12) << i;
    if (i > 0) {
      // Strictly greater: two vertices at the same x would already mean a vertical step in the
      // spline.
      EXPECT_GT(s[0][i].x, s[0][i - 1].x) << i;
    }
  }
  // Compared exactly, because the strip has to end on the last point itself and not on a value
  // rounded during interpolation.
  EXPECT_EQ(s[0].back().x, 6.0);
  EXPECT_EQ(s[0].back().y, 4.5);
}

TEST(PlotCurveShapes, WeightedPolynomialFitsMatchPolyfit) {
  PlotAxis x = identityAxis(), y = identityAxis();
  const auto& xs = R("fit_x");
  const auto& ys = R("fit_y");
  const auto& es = R("fit_e");
  const auto& vx = R("fit_vx");
  const int n = static_cast<int>(xs.size());
  struct Case {
    int kind;
    const char* name;
    double tol;
  };
  // The allowed error grows tenfold with each degree, as higher powers of x lose more digits in
  // the fit.
  for (const Case& k : {Case{kFitLinear, "linear", 1e-10}, Case{kFitQuadratic, "quadratic", 1e-9}, Case{kFitCubic, "cubic", 1e-8}}) {
    SCOPED_TRACE(k.name);
    PlotCurve c = curveOn(&y, k.kind);
    const PlotStrips s = PlotCurveShape(&c, n, xs.data(), ys.data(), es.data(), &x);
    ASSERT_EQ(s.size(), 1u);
    const auto& e = R(k.name);
    // A straight line needs just its two ends, so the first and last reference values are enough;
    // the curved fits are sampled at 101 places.
    if (k.kind == kFitLinear) {
      ASSERT_EQ(s[0].size(), 2u);
      EXPECT_NEAR(s[0][0].x, vx.front(), 1e-15);
      EXPECT_NEAR(s[0][0].y, e.front(), k.tol);
      EXPECT_NEAR(s[0][1].x, vx.back(), 1e-15);
      EXPECT_NEAR(s[0][1].y, e.back(), k.tol);
      continue;
    }
    ASSERT_EQ(s[0].size(), 101u);
    for (size_t i = 0; i < 101; ++i) {
      EXPECT_NEAR(s[0][i].x, vx[i], 1e-14);
      EXPECT_NEAR(s[0][i].y, e[i], k.tol) << i;
    }
  }
}

// A least-squares line goes where the fit takes it: ten points on the floor and one raised give
// a line that starts below the floor, and a curve fitted through a step overshoots it. Only the
// part within the axes is drawn, from edge to edge.
TEST(PlotCurveShapes, FittedLinesStayWithinTheAxes) {
  PlotAxis x = limitsAxis(0, 10, 2.5), y = limitsAxis(0, 1, 2.0);
  const double xs[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // The line fitted to these eleven points has slope 5/110 = 1/22 and intercept 1/11 - 5/22 =
  // -3/22. It is below the floor until x = 3, so the drawn part starts there on the bottom edge
  // and ends at y = 7/22.
  const double floor[] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
  const double step[] = {0, 0, 0, 0, 0, 1, 1, 1, 1, 1, 1};
  struct Case {
    const char* what;
    int kind;
    const double* ys;
  };
  const Case cases[] = {{"line over a raised end", kFitLinear, floor},
                        {"parabola over a raised end", kFitQuadratic, floor},
                        {"cubic through a step", kFitCubic, step}};
  // The edges in vertex units, since the strips are already mapped.
  const double left = PlotAxisMapValue(&x, 0), right = PlotAxisMapValue(&x, 10);
  const double bottom = PlotAxisMapValue(&y, 0), top = PlotAxisMapValue(&y, 1), eps = 1e-6;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    PlotCurve c = curveOn(&y, k.kind);
    const PlotStrips s = PlotCurveShape(&c, 11, xs, k.ys, nullptr, &x);
    ASSERT_FALSE(s.empty());
    bool touches = false;
    // Cutting may leave several pieces. Each must still have two vertices, as a single one draws
    // no line.
    for (const PlotStrip& strip : s) {
      ASSERT_GE(strip.size(), 2u);
      for (const PlotVertex& v : strip) {
        EXPECT_GE(v.x, left - eps);
        EXPECT_LE(v.x, right + eps);
        EXPECT_GE(v.y, bottom - eps);
        EXPECT_LE(v.y, top + eps);
        // Staying inside is not enough, since a strip that stopped short would pass too. Some
        // vertex has to lie on the bottom or top edge, where the fit was cut.
        touches = touches || std::fabs(v.y - bottom) < eps || std::fabs(v.y - top) < eps;
      }
    }
    EXPECT_TRUE(touches) << "the fit leaves the axes, so the drawn part ends on an edge";
  }
  // A line within the axes is drawn whole.
  const double rising[] = {0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1};
  // These points lie on y = x / 10, so the line runs from corner to corner. Ends that fall exactly
  // on the edges must not be cut away.
  PlotCurve c = curveOn(&y, kFitLinear);
  const PlotStrips s = PlotCurveShape(&c, 11, xs, rising, nullptr, &x);
  ASSERT_EQ(s.size(), 1u);
  ASSERT_EQ(s[0].size(), 2u);
  EXPECT_NEAR(s[0][0].x, left, 1e-12);
  EXPECT_NEAR(s[0][0].y, bottom, 1e-12);
  EXPECT_NEAR(s[0][1].x, right, 1e-12);
  EXPECT_NEAR(s[0][1].y, top, 1e-12);
}

TEST(PlotCurveShapes, FourierFitReadsDegreesFromTheDataAndMapsEachVertex) {
  // A two-unit axis as a new plot has: the fit must not depend on the mapping. The y axis holds
  // the whole fit (it dips just below 0), so none of it is cut at the axes.
  PlotAxis x = limitsAxis(-180, 180, 2.5), y = limitsAxis(-1, 6, 2.0);
  PlotCurve c = curveOn(&y, kFitFourier);
  const auto& xs = R("fourier_x");
  const auto& ys = R("fourier_y");
  const auto& es = R("fourier_e");
  const auto& e = R("fourier");
  const PlotStrips s = PlotCurveShape(&c, static_cast<int>(xs.size()), xs.data(), ys.data(), es.data(), &x);
  ASSERT_EQ(s.size(), 1u);
  ASSERT_EQ(s[0].size(), 101u);
  for (size_t i = 0; i < 101; ++i) {
    // 101 vertices cover the full turn in steps of 3.6 degrees: vertex 0 is -180, vertex 50 is 0
    // and vertex 100 is 180.
    const double deg = -180 + i * 3.6;
    EXPECT_NEAR(s[0][i].x, PlotAxisMapValue(&x, deg), 1e-12);
    EXPECT_NEAR(s[0][i].y, PlotAxisMapValue(&y, e[i]), 1e-9) << i;
  }
}

TEST(PlotCurveShapes, BroadenedSpectraSumTheirProfiles) {
  PlotAxis x = limitsAxis(200, 400, 7.5), y = limitsAxis(0.1, 1.5, 2.0);
  // At 300, which is 20 from both lines, a width of 40 makes each profile half its height, so
  // either kind sums to 0.5 * 1.0 + 0.5 * 0.6 = 0.8.
  const double pos[] = {280, 320}, inten[] = {1.0, 0.6};
  for (const auto& [kind, name] : {std::pair{kFitLorentzian, "lorentzian"}, std::pair{kFitGaussian, "gaussian"}}) {
    SCOPED_TRACE(name);
    PlotCurve c = curveOn(&y, kind, 40.0);
    const PlotStrips s = PlotCurveShape(&c, 2, pos, inten, nullptr, &x);
    ASSERT_EQ(s.size(), 1u);
    const auto& e = R(name);
    ASSERT_EQ(s[0].size(), e.size());
    for (size_t i = 0; i < e.size(); ++i) {
      const double value = (s[0][i].y - y.offset) / y.slope;
      EXPECT_NEAR(value, e[i], 1e-12) << i;
    }
    // The curve spans the whole axis, not just the stretch between the two lines.
    EXPECT_NEAR(s[0].front().x, PlotAxisMapValue(&x, 200), 1e-12);
    EXPECT_NEAR(s[0].back().x, PlotAxisMapValue(&x, 400), 1e-12);
  }
  // W is the full width at half height of a single line.
  for (int kind : {kFitLorentzian, kFitGaussian}) {
    EXPECT_DOUBLE_EQ(kind == kFitLorentzian ? PlotLorentzian(20, 40) : PlotGaussian(20, 40), 0.5);
    EXPECT_DOUBLE_EQ(kind == kFitLorentzian ? PlotLorentzian(-20, 40) : PlotGaussian(-20, 40), 0.5);
  }
}

TEST(PlotCurveShapes, SticksMergeCloseLinesIntoTheFirst) {
  PlotAxis x = limitsAxis(0, 200, 7.5), y = limitsAxis(0, 3.2, 2.0);
  PlotCurve c = curveOn(&y, kFitLorentzian, 0.0);
  // The first three lines merge into one stick that stands at 20.00, the first position, with the
  // summed height 3; the y axis reaches 3.2 to hold it.
  const double shifts[] = {20.00, 20.01, 20.015, 130.0, 250.0};
  const double ones[] = {1, 1, 1, 1, 1};
  const PlotStrips s = PlotCurveShape(&c, 5, shifts, ones, nullptr, &x);
  ASSERT_EQ(s.size(), 2u);  // the line at 250 lies outside the axis
  EXPECT_NEAR(s[0][0].x, PlotAxisMapValue(&x, 20.0), 1e-12);
  EXPECT_NEAR(s[0][0].y, PlotAxisMapValue(&y, 0.0), 1e-12);
  EXPECT_NEAR(s[0][1].y, PlotAxisMapValue(&y, 3.0), 1e-12);
  EXPECT_NEAR(s[1][1].y, PlotAxisMapValue(&y, 1.0), 1e-12);

  PlotAxis wide = limitsAxis(900, 1100, 7.5);
  // On this axis a gap of 0.01 merges and one of 0.03 does not. Only the number of sticks is
  // checked.
  const double two[] = {1000.00, 1000.01}, far[] = {1000.0, 1000.03}, i34[] = {3, 4};
  EXPECT_EQ(PlotCurveShape(&c, 2, two, i34, nullptr, &wide).size(), 1u);
  EXPECT_EQ(PlotCurveShape(&c, 2, far, i34, nullptr, &wide).size(), 2u);
  // A broadened line outside the axis still raises the curve inside it.
  PlotCurve g = curveOn(&y, kFitGaussian, 40.0);
  // The line stands 20 beyond the axis end at 1100, half its width of 40, so the curve still has
  // half its height at the last vertex.
  const double outside[] = {1120.0}, one[] = {1.0};
  const PlotStrips tail = PlotCurveShape(&g, 1, outside, one, nullptr, &wide);
  ASSERT_EQ(tail.size(), 1u);
  EXPECT_GT(tail[0].back().y, PlotAxisMapValue(&y, 0.0) + 1e-6);
}

TEST(PlotCurveShapes, DegenerateInputs) {
  PlotAxis x = identityAxis(), y = identityAxis();
  const double one[] = {1.0};
  for (int kind : {kFitSpline, kFitLinear, kFitCubic, kFitPointToPoint}) {
    PlotCurve c = curveOn(&y, kind);
    // One point gives no strip for any of these kinds.
    EXPECT_TRUE(PlotCurveShape(&c, 1, one, one, nullptr, &x).empty()) << kind;
  }

  PlotCurve spline = curveOn(&y, kFitSpline);
  const double x2[] = {0, 1}, y2[] = {0, 2};
  const PlotStrips seg = PlotCurveShape(&spline, 2, x2, y2, nullptr, &x);
  ASSERT_EQ(seg.size(), 1u);
  // The single interval is divided into twenty steps, giving 21 vertices. Through two points the
  // spline is the straight line y = 2x.
  ASSERT_EQ(seg[0].size(), 21u);
  for (const auto& v : seg[0]) EXPECT_NEAR(v.y, 2 * v.x, 1e-12);

  // With all x equal the quadratic fit falls back to a vertical line from the largest y to the
  // smallest, 5 down to 0, while the cubic draws nothing.
  const double same[] = {1, 1, 1}, ys[] = {0, 2, 5};
  PlotCurve quad = curveOn(&y, kFitQuadratic), cubic = curveOn(&y, kFitCubic);
  const PlotStrips vertical = PlotCurveShape(&quad, 3, same, ys, nullptr, &x);
  ASSERT_EQ(vertical.size(), 1u);
  EXPECT_EQ(vertical[0][0].y, 5);
  EXPECT_EQ(vertical[0][1].y, 0);
  EXPECT_TRUE(PlotCurveShape(&cubic, 3, same, ys, nullptr, &x).empty());

  PlotCurve line = curveOn(&y, kFitLinear);
  const double lx[] = {0, 1, 2}, ly[] = {1, 3, 5};
  const PlotStrips l = PlotCurveShape(&line, 3, lx, ly, nullptr, &x);
  ASSERT_EQ(l.size(), 1u);
  EXPECT_NEAR(l[0][0].y, 1, 1e-14);
  EXPECT_NEAR(l[0][1].y, 5, 1e-14);
  // Error 1 and 2 weigh 1 and 0.25: the line through two groups leans to the first.
  const double wx[] = {0, 1, 0, 1}, wy[] = {0, 0, 1, 1}, we[] = {1, 1, 2, 2};
  const PlotStrips lw = PlotCurveShape(&line, 4, wx, wy, we, &x);
  // At x = 0 the values 0 and 1 average to (1 * 0 + 0.25 * 1) / 1.25 = 0.2. The group at x = 1
  // gives the same, so the line is level.
  EXPECT_NEAR(lw[0][0].y, 0.25 / 1.25, 1e-14);

  // The three points would give a line under kFitLinear, so an empty result comes from the kind
  // and not from the data.
  for (int kind : {8, 9, 10, int(kFitNone)}) {
    PlotCurve c = curveOn(&y, kind);
    EXPECT_TRUE(PlotCurveShape(&c, 3, lx, ly, nullptr, &x).empty()) << kind;
  }
}

TEST(PlotCurveShapes, LogarithmicAxesLeaveOutValuesTheyCannotPlace) {
  PlotAxis x = identityAxis();
  PlotAxis y = limitsAxis(1e-3, 10, 2.0, 1);
  PlotCurve c = curveOn(&y, kFitPointToPoint);
  const double xs[] = {0, 1, 2, 3}, ys[] = {0.01, -1, 0, 1};
  // The values -1 and 0 have no logarithm. They are dropped without breaking the strip, so the
  // first and last points are joined directly.
  const PlotStrips s = PlotCurveShape(&c, 4, xs, ys, nullptr, &x);
  ASSERT_EQ(s.size(), 1u);
  ASSERT_EQ(s[0].size(), 2u);
  for (const auto& v : s[0]) EXPECT_TRUE(std::isfinite(v.y));
  EXPECT_NEAR(s[0][0].y, PlotAxisMapValue(&y, 0.01), 1e-15);
}

TEST(PlotAxisLimits, AutomaticLimitsMatchTheRule) {
  const auto& t = R("limits");
  ASSERT_EQ(t.size() % 5, 0u);
  // Five numbers a row: the lowest and highest value, a flag, then the expected from and to.
  for (size_t i = 0; i < t.size(); i += 5) {
    double from, to;
    PlotAutoLimits(t[i], t[i + 1], t[i + 2] != 0, &from, &to);
    EXPECT_DOUBLE_EQ(from, t[i + 3]) << t[i] << " " << t[i + 1];
    EXPECT_DOUBLE_EQ(to, t[i + 4]) << t[i] << " " << t[i + 1];
  }
}

TEST(PlotAxisLimits, DataMappingAndLabels) {
  PlotAxis a;
  PlotAxisInit(&a, nullptr);
  double data[] = {0.5, 17, PlotNoValue(), 200};
  // The axis borrows the local array. The missing value in it must not affect the limits, which
  // come from 0.5 and 200.
  a.data.values = data, a.data.count = 4;
  PlotAxisSetLimits(&a);
  EXPECT_EQ(a.autoFrom, 0);
  EXPECT_EQ(a.autoTo, 200);
  EXPECT_EQ(PlotAxisNumericLabels(&a), (std::vector<std::string>{"0", "50", "100", "150", "200"}));
  EXPECT_NEAR(PlotAxisMapValue(&a, 0), 0.025 - 1.0, 1e-15);
  EXPECT_NEAR(PlotAxisMapValue(&a, 200), 1.0 - 0.025, 1e-15);

  const PlotAxis user = limitsAxis(500, 4000, 7.5);
  EXPECT_NEAR(PlotAxisMapValue(&user, 500), -3.725, 1e-12);
  EXPECT_NEAR(PlotAxisMapValue(&user, 4000), 3.725, 1e-12);

  PlotAxis lg = limitsAxis(1e-6, 1, 2.0, 1);
  // Six ticks split the six decades into five equal steps of 1.2 in the exponent: 10^-6, 10^-4.8 =
  // 1.585e-05, and so on up to 1.
  lg.tickCount = 6;
  EXPECT_EQ(PlotAxisNumericLabels(&lg),
            (std::vector<std::string>{"1e-06", "1.585e-05", "0.0002512", "0.003981", "0.0631", "1"}));

  // A logarithmic axis without a positive value spans 1e-6 to 1.
  PlotAxis empty;
  PlotAxisInit(&empty, nullptr);
  empty.scaleType = 1;
  double nonpositive[] = {0, -2};
  empty.data.values = nonpositive, empty.data.count = 2;
  PlotAxisSetLimits(&empty);
  EXPECT_DOUBLE_EQ(empty.autoFrom, 1e-6);
  EXPECT_DOUBLE_EQ(empty.autoTo, 1);
  EXPECT_TRUE(PlotValueMissing(PlotAxisMapValue(&empty, 0)));

  const std::vector<double> ticks = PlotAxisTickPositions(&a);
  // One more position than there are labels: the upper end of the axis follows the last tick, and
  // here the two coincide.
  ASSERT_EQ(ticks.size(), 6u);
  EXPECT_NEAR(ticks[0], -0.975, 1e-15);
  EXPECT_NEAR(ticks[2], PlotAxisMapValue(&a, 100), 1e-15);
  EXPECT_NEAR(ticks[4], 0.975, 1e-15);
  EXPECT_NEAR(ticks[5], 0.975, 1e-15);
  // Limits the user gives keep the ticks asked for.
  a.userFrom = 0, a.userTo = 200;
  // The same limits as the automatic ones, but now given by the user, so the range is split evenly
  // for four ticks: steps of 200 / 3, shown to four significant digits.
  EXPECT_EQ(PlotAxisNumericLabels(&a), (std::vector<std::string>{"0", "66.67", "133.3", "200"}));
  a.tickCount = 1;
  EXPECT_EQ(PlotAxisTickPositions(&a).size(), 2u);
}

// Automatic ticks fall on 1, 2 or 5 x 10^n and the limits cover every value.
TEST(PlotAxisLimits, AutomaticTicksAreRoundNumbers) {
  // The tick count asked for is a guide. For 140 to 330 with four ticks the step becomes 50, and
  // widening the limits to multiples of it gives 100 to 350 with six labels.
  const struct {
    double lo, hi;
    int ticks;
    std::vector<std::string> labels;
  } cases[] = {
      {140, 330, 4, {"100", "150", "200", "250", "300", "350"}},
      {3.2, 339.9, 4, {"0", "100", "200", "300", "400"}},
      {512, 3815, 8, {"500", "1000", "1500", "2000", "2500", "3000", "3500", "4000"}},
      {-0.37, 0.42, 4, {"-0.4", "-0.2", "0", "0.2", "0.4", "0.6"}},
      {0.001, 0.0093, 4, {"0", "0.002", "0.004", "0.006", "0.008", "0.01"}},
  };
  for (const auto& c : cases) {
    PlotAxis a;
    PlotAxisInit(&a, nullptr);
    a.tickCount = c.ticks;
    double data[] = {c.lo, c.hi};
    a.data.values = data, a.data.count = 2;
    PlotAxisSetLimits(&a);
    EXPECT_EQ(PlotAxisNumericLabels(&a), c.labels) << c.lo << " " << c.hi;
    EXPECT_LE(GetPlotAxisFrom(&a), c.lo);
    EXPECT_GE(GetPlotAxisTo(&a), c.hi);
  }
}

TEST(PlotAxisLimits, OrientationCodesFollowThePlacement) {
  // A 4 x 4 placement stored by columns. Elements 0, 5 and 10 are the diagonal, and their signs
  // are what the cases below change.
  double p[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(PlotXAxisCode(p), 3);
  EXPECT_EQ(PlotCurveAxisCode(p, true), 3);
  EXPECT_EQ(PlotCurveAxisCode(p, false), 8);
  // Turned half way about y: mirrored and seen from behind.
  double back[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
  EXPECT_EQ(PlotXAxisCode(back), 7);
  // Turned half way about z: mirrored, still in front.
  double mirrored[16] = {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  EXPECT_EQ(PlotXAxisCode(mirrored), 4);
  // Turned half way about x: seen from behind.
  double flipped[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1};
  EXPECT_EQ(PlotXAxisCode(flipped), 8);
  // Code 7, mirrored and seen from behind, asks for a half turn in both angles.
  double z, x;
  PlotOrientationAngles(7, &z, &x);
  EXPECT_EQ(z, 180);
  EXPECT_EQ(x, 180);
}
