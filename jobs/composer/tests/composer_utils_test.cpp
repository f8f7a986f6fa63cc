// The composer's helpers: bounded append, keyword normaliser, basis families, weights, step
// descriptions, engine tags and word readers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qv/composer/composer_utils.h"

using namespace qv;
using namespace qv::composer;

namespace {

// Checks the small functions the composer is built on, each by itself and with literal inputs.
// They append to a bounded list, bring keyword lines into a comparable form, classify basis names,
// look up weights, describe steps and read words or titles from text. Most of the tests are tables
// whose rows sit at the edges of a rule: null or empty text, the first and last entries, and words
// that nearly match.
TEST(CmdPrintfn2, AppendsWhileThePieceFitsThenMarksTheCutOnce) {
  char buffer[100] = "";
  int length = 0;
  EXPECT_EQ(CmdPrintfn2(buffer, 100, &length, "%s\n", "RunAbinitio"), 12);
  EXPECT_STREQ(buffer, "RunAbinitio\n");
  EXPECT_EQ(length, 12);
  // The running length says 80 are used: a 20-character piece does not fit, the mark does.
  length = 80;
  buffer[0] = '\0';
  // Room is judged by the running length, 80 + 20 against 100, but the mark lands at the end of
  // the text in the buffer, which was just emptied. The return value is still the length of the
  // refused piece.
  EXPECT_EQ(CmdPrintfn2(buffer, 100, &length, "%s", "12345678901234567890"), 20);
  EXPECT_STREQ(buffer, "\n#$Overflow$\n");
  // The length now lies beyond the capacity, so even a single character is refused from here on.
  EXPECT_EQ(length, 160);
  CmdPrintfn2(buffer, 100, &length, "%s", "x");
  EXPECT_STREQ(buffer, "\n#$Overflow$\n");
  // A short list cut early gets nothing after its mark either.
  char small[40] = "";
  int used = 0;
  // These 37 characters are refused although 40 bytes would hold them with their NUL, so the limit
  // is reached before the buffer is full.
  CmdPrintfn2(small, 40, &used, "%s", "0123456789012345678901234567890123456");
  CmdPrintfn2(small, 40, &used, "%s", "ab");
  EXPECT_STREQ(small, "\n#$Overflow$\n");
  // No room for the mark: nothing at all.
  char tiny[10] = "";
  used = 0;
  CmdPrintfn2(tiny, 10, &used, "%s", "0123456789");
  EXPECT_STREQ(tiny, "");
  EXPECT_EQ(CmdPrintfn2(nullptr, 10, &used, "%s", "abc"), 0);
}

TEST(MassagedCmdString, SortsWordsDropsTheContinuationMarkAndTheLastBlank) {
  EXPECT_EQ(massagedCmdString("OPT   HF  C    3-21G"), massagedCmdString("3-21G HF OPT"));
  EXPECT_EQ(massagedCmdString("OPT   HF  C    3-21G"), "3-21G HF OPT");
  // A single word keeps its blank, unlike a longer line, so compare only strings that have both
  // been through this function.
  EXPECT_EQ(massagedCmdString("X"), "X ");
  EXPECT_EQ(massagedCmdString("C"), "");
  EXPECT_EQ(massagedCmdString(""), "");
  EXPECT_EQ(massagedCmdString(nullptr), "");
  // Byte order: digits, upper case, then lower case.
  EXPECT_EQ(massagedCmdString("b A 1 a"), "1 A a b");
}

// Near misses show how exact the match is: DZ is in family 1 but DZP in none, and STUTT and
// STUTT-RLC differ. Case is ignored, and 0 means the word is no basis.
TEST(IsBasis, FamiliesInTheirTestOrder) {
  const struct {
    const char* word;
    int family;
  } cases[] = {{"6-31G*", 1}, {"sto-3g", 1}, {"3-21G(*)", 1}, {"cc-pVTZ", 1}, {"DZ", 1},
               {"DZP", 0},    {"SV", 1},     {"HWMB", 2},     {"CRENBS", 2},  {"SBKJC", 3},
               {"LANL2DZ", 4}, {"SRLC", 4},  {"CRENBL", 5},   {"SRSC", 5},    {"STUTT", 5},
               {"STUTT-RLC", 4}, {"ECP-10", 4}, {"SHC", 4},   {"LACVP", 4},   {"MMFF", 0},
               {"HF", 0}};
  for (const auto& c : cases) EXPECT_EQ(IsBasis(c.word), c.family) << c.word;
}

TEST(AtomicWeight, TableEdgesAndTheElementsWithoutWeight) {
  EXPECT_EQ(AtomicWeight(0), 0.0);
  // The comparison is exact, so the table must hold doubles; 1.008 as a float would differ.
  EXPECT_EQ(AtomicWeight(1), 1.008);
  EXPECT_EQ(AtomicWeight(8), 15.999);
  EXPECT_EQ(AtomicWeight(88), 226.0);
  EXPECT_EQ(AtomicWeight(89), 299.0);
  EXPECT_EQ(AtomicWeight(92), 299.0);
  EXPECT_EQ(AtomicWeight(103), 300.0);
}

// Rule order shows where several could apply: READGUESS wins over SOPT. ONLYPROPIN counts only
// with the semi-empirical title.
TEST(MakeStepDesc2, FirstRuleThatApplies) {
  const struct {
    const char* keywords;
    const char* title;
    const char* desc;
  } cases[] = {
      {" SOPT", "QUORVEL Surfaces", "Graphic Surfaces"},
      {" AM1 ONLYPROPIN", "QUORVEL Semiempirical", "Semiempirical Solvation"},
      {" AM1 ONLYPROPIN", "QUORVEL Mechanics", "Computation"},
      {" TSOPT HF", "QUORVEL Ab Initio", "Transition State Geometry"},
      {" SOPT READGUESS", "x", "Initial Wavefunction"},
      {" SOPT HF", "x", "Single Point Energy"},
      {" OPT HF", "x", "Geometry Optimization"},
      {" HF FREQ", "x", "Frequency"},
      {" HF NMR", "x", "NMR Prediction"},
      {" HF", "x", "Computation"},
  };
  for (const auto& c : cases) EXPECT_EQ(MakeStepDesc2(c.keywords, c.title), c.desc) << c.keywords;
}

TEST(GetEngineTag, NameInsideTheTag) {
  EXPECT_EQ(GetEngineTag("<  mech> SOPT MMFF"), "mech");
  EXPECT_EQ(GetEngineTag("<dyncon> DYNCON"), "dyncon");
  EXPECT_EQ(GetEngineTag("<    ab>"), "ab");
  EXPECT_EQ(GetEngineTag("# comment"), "");
  EXPECT_EQ(GetEngineTag(""), "");
  EXPECT_EQ(GetEngineTag(nullptr), "");
}

// Result 1 is a bare word, 2 a quoted one and 5 a failure. An unclosed quote fails but still
// returns its text and uses up the input.
TEST(ParseString, BareAndQuotedWords) {
  const struct {
    const char* text;
    int result;
    const char* word;
    size_t consumed;
  } cases[] = {
      {"ABC_1 rest", 1, "ABC_1", 5},
      {"1ABC", 5, "", 0},
      {"_x", 5, "", 0},
      {" x", 5, "", 0},
      {"\"a b\\\"c\" tail", 2, "a b\"c", 8},
      {"\"open", 5, "open", 5},
      {"AB\\\"C=", 1, "AB\"C", 5},
  };
  for (const auto& c : cases) {
    std::string word;
    const char* cursor = c.text;
    EXPECT_EQ(parseString(cursor, word), c.result) << c.text;
    EXPECT_EQ(word, c.word) << c.text;
    EXPECT_EQ(static_cast<size_t>(cursor - c.text), c.consumed) << c.text;
    // Gives the same result without moving the caller's position.
    EXPECT_EQ(NDParseString(c.text, word), c.result);
  }
}

TEST(ParseTitle, NameUpToTheEqualsSign) {
  std::string name;
  const char* text = "DESC2  =\"x\"";
  const char* cursor = text;
  EXPECT_EQ(parseTitle(cursor, name), 2);
  EXPECT_EQ(name, "DESC2");
  // The cursor stops right after the name, leaving the blanks before "=" unread.
  EXPECT_EQ(cursor - text, 5);
  NDParseTitle("\"QUOTED=1", name);
  EXPECT_EQ(name, "");
  // A bare quote inside a name becomes "_", while an escaped one stays a quote.
  NDParseTitle("A\"B\\\"C", name);
  EXPECT_EQ(name, "A_B\"C");
}

}  // namespace
