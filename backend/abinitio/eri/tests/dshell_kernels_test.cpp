// Kernels of classes 9 to 12 against the reference evaluator on the geometry table, drot6, and
// the block layout in the kernel's (reversed) order.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "kernel_fixture.h"
#include "qv/rys_roots.h"

using namespace qv;
using namespace qv::eri_test;

TEST(DShellKernels, EveryClassMatchesTheReferenceOnTheGeometryTable) {
  for (int cls = 9; cls <= 12; ++cls) checkClassOnGeometryTable(cls, 1.25);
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
