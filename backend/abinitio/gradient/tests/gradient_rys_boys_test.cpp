// The gradient's own Rys roots (rysgrd) and Boys table (boysgrd), checked against the Boys
// function summed in long double.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "one_deriv_work.h"
#include "rys_grad.h"

namespace qv::gradient {
namespace {

// F_m(T) by its power series in long double; every term is positive for T >= 0.
double boysReference(int m, double T) {
  // F_m(T) is exp(-T) times a sum that starts at 1/(2m+1), where term k is the one before times
  // T/(m+k+1/2). For m = 0 and T = 1 the terms run 1, 2/3, 4/15, and the result is about 0.7468.
  long double term = 1.0L / (2.0L * m + 1.0L), sum = term;
  // For large T the terms grow until k is near T - m, so the stopping test compares the term with
  // the running sum. At T = 0 the second term is zero and the loop ends at once.
  for (int k = 1; k < 2000 && term > sum * 1e-22L; ++k) {
    term *= static_cast<long double>(T) / (m + k + 0.5L);
    sum += term;
  }
  return static_cast<double>(std::exp(-static_cast<long double>(T)) * sum);
}

TEST(GradientRysRoots, MomentsGiveTheBoysFunctionOnBothSidesOfTheSwitchPoints) {
  struct Case {
    double T;
    double tol;  // relative, spline or large-argument form
  };
  const std::vector<Case> cases = {{0.0, 1e-12},  {1e-3, 1e-9},  {0.77, 1e-9},  {9.0, 1e-9},
                                   {17.3, 1e-9},  {32.99, 1e-9}, {33.0, 1e-13}, {39.99, 1e-9},
                                   {40.0, 1e-13}, {46.99, 1e-9}, {47.0, 1e-13}, {80.0, 1e-13}};
  for (int n = 1; n <= 3; ++n)
    for (const Case& c : cases) {
      if (c.T >= rysSwitch(n) && c.tol > 1e-12) continue;  // spline rows only below the switch
      double root[5], weight[5];
      rysgrd(1, &c.T, root, weight, n);
      // Roots must come in strictly ascending order; with n = 1 there is no pair to compare.
      for (int r = 1; r < n; ++r) EXPECT_LT(root[r - 1], root[r]) << "n=" << n << " T=" << c.T;
      // An n-point rule has n roots and n weights, so the 2n moments m = 0 to 2n - 1 determine it.
      // The weighted sum of root^m must equal F_m(T): for n = 2 that means F_0 to F_3.
      for (int m = 0; m < 2 * n; ++m) {
        double s = 0.0;
        for (int r = 0; r < n; ++r) s += weight[r] * std::pow(root[r], m);
        const double ref = boysReference(m, c.T);
        EXPECT_NEAR(s, ref, c.tol * ref) << "n=" << n << " T=" << c.T << " m=" << m;
      }
    }
}

TEST(GradientRysRoots, KnownLimitsAndTheFirstWeightClosesTheSum) {
  double root[5], weight[5];
  const double zero = 0.0, at33 = 33.0;
  // With one root the weight is F_0 and the root is F_1/F_0; at T = 0 these are 1 and 1/3.
  rysgrd(1, &zero, root, weight, 1);
  EXPECT_NEAR(root[0], 1.0 / 3.0, 1e-14);
  EXPECT_NEAR(weight[0], 1.0, 1e-14);
  rysgrd(1, &at33, root, weight, 1);
  // For large T the ratio F_1/F_0 tends to 1/(2T) and F_0 to sqrt(pi/(4T)), which at T = 33 is
  // sqrt(pi/132).
  EXPECT_DOUBLE_EQ(root[0], 0.5 / 33.0);
  EXPECT_NEAR(weight[0], std::sqrt(M_PI / 132.0), 1e-15);
  for (int n = 2; n <= 3; ++n) {
    const double T = rysSwitch(n) + 0.5;
    rysgrd(1, &T, root, weight, n);
    double sum = 0.0;
    for (int r = n - 1; r >= 0; --r) sum += weight[r];
    // The later weights are added together before the first one, because the order of additions
    // changes the rounding and this comparison allows only a few units in the last place.
    EXPECT_DOUBLE_EQ(weight[0] + (n == 3 ? weight[1] + weight[2] : weight[1]), std::sqrt(0.785398163397448 / T));
    EXPECT_NEAR(sum, std::sqrt(M_PI / (4.0 * T)), 1e-16);
  }
}

TEST(GradientRysRoots, BlocksOfNucleiGiveWhatEachNucleusGetsAloneAndLeaveTheOtherSlots) {
  const int natom = 513;  // one full block of 512 and a block of one
  std::vector<double> T(natom);
  // T runs from 0 to 0.137 * 512, about 70.1.
  for (int k = 0; k < natom; ++k) T[k] = 0.137 * k;  // both sides of every switch point
  for (int n = 1; n <= 3; ++n) {
    // Every nucleus owns five slots whatever n is, so root r of nucleus k sits at 5k + r. The -7
    // filling shows whether a slot beyond n was written.
    std::vector<double> root(5 * natom, -7.0), weight(5 * natom, -7.0);
    rysgrd(natom, T.data(), root.data(), weight.data(), n);
    for (int k = 0; k < natom; ++k) {
      double r1[5], w1[5];
      rysgrd(1, &T[k], r1, w1, n);
      for (int r = 0; r < 5; ++r) {
        if (r < n) {
          // Exact equality: a nucleus must get the same bits whether it is evaluated alone or
          // inside a block.
          EXPECT_EQ(root[5 * k + r], r1[r]);
          EXPECT_EQ(weight[5 * k + r], w1[r]);
        } else {
          EXPECT_EQ(root[5 * k + r], -7.0);
          EXPECT_EQ(weight[5 * k + r], -7.0);
        }
      }
    }
  }
}

TEST(GradientBoysTable, ValuesAreTheBoysFunctionAndTheCubicInterpolatesIt) {
  BoysGrdTab tab;
  boysgrd(tab);
  for (int m = 0; m <= 5; ++m) {
    // The block of one m holds the values first, then the differences to the next knot, then the
    // coefficients M used by the cubic below.
    const double* b = tab.v + m * kBoysGrdBlock;
    EXPECT_NEAR(b[0], 1.0 / (2 * m + 1), 1e-16);
    // The first pass of the loop brings T to zero up to rounding. Computing 0.05 * k instead would
    // give slightly different arguments, which a tolerance of 2^-52 could notice.
    double T = -0.15;  // the grid's own repeated additions, two points below T = 0
    T += 0.05;
    T += 0.05;
    for (int k = 0; k < kBoysGrdPoints; ++k) {
      T += 0.05;
      const double ref = boysReference(m, T);
      EXPECT_NEAR(b[k], ref, 0x1p-52 * ref) << "m=" << m << " k=" << k;
      // F_m falls as T grows, so the forward differences are negative; it also falls as m grows,
      // which the next check uses.
      EXPECT_LT(b[kBoysGrdPoints + k], 0.0) << "m=" << m << " k=" << k;
      if (m > 0) {
        EXPECT_LT(b[k], tab.v[(m - 1) * kBoysGrdBlock + k]);
      }
    }
    // The kernels' cubic between knots.
    for (double Tq : {0.013, 1.234, 8.98, 9.02, 14.96}) {
      const double x = 20.0 * Tq;
      const int i = static_cast<int>(x);
      const double f = x - i;
      const double* M = b + 2 * kBoysGrdPoints;
      // Both cubic terms vanish at f = 0 and f = 1, so the formula returns the knot values there.
      // For T = 1.234, x is 24.68, giving i = 24 and f = 0.68. Reading M[i + 1] means T = 14.96
      // needs knot 300.
      const double v = b[i] + b[kBoysGrdPoints + i] * f - M[i] * (f - 2) * (f - 1) * f + M[i + 1] * (f - 1) * f * (f + 1);
      const double ref = boysReference(m, Tq);
      EXPECT_NEAR(v, ref, 1e-9 * ref) << "m=" << m << " T=" << Tq;
    }
  }
}

TEST(GradientOneElectronWork, ArraysGrowForMoreAtomsAndAreKeptForFewer) {
  OneDerivWork& w = oneDerivWork();
  // The work arrays are shared, so the lock is held until the last comparison; onedrvini is called
  // with it already held.
  const std::lock_guard<std::mutex> hold(w.lock);
  // Counting from the current capacity forces growth whatever ran earlier in the process.
  const std::int32_t n = w.capacity + 7, fewer = n - 3;
  onedrvini(&n);
  ASSERT_EQ(w.capacity, n);
  double* kept[kOneDerivArrays];
  for (int a = 0; a < kOneDerivArrays; ++a) {
    ASSERT_NE(w.array[a], nullptr);
    // Array a needs kOneDerivWords[a] words per atom, so writing its last word touches the end of
    // the grown storage.
    w.array[a][kOneDerivWords[a] * n - 1] = 1.0;  // the last word of each array is there
    kept[a] = w.array[a];
  }
  onedrvini(&fewer);
  EXPECT_EQ(w.capacity, n);
  for (int a = 0; a < kOneDerivArrays; ++a) EXPECT_EQ(w.array[a], kept[a]);
  int words = 0;
  for (const int perAtom : kOneDerivWords) words += perAtom;
  EXPECT_EQ(words, 293);
}

}  // namespace
}  // namespace qv::gradient
