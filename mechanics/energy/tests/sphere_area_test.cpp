// Exact exposed solid angles: limit cases, two spheres, random clusters against freesasa, the
// restart on degenerate crossings, and effective Born radii.
#include "qv/energy/sphere_area.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace qv;
using qv::energy::areal1;
using qv::energy::effbornrad;
using qv::energy::maxrad;

namespace {

#include "sphere_clusters.inc"

constexpr double kPi = 3.14159265358979323846;

double omegaOf(const std::vector<double>& xyz, const std::vector<double>& r, double R, const double* centre) {
  const std::int32_t n = static_cast<std::int32_t>(r.size()), stride = 3;
  return areal1(xyz.data(), n, stride, r.data(), R, centre);
}

TEST(Areal1, LimitCases) {
  const double c[3] = {0, 0, 0};
  EXPECT_NEAR(omegaOf({}, {}, 1.5, c), 4 * kPi, 1e-15);
  EXPECT_NEAR(omegaOf({1, 0, 0}, {1.0}, 1.0, c), 3 * kPi, 1e-12);  // two unit spheres 1 apart
  EXPECT_EQ(omegaOf({0.2, 0, 0}, {3.0}, 1.0, c), 0.0);              // inside a larger one
  EXPECT_NEAR(omegaOf({0.2, 0, 0}, {0.5}, 2.0, c), 4 * kPi, 1e-15);  // a small one inside: no change
  EXPECT_NEAR(omegaOf({2, 0, 0}, {1.0}, 1.0, c), 4 * kPi, 1e-15);    // touching only
  EXPECT_NEAR(omegaOf({1, 0, 0}, {-1.0}, 1.0, c), 4 * kPi, 1e-15);   // non-positive radii do not count
  double R = 0;
  EXPECT_EQ(areal1(nullptr, 0, 3, nullptr, R, c), 0.0);
}

TEST(Areal1, MoreThan150CrossingSpheresGiveZero) {
  std::vector<double> xyz, r;
  for (int k = 0; k < 151; ++k) {
    const double t = 0.7 * k, z = -1 + 2.0 * (k + 0.5) / 151;
    const double s = std::sqrt(1 - z * z);
    xyz.insert(xyz.end(), {2 * s * std::cos(t), 2 * s * std::sin(t), 2 * z});
    r.push_back(0.3 + 0 * k);
  }
  const double c[3] = {0, 0, 0};
  r.back() = 0.3;
  EXPECT_EQ(omegaOf(xyz, r, 1.9, c), 0.0);
  xyz.resize(3 * 150);
  r.resize(150);
  EXPECT_GT(omegaOf(xyz, r, 1.9, c), 0.0);
}

// Two hemispheres whose axes are theta apart leave a lune of 2 (pi - theta).
TEST(Areal1, CrossingHemispheresLeaveALune) {
  const double c[3] = {0, 0, 0};
  for (double th : {0.3, 1.0, 2.0}) {
    // A sphere of radius sqrt(2) at distance 1 cuts a hemisphere from the unit sphere.
    const std::vector<double> xyz = {1, 0, 0, std::cos(th), std::sin(th), 0};
    EXPECT_NEAR(omegaOf(xyz, {std::sqrt(2.0), std::sqrt(2.0)}, 1.0, c), 2 * (kPi - th), 1e-9) << th;
  }
}

class Clusters : public ::testing::TestWithParam<const std::vector<double>*> {};

TEST_P(Clusters, EverySphereMatchesFreesasa) {
  const std::vector<double>& t = *GetParam();
  const std::size_t n = t.size() / 5;
  std::vector<double> xyz, r;
  for (std::size_t k = 0; k < n; ++k) {
    xyz.insert(xyz.end(), {t[5 * k], t[5 * k + 1], t[5 * k + 2]});
    r.push_back(t[5 * k + 3]);
  }
  for (std::size_t k = 0; k < n; ++k) {
    std::vector<double> others = r;
    others[k] = 0;  // the sphere itself is no obstacle
    EXPECT_NEAR(omegaOf(xyz, others, r[k], &xyz[3 * k]), t[5 * k + 4], 1e-3 * 4 * kPi) << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Freesasa, Clusters, ::testing::Values(&kCluster11, &kCluster23, &kCluster37, &kCluster41));

// Three spheres whose circles meet in one point: the radius is nudged and written back.
TEST(Areal1, DegenerateCrossingRestartsWithALargerRadius) {
  const double c[3] = {0, 0, 0};
  const double s = std::sqrt(2.0);
  // Hemispheres about x, y and (x + y)/sqrt 2 all pass through the z poles.
  const std::vector<double> xyz = {1, 0, 0, 0, 1, 0, 1 / s, 1 / s, 0};
  double R = 1.0;
  const std::int32_t n = 3, stride = 3;
  const std::vector<double> r = {s, s, s};
  const double w = areal1(xyz.data(), n, stride, r.data(), R, c);
  EXPECT_GT(R, 1.0);
  EXPECT_LT(R, 1.0 + 1e-6);
  EXPECT_NEAR(w, 2 * (kPi - kPi / 2), 1e-5);  // the lune left by the two outer hemispheres
}

// The vector form (stride 10: difference vector and distance) gives the same angles.
TEST(Areal1, DifferenceVectorForm) {
  const std::vector<double>& t = kCluster23;
  const std::size_t n = t.size() / 5;
  std::vector<double> rec(10 * n, 0.0), r(n);
  const double* c = &t[0];
  for (std::size_t k = 0; k < n; ++k) {
    double d2 = 0;
    for (int q = 0; q < 3; ++q) {
      rec[10 * k + q] = t[5 * k + q] - c[q];
      d2 += rec[10 * k + q] * rec[10 * k + q];
    }
    rec[10 * k + 3] = std::sqrt(d2);
    r[k] = k == 0 ? 0 : t[5 * k + 3];
  }
  double R = t[3];
  const std::int32_t nn = static_cast<std::int32_t>(n), stride = 10;
  const double c3[3] = {c[0], c[1], c[2]};
  EXPECT_NEAR(areal1(rec.data(), nn, stride, r.data(), R, c3), t[4], 1e-3 * 4 * kPi);
}

TEST(BornRadii, LoneAtomKeepsItsRadiusAndNeighboursDeshieldLess) {
  std::vector<double> xyz = {0, 0, 0}, r = {1.7};
  const std::int32_t one = 1, k = 1;
  EXPECT_NEAR(effbornrad(one, xyz.data(), r.data(), k), 1.7, 1e-8);  // 12.566370616 stands for 4 pi
  EXPECT_EQ(r[0], 1.7);
  double out = 0;
  maxrad(one, xyz.data(), k, r.data(), out);
  EXPECT_EQ(out, 1.7);
  // A neighbour shields the atom: its Born radius grows, and symmetric pairs agree.
  xyz = {0, 0, 0, 2.0, 0, 0};
  r = {1.5, 1.5};
  const std::int32_t two = 2, second = 2;
  const double a1 = effbornrad(two, xyz.data(), r.data(), k);
  const double a2 = effbornrad(two, xyz.data(), r.data(), second);
  EXPECT_GT(a1, 1.5);
  EXPECT_NEAR(a1, a2, 1e-9);
  EXPECT_EQ(r[0], 1.5);
}

}  // namespace
