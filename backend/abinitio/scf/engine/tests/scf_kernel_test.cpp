// The one SCF loop over scripted steps: the order of a cycle's steps under each convergence rule,
// where the rule measures the density change, the whole-density rebuild before finishing, the
// cycle limit, and the DIIS start the loop hands the steps.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "qv/scf/scf_kernel.h"
#include "scf_test_support.h"

using qv::scf::ScfConvergenceKind;
using qv::scf::ScfLoopPolicy;
using qv::scf::ScfSettings;
using qv::scf::kernel::ConvergenceRule;
using qv::scf::kernel::iterate;
using qv::scf::kernel::Outcome;

namespace {

// Energies and density changes by cycle; each step leaves its letter in the trace (| starts a
// build, X / x extrapolate with DIIS on / off, M / m damp on / off).
struct ScriptedSteps {
  std::vector<double> E, r;
  int rebuilds = 0;  // how many times rebuildFirst asks for one more cycle
  std::string trace;
  int cycle = 0;
  double start(double E0) {
    trace += "S";
    return E0;
  }
  bool build(int i) {
    cycle = i;
    trace += "|B";
    return true;
  }
  double change() {
    trace += "C";
    return r.at(cycle - 1);
  }
  void settle() { trace += "T"; }
  void extrapolate(bool diis) { trace += diis ? "X" : "x"; }
  double energy() {
    trace += "E";
    return E.at(cycle - 1);
  }
  void diagonalise(bool) { trace += "D"; }
  void printCycle(int, double, double, double) { trace += "P"; }
  bool rebuildFirst() {
    trace += "R";
    return rebuilds-- > 0;
  }
  bool fractional() const { return spreadFrom > 0 && cycle >= spreadFrom; }
  void finish(int, double, double) { trace += "F"; }
  void fail(int, double) { trace += "L"; }
  void damp(bool on, double) { trace += on ? "M" : "m"; }
  void carry() { trace += "K"; }
  int spreadFrom = 0;  // from this cycle on the density has a degenerate level spread over it
};

struct Case {
  const char* what;
  ConvergenceRule rule;
  bool watched;
  int maxCycles;
  std::vector<double> E, r;
  int rebuilds;
  int status;
  const char* trace;
};

TEST(ScfKernel, CycleOrderConvergenceRulesRebuildAndCycleLimit) {
  const auto direct = [](double v) { return ConvergenceRule::direct({ScfConvergenceKind::rmsDensity, v}); };
  const std::vector<Case> cases = {
      {"the direct RMS rule also waits for the energy change to reach 1e-5",
       direct(1e-6),
       true,
       0,
       {-1.0, -1.1, -1.10002, -1.100021},
       {0.5, 1e-7, 1e-7, 1e-7},
       0,
       4,
       "S|BxEDCPMK|BXEDCPMK|BXEDCPMK|BXEDCPRF"},
      {"the energy rule allows an RMS change up to 0.01",
       ConvergenceRule::direct({ScfConvergenceKind::energy, 1e-4}),
       true,
       0,
       {-1.0, -1.05, -1.05005},
       {0.5, 0.02, 0.009},
       0,
       3,
       "S|BxEDCPMK|BXEDCPMK|BXEDCPRF"},
      {"the stored rule tests before diagonalising and waits for its least cycle count",
       ConvergenceRule::storedRms(1e-6, 3),
       false,
       0,
       {-1.0, -1.0, -1.0},
       {1e-8, 1e-8, 1e-8},
       0,
       3,
       "S|BCxEPDMK|BCXEPDMK|BCTXEPRF"},
      {"the open-shell stored rule waits one cycle more",
       ConvergenceRule::storedRms(1e-6, 4),
       false,
       0,
       {-1.0, -1.0, -1.0, -1.0},
       {1e-8, 1e-8, 1e-8, 1e-8},
       0,
       4,
       "S|BCxEPDMK|BCXEPDMK|BCXEPDMK|BCTXEPRF"},
      {"a direct run at its cycle limit fails after its diagonalisation",
       direct(1e-6),
       true,
       2,
       {-1.0, -1.2},
       {0.5, 0.4},
       0,
       -2,
       "S|BxEDCPMK|BXEDCPL"},
      {"a stored run at its cycle limit diagonalises before failing",
       ConvergenceRule::storedRms(1e-9, 3),
       false,
       2,
       {-1.0, -1.2},
       {0.5, 0.4},
       0,
       -2,
       "S|BCxEPDMK|BCXEPDL"},
      {"a converged matrix that is not accurate gets one more cycle",
       direct(1e-6),
       true,
       0,
       {-1.0, -1.0, -1.0},
       {1e-7, 1e-7, 1e-7},
       1,
       3,
       "S|BxEDCPMK|BXEDCPRMK|BXEDCPRF"},
      {"at the cycle limit a converged run keeps what it has",
       direct(1e-6),
       true,
       2,
       {-1.0, -1.0},
       {1e-7, 1e-7},
       1,
       2,
       "S|BxEDCPMK|BXEDCPF"},
      {"DIIS starts in the cycle after the change reaches DIIS=",
       direct(1e-6),
       true,
       0,
       {-1.0, -2.0, -2.5, -2.5},
       {3.0, 0.5, 1e-3, 1e-7},
       0,
       4,
       "S|BxEDCPMK|BxEDCPMK|BXEDCPMK|BXEDCPRF"},
  };
  for (const Case& c : cases) {
    ScfSettings settings;
    settings.maxCycles = c.maxCycles;
    ScfLoopPolicy policy(settings, 5, c.watched);
    ScriptedSteps steps{c.E, c.r, c.rebuilds, {}, 0};
    const Outcome out = iterate(steps, c.rule, policy, 1.0, 0.0);
    EXPECT_EQ(out.status, c.status) << c.what;
    EXPECT_EQ(steps.trace, c.trace) << c.what;
    EXPECT_EQ(out.energy, c.E.at(std::abs(c.status) - 1)) << c.what;
    EXPECT_EQ(out.rms, c.r.at(std::abs(c.status) - 1)) << c.what;
  }
}

// A density whose degenerate level was spread is no determinant: a run converging on one fails at
// that cycle (no rebuild, no finish), whichever rule measured it; one that left the spread behind
// converges as usual.
TEST(ScfKernel, ConvergingOnASpreadLevelFails) {
  const struct {
    ConvergenceRule rule;
    int spreadFrom, status;
    const char* trace;
  } cases[] = {
      {ConvergenceRule::direct({ScfConvergenceKind::rmsDensity, 1e-6}), 2, -2, "S|BxEDCPMK|BXEDCPL"},
      {ConvergenceRule::storedRms(1e-6, 3), 1, -3, "S|BCxEPDMK|BCXEPDMK|BCTXEPL"},
      {ConvergenceRule::storedRms(1e-6, 3), 0, 3, "S|BCxEPDMK|BCXEPDMK|BCTXEPRF"},
  };
  for (const auto& c : cases) {
    ScfSettings settings;
    ScfLoopPolicy policy(settings, 5, false);
    ScriptedSteps steps{{-1.0, -1.0, -1.0}, {1e-7, 1e-7, 1e-7}, 0, {}, 0, c.spreadFrom};
    const Outcome out = iterate(steps, c.rule, policy, 1.0, 0.0);
    EXPECT_EQ(out.status, c.status) << c.trace;
    EXPECT_EQ(steps.trace, c.trace);
  }
}

// Damping switched off stays off in the stored loops, which have no oscillation response. The
// watched policy switches it on after three oscillating cycles (the limit of 7 raised to 13), and
// after three more leaves one last cycle (the limit 9) with its warning.
TEST(ScfKernel, OnlyTheWatchedPolicyAnswersAnOscillation) {
  const std::vector<double> E = {-1.0, -2.0, -1.0, -2.0, -1.0, -2.0, -1.0, -2.0, -1.0};
  const std::vector<double> r(E.size(), 0.5);
  const struct {
    bool watched;
    int status;
    const char* trace;
  } cases[] = {
      {true, -9, "S|BxEDCPmK|BXEDCPmK|BXEDCPmK|BXEDCPmK|BXEDCPmK|BXEDCPMK|BXEDCPMK|BXEDCPMK|BXEDCPL"},
      {false, -7, "S|BxEDCPmK|BXEDCPmK|BXEDCPmK|BXEDCPmK|BXEDCPmK|BXEDCPmK|BXEDCPL"},
  };
  for (const auto& c : cases) {
    ScfSettings settings;
    settings.damping = false;
    settings.maxCycles = 7;
    ScfLoopPolicy policy(settings, 5, c.watched);
    ScriptedSteps steps{E, r, 0, {}, 0};
    Outcome out;
    const qv::scf_test::Printed p = qv::scf_test::printedBy([&] {
      out = iterate(steps, ConvergenceRule::direct({ScfConvergenceKind::rmsDensity, 1e-6}), policy, 1.0, 0.0);
    });
    EXPECT_EQ(out.status, c.status) << c.watched;
    EXPECT_EQ(steps.trace, c.trace) << c.watched;
    EXPECT_EQ(p.lines, c.watched ? std::vector<std::string>{" Detecting oscillation in SCF"}
                                 : std::vector<std::string>{})
        << c.watched;
  }
}

}  // namespace
