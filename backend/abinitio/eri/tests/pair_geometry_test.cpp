// The local axis system: special frames from the table of cases, and the frame's invariants on
// random quartets.
#include "qv/eri/quartet_class.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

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
  pairgeo(O, O, O, O, g);
  EXPECT_EQ(g.rab, 0); EXPECT_EQ(g.rcd, 0); EXPECT_EQ(g.cosang, 1); EXPECT_EQ(g.sinang, 0);
  expectRot(g, {1, 0, 0, 0, 1, 0, 0, 0, 1});
  EXPECT_EQ(g.xc, 0); EXPECT_EQ(g.yc, 0); EXPECT_EQ(g.zc, 0);

  const double A[3] = {0, 0, 0}, B[3] = {0, 0, 1}, G[3] = {1, 0, 0}, H[3] = {1, 0, 2};
  pairgeo(A, B, G, H, g);
  EXPECT_EQ(g.rab, 1); EXPECT_EQ(g.rcd, 2); EXPECT_EQ(g.cosang, 1); EXPECT_EQ(g.sinang, 0);
  expectRot(g, {1, 0, 0, 0, 1, 0, 0, 0, 1});
  EXPECT_EQ(g.xc, 1); EXPECT_EQ(g.yc, 0); EXPECT_EQ(g.zc, 0);

  const double Bm[3] = {0, 0, -1};
  pairgeo(A, Bm, G, G, g);
  EXPECT_EQ(g.cosang, -1); EXPECT_EQ(g.sinang, 0);
  expectRot(g, {1, 0, 0, 0, -1, 0, 0, 0, -1});

  const double X[3] = {1, 0, 0}, Y[3] = {0, 1, 0};
  pairgeo(A, X, A, Y, g);
  EXPECT_NEAR(g.cosang, 0, 1e-16); EXPECT_NEAR(g.sinang, 1, 1e-16);
  expectRot(g, {0, 1, 0, 0, 0, 1, 1, 0, 0});

  // A component difference of 1e-7 counts as zero; a y offset of 1e-4 becomes 0, 1.1e-4 stays.
  const double Bt[3] = {1e-7, 0, 1};
  pairgeo(A, Bt, G, H, g);
  expectRot(g, {1, 0, 0, 0, 1, 0, 0, 0, 1});
  const double G1[3] = {1, 1e-4, 0}, G2[3] = {1, 1.1e-4, 0};
  const double H1[3] = {1, 1e-4, 2}, H2[3] = {1, 1.1e-4, 2};
  pairgeo(A, B, G1, H1, g);
  EXPECT_EQ(g.yc, 0);
  pairgeo(A, B, G2, H2, g);
  EXPECT_NEAR(g.yc, 1.1e-4, 1e-18);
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
    pairgeo(A, B, G, H, g);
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
