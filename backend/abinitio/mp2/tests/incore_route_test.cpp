// The in-core route of the MP2 step (an in-core memory model): the in-core SCF's store mixed back
// and mp2drv over it give psi4's energies, the direct energies and the density step's corrections
// on the same orbitals, pure D shells included, and scfmp2 takes it for an in-core request.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>
#include <vector>

#include "mp2_test_support.h"
#include "psi4_mp2_reference.h"
#include "qv/mp2/incore_mp2.h"

using qv::chem::MoleculeView;
using qv::mp2::kIncoreMp2Shortage;
using qv::mp2::Mp2Outcome;
using qv::mp2::Mp2Request;
using qv::scf::ScfResult;

using namespace qv;
using namespace qv::mp2_test;

namespace {

constexpr std::int32_t kIncoreModel = 3;


struct Step {
  Mp2Outcome out;
  std::vector<double> first, second;
};

// The MP2 step (level 1) or the density step (level 2) on the orbitals of run, by either route.
Step stepOn(const Mp2Case& c, Mp2Run& run, std::int32_t memoryModel, std::int32_t level) {
  const TestMolecule m = molecule(c.molecule);
  const Basis b = scf_test::basisFor(m, c.basis);
  std::vector<double> grad(3 * m.z.size());
  const ScfResult result{run.scf.energy, run.scf.ealpha.data(), run.scf.calpha.data(), run.scf.ebeta.data(),
                         run.scf.cbeta.data(), grad.data(), 0, {}};
  const MoleculeView mol{static_cast<std::int32_t>(m.z.size()), m.z.data(), m.xyz.data()};
  Mp2Request req;
  req.level = level;
  req.allElectrons = !c.frozenCore;
  req.memoryModel = memoryModel;
  const std::int64_t n = b.get().nbf, o = n * (n + 1) / 2;
  Step s{{}, std::vector<double>(o, 0.0), std::vector<double>(o, 0.0)};
  std::vector<double> work(c.words);
  const std::int32_t kind = c.scfKind >= 0 ? c.scfKind : (c.mult > 1 ? 1 : 0);
  s.out = level == 2 ? mp2DensityStage(req, mol, b.get(), c.charge, c.mult, kind, result, work.data(), c.words,
                                       s.first.data(), s.second.data())
                     : mp2Stage(req, mol, b.get(), c.charge, c.mult, kind, result, work.data(), c.words);
  return s;
}

class IncoreMp2Psi4 : public ::testing::TestWithParam<Reference> {};

TEST_P(IncoreMp2Psi4, EnergiesAgreeWithPsi4) {
  const Reference& c = GetParam();
  const Mp2Case mc{c.molecule, c.basis, c.charge, c.mult, c.frozenCore};
  Mp2Run run = runMp2(mc);
  ASSERT_EQ(run.scf.status, 0);
  const Step s = stepOn(mc, run, kIncoreModel, 1);
  ASSERT_EQ(s.out.status, 0);
  EXPECT_NEAR(run.scf.energy + s.out.correlation, c.emp2, hfTolerance(c));
  EXPECT_NEAR(s.out.correlation, c.emp2 - c.ehf, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Table, IncoreMp2Psi4, ::testing::ValuesIn(kPsi4), caseName);

// Same orbitals, both routes: energies to 1e-9; the density step's corrections of the in-core
// route equal those of the store built from the direct pass (Cartesian shells, which it covers).
TEST(IncoreMp2Route, EqualsTheDirectRouteOnTheSameOrbitals) {
  const Mp2Case cases[] = {
      {"water", "6-31G*", 0, 1, true},      {"water", "6-311G**", 0, 1, false}, {"hydroxyl", "6-31G*", 0, 2, true},
      {"methylene", "6-31G*", 0, 3, false}, {"ammonia", "6-31G*", 0, 1, false},
  };
  for (const Mp2Case& c : cases) {
    SCOPED_TRACE(c.molecule + " " + c.basis + (c.frozenCore ? " FC" : " FU"));
    Mp2Run run = runMp2(c);
    ASSERT_EQ(run.mp2.status, 0);
    const Step incore = stepOn(c, run, kIncoreModel, 1);
    ASSERT_EQ(incore.out.status, 0);
    EXPECT_LT(incore.out.correlation, -0.05);
    EXPECT_NEAR(incore.out.correlation, run.mp2.correlation, 1e-9);
    if (c.basis == "6-311G**") continue;
    const Step dd = stepOn(c, run, 1, 2), di = stepOn(c, run, kIncoreModel, 2);
    ASSERT_EQ(dd.out.status, 0);
    ASSERT_EQ(di.out.status, 0);
    EXPECT_NEAR(di.out.correlation, run.mp2.correlation, 1e-9);
    double largest = 0.0;
    for (std::size_t k = 0; k < dd.first.size(); ++k) {
      EXPECT_NEAR(di.first[k], dd.first[k], 1e-9) << k;
      EXPECT_NEAR(di.second[k], dd.second[k], 1e-9) << k;
      largest = std::max(largest, std::abs(di.first[k]));
    }
    EXPECT_GT(largest, 1e-3);
  }
}

// Pure D shells, which the direct pass's store does not cover: the in-core density step runs, its
// energy is the direct one, and identical orbitals as an open shell split the closed-shell
// correction into equal halves per spin.
TEST(IncoreMp2Route, DensityStepCoversPureDShells) {
  for (const bool fc : {true, false}) {
    SCOPED_TRACE(fc ? "FC" : "FU");
    Mp2Case c{"water", "6-311G**", 0, 1, fc};
    Mp2Run run = runMp2(c);
    ASSERT_EQ(run.mp2.status, 0);
    const Step closed = stepOn(c, run, kIncoreModel, 2);
    ASSERT_EQ(closed.out.status, 0);
    EXPECT_NEAR(closed.out.correlation, run.mp2.correlation, 1e-9);
    c.scfKind = 1;
    const Step open = stepOn(c, run, kIncoreModel, 2);
    ASSERT_EQ(open.out.status, 0);
    EXPECT_NEAR(open.out.correlation, run.mp2.correlation, 1e-10);
    double largest = 0.0;
    for (std::size_t k = 0; k < closed.first.size(); ++k) {
      EXPECT_NEAR(open.first[k] + open.second[k], closed.first[k], 1e-10) << k;
      EXPECT_NEAR(open.first[k], open.second[k], 1e-10) << k;
      largest = std::max(largest, std::abs(closed.first[k]));
    }
    EXPECT_GT(largest, 1e-3);
  }
}

// Too little work for the in-core passes: mp2drv's line, the shortage line, status
// -1 and nothing written.
TEST(IncoreMp2Route, StoreBeyondTheWorkIsAShortage) {
  Mp2Case c{"water", "6-31G*", 0, 1, true};
  Mp2Run run = runMp2(c);
  c.words = 100;
  for (const std::int32_t level : {1, 2}) {
    SCOPED_TRACE(level);
    Step s;
    const scf_test::Printed p = scf_test::printedBy([&] { s = stepOn(c, run, kIncoreModel, level); });
    EXPECT_EQ(s.out.status, kIncoreMp2Shortage);
    EXPECT_EQ(s.out.correlation, 0.0);
    EXPECT_EQ(s.first, std::vector<double>(s.first.size(), 0.0));
    ASSERT_GE(p.lines.size(), 6u);
    EXPECT_EQ(p.lines[1].rfind("  MP2 calculation requires ", 0), 0u);
    EXPECT_EQ(p.lines[4], "  ***ERROR*** Not enough memory to carry out MP2 request");
  }
}

}  // namespace
