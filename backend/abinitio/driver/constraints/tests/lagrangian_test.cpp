#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "qv/constraints/constraints.h"
#include "qv/numeric/ssqeig.h"
#include "qv/testing/unit6_capture.h"

using qv::constraints::ConstraintTable;
using qv::constraints::kAngle;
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

// conhess's blocks are the derivatives of conval's gradient terms lambda * B, for every kind of
// constraint and where constraints share atoms (ammonia's three bends, a dihedral over a bond).
TEST(Lagrangian, CurvatureIsTheDerivativeOfTheConstraintForce) {
  struct Case {
    const char* name;
    Table table;
    std::vector<double> z;  // bohr, then the multipliers
    double tolerance;       // the angles' curvature comes from central differences
  };
  const double deg = std::numbers::pi / 180.0;
  const Case cases[] = {
      {"two bonds", {{kDistance, kDistance}, {1, 2}, {2, 3}, {0, 0}, {0, 0}, {1.0, 2.0}, {10, 10}},
       {0.1, -0.2, 0.3, 1.2, 0.4, -0.1, 1.9, 1.7, 0.6, 0.35, -0.8}, 1e-7},
      {"ammonia's three bends",
       {{kAngle, kAngle, kAngle}, {2, 2, 3}, {1, 1, 1}, {3, 4, 4}, {0, 0, 0}, {100 * deg, 100 * deg, 100 * deg},
        {10, 10, 10}},
       {0.0, 0.1, 0.7, 1.8, 0.0, -0.2, -0.9, 1.6, -0.25, -0.95, -1.5, -0.15, -0.126, 0.04, 0.3}, 2e-5},
      {"a bend and a dihedral over a bond",
       {{kAngle, kDihedral}, {3, 3}, {1, 1}, {2, 2}, {0, 4}, {110 * deg, -30 * deg}, {10, 10}},
       {0.0, 0.0, 1.45, 0.0, 0.0, -1.45, 1.9, 0.2, 2.1, -1.7, 1.0, -2.0, 0.2, -0.45}, 2e-5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Table t = c.table;
    const std::int32_t m = static_cast<std::int32_t>(t.type.size()), U = static_cast<std::int32_t>(c.z.size()),
                       n3 = U - m;
    std::vector<double> W(static_cast<std::size_t>(n3) * n3, 0.0);
    conhess(n3, m, t.view(), c.z.data(), W.data());
    auto force = [&](std::vector<double> x) {
      std::vector<double> G(U, 0.0), B(static_cast<std::size_t>(m) * U);
      constraintValues(m, U, t.view(), x.data(), G.data(), B.data(), n3 / 3, false, nullptr);
      return G;
    };
    for (std::int32_t col = 0; col < n3; ++col) {
      std::vector<double> up = c.z, down = c.z;
      up[col] += 1e-5;
      down[col] -= 1e-5;
      const std::vector<double> gu = force(up), gd = force(down);
      for (std::int32_t row = 0; row < n3; ++row) {
        EXPECT_NEAR(W[row + col * n3], (gu[row] - gd[row]) / 2e-5, c.tolerance) << row << "," << col;
        EXPECT_EQ(W[row + col * n3], W[col + row * n3]) << row << "," << col;
      }
    }
  }
}

// In C3v with equal multipliers the curvature of the three held bends keeps the C3 axis: turning
// the molecule by 120 degrees (H2 -> H3 -> H4) maps the matrix onto itself. A curvature that
// breaks it leaves the symmetric optimiser no modes of the molecule's group. Central differences
// along x, y and z keep the axis to their own error (below 1e-6 at the 0.005 bohr step).
TEST(Lagrangian, CurvatureOfSymmetricBendsKeepsTheAxis) {
  const double deg = std::numbers::pi / 180.0, c = -0.5, s = std::sqrt(3.0) / 2.0;
  Table t{{kAngle, kAngle, kAngle}, {2, 2, 3}, {1, 1, 1}, {3, 4, 4}, {0, 0, 0}, {100 * deg, 100 * deg, 100 * deg},
          {10, 10, 10}};
  const double r = 1.8, h = -0.7;
  std::vector<double> z = {0, 0, 0.2, r, 0, h, c * r, s * r, h, c * r, -s * r, h, -0.125, -0.125, -0.125};
  std::vector<double> W(144, 0.0);
  conhess(12, 3, t.view(), z.data(), W.data());
  // Row/column block of atom p goes to atom image[p], each turned about z.
  const int image[4] = {0, 2, 3, 1};
  const double R[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
  for (int p = 0; p < 4; ++p)
    for (int q = 0; q < 4; ++q)
      for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
          double turned = 0.0;  // (R W_pq R^T)_ij
          for (int k = 0; k < 3; ++k)
            for (int l = 0; l < 3; ++l) turned += R[i][k] * W[(3 * p + k) + 12 * (3 * q + l)] * R[j][l];
          EXPECT_NEAR(W[(3 * image[p] + i) + 12 * (3 * image[q] + j)], turned, 1e-6) << p << q << i << j;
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
