// Splines, Gauss-Legendre rules, the radial Simpson rule and the local-density formulas.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qv/graphics/numerical/numerics.h"

namespace qv::graphics::numerical {
namespace {

// Opened anew for each test that reads it, so reading starts at the top of the file; seekSection
// only moves forward from there.
std::ifstream reference() { return std::ifstream(std::string(QV_NUMERICAL_REFERENCE) + "/numerics.txt"); }

// Moves `in` to the line after "<word> <count>" and returns the count.
int seekSection(std::ifstream& in, const std::string& word, int count = -1) {
  // The search never rewinds, so sections taken from one stream must be asked for in the order
  // they have in the file. A negative count accepts the first section of that name, while a count
  // of 5 skips on until "legendre 5".
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    std::string w;
    int n = 0;
    if ((s >> w >> n) && w == word && (count < 0 || n == count)) return n;
  }
  // Zero means the end of the stream was reached without a match, so the stream can't be read
  // further.
  return 0;
}

// Builds the table splineAt reads: the n knots, then the n - 1 reciprocal spacings. Knots 1 and 3
// give {1, 3, 0.5}. Equal neighbours would divide by zero.
std::vector<double> knotTable(const std::vector<double>& x) {
  std::vector<double> t(x);
  for (std::size_t k = 0; k + 1 < x.size(); ++k) t.push_back(1 / (x[k + 1] - x[k]));
  return t;
}

TEST(NumericalSpline, NaturalSplineMatchesScipy) {
  auto in = reference();
  ASSERT_TRUE(in) << "reference file";
  const int n = seekSection(in, "spline_knots");
  ASSERT_GT(n, 2);
  std::vector<double> x(n), y(n), d2(n), y2(n);
  for (int k = 0; k < n; ++k) in >> x[k] >> y[k] >> d2[k];
  // An end slope of 1e30 asks for a natural end, where the second derivative is exactly 0, as
  // checked below for both ends.
  splineFit(x.data(), y.data(), y2.data(), 1e30, 1e30, n);
  // The tolerance is relative to the largest second derivative, because a relative check at each
  // knot would be too strict where the curve has little or no bending.
  double scale = 0;
  for (double v : d2) scale = std::max(scale, std::fabs(v));
  for (int k = 0; k < n; ++k) EXPECT_NEAR(y2[k], d2[k], 1e-12 * scale) << "knot " << k;
  EXPECT_EQ(y2[0], 0.0);
  EXPECT_EQ(y2[n - 1], 0.0);
  // A first-end slope of 1e60 is natural too.
  std::vector<double> z2(n);
  splineFit(x.data(), y.data(), z2.data(), 1e60, 1e30, n);
  EXPECT_EQ(z2, y2);

  const auto table = knotTable(x);
  const int m = seekSection(in, "spline_points");
  for (int i = 0; i < m; ++i) {
    double at = 0, value = 0;
    in >> at >> value;
    EXPECT_NEAR(splineAt(table.data(), y.data(), y2.data(), n, at), value,
                1e-12 * std::max(1.0, std::fabs(value)))
        << "r = " << at;
  }
}

// The points lie on y = 2x, so the middle must give 4. Outside the knots the value is held, not
// extrapolated: 0 gives 2 rather than 0, and 9 gives 6 rather than 18.
TEST(NumericalSpline, EdgesAndTwoPoints) {
  // Two points with natural ends: straight line; outside the knots the end values.
  const double x[2] = {1, 3}, y[2] = {2, 6};
  double y2[2];
  splineFit(x, y, y2, 1e30, 1e30, 2);
  EXPECT_EQ(y2[0], 0.0);
  EXPECT_EQ(y2[1], 0.0);
  const double table[3] = {1, 3, 0.5};
  EXPECT_DOUBLE_EQ(splineAt(table, y, y2, 2, 2.0), 4.0);
  EXPECT_EQ(splineAt(table, y, y2, 2, 0.0), 2.0);
  EXPECT_EQ(splineAt(table, y, y2, 2, 3.0), 6.0);
  EXPECT_EQ(splineAt(table, y, y2, 2, 9.0), 6.0);
  // A clamped end slope reproduces a quadratic's slope exactly at that end.
  const double xq[4] = {0, 1, 2, 3}, yq[4] = {0, 1, 4, 9};
  double q2[4];
  // The slopes 0 and 6 are those of x^2 at 0 and 3, so the spline is the parabola itself and its
  // second derivative is 2 at each knot.
  splineFit(xq, yq, q2, 0.0, 6.0, 4);
  for (double v : q2) EXPECT_NEAR(v, 2.0, 1e-13);
  double bad[1];
  EXPECT_THROW(splineFit(x, y, bad, 1e30, 1e30, 1), NumericalFailure);
}

TEST(NumericalQuadrature, GaussLegendreMatchesNumpy) {
  auto in = reference();
  ASSERT_TRUE(in);
  // The sizes rise because one stream serves them all; the reference sections have to follow the
  // same order.
  for (int n : {1, 2, 3, 5, 8, 12, 20, 48}) {
    ASSERT_EQ(seekSection(in, "legendre", n), n);
    std::vector<double> x(n), w(n);
    gaussLegendre(-1, 1, x.data(), w.data(), n);
    for (int i = 0; i < n; ++i) {
      double rx = 0, rw = 0;
      in >> rx >> rw;
      EXPECT_NEAR(x[i], rx, 1e-13) << n << " points, node " << i;
      EXPECT_NEAR(w[i], rw, 1e-13) << n << " points, weight " << i;
    }
  }
  // On [0, 2] the 5-point rule integrates x^9 exactly.
  double x[5], w[5], s = 0;
  gaussLegendre(0, 2, x, w, 5);
  for (int i = 0; i < 5; ++i) s += w[i] * std::pow(x[i], 9);
  // An n-point rule is exact up to degree 2n - 1, here 9, and the integral is 2^10 / 10 = 102.4.
  EXPECT_NEAR(s, 102.4, 1e-11);
}

TEST(NumericalQuadrature, IntegerPower) {
  EXPECT_EQ(npow(2, -3), 0.125);
  EXPECT_EQ(npow(-1.5, 0), 1.0);
  EXPECT_EQ(npow(-2, 5), -32.0);
  try {
    // Zero to the power zero is refused by an exception instead of returning 1; FAIL() is reached
    // only when nothing is thrown.
    npow(0, 0);
    FAIL();
  } catch (const NumericalFailure& e) {
    EXPECT_STREQ(e.what(), "x=0 in npow");
  }
}

TEST(NumericalQuadrature, RadialSimpsonRule) {
  const double ones[3] = {1, 1, 1};
  // The weights are 1, 4, 2, and the last point keeps 2 instead of the usual closing 1: (1 + 4 +
  // 2) / 3 = 7/3. The arguments 1, 0 add nothing below the first radius, while 3, 2 add r0 g0 / 2
  // = 0.5.
  EXPECT_DOUBLE_EQ(radialIntegral(ones, ones, 3, 1.0, 1, 0), 7.0 / 3);
  EXPECT_DOUBLE_EQ(radialIntegral(ones, ones, 3, 1.0, 3, 2), 7.0 / 3 + 0.5);
  std::string note;
  // A negative fifth argument leaves the value as it was and writes diagnostic text into the note.
  EXPECT_DOUBLE_EQ(radialIntegral(ones, ones, 3, 1.0, -3, 2, &note), 7.0 / 3 + 0.5);
  EXPECT_NE(note.find(" diadl="), std::string::npos);
  EXPECT_NE(note.find(" begin="), std::string::npos);
  // On a logarithmic grid with f = r, the rule integrates r^2 e^-r to 2 (the part below r0
  // by the power law).
  const int n = 301;
  const double h = 20.0 / (n - 1), r0 = 1e-4;
  std::vector<double> r(n), g(n);
  for (int k = 0; k < n; ++k) {
    r[k] = r0 * std::exp(k * h * std::log(4e5) / 20);
    g[k] = r[k] * r[k] * std::exp(-r[k]);
  }
  // Points per unit of ln r, the inverse of the logarithmic step; the grid runs from 1e-4 to 40,
  // where e^-r has made the tail negligible.
  const double inv = (n - 1) / std::log(4e5);
  EXPECT_NEAR(radialIntegral(r.data(), g.data(), n, inv, 3, 3), 2.0, 1e-7);
}

TEST(NumericalXc, LocalDensityFormulas) {
  const double pi = 3.14159265358979323846;
  for (double rho0 : {1e-8, 1e-4, 0.1, 1.0, 1e3}) {
    // ldaXc takes the density by reference and may change it, so it gets a copy and the formulas
    // below use rho0.
    double rho = rho0;
    const XcValues v = ldaXc(rho);
    const double rs = std::cbrt(3 / (4 * pi * rho0));
    const double ex = -0.458165293283143 / rs;
    const double x = rs / 21;
    const double ec = -0.0225 * ((1 + x * x * x) * std::log(1 + 1 / x) - 1.0 / 3 + (0.5 - x) * x);
    const double vc = -0.0225 * std::log((1 + x) / x);
    EXPECT_NEAR(v.energy, ex + ec, 1e-12 * std::fabs(ex + ec));
    // The potential is d(rho e)/d rho. Exchange energy per electron goes as rho^(1/3), which gives
    // the factor 4/3.
    EXPECT_NEAR(v.potentialA, 4.0 / 3 * ex + vc, 1e-12 * std::fabs(ex));
    EXPECT_EQ(v.potentialA, v.potentialB);
    // Slater exchange: -(3/4)(3/pi)^(1/3) rho^(1/3) per electron.
    EXPECT_NEAR(ex, -0.75 * std::cbrt(3 / pi) * std::cbrt(rho0), 1e-12 * std::fabs(ex));
  }
  // A density of zero or below is set to 0 in the caller's variable and gives zero energy and
  // potentials, so neither the logarithm nor 1 / rs is met there.
  for (double bad : {0.0, -1e-3}) {
    double rho = bad;
    const XcValues v = ldaXc(rho);
    EXPECT_EQ(rho, 0.0);
    EXPECT_EQ(v.energy, 0.0);
    EXPECT_EQ(v.potentialA, 0.0);
    EXPECT_EQ(v.potentialB, 0.0);
  }
}

TEST(NumericalXc, AgreesWithLibxc) {
  std::ifstream in(std::string(QV_NUMERICAL_REFERENCE) + "/libxc_lda.txt");
  ASSERT_TRUE(in);
  std::string line;
  int rows = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    double rho = 0, exc = 0, v = 0;
    s >> rho >> exc >> v;
    double r = rho;
    const XcValues x = ldaXc(r);
    EXPECT_NEAR(x.energy, exc, 1e-10 * std::fabs(exc)) << "rho " << rho;
    EXPECT_NEAR(x.potentialA, v, 1e-10 * std::fabs(v)) << "rho " << rho;
    ++rows;
  }
  // Without this a file holding only comments would pass with nothing compared.
  EXPECT_GT(rows, 10);
}

}  // namespace
}  // namespace qv::graphics::numerical
