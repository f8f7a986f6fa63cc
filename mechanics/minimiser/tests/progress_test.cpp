/*
 * Checks the text of the minimiser's progress line and convergence report by routing the run's
 * output into a string. Capture points the global output sink at collect, which appends to one
 * static string shared by the tests. cycleLine prints one fixed step under its own Capture and
 * returns the text.
 */
#include "qv/minimiser/min_progress.h"

#include "objectives.h"
#include "qv/common/messages.h"

#include <gtest/gtest.h>

#include <string>


using namespace qv;
using qv::minimiser::MinStepLine;
using qv::minimiser::printMinimiserStep;
using qv::minimiser::reportConvergenceTests;

namespace {

std::string& sink() {
  static std::string text;
  return text;
}
void collect(const char* text) { sink() += text; }

// Captures must not nest: the inner one empties the shared text and its exit detaches the sink for
// both. The text itself survives the exit.
struct Capture {
  Capture() {
    sink().clear();
    qv::common::activeRun().output.sink = &collect;
  }
  ~Capture() { qv::common::activeRun().output.sink = nullptr; }
};

std::string cycleLine(double fraction, std::int32_t level = 2) {
  Capture c;
  MinStepLine s;
  s.level = level;
  s.cycle = 3;
  s.energy = -1.5;
  s.gMax = 0.02;
  s.fraction = fraction;
  s.cgCount = 4;
  s.mCount = 0;
  s.line = 2;
  printMinimiserStep(s);
  return sink();
}

}  // namespace

TEST(ProgressLines, PercentColumnForms) {
  struct Case {
    double fraction;
    const char* text;
  };
  // The column shows fraction times 100: 20 becomes 2000 and prints as 2e+3, 0.000123 becomes
  // 0.0123 and prints as 1e-2. Zero and negative fractions both print 0.0.
  const Case cases[] = {{0.5, " 50.0 "}, {20, " 2e+3 "}, {0.000123, " 1e-2 "}, {0, "  0.0 "}, {-1, "  0.0 "}, {3, " 300  "}};
  for (const Case& c : cases) EXPECT_NE(cycleLine(c.fraction).find(c.text), std::string::npos) << c.fraction;
}

TEST(ProgressLines, LevelZeroPrintsNothingAndLevelOneHasNoSolverColumns) {
  EXPECT_EQ(cycleLine(0.5, 0), "");
  const std::string one = cycleLine(0.5, 1);
  EXPECT_EQ(one.find("50.0"), std::string::npos);
  EXPECT_EQ(one.back(), '\n');
  EXPECT_EQ(one.substr(0, 5), "   3 ");
}

TEST(ProgressLines, ConvergenceTestsPassOnlyBelowTheirThreshold) {
  Capture c;
  const double values[7] = {1e-9, 1, 0.5, 0.001, 1, 2, 3};
  const double limits[7] = {1e-8, 1, 0.25, 0.01, 2, 1, 4};
  reportConvergenceTests(2, values, limits, 0);
  const std::string& t = sink();
  EXPECT_NE(t.find("Test 1a"), std::string::npos);
  // 1a, 2a, 2b, 3b pass; 1b (equal), 1c, 3a fail.
  std::size_t passed = 0, failed = 0;
  for (std::size_t p = t.find("PASSED"); p != std::string::npos; p = t.find("PASSED", p + 1)) ++passed;
  for (std::size_t p = t.find("*FAILED*"); p != std::string::npos; p = t.find("*FAILED*", p + 1)) ++failed;
  EXPECT_EQ(passed, 4u);
  EXPECT_EQ(failed, 3u);
  const std::size_t line1b = t.find("Test 1b");
  // A failure mark found between the 1b and 1c labels belongs to 1b, where value and limit are
  // both 1.
  EXPECT_NE(t.find("*FAILED*", line1b), std::string::npos);
  EXPECT_LT(t.find("*FAILED*", line1b), t.find("Test 1c"));
  // The same Capture is still active, so level 2 text must be emptied by hand before the level 1
  // call.
  sink().clear();
  reportConvergenceTests(1, values, limits, 0);
  EXPECT_EQ(sink(), "");
}
