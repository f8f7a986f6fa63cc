// Kernels of classes 9 to 12 against the reference evaluator on the geometry table, drot6, and
// the block layout in the kernel's (reversed) order.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "kernel_fixture.h"
#include "qv/rys/rys_roots.h"

using qv::eri::drot6;

using namespace qv;
using namespace qv::eri_test;

TEST(DShellKernels, EveryClassMatchesTheReferenceOnTheGeometryTable) {
  for (int cls = 9; cls <= 12; ++cls) checkClassOnGeometryTable(cls, 1.25);
}

TEST(DShellKernels, PrimitiveQuartetCountsMatchTheReference) {
  // Four primitive quartets go together, then a pair; a lone one (odd counts: one primitive per
  // shell, or three on one shell) is split over its roots. Counts of 6 and 18 leave a pair after
  // whole groups, 4 and 8 leave nothing. From 8 on the sums are four lanes wide: 9, 18 and 27
  // end with a lone one, a pair, and both.
  struct Case {
    const char* what;
    std::array<std::array<double, 3>, 4> centres;
    int firstExponent;
    std::vector<std::array<int, 4>> counts;
  };
  const Case cases[] = {
      {"odd counts",
       {{{0.1, -0.3, 0.2}, {1.2, 0.4, -0.5}, {-0.7, 0.9, 0.3}, {0.5, -1.1, 1.0}}},
       2,
       {{1, 1, 1, 1}, {1, 3, 1, 1}, {1, 1, 3, 1}, {1, 1, 1, 3}, {3, 1, 3, 1}}},
      {"groups of four",
       {{{-0.2, 0.6, 0.1}, {0.9, -0.4, 0.7}, {0.3, 1.1, -0.6}, {-0.8, -0.5, 0.4}}},
       5,
       {{1, 2, 3, 1}, {1, 1, 2, 3}, {1, 2, 3, 3}, {1, 2, 2, 1}, {2, 2, 1, 2}, {3, 1, 3, 3}}},
  };
  for (const Case& c : cases)
    for (int cls = 9; cls <= 12; ++cls)
      for (const auto& n : c.counts) {
        std::array<TestShell, 4> sh;
        for (int s = 0; s < 4; ++s) {
          sh[s] = shellOf(kKernelKinds[cls][s], c.centres[s], c.firstExponent + 3 * s);  // three primitives
          sh[s].e.resize(n[s]);
          sh[s].cs.resize(n[s]);
          if (!sh[s].cp.empty()) sh[s].cp.resize(n[s]);
        }
        ScreenSettings sc;
        sc.cutpair = 0;
        sc.cutquart = 0;
        expectBlocksMatch(runKernel(cls, sh, sc), referenceBlock(sh, 1.0),
                          std::string(c.what) + ", class " + std::to_string(cls) + " primitives " +
                              std::to_string(n[0]) + std::to_string(n[1]) + std::to_string(n[2]) +
                              std::to_string(n[3]),
                          2e-11);
      }
}

TEST(DShellKernels, Drot6TurnsLocalProductsIntoMolecularOnes) {
  // For a rotation R and a vector r, the molecular products x_a x_b of r = R^T r' equal
  // sum_i T(i, k) times the local products of r'.
  const double c = std::cos(0.7), s = std::sin(0.7), c2 = std::cos(-1.1), s2 = std::sin(-1.1);
  // R = Rz(0.7) Rx(-1.1), column-major.
  const double Rx[9] = {1, 0, 0, 0, c2, s2, 0, -s2, c2};
  const double Rz[9] = {c, s, 0, -s, c, 0, 0, 0, 1};
  double R[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      double v = 0;
      for (int k = 0; k < 3; ++k) v += Rz[i + 3 * k] * Rx[k + 3 * j];
      R[i + 3 * j] = v;
    }
  double T[36];
  drot6(R, T);
  const double rl[3] = {0.3, -1.2, 0.8};
  double rm[3];
  for (int a = 0; a < 3; ++a) rm[a] = R[0 + 3 * a] * rl[0] + R[1 + 3 * a] * rl[1] + R[2 + 3 * a] * rl[2];
  const int P[6] = {0, 1, 2, 0, 0, 1}, Q[6] = {0, 1, 2, 1, 2, 2};
  for (int k = 0; k < 6; ++k) {
    double v = 0;
    for (int i = 0; i < 6; ++i) v += T[i + 6 * k] * rl[P[i]] * rl[Q[i]];
    EXPECT_NEAR(v, rm[P[k]] * rm[Q[k]], 1e-14) << k;
  }
}

TEST(DShellKernels, BraProductsThatCoincideOnTheAxisAreBitExactCopies) {
  // With A and B on the z axis, x_A^2 y_B = x_A y_A x_B and so on: (xx, py) = (xy, px),
  // (yy, px) = (xy, py), (xz, py) = (yz, px). The frame here is the identity, so the block shows
  // the local values.
  const std::array<std::array<double, 3>, 4> c = {
      {{0, 0, 0}, {0, 0, 1.3}, {0.4, 0.7, -0.2}, {1.1, 0.7, 0.5}}};
  for (int cls : {10, 12}) {
    std::array<TestShell, 4> sh;
    for (int s = 0; s < 4; ++s) sh[s] = shellOf(kKernelKinds[cls][s], c[s], s + 1);
    const auto b = runKernel(cls, sh, ScreenSettings{});
    const int inner = cls == 12 ? 16 : 4;  // shells 3 and 4 together
    auto at = [&](int d, int l2, int r) { return b[r + inner * (l2 + 4 * d)]; };
    for (int r = 0; r < inner; ++r) {
      EXPECT_EQ(at(0, 2, r), at(3, 1, r)) << cls << " " << r;
      EXPECT_EQ(at(1, 1, r), at(3, 2, r)) << cls << " " << r;
      EXPECT_EQ(at(4, 2, r), at(5, 1, r)) << cls << " " << r;
    }
  }
}
