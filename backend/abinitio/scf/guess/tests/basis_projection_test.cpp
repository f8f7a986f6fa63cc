// Overlaps between bases and the projection of occupied orbitals.
#include <gtest/gtest.h>

#include <cmath>

#include "guess_test_support.h"
#include "qv/guess/guess.h"

namespace {

using qv::testing::inBasis;
using qv::testing::water;

// With one basis on both sides, W must equal the full overlap matrix, and projecting the five
// occupied orbitals must give them back. The columns from nocc on are expected to be zero, not
// copies of the virtual orbitals. The flag starts at -1, so a 0 shows that projmo set it.
TEST(BasisProjection, SameBasisReproducesTheOrbitals) {
  auto s = inBasis(water(), "6-31G*");
  const int n = s.n, nocc = 5;
  const qv::chem::BasisSet& b = s.basis();
  std::vector<double> W(n * n), CA = s.C, scratch(n * n), CB(n * n);
  const qv::chem::ShellBasis sb = qv::chem::shellBasis(b, s.first.data());
  qv::guess::projovl({3, water().z.data(), water().xyz.data()}, sb, sb, W.data());
  for (int k = 0; k < n * n; ++k) EXPECT_NEAR(W[k], s.Sfull[k], 1e-12);
  std::int32_t flag = -1;
  qv::guess::projmo(nocc, n, n, CA.data(), W.data(), s.Sfull.data(), scratch.data(), scratch.data(), CB.data(), flag);
  EXPECT_EQ(flag, 0);
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i) EXPECT_NEAR(CB[i + n * j], j < nocc ? s.C[i + n * j] : 0.0, 1e-9) << i << " " << j;
}

TEST(BasisProjection, MinimalOntoLargerBasisIsOrthonormal) {
  auto a = inBasis(water(), "STO-3G");
  auto b = inBasis(water(), "6-31G*");
  const qv::chem::BasisSet &ba = a.basis(), &bb = b.basis();
  // W is rectangular: rows run over the target basis b, columns over the source basis a, so b
  // comes first in the projovl call.
  std::vector<double> W(b.n * a.n), CA = a.C, scratch(b.n * b.n), CB(b.n * b.n);
  qv::guess::projovl({3, water().z.data(), water().xyz.data()}, qv::chem::shellBasis(bb, b.first.data()),
              qv::chem::shellBasis(ba, a.first.data()), W.data());
  std::int32_t flag = -1;
  qv::guess::projmo(5, b.n, a.n, CA.data(), W.data(), b.Sfull.data(), scratch.data(), scratch.data(), CB.data(), flag);
  EXPECT_EQ(flag, 0);
  EXPECT_LT(qv::testing::orthonormalityError(CB, b.Sfull, b.n, 5), 1e-9);
  for (int i = 0; i < b.n; ++i) EXPECT_EQ(CB[i + b.n * 5], 0.0);
}

TEST(BasisProjection, PureAgainstCartesianDOverlaps) {
  // One normalised d primitive, pure in B and Cartesian in A, on the same atom.
  qv::chem::BasisSetBuffer pb(4, 4), cb(4, 4);
  const double a = 0.9, one = 1.0;
  qv::basis::addShell(qv::chem::kShellD, 1, 1, 1.0, 1, &a, &one, &one, &one, pb.get());
  qv::basis::addShell(qv::chem::kShellD, 1, 0, 1.0, 1, &a, &one, &one, &one, cb.get());
  qv::basis::normalizeBasis(pb.get(), false);
  qv::basis::normalizeBasis(cb.get(), false);
  const std::int32_t first = 1, z = 6;
  const double xyz[3] = {0, 0, 0};
  std::vector<double> W(5 * 6);
  qv::guess::projovl({1, &z, xyz}, {1, pb->shells.data(), &first, pb->exponents.data(), pb->coefficients.data(), 5},
              {1, cb->shells.data(), &first, cb->exponents.data(), cb->coefficients.data(), 6}, W.data());
  auto w = [&](int i, int j) { return W[(i - 1) + 5 * (j - 1)]; };  // B: z2, x2-y2, xy, xz, yz; A: xx..yz
  EXPECT_NEAR(w(3, 4), 1.0, 1e-12);
  // Take the integral of x2y2 as 1, so that of x4 is 3. The unit functions are (2zz-xx-yy)/(2 sqrt
  // 3) and xx/sqrt 3, which overlap by (2-3-1)/6 = -1/3; with zz it is (6-1-1)/6 = 2/3. For x2-y2,
  // (xx-yy)/2 against xx/sqrt 3 gives (3-1)/(2 sqrt 3) = sqrt(3)/3.
  EXPECT_NEAR(w(1, 1), -1.0 / 3.0, 1e-12);
  EXPECT_NEAR(w(1, 3), 2.0 / 3.0, 1e-12);
  EXPECT_NEAR(w(2, 1), std::sqrt(3.0) / 3.0, 1e-12);
  EXPECT_NEAR(w(5, 6), 1.0, 1e-12);
}

TEST(BasisProjection, NoOccupiedOrbitalsAndZeroOrbitals) {
  auto s = inBasis(water(), "STO-3G");
  const int n = s.n;
  // CB is filled with 7.0 so that the zeros checked below must have been written by projmo, even
  // with no orbital to project.
  std::vector<double> W = s.Sfull, CA = s.C, scratch(n * n), CB(n * n, 7.0);
  std::int32_t flag = -1;
  qv::guess::projmo(0, n, n, CA.data(), W.data(), s.Sfull.data(), scratch.data(), scratch.data(), CB.data(), flag);
  EXPECT_EQ(flag, 0);
  for (double c : CB) EXPECT_EQ(c, 0.0);
  qvtest::CapturedOutput out;
  // Both inputs are refilled, so the second call does not depend on what the first left in them.
  W = s.Sfull;
  CA = s.C;
  // Column 2 lies among the five occupied ones; a zero vector has no norm to divide by, so the
  // call must report flag 1.
  for (int i = 0; i < n; ++i) CA[i + n * 2] = 0.0;  // a zero occupied orbital
  qv::guess::projmo(5, n, n, CA.data(), W.data(), s.Sfull.data(), scratch.data(), scratch.data(), CB.data(), flag);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(out.text(), "\n  Numerical instability detected in FORMV: \n");
}

}  // namespace
