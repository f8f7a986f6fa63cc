// Keyword lines to the frequency settings, and what the finite-difference runs do with the orbital
// start and the print level: each SCF starts from the one before unless GUESS=ALL, and the runs
// say so to their energy step, never through the job's options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "freq_test_models.h"
#include "qv/frequencies/frequency_settings.h"
#include "qv/frequencies/numfreq.h"
#include "qv/frequencies/numgrad.h"
#include "qv/io/deck_words.h"
#include "qv/testing/job_capture.h"

using qv::frequencies::FrequencySettings;
using qv::frequencies::frequencySettings;

using namespace qv::freq_test;

namespace {

// Takes a keyword line the way a job does: a two-line deck is upper-cased, split into option
// words, and the words turned into settings. The job type and basis that rdkeys also returns are
// dropped.
qv::io::DeckSettings optionsOf(const std::string& line) {
  std::vector<std::string> deck{line, "title"};
  // Blank-pads both lines to 80 columns; a longer test line would be cut there, losing its last
  // keywords.
  for (std::string& l : deck) l.resize(80, ' ');
  qv::io::ucdeck(static_cast<std::int32_t>(deck.size()), deck);
  std::vector<qv::io::OptionWord> words;
  std::int32_t at = 1, count = 0, jobType = 0;
  qv::io::rdopts(deck, static_cast<std::int32_t>(deck.size()), at, qv::io::kOptionWordCapacity, count, words);
  std::string basis;
  qv::io::DeckSettings o;
  qv::io::rdkeys(count, words, jobType, basis, o);
  return o;
}

// Each row states every setting, so a keyword that disturbs another one shows up. Without FD= the
// step follows the difference scheme: FREQ gives central differences at 0.005, VIB=FD one-sided
// ones at 0.0025. An explicit FD=0.01 replaces that default.
TEST(FrequencySettings, FromKeywordLines) {
  struct Case {
    const char* line;
    bool oneSided;
    double step;
    bool restart, checkpoints;
    std::int32_t printLevel;
    bool mp2, guessAll;
  } cases[] = {
      {"FREQ", false, 0.005, false, true, 1, false, false},
      {"VIB=FD", true, 0.0025, false, true, 1, false, false},
      {"FREQ=FD FD=0.01", true, 0.01, false, true, 1, false, false},
      {"FREQ=CD FD=0.002 PRINTLEV=3", false, 0.002, false, true, 3, false, false},
      {"FREQ RESTART NOARC", false, 0.005, true, false, 1, false, false},
      {"MP2 FREQ GUESS=ALL", false, 0.005, false, true, 1, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const FrequencySettings s = frequencySettings(optionsOf(c.line));
    EXPECT_EQ(s.oneSided, c.oneSided);
    // Compared exactly, without a tolerance: the step must be the same double as the literal in
    // the table.
    EXPECT_EQ(s.step, c.step);
    EXPECT_EQ(s.restart, c.restart);
    EXPECT_EQ(s.checkpoints, c.checkpoints);
    EXPECT_EQ(s.printLevel, c.printLevel);
    EXPECT_EQ(s.mp2, c.mp2);
    EXPECT_EQ(s.guessAll, c.guessAll);
  }
}

// A model step that records what the runs ask of its SCFs.
class RecordingStep final : public ModelStep {
 public:
  using ModelStep::ModelStep;
  void keepOrbitals() override { kept = true; }
  void fixStart() override { fixed = true; }
  // Appends rather than overwrites, so a test sees the order and number of the calls, not just the
  // last level.
  void setPrintLevel(std::int32_t level) override { levels.push_back(level); }
  bool kept = false, fixed = false;
  std::vector<std::int32_t> levels;
};

TEST(FrequencySettings, OrbitalStartAndPrintLevelReachTheStep) {
  struct Case {
    bool guessAll;
    std::int32_t printLevel;
    std::vector<std::int32_t> numgradLevels;  // quiet SCFs below 2, then the level restored
  } cases[] = {{false, 1, {0, 1}}, {true, 1, {0, 1}}, {false, 2, {2, 2}}};
  const Grouped g = grouped(water());
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.guessAll << " " << c.printLevel);
    FrequencySettings s;
    s.guessAll = c.guessAll;
    s.printLevel = c.printLevel;
    qvtest::MessageCapture capture;

    // A fresh copy for each case, because in.X and job.X0 point into its coordinates; g.mol stays
    // as the common start.
    TestMolecule m = g.mol;
    const Springs springs(m, 0.3);
    RecordingStep gradStep(m.q, springs);
    qv::frequencies::NumgradInput in;
    in.n = static_cast<int>(m.z.size());
    in.elementNumbers = m.z.data();
    in.X = m.xyz.data();
    in.symmetry = g.symmetry(false);
    std::vector<double> gradient(m.xyz.size());
    qv::frequencies::numgrad(in, s, gradStep, gradient.data());
    EXPECT_EQ(gradStep.kept, !c.guessAll);
    // For print level 1 the list must be exactly 0, 1: a forgotten restore would leave one entry,
    // an extra call three.
    EXPECT_EQ(gradStep.levels, c.numgradLevels);

    // A new recorder, so that flags left by numgrad cannot satisfy the numfreq checks.
    RecordingStep freqStep(m.q, springs);
    // H is 3n x 3n and D holds three dipole components for each of 3n coordinates: 81 and 27
    // values for water.
    std::vector<double> H(9 * m.z.size() * m.z.size()), D(9 * m.z.size());
    qv::frequencies::FreqJob job;
    job.n = in.n;
    job.elementNumbers = m.z.data();
    job.X0 = m.xyz.data();
    job.symmetry = g.symmetry(false);
    qv::frequencies::numfreq(job, s, freqStep, H.data(), D.data());
    EXPECT_EQ(freqStep.kept, !c.guessAll);
    // Only numfreq is held to fixStart; for numgrad the flag is recorded but not checked.
    EXPECT_EQ(freqStep.fixed, !c.guessAll);
  }
}

}  // namespace
