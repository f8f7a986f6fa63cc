/*
 * Runs the set-up validation over tables of cases: valence electrons by atomic number, charge and
 * multiplicity text against the electron count, and elements against the chosen basis or
 * semi-empirical method. For the set-up tests TestMolecule supplies the atoms and hf or semi the
 * NewSetup; CheckMoleculeSetup or CheckElements then answers with an accepted flag, a message and
 * an informative text. The checks take their parameter directory from the macro QV_PARAMS_DIR,
 * which the build has to define.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv/calc/checks.h"

using qv::molecule::MoleculeRecord;

using namespace qv;
using namespace qv::calc;

namespace {

// A molecule of the given atomic numbers.
struct TestMolecule {
  // Filled by the constructor and freed by the destructor, so the data is released even when a
  // failed ASSERT returns early from a test.
  MoleculeRecord m;
  explicit TestMolecule(std::initializer_list<int> zs) {
    initMolecule(&m, 1);
    double x = 0.0;
    // x grows inside the argument, so {8, 1, 1} lands at x = 1, 2 and 3 and no two atoms coincide.
    // The label is "X" throughout; the element comes from z.
    for (int z : zs) insertAtom(&m, "X", z, 0, 0, x += 1.0, 0.0, 0.0);
  }
  ~TestMolecule() { freeMoleculeData(&m); }
};

NewSetup hf(const char* basis) {
  NewSetup s = DefaultNewSetup();
  SetSetupText(s.basisName, basis);
  return s;
}

NewSetup semi(const char* method) {
  NewSetup s = DefaultNewSetup();
  SetSetupText(s.methodFamily, "Semi-Empirical");
  SetSetupText(s.methodName, method);
  // The default set-up carries a basis, which would otherwise stay beside the semi-empirical
  // method.
  s.basisName[0] = '\0';
  return s;
}

}  // namespace

TEST(ValenceElectrons, TableByGroup) {
  // Up to group 11 the d electrons count: 21 gives 3, 26 gives 8 and 29 gives 11. From group 12
  // they drop out, so 30 gives 2 and 31 gives 3. The rows for 87 and 0 expect 0.
  const struct {
    int z, n;
  } cases[] = {{1, 1},  {2, 2},  {3, 1},  {8, 6},   {10, 8},  {11, 1},  {18, 8},  {19, 1},  {21, 3},  {26, 8},
               {29, 11}, {30, 2}, {31, 3}, {36, 8},  {47, 11}, {48, 2},  {54, 8},  {57, 3},  {58, 2},  {64, 3},
               {70, 2}, {71, 3}, {72, 4}, {78, 10}, {79, 11}, {80, 2},  {82, 4},  {86, 8},  {87, 0},  {0, 0}};
  for (const auto& c : cases) EXPECT_EQ(ValenceElectrons(c.z), c.n) << c.z;
}

TEST(SetupChecks, ChargeMultiplicityAndElectrons) {
  // Water has 8 + 1 + 1 = 10 electrons. Charge 0 leaves an even count, which needs an odd
  // multiplicity; charge 1 leaves 9, which needs an even one. Words and numbers are both read, and
  // a refused "Doublet" is reported as [2].
  TestMolecule water({8, 1, 1});
  const struct {
    const char* charge;
    const char* mult;
    // Holding Option does not lift the parity rule: "Doublet" at charge 0 is still refused.
    bool optionHeld;
    bool accepted;
    const char* message;
  } cases[] = {
      {"0", "1", false, true, ""},
      {"Neutral", "Singlet", false, true, ""},
      {"0", "2", false, false, "The multiplicity value [2] is not valid for \"W\" with a charge value of [0]."},
      {"0", "Doublet", true, false, "The multiplicity value [2] is not valid for \"W\" with a charge value of [0]."},
      {"CATION", "2", false, true, ""},
      {"1", "Doublet", false, true, ""},
      {"-1", "DOUBLET", false, true, ""},
      {"17", "2", false, false, "\"17\" is not a valid charge value for \"W\"."},
      {"16", "1", false, true, ""},
      {"X", "1", false, true, ""},
      {"0", "Quintet", false, false, "\"Quintet\" is not a valid multiplicity value."},
      {"0", "11", false, false, "\"11\" is not a valid multiplicity value."},
      {"0", "3", false, true, ""},
      {"-9", "2", false, true, ""},  // a negative odd electron count never matches the parity
  };
  for (const auto& c : cases) {
    // A new set-up for each case, because an accepted call stores its charge and multiplicity in
    // s.
    NewSetup s = hf("3-21G");
    const SetupCheck r = CheckMoleculeSetup(&water.m, "W", s, c.charge, c.mult, c.optionHeld, QV_PARAMS_DIR);
    EXPECT_EQ(r.accepted, c.accepted) << c.charge << " " << c.mult;
    EXPECT_EQ(r.message, c.message) << c.charge << " " << c.mult;
  }
  // Mechanics does not count electrons.
  NewSetup mm = DefaultNewSetup();
  SetSetupText(mm.methodFamily, "Molecular Mechanics");
  SetSetupText(mm.methodName, "MMFF");
  mm.basisName[0] = '\0';
  EXPECT_TRUE(CheckMoleculeSetup(&water.m, "W", mm, "0", "2", false, QV_PARAMS_DIR).accepted);
  // Accepted values are stored.
  NewSetup s = hf("3-21G");
  ASSERT_TRUE(CheckMoleculeSetup(&water.m, "W", s, "Anion", "Doublet", false, QV_PARAMS_DIR).accepted);
  EXPECT_EQ(s.charge, -1);
  EXPECT_EQ(s.multiplicity, 2);
}

TEST(SetupChecks, ElementsOfTheBasisAndTheSemiEmpiricalParameters) {
  const struct {
    NewSetup setup;
    std::vector<int> atoms;
    bool accepted;
  } cases[] = {
      {hf("3-21G"), {6, 1, 1, 1, 1}, true},
      {hf("3-21G"), {2}, false},     // He: not in our 3-21G
      {hf("3-21G"), {36}, true},
      {hf("STO-3G"), {10}, true},
      {hf("STO-3G"), {39}, false},   // Y
      {hf("STO-3G"), {55}, false},
      {hf("6-31G*"), {19}, false},   // K
      {hf("6-31G**"), {20}, false},  // Ca
      {hf("6-31G*"), {26}, true},
      {hf("6-311G*"), {26}, false},
      {hf("6-311+G**"), {33}, true},
      {hf("CC-PVDZ"), {92}, true},   // a basis the check does not know accepts all
      {semi("AM1"), {6, 1}, true},
      {semi("AM1"), {26}, false},
      {semi("PM3"), {6, 1}, true},
      {semi("MNDO"), {6, 1}, true},
  };
  for (const auto& c : cases) {
    // The constructor wants an initializer_list, which a vector cannot become, so the atoms are
    // inserted one by one.
    TestMolecule m({});
    double x = 0.0;
    for (int z : c.atoms) insertAtom(&m.m, "X", z, 0, 0, x += 1.0, 0.0, 0.0);
    EXPECT_EQ(CheckElements(&m.m, "M", c.setup, QV_PARAMS_DIR).accepted, c.accepted)
        << c.setup.methodName << "/" << c.setup.basisName << " " << c.atoms[0];
  }
  // The messages: one element by name, several by symbol in atomic-number order.
  TestMolecule one({6, 2, 1});
  const SetupCheck a = CheckElements(&one.m, "M", hf("3-21G"), QV_PARAMS_DIR);
  EXPECT_EQ(a.message, "The 3-21G method does not support Helium in molecule \"M\":");
  TestMolecule two({54, 26, 6, 19, 26});
  const SetupCheck b = CheckElements(&two.m, "M", hf("6-31G*"), QV_PARAMS_DIR);
  EXPECT_EQ(b.message, "The 6-31G* method does not support the following elements found in molecule \"M\":");
  // Xe went in first, yet K leads because 19 is below 54. Carbon and iron are supported and stay
  // out, and a blank follows the last symbol too.
  EXPECT_EQ(b.informative, "K Xe ");
  TestMolecule three({92, 26, 19});
  EXPECT_EQ(CheckElements(&three.m, "M", hf("6-311G*"), QV_PARAMS_DIR).informative, "K Fe U ");
  // Standard core potentials lift the check; so does Option in the commit.
  NewSetup ecp = hf("3-21G");
  ecp.wantStdEcp = 1;
  EXPECT_TRUE(CheckElements(&one.m, "M", ecp, QV_PARAMS_DIR).accepted);
  // Two helium atoms give 4 electrons, so charge 0 with multiplicity 1 passes the parity rule and
  // the refusal below can come from the element check alone.
  TestMolecule he2({2, 2});
  NewSetup s = hf("3-21G");
  EXPECT_FALSE(CheckMoleculeSetup(&he2.m, "M", s, "0", "1", false, QV_PARAMS_DIR).accepted);
  EXPECT_TRUE(CheckMoleculeSetup(&he2.m, "M", s, "0", "1", true, QV_PARAMS_DIR).accepted);
}
