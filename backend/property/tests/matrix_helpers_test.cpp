// The shared matrix helpers: storage conventions, the transposed product and rotated Hessian blocks.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qv/property/matrix_helpers.h"

using qv::property::packedToSquare;
using qv::property::rotblk3;
using qv::property::squareTransposeProduct;
using qv::property::vdot;
using qv::property::vscale;
using qv::property::vzero;

using namespace qv;

TEST(MatrixHelpers, PackedTrianglesAndTransposedProducts) {
  const std::vector<double> P = {1, 2, 3, 4, 5, 6};  // (1,1) (2,1) (2,2) (3,1) (3,2) (3,3)
  std::vector<double> S(9, -1.0);
  packedToSquare(3, P.data(), S.data());
  EXPECT_EQ(S, (std::vector<double>{1, 2, 4, 2, 3, 5, 4, 5, 6}));
  // Q = A^T B with A = [[1,2],[3,4]] and B = [[5,6],[7,8]] (rows shown; stored by columns).
  const std::vector<double> A = {1, 3, 2, 4}, B = {5, 7, 6, 8};
  std::vector<double> Q(4);
  squareTransposeProduct(2, Q.data(), A.data(), B.data());
  EXPECT_EQ(Q, (std::vector<double>{26, 38, 30, 44}));
  // Counts of zero or less change nothing.
  std::vector<double> untouched = S;
  packedToSquare(0, P.data(), untouched.data());
  vzero(-1, untouched.data());
  EXPECT_EQ(untouched, S);
  EXPECT_EQ(vdot(0, P.data(), P.data()), 0.0);
  std::vector<double> x = {1, 2, 3};
  vscale(3, 2.0, x.data(), x.data());
  EXPECT_EQ(x, (std::vector<double>{2, 4, 6}));
  EXPECT_EQ(vdot(3, x.data(), x.data()), 56.0);
}

TEST(MatrixHelpers, RotatedBlocksAreTheHessianOfTheRotatedFrame) {
  // A harmonic bond of two atoms along x, force constant k: rotating by 90 degrees about z puts it
  // along y, exactly as rotating the atoms would.
  const double k = 0.5;
  std::vector<double> H(36, 0.0);
  auto at = [&](int i, int j) -> double& { return H[static_cast<std::size_t>(i + 6 * j)]; };
  at(0, 0) = at(3, 3) = k;
  at(0, 3) = at(3, 0) = -k;
  const double R[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};  // by columns: x -> y, y -> -x
  rotblk3(R, 2, H.data());
  EXPECT_NEAR(at(1, 1), k, 1e-15);
  EXPECT_NEAR(at(4, 4), k, 1e-15);
  EXPECT_NEAR(at(1, 4), -k, 1e-15);
  EXPECT_NEAR(at(0, 0), 0.0, 1e-15);
  double sum = 0;
  for (double v : H) sum += std::fabs(v);
  EXPECT_NEAR(sum, 4 * k, 1e-14);
}
