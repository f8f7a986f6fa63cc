// The final solvation pass of a run.
#include "qv/mmdriver/final_pass.h"

#include "mm_output.h"
#include "quadratic_services.h"
#include "qv/mmdriver/mm_driver.h"
#include "qv/mm/mm_calc_data.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/mm_options.h"
#include "qv/mm/mm_sanity.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using namespace qv;
using qv::mmdriver::doMinimize;
using qv::mmdriver::singlePtCorrection;
using qv::mmdriver::testConstraints;
using qv::mm::checkMmSanity;
using qv::mm::createMmMolecule;
using qv::mm::MmCalcData;
using qv::mm::MmConstraint;
using qv::mm::MmMoleculePtr;
using qv::mm::RUN_OPTIMIZE;
using qv::mm::setMmKeys;
using qv::mm::solvModel;

// A constant energy of 5, with a solvation term of -3 added whenever a solvation model is on.
struct Solvating : mmtest::QuadraticServices {
  std::int32_t solvatedEvaluations = 0;
  std::int32_t energyAndGradient(std::int32_t nVar, const double* x, double* comps, double* g,
                                 std::int32_t request, MmCalcData* d) override {
    mmtest::QuadraticServices::energyAndGradient(nVar, x, comps, g, request, d);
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
    EXPECT_EQ(doMinimize(s, m.get()), 0) << c.keys;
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
    EXPECT_NE(out.text().find(" Solvation energy  -12.55200 kJ/mol\n Combined energy     8.36800 kJ/mol\n"),
              std::string::npos)
        << out.text();
  }
  // Without a post-solvation model nothing is evaluated again.
  s.solvatedEvaluations = 0;
  MmMoleculePtr m = twoAtoms("SOPT NOMOVE");
  ASSERT_EQ(setMmKeys(m.get(), "POSTSOLVENT=NONE"), 0);
  std::int32_t state = 0;
  EXPECT_EQ(doMinimize(s, m.get()), 0);
  EXPECT_EQ(s.solvatedEvaluations, 0);
  EXPECT_DOUBLE_EQ(m->calcData->energy[31], 0);
  EXPECT_EQ(singlePtCorrection(s, m.get(), state), 0);
  EXPECT_EQ(state, 0);
}

}  // namespace

namespace {

// Four atoms in a plane: C1 (0,0,0), O2 (1.2,0,0), C3 (1.2,1.5,0), O4 (2.4,1.5,0.3).
MmMoleculePtr fourAtoms() {
  std::int32_t status = 0;
  MmMoleculePtr m(createMmMolecule(4, 8, "OPT PRINTLEV=1", &status));
  const double xyz[4][3] = {{0, 0, 0}, {1.2, 0, 0}, {1.2, 1.5, 0}, {2.4, 1.5, 0.3}};
  const int z[4] = {6, 8, 6, 8};
  for (int i = 0; i < 4; ++i) setMmAtom(m.get(), i + 1, z[i], nullptr, nullptr, xyz[i], 0);
  setMmCons(m.get(), 1, 2, 0, 0, 1.0, 1);    // 1.2 against 1.0, the program's constant
  setMmCons(m.get(), 3, 4, 0, 0, 1.0, 1);    // misses too, with the user's constant
  setMmCons(m.get(), 1, 3, 0, 0, 5.0, 6);    // an upper bound it keeps
  setMmCons(m.get(), 1, 2, 3, 0, 100.0, 2);  // 90 degrees against 100
  setMmCons(m.get(), 1, 2, 3, 4, 120.0, 3);  // a dihedral far from its goal
  setMmCons(m.get(), 1, 2, 3, 4, 0.0, 4);    // printed only
  setMmCons(m.get(), 1, 2, 0, 0, 1.0, 9);    // no such kind
  m->constraints[1].value2 = 100;
  m->pinCount = 2;
  m->pinAtoms = {3, 0};
  m->pins.resize(2);
  m->pins[0] = {2.4, 1.5, 1.3, 0.5, 0, 0};  // O4 is 1.0 from it: outside the radius
  m->pins[1] = {0.1, 0, 0, 0.5, 0, 0};      // C1 is inside
  return m;
}

TEST(ConstraintReport, FailingItemsWithTheProgramsConstantsAreTightenedByLevel) {
  MmMoleculePtr m = fourAtoms();
  std::int32_t unsatisfied = -1, moved = -1;
  {
    // The starting report prints every item and tightens nothing.
    mmtest::CaptureOutput out;
    EXPECT_EQ(testConstraints(m.get(), 0, 0, 0, -99, 7, 7, &unsatisfied, &moved), 1);
    EXPECT_NE(out.text().find("  Original constrain values:\n"), std::string::npos);
    EXPECT_NE(out.text().find("    Bond length: C1   O2              r  =    1.2000 (   1.0000)\n"),
              std::string::npos)
        << out.text();
    EXPECT_NE(out.text().find("    NOE distance C1   C3              r  =    1.9209 (<  5.0000)\n"),
              std::string::npos)
        << out.text();
    EXPECT_NE(out.text().find("    Bond angle : C1   O2   C3         th =   90.000  ( 100.000 )  *\n"),
              std::string::npos)
        << out.text();
    EXPECT_NE(out.text().find("Warning: unknown constraint type in printout [9]\n"), std::string::npos);
    EXPECT_NE(out.text().find("    9 Constraints\n"), std::string::npos);
    for (const MmConstraint& c : m->constraints) EXPECT_LE(c.value2, 100.0);
    EXPECT_DOUBLE_EQ(m->constraints[0].value2, 0);
    EXPECT_DOUBLE_EQ(m->pins[0].spare1, 0);
  }
  // Level 0 (P = 10): the first failing distance and the pin are tightened; the user's constant
  // stays; the angle and the dihedral fail after another item failed, so they wait.
  EXPECT_EQ(testConstraints(m.get(), 0, 7, 0, 0, 7, 7, &unsatisfied, &moved), 1);
  EXPECT_EQ(unsatisfied, 5);
  EXPECT_EQ(moved, 0);
  EXPECT_DOUBLE_EQ(m->constraints[0].value2, -50);
  EXPECT_DOUBLE_EQ(m->constraints[1].value2, 100);
  EXPECT_DOUBLE_EQ(m->constraints[3].value2, 0);
  EXPECT_DOUBLE_EQ(m->constraints[4].value2, 0);
  EXPECT_DOUBLE_EQ(m->pins[0].spare1, -50);
  EXPECT_DOUBLE_EQ(m->pins[1].spare1, 0);
  // Level 2 (P = 1000): the angle too, and the distance again, harder.
  EXPECT_EQ(testConstraints(m.get(), 0, 7, 0, 2, 7, 7, &unsatisfied, &moved), 1);
  EXPECT_DOUBLE_EQ(m->constraints[0].value2, -5000);
  EXPECT_DOUBLE_EQ(m->constraints[3].value2, -2000);
  EXPECT_DOUBLE_EQ(m->constraints[4].value2, 0);
  // Level 4 (P = 1e5): the dihedral's level is reached, but its first atom was tightened twice in
  // this call already (the distance and the angle), so it waits.
  EXPECT_EQ(testConstraints(m.get(), 0, 7, 0, 4, 7, 7, &unsatisfied, &moved), 1);
  EXPECT_DOUBLE_EQ(m->constraints[0].value2, -5e5);
  EXPECT_DOUBLE_EQ(m->constraints[3].value2, -2e5);
  EXPECT_DOUBLE_EQ(m->constraints[4].value2, 0);
}

TEST(ConstraintReport, ThawedTorsionsAreMarkedByStage) {
  struct Stage {
    std::int32_t stage;
    double goal;  // the dihedral is 165.96 degrees
    const char* ending;
    std::int32_t moved;
  };
  const Stage stages[] = {{0, -60, "  Initial\n", 0},
                          {2, -60, "  Relaxed\n", 0},
                          {3, -60, " !Failed!\n", 1},   // 134 degrees off
                          {3, 90, " Distort!\n", 0},    // 76 off
                          {3, 120, "  Removed\n", 0}};  // 46 off
  for (const Stage& s : stages) {
    MmMoleculePtr m = fourAtoms();
    m->constraints[4].value = s.goal;
    m->constraints.resize(5);
    m->consCount = 5;
    m->pinCount = 0;
    m->thawConsCount = 1;
    std::int32_t unsatisfied = -1, moved = -1;
    mmtest::CaptureOutput out;
    testConstraints(m.get(), 0x20000, 7, s.stage, 0, 5, 5, &unsatisfied, &moved);
    const std::string& text = out.text();
    const std::size_t at = text.find("    Dihedral   : C1   O2   C3   O4");
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.substr(text.find(')', at) + 1, std::strlen(s.ending)), s.ending) << s.stage << "\n"
                                                                                    << text;
    EXPECT_EQ(moved, s.moved) << s.stage;
    // Before stage 3 the level is below 0: only the angle, which fails at any level, counts; the
    // temporary torsion never does.
    if (s.stage < 3) {
      EXPECT_EQ(unsatisfied, 1) << s.stage;
    }
  }
}

}  // namespace
