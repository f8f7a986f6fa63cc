// numfreq on models behind the energy step: exact Hessians and dipole derivatives of a quadratic,
// the same Hessian from the group's unique atoms as from every atom, the restart from a
// checkpoint, and the ends of a run that fails, is stopped or restarts from the wrong archive.
#include <gtest/gtest.h>

#include <csignal>
#include <cmath>
#include <string>
#include <vector>

#include "freq_test_models.h"
#include "qv/common/signals.h"
#include "qv/frequencies/numfreq.h"
#include "qv/io/prop_dict.h"
#include "qv/testing/job_capture.h"

using qv::common::clearSoftKill;
using qv::common::onSigterm;
using qv::frequencies::FreqCheckpoint;
using qv::frequencies::FreqJob;
using qv::frequencies::FreqResult;
using qv::frequencies::ReferenceSymmetry;
using qv::io::DeckSettings;
using qv::io::PropEntry;
using qv::io::globalPropDict;

using namespace qv;
using namespace qv::freq_test;

namespace {

struct FreqRun {
  std::vector<double> H, D;
  FreqResult result;
  std::string messages;
  int stopStatus = -1;
  std::vector<FreqCheckpoint> checkpoints;
  std::vector<int> callsAtCheckpoint;  // the step's calls when each checkpoint was written
};

DeckSettings options(int printLevel = 1, bool oneSided = false) {
  DeckSettings o;
  o.printLevel = printLevel;
  o.oneSided = oneSided;
  o.freqMode = 1;
  return o;
}

// One numfreq run; checkpoints are kept as the archive would keep them.
FreqRun runFreq(TestMolecule m, const ReferenceSymmetry& sym, ModelStep& step, DeckSettings o,
            const FreqCheckpoint* restart = nullptr) {
  const int n = static_cast<int>(m.z.size());
  FreqRun r;
  r.H.assign(9 * static_cast<std::size_t>(n) * n, 0.0);
  r.D.assign(9 * static_cast<std::size_t>(n), 0.0);
  FreqJob job;
  job.n = n;
  job.elementNumbers = m.z.data();
  job.X0 = m.xyz.data();
  job.symmetry = sym;
  job.restart = restart;
  job.checkpoint = [&](const double* H, std::int32_t completed) {
    FreqCheckpoint c{{n, m.z, {}, m.xyz},
                     completed,
                     sym.use && sym.nop > 1 ? sym.group : "C1 ",
                     std::vector<double>(H, H + r.H.size())};
    r.checkpoints.push_back(c);
    r.callsAtCheckpoint.push_back(step.calls);
    return std::string("/job/archive");
  };
  qvtest::StopsThrow stops;
  qvtest::MessageCapture capture;
  try {
    r.result = numfreq(job, qv::frequencies::frequencySettings(o), step, r.H.data(), r.D.data());
  } catch (const qvtest::Stopped& s) {
    r.stopStatus = s.status;
  }
  r.messages = capture.text();
  return r;
}

double maxDiff(const std::vector<double>& a, const std::vector<double>& b) {
  double d = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) d = std::max(d, std::fabs(a[i] - b[i]));
  return d;
}

bool printed(const FreqRun& r, const std::string& line) { return r.messages.find(line + "\n") != std::string::npos; }

TEST(NumfreqModel, QuadraticGivesItsHessianAndChargesAsDipoleDerivatives) {
  for (const bool oneSided : {false, true}) {
    SCOPED_TRACE(oneSided ? "backward differences" : "central differences");
    const TestMolecule m = water();
    const Quadratic model(9);
    ModelStep step(m.q, model);
    const FreqRun r = runFreq(m, {}, step, options(1, oneSided));
    ASSERT_EQ(r.stopStatus, -1) << r.messages;
    EXPECT_LE(maxDiff(r.H, model.K), 1e-9);
    ASSERT_TRUE(r.result.dipoles);
    for (int mcoord = 0; mcoord < 9; ++mcoord)
      for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(r.D[3 * mcoord + c], mcoord % 3 == c ? m.q[mcoord / 3] : 0.0, 1e-9) << mcoord << " " << c;
    // Every atom and axis: one reference point, then two or one points per coordinate.
    EXPECT_EQ(step.calls, oneSided ? 1 + 9 : 1 + 18);
    const PropEntry* e = findProp("DIPDERIV", globalPropDict());
    ASSERT_NE(e, nullptr);
  }
}

// The group's unique atoms with the rows of the others filled by the operations give the
// Hessian of displacing every atom; water's mirror planes save the backward points of its
// in-plane coordinates, ammonia goes through the group average.
TEST(NumfreqModel, UniqueAtomsAndEveryAtomGiveOneHessian) {
  struct Case {
    const char* name;
    TestMolecule mol;
    double quartic;
    const char* group;
    int savedPoints;
    bool skipLine;
  } cases[] = {{"water", water(), 0.3, "CNV", 3, true}, {"ammonia", ammonia(), 0.0, "CNV", 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Grouped g = grouped(c.mol);
    ASSERT_EQ(std::string(g.group, 3), c.group);
    const Springs model(g.mol, c.quartic);
    ModelStep full(g.mol.q, model), reduced(g.mol.q, model);
    const FreqRun all = runFreq(g.mol, g.symmetry(false), full, options());
    const FreqRun sym = runFreq(g.mol, g.symmetry(true), reduced, options(2));
    ASSERT_EQ(all.stopStatus, -1) << all.messages;
    ASSERT_EQ(sym.stopStatus, -1) << sym.messages;
    EXPECT_LE(maxDiff(sym.H, all.H), 1e-10);
    EXPECT_LE(maxDiff(sym.D, all.D), 1e-10);
    const int n = static_cast<int>(g.mol.z.size());
    EXPECT_EQ(full.calls, 1 + 6 * n);
    EXPECT_EQ(reduced.calls, 1 + 6 * 2 - c.savedPoints);
    EXPECT_EQ(printed(sym, " Skipping step back as equivalent to step up"), c.skipLine);
    // The quartic springs are not quadratic: the Hessian is not one of isotropic blocks.
    if (c.quartic > 0) {
      EXPECT_GT(std::fabs(all.H[4 + 5 * 3 * n]), 1e-3);
    }
  }
}

TEST(NumfreqModel, RestartFromACheckpointGivesTheUninterruptedHessian) {
  const Grouped g = grouped(ammonia());
  const Springs model(g.mol, 0.0);
  for (const bool symmetric : {true, false}) {
    SCOPED_TRACE(symmetric ? "symmetry" : "no symmetry");
    ModelStep first(g.mol.q, model);
    const FreqRun whole = runFreq(g.mol, g.symmetry(symmetric), first, options());
    ASSERT_GE(whole.checkpoints.size(), 2u);
    for (std::size_t k = 0; k < whole.checkpoints.size(); ++k) {
      ModelStep again(g.mol.q, model);
      const FreqRun resumed = runFreq(g.mol, g.symmetry(symmetric), again, options(), &whole.checkpoints[k]);
      ASSERT_EQ(resumed.stopStatus, -1) << resumed.messages;
      EXPECT_LE(maxDiff(resumed.H, whole.H), 1e-12) << k;
      // Only the atoms not yet done are displaced.
      EXPECT_EQ(again.calls, 1 + first.calls - whole.callsAtCheckpoint[k]);
      // Rows of the earlier atoms' dipoles are not in a checkpoint: no DIPDERIV after a restart.
      EXPECT_FALSE(resumed.result.dipoles);
      EXPECT_NE(resumed.messages.find("DIPDERIV not stored"), std::string::npos);
    }
  }
}

TEST(NumfreqModel, RestartFromAnotherRunEndsWithTheRstfreqMessage) {
  const Grouped g = grouped(water());
  const Springs model(g.mol, 0.0);
  ModelStep first(g.mol.q, model);
  const FreqRun whole = runFreq(g.mol, g.symmetry(true), first, options());
  ASSERT_FALSE(whole.checkpoints.empty());
  struct Case {
    const char* what;
    std::function<void(FreqCheckpoint&)> change;
    bool symmetric;
  } cases[] = {
      {"more atoms done than unique atoms", [](FreqCheckpoint& c) { c.completed = 3; }, true},
      {"negative count of a failed archive", [](FreqCheckpoint& c) { c.completed = -1; }, true},
      {"another element", [](FreqCheckpoint& c) { c.molecule.z[0] = 7; }, true},
      {"another geometry", [](FreqCheckpoint& c) { c.molecule.coords[5] += 2e-6; }, true},
      {"another atom count", [](FreqCheckpoint& c) { c.molecule.natoms = 4; }, true},
      {"a run without symmetry", [](FreqCheckpoint&) {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FreqCheckpoint cp = whole.checkpoints.front();
    c.change(cp);
    ModelStep step(g.mol.q, model);
    const FreqRun r = runFreq(g.mol, g.symmetry(c.symmetric), step, options(), &cp);
    EXPECT_EQ(r.stopStatus, 1);
    EXPECT_TRUE(printed(r, "    Call from RSTFREQ"));
    EXPECT_TRUE(printed(r, "    Archive entry incompatible with current system"));
    EXPECT_EQ(step.calls, 0);
  }
}

TEST(NumfreqModel, FailedScfAtADisplacementEndsWith29AfterTheLastCheckpoint) {
  const Grouped g = grouped(water());
  const Springs model(g.mol, 0.0);
  ModelStep clean(g.mol.q, model);
  const FreqRun whole = runFreq(g.mol, g.symmetry(true), clean, options());
  ASSERT_GE(whole.callsAtCheckpoint.size(), 2u);
  ModelStep step(g.mol.q, model);
  step.failAt = whole.callsAtCheckpoint[0] + 1;  // the second atom's first point
  const FreqRun r = runFreq(g.mol, g.symmetry(true), step, options());
  EXPECT_EQ(r.stopStatus, 29);
  EXPECT_TRUE(printed(r, "  ***ERROR*** SCF did not converge - Abort numerical frequency"));
  ASSERT_EQ(r.checkpoints.size(), 1u);
  EXPECT_EQ(r.checkpoints[0].completed, 1);
}

// A stop request ends the run after the point it came in, not after the atom: the checkpoint of
// the atoms before stays and is named, the atom's points done are lost.
TEST(NumfreqModel, TerminationRequestEndsWith14AtTheNextPoint) {
  const Grouped g = grouped(ammonia());
  const Springs model(g.mol, 0.0);
  ModelStep clean(g.mol.q, model);
  const FreqRun whole = runFreq(g.mol, g.symmetry(true), clean, options());
  ASSERT_GE(whole.callsAtCheckpoint.size(), 2u);
  struct Case {
    const char* when;
    int actAt;
    std::size_t checkpoints;
  };
  const Case cases[] = {
      {"during the first atom", 3, 0},
      {"during the second atom", whole.callsAtCheckpoint[0] + 2, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.when);
    ModelStep step(g.mol.q, model);
    step.actAt = c.actAt;
    step.act = [] { onSigterm(SIGTERM); };
    const FreqRun r = runFreq(g.mol, g.symmetry(true), step, options());
    clearSoftKill();
    EXPECT_EQ(r.stopStatus, 14);
    EXPECT_EQ(step.calls, c.actAt);
    ASSERT_EQ(r.checkpoints.size(), c.checkpoints);
    EXPECT_TRUE(printed(r, "  Termination request received"));
    EXPECT_EQ(printed(r, "  Intermediate archive written as /job/archive"), c.checkpoints > 0);
  }
}

}  // namespace
