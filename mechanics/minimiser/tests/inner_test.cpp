#include "objectives.h"
#include "qv/mm/minimiser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace qv;
using mintest::makeCalc;

namespace {

double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0;
  for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

struct InnerRun {
  std::int32_t code = 0, iters = 0, prec = 0;
  std::vector<double> p;
};

InnerRun runInner(MmCalcData& d, const std::vector<double>& g, std::int32_t flags, std::int32_t* negCurv) {
  const int N = static_cast<int>(g.size());
  std::vector<double> x(N, 0.0), r(N), z(N), blk(4 * N);
  InnerWork w;
  w.work = blk.data();
  w.z = z.data();
  w.d = blk.data() + N;
  w.hd = blk.data() + 2 * N;
  InnerRun out;
  out.p.assign(N, 0.0);
  double pSq, pMax, ratio, q;
  inner1_(N, &out.code, 10, &out.iters, &out.prec, flags, x.data(), g.data(), out.p.data(), &pSq, &pMax, r.data(),
          &ratio, &q, w, negCurv, 1, 3, 0, 0.5, &d, MmEnergyFn{});
  return out;
}

}  // namespace

TEST(InnerSolver, NegativeCurvatureCyclesThroughSteepestDescentIterateAndSearchVector) {
  // One atom, H = diag(2, -1, 1), g = (1, 1, 0): the first vector has positive curvature, the
  // second negative.
  auto d = makeCalc(1, {});
  const double h[9] = {2, 0, 0, 0, -1, 0, 0, 0, 1};
  addHessBlock(*d, 0, 0, h);
  const std::vector<double> g = {1, 1, 0};
  std::int32_t neg = 0;
  const InnerRun first = runInner(*d, g, 0, &neg);
  EXPECT_EQ(first.code, 11);
  EXPECT_EQ(neg, 1);
  const InnerRun second = runInner(*d, g, 0, &neg);
  EXPECT_EQ(second.code, 21);
  EXPECT_EQ(neg, 2);
  const InnerRun third = runInner(*d, g, 0, &neg);
  EXPECT_EQ(third.code, 1);
  EXPECT_EQ(neg, 0);
  auto parallel = [](const std::vector<double>& a, const std::vector<double>& b) {
    return std::fabs(std::fabs(dot(a, b)) - std::sqrt(dot(a, a) * dot(b, b))) < 1e-9 * (1 + dot(a, a));
  };
  const std::vector<double> minusG = {-1, -1, 0};
  EXPECT_TRUE(parallel(first.p, minusG));
  EXPECT_TRUE(parallel(second.p, minusG));  // the iterate after one step lies along -g
  // The second search vector: r + beta d = (3, -3, 0) + 9 (-1, -1, 0).
  EXPECT_TRUE(parallel(third.p, {-6, -12, 0}));
  for (const InnerRun* run : {&first, &second, &third}) EXPECT_LT(dot(run->p, g), 0);
}

TEST(InnerSolver, PositiveDefiniteSystemConvergesToTheNewtonStep) {
  auto d = makeCalc(2, {{0, 1}});
  const double h0[9] = {4, 1, 0, 1, 3, 0, 0, 0, 2};
  const double h1[9] = {5, 0, 1, 0, 4, 0, 1, 0, 3};
  const double c[9] = {0.5, 0, 0, 0, 0.5, 0, 0, 0, 0.5};
  addHessBlock(*d, 0, 0, h0);
  addHessBlock(*d, 1, 1, h1);
  addHessBlock(*d, 0, 1, c);
  const std::vector<double> g = {0.1, -0.2, 0.05, 0.1, 0.0, -0.1};
  std::int32_t neg = 0;
  const InnerRun run = runInner(*d, g, 0, &neg);
  std::vector<double> hp(6);
  calcHD(6, run.p.data(), hp.data(), nullptr, nullptr, d.get());
  double worst = 0;
  for (int i = 0; i < 6; ++i) worst = std::max(worst, std::fabs(hp[i] + g[i]));
  EXPECT_LT(worst, 0.05 * std::sqrt(dot(g, g)));
  EXPECT_LT(dot(run.p, g), 0);
}

TEST(InnerSolver, NumericalProductMatchesTheAnalyticHessian) {
  // Dense random positive definite quadratic over three atoms: forward differences are exact up
  // to rounding.
  std::mt19937 rng(8);
  std::uniform_real_distribution<double> val(-1, 1);
  mintest::Quadratic obj;
  obj.N = 9;
  obj.A.assign(81, 0.0);
  obj.b.assign(9, 0.0);
  for (int i = 0; i < 9; ++i) {
    obj.b[i] = val(rng);
    for (int j = i; j < 9; ++j) obj.A[i * 9 + j] = obj.A[j * 9 + i] = val(rng) + (i == j ? 12 : 0);
  }
  auto d = makeCalc(3, {{0, 1}, {1, 2}, {0, 2}});
  std::vector<double> x = {0.4, 0, 0, 1.2, 0.1, 0, 1.9, 1.0, 0.2}, g(9), v = {0.3, -0.1, 0.2, 0.5, 0.4, -0.3, 0.1, 0.2, 0.6};
  double comps[30];
  obj(9, x.data(), comps, g.data(), 3, d.get());
  std::vector<double> hv(9), num(9), work(9);
  calcHD(9, v.data(), hv.data(), x.data(), nullptr, d.get());
  for (int i = 0; i < 9; ++i) {
    double s = 0;
    for (int j = 0; j < 9; ++j) s += obj.A[i * 9 + j] * v[j];
    EXPECT_NEAR(hv[i], s, 1e-12);
  }
  double h = -1;
  numerhdp_(9, v.data(), num.data(), x.data(), g.data(), work.data(), &h, d.get(), mintest::seam(obj));
  EXPECT_GT(h, 0);  // the step base is kept for the next call
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(num[i], hv[i], 1e-6) << i;
  const double kept = h;
  numerhdp_(9, v.data(), num.data(), x.data(), g.data(), work.data(), &h, d.get(), mintest::seam(obj));
  EXPECT_EQ(h, kept);
}

TEST(RigidBodyProjection, ResultIsOrthogonalToTranslationsAndRotations) {
  std::mt19937 rng(21);
  std::uniform_real_distribution<double> val(-2, 2);
  const int n = 7, N = 3 * n;
  std::vector<double> x(N), v(N);
  for (double& c : x) c = val(rng) + 5;  // off the origin on purpose
  for (double& c : v) c = val(rng);
  double centre[3];
  std::int32_t status = 0, mode = 1;
  project6_(&N, x.data(), v.data(), centre, &status, &mode);
  EXPECT_EQ(status, 1);
  auto check = [&](const std::vector<double>& u) {
    double t[3] = {0, 0, 0}, L[3] = {0, 0, 0};
    for (int a = 0; a < n; ++a) {
      const double r[3] = {x[3 * a] - centre[0], x[3 * a + 1] - centre[1], x[3 * a + 2] - centre[2]};
      const double* q = u.data() + 3 * a;
      for (int k = 0; k < 3; ++k) t[k] += q[k];
      L[0] += r[1] * q[2] - r[2] * q[1];
      L[1] += r[2] * q[0] - r[0] * q[2];
      L[2] += r[0] * q[1] - r[1] * q[0];
    }
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(t[k], 0, 1e-12);
      EXPECT_NEAR(L[k], 0, 1e-12);
    }
  };
  check(v);
  // The follow-up mode reuses the centre on a new vector.
  std::vector<double> w(N);
  for (double& c : w) c = val(rng);
  std::int32_t follow = 0;
  project6_(&N, x.data(), w.data(), centre, &status, &follow);
  check(w);
  // Switched off: the vector is left alone until a new set-up.
  std::int32_t off = 2;
  project6_(&N, x.data(), w.data(), centre, &status, &off);
  EXPECT_EQ(status, -1);
  std::vector<double> u = w;
  u[0] += 1;
  const std::vector<double> before = u;
  project6_(&N, x.data(), u.data(), centre, &status, &follow);
  EXPECT_EQ(u, before);
}

TEST(RigidBodyProjection, SingleAtomLosesOnlyItsTranslation) {
  const std::int32_t N = 3;
  double x[3] = {1, 2, 3}, v[3] = {0.5, -0.5, 2}, centre[3];
  std::int32_t status = 0, mode = 1;
  project6_(&N, x, v, centre, &status, &mode);
  for (double c : v) EXPECT_NEAR(c, 0, 1e-15);
}

TEST(RigidBodyProjection, CentringMovesTheCentroidToTheOrigin) {
  const std::int32_t n = 3;
  double x[9] = {1, 0, 0, 0, 2, 0, 0, 0, 3}, shift[3] = {0, 0, 0};
  EXPECT_GE(centats_(&n, x, shift), -1);
  EXPECT_NEAR(shift[0], 1.0 / 3, 1e-15);
  EXPECT_NEAR(x[0] + x[3] + x[6], 0, 1e-15);
  double y[9] = {1, 0, 0, -1, 0, 0, 0, 0, 0}, s2[3] = {0, 0, 0};
  EXPECT_EQ(centats_(&n, y, s2), -2);
  EXPECT_EQ(s2[0], 0);
}
