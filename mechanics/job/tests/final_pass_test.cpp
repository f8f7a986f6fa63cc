// The final solvation pass of a run.
#include "qv/mm/final_pass.h"

#include "mm_output.h"
#include "qv/mm/mm_calc_data.h"
#include "qv/mm/mm_driver.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/mm_options.h"
#include "qv/mm/mm_sanity.h"
#include "quadratic_services.h"

#include <gtest/gtest.h>

namespace {

using namespace qv;

// A constant energy of 5, with a solvation term of -3 added whenever a solvation model is on.
struct Solvating : mmtest::QuadraticServices {
  std::int32_t solvatedEvaluations = 0;
  std::int32_t calceg_(std::int32_t nVar, const double* x, double* comps, double* g, std::int32_t request,
                       MmCalcData* d) override {
    mmtest::QuadraticServices::calceg_(nVar, x, comps, g, request, d);
    comps[0] = 5;
    if (solvModel(d->modelFlags) != 0) {
      comps[18] = -3;
      comps[0] += comps[18];
      ++solvatedEvaluations;
    }
    return 0;
  }
};

MmMoleculePtr twoAtoms(const char* keys) {
  std::int32_t status = 0;
  MmMoleculePtr m(createMmMolecule(2, 0, keys, &status));
  const double a[3] = {0, 0, 0}, b[3] = {1.2, 0, 0};
  setMmAtom(m.get(), 1, 6, nullptr, nullptr, a, 0);
  setMmAtom(m.get(), 2, 8, nullptr, nullptr, b, 0);
  return m;
}

TEST(FinalPass, SolvationIsEvaluatedOnceAndMovedOutOfTheTotal) {
  Solvating s;
  s.A.assign(36, 0.0);
  s.b.assign(6, 0.0);
  MmForceFieldServices* kept = setMmServices(&s);
  struct Case {
    const char* keys;
  };
  // The creation line applies POSTSOLVENT=SM50R after the given keys; a later line can turn it off.
  const Case cases[] = {{"OPT NOMOVE PRINTLEV=1 CHECKPOINT=1 MAX_CHECKPOINTS=4"}, {"SOPT NOMOVE PRINTLEV=1"}};
  for (const Case& c : cases) {
    s.solvatedEvaluations = 0;
    MmMoleculePtr m = twoAtoms(c.keys);
    const std::uint32_t run = m->runFlags, model = m->modelFlags;
    ASSERT_EQ(checkMmSanity(m.get()), 0) << c.keys;
    mmtest::CaptureOutput out;
    EXPECT_EQ(doMinimize(m.get()), 0) << c.keys;
    // A run that keeps configurations keeps its own end, not the solvated single point.
    if (m->checkpointEvery > 0) {
      EXPECT_EQ(m->checkpointCount, 1) << c.keys;
    }
    ASSERT_TRUE(m->calcData) << c.keys;
    EXPECT_EQ(s.solvatedEvaluations, 1) << c.keys;
    const double* e = m->calcData->energy;
    EXPECT_DOUBLE_EQ(e[31], -3) << c.keys;
    EXPECT_DOUBLE_EQ(e[18], 0) << c.keys;
    EXPECT_DOUBLE_EQ(e[0], 5) << c.keys;
    EXPECT_DOUBLE_EQ(m->currentEnergy, 5) << c.keys;
    EXPECT_DOUBLE_EQ(m->auxResult, -3) << c.keys;
    // The pass changes no option for good.
    EXPECT_EQ(m->runFlags & RUN_OPTIMIZE, run & RUN_OPTIMIZE) << c.keys;
    EXPECT_EQ(solvModel(m->modelFlags), solvModel(model)) << c.keys;
    // Printed in the user's unit (kJ/mol after the creation line).
    EXPECT_NE(out.text().find(" Solvation energy  -12.55200\n Combined energy     8.36800\n"), std::string::npos)
        << out.text();
  }
  // Without a post-solvation model nothing is evaluated again.
  s.solvatedEvaluations = 0;
  MmMoleculePtr m = twoAtoms("SOPT NOMOVE");
  ASSERT_EQ(setMmKeys(m.get(), "POSTSOLVENT=NONE"), 0);
  std::int32_t state = 0;
  EXPECT_EQ(doMinimize(m.get()), 0);
  EXPECT_EQ(s.solvatedEvaluations, 0);
  EXPECT_DOUBLE_EQ(m->calcData->energy[31], 0);
  EXPECT_EQ(singlePtCorrection(m.get(), state), 0);
  EXPECT_EQ(state, 0);
  setMmServices(kept);
}

}  // namespace
