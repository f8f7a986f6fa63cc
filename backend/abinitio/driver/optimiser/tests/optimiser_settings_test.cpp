// Keyword lines to the optimiser's settings: the defaults it ran with before they were the
// registry's, the values a deck gives, and the cycle limit of each form.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv/io/deck_words.h"
#include "qv/io/deck_settings.h"
#include "qv/optimiser/optimiser_settings.h"

using qv::optimiser::OptimiserSettings;
using qv::optimiser::optimiserCycleLimit;
using qv::optimiser::optimiserSettings;

namespace {

// Keyword lines (one beginning with the word C goes on to the next) and a title.
OptimiserSettings fromLine(std::vector<std::string> deck) {
  deck.push_back("title");
  for (std::string& l : deck) l.resize(80, ' ');
  qv::io::ucdeck(static_cast<std::int32_t>(deck.size()), deck);
  std::vector<qv::io::OptionWord> words;
  std::int32_t at = 1, count = 0;
  qv::io::rdopts(deck, static_cast<std::int32_t>(deck.size()), at, qv::io::kOptionWordCapacity, count, words);
  std::int32_t jobType = 0;
  std::string basis;
  qv::io::DeckSettings o;
  qv::io::rdkeys(count, words, jobType, basis, o);
  return optimiserSettings(o);
}

TEST(OptimiserSettings, DefaultsAndGivenValues) {
  const OptimiserSettings d = fromLine({"OPT"});
  EXPECT_EQ(d.tolg, 3.0e-4);
  EXPECT_EQ(d.tolbond, 3.0e-4);
  EXPECT_EQ(d.maxStep, 0.3);
  EXPECT_EQ(d.eigmin, 1.0e-4);
  EXPECT_EQ(d.gdiisThreshold, 0.1);
  EXPECT_FALSE(d.gdiis);
  EXPECT_FALSE(d.transitionState);
  EXPECT_TRUE(d.checkpoints);
  EXPECT_FALSE(d.optlog);
  EXPECT_TRUE(d.sufficient);
  EXPECT_EQ(d.scfFloor, 1.0e-8);

  const OptimiserSettings g = fromLine({"C TSOPT TOLG=1.0E-05 DISTANCETOLE=2.0E-04 MAXSTEP=0.1 EIGMIN=1.0E-03",
                                        "GDIIS=0.05 MODE=2 STEP=LINE OPTLOG NOSUFF ENERGY=1.0E-07"});
  EXPECT_TRUE(g.transitionState);
  EXPECT_EQ(g.tolg, 1.0e-5);
  EXPECT_EQ(g.tolbond, 2.0e-4);
  EXPECT_EQ(g.maxStep, 0.1);
  EXPECT_EQ(g.eigmin, 1.0e-3);
  EXPECT_TRUE(g.gdiis);
  EXPECT_EQ(g.gdiisThreshold, 0.05);
  EXPECT_EQ(g.mode, 2);
  EXPECT_EQ(g.stepKind, 2);
  EXPECT_TRUE(g.checkpoints);
  EXPECT_TRUE(g.optlog);
  EXPECT_FALSE(g.sufficient);
  EXPECT_EQ(g.scfFloor, 1.0e-7);
  EXPECT_FALSE(fromLine({"OPT NOARC"}).checkpoints);
  EXPECT_TRUE(fromLine({"OPT=NUMERICAL"}).numericalGradient);
}

TEST(OptimiserSettings, CycleLimitOfEachForm) {
  struct Case {
    const char* line;
    std::int32_t n, limit;
  } cases[] = {
      {"OPT", 9, 29},                  // n + 20
      {"TSOPT", 9, 27},                // 3n
      {"OPT GEOMETRYCYCL=5", 9, 5},
      {"TSOPT OPTCYCLES=40", 9, 40},
      {"OPT CONVERGE=0", 12, 96},     // CONVERGE=0: three times the default
      {"TSOPT CONVERGE=0", 9, 81},
      {"OPT OPTCYCLE=7 CONVERGE=0", 9, 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(optimiserCycleLimit(fromLine({c.line}), c.n), c.limit);
  }
}

}  // namespace
