/*
 * Checks that a calculation set-up turns into a keywords line and that such a line turns back into
 * a set-up, together with the word search and option tables beside them. Nearly every test is a
 * table of cases run through one loop, so a new case is a new row. The compose and xlate helpers
 * start from DefaultNewSetup, so an expected text shows the defaults plus whatever the row
 * changed. The reading functions edit the line they are given in place, which is why the tests
 * hand them writable copies and then look at what is left.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "qv/calc/setup.h"

using namespace qv;
using qv::textbuf::DisposeQVString;
using qv::textbuf::GetQVStringBuffer;
using qv::textbuf::QVStringBuf;
using qv::textbuf::SetQVString;

using namespace qv::calc;

namespace {

// Starts from a null buffer, so each call also checks that composing creates one. The text is
// copied out before the buffer is disposed of, as the pointer from GetQVStringBuffer belongs to
// it.
std::string compose(const NewSetup& s) {
  QVStringBuf* b = nullptr;
  EXPECT_EQ(ComposeQUORVELKeywordsLine(&s, &b), 0);
  std::string out = GetQVStringBuffer(b);
  DisposeQVString(&b);
  return out;
}

struct Xlated {
  NewSetup setup;
  std::string line;
  // Stays at -1.0 unless the line has a UNITS word, so a test can tell "not given" from a real
  // factor.
  double units;
};

Xlated xlate(const char* text) {
  Xlated x{DefaultNewSetup(), text, -1.0};
  // XlateQUORVELKeywordsLine takes a writable, null-terminated line and removes words from it. The
  // copy gives it both, and x.line then holds what remained up to the first null.
  std::vector<char> buf(x.line.begin(), x.line.end());
  buf.push_back('\0');
  XlateQUORVELKeywordsLine(&x.setup, buf.data(), &x.units);
  x.line = buf.data();
  return x;
}

}  // namespace

TEST(ComposeKeywordsLine, TheFixedPartThenTheOptionWords) {
  struct Case {
    const char* what;
    // A plain function pointer, so a row's lambda must not capture anything.
    void (*change)(NewSetup&);
    const char* line;
  };
  // Each word of the fixed part brings its own trailing blank, and the option words bring a
  // leading one. That is why "OPT HF 3-21G " ends in a blank and "OPT HF 3-21G  MAXCYCLE=50" has
  // two in the middle. The comparison is exact, so these blanks matter.
  const Case cases[] = {
      {"defaults", [](NewSetup&) {}, "OPT HF 3-21G "},
      {"an option after two blanks", [](NewSetup& s) { SetSetupText(s.optionLine, "MAXCYCLE=50"); },
       "OPT HF 3-21G  MAXCYCLE=50"},
      {"no task keyword for an unknown task", [](NewSetup& s) { SetSetupText(s.taskName, "Dance"); }, "HF 3-21G "},
      {"a conformer distribution begins with a blank",
       [](NewSetup& s) {
         SetSetupText(s.taskName, "Conformer Distribution");
         SetSetupText(s.methodName, "MMFF");
         // An empty basis name leaves out its word and its blank.
         s.basisName[0] = 0;
         // With the default task a method here gives a PREOPT word, as the PM3 row shows; for a
         // conformer distribution it gives none.
         SetSetupText(s.startFrom, "AM1");
       },
       " CONFANAL MMFF "},
      {"CONVERGE typed and asked for is written once",
       [](NewSetup& s) {
         // The flag alone writes CONVERGE in the fixed part. When the word is typed as well, the
         // typed one stays after the two blanks and the flag adds nothing.
         s.wantConverge = 1;
         SetSetupText(s.optionLine, "CONVERGE");
       },
       "OPT HF 3-21G  CONVERGE"},
      {"CONVERGE asked for", [](NewSetup& s) { s.wantConverge = 1; }, "OPT HF 3-21G CONVERGE "},
      {"property and graphics words never reach the line",
       [](NewSetup& s) { SetSetupText(s.optionLine, "PROP:X=1 PRINTMO GRAPHPRINT=2 graph:y MAXCYCLE=5 SOLVENT=SM54"); },
       "OPT HF 3-21G  MAXCYCLE=5"},
      {"start from a conformer, then pre-optimise",
       [](NewSetup& s) {
         // A start ending in "Conformer" becomes FINDBEST, and PREOPT then comes from
         // preoptAfterConformer instead of startFrom.
         SetSetupText(s.startFrom, "MMFF Conformer");
         SetSetupText(s.preoptAfterConformer, "AM1");
       },
       "OPT HF 3-21G FINDBEST=MMFF PREOPT=AM1 "},
      {"start from an MMFFaq conformer", [](NewSetup& s) { SetSetupText(s.startFrom, "MMFFaq Conformer"); },
       "OPT HF 3-21G FINDBEST=MMFFaq "},
      {"start from a method", [](NewSetup& s) { SetSetupText(s.startFrom, "PM3"); }, "OPT HF 3-21G PREOPT=PM3 "},
      {"start from the initial geometry", [](NewSetup& s) { SetSetupText(s.startFrom, "Initial"); }, "OPT HF 3-21G "},
      {"flags in their order",
       [](NewSetup& s) {
         SetSetupText(s.taskName, "Energy");
         SetSetupText(s.stateName, "First Excited");
         // Set in a different order from the one expected: IRC is assigned first here and written
         // last, so the order comes from the composer.
         s.wantIrc = s.wantStdEcp = s.wantLocalized = s.wantOnlyEnergy = 1;
         s.jobFlags = kJobFreq;
         // This flag works the other way round from its neighbours: zero is what writes NOSYMTRY.
         s.useSymmetry = 0;
         s.wantPartial = s.wantConstrain = 1;
       },
       "SOPT HF 3-21G ESTATE=1 CONSTRAIN PARTIAL NOSYMTRY FREQ ONLYENERGY LOCALIZED STDECP IRC "},
      {"a flag of 2 is not 1", [](NewSetup& s) { s.wantIrc = 2; }, "OPT HF 3-21G "},
      {"a percent sign passes", [](NewSetup& s) { SetSetupText(s.optionLine, "TITLE=50%"); }, "OPT HF 3-21G  TITLE=50%"},
  };
  for (const Case& c : cases) {
    NewSetup s = DefaultNewSetup();
    c.change(s);
    EXPECT_EQ(compose(s), c.line) << c.what;
  }
}

// The new text is joined on without a separator, giving "XOPT", so a caller that wants a blank
// between them has to put it there.
TEST(ComposeKeywordsLine, AppendsToWhatTheBufferHolds) {
  QVStringBuf* b = nullptr;
  ASSERT_EQ(SetQVString(&b, "X"), 0);
  const NewSetup s = DefaultNewSetup();
  ASSERT_EQ(ComposeQUORVELKeywordsLine(&s, &b), 0);
  EXPECT_STREQ(GetQVStringBuffer(b), "XOPT HF 3-21G ");
  DisposeQVString(&b);
}

// With both FINDBEST and PREOPT on the line, FINDBEST fills startFrom and PREOPT goes to
// preoptAfterConformer. Without FINDBEST, PREOPT fills startFrom itself, as the 3-21G row of the
// next test shows.
TEST(XlateKeywordsLine, ReadsTheSetUpBack) {
  const Xlated x = xlate("SOPT B3LYP 6-31G* FINDBEST=MMFF PREOPT=AM1 MAXCYCLE=10");
  EXPECT_STREQ(x.setup.taskName, "Energy");
  EXPECT_STREQ(x.setup.methodFamily, "Density-Functional");
  EXPECT_STREQ(x.setup.methodName, "B3LYP");
  EXPECT_STREQ(x.setup.basisName, "6-31G*");
  EXPECT_STREQ(x.setup.startFrom, "MMFF Conformer");
  EXPECT_STREQ(x.setup.preoptAfterConformer, "AM1");
  EXPECT_STREQ(x.setup.optionLine, "MAXCYCLE=10");
  // The method word is taken out of the caller's line, while the task word stays in it.
  EXPECT_EQ(x.line.find("B3LYP"), std::string::npos);
  EXPECT_NE(x.line.find("SOPT"), std::string::npos);
}

TEST(XlateKeywordsLine, TasksFlagsDefaultsAndFallBacks) {
  struct Case {
    const char* line;
    const char* task;
    const char* basis;
    const char* start;
    const char* options;
  };
  // DYNCON wins over OPT in either order. A missing basis depends on the method: HF gets 3-21G,
  // B3LYP gets 6-31G*, and MMFF and AM1 get none. Unknown PREOPT and FINDBEST values are dropped,
  // not passed on as options, so only X is left in that row.
  const Case cases[] = {
      {"OPT DYNCON MMFF", "Energy Profile", "", "Initial", ""},
      {"DYNCON OPT MMFF", "Energy Profile", "", "Initial", ""},
      {"OPT HF", "Equilibrium Geometry", "3-21G", "Initial", ""},
      {"TSOPT B3LYP", "Transition State Geometry", "6-31G*", "Initial", ""},
      {"CONFANAL MMFF", "Conformer Distribution", "", "Initial", ""},
      {"SCONFANAL AM1 DFUNCTION", "Equilibrium Conformer", "", "Initial", ""},
      {"OPT HF PREOPT=WIBBLE FINDBEST=NOTHING X", "Equilibrium Geometry", "3-21G", "Initial", "X"},
      {"OPT HF 6-31G* PREOPT=3-21G", "Equilibrium Geometry", "6-31G*", "3-21G", ""},
      {"OPT MP2 6-311G** ZZ=1 YY", "Equilibrium Geometry", "6-311G**", "Initial", "ZZ=1 YY"},
  };
  for (const Case& c : cases) {
    const Xlated x = xlate(c.line);
    EXPECT_STREQ(x.setup.taskName, c.task) << c.line;
    EXPECT_STREQ(x.setup.basisName, c.basis) << c.line;
    EXPECT_STREQ(x.setup.startFrom, c.start) << c.line;
    EXPECT_STREQ(x.setup.optionLine, c.options) << c.line;
  }
  const Xlated f = xlate("SOPT HF CONSTRAIN PARTIAL CONVERGE NOSYMTRY FREQ ONLYENERGY LOCALIZED STDECP IRC ESTATE=1 "
                         "UNITS=AU");
  EXPECT_EQ(f.setup.wantConstrain, 1);
  EXPECT_EQ(f.setup.wantPartial, 1);
  EXPECT_EQ(f.setup.wantConverge, 1);
  EXPECT_EQ(f.setup.useSymmetry, 0);
  // Masked, because jobFlags may carry other bits too.
  EXPECT_EQ(f.setup.jobFlags & kJobFreq, kJobFreq);
  EXPECT_EQ(f.setup.wantOnlyEnergy + f.setup.wantLocalized + f.setup.wantStdEcp + f.setup.wantIrc, 4);
  EXPECT_STREQ(f.setup.stateName, "First Excited");
  EXPECT_DOUBLE_EQ(f.units, 0.529177);
  // Recognised words, UNITS included, are used up; only unknown ones would end up here.
  EXPECT_STREQ(f.setup.optionLine, "");
  EXPECT_DOUBLE_EQ(xlate("SOPT HF UNITS=ANG").units, 1.0);
  EXPECT_DOUBLE_EQ(xlate("SOPT HF").units, -1.0);

  // Charge and multiplicity are not read from the line; a null line changes nothing.
  NewSetup s = DefaultNewSetup();
  s.charge = 1;
  s.multiplicity = 2;
  char line[] = "SOPT AM1 CHARGE=0 MULT=1";
  XlateQUORVELKeywordsLine(&s, line, nullptr);
  EXPECT_EQ(s.charge, 1);
  EXPECT_EQ(s.multiplicity, 2);
  NewSetup before = DefaultNewSetup(), after = before;
  XlateQUORVELKeywordsLine(&after, nullptr, nullptr);
  EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
}

TEST(XlateKeywordsLine, OptionLineIsCutTo255Characters) {
  std::string line = "SOPT HF";
  // Forty words of nine characters, counting the blank, make 360, well over the limit.
  for (int i = 0; i < 40; ++i) line += " WORD" + std::to_string(1000 + i);
  const Xlated x = xlate(line.c_str());
  EXPECT_EQ(std::strlen(x.setup.optionLine), 255u);
}

TEST(FindOptionKeyword, WholeWordsAndRemoval) {
  struct Case {
    const char* line;
    const char* word;
    int remove;
    int answer;
    const char* after;
  };
  // The answer is 1 or 0, not a count: three MP2 words still give 1. Removal takes out every match
  // with its "=value" and the blank after it, but not the blank before, so "A MP2 B MP2" becomes
  // "A B ". Case is ignored, and a longer word such as UMP2 or MP2X is no match.
  const Case cases[] = {
      {"MP2 UMP2", "MP2", 1, 1, "UMP2"},
      {"RMP2=5 MP2=3 X", "MP2", 1, 1, "RMP2=5 X"},
      {"UMP2 RMP2", "MP2", 1, 0, "UMP2 RMP2"},
      {"A MP2 B MP2", "MP2", 1, 1, "A B "},
      {"A MP2", "MP2", 1, 1, "A "},
      {"MP2 MP2 MP2", "MP2", 1, 1, ""},
      {"A MP2=3", "mp2", 0, 1, "A MP2=3"},
      {"A MP2X", "MP2", 0, 0, "A MP2X"},
      {"XMP2 A", "MP2", 0, 0, "XMP2 A"},
      {"", "MP2", 1, 0, ""},
  };
  for (const Case& c : cases) {
    std::string buf = c.line;
    EXPECT_EQ(FindOptionKeyword(buf.data(), c.word, c.remove), c.answer) << c.line;
    // Compared through c_str because the in-place edit shortens the text but not the string's
    // size().
    EXPECT_STREQ(buf.c_str(), c.after) << c.line;
  }
  char line[] = "A";
  EXPECT_EQ(FindOptionKeyword(nullptr, "A", 0), 0);
  EXPECT_EQ(FindOptionKeyword(line, nullptr, 0), 0);
}

TEST(TaskWordsAndTheories, Tables) {
  for (const char* w : {"OPT", "sopt", "TSOPT", "DYNCON", "CONFANAL", "FINDBEST", "SCONFANAL"})
    EXPECT_EQ(IsCalcTaskDescription(w), 1) << w;
  // The whole text must be the word: even a trailing blank, as in "SOPT ", makes it fail.
  for (const char* w : {"OPTX", "FREQ", "", "SOPT "}) EXPECT_EQ(IsCalcTaskDescription(w), 0) << w;
  EXPECT_EQ(IsCalcTaskDescription(nullptr), 0);
  // An empty family gives 8, the same bit as Semi-Empirical, so 8 alone does not tell which family
  // was passed.
  const struct {
    const char* family;
    int bit;
  } theories[] = {{"Molecular Mechanics", 2}, {"Semi-Empirical", 8}, {"Hartree-Fock", 4}, {"MP2", 16},
                  {"SVWN", 32},               {"pBP", 32},           {"Density-Functional", 8}, {"", 8}};
  for (const auto& t : theories) EXPECT_EQ(translateTheory(t.family), t.bit) << t.family;
}

TEST(OptionTable, RowsDefaultsAndLookups) {
  ASSERT_EQ(optArrayCount(), 163);
  const OptionRow* rows = optArray();
  EXPECT_STREQ(rows[0].keyword, "NOSYMTRY");
  EXPECT_EQ(rows[0].mask, 127);
  EXPECT_STREQ(rows[162].keyword, "PRINTXSCF");
  // Valid rows run from 0 to 162; the row after them has an empty keyword and ends the table.
  EXPECT_STREQ(rows[163].keyword, "");
  auto row = [&](const char* k) {
    for (int i = 0; i < optArrayCount(); ++i)
      if (std::strcmp(rows[i].keyword, k) == 0) return i;
    return -1;
  };
  const OptionRow& symtol = rows[row("SYMTOL")];
  EXPECT_EQ(symtol.compared, 4);
  EXPECT_STREQ(symtol.defaultValue, "8.0E-02");
  EXPECT_EQ(symtol.numeric, 1);
  EXPECT_EQ(rows[row("GUESS")].numeric, 0);
  EXPECT_EQ(rows[row("CONVERGE")].takesValue, 1);
  EXPECT_EQ(rows[row("NOMOVE")].takesValue, 0);

  struct Case {
    const char* word;
    const char* line;
    int answer;
  };
  // A number may use a D exponent, as in 1.5D+02, but 3x0 is refused. A word already on the line
  // is refused as a duplicate, and a known option of another sort, such as MAXCYCLE, answers 0.
  const Case cases[] = {
      {"TEMPERATURE=300", "", 1},      {"TEMPERATURE=3x0", "", 0},   {"TEMPERATURE=1.5D+02", "", 1},
      {"TEMPERATURE", "", 1},          {"TEMPERATURE=300", "A TEMPERATURE=300", 0},
      {"BTABLE=anything", "", 1},      {"PRINTMO", "", 1},            {"MAXCYCLE=10", "", 0},
      {"INTENSITY", "", 0},            {"POPX", "", 0},               {"POP", "", 1},
      {"PRINTFREQ", "", 1},            {"SOLVENT=SM54", "", 1},       {"NOTAKEYWORD", "", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(ProcessPropOptions(c.word, c.line), c.answer) << c.word << " | " << c.line;
  std::string value;
  // A missing value and an empty one after "=" both yield the table's default, 298; a second "="
  // makes the word invalid.
  EXPECT_EQ(OptionSupplyValue(row("TEMPERATURE"), "TEMPERATURE", &value), 1);
  EXPECT_EQ(value, "298");
  EXPECT_EQ(OptionSupplyValue(row("TEMPERATURE"), "TEMPERATURE=", &value), 1);
  EXPECT_EQ(value, "298");
  EXPECT_EQ(OptionSupplyValue(row("TEMPERATURE"), "TEMPERATURE=310=2", &value), 0);
  EXPECT_EQ(OptionSupplyValue(row("NOMOVE"), "NOMOVE=abc", &value), 1);
  EXPECT_EQ(OptionSupplyValue(-1, "X", &value), 0);
}
