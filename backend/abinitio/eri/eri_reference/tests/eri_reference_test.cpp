// The reference evaluator against psi4 on quartets of every S/P/D combination, and its Boys
// function against closed forms.
#include "qv/eri_reference/eri_reference.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
#include "psi4_quartets.inc"
}

using namespace qv::eri::ref;

namespace {
RefShell fromPsi(const PsiShell& s) {
  std::array<double, 3> c{s.centre[0], s.centre[1], s.centre[2]};
  // The pointer pairs select the range constructor of std::vector, so each list holds nprim copied
  // values.
  return makeShell(s.l, c, {s.expo, s.expo + s.nprim}, {s.coef, s.coef + s.nprim});
}
}  // namespace

TEST(EriReference, MatchesPsi4OnEveryKindCombination) {
  double worst = 0;
  for (const PsiQuartet& q : kPsiQuartets) {
    const auto v = referenceQuartet(fromPsi(kPsiShells[q.shell[0]]), fromPsi(kPsiShells[q.shell[1]]),
                                    fromPsi(kPsiShells[q.shell[2]]), fromPsi(kPsiShells[q.shell[3]]));
    // A wrong size ends the test here, before the loop could index past the end of v.
    ASSERT_EQ(static_cast<int>(v.size()), q.count);
    for (int i = 0; i < q.count; ++i) {
      const double want = kPsiValues[q.offset + i];
      const double err = std::fabs(v[i] - want);
      // Same scale as the tolerance below: absolute up to magnitude 1, relative above it, so a
      // value of 50 may be off by 5e-11.
      worst = std::max(worst, err / std::max(1.0, std::fabs(want)));
      EXPECT_NEAR(v[i], want, 1e-12 * std::max(1.0, std::fabs(want)))
          << "quartet " << q.shell[0] << " " << q.shell[1] << " " << q.shell[2] << " "
          << q.shell[3] << " element " << i;
    }
  }
  RecordProperty("worst", std::to_string(worst));
}

TEST(EriReference, LShellIsItsSAndPParts) {
  const std::array<double, 3> A{0.1, 0.2, 0.3}, B{-0.4, 0.5, 1.1};
  const RefShell l = makeL(A, {1.2, 0.4}, {0.3, 0.7}, {0.5, -0.2});
  const RefShell s = makeS(A, {1.2, 0.4}, {0.3, 0.7});
  const RefShell p = makeShell(1, A, {1.2, 0.4}, {0.5, -0.2});
  const RefShell d = makeD(B, {0.9}, {1.0});
  const auto full = referenceQuartet(l, d, l, d);   // 4*6*4*6
  const auto sp = referenceQuartet(s, d, p, d);     // 1*6*3*6
  // Compares the (s d | p d) part of the L quartet: the first index stays at 0, and 1 + i3 steps
  // over the s component of the third shell. For i2 = 2, i3 = 1, i4 = 3 the elements are 63 in
  // full and 45 in sp.
  for (int i2 = 0; i2 < 6; ++i2)
    for (int i3 = 0; i3 < 3; ++i3)
      for (int i4 = 0; i4 < 6; ++i4)
        EXPECT_DOUBLE_EQ(full[i4 + 6 * ((1 + i3) + 4 * (i2 + 6 * 0))], sp[i4 + 6 * (i3 + 3 * i2)]);
}

TEST(EriReference, BoysFunctionClosedForms) {
  // F_0(T) = sqrt(pi/T) erf(sqrt T) / 2; F_m(0) = 1/(2m+1); downward identity at every T.
  for (double T : {1e-9, 0.3, 2.5, 19.9, 20.0, 35.0, 59.9, 60.1, 120.0}) {
    EXPECT_NEAR(boysReference(0, T), 0.5 * std::sqrt(M_PI / T) * std::erf(std::sqrt(T)),
                2e-16 * 1.0 + 1e-15 * boysReference(0, T));
    // Up to T = 60 the two orders come from separate series with different top orders, so the
    // identity compares independent starts; above that, it is the recursion step itself.
    for (int m = 0; m < 12; ++m) {
      const double lhs = (2 * m + 1) * boysReference(m, T);
      const double rhs = 2 * T * boysReference(m + 1, T) + std::exp(-T);
      EXPECT_NEAR(lhs, rhs, 1e-14 * lhs) << "m " << m << " T " << T;
    }
  }
  for (int m = 0; m < 10; ++m) EXPECT_DOUBLE_EQ(boysReference(m, 0.0), 1.0 / (2 * m + 1));
}
