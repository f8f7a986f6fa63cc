// Spline coefficients and the one-electron Boys function.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "qv/basis/boys_one.h"

namespace {

const double kReference[] = {
#include "boys_reference.inc"
};

std::vector<double> boys(const std::vector<double>& t) {
  std::vector<double> fm(5 * t.size());
  std::vector<std::int32_t> list(2 * t.size());
  qv::basis::boysvec(t.data(), fm.data(), static_cast<std::int32_t>(t.size()), list.data());
  return fm;
}

TEST(SplineCoefficients, WritesNEntriesLessFour) {
  double val[2] = {-1, -1}, dif[2] = {-1, -1}, cur[2] = {-1, -1};
  const double f4[4] = {1, 2, 3, 4};
  qv::basis::splcof(4, val, dif, cur, f4);
  EXPECT_EQ(val[0], -1.0);
  const double f5[5] = {0, 1, 4, 9, 16};  // x^2: second difference 2, fourth 0
  qv::basis::splcof(5, val, dif, cur, f5);
  EXPECT_EQ(val[0], 4.0);
  EXPECT_EQ(dif[0], 5.0);
  EXPECT_DOUBLE_EQ(cur[0], 2.0 / 6.0);
  EXPECT_EQ(val[1], -1.0);
  const double lin[7] = {1, 3, 5, 7, 9, 11, 13};
  double v3[3], d3[3], c3[3];
  qv::basis::splcof(7, v3, d3, c3, lin);
  for (double c : c3) EXPECT_EQ(c, 0.0);
}

TEST(BoysOne, AgreesWithHighPrecisionValues) {
  qv::basis::boysone();
  const std::size_t n = sizeof(kReference) / sizeof(kReference[0]) / 6;
  std::vector<double> t(n);
  for (std::size_t k = 0; k < n; ++k) t[k] = kReference[6 * k];
  const auto fm = boys(t);
  // Exact to rounding on both sides of T = 20 (the large-T form keeps its exp(-T) terms).
  double worst = 0.0;
  for (std::size_t k = 0; k < n; ++k)
    for (int m = 0; m < 5; ++m) {
      const double want = kReference[6 * k + 1 + m];
      const double err = std::abs(fm[5 * k + m] - want) / want;
      worst = std::max(worst, err);
      EXPECT_LT(err, 1e-14) << "T " << t[k] << " m " << m;
    }
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.3g", worst);
  RecordProperty("worst_rel_error", buf);
}

TEST(BoysOne, SpecialArguments) {
  qv::basis::boysone();
  // T = 0 and grid points return the stored recursion values; 20 and 25 take the large-T form
  // with its exp(-T) terms; every argument keeps its own position in a mixed list.
  const auto fm = boys({25.0, 0.0, 20.0, 0.5, 19.99, 60.0});
  for (int m = 0; m < 5; ++m) EXPECT_DOUBLE_EQ(fm[5 + m], 1.0 / (2 * m + 1));
  for (int k : {0, 2, 5}) {
    const double t = k == 0 ? 25.0 : k == 2 ? 20.0 : 60.0;
    double f = 0.5 * std::sqrt(M_PI / t) * std::erf(std::sqrt(t));
    for (int m = 0; m < 5; ++m) {
      EXPECT_NEAR(fm[5 * k + m], f, 1e-14 * f) << t << " " << m;
      f = ((m + 0.5) * f - 0.5 * std::exp(-t)) / t;
    }
  }
  EXPECT_NEAR(fm[15], 0.5 * std::sqrt(M_PI / 0.5) * std::erf(std::sqrt(0.5)), 1e-11);
  EXPECT_EQ(qv::basis::boysf6()[2], 1.0 / 13.0);
}

}  // namespace
