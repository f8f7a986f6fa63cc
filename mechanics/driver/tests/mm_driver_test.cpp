// The driver's stages on a stand-in force field: how many stages each scheme runs, with which
// tolerances, the messages between them, constraint-improvement limits, soft kills, and that
// the tolerances come back.
#include "qv/mmdriver/mm_driver.h"

#include "mm_output.h"
#include "quadratic_services.h"
#include "qv/common/signals.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/mm_sanity.h"
#include "qv/mm/read_keys.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

using qv::common::onSigterm;
using qv::mmdriver::doMinimize;
using qv::mmdriver::kResultCompleted;
using qv::mmdriver::kResultFailed;
using qv::mmdriver::kResultSoftKill;
using qv::mmdriver::kResultSybylExtended;
using qv::mm::checkMmSanity;
using qv::mm::createMmMolecule;
using qv::mm::MmCalcData;
using qv::mm::MmForceFieldServices;
using qv::mm::MmMolecule;
using qv::mm::MmMoleculePtr;
using qv::mm::MmOptions;
using qv::mm::mmSoftKillSignal;
using qv::mm::RUN_CONSTRAIN;
using qv::mm::RUN_NOSYMMETRY;
using qv::mm::RUN_OPTIMIZE;
using qv::mm::RUN_USEFROZEN;
using qv::mm::setMmAtom;
using qv::mm::setMmBond;
using qv::mm::setMmCons;
using qv::mm::setMmKeys;

namespace {

// Records each minimisation with the tolerances in force; can fail the build or ask to stop.
struct StageRecorder : mmtest::QuadraticServices {
  struct Stage {
    double distTol, energyTol, gradTol;
    std::int32_t modeA, modeB;
    double farCut;  // the far cut of the pair lists the stage works on
  };
  std::vector<Stage> stages;
  int fillCalls = 0;
  std::int32_t fillStatus = 0;
  std::int32_t fillExtended = 0;
  std::int32_t minimiserStatus = 0;
  bool raiseStop = false;
  std::int32_t fillFF(MmMolecule*, MmCalcData*, std::int32_t* extended) override {
    ++fillCalls;
    *extended = fillExtended;
    return fillStatus;
  }
  std::int32_t minimiseTruncatedNewton(std::int32_t, double*, std::int32_t, MmCalcData* d) override {
    const MmOptions& o = d->mol->opts;
    stages.push_back({o.distTol, o.energyTol, o.gradTol, o.minModeA, o.minModeB, d->mol->cutoffs.cutFar});
    if (raiseStop) std::raise(SIGTERM);
    return minimiserStatus;
  }
};

struct Driver {
  MmMoleculePtr mol;
  StageRecorder q;
  MmForceFieldServices* field = &q;  // the force field the run is given
  explicit Driver(const char* keys, int constraints = 0) {
    std::int32_t status = 0;
    mol.reset(createMmMolecule(3, constraints, "", &status));
    const double xyz[3][3] = {{0, 0, 0}, {0.96, 0, 0}, {-0.24, 0.93, 0}};
    for (int i = 0; i < 3; ++i) setMmAtom(mol.get(), i + 1, i == 0 ? 8 : 1, nullptr, nullptr, xyz[i], 0);
    setMmBond(mol.get(), 1, 2, 1);
    setMmBond(mol.get(), 1, 3, 1);
    setMmKeys(mol.get(), keys);
    q.n = 9;
    q.A.assign(81, 0.0);
    q.b.assign(9, 0.0);
    for (int i = 0; i < 9; ++i) q.A[i * 10] = 1.0;
  }
  std::int32_t run(std::string* output = nullptr) {
    mmtest::CaptureOutput out;
    EXPECT_EQ(checkMmSanity(mol.get()), 0);
    const std::int32_t s = doMinimize(*field, mol.get());
    if (output) *output = out.text();
    return s;
  }
};

TEST(MmDriver, PlainOptimisationIsOneStage) {
  Driver d("OPT NOSYMTRY TOLB=0.001");
  EXPECT_EQ(d.run(), 0);
  ASSERT_EQ(d.q.stages.size(), 1u);
  EXPECT_DOUBLE_EQ(d.q.stages[0].distTol, 0.001);
  EXPECT_TRUE(d.mol->resultFlags & kResultCompleted);
  EXPECT_EQ(d.q.fillCalls, 1);
}

struct SchemeCase {
  const char* keys;
  std::vector<double> distFactors;  // distTol of each stage over the entry value
  std::vector<std::pair<int, int>> modes;
};

TEST(MmDriver, SchemesLoosenThenTightenAndRestoreTolerances) {
  const SchemeCase cases[] = {
      // Above twice MAXSYMATOMS the stepped stages leave the near pairs (and first the 1-4 and
      // touching pairs) out of the factor where the whole Hessian does not fit (here a Coulomb
      // cut-off); up to it, or where it fits, the factor keeps every pair the products use.
      {"OPT NOSYMTRY TOLB=0.001 STEPPED_MIN MAXSYMATOMS=1 FARELECT2=11",
       {500, 8, 3, 1},
       {{6, 3}, {7, 3}, {6, 4}, {6, 5}}},
      {"OPT NOSYMTRY TOLB=0.001 STEPPED_MIN MAXSYMATOMS=1", {500, 8, 3, 1}, {{7, 7}, {7, 7}, {7, 7}, {7, 7}}},
      {"OPT NOSYMTRY TOLB=0.001 STEPPED_MIN", {500, 8, 3, 1}, {{7, 7}, {7, 7}, {7, 7}, {7, 7}}},
      {"OPT NOSYMTRY TOLB=0.001 NO_HUGEHESS", {500, 8, 3, 1}, {{6, 3}, {7, 3}, {7, 3}, {7, 3}}},
  };
  for (const auto& c : cases) {
    Driver d(c.keys);
    EXPECT_EQ(d.run(), 0) << c.keys;
    ASSERT_EQ(d.q.stages.size(), c.distFactors.size()) << c.keys;
    for (std::size_t k = 0; k < c.distFactors.size(); ++k) {
      EXPECT_NEAR(d.q.stages[k].distTol, 0.001 * c.distFactors[k], 1e-12) << c.keys << " stage " << k;
      EXPECT_EQ(d.q.stages[k].modeA, c.modes[k].first) << c.keys << " stage " << k;
      EXPECT_EQ(d.q.stages[k].modeB, c.modes[k].second) << c.keys << " stage " << k;
    }
    EXPECT_DOUBLE_EQ(d.mol->opts.distTol, 0.001) << c.keys;
    EXPECT_DOUBLE_EQ(d.mol->opts.gradTol, 0.0005) << c.keys;
  }
}

// A minimisation whose far level is the plain Coulomb sum has every pair a mid pair while it runs
// (pairs beyond the far cut have no Hessian blocks, and without them the inner solve of an
// extended molecule creeps); the far cut is the deck's again afterwards. Coulomb cut-offs, multipoles
// and charge groups keep their levels.
TEST(MmDriver, MinimisationKeepsEveryPairInTheHessianWhereTheFarLevelIsTheCoulombSum) {
  const struct {
    const char* keys;
    bool whole;
  } cases[] = {
      {"OPT NOSYMTRY", true},
      {"OPT NOSYMTRY STEPPED_MIN MAXSYMATOMS=1", true},
      {"OPT NOSYMTRY FARELECT2=11", false},
      {"OPT NOSYMTRY FARMPM=1", false},
  };
  for (const auto& c : cases) {
    Driver d(c.keys);
    const double deckFar = d.mol->cutoffs.cutFar;
    d.run();
    ASSERT_FALSE(d.q.stages.empty()) << c.keys;
    for (const auto& stage : d.q.stages) {
      // Twice the water's extent and 10 A more: every pair stays within the far cut.
      if (c.whole) EXPECT_GT(stage.farCut, 12.0) << c.keys;
      else EXPECT_DOUBLE_EQ(stage.farCut, deckFar) << c.keys;
    }
    EXPECT_DOUBLE_EQ(d.mol->cutoffs.cutFar, deckFar) << c.keys;
  }
}

TEST(MmDriver, ThawSchemeRelaxesThenRemovesItsConstraints) {
  Driver d("OPT NOSYMTRY TOLB=0.001 THAW PRINTLEV=1", 2);
  setMmCons(d.mol.get(), 1, 2, 0, 0, 0.96, 1);
  std::string out;
  EXPECT_EQ(d.run(&out), 0) << out;
  EXPECT_EQ(d.q.stages.size(), 4u);
  EXPECT_NE(out.find("Relaxing (thawing) temporary constraints."), std::string::npos) << out;
  EXPECT_NE(out.find("Removing (thawing) temporary constraints."), std::string::npos);
  EXPECT_EQ(d.mol->consCount, 0);  // no THAW=n: every constraint was temporary
  EXPECT_DOUBLE_EQ(d.mol->opts.distTol, 0.001);
}

TEST(MmDriver, FrozenCentresAreReleasedAfterTheSecondStage) {
  Driver d("OPT NOSYMTRY THAW_NON_HS");
  std::string out;
  EXPECT_EQ(d.run(&out), 0);
  EXPECT_EQ(d.q.stages.size(), 4u);
  EXPECT_NE(out.find("Turning off frozen centers\n"), std::string::npos) << out;
  EXPECT_FALSE(d.mol->runFlags & RUN_USEFROZEN);
}

TEST(MmDriver, ConstraintImprovementStopsAfterSevenStages) {
  Driver d("OPT NOSYMTRY CONSTRAIN PRINTLEV=1", 1);
  setMmCons(d.mol.get(), 1, 2, 0, 0, 5.0, 1);  // the stand-in never moves the atoms
  std::string out;
  EXPECT_EQ(d.run(&out), 2);
  EXPECT_EQ(d.q.stages.size(), 8u);
  for (int k = 2; k <= 8; ++k)
    EXPECT_NE(out.find("\n Minimization #" + std::to_string(k) + " to improve 1 constraints.\n"),
              std::string::npos)
        << k;
  EXPECT_NE(out.find(" Unable to improve constrains.\n  Running out of cycles\n"), std::string::npos);
  EXPECT_TRUE(d.mol->resultFlags & kResultFailed);
}

TEST(MmDriver, SoftKillEndsAsStoppedAndRestoresTolerances) {
  Driver d("OPT NOSYMTRY TOLB=0.001 STEPPED_MIN");
  d.q.raiseStop = true;
  auto kept = std::signal(SIGTERM, &onSigterm);
  EXPECT_EQ(d.run(), 14);
  std::signal(SIGTERM, kept);
  EXPECT_EQ(d.q.stages.size(), 1u);
  EXPECT_TRUE(d.mol->resultFlags & kResultSoftKill);
  EXPECT_TRUE(d.mol->resultFlags & kResultFailed);
  EXPECT_FALSE(d.mol->resultFlags & kResultCompleted);
  EXPECT_EQ(mmSoftKillSignal(), 0);
  EXPECT_DOUBLE_EQ(d.mol->opts.distTol, 0.001);
}

TEST(MmDriver, FailedBuildKeepsTheRebuildMark) {
  Driver d("OPT NOSYMTRY");
  d.q.fillStatus = 6;
  EXPECT_EQ(d.run(), 6);
  EXPECT_EQ(d.mol->rebuildFlag, 1);
  EXPECT_FALSE(d.mol->calcData);
  d.q.fillStatus = 0;
  EXPECT_EQ(doMinimize(*d.field, d.mol.get()), 0);
  EXPECT_EQ(d.mol->rebuildFlag, 0);
}

// Types borrowed from another force field are named in the header and must be asked for.
TEST(MmDriver, BorrowedTypesAreNamedAndNeedPermission) {
  const struct {
    const char* keys;
    std::int32_t extended, status;
    bool named, sybylFlags;
  } cases[] = {
      {"OPT NOSYMTRY PRINTLEV=NORMAL MMFF94 PURE", 1, 5, true, false},
      {"SOPT NOSYMTRY PRINTLEV=NORMAL MMFF94 PURE DEFZERO", 1, 0, true,
       false},  // DEFZERO is for single points
      {"OPT NOSYMTRY PRINTLEV=NORMAL MMFF94 PURE FMISSING", 1, 0, true, false},
      {"OPT NOSYMTRY PRINTLEV=NORMAL MMFF94", 1, 0, true, false},
      {"OPT NOSYMTRY PRINTLEV=NORMAL SYBYL", 1, 0, true, true},
      {"OPT NOSYMTRY PRINTLEV=NORMAL SYBYL", 0, 0, false, false},
      {"OPT NOSYMTRY PRINTLEV=NORMAL MMFF94 PURE", 0, 0, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + (c.extended ? " extended" : ""));
    Driver d(c.keys);
    d.q.fillExtended = c.extended;
    std::string out;
    EXPECT_EQ(d.run(&out), c.status);
    const std::size_t method = out.find(" Method              :");
    ASSERT_NE(method, std::string::npos) << out;
    const std::string line = out.substr(method, out.find('\n', method) - method);
    EXPECT_EQ(line.ends_with(" (with extensions)"), c.named) << line;
    const bool refused =
        out.find(
            "..Make sure the bonding is correct.\n"
            "..To overide try keywords EXTEND, DEFZERO, or FMISSING\n..Exiting early\n") != std::string::npos;
    EXPECT_EQ(refused, c.status == 5) << out;
    EXPECT_EQ(d.mol->rebuildFlag, c.status == 5 ? 1 : 0);
    EXPECT_EQ((d.mol->resultFlags & kResultSybylExtended) == kResultSybylExtended, c.sybylFlags);
    if (c.status == 5) {
      EXPECT_TRUE(d.q.stages.empty());  // a refused build never minimises
    }
  }
}

TEST(MmDriver, WaterKeepsItsSymmetryThroughTheRun) {
  Driver d("OPT");
  // A symmetric water: the mirror through the oxygen.
  const double xyz[3][3] = {{0, 0, 0.12}, {0.76, 0, -0.47}, {-0.76, 0, -0.47}};
  for (int i = 0; i < 3; ++i) std::copy(xyz[i], xyz[i] + 3, d.mol->coords.begin() + 3 * i);
  EXPECT_EQ(d.run(), 0);
  EXPECT_EQ(std::string(d.mol->pointGroup, 3), "CNV");
  EXPECT_EQ(d.mol->symAxisOrder, 2);
  EXPECT_EQ(d.mol->symOpCount, 4);
}

TEST(MmDriver, NumericalFrequenciesFillTheHessian) {
  Driver d("NOSYMTRY FREQ");
  EXPECT_EQ(d.run(), 0);
  ASSERT_EQ(d.mol->denseHessian.size(), 81u);
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(d.mol->denseHessian[i * 10], 1.0, 1e-6);
}

// The analytic modes take the force field's second derivatives: FREQ_APPROX as the pass left
// them, FREQ_ANALYTIC over every pair; a force field without them, or a failed evaluation,
// fails the run with the message and leaves no Hessian behind.
TEST(MmDriver, AnalyticFrequenciesComeFromTheForceField) {
  struct HessianStandIn : StageRecorder {
    std::int32_t status = 0;
    std::vector<int> fullCalls;
    std::int32_t analyticHessian(MmMolecule*, MmCalcData*, bool full, double* dense) override {
      fullCalls.push_back(full);
      if (status != 0) return status;
      for (int i = 0; i < 81; ++i) dense[i] = A[i] * 2.0;
      return 0;
    }
  };
  struct AnalyticCase {
    const char* keys;
    std::int32_t serviceStatus, runStatus;
    bool full;
  };
  const AnalyticCase cases[] = {
      {"NOSYMTRY FREQ_APPROX", 0, 0, false},
      {"NOSYMTRY FREQ_ANALYTIC", 0, 0, true},
      {"NOSYMTRY FREQ_ANALYTIC", -1, 1, true},
      {"NOSYMTRY FREQ_ANALYTIC", 12, 12, true},
  };
  for (const AnalyticCase& c : cases) {
    Driver d(c.keys);
    HessianStandIn h;
    h.n = d.q.n;
    h.A = d.q.A;
    h.b = d.q.b;
    h.status = c.serviceStatus;
    d.field = &h;
    std::string out;
    EXPECT_EQ(d.run(&out), c.runStatus) << c.keys << "\n" << out;
    ASSERT_EQ(h.fullCalls.size(), 1u) << c.keys;
    EXPECT_EQ(h.fullCalls[0] != 0, c.full) << c.keys;
    if (c.serviceStatus == 0) {
      ASSERT_EQ(d.mol->denseHessian.size(), 81u) << c.keys;
      for (int i = 0; i < 81; ++i)
        EXPECT_EQ(d.mol->denseHessian[i], i % 10 == 0 ? 2.0 : 0.0) << c.keys << " " << i;
    } else {
      EXPECT_TRUE(d.mol->denseHessian.empty()) << c.keys;
      EXPECT_NE(out.find(" Problem calculating total Analytical gradient\n"), std::string::npos)
          << c.keys << "\n"
          << out;
    }
  }
}

// Numerical frequencies of a symmetric or constrained run rebuild the force field once more in C1
// without constraints; the run keeps its own flags and group. A run already without symmetry
// needs no rebuild.
TEST(MmDriver, NumericalFrequenciesRebuildWithoutSymmetryOrConstraints) {
  struct RebuildCase {
    const char* keys;
    int constraints;
    bool rebuilds;
  };
  const RebuildCase cases[] = {
      {"NOSYMTRY FREQ PRINTLEV=1", 0, false},
      {"FREQ PRINTLEV=1", 0, true},
      {"NOSYMTRY OPT CONSTRAIN FREQ PRINTLEV=1", 1, true},
  };
  for (const RebuildCase& c : cases) {
    Driver d(c.keys, c.constraints);
    if (c.constraints) setMmCons(d.mol.get(), 1, 2, 0, 0, 0.96, 1);  // already met
    std::string out;
    ASSERT_EQ(d.run(&out), 0) << c.keys << "\n" << out;
    const bool said =
        out.find("\n  Turning off symmetry/constraints for frequency calculation\n") != std::string::npos;
    EXPECT_EQ(said, c.rebuilds) << c.keys << "\n" << out;
    EXPECT_EQ(d.q.fillCalls, c.rebuilds ? 2 : 1) << c.keys;
    ASSERT_EQ(d.mol->denseHessian.size(), 81u) << c.keys;
    for (int i = 0; i < 9; ++i) EXPECT_NEAR(d.mol->denseHessian[i * 10], 1.0, 1e-6) << c.keys;
    if (c.constraints) {
      EXPECT_TRUE(d.mol->runFlags & RUN_CONSTRAIN) << c.keys;
      EXPECT_TRUE(d.mol->runFlags & RUN_OPTIMIZE) << c.keys;
    }
    if (std::string(c.keys) == "FREQ PRINTLEV=1") {
      EXPECT_STRNE(d.mol->pointGroup, "C1 ") << out;
      EXPECT_FALSE(d.mol->runFlags & RUN_NOSYMMETRY);
    }
  }
}

// After a stage the constraints are checked with the constraint report's tolerances (a few 1e-5 A),
// not to the hundredth: a distance 0.005 A off still asks for improvement stages, one met exactly
// does not.
TEST(MmDriver, ConstraintsAreCheckedToTheReportsTolerance) {
  struct CheckCase {
    double target;
    std::int32_t status;
    std::size_t stages;
  };
  const CheckCase cases[] = {{0.96, 0, 1}, {0.965, 2, 8}};
  for (const CheckCase& c : cases) {
    Driver d("OPT NOSYMTRY CONSTRAIN PRINTLEV=1", 1);
    setMmCons(d.mol.get(), 1, 2, 0, 0, c.target, 1);  // the stand-in keeps the atoms where they are
    std::string out;
    EXPECT_EQ(d.run(&out), c.status) << c.target << "\n" << out;
    EXPECT_EQ(d.q.stages.size(), c.stages) << c.target << "\n" << out;
  }
}

}  // namespace
