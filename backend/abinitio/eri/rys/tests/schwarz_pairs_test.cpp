// The (ab|ab) kernels of the Schwarz bounds against the reference evaluator: whole blocks of the
// S/L classes in molecular axes, the diagonal of the D classes with zeros elsewhere, one-centre
// pairs and the same D shell twice.
#include <gtest/gtest.h>

#include "qv/eri/boys_function.h"
#include "qv/eri/quartet_class.h"
#include "qv/rys/schwarz_pairs.h"
#include "rys_test_shells.h"

namespace {

using rystest::Molecule;
using rystest::Shell;

struct PairCase {
  const char* name;
  std::array<double, 3> A, B;
};

// Each entry steers pairGeometry into one of its special frames. "two centres" and "far apart"
// have AB off the z axis. "along z" has AB = (0, 0, -1.4), so the local z and y axes are reversed.
// "one centre" has AB = 0 and keeps the identity axes.
const PairCase kGeometries[] = {
    {"two centres", {0.1, -0.2, 0.3}, {1.0, 0.7, -0.4}},
    {"along z", {0.0, 0.0, 0.5}, {0.0, 0.0, -0.9}},
    {"one centre", {0.4, 0.4, -0.2}, {0.4, 0.4, -0.2}},
    {"far apart", {0.0, 0.0, 0.0}, {6.0, -5.0, 4.0}},
};

std::vector<double> referencePair(const Shell& a, const Shell& b) {
  return qv::eri::ref::referenceQuartet(rystest::refShell(a), rystest::refShell(b), rystest::refShell(a),
                                        rystest::refShell(b));
}

// kb and the kind of shell 0 pick the kernel: kb = 0 gives pairSS, otherwise kind 0 gives pairSL
// and the rest pairLL. The shells must therefore come with the lower kind first. The block starts
// at 999, so an element the kernel leaves unwritten fails the comparison.
std::vector<double> runLocal(int kb, const Molecule& m, bool passFrame = true) {
  const Shell& a = m.shells[0];
  const Shell& b = m.shells[1];
  qv::eri::QuartetGeometry g;
  // The pair is set against itself, so the bra and ket axes are parallel and the offset from A to
  // G is zero: cosang is 1 and xc, yc and zc are 0.
  qv::eri::pairGeometry(a.centre.data(), b.centre.data(), a.centre.data(), b.centre.data(), g);
  const int na = a.kind == 0 ? 1 : 4, nb = kb == 0 ? 1 : 4;
  std::vector<double> blk(na * nb * na * nb, 999.0);
  auto f = kb == 0 ? qv::rys::pairSS : a.kind == 0 ? qv::rys::pairSL : qv::rys::pairLL;
  const qv::rys::ShellPair pair{{rystest::quartetShell(m, 0), rystest::quartetShell(m, 1)}, passFrame ? &g : nullptr};
  f(blk.data(), pair, m.pairfac.data(), m.nprim);
  return blk;
}

TEST(SchwarzPairs, BoysClassesGiveTheWholeBlockInMolecularAxes) {
  // The Boys tables are process-wide and hold zeros until they are built, so this has to come
  // before the first kernel call.
  qv::eri::buildBoysTables();
  const int kinds[3][2] = {{0, 0}, {0, 1}, {1, 1}};
  for (const auto& k : kinds) {
    for (const PairCase& pc : kGeometries) {
      // The generator restarts for every geometry, so within a class the random sequence is the
      // same and the centres are what changes. The seeds are 11, 13 and 14 for the three classes.
      std::mt19937 gen(11 + k[0] + 2 * k[1]);
      const Molecule m({rystest::randomShell(gen, k[0], pc.A, 3), rystest::randomShell(gen, k[1], pc.B, 2)});
      const std::vector<double> ref = referencePair(m.shells[0], m.shells[1]);
      const std::vector<double> got = runLocal(k[1], m);
      const double scale = rystest::maxAbs(ref);
      // The Boys-function spline limits the agreement (measured: within 2e-11 of the largest element).
      for (std::size_t i = 0; i < ref.size(); ++i)
        EXPECT_NEAR(got[i], ref[i], 5e-11 * scale) << k[0] << k[1] << " " << pc.name << " @" << i;
    }
  }
}

TEST(SchwarzPairs, BoysClassesWithoutTheirFrameGiveTheSameBits) {
  // Without the caller's frame the kernel takes pairGeometry of (A, B, A, B) itself.
  qv::eri::buildBoysTables();
  const int kinds[3][2] = {{0, 0}, {0, 1}, {1, 1}};
  for (const auto& k : kinds)
    for (const PairCase& pc : kGeometries) {
      std::mt19937 gen(5 + k[0] + 2 * k[1]);
      const Molecule m({rystest::randomShell(gen, k[0], pc.A, 2), rystest::randomShell(gen, k[1], pc.B, 3)});
      // Vector equality has no tolerance, so a kernel that builds its own frame must repeat the
      // arithmetic of the passed one exactly.
      EXPECT_EQ(runLocal(k[1], m, false), runLocal(k[1], m, true)) << k[0] << k[1] << " " << pc.name;
    }
}

// The shells go in as (ib, ia), the D shell first, the reverse of runLocal. The result is a square
// of side 6 na in which the function of shell ia runs fastest. The flag same reaches pairDD alone.
std::vector<double> runD(int ka, const Molecule& m, int ia, int ib, int same) {
  const int na = ka == 0 ? 1 : ka == 1 ? 4 : 6;
  std::vector<double> blk(36 * na * na, 999.0);
  const qv::rys::ShellPair pair{{rystest::quartetShell(m, ib), rystest::quartetShell(m, ia)}, nullptr};
  if (ka == 0) qv::rys::pairSD(blk.data(), pair, m.pairfac.data(), m.nprim);
  if (ka == 1) qv::rys::pairLD(blk.data(), pair, m.pairfac.data(), m.nprim);
  if (ka == 2) qv::rys::pairDD(blk.data(), pair, m.pairfac.data(), m.nprim, same);
  return blk;
}

TEST(SchwarzPairs, DClassesGiveTheDiagonalAndZerosElsewhere) {
  for (int ka = 0; ka <= 2; ++ka) {
    for (const PairCase& pc : kGeometries) {
      std::mt19937 gen(5 + ka);
      const Molecule m({rystest::randomShell(gen, ka, pc.A, 2), rystest::randomShell(gen, 2, pc.B, 3)});
      const int na = ka == 0 ? 1 : ka == 1 ? 4 : 6, N = 6 * na;
      const std::vector<double> got = runD(ka, m, 0, 1, 0);
      // reference block (a b | a b) with b slowest: position of (a_c1 b_c2 | a_c3 b_c4) there is
      // c4 + 6 (c3 + na (c2 + 6 c1)); here it is c1 + na c2 + N c3 + N na c4.
      const std::vector<double> ref = referencePair(m.shells[0], m.shells[1]);
      double scale = 0;
      // g = i + na k numbers the product of function i of a and k of b. With na = 4, g = 9 means i
      // = 1, k = 2: the reference element is 2 + 6 (1 + 4 (2 + 6)) = 200, and the kernel's is 9 +
      // 24 * 9 = 225.
      for (int g = 0; g < N; ++g) {
        const int i = g % na, k = g / na;
        scale = std::max(scale, std::abs(ref[k + 6 * (i + na * (k + 6 * i))]));
      }
      for (int h = 0; h < N; ++h)
        for (int g = 0; g < N; ++g) {
          const double v = got[g + N * h];
          if (g != h) {
            EXPECT_EQ(v, 0.0);
            continue;
          }
          const int i = g % na, k = g / na;
          const double r = ref[k + 6 * (i + na * (k + 6 * i))];
          // A diagonal element is the Coulomb self-repulsion of one product function, hence
          // positive, and a Schwarz bound takes its square root.
          EXPECT_GT(v, 0.0);
          EXPECT_NEAR(v, r, 5e-9 * scale) << ka << " " << pc.name << " @" << g;
        }
    }
  }
}

TEST(SchwarzPairs, TheSameDShellTwiceCompletesItsMirrors) {
  std::mt19937 gen(3);
  const Molecule m({rystest::randomShell(gen, 2, {0.2, 0.1, -0.3}, 3)});
  const std::vector<double> flagged = runD(2, m, 0, 0, -1);
  const std::vector<double> plain = runD(2, m, 0, 0, 0);
  int nonzero = 0;
  for (double v : flagged) nonzero += v != 0.0;
  // 36 diagonal elements plus the 30 places (g, h) with i != k, where h is the same product with
  // its two functions exchanged.
  EXPECT_EQ(nonzero, 66);
  for (int i = 0; i < 6; ++i)
    for (int k = 0; k < 6; ++k) {
      // g * 37 = g + 36 g is the diagonal position. For i = 1, k = 2: g = 13 and h = 8, with
      // diagonals at 481 and 296 and mirrors at 301 and 476.
      const int g = i + 6 * k, h = k + 6 * i;
      EXPECT_NEAR(flagged[g * 37], plain[g * 37], 1e-13 * plain[g * 37]);
      EXPECT_EQ(flagged[g * 37], flagged[h * 37]);
      if (i != k) {
        EXPECT_EQ(flagged[g + 36 * h], flagged[g * 37]);
        EXPECT_EQ(flagged[h + 36 * g], flagged[g * 37]);
      }
    }
}

TEST(SchwarzPairs, NoPrimitivesOrVanishingPairFactorsGiveZeros) {
  std::mt19937 gen(9);
  Shell a = rystest::randomShell(gen, 1, {0, 0, 0}, 2);
  Shell b = rystest::randomShell(gen, 2, {40.0, 0, 0}, 2);  // every K underflows to 0
  const Molecule m({a, b});
  for (double v : runD(1, m, 0, 1, 0)) EXPECT_EQ(v, 0.0);
  // With no primitives there is nothing to sum, so the zeros must come from the kernel clearing
  // the block that runD filled with 999.
  Shell e = b;
  e.expo.clear();
  const Molecule m2({a, e});
  for (double v : runD(1, m2, 0, 1, 0)) EXPECT_EQ(v, 0.0);
}

}  // namespace
