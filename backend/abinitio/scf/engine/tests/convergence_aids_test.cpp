// Energy, RMS change, damping, DIIS (first step, the slide of the history, the singular system)
// and <S**2>.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "qv/scf/scf_convergence.h"
#include "qv/scf/scf_dense.h"
#include "qv/scf/scf_iterations.h"
#include "qv/scf/scf_linalg.h"
#include "scf_test_support.h"

using qv::scf::crossProduct;
using qv::scf::dampdens;
using qv::scf::diisrhf;
using qv::scf::diisuhf;
using qv::scf::elecener;
using qv::scf::inverseSqrtOverlap;
using qv::scf::maxabs;
using qv::scf::nuclearRepulsion;
using qv::scf::occupiedDensity;
using qv::scf::rmsdens;
using qv::scf::ScfLoopPolicy;
using qv::scf::ScfSettings;
using qv::scf::spinsq;
using qv::scf::vnorm;

using namespace qv;
using namespace qv::scf_test;

namespace {

std::vector<double> randomVec(std::size_t n, unsigned seed, double lo = -1, double hi = 1) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(lo, hi);
  std::vector<double> v(n);
  for (double& x : v) x = u(g);
  return v;
}

// A packed overlap-like matrix: unit diagonal, small off-diagonal elements.
std::vector<double> overlap(int n, unsigned seed) {
  std::vector<double> s = randomVec(static_cast<std::size_t>(n) * (n + 1) / 2, seed, -0.2, 0.2);
  for (int i = 1; i <= n; ++i) s[i * (i - 1) / 2 + i - 1] = 1.0;
  return s;
}

TEST(ConvergenceAids, EnergyRmsAndDamping) {
  const double H = 2.0, F = 3.0, P = 0.5;
  const std::int64_t idx = 1;
  EXPECT_DOUBLE_EQ(elecener(1, &H, &F, &P, &idx), 0.5 * (H + F) * P);
  // n = 2: E = 1/2 sum over the full matrices.
  const double h2[3] = {1, 2, 3}, f2[3] = {4, 5, 6}, p2[3] = {7, 8, 9};
  const std::int64_t pi2[4] = {1, 2, 2, 3};
  EXPECT_DOUBLE_EQ(elecener(2, h2, f2, p2, pi2), 0.5 * (5 * 7 + 2 * 7 * 8 + 9 * 9));
  const std::vector<double> a = randomVec(10, 1), b = randomVec(10, 2);
  EXPECT_EQ(rmsdens(10, a.data(), a.data()), 0.0);
  double s = 0;
  for (int k = 0; k < 10; ++k) s += (a[k] - b[k]) * (a[k] - b[k]);
  EXPECT_DOUBLE_EQ(rmsdens(10, a.data(), b.data()), std::sqrt(s / 10));
  std::vector<double> p = a;
  dampdens(10, 0.0, p.data(), b.data());
  EXPECT_EQ(p, a);
  dampdens(10, 1.0, p.data(), b.data());
  for (int k = 0; k < 10; ++k) EXPECT_DOUBLE_EQ(p[k], b[k]);
}

struct Diis {
  int n;
  std::int64_t d;
  std::vector<double> Fh, Eh, W, B, S, X;
  explicit Diis(int n_, unsigned seed = 99) : n(n_), d(static_cast<std::int64_t>(n_) * (n_ + 1) / 2) {
    Fh.assign(10 * d, 0);
    Eh.assign(10 * d, 0);
    W.assign(4 * static_cast<std::size_t>(n) * n, 0);
    B.assign(121, 0);
    S = overlap(n, seed);
    X.assign(static_cast<std::size_t>(n) * n, 0);
    std::vector<double> eig(n);
    std::int32_t flag = 0;
    inverseSqrtOverlap(n, S.data(), X.data(), W.data(), eig.data(), flag);
  }
};

TEST(ConvergenceAids, FirstDiisStepReturnsTheFockMatrix) {
  Diis st(4);
  const std::vector<double> F = randomVec(st.d, 3), P = randomVec(st.d, 4);
  std::vector<double> out(st.d);
  std::int32_t k = 1;
  double emax = -1;
  diisrhf(F.data(), st.Fh.data(), k, st.n, P.data(), st.S.data(), st.X.data(), st.W.data(), st.Eh.data(), st.B.data(),
          out.data(), emax, st.d);
  EXPECT_EQ(k, 2);
  EXPECT_GT(emax, 0.0);
  for (std::int64_t t = 0; t < st.d; ++t) EXPECT_NEAR(out[t], F[t], 1e-14);
  // A zero error vector (P = 0) still solves through the border pivot.
  Diis z(3);
  const std::vector<double> F3 = randomVec(z.d, 5), P0(z.d, 0.0);
  std::vector<double> out3(z.d);
  k = 1;
  diisrhf(F3.data(), z.Fh.data(), k, z.n, P0.data(), z.S.data(), z.X.data(), z.W.data(), z.Eh.data(), z.B.data(),
          out3.data(), emax, z.d);
  EXPECT_EQ(emax, 0.0);
  EXPECT_EQ(out3, F3);
}

TEST(ConvergenceAids, DiisHistorySlidesAfterTenSteps) {
  Diis st(3);
  std::vector<double> out(st.d);
  double emax;
  std::int32_t k = 1;
  for (int step = 1; step <= 21; ++step) {
    const std::vector<double> F = randomVec(st.d, 100 + step), P = randomVec(st.d, 200 + step);
    diisrhf(F.data(), st.Fh.data(), k, st.n, P.data(), st.S.data(), st.X.data(), st.W.data(), st.Eh.data(), st.B.data(),
            out.data(), emax, st.d);
    // The newest Fock matrix sits in slot step mod 10.
    const int slot = (step - 1) % 10;
    for (std::int64_t t = 0; t < st.d; ++t) ASSERT_EQ(st.Fh[slot * st.d + t], F[t]);
    // B holds 2 e_i . e_j of the retained vectors, oldest first.
    const int m = std::min(step, 10);
    for (int i = 1; i <= m; ++i)
      for (int j = 1; j <= m; ++j) {
        const int si = (step - m + i - 1) % 10, sj = (step - m + j - 1) % 10;
        double dot = 0;
        for (std::int64_t t = 0; t < st.d; ++t) dot += st.Eh[si * st.d + t] * st.Eh[sj * st.d + t];
        ASSERT_NEAR(st.B[i + 11 * j], 2 * dot, 1e-12 * (1 + std::fabs(dot))) << step << " " << i << " " << j;
      }
  }
  EXPECT_EQ(k, 22);
}

TEST(ConvergenceAids, DiisOfIdenticalMatricesIsThatMatrixAndSingularSystemsStop) {
  Diis st(3);
  const std::vector<double> F = randomVec(st.d, 7), P = randomVec(st.d, 8);
  std::vector<double> out(st.d);
  double emax;
  std::int32_t k = 1;
  diisrhf(F.data(), st.Fh.data(), k, st.n, P.data(), st.S.data(), st.X.data(), st.W.data(), st.Eh.data(), st.B.data(),
          out.data(), emax, st.d);
  // One Fock matrix with two different densities: the coefficients add up to 1, so the
  // extrapolation is that matrix.
  {
    Diis two(3);
    const std::vector<double> P2 = randomVec(two.d, 13);
    std::int32_t k2 = 1;
    diisrhf(F.data(), two.Fh.data(), k2, two.n, P.data(), two.S.data(), two.X.data(), two.W.data(), two.Eh.data(),
            two.B.data(), out.data(), emax, two.d);
    diisrhf(F.data(), two.Fh.data(), k2, two.n, P2.data(), two.S.data(), two.X.data(), two.W.data(), two.Eh.data(),
            two.B.data(), out.data(), emax, two.d);
    for (std::int64_t t = 0; t < two.d; ++t) EXPECT_NEAR(out[t], F[t], 1e-12);
  }
  // The same error vector twice: the 3 x 3 system has a zero pivot.
  const Printed pr = printedBy([&] {
    diisrhf(F.data(), st.Fh.data(), k, st.n, P.data(), st.S.data(), st.X.data(), st.W.data(), st.Eh.data(), st.B.data(),
            out.data(), emax, st.d);
  });
  EXPECT_EQ(pr.stopStatus, 1);
  EXPECT_EQ(pr.lines, (std::vector<std::string>{"", "  Error in DIIS.  Matrix cannot be inverted", ""}));
  // UHF: one set of coefficients for both spins; the first step returns both matrices.
  Diis u(3);
  u.Fh.assign(20 * u.d, 0);
  u.Eh.assign(20 * u.d, 0);
  const std::vector<double> Fa = randomVec(u.d, 9), Fb = randomVec(u.d, 10), Pa = randomVec(u.d, 11),
                            Pb = randomVec(u.d, 12);
  std::vector<double> oa(u.d), ob(u.d);
  k = 1;
  diisuhf({Fa.data(), Pa.data(), oa.data()}, {Fb.data(), Pb.data(), ob.data()}, u.Fh.data(), k, u.n, u.S.data(),
          u.X.data(), u.W.data(), u.Eh.data(), u.B.data(), emax, u.d);
  for (std::int64_t t = 0; t < u.d; ++t) {
    EXPECT_NEAR(oa[t], Fa[t], 1e-14);
    EXPECT_NEAR(ob[t], Fb[t], 1e-14);
  }
}

// Full n x n matrix of a packed triangle (lower triangle row by row).
std::vector<double> unpacked(int n, const std::vector<double>& p) {
  std::vector<double> m(static_cast<std::size_t>(n) * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) m[i + j * n] = m[j + i * n] = p[i * (i + 1) / 2 + j];
  return m;
}

std::vector<double> product(int n, const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> c(static_cast<std::size_t>(n) * n, 0.0);
  for (int j = 0; j < n; ++j)
    for (int k = 0; k < n; ++k)
      for (int i = 0; i < n; ++i) c[i + j * n] += a[i + k * n] * b[k + j * n];
  return c;
}

std::vector<double> transposed(int n, const std::vector<double>& a) {
  std::vector<double> t(a.size());
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) t[j + i * n] = a[i + j * n];
  return t;
}

TEST(ConvergenceAids, DiisErrorsAreTakenInTheOrthonormalBasis) {
  // A nearly dependent metric (the Gram matrix of unit vectors, the last two 0.1 apart), where the
  // two bases weigh the error very differently.
  for (const unsigned seed : {5u, 17u}) {
    Diis st(5, seed);
    std::vector<double> v = randomVec(25, seed + 3);
    for (int t = 0; t < 5; ++t) v[20 + t] = v[15 + t] + 0.1 * v[20 + t];
    for (int i = 0; i < 5; ++i) {
      double norm = 0;
      for (int t = 0; t < 5; ++t) norm += v[5 * i + t] * v[5 * i + t];
      for (int t = 0; t < 5; ++t) v[5 * i + t] /= std::sqrt(norm);
    }
    for (int i = 0; i < 5; ++i)
      for (int j = 0; j <= i; ++j) {
        double sij = 0;
        for (int t = 0; t < 5; ++t) sij += v[5 * i + t] * v[5 * j + t];
        st.S[i * (i + 1) / 2 + j] = sij;
      }
    std::vector<double> eig(st.n);
    std::int32_t flag = 0;
    inverseSqrtOverlap(st.n, st.S.data(), st.X.data(), st.W.data(), eig.data(), flag);
    ASSERT_EQ(flag, 0);
    const std::vector<double> F = randomVec(st.d, seed + 1), P = randomVec(st.d, seed + 2);
    std::vector<double> out(st.d);
    std::int32_t k = 1;
    double emax = 0;
    diisrhf(F.data(), st.Fh.data(), k, st.n, P.data(), st.S.data(), st.X.data(), st.W.data(), st.Eh.data(),
            st.B.data(), out.data(), emax, st.d);
    const int n = st.n;
    const std::vector<double> Sf = unpacked(n, st.S), Pf = unpacked(n, P), Ff = unpacked(n, F);
    const std::vector<double> fps = product(n, Ff, product(n, Pf, Sf)), spf = product(n, Sf, product(n, Pf, Ff));
    std::vector<double> e(fps.size());
    double atomicMax = 0;
    for (std::size_t t = 0; t < e.size(); ++t) {
      e[t] = spf[t] - fps[t];
      atomicMax = std::max(atomicMax, std::fabs(e[t]));
    }
    const std::vector<double> o = product(n, transposed(n, st.X), product(n, e, st.X));
    // The printed figure stays the atomic-basis one; the stored vector is X^T e X, column by column.
    EXPECT_NEAR(emax, atomicMax, 1e-13);
    // The two products sum in different orders: rounding grows with the largest element (about 30
    // here, X being large on the nearly dependent metric).
    double largest = 0;
    for (double x : o) largest = std::max(largest, std::fabs(x));
    const double tolerance = 64 * std::numeric_limits<double>::epsilon() * std::max(1.0, largest);
    std::int64_t pos = 0;
    for (int j = 0; j < n; ++j)
      for (int i = j; i < n; ++i) EXPECT_NEAR(st.Eh[pos++], o[i + j * n], tolerance) << i << " " << j;
  }
}

TEST(ConvergenceAids, DiisCoefficientsDoNotDependOnTheSizeOfTheErrors) {
  // Fock matrices eps G_i over one density: the errors scale with eps, the coefficients must not,
  // down to the 1e-18 products of a run near convergence.
  const int steps = 6;
  std::vector<double> reference;
  for (const double eps : {1.0, 1e-5, 1e-9}) {
    Diis st(4);
    const std::vector<double> P = randomVec(st.d, 31);
    std::vector<double> out(st.d);
    double emax = 0;
    std::int32_t k = 1;
    for (int step = 1; step <= steps; ++step) {
      std::vector<double> F = randomVec(st.d, 40 + step);
      for (double& x : F) x *= eps;
      diisrhf(F.data(), st.Fh.data(), k, st.n, P.data(), st.S.data(), st.X.data(), st.W.data(), st.Eh.data(),
              st.B.data(), out.data(), emax, st.d);
    }
    for (double& x : out) x /= eps;
    if (reference.empty()) {
      reference = out;
      continue;
    }
    for (std::int64_t t = 0; t < st.d; ++t) EXPECT_NEAR(out[t], reference[t], 1e-9) << eps << " " << t;
  }
}

TEST(ConvergenceAids, SpinSquared) {
  // Orthonormal orbitals in a unit metric.
  const int n = 3;
  const double S[6] = {1, 0, 1, 0, 0, 1};
  const double C[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double W1[9], W2[9];
  EXPECT_NEAR(spinsq(2, 2, n, C, C, S, W1, W2), 0.0, 1e-15);
  EXPECT_NEAR(spinsq(2, 1, n, C, C, S, W1, W2), 0.75, 1e-15);
  EXPECT_NEAR(spinsq(2, 0, n, C, C, S, W1, W2), 2.0, 1e-15);
  // Beta orbital orthogonal to both alpha orbitals: full contamination of the pair.
  const double Cb[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0};
  EXPECT_NEAR(spinsq(1, 1, n, C, Cb, S, W1, W2), 1.0, 1e-15);
}

TEST(DenseHelpers, DensityNuclearRepulsionAndVectors) {
  const double C[4] = {0.6, 0.8, -0.8, 0.6};
  double P[3];
  occupiedDensity(1, 2, 2.0, P, C);
  EXPECT_DOUBLE_EQ(P[0], 2 * 0.36);
  EXPECT_DOUBLE_EQ(P[1], 2 * 0.48);
  EXPECT_DOUBLE_EQ(P[2], 2 * 0.64);
  occupiedDensity(0, 2, 2.0, P, C);
  EXPECT_EQ(P[0] + P[1] + P[2], 0.0);
  // Two atoms and a point charge: no charge-charge pair exists, atom-charge pairs count.
  const double q[3] = {1.0, 8.0, -0.5};
  const double R[9] = {0, 0, 0, 0, 0, 2, 0, 3, 0};
  EXPECT_DOUBLE_EQ(nuclearRepulsion(2, 2, q, R), 4.0);
  EXPECT_DOUBLE_EQ(nuclearRepulsion(2, 3, q, R), 4.0 - 0.5 / 3.0 - 4.0 / std::sqrt(13.0));
  EXPECT_EQ(nuclearRepulsion(1, 1, q, R), 0.0);
  EXPECT_DOUBLE_EQ(nuclearRepulsion(1, 2, q, R), 8.0 / 2.0);
  double s;
  double x[3] = {0, 0, 0};
  vnorm(3, s, x, x);
  EXPECT_EQ(s, 1.0);
  const double a[3] = {1, 2, 3}, b[3] = {-2, 0.5, 4};
  double c[3];
  crossProduct(a, b, c);
  EXPECT_DOUBLE_EQ(c[0], 2 * 4 - 3 * 0.5);
  EXPECT_DOUBLE_EQ(c[1], 3 * -2 - 1 * 4);
  EXPECT_DOUBLE_EQ(c[2], 1 * 0.5 - 2 * -2);
  EXPECT_EQ(maxabs(0, a), 0.0);
  const double neg[2] = {-5, 3};
  EXPECT_EQ(maxabs(2, neg), 5.0);
}

}  // namespace

namespace {

ScfSettings opts(std::int32_t nodamp, std::int32_t maxcycle, std::int32_t nodiis) {
  ScfSettings o;
  o.damping = nodamp == 0;
  o.maxCycles = maxcycle;
  o.diis = nodiis == 0;
  return o;
}

// Feeds energy changes of alternating sign and equal size from cycle `from` on; returns the cycle
// after which the policy reported the oscillation warning, or 0.
int oscillate(ScfLoopPolicy& p, int from, int cycles) {
  for (int i = from; i < from + cycles; ++i)
    if (p.afterCycle(i, (i % 2 == 0 ? 1.0 : -1.0) * 1e-3, 1.0, 0.0)) return i;
  return 0;
}

TEST(ScfLoopPolicy, CycleLimitsAndOscillationResponses) {
  EXPECT_EQ(ScfLoopPolicy::cycleLimit(0, 5), 50);
  EXPECT_EQ(ScfLoopPolicy::cycleLimit(-1, 120), 240);
  EXPECT_EQ(ScfLoopPolicy::cycleLimit(-1, 10), 100);
  EXPECT_EQ(ScfLoopPolicy::cycleLimit(7, 10), 7);
  // NODAMP: three oscillating cycles switch damping on (50 -> 67); three more, before DIIS has
  // started, switch DIIS on (67 -> 88); three more print the warning and leave one cycle.
  ScfLoopPolicy p(opts(1, 0, 0), 5);
  EXPECT_FALSE(p.dampOn);
  EXPECT_EQ(oscillate(p, 1, 5), 0);  // cycles 1, 2 cannot oscillate; 3, 4, 5 do
  EXPECT_TRUE(p.dampOn);
  EXPECT_EQ(p.limit, 67);
  EXPECT_EQ(oscillate(p, 6, 3), 0);
  EXPECT_TRUE(p.diisOn);
  EXPECT_EQ(p.limit, 88);
  EXPECT_EQ(oscillate(p, 9, 3), 11);
  EXPECT_EQ(p.limit, 12);
  // Changes that differ by 5% or more, or keep their sign, are no oscillation.
  ScfLoopPolicy q(opts(1, 0, 0), 5);
  for (int i = 1; i <= 10; ++i) q.afterCycle(i, (i % 2 == 0 ? 1.0 : -1.0) * std::pow(1.1, i), 1.0, 0.0);
  for (int i = 11; i <= 20; ++i) q.afterCycle(i, -1e-3, 1.0, 0.0);
  EXPECT_FALSE(q.dampOn);
  EXPECT_EQ(q.limit, 50);
  // NODIIS with damping on: the warning comes at the first response.
  ScfLoopPolicy r(opts(0, 0, 1), 5);
  EXPECT_EQ(oscillate(r, 1, 5), 5);
  EXPECT_FALSE(r.diisOn);
  // DIIS starts once the RMS change reaches the threshold.
  ScfLoopPolicy s(opts(0, 0, 0), 5);
  s.afterCycle(1, -1.0, 0.5, 0.1);
  EXPECT_FALSE(s.diisOn);
  s.afterCycle(2, -0.5, 0.1, 0.1);
  EXPECT_TRUE(s.diisOn);
}

}  // namespace
