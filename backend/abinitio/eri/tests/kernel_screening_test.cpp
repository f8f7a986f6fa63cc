// Screening of every kernel at and around its cut-offs: a pair or quartet whose magnitude equals
// the cut-off is dropped, one just above it is kept; plus the zero-block cases and the flags.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "kernel_fixture.h"
#include "qv/eri/boys_function.h"

using qv::eri::buildBoysTables;
using qv::eri::kFalse;
using qv::eri::kTrue;
using qv::eri::kTwoPiToFiveHalves;

using namespace qv;
using namespace qv::eri_test;
using qv::chem::PrimCoefRecord;

namespace {

const auto& kKinds = kKernelKinds;

std::vector<int> classesBuilt() {
#ifdef QV_ERI_TEST_DSHELL
  // Classes 7 and 8 appear in neither list. The length of the short list matters too: the quartet
  // test below reads a size of 6 as a build without the D classes.
  return {1, 2, 3, 4, 5, 6, 9, 10, 11, 12};
#else
  return {1, 2, 3, 4, 5, 6};
#endif
}

struct KernelScreening : ::testing::Test {
  // gtest runs this once before the first test of the suite, so the Boys tables are built before a
  // kernel is called.
  static void SetUpTestSuite() { buildBoysTables(); }
};

// One primitive per shell; the bra (or the ket) made weak with large exponents.
std::array<TestShell, 4> singles(int cls, bool weakBra) {
  const double big = 9.0, small = 0.4;
  const std::array<std::array<double, 3>, 4> c = {
      {{0, 0, 0}, {0.3, 0.2, 0.9}, {-0.4, 0.8, 0.2}, {0.6, -0.3, 1.1}}};
  std::array<TestShell, 4> sh;
  for (int s = 0; s < 4; ++s) {
    // With weakBra true, shells 0 and 1 get exponents 9 and 10 and shells 2 and 3 get 0.6 and 0.7.
    // The exponent sums are then 19 and 1.3, and the division by the sum together with the smaller
    // pair factor makes the bra magnitude the lower one.
    const bool weak = (s < 2) == weakBra;
    sh[s] = TestShell{kKinds[cls][s], c[s], {weak ? big + s : small + 0.1 * s}, {0.7 - 0.1 * s}, {}};
    if (sh[s].type == 1) sh[s].cp = {0.55 + 0.05 * s};
  }
  return sh;
}

double maxProd(const PrimCoefRecord& x, const PrimCoefRecord& y) {
  return std::max({std::fabs(x.s * y.s), std::fabs(x.s * y.p), std::fabs(x.p * y.s),
                   std::fabs(x.p * y.p)});
}

// The magnitudes the kernels compare, as their tests state them (one primitive per shell,
// multiplier 1, both weights 1).
struct Magnitudes {
  double bra, ket, quart;
};
// The tests set a cut-off to these values and then move it by one representable step, so the last
// bit counts. Keep the order and grouping of the factors in step with the kernels: a regrouping
// that is equal in algebra can round differently and put the value on the wrong side of the
// cut-off.
Magnitudes magnitudes(int cls, const KernelInputs& in) {
  const PrimCoefRecord &c1 = *in.co(0), &c2 = *in.co(1), &c3 = *in.co(2), &c4 = *in.co(3);
  const double z = in.expo(0)[0] + in.expo(1)[0], e = in.expo(2)[0] + in.expo(3)[0];
  const int n = in.n;
  // The factor table is n by n and is addressed by primitive offsets, not shell numbers. With four
  // primitives and offsets 0 and 1 the bra factor is element 0 + 4 * 1 = 4.
  const double E12 = in.pairFactor[in.poff[0] + static_cast<size_t>(n) * in.poff[1]];
  const double E34 = in.pairFactor[in.poff[2] + static_cast<size_t>(n) * in.poff[3]];
  // The prefactor is part of the bra magnitude in classes 9 to 12, but in classes 5 and 6 it
  // enters the quartet magnitude only. Pair cut-offs of the two groups are therefore on different
  // scales.
  const double PF = kTwoPiToFiveHalves * 1.0;
  const double w = 1.0;
  Magnitudes m{0, 0, 0};
  switch (cls) {
    case 1: m = {std::fabs(c1.s * c2.s * E12 / z), std::fabs(c3.s * c4.s * E34 / e), 0}; break;
    case 2: m = {std::fabs(c1.s * c2.s * E12 / z) * 1.0, std::fabs(c3.s * E34 / e) * c4.fourth, 0}; break;
    case 3: m = {std::fabs(c1.s * c2.s * E12 / z) * 1.0 * w, c3.fourth * (E34 / e) * c4.fourth * w, 0}; break;
    case 4: m = {std::fabs(c1.s * E12 / z) * c2.fourth * w, std::fabs(c3.s * E34 / e) * c4.fourth * w, 0}; break;
    case 5: {
      m = {std::fabs(c1.s * E12 / z) * c2.fourth * w, c3.fourth * (E34 / e) * c4.fourth * w, 0};
      // The quartet bound takes the largest product of actual s and p coefficients, while the ket
      // pair magnitude above uses the fourth fields. The max over the two weights stays written
      // out although both are 1 here.
      const double M = maxProd(c3, c4) * (E34 / e) * std::max(w, w);
      const double Kmax = std::fabs(c1.s * E12 / z * PF) * c2.fourth;
      m.quart = M * Kmax * (1.0 / std::sqrt(z + e));
      break;
    }
    case 6: {
      m = {w * E12 / z * c1.fourth * c2.fourth, w * E34 / e * c3.fourth * c4.fourth, 0};
      const double pp = PF * c1.p * c2.p * E12 / z;
      const double rA = c1.s / c1.p, rB = c2.s / c2.p;
      // In algebra this is PF * E12 / z times the largest of the four s and p coefficient
      // products, with c1.p * c2.p factored out. The ratios need nonzero p coefficients, which
      // singles supplies for L shells (0.55 and 0.6 in the bra).
      const double bb = std::fabs(pp) * std::max({1.0, std::fabs(rA), std::fabs(rB), std::fabs(rA * rB)});
      const double h = E34 / e;
      const double kb = std::max({std::fabs(c3.s * c4.s * h), std::fabs(c3.s * c4.p * h),
                                  std::fabs(c3.p * c4.s * h), std::fabs(c3.p * c4.p * h)}) * std::max(w, w);
      m.quart = kb * (1.0 / std::sqrt(z + e)) * bb;
      break;
    }
    case 9:
      m = {std::fabs(PF * c1.s * c2.s * E12 / z) * w,
           std::fabs(c4.s) * std::max(std::fabs(c3.s), std::fabs(c3.p)) * E34 / e * w, 0};
      break;
    case 10: m = {std::fabs(PF * c1.d) * c2.fourth * E12 / z * w, c3.fourth * std::fabs(c4.s) * E34 / e * w, 0}; break;
    case 11: {
      const double Cab = PF * c1.d * c2.s * E12 / z;
      const double Fcd = E34 / e;
      m = {std::fabs(Cab) * w, c3.fourth * c4.fourth * Fcd * w, 0};
      m.quart = std::fabs(Cab) * std::sqrt(1.0 / (z + e)) * (Fcd * maxProd(c3, c4) * std::max(w, w));
      break;
    }
    case 12: {
      const double Sab = std::fabs(c1.d * PF) * (E12 / z) * c2.fourth;
      const double Scd = c3.fourth * (E34 / e) * c4.fourth;
      m = {w * Sab, w * Scd, Sab * std::sqrt(1.0 / (z + e)) * Scd * std::max(w, w)};
      break;
    }
  }
  return m;
}

// The comparison is exact, so a tiny leftover contribution or a NaN fails it. An empty vector
// passes.
bool allZero(const std::vector<double>& b) {
  return std::all_of(b.begin(), b.end(), [](double x) { return x == 0.0; });
}

}  // namespace

TEST_F(KernelScreening, PairsAtTheCutoffAreDroppedAndJustAboveAreKept) {
  for (int cls : classesBuilt())
    for (bool weakBra : {true, false}) {
      const auto sh = singles(cls, weakBra);
      const Magnitudes m = magnitudes(cls, makeInputs(sh));
      const double at = weakBra ? m.bra : m.ket;
      ASSERT_LT(at, weakBra ? m.ket : m.bra) << cls;  // only the weak side meets its cut-off
      ScreenSettings sc;
      // A zero quartet cut-off leaves the pair test as the one that decides, so a zero block can
      // be put down to the pair.
      sc.cutquart = 0;
      sc.cutpair = at;
      const std::string what = "class " + std::to_string(cls) + (weakBra ? " bra" : " ket");
      EXPECT_TRUE(allZero(runKernel(cls, sh, sc))) << what;
      // One step towards zero puts the cut-off just below the magnitude. A kernel that dropped
      // only values strictly below the cut-off would fail the check before this, and one that
      // computed a smaller magnitude would fail the check after it.
      sc.cutpair = std::nextafter(at, 0.0);
      expectBlocksMatch(runKernel(cls, sh, sc), referenceBlock(sh, 1.0), what);
    }
}

TEST_F(KernelScreening, QuartetsAtTheCutoffAreDroppedAndJustAboveAreKept) {
  // These are the classes for which magnitudes fills in quart; for the others it stays 0 and there
  // is no quartet cut-off to probe.
  for (int cls : {5, 6, 11, 12}) {
    if (cls > 6 && classesBuilt().size() == 6) continue;
    const auto sh = singles(cls, true);
    const Magnitudes m = magnitudes(cls, makeInputs(sh));
    ScreenSettings sc;
    sc.cutpair = 0;
    sc.cutquart = m.quart;
    EXPECT_TRUE(allZero(runKernel(cls, sh, sc))) << cls;
    sc.cutquart = std::nextafter(m.quart, 0.0);
    expectBlocksMatch(runKernel(cls, sh, sc), referenceBlock(sh, 1.0), "class " + std::to_string(cls));
  }
}

TEST_F(KernelScreening, ZeroBlocksWeightsMultiplierAndEmptyShells) {
  for (int cls : classesBuilt()) {
    std::array<TestShell, 4> sh;
    const std::array<std::array<double, 3>, 4> c = {
        {{0, 0, 0}, {0.5, 0.1, 0.7}, {-0.3, 0.9, 0.2}, {0.4, -0.6, 1.0}}};
    for (int s = 0; s < 4; ++s) sh[s] = shellOf(kKinds[cls][s], c[s], s + cls);
    ScreenSettings sc;
    // Some bounds carry the multiplier; without cut-offs the block scales exactly.
    sc.cutpair = 0;
    sc.cutquart = 0;
    const auto full = runKernel(cls, sh, sc);
    sc.multiplier = 0.5;
    const auto half = runKernel(cls, sh, sc);
    // The tolerance is relative to each element, so an element that is zero in the full block must
    // be zero in the halved one as well.
    for (size_t e = 0; e < full.size(); ++e) EXPECT_NEAR(half[e], 0.5 * full[e], 1e-15 * std::fabs(full[e])) << cls;
    sc = ScreenSettings{};
    sc.wbra = 0.0;
    EXPECT_TRUE(allZero(runKernel(cls, sh, sc))) << "wbra 0, class " << cls;
    sc.wbra = 1.0;
    sc.cutquart = 1e300;
    if (cls == 5 || cls == 6 || cls == 11 || cls == 12) {
      EXPECT_TRUE(allZero(runKernel(cls, sh, sc))) << "cutquart huge, class " << cls;
    }
    // The huge cut-off has to go before the next check, otherwise classes 5, 6, 11 and 12 would
    // return zeros because of it and not because of the empty shell.
    sc.cutquart = 1e-11;
    auto empty = sh;
    // The exponents and both coefficient lists are cleared together so that their lengths still
    // agree. Without primitives in the third shell there is no ket pair to sum over.
    empty[2].e.clear();
    empty[2].cs.clear();
    empty[2].cp.clear();
    EXPECT_TRUE(allZero(runKernel(cls, empty, sc))) << "no primitives, class " << cls;
  }
}

TEST_F(KernelScreening, SameShellFlagGivesTheUnflaggedBlock) {
  // Both classes have an (S S) bra, so shells 1 and 2 can be the same shell, as the flag states.
  for (int cls : {2, 3}) {
    std::array<TestShell, 4> sh;
    const std::array<std::array<double, 3>, 4> c = {
        {{0.1, 0, 0}, {0.1, 0, 0}, {-0.3, 0.9, 0.2}, {0.4, -0.6, 1.0}}};
    for (int s = 0; s < 4; ++s) sh[s] = shellOf(kKinds[cls][s], c[s], s == 1 ? 2 : s + 2);
    sh[1] = sh[0];  // one shell twice (three primitives)
    ScreenSettings sc;
    const auto plain = runKernel(cls, sh, sc, kFalse);
    const auto flagged = runKernel(cls, sh, sc, kTrue);
    for (size_t e = 0; e < plain.size(); ++e) EXPECT_NEAR(flagged[e], plain[e], 1e-14 * std::fabs(plain[e])) << cls;
  }
}

TEST_F(KernelScreening, ManyPrimitivesZeroPCoefficientsAndQOnTheAxis) {
  for (int cls : classesBuilt()) {
    // Seven primitives per shell: 49 pairs, more than the usual 36 lists hold.
    std::array<TestShell, 4> sh;
    const std::array<std::array<double, 3>, 4> c = {
        {{0, 0, 0}, {0.2, 0.3, 0.6}, {0.8, -0.2, 0.4}, {0.1, 0.7, -0.5}}};
    for (int s = 0; s < 4; ++s) {
      sh[s] = TestShell{kKinds[cls][s], c[s], {}, {}, {}};
      for (int p = 0; p < 7; ++p) {
        sh[s].e.push_back(0.2 * (p + 1) * (p + 1) + 0.05 * s);
        sh[s].cs.push_back(0.3 - 0.07 * p);
        // Where a kernel divides s by p, as the class 6 bound does, a zero p would give an
        // infinity or a NaN. The finiteness check below catches one that reaches the block.
        if (sh[s].type == 1) sh[s].cp.push_back(p == 3 ? 0.0 : 0.2 + 0.05 * p);  // one zero p
      }
    }
    ScreenSettings sc;
    // With zero cut-offs a pair can be dropped only when its magnitude is itself zero, so the long
    // pair lists really fill up.
    sc.cutpair = 0;
    sc.cutquart = 0;
    const auto got = runKernel(cls, sh, sc);
    for (double x : got) ASSERT_TRUE(std::isfinite(x)) << cls;
    expectBlocksMatch(got, referenceBlock(sh, 1.0), "class " + std::to_string(cls) + " 7 primitives");
    // Equal ket exponents with C and D mirrored about the AB axis: Q on the axis (R = 0).
    std::array<TestShell, 4> ax = singles(cls, false);
    ax[0].c = {0, 0, 0};
    ax[1].c = {0, 0, 1.1};
    ax[2].c = {0.7, 0.4, 0.3};
    ax[3].c = {-0.7, -0.4, 0.9};
    // singles gives the two ket shells different exponents, 11 and 12. Once they are equal, Q is
    // the midpoint of C and D, (0, 0, 0.6), which lies on the z axis through A and B.
    ax[3].e = ax[2].e;
    expectBlocksMatch(runKernel(cls, ax, sc), referenceBlock(ax, 1.0), "class " + std::to_string(cls) + " Q on axis");
  }
}
