// The hooks: numerical-basis molecules are served here, the others pass to the hooks before.
#include <gtest/gtest.h>

#include "qv/graphics/numerical/engines.h"
#include "qv/graphics/run.h"

namespace qv::graphics::numerical {
namespace {

TEST(NumericalEngines, OtherMoleculesGoToTheHooksBefore) {
  Engines e;
  int called = 0;
  e.gridMO = [&](GraphicsRun&, GraphRequest&, int, GraphObject&) { return ++called, 0; };
  installNumericalEngines(e);
  GraphicsRun run;
  run.molecules.push_back(std::make_unique<GraphMolecule>());
  GraphRequest r;
  r.terms.resize(1);
  GraphObject o;
  EXPECT_EQ(e.gridMO(run, r, 0, o), 0);
  EXPECT_EQ(called, 1);
  EXPECT_TRUE(e.numericalSetup);
}

}  // namespace
}  // namespace qv::graphics::numerical
