// What the stand-in engines say a step asked for.
#include <gtest/gtest.h>

#include "qv/standin/standin_words.h"

using qv::standin::standinRequest;

using namespace qv;

// The rows after the first cover FREQ winning over SOPT, a C line continued on the next, and decks
// with no method, where the engine's text stands alone or before the job kind.
TEST(StandinWords, TheStepsMethodAndJobKindAreNamed) {
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{" SOPT B3LYP 6-31G*", "Water", "0 1"}, "B3LYP single points"},
      {{"SOPT HF 3-21G FREQ", "Water"}, "HF frequencies"},
      {{"C OPT", " BLYP DN*", "t"}, "BLYP optimisations"},
      {{"NMR HF 6-31G*"}, "HF NMR shifts"},
      {{"PRINTLEV=1"}, "Density functional calculations"},
      {{"SOPT"}, "Density functional calculations: single points"},
  };
  for (const auto& [lines, expected] : cases)
    EXPECT_EQ(standinRequest("Density functional calculations", lines), expected) << lines[0];
}
