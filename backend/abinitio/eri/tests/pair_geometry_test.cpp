// The local axis system: special frames from the table of cases, and the frame's invariants on
// random quartets.
#include "qv/eri/quartet_class.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

using qv::eri::QuartetGeometry;

using namespace qv;

namespace {
void expectRot(const QuartetGeometry& g, std::array<double, 9> rows) {
  // rows: x axis, y axis, z axis (3 components each)
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) EXPECT_NEAR(g.r(i + 1, j + 1), rows[3 * i + j], 1e-15) << i << j;
}
}  // namespace

TEST(PairGeometry, SpecialFrames) {
  QuartetGeometry g;
  const double O[3] = {0.5, -0.2, 0.3};
  pairGeometry(O, O, O, O, g);
  EXPECT_EQ(g.rab, 0); EXPECT_EQ(g.rcd, 0); EXPECT_EQ(g.cosang, 1); EXPECT_EQ(g.sinang, 0);
  expectRot(g, {1, 0, 0, 0, 1, 0, 0, 0, 1});
  EXPECT_EQ(g.xc, 0); EXPECT_EQ(g.yc, 0); EXPECT_EQ(g.zc, 0);

  const double A[3] = {0, 0, 0}, B[3] = {0, 0, 1}, G[3] = {1, 0, 0}, H[3] = {1, 0, 2};
  pairGeometry(A, B, G, H, g);
  EXPECT_EQ(g.rab, 1); EXPECT_EQ(g.rcd, 2); EXPECT_EQ(g.cosang, 1); EXPECT_EQ(g.sinang, 0);
  expectRot(g, {1, 0, 0, 0, 1, 0, 0, 0, 1});
  EXPECT_EQ(g.xc, 1); EXPECT_EQ(g.yc, 0); EXPECT_EQ(g.zc, 0);

  const double Bm[3] = {0, 0, -1};
  pairGeometry(A, Bm, G, G, g);
  EXPECT_EQ(g.cosang, -1); EXPECT_EQ(g.sinang, 0);
  expectRot(g, {1, 0, 0, 0, -1, 0, 0, 0, -1});

  const double X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
  pairGeometry(A, X, A, Y, g);
  EXPECT_NEAR(g.cosang, 0, 1e-16); EXPECT_NEAR(g.sinang, 1, 1e-16);
  expectRot(g, {0, 1, 0, 0, 0, 1, 1, 0, 0});

  // Only rounding noise counts as zero: a component difference or y offset of 1e-13 is dropped,
  // one of 1e-7 or 1e-4 is kept (the integrals move with it to first order).
  const double Bt[3] = {1e-13, 0, 1};
  pairGeometry(A, Bt, G, H, g);
  expectRot(g, {1, 0, 0, 0, 1, 0, 0, 0, 1});
  const double Bk[3] = {1e-7, 0, 1};
  pairGeometry(A, Bk, G, H, g);
  EXPECT_NEAR(g.r(3, 1), 1e-7, 1e-20);
  struct Offset {
    double y, want;
  };
  for (const Offset& o : {Offset{1e-13, 0.0}, Offset{1e-7, 1e-7}, Offset{1e-4, 1e-4}, Offset{1.1e-4, 1.1e-4}}) {
    const double Gy[3] = {1, o.y, 0}, Hy[3] = {1, o.y, 2};
    pairGeometry(A, B, Gy, Hy, g);
    EXPECT_NEAR(g.yc, o.want, 1e-18) << o.y;
  }
}

TEST(PairGeometry, NearlyParallelPairsKeepTheirAngle) {
  // GH turned from AB by 1e-6 rad: the frame keeps the angle and places H where it is; only
  // below 1e-8 rad do the pairs count as parallel.
  const double A[3] = {0.1, -0.3, 0.2}, B[3] = {0.1, -0.3, 2.2}, G[3] = {1.3, 0.4, -0.5};
  struct Case {
    double angle;
    bool parallel;
  };
  for (const Case& k : {Case{1e-6, false}, Case{1e-4, false}, Case{1e-9, true}}) {
    const double H[3] = {G[0] + 3.0 * std::sin(k.angle), G[1], G[2] + 3.0 * std::cos(k.angle)};
    QuartetGeometry g;
    pairGeometry(A, B, G, H, g);
    if (k.parallel) {
      EXPECT_EQ(g.sinang, 0) << k.angle;
      continue;
    }
    EXPECT_NEAR(g.sinang, std::sin(k.angle), 1e-15) << k.angle;  // H itself is rounded
    // H in the local frame: C + rcd (sin, 0, cos) must be the rotated H - A.
    double local[3];
    for (int i = 1; i <= 3; ++i) {
      local[i - 1] = 0;
      for (int j = 1; j <= 3; ++j) local[i - 1] += g.r(i, j) * (H[j - 1] - A[j - 1]);
    }
    EXPECT_NEAR(local[0], g.xc + g.rcd * g.sinang, 1e-14) << k.angle;
    EXPECT_NEAR(local[1], g.yc, 1e-14) << k.angle;
    EXPECT_NEAR(local[2], g.zc + g.rcd * g.cosang, 1e-14) << k.angle;
  }
}

TEST(PairGeometry, FrameInvariantsOnRandomQuartets) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-2, 2);
  for (int n = 0; n < 200; ++n) {
    double A[3], B[3], G[3], H[3];
    for (int i = 0; i < 3; ++i) { A[i] = u(rng); B[i] = u(rng); G[i] = u(rng); H[i] = u(rng); }
    if (n % 4 == 1) for (int i = 0; i < 3; ++i) B[i] = A[i];   // A = B
    if (n % 4 == 2) for (int i = 0; i < 3; ++i) H[i] = G[i];   // G = H
    if (n % 8 == 3) for (int i = 0; i < 3; ++i) H[i] = G[i] + 0.7 * (B[i] - A[i]);  // parallel
    QuartetGeometry g;
    pairGeometry(A, B, G, H, g);
    // rot is a proper rotation.
    for (int i = 1; i <= 3; ++i)
      for (int k = 1; k <= 3; ++k) {
        double d = 0;
        for (int j = 1; j <= 3; ++j) d += g.r(i, j) * g.r(k, j);
        EXPECT_NEAR(d, i == k ? 1 : 0, 1e-13);
      }
    const double det = g.r(1, 1) * (g.r(2, 2) * g.r(3, 3) - g.r(2, 3) * g.r(3, 2)) -
                       g.r(1, 2) * (g.r(2, 1) * g.r(3, 3) - g.r(2, 3) * g.r(3, 1)) +
                       g.r(1, 3) * (g.r(2, 1) * g.r(3, 2) - g.r(2, 2) * g.r(3, 1));
    EXPECT_NEAR(det, 1, 1e-13);
    auto local = [&](const double* P, int axis) {
      double s = 0;
      for (int j = 1; j <= 3; ++j) s += g.r(axis, j) * (P[j - 1] - A[j - 1]);
      return s;
    };
    EXPECT_NEAR(local(B, 1), 0, 1e-13);
    EXPECT_NEAR(local(B, 2), 0, 1e-13);
    EXPECT_NEAR(local(B, 3), g.rab, 1e-13);
    EXPECT_NEAR(local(G, 1), g.xc, 1e-13);
    EXPECT_NEAR(local(G, 3), g.zc, 1e-13);
    EXPECT_NEAR(local(H, 1) - local(G, 1), g.rcd * g.sinang, 1e-12);
    EXPECT_NEAR(local(H, 2) - local(G, 2), 0, 1e-12);
    EXPECT_NEAR(local(H, 3) - local(G, 3), g.rcd * g.cosang, 1e-12);
    EXPECT_GE(g.sinang, 0);
  }
}
