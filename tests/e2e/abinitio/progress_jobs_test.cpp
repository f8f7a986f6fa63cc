// The progress line a long step keeps for the molecule runner: written only when the runner asks
// for it (QUORVEL_STEP_PROGRESS=1), and at the end of the step it names the last loop it was in.
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "qv/e2e/e2e.h"

using namespace qv::e2e;

namespace {

struct Case {
  const char* fixture;
  const char* program;
  const char* last;  // the start of the last progress line
};

TEST(StepProgress, LongLoopsLeaveTheirProgressLineOnlyWhenTheRunnerAsks) {
  const Case cases[] = {
      // Water, optimised then six displacements (two unique atoms).
      {"tests/e2e/abinitio/opt_freq_water.qmol_Fld", "qv_abinitio", "Frequency displacement 6 of 6"},
      {"tests/e2e/abinitio/opt_ethane_321g.qmol_Fld", "qv_abinitio", "Optimization cycle "},
      // The MP2 step after the SCF: its integral passes.
      {"tests/e2e/abinitio/water_mp2.qmol_Fld", "qv_abinitio", "MP2 integral pass "},
      // Ibuprofen, eight Monte Carlo trials.
      {"tests/e2e/conformers/ibuprofen.qmol_Fld", "qv_conf", "Conformer 8 of 8"},
  };
  for (const Case& c : cases) {
    for (const bool asked : {false, true}) {
      SCOPED_TRACE(std::string(c.fixture) + (asked ? " asked" : " not asked"));
      JobDir job = makeJobDir(c.fixture);
      RunOptions o;
      o.args = {(job.path / "input").string()};
      o.env = isolatedHome(job.root.path());
      o.env.emplace_back("QUOR_EXEC", (buildRoot() / "SharedSupport").string());
      if (asked) o.env.emplace_back("QUORVEL_STEP_PROGRESS", "1");
      o.timeout = std::chrono::seconds(300);
      const RunResult r = run(backendPath(c.program), o);
      ASSERT_EQ(r.exitStatus, 0) << readFile(job.path / "output");
      EXPECT_EQ(fs::exists(job.path / "progress"), asked);
      if (asked) {
        const std::string line = readFile(job.path / "progress");
        EXPECT_EQ(line.rfind(c.last, 0), 0u) << line;
        EXPECT_EQ(line.back(), '\n');
      }
      EXPECT_FALSE(fs::exists(job.path / "progress.new"));
    }
  }
}

// An MP2 integral pass of minutes was one silent line: its batches now move the line on while
// the pass runs (benzene in 6-31G*, a pass of many batches).
TEST(StepProgress, AnMp2IntegralPassShowsItsBatchesWhileItRuns) {
  TempDir root("qv-mp2-progress");
  const fs::path dir = root.path() / "benzene.qmol_Fld";
  writeFile(dir / "input",
            "MP2 6-31G* GUESS=CORE\nbenzene\n0 1\n6 0.000 1.396 0.000\n6 1.209 0.698 0.000\n"
            "6 1.209 -0.698 0.000\n6 0.000 -1.396 0.000\n6 -1.209 -0.698 0.000\n6 -1.209 0.698 0.000\n"
            "1 0.000 2.479 0.000\n1 2.147 1.240 0.000\n1 2.147 -1.240 0.000\n1 0.000 -2.479 0.000\n"
            "1 -2.147 -1.240 0.000\n1 -2.147 1.240 0.000\nENDCART\nENDJOB\n");
  RunOptions o;
  o.args = {(dir / "input").string()};
  o.env = isolatedHome(root.path());
  o.env.emplace_back("QUORVEL_STEP_PROGRESS", "1");
  o.env.emplace_back("OMP_NUM_THREADS", "2");
  o.timeout = std::chrono::seconds(300);
  std::atomic<bool> done{false};
  RunResult r;
  std::thread step([&] {
    r = run(backendPath("qv_abinitio"), o);
    done = true;
  });
  std::vector<std::string> batches;
  while (!done) {
    std::ifstream in(dir / "progress");
    std::string line;
    if (std::getline(in, line) && line.rfind("MP2 integral pass ", 0) == 0 &&
        line.find(", batch ") != std::string::npos &&
        (batches.empty() || batches.back() != line))
      batches.push_back(line);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  step.join();
  ASSERT_EQ(r.exitStatus, 0) << readFile(dir / "output");
  EXPECT_GE(batches.size(), 2u) << "the line stood still through the pass";
}

}  // namespace
