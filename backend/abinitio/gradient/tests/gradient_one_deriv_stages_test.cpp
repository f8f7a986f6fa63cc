// The stages of the one-electron derivative terms on hand-made primitive pairs: the overlap and
// kinetic stage's worked s-s pair and its use of the block triangle, and the attraction stages'
// closed form for an s-s pair.
#include <gtest/gtest.h>

#include <cmath>
#include <array>
#include <numbers>

#include "one_deriv_stages.h"

using qv::gradient::bincoef;
using qv::gradient::kBinSlots;
using qv::gradient::nucdrys;
using qv::gradient::nucrys;
using qv::gradient::nucsum;
using qv::gradient::ovlkin;

using namespace qv;

namespace {

void invTwoP(double p, double* t) {
  const double h = 0.5 / p;
  const double v[6] = {h, h * h, 3 * h * h, h * h * h, 6 * h * h * h, h * h * h * h};
  for (int k = 0; k < 6; ++k) t[k] = v[k];
}

// a = b = 1, PA = (0.5, 0, 0), K_AB 1, coefficients and blocks 1: with G = 2 (pi/2)^(3/2) the
// overlap term gains (0.5 G, 0, 0) and the kinetic term (G, 0, 0).
TEST(OneDerivStages, OverlapAndKineticOfTheWorkedSPairAndTheBlockTriangle) {
  const double pa[3] = {0.5, 0.0, 0.0}, pb[3] = {-0.5, 0.0, 0.0};
  double bin[3 * kBinSlots] = {};
  bincoef(pa, pb, bin, 1);
  double t2p[6];
  invTwoP(2.0, t2p);
  const double coef[7] = {1, 1, 1, 1, 1, 1, 1};
  double D[100] = {}, W[100] = {};
  D[0] = W[0] = 1.0;
  double ovl[3] = {}, kin[3] = {};
  const double sq = std::sqrt(std::numbers::pi / 2.0);
  ovlkin(ovl, kin, sq, t2p, bin, bin + kBinSlots, bin + 2 * kBinSlots, 1.0, 1.0, coef, W, D, 1, 1);
  const double G = 2.0 * std::pow(std::numbers::pi / 2.0, 1.5);
  EXPECT_NEAR(ovl[0], 0.5 * G, 1e-14);
  EXPECT_NEAR(kin[0], G, 1e-14);
  for (int d = 1; d < 3; ++d) {
    EXPECT_EQ(ovl[d], 0.0);
    EXPECT_EQ(kin[d], 0.0);
  }
  // An L shell with itself reads the elements nu >= mu only; two different L shells read all.
  double pa4[3] = {0.3, -0.2, 0.1}, pb4[3] = {-0.4, 0.25, -0.15};
  bincoef(pa4, pb4, bin, 4);
  for (int k = 0; k < 100; ++k) D[k] = W[k] = 0.1 * (k % 7) + 0.05;
  auto run = [&](int pairDiffers) {
    double o[3] = {}, t[3] = {};
    ovlkin(o, t, sq, t2p, bin, bin + kBinSlots, bin + 2 * kBinSlots, 0.7, 1.3, coef, W, D, 4, pairDiffers);
    return std::array<double, 6>{o[0], o[1], o[2], t[0], t[1], t[2]};
  };
  const auto same = run(0), differ = run(1);
  for (int mu = 2; mu <= 4; ++mu) D[10 * (mu - 1)] = W[10 * (mu - 1)] = 9.0;  // (p, s): below the diagonal
  const auto same2 = run(0), differ2 = run(1);
  for (int k = 0; k < 6; ++k) {
    EXPECT_EQ(same[k], same2[k]) << k;
    EXPECT_NE(differ[k], differ2[k]) << k;
  }
}

// One s-s pair and two nuclei, one of charge 0: dNucC = kappa D (-(2p u) d) W_e and dNucA =
// kappa D G W_e per direction, and nothing from the uncharged nucleus.
TEST(OneDerivStages, AttractionStagesGiveTheClosedFormOfAnSPair) {
  const double p = 1.7, a = 1.1, b = 0.6;
  double t2p[6];
  invTwoP(p, t2p);
  const double pcx[2] = {0.4, -1.2}, pcy[2] = {-0.3, 0.5}, pcz[2] = {0.9, 0.0};
  const double root[2] = {0.35, 0.8}, weight[2] = {-0.6, 0.0};
  const double rootTwoP[2] = {2 * p * root[0], 2 * p * root[1]};
  const double g[3] = {0.21, -0.13, 0.07};
  double I[3][18], DA[3][18], DC[3][18];
  nucrys(nullptr, nullptr, nullptr, t2p, pcx, pcy, pcz, weight, rootTwoP, 1, 2, I[0], I[1], I[2]);
  nucdrys(rootTwoP, a / p, b / p, t2p, pcx, pcy, pcz, g[0], g[1], g[2], 1, 2, I[0], I[1], I[2], DA[0], DA[1], DA[2],
          DC[0], DC[1], DC[2]);
  double pairDens[100] = {};
  pairDens[0] = 0.75;
  const double coef[7] = {0.45, 0, 0, 0, 0, 0, 0};
  double dC[6], dA[6];
  nucsum(dC, dA, coef, 1, 1, 2, I[0], I[1], I[2], DC[0], DC[1], DC[2], DA[0], DA[1], DA[2], pairDens);
  const double* pc[3] = {pcx, pcy, pcz};
  for (int d = 0; d < 3; ++d) {
    const double G = a / p * rootTwoP[0] * pc[d][0] + g[d];
    EXPECT_NEAR(dC[d], 0.45 * 0.75 * (-rootTwoP[0] * pc[d][0]) * weight[0], 1e-15) << d;
    EXPECT_NEAR(dA[d], 0.45 * 0.75 * G * weight[0], 1e-15) << d;
    EXPECT_EQ(dC[3 + d], 0.0);
    EXPECT_EQ(dA[3 + d], 0.0);
  }
}

}  // namespace
