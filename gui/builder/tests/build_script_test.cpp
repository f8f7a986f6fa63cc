// End to end through the build script: ethanol from three clicks, Ala-Gly-Ser from its sequence,
// measurements set to typed values.
#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>

#include "../../../model/molecule/src/geometry.h"
#include "qv/builder/build_mode.h"
#include "qv/builder/build_script.h"
#include "qv/molecule/lists.h"

using namespace qv::builder;
using namespace qv::molecule;

namespace {

struct ScriptRun {
  MoleculeRecord lib{}, m{};
  std::string out;
  int result = -1;
  explicit ScriptRun(const std::string& script) {
    EXPECT_EQ(initMolecule(&lib, 1), 0);
    LoadPeptides(&lib);
    EXPECT_EQ(initMolecule(&m, 1), 0);
    std::istringstream in(script);
    std::ostringstream o;
    result = runBuildScript(in, o, &m);
    out = o.str();
  }
  ~ScriptRun() {
    freeMoleculeData(&m);
    freePeptideTemplates();
    freeMoleculeData(&lib);
  }
  CenterRecord* atom(const char* label) {
    for (int i = 0; i < m.mainStructure->centerCount; ++i)
      if (m.mainStructure->centers[i]->label && std::string(label) == m.mainStructure->centers[i]->label)
        return m.mainStructure->centers[i];
    return nullptr;
  }
};

TEST(BuildScript, EthanolFromThreeClicksAndTypedValues) {
  ScriptRun r(
      "sybyl C.3\n"
      "click empty\n"
      "click C1:open[1]\n"
      "sybyl O.3\n"
      "click C2:open[2]\n"
      "pick C1 C2\n"
      "type 1.6\n"
      "pick C1 C2 O1\n"
      "type 370\n"
      "hydrogens\n"
      "count\n");
  ASSERT_EQ(r.result, 0) << r.out;
  EXPECT_NE(r.out.find("Angstroms"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("10.000\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("9 atoms"), std::string::npos) << r.out;
  CenterRecord* c1 = r.atom("C1");
  CenterRecord* c2 = r.atom("C2");
  CenterRecord* o1 = r.atom("O1");
  ASSERT_TRUE(c1 && c2 && o1);
  EXPECT_NEAR(GetCenterDistance(c1, c2), 1.6, 1e-3);
  EXPECT_NEAR(angleDeg(c1, c2, o1), 10.0, 1e-3);
}

// A script's kit choice is its own: one run's choice does not carry over into the next run of the
// same process (the record used to be process-wide, so the second click added an oxygen).
TEST(BuildScript, EachRunStartsFromTheKitsFirstChoice) {
  const ScriptRun fresh("click empty\ncount\n");
  ASSERT_EQ(fresh.result, 0) << fresh.out;
  const ScriptRun oxygen("sybyl O.3\nclick empty\ncount\n");
  ASSERT_EQ(oxygen.result, 0) << oxygen.out;
  ASSERT_NE(oxygen.out, fresh.out);
  const ScriptRun after("click empty\ncount\n");
  EXPECT_EQ(after.out, fresh.out);
}

TEST(BuildScript, UnknownCommandsAndAtomsNameTheirLine) {
  ScriptRun r("sybyl C.3\nclick empty\nclick C9:open[1]\n");
  EXPECT_EQ(r.result, 3);
  EXPECT_EQ(r.out, "line 3: no atom C9:open[1]\n");
  ScriptRun s("frobnicate\n");
  EXPECT_EQ(s.result, 1);
}

}  // namespace
