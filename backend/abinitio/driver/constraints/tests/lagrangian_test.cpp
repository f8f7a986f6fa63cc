#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "qv/constraints/constraints.h"
#include "qv/numeric/ssqeig.h"
#include "qv/testing/unit6_capture.h"

using qv::constraints::ConstraintTable;
using qv::constraints::kDihedral;
using qv::constraints::kDistance;
using qv::constraints::lagmat;

using namespace qv;
using qv::numeric::ssqeig_ab;

namespace {

struct Table {
  std::vector<std::int32_t> type, a, b, c, d;
  std::vector<double> target, weight;
  ConstraintTable view() {
    return {type.data(), target.data(), weight.data(), a.data(), b.data(), c.data(), d.data()};
  }
};

// H2 at 1.4 bohr with its bond constrained to 0.8 angstrom, multiplier 0.3.
TEST(Lagrangian, DistanceConstraintBordersTheHessianWithOneNegativeMode) {
  Table t{{kDistance}, {1}, {2}, {0}, {0}, {0.8 * 1.8897259885789233}, {10}};
  const std::vector<double> z = {0, 0, 0, 0, 0, 1.4, 0.3};
  std::vector<double> G = {0, 0, 0.1, 0, 0, -0.1, 0}, B(7);
  ASSERT_EQ(constraintValues(1, 7, t.view(), z.data(), G.data(), B.data(), 2, false, nullptr), 0);
  EXPECT_EQ(B, (std::vector<double>{0, 0, 1, 0, 0, -1, 0}));
  EXPECT_NEAR(G[6], 0.8 * 1.8897259885789233 - 1.4, 1e-15);
  EXPECT_NEAR(G[2], 0.1 + 0.3, 1e-15);
  EXPECT_NEAR(G[5], -0.1 - 0.3, 1e-15);

  std::vector<double> W(36, 0.0), K(49);
  for (int i = 0; i < 6; ++i) W[i + 6 * i] = 0.5;
  lagmat(7, 6, 1, W.data(), B.data(), K.data());
  std::vector<double> w(7);
  ssqeig_ab(7, K.data(), w.data());
  EXPECT_LT(w[0], -1e-3);
  for (int i = 1; i < 7; ++i) EXPECT_GT(w[i], 1e-3);
}

// conhess's distance blocks are the derivatives of conval's gradient terms lambda * B.
TEST(Lagrangian, DistanceCurvatureIsTheDerivativeOfTheConstraintForce) {
  Table t{{kDistance, kDistance}, {1, 2}, {2, 3}, {0, 0}, {0, 0}, {1.0, 2.0}, {10, 10}};
  const std::int32_t n3 = 9, U = 11;
  const std::vector<double> z = {0.1, -0.2, 0.3, 1.2, 0.4, -0.1, 1.9, 1.7, 0.6, 0.35, -0.8};
  std::vector<double> W(n3 * n3, 0.0);
  conhess(n3, 2, t.view(), z.data(), W.data());
  auto force = [&](std::vector<double> x) {
    std::vector<double> G(U, 0.0), B(2 * U);
    constraintValues(2, U, t.view(), x.data(), G.data(), B.data(), 3, false, nullptr);
    return G;
  };
  for (std::int32_t col = 0; col < n3; ++col) {
    std::vector<double> up = z, down = z;
    up[col] += 1e-5;
    down[col] -= 1e-5;
    const std::vector<double> gu = force(up), gd = force(down);
    for (std::int32_t row = 0; row < n3; ++row)
      EXPECT_NEAR(W[row + col * n3], (gu[row] - gd[row]) / 2e-5, 1e-7) << row << "," << col;
  }
}

TEST(Lagrangian, ResidualOfADihedralStaysWithinHalfATurn) {
  const double x[12] = {1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 1, 1};  // +90 degrees
  Table t{{kDihedral}, {1}, {2}, {3}, {4}, {-170 * 0.017453292519887722}, {1}};
  std::vector<double> z(x, x + 12);
  z.push_back(0.0);
  std::vector<double> G(13, 0.0), B(13);
  constraintValues(1, 13, t.view(), z.data(), G.data(), B.data(), 4, false, nullptr);
  EXPECT_NEAR(G[12], -170 * 0.017453292519887722 - std::numbers::pi / 2 + 2 * std::numbers::pi, 1e-14);
}

TEST(Lagrangian, ConstraintAmongFrozenAtomsStops) {
  Table t{{kDistance}, {1}, {2}, {0}, {0}, {1.0}, {10}};
  const std::vector<double> z = {0, 0, 0, 0, 0, 1.4, 0.0, 0, 0, 0};
  std::vector<double> G(10, 0.0), B(10);
  const std::int32_t frozenFirstTwo[3] = {0, 0, 1};
  std::int32_t status = -1;
  const std::vector<std::string> out = qvtest::unit6Lines(
      [&] { status = constraintValues(1, 10, t.view(), z.data(), G.data(), B.data(), 3, true, frozenFirstTwo); });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(out, (std::vector<std::string>{"", "  Constraint involving stationary atoms - terminating"}));
  const std::int32_t oneFree[3] = {1, 0, 1};
  EXPECT_EQ(constraintValues(1, 10, t.view(), z.data(), G.data(), B.data(), 3, true, oneFree), 0);
}

TEST(Lagrangian, CollinearDihedralWarnsAndAddsNothing) {
  const std::vector<double> z = {-1, 0, 0, 0, 0, 0, 1, 0, 0, 1, 1, 0, 0.4};  // 1-2-3 on a line
  Table t{{kDihedral}, {1}, {2}, {3}, {4}, {0.5}, {1}};
  std::vector<double> G(13, 0.0), B(13, 9.0), W(144, 0.0);
  const std::vector<std::string> out =
      qvtest::unit6Lines([&] { constraintValues(1, 13, t.view(), z.data(), G.data(), B.data(), 4, false, nullptr); });
  EXPECT_EQ(out, (std::vector<std::string>{"  Warning: dihedral 1-2-3-4 has collinear atoms and gives no direction"}));
  for (double v : B) EXPECT_EQ(v, 0.0);
  conhess(12, 1, t.view(), z.data(), W.data());
  for (double v : W) EXPECT_EQ(v, 0.0);
  for (double v : G) EXPECT_FALSE(std::isnan(v));
}

}  // namespace
