// Solid harmonics against scipy and the shift of an expansion against a fresh one.
#include "qv/nonbonded/multipoles.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace qv;

namespace {

#include "solid_harmonics.inc"

TEST(Multipoles, SolidHarmonicsMatchScipy) {
  setupFMA();
  for (const auto& v : kSolidHarmonics) {
    double R[72];
    fillM(v[0], v[1], v[2], R);
    for (int k = 0; k < 72; ++k) EXPECT_NEAR(R[k], v[3 + k], 1e-12 * std::max(1.0, std::fabs(v[3 + k]))) << k;
  }
  double R[72];
  fillM(0, 0, 0, R);
  EXPECT_EQ(R[0], 1.0);
  for (int k = 1; k < 72; ++k) EXPECT_EQ(R[k], 0.0);
}

// Moving the expansion of a few charges gives the expansion taken about the new centre.
TEST(Multipoles, ShiftedExpansionEqualsTheDirectOne) {
  setupFMA();
  const std::vector<double> x = {0.3, -0.2, 0.5, -0.4, 0.6, 0.1, 0.2, 0.3, -0.7, -0.1, -0.5, -0.2};
  const std::vector<double> q = {0.4, -0.7, 0.5, -0.2};
  const std::int32_t atoms[4] = {0, 1, 2, 3};
  const double c0[3] = {0.1, 0.0, -0.1}, shift[3] = {0.8, -0.5, 0.3};
  const double c1[3] = {c0[0] + shift[0], c0[1] + shift[1], c0[2] + shift[2]};
  double a[72] = {}, b[72] = {}, moved[72];
  p2m(4, atoms, x.data(), q.data(), c0, a);
  p2m(4, atoms, x.data(), q.data(), c1, b);
  M2M(a, moved, shift);
  for (int k = 0; k < 72; ++k) EXPECT_NEAR(moved[k], b[k], 1e-12) << k;
  const double none[3] = {0, 0, 0};
  M2M(a, moved, none);
  for (int k = 0; k < 72; ++k) EXPECT_EQ(moved[k], a[k]);
}

}  // namespace
