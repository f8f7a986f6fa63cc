// The molecular-frame Rys quartet kernels against the plain reference evaluator, their identical-shell
// flags, and their screening at the cut-offs.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "qv/rys/eri_rys.h"
#include "rys_test_shells.h"

namespace {

using rystest::Molecule;
using rystest::Shell;

// A flag is set by -1 and clear at 0. A set flag promises the kernel that the shells concerned are
// the same one, so the caller has to pass matching shell indices.
struct Flags {
  int same12 = 0, same34 = 0, samepair = 0;
};
// These defaults keep both cut-offs active. Comparisons with the reference pass cut-offs of 0
// instead, because the reference evaluator screens nothing.
struct Screen {
  double wbra = 1.0, wket = 1.0, cutpair = 1e-10, cutquart = 1e-11;
};

struct ClassKernel {
  int cls;
  // 0 is S, 1 is L and 2 is D, with 1, 4 and 6 components. The block size is the product over the
  // four shells: {2, 2, 1, 1} gives 6*6*4*4 = 576.
  int kinds[4];  // kernel order
  int size;
  // Common signature for kernels that take different flag arguments; each lambda passes on the
  // flags its kernel has and ignores the others.
  std::function<void(double*, const qv::eri::ShellQuartet&, const qv::eri::Screening&, Flags)> run;
};

// Class 21 has to stay the last entry, because two tests fetch it with kernels().back().
const std::vector<ClassKernel>& kernels() {
  static const std::vector<ClassKernel> k = {
      {7, {2, 0, 0, 0}, 6, [](double* b, const qv::eri::ShellQuartet& q, const qv::eri::Screening& c, Flags) { qv::rys::eriSSSD(b, q, c); }},
      {8, {2, 1, 0, 0}, 24, [](double* b, const qv::eri::ShellQuartet& q, const qv::eri::Screening& c, Flags) { qv::rys::eriSSLD(b, q, c); }},
      {13, {2, 2, 0, 0}, 36, [](double* b, const qv::eri::ShellQuartet& q, const qv::eri::Screening& c, Flags f) { qv::rys::eriSSDD(b, q, c, f.same12); }},
      {14, {2, 2, 1, 0}, 144, [](double* b, const qv::eri::ShellQuartet& q, const qv::eri::Screening& c, Flags f) { qv::rys::eriSLDD(b, q, c, f.same12); }},
      {15, {2, 0, 2, 0}, 36, [](double* b, const qv::eri::ShellQuartet& q, const qv::eri::Screening& c, Flags f) { qv::rys::eriSDSD(b, q, c, f.samepair); }},
      {16, {2, 1, 2, 0}, 144, [](double* b, const qv::eri::ShellQuartet& q, const qv::eri::Screening& c, Flags) { qv::rys::eriSDLD(b, q, c); }},
      {17, {2, 2, 1, 1}, 576, [](double* b, const qv::eri::ShellQuartet& q, const qv::eri::Screening& c, Flags f) { qv::rys::eriLLDD(b, q, c, f.same12, f.same34); }},
      {18, {2, 1, 2, 1}, 576, [](double* b, const qv::eri::ShellQuartet& q, const qv::eri::Screening& c, Flags f) { qv::rys::eriLDLD(b, q, c, f.samepair); }},
      {19, {2, 2, 2, 0}, 216, [](double* b, const qv::eri::ShellQuartet& q, const qv::eri::Screening& c, Flags f) { qv::rys::eriSDDD(b, q, c, f.same12); }},
      {20, {2, 2, 2, 1}, 864, [](double* b, const qv::eri::ShellQuartet& q, const qv::eri::Screening& c, Flags f) { qv::rys::eriLDDD(b, q, c, f.same12); }},
      {21, {2, 2, 2, 2}, 1296, [](double* b, const qv::eri::ShellQuartet& q, const qv::eri::Screening& c, Flags f) { qv::rys::eriDDDD(b, q, c, f.same12, f.same34, f.samepair); }},
  };
  return k;
}

// ix selects shells of the molecule and may repeat an index. The reference evaluator takes no
// scale factor, so s is multiplied in afterwards to match what the kernels receive through the
// screening record.
std::vector<double> reference(const Molecule& m, const int* ix, double s) {
  std::vector<double> r = qv::eri::ref::referenceQuartet(
      rystest::refShell(m.shells[ix[0]]), rystest::refShell(m.shells[ix[1]]),
      rystest::refShell(m.shells[ix[2]]), rystest::refShell(m.shells[ix[3]]));
  for (double& x : r) x *= s;
  return r;
}

std::vector<double> run(const ClassKernel& k, const Molecule& m, const int* ix, double s, Flags f = {},
                        Screen c = {}) {
  std::vector<double> b(k.size, 12345.0);  // stale values must not survive
  // The record holds a pointer into the molecule's pair-factor matrix, so the molecule has to
  // outlive the kernel call. nprim is the stride of that matrix.
  const qv::eri::Screening sc{m.pairfac.data(), m.nprim, s, c.wbra, c.wket, c.cutpair, c.cutquart};
  k.run(b.data(), rystest::shellQuartet(m, ix), sc, f);
  return b;
}

// Largest difference relative to the largest element of the reference block.
double blockError(const std::vector<double>& got, const std::vector<double>& ref) {
  double e = 0;
  for (std::size_t i = 0; i < ref.size(); ++i) e = std::max(e, std::abs(got[i] - ref[i]));
  // Small elements are judged against the size of the block, not their own. The reference must
  // have a non-zero element, since a division by zero gives infinity or NaN and either one fails
  // the EXPECT_LT of the callers.
  return e / rystest::maxAbs(ref);
}

// Geometries of the four centres, kernel order.
struct Geometry {
  const char* name;
  std::array<std::array<double, 3>, 4> c;
};

// Entry 0 has four distinct centres off every symmetry axis, and the tests that need just one
// geometry take it by that index, so it should stay first.
const std::vector<Geometry>& geometries() {
  static const std::vector<Geometry> g = {
      {"general", {{{0.1, -0.3, 0.2}, {1.2, 0.4, -0.5}, {-0.7, 0.9, 0.3}, {0.5, -1.1, 1.0}}}},
      {"bra one centre", {{{0.3, 0.2, -0.1}, {0.3, 0.2, -0.1}, {-0.8, 0.5, 0.9}, {1.0, 0.0, 0.4}}}},
      {"ket one centre", {{{0.3, 0.2, -0.1}, {-1.1, 0.6, 0.2}, {0.9, 0.5, -0.9}, {0.9, 0.5, -0.9}}}},
      {"two centres", {{{0.0, 0.0, 0.0}, {0.0, 0.0, 0.0}, {0.4, -1.2, 0.7}, {0.4, -1.2, 0.7}}}},
      {"collinear", {{{0.0, 0.0, -1.0}, {0.0, 0.0, 0.3}, {0.0, 0.0, 1.4}, {0.0, 0.0, -0.2}}}},
      {"coplanar", {{{0.0, 0.0, 0.0}, {1.1, 0.0, 0.0}, {0.3, 0.9, 0.0}, {-0.6, 0.4, 0.0}}}},
      {"nearly coincident", {{{0.2, 0.2, 0.2}, {0.2 + 1e-12, 0.2, 0.2}, {0.2, 0.2 - 1e-12, 0.2}, {0.2, 0.2, 0.2}}}},
      {"far apart", {{{0.0, 0.0, 0.0}, {0.4, 0.0, 0.3}, {9.0, 8.0, -7.0}, {9.5, 8.2, -7.1}}}},
  };
  return g;
}

// Random contracted shells of the class's kinds on the geometry's centres.
Molecule randomQuartet(const ClassKernel& k, const Geometry& g, unsigned seed, int nprimMax = 3) {
  std::mt19937 gen(seed);
  std::vector<Shell> sh;
  // The primitive count is drawn while the arguments are evaluated, before randomShell draws its
  // own values. gen() % 3 is 0 to 2, so the default gives 1 to 3 primitives.
  for (int s = 0; s < 4; ++s) sh.push_back(rystest::randomShell(gen, k.kinds[s], g.c[s], 1 + static_cast<int>(gen() % nprimMax)));
  return Molecule(sh);
}

const int kDistinct[4] = {0, 1, 2, 3};

TEST(RysQuartet, EveryClassMatchesTheReferenceOnTheGeometryTable) {
  // Rys roots come from the 1/20-grid spline, good to about 1.6e-9 relative; the blocks follow it.
  // Measured worst over this table: below 2e-9 of the block's largest element.
  for (const ClassKernel& k : kernels()) {
    for (const Geometry& g : geometries()) {
      for (unsigned seed = 1; seed <= 3; ++seed) {
        // Class numbers are below 97, so no two class and seed combinations share a generator
        // seed. The geometry is left out on purpose of the sum: the same exponents and
        // coefficients return at every geometry and only the centres move.
        const Molecule m = randomQuartet(k, g, seed * 97 + k.cls);
        // A factor other than 1 would expose a kernel that ignores the scale or applies it twice.
        const double s = 0.75;
        const std::vector<double> ref = reference(m, kDistinct, s);
        const std::vector<double> got = run(k, m, kDistinct, s, {}, {1.0, 1.0, 0.0, 0.0});
        EXPECT_LT(blockError(got, ref), 5e-9) << "class " << k.cls << ", " << g.name << ", seed " << seed;
      }
    }
  }
}

TEST(RysQuartet, EveryCountOfPrimitiveQuartetsMatchesTheReference) {
  // The kernels take primitive quartets in groups of four, then a pair and a lone one; 1 to 9
  // quartets pass through every way a contraction can end.
  const Geometry& g = geometries()[0];
  for (const ClassKernel& k : kernels()) {
    for (int n = 1; n <= 9; ++n) {
      std::mt19937 gen(1000 * k.cls + n);
      std::vector<Shell> sh;
      // Only the first shell is contracted, so the number of primitive quartets is n*1*1*1 = n.
      // For example, n = 7 runs as a group of four, a pair and a lone one.
      for (int s = 0; s < 4; ++s) sh.push_back(rystest::randomShell(gen, k.kinds[s], g.c[s], s == 0 ? n : 1));
      const Molecule m(sh);
      const std::vector<double> ref = reference(m, kDistinct, 1.0);
      const std::vector<double> got = run(k, m, kDistinct, 1.0, {}, {1.0, 1.0, 0.0, 0.0});
      EXPECT_LT(blockError(got, ref), 5e-9) << "class " << k.cls << ", " << n << " primitive quartets";
    }
  }
}

TEST(RysQuartet, ExactRootsGiveTheReferenceToRounding) {
  // Where every Rys argument is 0 (product centres coincide) or in the asymptotic range, the roots
  // are exact, and so must be the blocks.
  const Geometry oneCentre{"one centre", {{{0.3, -0.2, 0.5}, {0.3, -0.2, 0.5}, {0.3, -0.2, 0.5}, {0.3, -0.2, 0.5}}}};
  // Random exponents are at least 0.15, so both pair sums are at least 0.3 and the reduced
  // exponent at least 0.3*0.3/0.6 = 0.15. The product centres are about 450 or more apart in
  // squared distance, which puts every Rys argument above 67.
  const Geometry far{"far", {{{0.0, 0.0, 0.0}, {0.3, 0.1, 0.0}, {14.0, 12.0, -11.0}, {14.2, 12.1, -11.3}}}};
  const Geometry mirrored{"mirrored", {{{0.0, 0.0, 0.0}, {0.9, -0.4, 0.6}, {0.0, 0.0, 0.0}, {0.9, -0.4, 0.6}}}};
  for (const ClassKernel& k : kernels()) {
    for (const Geometry* g : {&oneCentre, &far, &mirrored}) {
      std::mt19937 gen(k.cls);
      std::vector<Shell> sh;
      // The mirrored case needs one primitive per shell: in a contraction, different primitive
      // pairs have different product centres, and P = Q would fail for the cross terms.
      for (int s = 0; s < 4; ++s) sh.push_back(rystest::randomShell(gen, k.kinds[s], g->c[s], g == &mirrored ? 1 : 2));
      if (g == &mirrored) {  // the same exponents on both pairs make P = Q exactly
        // The exponents have to be copied before the Molecule is built, because its constructor
        // computes the pair factors from them.
        sh[2].expo = sh[0].expo;
        sh[3].expo = sh[1].expo;
      }
      const Molecule m(sh);
      const std::vector<double> ref = reference(m, kDistinct, 1.0);
      const std::vector<double> got = run(k, m, kDistinct, 1.0, {}, {1.0, 1.0, 0.0, 0.0});
      EXPECT_LT(blockError(got, ref), 1e-13) << "class " << k.cls << ", " << g->name;
      // The tighter test relative to each element is limited to those above a thousandth of the
      // largest; smaller ones can lose digits to cancellation between their terms.
      for (std::size_t i = 0; i < ref.size(); ++i)
        if (std::abs(ref[i]) > 1e-3 * rystest::maxAbs(ref)) {
          EXPECT_NEAR(got[i], ref[i], 1e-12 * std::abs(ref[i])) << "class " << k.cls << ", " << g->name << " @" << i;
        }
    }
  }
}

// Flag combinations each kernel accepts, with the shells they make identical.
struct FlagCase {
  Flags f;
  // The index is repeated wherever a flag declares two shells equal, as in {0, 1, 0, 1} for equal
  // bra and ket pairs.
  int ix[4];
};

// Classes 7, 8 and 16 take no flags and get an empty list, so loops over the cases skip them
// unless the caller supplies one.
std::vector<FlagCase> flagCases(int cls) {
  switch (cls) {
    case 13: case 14: case 19: case 20: return {{{-1, 0, 0}, {0, 0, 1, 2}}};
    case 15: case 18: return {{{0, 0, -1}, {0, 1, 0, 1}}};
    case 17: return {{{-1, 0, 0}, {0, 0, 1, 2}}, {{0, -1, 0}, {0, 1, 2, 2}}, {{-1, -1, 0}, {0, 0, 1, 1}}};
    case 21: {
      std::vector<FlagCase> v;
      // The bits of f are same12, same34 and samepair. f = 5 gives {-1, 0, -1}; one shell in all
      // four places makes each of the seven combinations valid.
      for (int f = 1; f < 8; ++f) v.push_back({{f & 1 ? -1 : 0, f & 2 ? -1 : 0, f & 4 ? -1 : 0}, {0, 0, 0, 0}});
      return v;
    }
    default: return {};
  }
}

TEST(RysQuartet, IdenticalShellFlagsGiveTheUnflaggedBlockWithExactMirrors) {
  for (const ClassKernel& k : kernels()) {
    for (const FlagCase& fc : flagCases(k.cls)) {
      std::mt19937 gen(k.cls * 11 + fc.f.same12 + 3 * fc.f.same34);
      std::vector<Shell> sh;
      const Geometry& g = geometries()[0];
      for (int s = 0; s < 4; ++s) sh.push_back(rystest::randomShell(gen, k.kinds[s], g.c[s], 2));
      const Molecule m(sh);
      // Both runs use the same repeated shells. Without flags the kernel is not told of the
      // equality, which makes this block an independent check on the elements the flagged run
      // copies.
      const std::vector<double> plain = run(k, m, fc.ix, 1.0);
      const std::vector<double> flagged = run(k, m, fc.ix, 1.0, fc.f);
      for (std::size_t i = 0; i < plain.size(); ++i)
        ASSERT_NEAR(flagged[i], plain[i], 1e-13 * rystest::maxAbs(plain)) << "class " << k.cls << " @" << i;
      // mirrors are copies, not recomputations
      int mm[4];
      for (int s = 0; s < 4; ++s) mm[s] = k.kinds[s] == 0 ? 1 : k.kinds[s] == 1 ? 4 : 6;
      // The last index runs fastest. In class 18, with 6, 4, 6 and 4 components, (1, 2, 3, 1) is
      // at 1 + 4*(3 + 6*(2 + 4*1)) = 157.
      auto pos = [&](int a, int b, int c, int d) { return d + mm[3] * (c + mm[2] * (b + mm[1] * a)); };
      for (int a = 0; a < mm[0]; ++a)
        for (int b = 0; b < mm[1]; ++b)
          for (int c = 0; c < mm[2]; ++c)
            for (int d = 0; d < mm[3]; ++d) {
              // Exact equality is intended here, as recomputing a mirror with another order of
              // operations could change its last bits. Swapped indices stay in range because the
              // flags are set only for shells with equal component counts.
              if (fc.f.same12) { EXPECT_EQ(flagged[pos(a, b, c, d)], flagged[pos(b, a, c, d)]); }
              if (fc.f.same34) { EXPECT_EQ(flagged[pos(a, b, c, d)], flagged[pos(a, b, d, c)]); }
              if (fc.f.samepair) { ASSERT_EQ(flagged[pos(a, b, c, d)], flagged[pos(c, d, a, b)]) << k.cls << " " << a << b << c << d; }
            }
    }
  }
}

TEST(RysQuartet, NothingPassingLeavesZerosNotStaleValues) {
  for (const ClassKernel& k : kernels()) {
    const Molecule m = randomQuartet(k, geometries()[0], 5);
    // A kernel without flag cases still runs once, unflagged and on four distinct shells.
    for (const FlagCase& fc : flagCases(k.cls).empty() ? std::vector<FlagCase>{{{}, {0, 1, 2, 3}}} : flagCases(k.cls)) {
      std::vector<double> b;
      // Class 21 is driven through its limit on exponent arguments rather than through the
      // weights.
      if (k.cls == 21) {
        Molecule far = m;  // every pair's exponent argument far above 30
        // Two exponents of 80 reduce to 40. The squared bra distance in this geometry is 2.19, so
        // the bra argument alone is 87.6.
        for (auto& s : far.shells) s.expo.assign(s.expo.size(), 80.0);
        // The copy still carries pair factors and offsets of the old exponents; only a new
        // Molecule recomputes them.
        const Molecule f2(far.shells);
        // Distinct shells are needed even with flags set: a repeated shell has distance 0, hence
        // argument 0, and would not be dropped.
        b = run(k, f2, kDistinct, 1.0, fc.f);
      } else {
        b = run(k, m, fc.ix, 1.0, fc.f, {0.0, 0.0, 1e-10, 1e-11});  // zero weights drop every pair
      }
      EXPECT_EQ(rystest::maxAbs(b), 0.0) << "class " << k.cls;
    }
    const Molecule empty = [&] {
      std::vector<Shell> sh = m.shells;
      // With no primitives in the first shell there is no primitive quartet at all, yet the block
      // must still be cleared.
      sh[0].expo.clear();
      sh[0].cs.clear();
      sh[0].cp.clear();
      sh[0].cd.clear();
      return Molecule(sh);
    }();
    EXPECT_EQ(rystest::maxAbs(run(k, empty, kDistinct, 1.0)), 0.0) << "class " << k.cls;
  }
}

// One primitive per shell: the first-pair bound, computed as the kernels compute it.
double firstPairBound(const ClassKernel& k, const Molecule& m, double s) {
  const auto& r1 = m.recs[0][0];
  const auto& r2 = m.recs[1][0];
  // An L shell counts with the larger of its s and p coefficients, as either one can dominate the
  // block.
  auto sc = [](int kind, const qv::chem::PrimCoefRecord& c) {
    return kind == 0 ? std::abs(c.s) : kind == 2 ? std::abs(c.d) : std::max(std::abs(c.s), std::abs(c.p));
  };
  // This is element (0, 1) of the pair-factor matrix, divided by the exponent sum. It relies on
  // one primitive per shell, which makes primitive numbers equal shell numbers.
  const double X = m.pairfac[0 + 1 * static_cast<std::size_t>(m.nprim)] / (m.shells[0].expo[0] + m.shells[1].expo[0]);
  const double bound = sc(k.kinds[0], r1) * sc(k.kinds[1], r2) * X;
  // Class 16 compares its pair bound without the scale factor. The order of multiplication matters
  // too, since the test below needs the kernel's bound to the last bit.
  return k.cls == 16 ? bound : std::abs(34.98683665524972 * s) * bound;
}

TEST(RysQuartet, APairExactlyAtTheCutOffIsDropped) {
  for (const ClassKernel& k : kernels()) {
    if (k.cls == 21) continue;
    std::mt19937 gen(k.cls);
    std::vector<Shell> sh;
    for (int s = 0; s < 4; ++s) sh.push_back(rystest::randomShell(gen, k.kinds[s], geometries()[0].c[s], 1));
    // Huge ket coefficients lift the ket pair far above the cut-off, leaving the bra pair to
    // decide. They are set before the Molecule copies them into its records.
    for (double* c : {&sh[2].cs[0], &sh[2].cp[0], &sh[2].cd[0], &sh[3].cs[0], &sh[3].cp[0], &sh[3].cd[0]}) *c = 1e6;
    const Molecule m(sh);
    const double cut = firstPairBound(k, m, 0.5);
    EXPECT_EQ(rystest::maxAbs(run(k, m, kDistinct, 0.5, {}, {1.0, 1.0, cut, 0.0})), 0.0) << "class " << k.cls;
    // One representable step below the bound is enough to let the pair through, so the kernel
    // keeps a pair only if its bound is strictly greater than the cut-off.
    EXPECT_GT(rystest::maxAbs(run(k, m, kDistinct, 0.5, {}, {1.0, 1.0, std::nextafter(cut, 0.0), 0.0})), 0.0)
        << "class " << k.cls;
  }
}

TEST(RysQuartet, AQuartetExactlyAtTheCutOffIsDropped) {
  auto sc = [](int kind, const qv::chem::PrimCoefRecord& c) {
    return kind == 0 ? std::abs(c.s) : kind == 2 ? std::abs(c.d) : std::max(std::abs(c.s), std::abs(c.p));
  };
  for (const ClassKernel& k : kernels()) {
    if (k.cls == 21) continue;
    std::mt19937 gen(k.cls + 40);
    std::vector<Shell> sh;
    for (int s = 0; s < 4; ++s) sh.push_back(rystest::randomShell(gen, k.kinds[s], geometries()[0].c[s], 1));
    const Molecule m(sh);
    const double zeta = m.shells[0].expo[0] + m.shells[1].expo[0];
    const double eta = m.shells[2].expo[0] + m.shells[3].expo[0];
    // The factors are grouped as the kernel groups them, because a difference in the last bit
    // would put the bound on the wrong side of the cut-off.
    const double M = std::abs(34.98683665524972 * 1.0) * (sc(k.kinds[0], m.recs[0][0]) * sc(k.kinds[1], m.recs[1][0]) *
                                                          (m.pairfac[1 * m.nprim] / zeta));
    // The scale factor is already in M and must not enter the ket bound again.
    const double N = sc(k.kinds[2], m.recs[2][0]) * sc(k.kinds[3], m.recs[3][0]) *
                     (m.pairfac[2 + 3 * static_cast<std::size_t>(m.nprim)] / eta);
    const double bound = M * N * std::sqrt(1.0 / (zeta + eta)) * 2.0;  // max(wbra, wket) = 2
    // Weights 2 and 0.5 tell the maximum, 2, from the product, 1, and the sum, 2.5. A pair cut-off
    // of 0 leaves the quartet cut-off to decide.
    EXPECT_EQ(rystest::maxAbs(run(k, m, kDistinct, 1.0, {}, {2.0, 0.5, 0.0, bound})), 0.0) << "class " << k.cls;
    EXPECT_GT(rystest::maxAbs(run(k, m, kDistinct, 1.0, {}, {2.0, 0.5, 0.0, std::nextafter(bound, 0.0)})), 0.0)
        << "class " << k.cls;
  }
}

TEST(RysQuartet, ClassTwentyOneDropsExponentArgumentsAboveThirty) {
  const ClassKernel& k = kernels().back();
  // alpha = 2.5, beta = 1.25 and |A1 - A2|^2 = 36 give exactly 30.
  auto make = [](double dx, double ketSplit) {
    Shell a{2, {0, 0, 0}, {2.5}, {0}, {0}, {1.0}};
    Shell b{2, {6.0 + dx, 0, 0}, {1.25}, {0}, {0}, {1.0}};
    Shell c{2, {1.0, 1.0, 0}, {0.9}, {0}, {0}, {1.0}};
    Shell d{2, {1.0, 1.0, ketSplit}, {1.1}, {0}, {0}, {1.0}};
    return Molecule({a, b, c, d});
  };
  // exp(-30) is about 9.4e-14, far below the default cut-offs, so a non-zero block also shows that
  // they do not drop this quartet in class 21.
  EXPECT_GT(rystest::maxAbs(run(k, make(0.0, 0.0), kDistinct, 1.0)), 0.0);   // R12 = 30, R34 = 0
  EXPECT_EQ(rystest::maxAbs(run(k, make(1e-6, 0.0), kDistinct, 1.0)), 0.0);  // R12 just above 30
  // The ket adds only 0.9*1.1/2.0*1e-6 = 4.95e-7, and neither pair exceeds 30 alone, so it is the
  // sum that is tested.
  EXPECT_EQ(rystest::maxAbs(run(k, make(0.0, 1e-3), kDistinct, 1.0)), 0.0);  // R12 + R34 above 30
}

TEST(RysQuartet, OneCentreDDDDHasTheExpectedEqualitiesAndZeros) {
  const ClassKernel& k = kernels().back();
  Shell d{2, {0.2, -0.4, 0.1}, {1.0}, {0}, {0}, {1.0}};
  const Molecule m({d});
  const int same[4] = {0, 0, 0, 0};
  const std::vector<double> b = run(k, m, same, 1.0);
  // With the last index fastest and 6 components each, 259 is (1,1,1,1) and 518 is (2,2,2,2): on
  // one centre xx, yy and zz are equivalent.
  EXPECT_NEAR(b[0], b[259], 1e-14 * b[0]);
  EXPECT_NEAR(b[0], b[518], 1e-14 * b[0]);
  // 777 is (3,3,3,3) and 37 is (0,1,0,1). Both integrate x²y² against x²y², since xy*xy equals
  // xx*yy.
  EXPECT_NEAR(b[777], b[37], 1e-14 * b[37]);
  // 108 is (0,3,0,0), whose integrand is odd in x and in y, so it vanishes by symmetry.
  EXPECT_NEAR(b[108], 0.0, 1e-15 * b[0]);
}

TEST(RysQuartet, AnLShellWithZeroPCoefficientsGivesFiniteSIntegrals) {
  // A P-less L shell (all p coefficients 0) must not divide by zero: s parts are exact, p parts zero.
  for (const ClassKernel& k : kernels()) {
    bool hasL = false;
    for (int kind : k.kinds) hasL = hasL || kind == 1;
    if (!hasL) continue;
    Molecule m0 = randomQuartet(k, geometries()[0], 77, 2);
    std::vector<Shell> sh = m0.shells;
    for (auto& s : sh)
      if (s.kind == 1) s.cp.assign(s.cp.size(), 0.0);
    const Molecule m(sh);
    const std::vector<double> ref = reference(m, kDistinct, 1.0);
    const std::vector<double> got = run(k, m, kDistinct, 1.0, {}, {1.0, 1.0, 0.0, 0.0});
    EXPECT_LT(blockError(got, ref), 5e-9) << "class " << k.cls;
  }
}

}  // namespace
