// Direct MP2 energies against psi4 (our basis exported to psi4), closed and open shells, frozen
// core and all electrons; the cases without a correlated pair; the open-shell driver on a closed
// shell.
#include <gtest/gtest.h>

#include <cctype>
#include <ostream>
#include <string>
#include <utility>

#include "mp2_test_support.h"
#include "psi4_mp2_reference.h"

using namespace qv;
using namespace qv::mp2_test;

namespace {

class DirectMp2Psi4 : public ::testing::TestWithParam<Reference> {};

TEST_P(DirectMp2Psi4, EnergiesAgreeWithPsi4) {
  const Reference& c = GetParam();
  const Mp2Run r = runMp2({c.molecule, c.basis, c.charge, c.mult, c.frozenCore});
  ASSERT_EQ(r.scf.status, 0);
  ASSERT_EQ(r.mp2.status, 0);
  const double tolerance = hfTolerance(c);
  EXPECT_NEAR(r.scf.energy, c.ehf, tolerance);
  EXPECT_NEAR(r.scf.energy + r.mp2.correlation, c.emp2, tolerance);
  EXPECT_NEAR(r.mp2.correlation, c.emp2 - c.ehf, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(Table, DirectMp2Psi4, ::testing::ValuesIn(kPsi4), caseName);

// Without a correlated pair there is nothing to add, and nothing is short either.
TEST(DirectMp2Energy, NoCorrelatedPairGivesZeroAndSuccess) {
  const Mp2Case cases[] = {
      {"hydrogen", "6-31G**", 0, 2, false},  // one alpha electron
      {"lithium", "6-31G*", 1, 1, true},     // Li+: the only orbital is frozen
      {"lithium", "6-31G*", 0, 2, true},     // Li: one correlated alpha orbital, no beta
      {"helium", "STO-3G", 0, 1, false},     // no virtual orbital
  };
  for (const Mp2Case& c : cases) {
    SCOPED_TRACE(c.molecule + " " + c.basis);
    const Mp2Run r = runMp2(c);
    ASSERT_EQ(r.scf.status, 0);
    EXPECT_EQ(r.mp2.status, 0);
    EXPECT_EQ(r.mp2.correlation, 0.0);
  }
}

TEST(DirectMp2Energy, OpenShellDriverEqualsClosedShellDriverOnAClosedShell) {
  // Cartesian and pure d, all electrons and frozen core.
  const std::pair<const char*, bool> cases[] = {{"6-31G*", false}, {"6-311G**", true}};
  for (const auto& [basis, fc] : cases) {
    SCOPED_TRACE(std::string(basis) + (fc ? " FC" : " FU"));
    Mp2Case c{"water", basis, 0, 1, fc};
    const Mp2Run closed = runMp2(c);
    c.scfKind = 1;
    const Mp2Run open = runMp2(c);
    ASSERT_EQ(closed.mp2.status, 0);
    ASSERT_EQ(open.mp2.status, 0);
    EXPECT_LT(closed.mp2.correlation, -0.1);
    EXPECT_NEAR(open.mp2.correlation, closed.mp2.correlation, 1e-10);
  }
}

}  // namespace
