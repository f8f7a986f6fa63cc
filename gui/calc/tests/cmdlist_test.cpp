/*
 * Builds command lists from new and old keyword lines and checks the mode number, the step text
 * and the header comments. build feeds CmdList5 a fixed water molecule, so its tests vary keys,
 * archive state and buffer size. getTasksU is tested by itself for the order of steps, and
 * RunCmdList for the way a molecule's change flags and the history lead to the same modes. The
 * locale test changes state of the whole process and has to put it back.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "qv/calc/cmdlist.h"

using qv::molecule::MoleculeRecord;

using namespace qv;
using qv::textbuf::DisposeQVString;
using qv::textbuf::GetQVStringBuffer;
using qv::textbuf::QVStringBuf;

using namespace qv::calc;

namespace {

// Water: two hydrogens and one oxygen.
std::vector<int> waterCounts() {
  // The index is the atomic number minus one: slot 0 is hydrogen and slot 7 is oxygen.
  std::vector<int> counts(102, 0);
  counts[0] = 2;
  counts[7] = 1;
  return counts;
}

struct Built {
  int mode;
  std::string text;
};

// A null oldKeys means there are no earlier keywords. The result is copied up to its terminating
// zero before the buffer goes away; a small size makes the list overflow on purpose.
Built build(const char* keys, const char* oldKeys, int state, const char* hessian = "", const char* orbital = "",
            const char* newProp = "", const char* oldProp = nullptr, int size = kCalcCmdListSize) {
  std::vector<char> text(static_cast<size_t>(size));
  const std::vector<int> counts = waterCounts();
  const int mode = CmdList5(keys, oldKeys, newProp, oldProp, 0, nullptr, nullptr, hessian, orbital, counts.data(), 0,
                            1, state, 0, 1, text.data(), size);
  return {mode, text.data()};
}

// Looks for "Run" at the start of a line, so the same word inside a header comment does not count
// as a step.
bool runs(const std::string& list) { return list.find("\nRun") != std::string::npos || list.rfind("Run", 0) == 0; }

std::string lastLine(const std::string& list) {
  std::string t = list;
  // Without this the search below would find the final newline and return an empty string. If no
  // newline is left, npos + 1 wraps to 0 and the whole text is returned.
  if (!t.empty() && t.back() == '\n') t.pop_back();
  return t.substr(t.rfind('\n') + 1);
}

}  // namespace

TEST(CmdList5, ModesOverArchiveStatesAndKeys) {
  struct Case {
    const char* what;
    const char* keys;
    const char* oldKeys;
    int state;
    const char* hessian;
    int mode;
    bool runSteps;
  };
  // Equal keys give mode 0 with state 0 or -88 and mode 1 with state 1; word order makes no
  // difference. Changed keys give 2 with state -88, and with state 0 they give 4 if there is a
  // Hessian word and 3 if not. No old keys with state -99 also gives 3.
  const Case cases[] = {
      {"same keys in another order, complete archive", "OPT HF 3-21G SKIPPROP", "3-21G SKIPPROP HF OPT", 0, "", 0,
       false},
      {"same keys, only a directory line written", "OPT HF 3-21G SKIPPROP BINARYDIR=/QV",
       "OPT HF 3-21G SKIPPROP BINARYDIR=/QV", 0, "", 0, false},
      {"same keys, archive incomplete", "OPT HF 3-21G SKIPPROP", "OPT HF 3-21G SKIPPROP", 1, "", 1, true},
      {"same keys, archive to regenerate", "OPT HF 3-21G SKIPPROP", "OPT HF 3-21G SKIPPROP", -88, "", 0, false},
      {"new keys, archive to regenerate", "OPT HF 6-31G* SKIPPROP", "OPT HF 3-21G SKIPPROP", -88, "", 2, true},
      {"no archive", "OPT HF 3-21G SKIPPROP", nullptr, -99, "", 3, true},
      {"new keys with a Hessian", "OPT HF 6-31G* SKIPPROP", "OPT HF 3-21G SKIPPROP", 0, "HESS", 4, true},
      {"new keys without a Hessian", "OPT HF 6-31G* SKIPPROP", "OPT HF 3-21G SKIPPROP", 0, "", 3, true},
  };
  for (const Case& c : cases) {
    const Built b = build(c.keys, c.oldKeys, c.state, c.hessian);
    EXPECT_EQ(b.mode, c.mode) << c.what;
    EXPECT_EQ(runs(b.text), c.runSteps) << c.what << "\n" << b.text;
    // The two offsets agree when the first "# version" begins the complete expected line; a
    // different version text there would make the left search miss.
    EXPECT_EQ(b.text.find("# version: QUORVEL KESTRIN 126ab8  126ab8x PowerPC(Darwin)\n"), b.text.find("# version"))
        << c.what;
  }
  // A directory line is no step: the list still counts as complete (the composer's rule).
  const Built reuse = build("OPT HF 3-21G SKIPPROP BINARYDIR=/QV", "OPT HF 3-21G SKIPPROP BINARYDIR=/QV", 0);
  EXPECT_NE(reuse.text.find("\nSetBinaryDirectory /QV\n"), std::string::npos);
  EXPECT_EQ(lastLine(reuse.text), "# Molecule Mode: 'Completed' [0] ");
  // Regenerating with unchanged keys writes nothing but the header comments.
  const Built regen = build("OPT HF 3-21G SKIPPROP", "OPT HF 3-21G SKIPPROP", -88);
  // at stands on the first character of each line. An empty line fails as well, since the
  // character found there is the newline itself.
  size_t at = 0;
  for (size_t eol; (eol = regen.text.find('\n', at)) != std::string::npos; at = eol + 1)
    EXPECT_EQ(regen.text[at], '#') << regen.text.substr(at, eol - at);
}

TEST(CmdList5, APreOptimisationAtTheJobsOwnLevelBecomesTheOptimisation) {
  // The PREOPT level equals the job's own 3-21G. The initialising step keeps the line as typed,
  // while the ab initio step turns SOPT into OPT and loses PREOPT.
  const Built b = build("SOPT HF 3-21G PREOPT=3-21G SKIPPROP", nullptr, -99);
  EXPECT_NE(b.text.find("RunInitializeJob\n  SOPT HF 3-21G PREOPT=3-21G SKIPPROP \nEndStep\n"), std::string::npos)
      << b.text;
  const size_t ab = b.text.find("RunAbinitio\n");
  ASSERT_NE(ab, std::string::npos) << b.text;
  // Cut out the ab initio step alone: the initialising step before it still holds SOPT and PREOPT
  // and would defeat the negative checks.
  const std::string step = b.text.substr(ab, b.text.find("EndStep", ab) - ab);
  // The leading blank matters, since "OPT HF 3-21G" would also match inside "SOPT HF 3-21G".
  EXPECT_NE(step.find(" OPT HF 3-21G"), std::string::npos) << step;
  EXPECT_EQ(step.find("PREOPT"), std::string::npos) << step;
  EXPECT_EQ(step.find("SOPT"), std::string::npos) << step;
}

TEST(CmdList5, PercentPassesAndAFullListEndsWithTheMark) {
  // The title holds %d and %s, which would be read as conversions if the keyword line were ever
  // used as a format string.
  const Built pct = build("SOPT HF 3-21G TITLE=100%d%s SKIPPROP", nullptr, -99);
  EXPECT_NE(pct.text.find("TITLE=100%d%s"), std::string::npos);
  EXPECT_EQ(pct.text.find("# new Keys: 'SOPT HF 3-21G TITLE=100%d%s SKIPPROP'\n"), pct.text.find("# new Keys"));

  const Built cut = build("SOPT HF 3-21G", nullptr, -99, "", "", "", nullptr, 700);
  const std::string mark = "\n#$Overflow$\n";
  // A shorter text would make the subtraction below wrap around and substr throw, so the test
  // stops here instead.
  ASSERT_GE(cut.text.size(), mark.size());
  EXPECT_EQ(cut.text.substr(cut.text.size() - mark.size()), mark);
  // Strictly below 700, because the terminating zero needs one of the 700 bytes.
  EXPECT_LT(cut.text.size(), 700u);
}

TEST(GetTasksU, AfterStepsFollowTheJobSteps) {
  // Atoms per row of the periodic table: two hydrogens in the first and one oxygen in the second.
  const int rows[4] = {2, 1, 0, 0};
  const TaskExpansion changed = getTasksU(" SOPT HF 3-21G ", "HF", "", nullptr, true, true, false, false, rows, false,
                                          18.015);
  // The guess step, the job, the automatic property-input step, the property step on the job's line.
  EXPECT_EQ(changed.taskText,
            "< semig>   SOPT PM3 DFUNCTION GUESSONLY PRINTLEV=0\n<    ab>  SOPT HF 3-21G \n"
            "< semiP>  AM1 ONLYPROPIN\n<  prop>  SOPT HF 3-21G \n");
  // The guess step and the job make 2; the entry count of 4 covers every line of the text,
  // after-steps included.
  EXPECT_EQ(changed.jobStepCount, 2);
  EXPECT_EQ(changed.stepCount, 3);
  EXPECT_EQ(changed.entryCount, 4);
  // Above the weight limit the automatic step goes; a line holding SKIPPROP has no after-steps.
  const TaskExpansion heavy = getTasksU(" SOPT HF 3-21G ", "HF", "", nullptr, true, true, false, false, rows, false, 601.0);
  EXPECT_EQ(heavy.taskText.find("semiP"), std::string::npos);
  EXPECT_NE(heavy.taskText.find("<  prop>"), std::string::npos);
  const TaskExpansion none = getTasksU(" SOPT HF 3-21G SKIPPROP ", "HF", "", nullptr, true, true, false, false, rows,
                                       false, 18.015);
  EXPECT_EQ(none.taskText.find("prop"), std::string::npos);
  // Unchanged keys with changed properties: the after-steps alone, the property step last.
  const TaskExpansion props = getTasksU(" SOPT HF 3-21G ", "HF", "PRINTMO", "MULPOP", false, true, true, true, rows,
                                        false, 18.015);
  EXPECT_EQ(props.jobStepCount, 0);
  // rfind from position 0 looks at the start alone, so this asks that the property step is not
  // first and another after-step stands ahead of it.
  EXPECT_EQ(props.taskText.rfind("<  prop>", 0) == std::string::npos, true);
  EXPECT_NE(props.taskText.find("<  prop>"), std::string::npos);
  EXPECT_EQ(props.taskText.find("<    ab>"), std::string::npos);
}

TEST(RunCmdList, ChangedChargeOrConstraintsDropTheArchive) {
  MoleculeRecord m;
  ASSERT_EQ(initMolecule(&m, 1), 0);
  ASSERT_NE(insertAtom(&m, "O1", 8, 0, 0, 0.0, 0.0, 0.0), nullptr);
  ASSERT_NE(insertAtom(&m, "H1", 1, 0, 0, 0.96, 0.0, 0.0), nullptr);
  ASSERT_NE(insertAtom(&m, "H2", 1, 0, 0, -0.24, 0.93, 0.0), nullptr);
  NewSetup s = DefaultNewSetup();
  SetSetupText(s.optionLine, "SKIPPROP");
  s.archiveState = 0;
  SetSetupText(s.archiveHessianWord, "HESS");
  CmdListHistory h;
  // The same words that the default set-up and its option line compose, so with state 0 the
  // archive counts as complete and the first run gives mode 0.
  h.oldKeywords = "OPT HF 3-21G SKIPPROP";
  std::vector<char> text(kCalcCmdListSize);
  // A value that no check expects, so a match below shows that the call really wrote the mode.
  int mode = -7;
  EXPECT_EQ(RunCmdList(&m, &s, h, &mode, text.data(), kCalcCmdListSize), 0);
  EXPECT_EQ(mode, 0) << text.data();
  EXPECT_NE(std::strstr(text.data(), "# Atoms   :  3 (2,1,0,0)   18.0\n"), nullptr) << text.data();

  // Each bit alone makes the run behave as if there were no archive: state -99 and empty old keys.
  // The Hessian word is still in the set-up, yet the mode is 3 and not 4.
  for (unsigned bit : {0x1u, 0x2u, 0x4u}) {
    m.changeFlags = bit;
    EXPECT_EQ(RunCmdList(&m, &s, h, &mode, text.data(), kCalcCmdListSize), 0);
    EXPECT_EQ(mode, 3) << bit;
    EXPECT_NE(std::strstr(text.data(), "# IRS     :  -99\n"), nullptr) << bit;
    EXPECT_NE(std::strstr(text.data(), "# old Keys: ''\n"), nullptr) << bit;
  }
  // A bond change alone keeps the archive.
  m.changeFlags = 0x8;
  RunCmdList(&m, &s, h, &mode, text.data(), kCalcCmdListSize);
  EXPECT_EQ(mode, 0);
  // A failed read of the old keywords is answered, the list is built anyway, and an archive
  // state of -1 then counts as complete.
  m.changeFlags = 0;
  s.archiveState = -1;
  h.readStatus = 400;
  EXPECT_EQ(RunCmdList(&m, &s, h, &mode, text.data(), kCalcCmdListSize), 400);
  EXPECT_EQ(mode, 0);
  EXPECT_NE(std::strstr(text.data(), "# IRS     :  0\n"), nullptr);
  freeMoleculeData(&m);
}

TEST(CmdList5, ACommaDecimalLocaleChangesNoNumber) {
  const std::string before = build("SOPT HF 3-21G SKIPPROP", nullptr, -99).text;
  const char* old = std::setlocale(LC_ALL, nullptr);
  // Copied at once, because a later setlocale call may overwrite the string that old points to.
  const std::string saved = old ? old : "C";
  // A failed setlocale leaves the locale unchanged, so skipping here needs no restoring.
  if (std::setlocale(LC_ALL, "de_DE.utf8") == nullptr) GTEST_SKIP() << "no comma-decimal locale here";
  char probe[16];
  std::snprintf(probe, sizeof probe, "%.1f", 1.5);
  // EXPECT and not ASSERT: a fatal failure would return with the comma locale still set.
  EXPECT_STREQ(probe, "1,5");  // the locale is in force for everyone else
  const std::string during = build("SOPT HF 3-21G SKIPPROP", nullptr, -99).text;
  NewSetup s = DefaultNewSetup();
  SetSetupText(s.optionLine, "TOLE=1.0E-03");
  QVStringBuf* b = nullptr;
  ComposeQUORVELKeywordsLine(&s, &b);
  const std::string line = GetQVStringBuffer(b);
  DisposeQVString(&b);
  // Restore before comparing; the texts are already copied, and later tests must not run under the
  // comma locale.
  std::setlocale(LC_ALL, saved.c_str());
  EXPECT_EQ(during, before);
  EXPECT_NE(during.find("   18.0\n"), std::string::npos);
  EXPECT_EQ(line, "OPT HF 3-21G  TOLE=1.0E-03");
}
