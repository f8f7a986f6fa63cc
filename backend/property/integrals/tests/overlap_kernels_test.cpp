// The generated overlap kernels against an independent long-double Obara-Saika recurrence, their
// closed-form examples and the slots they must leave alone.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "qv/integrals/overlap_kernels.h"
#include "qv/integrals/ovlint.h"

using qv::integrals::OvlKtabEntry;
using qv::integrals::kSlotPowers;
using qv::integrals::ovlk_d_d;
using qv::integrals::ovlk_d_f;
using qv::integrals::ovlk_p_f;
using qv::integrals::ovlk_s_g;
using qv::integrals::ovlktab;
using qv::integrals::ovlpairtab;
using qv::integrals::pairclass;
using qv::integrals::shlclass;

using namespace qv;

namespace {

// E(i, l) of one direction by the recurrence, in long double.
long double osE(int i, int l, long double u, long double v, long double b) {
  // Rows and columns up to 5 leave room for the powers 0..4 that occur in kSlotPowers. The loops
  // fill the table in an order that has the lower powers ready when an entry needs them.
  long double E[6][6] = {};
  E[0][0] = 1.0L;
  for (int a = 0; a <= i; ++a)
    for (int c = 0; c <= l; ++c) {
      if (a == 0 && c == 0) continue;
      if (a > 0) {
        // The guards keep the indices from going below zero. E[1][1], for example, becomes u *
        // E[0][1] + b * E[0][0] = u v + b.
        const long double lo = (a >= 2 ? (a - 1) * E[a - 2][c] : 0.0L) + (c >= 1 ? c * E[a - 1][c - 1] : 0.0L);
        E[a][c] = u * E[a - 1][c] + b * lo;
      } else {
        const long double lo = c >= 2 ? (c - 1) * E[a][c - 2] : 0.0L;
        E[a][c] = v * E[a][c - 1] + b * lo;
      }
    }
  return E[i][l];
}

// A Cartesian Gaussian overlap separates by direction, so the value is S times three
// one-dimensional factors.
long double reference(int a, int b, const double* PA, const double* PB, double S, double bh) {
  long double r = S;
  for (int d = 0; d < 3; ++d) r *= osE(kSlotPowers[a][d], kSlotPowers[b][d], PA[d], PB[d], bh);
  return r;
}

struct Geometry {
  double PA[3], PB[3], S, b;
};

}  // namespace

TEST(OverlapKernels, EveryEntryMatchesTheRecurrenceAndWritesOnlyItsSlots) {
  const Geometry cases[] = {
      {{0.31, -0.42, 0.57}, {-0.83, 0.66, -0.29}, 0.734, 0.215},  // two distinct centres
      {{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, 1.37, 0.61},              // concentric
      {{0.12, 1.9, -0.05}, {-1.3, 0.0, 2.2}, 2.1e-3, 1.7},          // large b, distant
      {{0.5, -0.25, 1.0}, {-0.75, 0.125, -0.5}, 0.9, 0.0},         // b = 0
  };
  for (const Geometry& g : cases)
    for (int k = 0; k < 28; ++k) {
      const OvlKtabEntry& e = ovlktab[k];
      // Filling with NaN catches two errors at once: a write outside the entry's range leaves a
      // number where NaN is expected, and a slot left unwritten inside it fails the tolerance
      // check, since comparisons with NaN are false.
      std::vector<double> out(35 * 35, std::numeric_limits<double>::quiet_NaN());
      // The s-s kernel is called here as well, although ovlint bypasses it for that pair.
      e.kernel(g.PA, g.PB, g.S, g.b, out.data());
      for (int a = 0; a < 35; ++a)
        for (int b = 0; b < 35; ++b) {
          const bool mine = a >= e.firstA && a <= e.lastA && b >= e.firstB && b <= e.lastB;
          const double v = out[35 * a + b];
          if (!mine) {
            ASSERT_TRUE(std::isnan(v)) << "entry " << k + 1 << " wrote slot pair " << a << "," << b;
            continue;
          }
          const long double ref = reference(a, b, g.PA, g.PB, g.S, g.b);
          // The absolute term, scaled by S, covers references that are zero or nearly cancel, such
          // as odd powers on a common centre, where a relative bound would allow no rounding at
          // all.
          ASSERT_LE(std::fabs(v - ref), 1e-13L * std::fabs(ref) + 1e-16L * g.S)
              << "entry " << k + 1 << " slots " << a << "," << b;
        }
    }
}

TEST(OverlapKernels, ClosedFormExamples) {
  // u = PA_x, v = PB_x, other directions zero.
  const double u = 0.7, v = -0.4, b = 0.3, S = 1.1;
  // With the y and z distances zero, a function of x alone has a factor of 1 in those directions,
  // which leaves the one-dimensional formula times S.
  const double PA[3] = {u, 0, 0}, PB[3] = {v, 0, 0};
  std::vector<double> out(35 * 35, 0.0);
  ovlk_s_g(PA, PB, S, b, out.data());
  EXPECT_NEAR(out[20], S * (v * v * v * v + 6 * b * v * v + 3 * b * b), 1e-15);  // (s|xxxx)
  ovlk_d_f(PA, PB, S, b, out.data());
  // The coefficients count pairings among two u and three v. One pair gives 3 + 6 + 1 = 10 terms,
  // two pairs give 6 + 9 = 15.
  const double xxxxx = S * (u * u * v * v * v + 3 * b * u * u * v + 6 * b * u * v * v + b * v * v * v + 6 * b * b * u + 9 * b * b * v);
  EXPECT_NEAR(out[35 * 4 + 10], xxxxx, 1e-15);  // (xx|xxx)
  ovlk_d_d(PA, PB, S, b, out.data());
  EXPECT_NEAR(out[35 * 4 + 4], S * (u * u * v * v + b * (u * u + v * v + 4 * u * v) + 3 * b * b), 1e-15);
  const double zero[3] = {0, 0, 0};
  ovlk_d_d(zero, zero, S, b, out.data());
  EXPECT_NEAR(out[35 * 4 + 4], 3 * b * b * S, 1e-15);  // (xx|xx) concentric
  EXPECT_NEAR(out[35 * 7 + 7], b * b * S, 1e-15);      // (xy|xy)
  EXPECT_EQ(out[35 * 7 + 8], 0.0);                     // (xy|xz)
  ovlk_p_f(zero, zero, S, b, out.data());
  EXPECT_NEAR(out[35 * 1 + 10], 3 * b * b * S, 1e-15);  // (x|xxx)
}

TEST(OverlapKernels, PairTableAndClasses) {
  // entry = 7 cA - cA (cA - 1) / 2 + (cB - cA) + 1
  for (int a = 0; a < 7; ++a)
    for (int b = 0; b < 7; ++b) EXPECT_EQ(ovlpairtab[a][b], a <= b ? 7 * a - a * (a - 1) / 2 + (b - a) + 1 : 0);
  struct Row {
    int type, flag, cls;
  };
  // The rows cover both sides of the flag tests: on type 1 the value 2 still means L, and on type
  // 2 the change from d to L2 comes between 1 and 2.
  const Row rows[] = {{0, 0, 0}, {1, 0, 1}, {1, 2, 1}, {1, 1, 2}, {2, 0, 4}, {2, 1, 4}, {2, 2, 3}, {3, 1, 5}, {4, 0, 6}};
  for (const Row& r : rows) EXPECT_EQ(shlclass(r.type, r.flag), r.cls) << r.type << "," << r.flag;
  EXPECT_EQ(pairclass(1, 0, 1, 1), 9);  // L with p
}
