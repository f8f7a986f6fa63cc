// The direct Fock build against the Coulomb and exchange matrices of the reference evaluator's
// full ERI tensor; buffer-size independence; no work for a zero density change.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <utility>

#include "fock_reference.h"
#include "qv/scf/direct_fock.h"
#include "qv/scf/fock_tables.h"
#include "qv/eri/norm_tables.h"
#include "qv/eri/shell_tables.h"
#include "scf_test_support.h"

using qv::eri::cartesianShellCounts;
using qv::eri::kNormProdSize;
using qv::eri::NormRange;
using qv::eri::pairPrimitives;
using qv::eri::shellOffsets;
using qv::eri::trindx;
using qv::scf::classBatchCounts;
using qv::scf::classShellKinds;
using qv::scf::classSize;
using qv::scf::dcart;
using qv::scf::degenMaskLength;
using qv::scf::dmaxblk;
using qv::scf::FockBuildBasis;
using qv::scf::FockBuildBuffers;
using qv::scf::fockidx;
using qv::scf::fpure;
using qv::scf::puremat;
using qv::scf::QuartetRecord;

using namespace qv;
using namespace qv::scf_test;
using qv::chem::BasisSet;
using qv::chem::PrimCoefRecord;

namespace {

// The tables of one build over a Cartesian basis, as the iterations set them up.
struct Build {
  // Held by reference, and fb.shells and fb.coords point into the basis and the molecule, so both
  // must outlive the Build.
  const BasisSet& bs;
  std::int32_t ns, n;
  std::vector<double> pexp, K, normprod, wC, wX, Q, buffer;
  std::vector<std::int32_t> patom, poff, firstCart, spi, maskOff, masks, img;
  std::vector<std::int64_t> pack;
  std::vector<PrimCoefRecord> coef;
  std::vector<NormRange> range;
  std::vector<QuartetRecord> lists;
  // Holds raw pointers into the vectors above. None of them may be resized once the constructor is
  // done, and a copied Build would still point at the source's tables.
  FockBuildBasis fb;
  FockBuildBuffers buf;

  // The order matters: the Cartesian count n sizes the later tables, and pairlist runs last
  // because it takes the filled fb and buf. capacity counts doubles in the integral buffer; maxq
  // is the number of records in each class list.
  Build(const BasisSet& b, const TestMolecule& m, std::int64_t capacity, std::int32_t maxq) : bs(b) {
    integralTables();
    ns = bs.nshell;
    const std::int32_t np = bs.nprim, na = static_cast<std::int32_t>(m.z.size());
    pexp.resize(np);
    K.resize(static_cast<std::size_t>(np) * np);
    patom.resize(np);
    poff.resize(ns);
    coef.resize(np);
    pairPrimitives(ns, bs.shells.data(), np, bs.exponents.data(), bs.coefficients.data(), na, m.xyz.data(),
                   np, {pexp.data(), patom.data(), K.data(), poff.data(), coef.data()});
    firstCart.resize(ns);
    // Sets n, the number of Cartesian functions, which can exceed bs.nbf when the basis has pure
    // shells. The packed matrices of the build follow n, not nbf.
    cartesianShellCounts(ns, bs.shells.data(), n, firstCart.data());
    pack.resize(static_cast<std::size_t>(n) * n);
    trindx(n, pack.data());
    std::int32_t maxType = 0;
    for (int s = 1; s <= ns; ++s) maxType = std::max(maxType, bs.shells(s).type);
    // Without shells of type 2 or above, six classes suffice and the largest batch is 4^4 = 256
    // integrals. With six-function D shells it is 6^4 = 1296, over all 21 classes.
    fb.nclasses = maxType < 2 ? 6 : 21;
    fb.maxBatch = maxType < 2 ? 256 : 1296;
    normprod.resize(kNormProdSize);
    range.resize(21);
    normtab(normprod.data(), range.data());
    // Length of a packed triangle with its diagonal: n = 7 gives 28.
    const std::int64_t Kc = static_cast<std::int64_t>(n) * (n + 1) / 2;
    wC.resize(Kc);
    wX.resize(Kc);
    spi.resize(static_cast<std::size_t>(ns) * ns);
    maskOff.resize(21);
    masks.resize(degenMaskLength(fb.nclasses));
    fockidx(n, ns, wC.data(), wX.data(), spi.data(), fb.nclasses, maskOff.data(), masks.data());
    // Each shell has 48 image slots, all holding its own 1-based number, so every operation maps a
    // shell onto itself and symmetry relates no two different shells.
    img.resize(48 * static_cast<std::size_t>(ns));
    for (int s = 0; s < ns; ++s)
      for (int g = 0; g < 48; ++g) img[48 * s + g] = s + 1;
    fb.nshell = ns;
    fb.ncart = n;
    fb.nprimTotal = np;
    fb.shells = bs.shells.data();
    fb.packIndex = pack.data();
    fb.firstCart = firstCart.data();
    fb.shellImage = img.data();
    fb.coords = m.xyz.data();
    fb.primExp = pexp.data();
    fb.coefs = coef.data();
    fb.primPairFactor = K.data();
    fb.shellPrimOffset = poff.data();
    fb.normprod = normprod.data();
    fb.normrange = range.data();
    fb.shellPairIndex = spi.data();
    fb.maskOffset = maskOff.data();
    fb.degenMasks = masks.data();
    fb.wCoul = wC.data();
    fb.wExch = wX.data();
    buffer.resize(capacity);
    // One list of maxq records per class, laid end to end. All 21 are allocated even when nclasses
    // is 6.
    lists.resize(static_cast<std::size_t>(maxq) * 21);
    buf = {maxq, lists.data(), capacity, buffer.data()};
    Q.assign(static_cast<std::size_t>(ns) * ns, 0.0);
    // Fills the shell-pair bounds Q by way of fb and buf. schwarzQ is attached afterwards, so the
    // bounds are in place before the first Fock build.
    pairlist(fb, buf, Q.data());
    fb.schwarzQ = Q.data();
  }

  // dF for the packed change dP (threshold tau); UHF when dPb is given.
  void rhf(const std::vector<double>& dP, double tau, std::vector<double>& dF) {
    std::vector<double> dmax(static_cast<std::size_t>(ns) * ns, 0.0), dnorm(dmax.size());
    double W = 0;
    dmaxblk(ns, n, pack.data(), firstCart.data(), dP.data(), dmax.data(), W);
    // The 7.0 is a marker: the build has to overwrite or clear its output, since any element it
    // merely added to would come out wrong by 7.
    dF.assign(dP.size(), 7.0);
    dfockrhf(fb, buf, 0, dmax.data(), dnorm.data(), dP.data(), W, tau, dF.data());
    // Kept so that a test can repeat the screen with the very density blocks this build was given.
    lastDmax = dmax;
  }
  void uhf(const std::vector<double>& dPa, const std::vector<double>& dPb, double tau,
           std::vector<double>& dFa, std::vector<double>& dFb) {
    // dPt is handed over zero-filled; the total density is not formed here, unlike in the
    // contraction test below, which passes a finished sum to jkuhf.
    std::vector<double> dmax(static_cast<std::size_t>(ns) * ns, 0.0), dnorm(dmax.size()), dPt(dPa.size());
    double Wa = 0, Wb = 0;
    // Both spins go through the same dmax with no clearing in between, while their W values are
    // kept apart and passed on as a sum.
    dmaxblk(ns, n, pack.data(), firstCart.data(), dPa.data(), dmax.data(), Wa);
    dmaxblk(ns, n, pack.data(), firstCart.data(), dPb.data(), dmax.data(), Wb);
    dFa.assign(dPa.size(), 7.0);
    dFb.assign(dPa.size(), 7.0);
    dfockuhf(fb, buf, 0, dmax.data(), dnorm.data(), dPa.data(), dPb.data(), dPt.data(), Wa + Wb, tau,
             dFa.data(), dFb.data());
    lastDmax = dmax;
  }
  std::vector<double> lastDmax;  // the density blocks of the last build
};

// The build is linear in the density, so any symmetric matrix tests it and no physical density is
// needed. The fixed seed makes a run repeatable, and different seeds give the two spins different
// matrices.
std::vector<double> randomPacked(int n, unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(-0.5, 0.5);
  std::vector<double> p(static_cast<std::size_t>(n) * (n + 1) / 2);
  for (double& x : p) x = u(g);
  return p;
}

// Unpacks a lower triangle stored row by row: p[0] is (0,0), p[1] is (1,0), p[2] is (1,1), p[3] is
// (2,0). Each value is written to both halves.
std::vector<double> square(int n, const std::vector<double>& p) {
  std::vector<double> s(static_cast<std::size_t>(n) * n);
  std::size_t k = 0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j, ++k) s[i + n * j] = s[j + n * i] = p[k];
  return s;
}

// Runs over the length of a, so b must be at least as long. Two empty vectors give 0.
double maxDiff(const std::vector<double>& a, const std::vector<double>& b) {
  double m = 0;
  for (std::size_t i = 0; i < a.size(); ++i) m = std::max(m, std::fabs(a[i] - b[i]));
  return m;
}

struct System {
  const char* molecule;
  const char* basis;
};

TEST(DirectFockBuild, RhfAndUhfMatchReferenceTensor) {
  for (const System& s : {System{"water", "STO-3G"}, System{"water", "6-31G*"}, System{"hydroxyl", "6-311G*"},
                          System{"methylene", "6-31G**"}}) {
    const TestMolecule m = molecule(s.molecule);
    const Basis b = basisFor(m, s.basis);
    Build bld(b.get(), m, 200000, 5000);
    const EriTensor t = referenceTensor(b.get(), m.xyz.data());
    // The tensor must count functions as the build does, in Cartesian ones, or the
    // element-by-element comparison below would pair up different functions.
    ASSERT_EQ(t.n, bld.n);
    const std::vector<double> dPa = randomPacked(bld.n, 1), dPb = randomPacked(bld.n, 2);
    // RHF: G = J[P] - K[P]/2.
    std::vector<double> dF;
    // With tau 0 the screen drops no quartet that has a nonzero estimate, so what is left to the
    // tolerance is integral accuracy and rounding.
    bld.rhf(dPa, 0.0, dF);
    const std::vector<double> Pa = square(bld.n, dPa), Pb = square(bld.n, dPb);
    // The same density serves Coulomb and exchange here, and 0.5 is the exchange factor. The UHF
    // checks pass the total density for Coulomb, one spin's density for exchange, and a factor of
    // 1.
    EXPECT_LT(maxDiff(dF, fockFromTensor(t, Pa, Pa, 0.5)), 1e-8) << s.molecule << " " << s.basis;
    // UHF: G_s = J[Pa + Pb] - K[P_s].
    std::vector<double> dFa, dFb, Pt(Pa.size());
    for (std::size_t i = 0; i < Pt.size(); ++i) Pt[i] = Pa[i] + Pb[i];
    bld.uhf(dPa, dPb, 0.0, dFa, dFb);
    EXPECT_LT(maxDiff(dFa, fockFromTensor(t, Pt, Pa, 1.0)), 1e-8) << s.molecule << " " << s.basis;
    EXPECT_LT(maxDiff(dFb, fockFromTensor(t, Pt, Pb, 1.0)), 1e-8) << s.molecule << " " << s.basis;
  }
}

}  // namespace

namespace {

// A basis with five pure D functions: the build works over the Cartesian functions between
// dcart and fpure, and the result is T G(T^T P T) T^T.
TEST(DirectFockBuild, PureDThroughCartesianConversions) {
  const TestMolecule m = molecule("water");
  const Basis b = basisFor(m, "6-311G*");
  const BasisSet& bs = b.get();
  const std::int32_t ns = bs.nshell, nred = bs.nbf;
  std::vector<std::int32_t> fr(ns), cnt(ns), fc(ns);
  std::int32_t maxType = 0, nc = 0;
  shellOffsets(ns, bs.shells.data(), maxType, fr.data(), cnt.data());
  cartesianShellCounts(ns, bs.shells.data(), nc, fc.data());
  // Makes sure the basis really has pure shells: a pure D has five functions against six Cartesian
  // ones, so nred falls short of nc by one for each such shell.
  ASSERT_LT(nred, nc);
  std::vector<double> T(static_cast<std::size_t>(nred) * nc), B(T.size()), R(static_cast<std::size_t>(nc) * nc);
  puremat(ns, nred, nc, bs.shells.data(), fr.data(), fc.data(), T.data());
  Build bld(bs, m, 200000, 5000);
  ASSERT_EQ(bld.n, nc);
  std::vector<double> P = randomPacked(nred, 3);
  // dcart converts in place, so the packed array must have room for the larger Cartesian triangle
  // before the call, although the random values fill just the shorter pure one.
  P.resize(static_cast<std::size_t>(nc) * (nc + 1) / 2);
  dcart(nred, nc, T.data(), B.data(), R.data(), R.data(), P.data());
  std::vector<double> F;
  bld.rhf(P, 0.0, F);
  const EriTensor t = referenceTensor(bs, m.xyz.data());
  const std::vector<double> Pc = square(nc, P);
  std::vector<double> want = fockFromTensor(t, Pc, Pc, 0.5);
  // Both the build's result and the reference go back through the same conversion, so they are
  // compared over the pure functions.
  fpure(nred, nc, T.data(), B.data(), R.data(), R.data(), F.data());
  fpure(nred, nc, T.data(), B.data(), R.data(), R.data(), want.data());
  // After the conversion the pure triangle takes up the front of the array; the rest of the
  // Cartesian length is cut off before comparing.
  F.resize(static_cast<std::size_t>(nred) * (nred + 1) / 2);
  want.resize(F.size());
  EXPECT_LT(maxDiff(F, want), 1e-8);
}

}  // namespace

namespace {

TEST(DirectFockBuild, ZeroChangeAndBufferSizes) {
  const TestMolecule m = molecule("methylene");
  const Basis b = basisFor(m, "6-31G*");
  Build big(b.get(), m, 400000, 20000);
  // W = 0: no quartet, zero increment.
  std::vector<double> zero(static_cast<std::size_t>(big.n) * (big.n + 1) / 2, 0.0), F;
  // The output starts at 7.0, so an exact zero below shows that the build clears it even when it
  // has no quartet to compute.
  big.rhf(zero, 1e-8, F);
  EXPECT_EQ(big.buf.quartets, 0);
  EXPECT_EQ(maxDiff(F, zero), 0.0);
  std::vector<double> Fa, Fb;
  big.uhf(zero, zero, 1e-8, Fa, Fb);
  EXPECT_EQ(big.buf.quartets, 0);
  EXPECT_EQ(maxDiff(Fa, zero) + maxDiff(Fb, zero), 0.0);
  // Every quartet flushed on its own, or lists of one record: the same increment.
  const std::vector<double> P = randomPacked(big.n, 4);
  std::vector<double> want, got;
  big.rhf(P, 1e-10, want);
  // Saved as a plain number for comparison with the count from the second Build.
  const std::int64_t quartets = big.buf.quartets;
  EXPECT_GT(quartets, 0);
  // Room for two of the largest batches, 2592 doubles, and one record per class list, which forces
  // frequent flushing.
  Build tiny(b.get(), m, 1296 + 1296, 1);
  tiny.rhf(P, 1e-10, got);
  // The screen must not depend on buffer sizes, so the counts agree exactly.
  EXPECT_EQ(tiny.buf.quartets, quartets);
  // A small tolerance instead of equality, because flushing at other points can change the order
  // in which contributions are summed, and with it the rounding.
  EXPECT_LT(maxDiff(got, want), 1e-13);
}

}  // namespace

namespace {

// Quartets that pass the screen q(i,j) q(k,l) max(weighted density blocks) > tau, counted over
// every canonical quartet: the build must list exactly these, however it skips ket pairs.
std::int64_t screenedQuartets(const Build& b, const std::vector<double>& D, double tau, bool uhf) {
  const std::int32_t N = b.ns;
  // Shell numbers are 1-based and the matrices are stored by columns: with N = 12, q(3,2) reads
  // element 14.
  auto q = [&](int i, int j) { return b.Q[(i - 1) + static_cast<std::size_t>(j - 1) * N]; };
  auto d = [&](int i, int j) { return D[(i - 1) + static_cast<std::size_t>(j - 1) * N]; };
  // Weights of the Coulomb and exchange blocks in the screen. RHF favours Coulomb by 2 to 0.5,
  // while UHF weighs both alike.
  const double cJ = uhf ? 1.0 : 2.0, cK = uhf ? 1.0 : 0.5;
  std::int64_t count = 0;
  for (int i = 1; i <= N; ++i)
    for (int j = i; j <= N; ++j) {
      // Drops negligible bra pairs, and also keeps the division by q(i, j) below away from zero.
      if (!(q(i, j) > 1e-16)) continue;
      // Ket pairs start at the bra pair itself, so each unordered pair of pairs is met once. Two
      // shells have the pairs 11, 12 and 22, which give 3 + 2 + 1 = 6 quartets.
      for (int k = i; k <= N; ++k)
        for (int l = (k == i ? j : k); l <= N; ++l) {
          // The six density blocks a quartet can touch: two Coulomb blocks, ij and kl, and four
          // exchange blocks that join a bra shell to a ket shell.
          const double dm = std::max({cJ * d(i, j), cJ * d(k, l), cK * d(i, k), cK * d(j, k), cK * d(i, l),
                                      cK * d(j, l)});
          // The bound is divided by q(i, j) instead of multiplying all three factors. The two
          // forms can round differently at the threshold, which matters because the caller
          // compares counts for equality.
          if (q(k, l) * dm > tau / q(i, j)) ++count;
        }
    }
  return count;
}

// A row of water molecules far enough apart that most ket pairs cannot pass for any bra pair.
TEST(DirectFockBuild, ListsEveryQuartetThatPassesTheScreen) {
  const TestMolecule w = molecule("water");
  TestMolecule m;
  // The copies are shifted along x alone, by 0, 9, 18 and 27, so shells of different molecules
  // overlap little and have small pair bounds.
  for (int c = 0; c < 4; ++c) {
    m.z.insert(m.z.end(), w.z.begin(), w.z.end());
    for (std::size_t a = 0; a < w.z.size(); ++a)
      for (int x = 0; x < 3; ++x) m.xyz.push_back(w.xyz[3 * a + x] + (x == 0 ? 9.0 * c : 0.0));
  }
  const Basis b = basisFor(m, "6-31G*");
  Build bld(b.get(), m, 200000, 5000);
  std::vector<double> P = randomPacked(bld.n, 5), Pb = randomPacked(bld.n, 6), F, Fa, Fb;
  // Density changes that die off along the row, as a converging SCF's do.
  for (int i = 0, t = 0; i < bld.n; ++i)
    for (int j = 0; j <= i; ++j, ++t) {
      // j never exceeds i, so the factor is at most 1. It leaves the diagonal alone and scales
      // functions ten apart by exp(-5), about 0.0067.
      P[t] *= std::exp(-0.5 * (i - j));
      Pb[t] *= std::exp(-0.5 * (i - j));
    }
  for (double tau : {1e-10, 1e-7, 1e-4}) {
    SCOPED_TRACE(tau);
    bld.rhf(P, tau, F);
    // Read before the UHF build, which replaces both the quartet count and lastDmax.
    const std::int64_t rhf = bld.buf.quartets;
    EXPECT_EQ(rhf, screenedQuartets(bld, bld.lastDmax, tau, false));
    bld.uhf(P, Pb, tau, Fa, Fb);
    EXPECT_EQ(bld.buf.quartets, screenedQuartets(bld, bld.lastDmax, tau, true));
    EXPECT_GT(rhf, 0);
  }
}

}  // namespace

namespace {

// The contraction of quartets of four different shells against its terms written out one
// integral at a time. RHF: F(pq) += 2x P(rs), F(rs) += 2x P(pq), F(pr) -= x P(qs) / 2 and likewise
// for (qs), (ps), (qr), every integral. UHF: Coulomb with 2 Pt into both spins, exchange per spin
// without the 1/2, and integrals with theta > |x| left out. Every class, each with quartets whose
// shells' functions come in every order (the packed positions run along rows of either shell of
// a pair).
TEST(DirectFockBuild, FourDifferentShellsContractAsTheirTermsSay) {
  // Four shells of each kind, kinds interleaved: S L D S L D ...
  const int kinds = 3, perKind = 4, ns = kinds * perKind;
  // first holds 1-based function numbers. The kinds have 1, 4 and 6 functions, so the first three
  // shells start at 1, 2 and 6, and twelve shells make n = 44.
  std::vector<std::int32_t> kind(ns), first(ns);
  std::int32_t n = 0;
  for (int s = 0; s < ns; ++s) {
    kind[s] = s % kinds;
    first[s] = n + 1;
    n += kind[s] == 0 ? 1 : kind[s] == 1 ? 4 : 6;
  }
  const std::int64_t K = static_cast<std::int64_t>(n) * (n + 1) / 2;
  // Zero-based position in the packed triangle for 1-based u and v in either order: at(3, 1) and
  // at(1, 3) both give 3, and at(2, 2) gives 2.
  auto at = [](std::int64_t u, std::int64_t v) { return u > v ? u * (u - 1) / 2 + v - 1 : v * (v - 1) / 2 + u - 1; };
  std::mt19937 g(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> P(K), Pb(K), Pt(K);
  for (double& x : P) x = u(g);
  for (double& x : Pb) x = u(g);
  for (std::int64_t t = 0; t < K; ++t) Pt[t] = P[t] + Pb[t];
  // The contraction is called directly on made-up integrals, so just these few fields are set and
  // no primitive or screening tables are built.
  FockBuildBasis fb;
  fb.nshell = ns;
  fb.ncart = n;
  fb.nclasses = 21;
  fb.firstCart = first.data();
  const std::int32_t maxq = 24;
  std::vector<QuartetRecord> lists(21 * static_cast<std::size_t>(maxq));
  for (std::int32_t cls = 1; cls <= 21; ++cls) {
    SCOPED_TRACE(cls);
    // Quartets of distinct shells of the class's kinds, in every order of their shells' indices
    // that the kinds allow.
    std::int32_t count = 0;
    std::vector<double> buffer;
    for (int a = 0; a < perKind && count < maxq; ++a)
      for (int b = 0; b < perKind && count < maxq; ++b)
        for (int c = 0; c < perKind && count < maxq; ++c)
          for (int d = 0; d < perKind && count < maxq; ++d) {
            const int idx[4] = {a, b, c, d};
            std::int32_t sh[4];
            // Shells of one kind lie three apart, and the numbers are 1-based: kind 2 with index 1
            // is shell 2 + 3 + 1 = 6, a D shell.
            for (int k = 0; k < 4; ++k) sh[k] = classShellKinds[cls][k] + kinds * idx[k] + 1;
            // Repeated shells are left out because the terms written out below hold for four
            // distinct shells, where no two of the permuted integrals coincide.
            if (sh[0] == sh[1] || sh[0] == sh[2] || sh[0] == sh[3] || sh[1] == sh[2] || sh[1] == sh[3] ||
                sh[2] == sh[3])
              continue;
            lists[static_cast<std::size_t>(cls - 1) * maxq + count++] = {sh[0], sh[1], sh[2], sh[3], 1, 0};
          }
    ASSERT_GT(count, 0);
    // The contraction is linear in the integrals, so random numbers do as well as real ones.
    // Batches follow each other in list order, classSize[cls] doubles apiece.
    buffer.resize(static_cast<std::size_t>(count) * classSize[cls]);
    for (double& x : buffer) x = u(g);
    // The other classes stay at zero, so a single class is contracted in each round.
    std::vector<std::int32_t> counts(21, 0);
    counts[cls - 1] = count;
    const FockBuildBuffers buf{maxq, lists.data(), static_cast<std::int64_t>(buffer.size()), buffer.data()};
    struct Case {
      bool uhf;
      double theta;
    };
    for (const Case c : {Case{false, 0.0}, Case{true, 0.0}, Case{true, 0.3}}) {
      SCOPED_TRACE(c.uhf ? "UHF, theta " + std::to_string(c.theta) : "RHF");
      // The contraction adds to what it is given, so its outputs and the expected matrices all
      // start from zero.
      std::vector<double> F(K, 0.0), Fb(K, 0.0), want(K, 0.0), wantB(K, 0.0);
      if (c.uhf) {
        jkuhf(0, fb, buf, counts.data(), P.data(), Pb.data(), Pt.data(), c.theta, F.data(), Fb.data());
      } else {
        jkrhf(0, fb, buf, counts.data(), P.data(), 0.0, F.data());
      }
      // Walks the whole buffer once across all quartets. It advances in the innermost loop header,
      // so an integral skipped by the theta test is still stepped over.
      const double* x = buffer.data();
      for (std::int32_t k = 0; k < count; ++k) {
        const QuartetRecord& r = lists[static_cast<std::size_t>(cls - 1) * maxq + k];
        const std::int32_t canon[4] = {r.a, r.b, r.c, r.d};
        std::int32_t f[4], m[4];
        classBatchCounts(cls, m);
        // Classes above 6 index their batch in the reverse of the record's shell order: the first
        // batch index belongs to r.d and the last to r.a.
        for (int s = 0; s < 4; ++s) f[s] = first[canon[cls <= 6 ? s : 3 - s] - 1];
        for (int i = 0; i < m[0]; ++i)
          for (int j = 0; j < m[1]; ++j)
            for (int l = 0; l < m[2]; ++l)
              for (int t = 0; t < m[3]; ++t, ++x) {
                const std::int64_t p = f[0] + i, q = f[1] + j, rr = f[2] + l, s = f[3] + t;
                // Strictly greater, so theta 0 keeps every integral. With theta 0.3, a value of
                // 0.2 is skipped and one of -0.5 is kept.
                if (c.theta > std::fabs(*x)) continue;
                const std::vector<double>& J = c.uhf ? Pt : P;
                // The exchange factor: RHF takes half the integral, UHF the whole of it.
                const double y = c.uhf ? *x : 0.5 * *x;
                // Each spin pairs its own density with its own result. RHF leaves the second pair
                // out, so wantB stays zero there and is not compared.
                for (auto [D, G] : {std::pair{&P, &want}, std::pair{&Pb, &wantB}}) {
                  if (!c.uhf && D != &P) continue;
                  (*G)[at(p, q)] += 2.0 * *x * J[at(rr, s)];
                  (*G)[at(rr, s)] += 2.0 * *x * J[at(p, q)];
                  (*G)[at(p, rr)] -= y * (*D)[at(q, s)];
                  (*G)[at(q, s)] -= y * (*D)[at(p, rr)];
                  (*G)[at(p, s)] -= y * (*D)[at(q, rr)];
                  (*G)[at(q, rr)] -= y * (*D)[at(p, s)];
                }
              }
      }
      // The tolerance is relative to the largest expected element, as many terms add up in each.
      // Requiring more than 1 also shows that the quartets contributed something.
      double scale = 0.0;
      for (double w : want) scale = std::max(scale, std::fabs(w));
      EXPECT_GT(scale, 1.0);
      EXPECT_LT(maxDiff(F, want), 1e-13 * scale);
      if (c.uhf) {
        EXPECT_LT(maxDiff(Fb, wantB), 1e-13 * scale);
      }
    }
  }
}

}  // namespace
