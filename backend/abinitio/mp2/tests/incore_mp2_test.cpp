// The in-core MP2 from an integral store: the direct MP2's energy on the same orbitals, closed and
// open shells, frozen core and all electrons; the square store once against the packed one; the
// shortage figures and the closing line.
#include <gtest/gtest.h>

#include <cstdio>

#include "mp2_frame.h"
#include "mp2_test_support.h"
#include "qv/eri/shell_tables.h"
#include "qv/mp2/incore_mp2.h"

using namespace qv;
using namespace qv::mp2_test;

namespace {

// Every integral (mu nu|P) of a Cartesian basis from the direct pass with unit coefficients, as
// the packed or square store an in-core SCF keeps after mix3tri.
struct Store {
  std::int32_t n = 0;
  std::int64_t o = 0;
  std::vector<double> packed, square;
  std::vector<std::int64_t> packIndex;
};

Store storeOf(const TestMolecule& m, const BasisSet& basis) {
  const Molecule mol{static_cast<std::int32_t>(m.z.size()), m.z.data(), m.xyz.data(), {}};
  const CartesianTables t = cartesianTables(mol, basis);
  const Mp2Basis mb = t.basis(basis, m.xyz.data());
  std::vector<double> work(400000);
  Mp2Frame frame(mb, static_cast<std::int64_t>(work.size()), work.data());
  frame.schwarzBounds();
  const std::int64_t n = t.ncart, o = n * (n + 1) / 2;
  std::vector<double> unit(n * n, 0.0), X(n * frame.slice());
  for (std::int64_t p = 0; p < n; ++p) unit[p + n * p] = 1.0;
  const HalfTransformed h{X.data(), unit.data(), 1};
  frame.integralPass(static_cast<std::int32_t>(n), &h, 1);
  Store s;
  s.n = static_cast<std::int32_t>(n);
  s.o = o;
  s.packIndex = t.pairMap;
  s.packed.assign(o * (o + 1) / 2, 0.0);
  s.square.assign(o * o, 0.0);
  for (std::int64_t k = 1; k <= n; ++k)
    for (std::int64_t mu = 1; mu <= n; ++mu) {
      const std::int64_t R = t.pairMap[(mu - 1) + n * (k - 1)];
      for (std::int64_t P = 1; P <= o; ++P) {
        const double v = X[(k - 1) + n * ((mu - 1) + n * (P - 1))];
        s.square[(R - 1) * o + P - 1] = v;
        if (R <= P) s.packed[(R - 1) * (2 * o - R) / 2 + P - 1] = v;
      }
    }
  return s;
}

struct Incore {
  double e2 = 0.0;
  std::int32_t status = 0;
  std::vector<std::string> lines;
};

Incore incore(const Store& s, const ScfRun& scf, bool open, std::int32_t nfc, std::int32_t na, std::int32_t nb,
              bool packed = true, std::int64_t shortBy = -1, std::int32_t printLevel = 1) {
  IncoreMp2Input in;
  in.printLevel = printLevel;
  in.openShell = open;
  in.nfc = nfc;
  in.nalpha = na;
  in.nbeta = nb;
  in.n = s.n;
  in.alpha = {scf.calpha.data(), scf.ealpha.data()};
  in.beta = {scf.cbeta.data(), scf.ebeta.data()};
  in.packIndex = s.packIndex.data();
  in.store = {packed, s.o, packed ? s.packed.data() : s.square.data()};
  const std::int64_t need = mp2drvWords(in);
  const std::int64_t t = shortBy >= 0 ? need - shortBy : need;
  std::vector<double> work(need);
  Incore r;
  r.lines = scf_test::printedBy([&] { mp2drv(in, work.data(), t, r.e2, r.status); }).lines;
  return r;
}

TEST(IncoreMp2, EqualsTheDirectMp2OnTheSameOrbitals) {
  struct Case {
    const char* molecule;
    std::int32_t mult;
    bool frozenCore;
  } cases[] = {{"water", 1, true}, {"water", 1, false}, {"hydroxyl", 2, true}, {"methylene", 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.molecule) + (c.frozenCore ? " FC" : " FU"));
    const TestMolecule m = molecule(c.molecule);
    const Basis b = scf_test::basisFor(m, "6-31G*");
    const Mp2Run direct = runMp2({c.molecule, "6-31G*", 0, c.mult, c.frozenCore});
    ASSERT_EQ(direct.mp2.status, 0);
    const Store s = storeOf(m, b.get());
    const ElectronCounts ec = electronCounts(static_cast<std::int32_t>(m.z.size()), m.z.data(), 0, c.mult, 2);
    const std::int32_t nfc = c.frozenCore ? nfrozen(static_cast<std::int32_t>(m.z.size()), m.z.data()) : 0;
    const bool open = c.mult > 1;
    const Incore r = incore(s, direct.scf, open, nfc, ec.nalpha, open ? ec.nbeta : 0);
    ASSERT_GE(r.status, 0);
    EXPECT_NEAR(r.e2, direct.mp2.correlation, 1e-9);
    if (c.mult == 1) {
      // The square store gives the same energy as the packed one.
      const Incore sq = incore(s, direct.scf, false, nfc, ec.nalpha, 0, false);
      EXPECT_NEAR(sq.e2, r.e2, 1e-12);
      // Identical orbitals as an open shell: the three spin cases add up to the closed shell.
      const Incore os = incore(s, direct.scf, true, nfc, ec.nalpha, ec.nalpha);
      EXPECT_NEAR(os.e2, r.e2, 1e-10);
    }
  }
}

TEST(IncoreMp2, ShortageReportsOneAndAHalfTimesTheShortfall) {
  const TestMolecule m = molecule("water");
  const Basis b = scf_test::basisFor(m, "STO-3G");
  const Mp2Run run = runMp2({"water", "STO-3G", 0, 1, true});
  const Store s = storeOf(m, b.get());
  struct Case {
    std::int64_t shortBy;
    const char* line;
  } cases[] = {{1, "  MP2 calculation requires          1 additional doublewords to continue"},
               {3, "  MP2 calculation requires          4 additional doublewords to continue"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shortBy);
    const Incore r = incore(s, run.scf, false, 1, 5, 0, true, c.shortBy);
    EXPECT_EQ(r.status, kIncoreMp2Shortage);
    EXPECT_EQ(r.e2, 0.0);
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[1], c.line);
  }
  // Print level 0 keeps the shortage line, drops the closing one.
  EXPECT_EQ(incore(s, run.scf, false, 1, 5, 0, true, 1, 0).lines.size(), 3u);
  EXPECT_TRUE(incore(s, run.scf, false, 1, 5, 0, true, -1, 0).lines.empty());
}

TEST(IncoreMp2, ClosingLineFollowsTheFrozenCoreCount) {
  const TestMolecule m = molecule("water");
  const Basis b = scf_test::basisFor(m, "STO-3G");
  const Mp2Run run = runMp2({"water", "STO-3G", 0, 1, true});
  const Store s = storeOf(m, b.get());
  const Incore fc = incore(s, run.scf, false, 1, 5, 0);
  const Incore fu = incore(s, run.scf, false, 0, 5, 0);
  ASSERT_EQ(fc.lines.size(), 1u);
  ASSERT_EQ(fu.lines.size(), 1u);
  EXPECT_EQ(fc.lines[0], "  Frozen-core MP2 energy correction computed");
  EXPECT_EQ(fu.lines[0], "  Full MP2 energy correction computed");
  EXPECT_NE(fc.e2, fu.e2);
}

}  // namespace
