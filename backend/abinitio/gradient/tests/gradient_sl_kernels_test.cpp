// The s/L quartet stages on their own: density blocks, the Boys values the kernels read, the
// primitive triangles of coincident shells, the shared-y kernels and the quartet screen's edge.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "gradient_terms.h"
#include "sl_kernels.h"

using qv::gradient::BoysGrdTab;
using qv::gradient::GradShell;
using qv::gradient::PrimPair;
using qv::gradient::SlQuartet;
using qv::gradient::gamLLLL;
using qv::gradient::gamSLLL;
using qv::gradient::gamSLSL;
using qv::gradient::gamSSLL;
using qv::gradient::gamSSSL;
using qv::gradient::gamSSSS;
using qv::gradient::gamuhf;
using qv::gradient::kGammaBlock;
using qv::gradient::kPrimitiveCut;
using qv::gradient::sharedY;

using namespace qv;

namespace {

// Builds an s shell (one function) or an L shell (four, s before p). cs must be as long as exps,
// and so must cp for an L shell; an s shell ignores cp, so it may be empty. first is the shell's
// first row in the density matrix.
GradShell shell(bool L, std::int32_t atom, std::array<double, 3> centre, std::vector<double> exps,
                std::vector<double> cs, std::vector<double> cp, std::int32_t first) {
  GradShell s;
  s.atom = atom;
  s.l = L ? 1 : 0;
  s.ncomp = L ? 4 : 1;
  s.first = first;
  s.nprim = static_cast<std::int32_t>(exps.size());
  s.centre = centre;
  for (std::size_t k = 0; k < exps.size(); ++k) {
    s.exps[k] = exps[k];
    s.cs[k] = cs[k];
    s.cp[k] = L ? cp[k] : 0.0;
  }
  return s;
}

// A symmetric matrix standing for a density over n functions.
std::vector<double> density(std::int32_t n, double phase) {
  // Each element depends on i + j and |i - j| alone off the diagonal, which makes the matrix
  // symmetric; the kernels' exchange symmetries rest on that.
  std::vector<double> P(static_cast<std::size_t>(n) * n);
  for (std::int32_t j = 0; j < n; ++j)
    for (std::int32_t i = 0; i < n; ++i)
      P[i + j * n] = i == j ? 0.8 + 0.05 * i : 0.3 * std::cos(phase + i + j) / (1.0 + std::abs(i - j));
  return P;
}

// Built on first use and kept for the whole run, because quartets hold its address.
const BoysGrdTab& table() {
  static const BoysGrdTab t = [] {
    BoysGrdTab b;
    boysgrd(b);
    return b;
  }();
  return t;
}

// F_m(T) by its series, far beyond double precision needs.
double boysExact(int m, double T) {
  long double term = 1.0L / (2 * m + 1), sum = term;
  for (int k = 1; k < 2000; ++k) {
    term *= static_cast<long double>(T) / (m + k + 0.5L);
    sum += term;
    // The cutoff is relative to the sum, since terms first rise when T is large. At T = 0 the
    // first new term is zero and the loop stops there.
    if (term < 1e-30L * sum) break;
  }
  return static_cast<double>(std::exp(-static_cast<long double>(T)) * sum);
}

TEST(SlDensityBlocks, ClassKernelsUnrestrictedKernelAndExchangeRatioAgree) {
  const std::int32_t n = 12;
  const std::vector<double> P = density(n, 0.4);
  // Two equal spin matrices of P/2 add up to P, a closed shell, so the unrestricted kernel must
  // give the same block as the restricted class kernels.
  std::vector<double> half(P.size());
  for (std::size_t k = 0; k < P.size(); ++k) half[k] = 0.5 * P[k];
  using Gam = void (*)(std::int64_t, std::int64_t, std::int64_t, std::int64_t, double, const double*, double*,
                       double&, std::int32_t, double);
  // cnt gives the functions per shell in the order the kernels take them, L shells first within
  // the bra and the ket: SSSL is (L s | s s), hence 4, 1, 1, 1.
  struct Case {
    Gam gam;
    int cnt[4];
  } cases[] = {{gamSSSS, {1, 1, 1, 1}}, {gamSSSL, {4, 1, 1, 1}}, {gamSSLL, {4, 4, 1, 1}},
               {gamSLSL, {4, 1, 4, 1}}, {gamSLLL, {4, 4, 4, 1}}, {gamLLLL, {4, 4, 4, 4}}};
  // With n = 12 the first three shells cover 0-3, 4-7 and 8-11; a fourth L shell at 3 covers 3-6
  // and so overlaps the first two.
  const std::int64_t first[4] = {0, 4, 8, 3};  // overlapping shells are allowed in a block
  const int from[4] = {0, 0, 0, 0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cnt[0] * 1000 + c.cnt[1] * 100 + c.cnt[2] * 10 + c.cnt[3]);
    // The ratio r scales exchange: 1 keeps it whole, 0 leaves Coulomb alone, and 0.35 is a
    // mixture.
    for (double r : {1.0, 0.0, 0.35}) {
      double g[kGammaBlock], u[kGammaBlock];
      for (int k = 0; k < kGammaBlock; ++k) g[k] = u[k] = -7.0;  // positions a class must not touch
      double gmax = 0.0, umax = 0.0;
      c.gam(first[0], first[1], first[2], first[3], 0.5, P.data(), g, gmax, n, r);
      gamuhf(first, c.cnt, from, 0.5, half.data(), half.data(), u, umax, n, r);
      double big = 0.0;
      for (int a = 0; a < 4; ++a)
        for (int b = 0; b < 4; ++b)
          for (int e = 0; e < 4; ++e)
            for (int d = 0; d < 4; ++d) {
              // The strides 64, 16, 4 and 1 are the same for every class, so s shells leave gaps.
              // An (L s | s s) block uses positions 0, 64, 128 and 192.
              const int x = 64 * a + 16 * b + 4 * e + d;
              if (a >= c.cnt[0] || b >= c.cnt[1] || e >= c.cnt[2] || d >= c.cnt[3]) {
                EXPECT_EQ(g[x], -7.0) << x;
                EXPECT_EQ(u[x], -7.0) << x;
                continue;
              }
              auto at = [&](std::int64_t i, std::int64_t j) { return P[i + j * n]; };
              const std::int64_t i = first[0] + a, j = first[1] + b, k = first[2] + e, l = first[3] + d;
              // The Coulomb product minus a quarter of r times both exchange products, all times
              // the factor 0.5. If every density element were p and r = 1, the result would be 0.5
              // (p^2 - 0.5 p^2) = 0.25 p^2.
              const double want = 0.5 * (at(i, j) * at(k, l) - 0.25 * r * (at(i, k) * at(j, l) + at(i, l) * at(j, k)));
              EXPECT_NEAR(g[x], want, 1e-15) << x;
              EXPECT_NEAR(u[x], want, 1e-15) << x;
              big = std::max(big, std::abs(want));
            }
      // The kernels also report the largest absolute element, which slDerivative takes as gmax for
      // its screen.
      EXPECT_NEAR(gmax, big, 1e-15);
      EXPECT_NEAR(umax, big, 1e-15);
    }
  }
}

// Below 15 the table's interpolation (grid 0.05, fourth differences thrown back) is good to about
// 2e-10; from 15 on the values are exact to rounding.
TEST(SlBoysValues, TableAndLargeArgumentFormsGiveFm) {
  double F[6];
  for (double T : {0.0, 1e-9, 0.05, 0.3217, 2.5, 7.77, 9.0, 9.05, 14.9999999, 15.0, 15.2, 23.0, 49.9, 50.0, 80.0}) {
    boysFromTable(table(), T, 5, F);
    // Below 15 the bound is absolute, from 15 on it is relative, because high orders at large T
    // are very small. The points 14.9999999 and 15.0 test both sides of the change of form.
    for (int m = 0; m <= 5; ++m)
      EXPECT_NEAR(F[m], boysExact(m, T), T < 15.0 ? 5e-10 : 1e-13 * boysExact(m, T)) << "T " << T << " m " << m;
  }
}

// Fills the two primitive pair lists and returns a quartet that holds their addresses, so bra and
// ket must outlive it and must not be refilled while it is in use.
SlQuartet quartetOf(const GradShell* const s[4], std::vector<PrimPair>& bra, std::vector<PrimPair>& ket) {
  primitivePairs(*s[0], *s[1], kPrimitiveCut, bra);
  primitivePairs(*s[2], *s[3], kPrimitiveCut, ket);
  return SlQuartet{{s[0], s[1], s[2], s[3]}, {&bra, false}, {&ket, false}, &table()};
}

// With coincident shells a kernel walks primitive triangles and doubles the mirror images; for a
// block built from a density (symmetric under those exchanges) that equals the full sum.
TEST(SlDerivativeKernels, PrimitiveTrianglesOfCoincidentShellsGiveTheFullSum) {
  const std::vector<double> e1{4.1, 0.9, 0.21}, e2{2.3, 0.35};
  const GradShell La = shell(true, 0, {0.1, -0.2, 0.3}, e1, {0.6, 0.5, 0.3}, {0.4, 0.5, 0.2}, 0);
  const GradShell Lb = shell(true, 1, {1.2, 0.5, -0.6}, e2, {0.7, 0.3}, {0.6, 0.25}, 4);
  const GradShell sa = shell(false, 2, {-0.7, 1.1, 0.8}, e2, {0.5, 0.45}, {}, 8);
  const GradShell sb = shell(false, 1, {1.2, 0.5, -0.6}, e1, {0.3, 0.6, 0.4}, {}, 9);
  // Ten functions: the L shells take 0-3 and 4-7, the two s shells 8 and 9.
  const std::int32_t n = 10;
  const std::vector<double> P = density(n, 1.3);
  // A flag of -1 says that the shells coincide, 0 that they are treated as different: same12 for
  // the bra, same34 for the ket, samePair when the ket repeats the bra pair. cls numbers the
  // classes from 1 (SSSS) to 6 (LLLL).
  struct Case {
    const char* name;
    const GradShell* s[4];
    int cls;
    std::int32_t same12, same34, samePair;
  } cases[] = {
      {"SSSS pair of pairs", {&sa, &sb, &sa, &sb}, 1, 0, 0, -1},
      {"SSSS both pairs", {&sa, &sa, &sb, &sb}, 1, -1, -1, 0},
      {"SSSL ket", {&La, &sa, &sb, &sb}, 2, 0, -1, 0},
      {"SSLL bra and ket", {&La, &La, &sa, &sa}, 3, -1, -1, 0},
      {"SLSL pair of pairs", {&La, &sa, &La, &sa}, 4, 0, 0, -1},
      {"SLLL bra", {&Lb, &Lb, &La, &sa}, 5, -1, 0, 0},
      {"LLLL both pairs", {&La, &La, &Lb, &Lb}, 6, -1, -1, 0},
      {"LLLL pair of pairs", {&La, &Lb, &La, &Lb}, 6, 0, 0, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    double g[kGammaBlock], gmax = 0.0;
    const std::int64_t off[4] = {c.s[0]->first, c.s[1]->first, c.s[2]->first, c.s[3]->first};
    const int cnt[4] = {c.s[0]->ncomp, c.s[1]->ncomp, c.s[2]->ncomp, c.s[3]->ncomp};
    const int from[4] = {0, 0, 0, 0};
    // One spin matrix with no second one is enough here: the block need not describe a real state,
    // it only has to keep its value when coincident shells are exchanged.
    gamuhf(off, cnt, from, 0.5, P.data(), nullptr, g, gmax, n, 1.0);
    std::vector<PrimPair> bra, ket;
    const SlQuartet q = quartetOf(c.s, bra, ket);
    double tri[9] = {}, full[9] = {};
    // With flags set, a pair of coincident shells with three primitives is walked as 6
    // combinations, 3 diagonal and 3 doubled; with all flags zero the next call takes all 9.
    slDerivative(c.cls, false, q, c.same12, c.same34, c.samePair, tri, g, gmax);
    slDerivative(c.cls, false, q, 0, 0, 0, full, g, gmax);
    // Per-atom totals, the fourth shell's atom by translational invariance.
    auto totals = [&](const double* qf) {
      // qf[3 * d + k] is the derivative along axis d for shell k of the first three. Totals per
      // atom are compared because doubling a primitive combination credits both halves to the same
      // shell, where the full sum credits the mirror image to its partner. Coincident shells share
      // an atom, so the totals agree although single entries may not.
      std::vector<double> t(9, 0.0);
      for (int d = 0; d < 3; ++d) {
        for (int k = 0; k < 3; ++k) t[3 * c.s[k]->atom + d] += qf[3 * d + k];
        t[3 * c.s[3]->atom + d] -= qf[3 * d] + qf[3 * d + 1] + qf[3 * d + 2];
      }
      return t;
    };
    const std::vector<double> a = totals(tri), b = totals(full);
    double size = 0.0;
    for (int k = 0; k < 9; ++k) {
      EXPECT_NEAR(a[k], b[k], 1e-12 * (1.0 + std::abs(b[k]))) << k;
      size = std::max(size, std::abs(b[k]));
    }
    // Guards against a pass in which both sums are merely zero.
    EXPECT_GT(size, 1e-4);
  }
}

// Four centres of one y: the xz kernels equal their general twins, y entries included; a kernel
// adds to what qForce holds.
TEST(SlDerivativeKernels, SharedYKernelsEqualTheGeneralOnesAndAddToTheResult) {
  const double y = 0.37;
  const GradShell L1 = shell(true, 0, {0.1, y, 0.3}, {3.1, 0.45}, {0.6, 0.5}, {0.4, 0.3}, 0);
  const GradShell L2 = shell(true, 1, {1.3, y, -0.5}, {1.7, 0.31}, {0.5, 0.4}, {0.5, 0.2}, 4);
  const GradShell L3 = shell(true, 2, {-0.6, y, 0.9}, {5.2, 0.62}, {0.3, 0.6}, {0.6, 0.35}, 8);
  const GradShell L4 = shell(true, 3, {0.8, y, 1.7}, {2.3, 0.27}, {0.45, 0.5}, {0.3, 0.4}, 12);
  const GradShell s4 = shell(false, 3, {0.8, y, 1.7}, {2.3, 0.27}, {0.45, 0.5}, {}, 12);
  const GradShell s3 = shell(false, 2, {-0.6, y, 0.9}, {5.2, 0.62}, {0.3, 0.6}, {}, 8);
  struct Case {
    int cls;
    const GradShell* s[4];
  } cases[] = {{2, {&L1, &L2, &s3, &s4}}, {3, {&L1, &L2, &s3, &s4}}, {5, {&L1, &L2, &L3, &s4}},
               {6, {&L1, &L2, &L3, &L4}}};
  double g[kGammaBlock];
  // The block is synthetic and fills all 256 positions, so no component is left out by a zero;
  // sines stay within 1, which is why 1.0 is passed as gmax.
  for (int k = 0; k < kGammaBlock; ++k) g[k] = std::sin(0.7 * k + 0.2);
  // Taken by value, since the class 2 case has its second shell replaced below.
  for (Case c : cases) {
    SCOPED_TRACE(c.cls);
    // Class 2 is (L s | s s): its second shell an s shell.
    const GradShell s2 = shell(false, 1, L2.centre, {1.7, 0.31}, {0.5, 0.4}, {}, 4);
    // s2 has the centre, exponents and s coefficients of L2, and lives until the end of this pass,
    // as long as the quartet that refers to it.
    if (c.cls == 2) c.s[1] = &s2;
    std::vector<PrimPair> bra, ket;
    const SlQuartet q = quartetOf(c.s, bra, ket);
    double general[9] = {}, xz[9] = {}, twice[9] = {};
    slDerivative(c.cls, false, q, 0, 0, 0, general, g, 1.0);
    slDerivative(c.cls, true, q, 0, 0, 0, xz, g, 1.0);
    // Two calls into the same array must give twice the single result; a kernel that overwrote
    // qForce would give it once.
    slDerivative(c.cls, true, q, 0, 0, 0, twice, g, 1.0);
    slDerivative(c.cls, true, q, 0, 0, 0, twice, g, 1.0);
    double ySize = 0.0;
    for (int k = 0; k < 9; ++k) {
      EXPECT_NEAR(xz[k], general[k], 1e-12 * (1.0 + std::abs(general[k]))) << k;
      EXPECT_NEAR(twice[k], 2.0 * xz[k], 1e-14 * (1.0 + std::abs(xz[k]))) << k;
    }
    // Entries 3 to 5 are the y derivatives of the first three shells. They must not vanish, or the
    // comparison above would say nothing about them.
    for (int k = 3; k < 6; ++k) ySize = std::max(ySize, std::abs(xz[k]));
    EXPECT_GT(ySize, 1e-6);  // the py functions still give y derivatives
  }
  // One centre is moved by dy. The cases place the tolerance between 5e-9 and 1e-6, and a NaN
  // coordinate must count as not shared, so that the general kernel is chosen.
  struct YCase {
    double dy;
    bool shared;
  } ys[] = {{0.0, true}, {5e-9, true}, {1e-6, false}, {std::nan(""), false}};
  for (const YCase& c : ys) {
    const double yv[4] = {y, y, y + c.dy, y};
    EXPECT_EQ(sharedY(yv), c.shared) << c.dy;
  }
}

// Ket magnitude 1 exactly (one primitive pair on one centre, q = 1, coefficients 1): a quartet
// whose largest density element is the double just above 1e-13 is computed, the next smaller one
// leaves qForce alone.
TEST(SlDerivativeKernels, QuartetScreenKeepsItsThresholdAndDropsWhatIsBelow) {
  const GradShell L1 = shell(true, 0, {0.0, 0.0, 0.0}, {0.8}, {1.0}, {1.0}, 0);
  const GradShell s2 = shell(false, 1, {1.1, 0.4, -0.3}, {0.6}, {1.0}, {}, 4);
  // The third and fourth shells share a centre, so their Gaussian product factor is exp(0) = 1,
  // and their exponents add up to 0.5 + 0.5 = 1. The screen then depends on the density element
  // alone.
  const GradShell s3 = shell(false, 2, {0.3, -0.9, 0.7}, {0.5}, {1.0}, {}, 5);
  const GradShell s4 = shell(false, 2, {0.3, -0.9, 0.7}, {0.5}, {1.0}, {}, 6);
  const GradShell* s[4] = {&L1, &s2, &s3, &s4};
  std::vector<PrimPair> bra, ket;
  const SlQuartet q = quartetOf(s, bra, ket);
  const double at = 1.0000000000000002e-13;
  // The neighbouring double towards zero, the closest value that can fall on the other side of the
  // threshold.
  const double below = std::nextafter(at, 0.0);
  for (double gmax : {at, below}) {
    double g[kGammaBlock] = {};
    // Only the four positions of an (L s | s s) block are set. The one at a = 2 equals gmax and
    // the others are half as large with the opposite sign, so gmax really is the largest
    // magnitude.
    for (int a = 0; a < 4; ++a) g[64 * a] = gmax * (a == 2 ? 1.0 : -0.5);
    double qf[9] = {};
    slDerivative(2, false, q, 0, 0, 0, qf, g, gmax);
    double size = 0.0;
    for (double v : qf) size = std::max(size, std::abs(v));
    // Exact comparison is valid because gmax is a copy of one of the two values. At the threshold
    // some derivative must appear; one step below, qf must stay exactly zero.
    if (gmax == at)
      EXPECT_GT(size, 0.0);
    else
      EXPECT_EQ(size, 0.0);
  }
}

}  // namespace
