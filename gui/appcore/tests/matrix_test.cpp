// 4 x 4 transformations and LU solving, against LAPACKE's dgesv for the solves.
#include <gtest/gtest.h>
#include <lapacke.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "qv/appcore/matrix4.h"

using namespace qv;
using namespace qv::appcore;

namespace {

// Checks two separate sets of routines: float 4 x 4 matrices kept as 16 values with the
// translation in elements 12 to 14, and double linear systems solved in two steps. For the latter,
// ludcmpd must run first: it replaces the matrix with its factors and fills the row order, and
// lubksbd needs both to turn the right-hand side into the solution in place. A return of 0 means
// success and 1 a singular matrix.
void expectMatrix(const float* m, std::initializer_list<float> want, float tol = 1e-6f) {
  int i = 0;
  for (float w : want) EXPECT_NEAR(m[i++], w, tol) << "element " << i - 1;
}

TEST(Matrix4, InverseOfIdentityAndTranslation) {
  float a[16], inv[16];
  Ident(a);
  ASSERT_EQ(invert4(a, inv), 0);
  expectMatrix(inv, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
  Ident(a);
  EmTranslate(a, 1, 2, 3);
  ASSERT_EQ(invert4(a, inv), 0);
  expectMatrix(inv, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -1, -2, -3, 1});
}

TEST(Matrix4, TranslateThenScaleKeepsTheTranslationRow) {
  float m[16];
  Ident(m);
  EmTranslate(m, 4, 5, 6);
  // The scale acts ahead of what the matrix already holds, so it changes the upper three rows and
  // leaves 4, 5, 6 alone.
  EmScale(m, 2, 2, 2);
  expectMatrix(m, {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 4, 5, 6, 1});
  // Scale first: the translation is scaled (m := T . S).
  Ident(m);
  EmScale(m, 2, 3, 4);
  EmTranslate(m, 1, 1, 1);
  expectMatrix(m, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 2, 3, 4, 1});
}

TEST(Matrix4, MultiplyInPlaceAndSingularRows) {
  float m[16], p[16];
  Ident(m);
  EmTranslate(m, 1, 0, 0);
  EmLoadmatrix(p, m);
  // Source and destination are the same array, so the product must not read elements it has
  // already overwritten. Two shifts by 1 add up to 2.
  EmMultmatrix(m, m);  // p . p with p aliasing m
  expectMatrix(m, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 0, 0, 1});
  float z[16] = {1, 2, 3, 4, 0, 0, 0, 0, 5, 6, 7, 8, 1, 0, 0, 1};
  float inv[16] = {};
  EXPECT_EQ(invert4(z, inv), 1);
  // A zero pivot without a zero row is replaced and the result returned.
  float q[16] = {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  // This matrix swaps the first two axes and is therefore its own inverse.
  ASSERT_EQ(invert4(q, inv), 0);
  expectMatrix(inv, {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
}

TEST(LuSolve, MatchesLapackeDgesv) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-5, 5);
  for (int n : {1, 2, 3, 5, 8}) {
    std::vector<double> a(static_cast<size_t>(n * n)), b(static_cast<size_t>(n));
    for (double& x : a) x = u(rng);
    for (double& x : b) x = u(rng);
    // Both solvers overwrite their matrix and right-hand side, so LAPACKE gets copies taken before
    // either runs.
    std::vector<double> la = a, lb = b;
    std::vector<lapack_int> piv(static_cast<size_t>(n));
    ASSERT_EQ(LAPACKE_dgesv(LAPACK_ROW_MAJOR, n, 1, la.data(), n, piv.data(), lb.data(), 1), 0);
    std::vector<std::int32_t> indx(static_cast<size_t>(n));
    double d = 0;
    ASSERT_EQ(ludcmpd(a.data(), n, indx.data(), &d), 0);
    lubksbd(a.data(), n, indx.data(), b.data());
    // The tolerance grows with the size of the solution but never falls below 1e-12, so values
    // near zero can still be compared.
    for (int i = 0; i < n; ++i) EXPECT_NEAR(b[static_cast<size_t>(i)], lb[static_cast<size_t>(i)], 1e-12 * (1 + std::fabs(lb[static_cast<size_t>(i)]))) << n;
  }
}

TEST(LuSolve, TiesPivotOnTheLaterRowAndZeroRowsFail) {
  // Both rows weigh their first column equally: the later row is the pivot.
  double a[4] = {2, 1, 2, -1};
  std::int32_t indx[2];
  double d = 0;
  ASSERT_EQ(ludcmpd(a, 2, indx, &d), 0);
  // Row indexes count from 0, and d changes sign with a row exchange: one exchange gives -1.
  EXPECT_EQ(indx[0], 1);
  EXPECT_EQ(d, -1);
  double z[4] = {1, 2, 0, 0};
  EXPECT_EQ(ludcmpd(z, 2, indx, &d), 1);
  // A zero on the diagonal but no zero row pivots and succeeds.
  double p[9] = {0, 2, 1, 1, 1, 1, 2, 0, 3};
  // The right-hand side holds the row sums, 0+2+1, 1+1+1 and 2+0+3, so the solution is all ones.
  double b[3] = {3, 3, 5};
  std::int32_t indx3[3];
  ASSERT_EQ(ludcmpd(p, 3, indx3, &d), 0);
  lubksbd(p, 3, indx3, b);
  EXPECT_NEAR(b[0], 1, 1e-12);
  EXPECT_NEAR(b[1], 1, 1e-12);
  EXPECT_NEAR(b[2], 1, 1e-12);
}

TEST(LuSolve, LeadingZerosOfTheRightHandSide) {
  // The diagonal dominates each row, so no rows are exchanged and the zeros stay at the front
  // during forward substitution.
  const double a0[9] = {4, 1, 2, 1, 5, 1, 2, 1, 6};
  for (const std::vector<double>& rhs : {std::vector<double>{0, 0, 1}, std::vector<double>{0, 2, 1}}) {
    double a[9];
    std::memcpy(a, a0, sizeof a);
    std::vector<double> b = rhs, lb = rhs;
    std::int32_t indx[3];
    double d;
    ASSERT_EQ(ludcmpd(a, 3, indx, &d), 0);
    lubksbd(a, 3, indx, b.data());
    double la[9];
    std::memcpy(la, a0, sizeof la);
    lapack_int piv[3];
    ASSERT_EQ(LAPACKE_dgesv(LAPACK_ROW_MAJOR, 3, 1, la, 3, piv, lb.data(), 1), 0);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(b[static_cast<size_t>(i)], lb[static_cast<size_t>(i)], 1e-12);
  }
}

}  // namespace
