// Starting calculations by mode, the wrapper's isomer check and dynamics refusal.
#include "qv/mmdriver/mm_entry.h"

#include "mm_output.h"
#include "quadratic_services.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/mm_sanity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

using qv::mmdriver::destroy_hold;
using qv::mmdriver::finishMmMinimize;
using qv::mmdriver::MmRunOutputs;
using qv::mmdriver::startMmMinimize;
using qv::mmdriver::startMmMinimize2;
using qv::mm::checkMmSanity;
using qv::mm::createMmMolecule;
using qv::mm::MmCalcData;
using qv::mm::MmMoleculePtr;

namespace {

// Moves atoms to a fixed target geometry when asked to minimise.
struct Mover : mmtest::QuadraticServices {
  // Must hold at least nVar values before a run that reaches the minimiser, because the copy below
  // does not check its length. The tests that expect a refusal leave it empty.
  std::vector<double> target;
  std::int32_t minimiseTruncatedNewton(std::int32_t nVar, double* x, std::int32_t, MmCalcData*) override {
    // One call puts every variable at its target and reports success, whatever the gradient or
    // tolerances are, so the test decides the final geometry exactly.
    std::copy(target.begin(), target.begin() + nVar, x);
    return 0;
  }
};

// trans-2-butene carbons only, along the chain (C1-C2=C3-C4) plus one hydrogen on C2 and C3.
MmMoleculePtr butene(const char* keys) {
  std::int32_t status = 0;
  MmMoleculePtr m(createMmMolecule(6, 0, "", &status));
  // All atoms lie in the plane z = 0, and C1 (y = 1.2) and C4 (y = -1.2) sit on opposite sides of
  // the C2=C3 bond. The flip test depends on these signs.
  const double xyz[6][3] = {{-1.9, 1.2, 0}, {-0.67, 0.35, 0}, {0.67, -0.35, 0},
                            {1.9, -1.2, 0}, {-0.7, -0.7, 0},  {0.7, 0.7, 0}};
  const int z[6] = {6, 6, 6, 6, 1, 1};
  for (int i = 0; i < 6; ++i) setMmAtom(m.get(), i + 1, z[i], nullptr, nullptr, xyz[i], 0);
  setMmBond(m.get(), 1, 2, 1);
  // The bond order 2 makes this the double bond, the one about which cis and trans differ.
  setMmBond(m.get(), 2, 3, 2);
  setMmBond(m.get(), 3, 4, 1);
  setMmBond(m.get(), 2, 5, 1);
  setMmBond(m.get(), 3, 6, 1);
  setMmKeys(m.get(), keys);
  return m;
}

struct Field {
  Mover q;
  Field() {
    // Six atoms with three coordinates each give 18 variables, hence an 18 by 18 matrix and a
    // vector of 18. With both all zero the quadratic field favours no geometry, and Mover's target
    // alone decides where the atoms end.
    q.A.assign(18 * 18, 0.0);
    q.b.assign(18, 0.0);
  }
};

TEST(MmEntry, UnknownModesWriteNothing) {
  Field s;
  auto m = butene("");
  std::int32_t* step = nullptr;
  // Mode 4 is refused with -1 before any output pointer is written, so step keeps the null it was
  // given.
  EXPECT_EQ(startMmMinimize(s.q, m.get(), 4, &step, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            -1);
  EXPECT_EQ(step, nullptr);
  // A child that cannot be started is refused the same way.
  const char* saved = std::getenv("QUOR_MECHANICS");
  // The value is copied before setenv, which may invalidate the pointer getenv returned. After
  // that, saved is only compared with null.
  const std::string keep = saved ? saved : "";
  setenv("QUOR_MECHANICS", "/nonexistent-dir", 1);
  EXPECT_EQ(startMmMinimize(s.q, m.get(), 1, &step, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            -1);
  EXPECT_EQ(step, nullptr);
  // An unset variable is removed again rather than set to an empty string, since the two are
  // different states for later tests in this process. The checks above are EXPECT, not ASSERT, so
  // a failure still reaches this restore.
  if (saved)
    setenv("QUOR_MECHANICS", keep.c_str(), 1);
  else
    unsetenv("QUOR_MECHANICS");
}

TEST(MmEntry, DynamicsIsRefusedWith99) {
  Field s;
  auto m = butene("DYNAMICS");
  mmtest::CaptureOutput out;
  // Mode 8 itself is accepted, as the tests below show; the DYNAMICS keyword causes the 99.
  // Passing null for every output is allowed.
  EXPECT_EQ(startMmMinimize(s.q, m.get(), 8, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            99);
  EXPECT_NE(out.text().find(" Dynamics not implemented in this product.\n"), std::string::npos);
  EXPECT_GT(m->cpuTime, -1.0);
  // Finishing must also succeed after a refused run, so a caller can use the same closing call on
  // both paths.
  EXPECT_EQ(finishMmMinimize(m.get()), 0);
}

TEST(MmEntry, PlanarFlipTurnsSuccessInto21) {
  Field s;
  auto m = butene("OPT NOSYMTRY ISOMERCHECK PRINTLEV=1");
  ASSERT_EQ(checkMmSanity(m.get()), 0);
  // The minimiser puts C4 on the same side as C1: cis.
  s.q.target.assign(m->coords.begin(), m->coords.begin() + 18);
  // Index 10 is 3 * 3 + 1, the y coordinate of the fourth atom. It goes from -1.2 to 1.2, the side
  // of C1, while the other 17 values stay as they were.
  s.q.target[10] = 1.2;
  mmtest::CaptureOutput out;
  double* energy = nullptr;
  // The minimiser itself returned 0; the 21 comes from the isomer comparison made after it.
  EXPECT_EQ(startMmMinimize(s.q, m.get(), 8, nullptr, nullptr, &energy, nullptr, nullptr, nullptr, nullptr),
            21);
  EXPECT_EQ(energy, &m->publishedEnergy);
  EXPECT_NE(out.text().find("Planar Atom 2 has flipped\n"), std::string::npos) << out.text();
  // The flipped run leaves 11 here, where the unchanged run in the next test leaves 10.
  EXPECT_EQ(m->isomerPrint[1], 11);
}

TEST(MmEntry, UnchangedIsomerStaysSuccessful) {
  Field s;
  auto m = butene("OPT NOSYMTRY ISOMERCHECK PRINTLEV=1");
  ASSERT_EQ(checkMmSanity(m.get()), 0);
  // The target is the starting geometry, so the minimiser writes back the same coordinates and the
  // isomer check has nothing to report.
  s.q.target.assign(m->coords.begin(), m->coords.begin() + 18);
  EXPECT_EQ(startMmMinimize(s.q, m.get(), 8, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            0);
  EXPECT_EQ(m->isomerPrint[1], 10);
  destroy_hold(m.get());
  EXPECT_FALSE(m->calcData);
}

// The record of a started run points into the molecule; a refused mode leaves it as it was, and
// the optimiser buffers come only when asked for.
TEST(MmEntry, TheOutputRecordPointsIntoTheMolecule) {
  Field s;
  auto m = butene("OPT NOSYMTRY PRINTLEV=0");
  ASSERT_EQ(checkMmSanity(m.get()), 0);
  s.q.target.assign(m->coords.begin(), m->coords.begin() + 18);
  MmRunOutputs refused;
  EXPECT_EQ(startMmMinimize2(s.q, m.get(), 4, &refused), -1);
  EXPECT_EQ(refused.step, nullptr);
  EXPECT_EQ(refused.aux, nullptr);
  MmRunOutputs out;
  ASSERT_EQ(startMmMinimize2(s.q, m.get(), 8, &out), 0);
  // These are addresses of the molecule's own fields, not copies: the caller frees none of them
  // and must not use them after the molecule is gone.
  EXPECT_EQ(out.step, &m->publishedStep);
  EXPECT_EQ(out.status, &m->runStatus);
  EXPECT_EQ(out.energy, &m->publishedEnergy);
  EXPECT_EQ(out.gradNorm, &m->publishedGradNorm);
  EXPECT_EQ(out.orientation, m->orientation);
  EXPECT_EQ(out.aux, &m->auxResult);
  EXPECT_EQ(out.hessian, nullptr);
  EXPECT_EQ(out.bufferA, nullptr);
  EXPECT_TRUE(m->optBufferA.empty());
  EXPECT_EQ(out.checkpointCount, 0);
  EXPECT_EQ(out.frames, nullptr);
  EXPECT_EQ(finishMmMinimize(m.get()), 0);
  MmRunOutputs buffers;
  // The record carries input as well as output, so this request has to be set before the start
  // call.
  buffers.wantOptimiserBuffers = true;
  ASSERT_EQ(startMmMinimize2(s.q, m.get(), 0, &buffers), 0);
  // One value per coordinate, 6 * 3. The size is asserted first because two null pointers would
  // also compare equal below if the buffer were empty.
  ASSERT_EQ(m->optBufferA.size(), 18u);
  EXPECT_EQ(buffers.bufferA, m->optBufferA.data());
  EXPECT_EQ(buffers.bufferB, m->optBufferB.data());
}

}  // namespace
