// Types and formal charges of the whole MMFF94 validation suite, in both bond representations:
// types against RDKit's GetMMFFAtomType (the fixture's reference column; 0 where RDKit cannot read
// the molecule), the net formal charge against the sum of the suite's partial charges (its
// formal-charge files leave out some charged centres, pyridinium nitrogens among them). A free
// metal ion is given as a type hint from its charge, as a user gives it.
#include "suite_fixture.h"

#include "qv/typing/param_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

using namespace qv;

namespace {

class SuiteTyping : public ::testing::TestWithParam<const char*> {};

TEST_P(SuiteTyping, TypesAndNetFormalChargeMatchTheReferences) {
  ASSERT_TRUE(suite::loadTypeSections());
  const std::vector<suite::Molecule> mols = suite::load(GetParam());
  ASSERT_GT(mols.size(), 500u);
  std::ostringstream bad;
  int badMolecules = 0;
  for (const suite::Molecule& m : mols) {
    const suite::Typed t = suite::type(m.z, m.xyz, m.bonds, 0, suite::ionHints(m));
    std::ostringstream why;
    if (t.status != 0) why << " status " << t.status;
    double net = 0, refNet = 0;
    for (std::size_t i = 0; i < m.z.size(); ++i) {
      net += t.formal[i];
      refNet += m.charge[i];
      if (m.refType[i] != 0 && m.refType[i] != t.types[i])
        why << " atom " << i + 1 << " type " << t.types[i] << " (" << std::string(&t.names[8 * i], 8).c_str() << ") not "
            << m.refType[i];
    }
    if (std::fabs(net - refNet) > 2e-3) why << " net formal charge " << net << " not " << refNet;
    if (!why.str().empty()) {
      ++badMolecules;
      bad << m.name << ":" << why.str() << "\n";
    }
  }
  EXPECT_EQ(badMolecules, 0) << bad.str();
}

INSTANTIATE_TEST_SUITE_P(BothForms, SuiteTyping, ::testing::Values("hypervalent", "dative"));

}  // namespace
