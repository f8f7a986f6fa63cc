// The QM/MM set-up: the quantum region's deck, the settings taken off the keyword line, and what
// the two mechanics molecules are given.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fake_mechanics.h"
#include "qv/qmmm/qmmm.h"
#include "qv/testing/job_capture.h"
#include "qv/testing/temp_dir.h"

using qv::qmmm::QmmmSetupError;
using qv::qmmm::QmmmSetupResult;
using qv::qmmm::QmmmState;
using qv::qmmm::packDeckLine;
using qv::qmmm::setQmmmMechanics;

using namespace qv;

namespace {

// Number of deck lines offered to the set-up; the limit test expects this same figure in the
// message.
constexpr std::int32_t kCapacity = 225;

// Deck lines are a fixed 80 columns filled with blanks, so expected lines need the same padding to
// compare equal. A longer string would be cut here.
std::string padded(std::string s) {
  s.resize(80, ' ');
  return s;
}

// Three waters: the first is the quantum region of QMATOMS=3.
const char kWaters[] =
    "8 0.000 0.000 0.117\n1 0.000 0.757 -0.467\n1 0.000 -0.757 -0.467\n"
    "8 3.000 0.000 0.117\n1 3.000 0.757 -0.467\n1 3.000 -0.757 -0.467\n"
    "8 -3.000 0.000 0.117\n1 -3.000 0.757 -0.467\n1 -3.000 -0.757 -0.467\n";

// One complete set-up, run by the constructor: it writes the input file, installs the fake
// mechanics and keeps the result and messages for the test to inspect. The fake is installed
// globally, so it has to be in place before qmmmSetup and removed again afterwards.
struct SetupRun {
  qvtest::TempDir dir{"qv-qmmm-setup"};
  qmmm_test::FakeMechanics fake;
  std::vector<std::string> deck = std::vector<std::string>(kCapacity);
  QmmmState state;
  QmmmSetupResult result;
  std::string messages;
  explicit SetupRun(const std::string& file, qmmm_test::FakeScript script = {}) : fake(std::move(script)) {
    qvtest::writeFile(dir.path() / "input", file);
    setQmmmMechanics(&fake);
    qvtest::MessageCapture capture;
    result = qmmmSetup(dir / "input", deck, state);
    messages = capture.text();
  }
  // The body runs before any member is destroyed, so the molecule pointers are already null when
  // state goes, and the global pointer no longer refers to the fake when that goes.
  ~SetupRun() {
    state.whole = state.quantum = nullptr;  // the fake owns its molecules
    setQmmmMechanics(nullptr);
  }
  // Only the first lineCount entries belong to the deck; the rest of the 225 are spare.
  std::vector<std::string> lines() const { return {deck.begin(), deck.begin() + result.lineCount}; }
};

TEST(QmmmSetup, KeywordLineLosesTheQmmmWordsAndTheDeckHoldsTheQuantumRegion) {
  SetupRun s("QMATOMS=3 QMMM=5 MM:EQSTEPS=200 RHF 6-31G*\nwater in water\n0 1\n" + std::string(kWaters));
  ASSERT_EQ(s.result.error, QmmmSetupError::none);
  EXPECT_EQ(s.state.eqSteps, 200);
  EXPECT_EQ(s.state.preEqSteps, 500);
  EXPECT_EQ(s.state.quantumAtoms, 3);
  // The MM: word is taken out, NOMOVE is added at the end and the title is put in capitals. Only
  // the three quantum atoms follow, closed by ENDCART; the other two waters do not reach the deck.
  const std::vector<std::string> want = {padded("  QMATOMS=3 QMMM=5 RHF 6-31G* NOMOVE"), padded("  WATER IN WATER"),
                                         padded("  0 1"),
                                         padded("  8 0.000 0.000 0.117"),
                                         padded("  1 0.000 0.757 -0.467"),
                                         padded("  1 0.000 -0.757 -0.467"),
                                         padded("  ENDCART")};
  EXPECT_EQ(s.lines(), want);
}

TEST(QmmmSetup, KeywordTokensSetTheirSettingAndLeaveTheLineOrStay) {
  struct Case {
    const char* token;
    bool kept;
    std::int32_t preEq, saveCount;
    bool uncertainty;
    const char* prefix;
    const char* mmTokens;  // what the molecules get as the MM: keys ("" none)
  };
  // Points easily missed: SAVEPREFIX alone also asks for one saved configuration, a word beginning
  // with # is dropped but a lone # stays, and an MM: key reaches the molecules without its prefix
  // and in its original case.
  const Case cases[] = {
      {"MM:PREEQSTEPS=77", false, 77, 0, false, "", ""},
      {"MM:FarElect2=12", false, 500, 0, false, "", "FarElect2=12 "},
      {"QMMMUNC", false, 500, 0, true, "", ""},
      {"NOQMMMUNC", false, 500, 0, false, "", ""},
      {"SAVECONFIG", false, 500, 1, false, "", ""},
      {"SAVECONFIG=4", false, 500, 4, false, "", ""},
      {"SAVEPREFIX=Confs/Run", false, 500, 1, false, "Confs/Run", ""},
      {"#COMMENT", false, 500, 0, false, "", ""},
      {"#", true, 500, 0, false, "", ""},
      {"DIRECT", true, 500, 0, false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.token);
    // The token stands between two words that stay, so the comparison also shows that removing it
    // leaves no double blank.
    SetupRun s(std::string("QMATOMS=3 ") + c.token + " RHF\nt\n0 1\n" + kWaters);
    ASSERT_EQ(s.result.error, QmmmSetupError::none);
    EXPECT_EQ(s.lines()[0], padded(std::string("  QMATOMS=3 ") + (c.kept ? std::string(c.token) + " " : "") + "RHF NOMOVE"));
    EXPECT_EQ(s.state.preEqSteps, c.preEq);
    EXPECT_EQ(s.state.saveCount, c.saveCount);
    EXPECT_EQ(s.state.uncertainty, c.uncertainty);
    EXPECT_EQ(s.state.savePrefix, c.prefix);
    const std::vector<std::string>& keys = s.fake.whole().keys;
    if (*c.mmTokens != '\0') {
      // User keys go in by a call of their own ahead of the built-in SOPT. Without any there must
      // be no such call, not one with an empty string.
      ASSERT_EQ(keys.size(), 2u);
      EXPECT_EQ(keys[0], c.mmTokens);
      EXPECT_EQ(s.fake.quantum().keys.front(), c.mmTokens);
    } else {
      EXPECT_EQ(keys, std::vector<std::string>{"SOPT"});
    }
  }
}

TEST(QmmmSetup, QuantumRegionKeepsTheFrameOfItsSurroundings) {
  SetupRun added(std::string("QMATOMS=3 RHF\nt\n0 1\n") + kWaters);
  EXPECT_EQ(added.lines()[0], padded("  QMATOMS=3 RHF NOMOVE"));
  // The word is recognised in lower case as well: it stays where it was, in capitals, and is not
  // added a second time.
  SetupRun given(std::string("QMATOMS=3 nomove RHF\nt\n0 1\n") + kWaters);
  EXPECT_EQ(given.lines()[0], padded("  QMATOMS=3 NOMOVE RHF"));
}

TEST(QmmmSetup, UncertaintyFollowsTheLastWordAndSaveconfigAfterPrefixWins) {
  // Words act from left to right. NOQMMMUNC undoes the word before it, and SAVECONFIG=7 replaces
  // the count of 1 that SAVEPREFIX had set.
  SetupRun s(std::string("QMATOMS=3 QMMMUNC NOQMMMUNC SAVEPREFIX=c SAVECONFIG=7\nt\n0 1\n") + kWaters);
  EXPECT_FALSE(s.state.uncertainty);
  EXPECT_EQ(s.state.saveCount, 7);
  EXPECT_EQ(s.state.savePrefix, "c");
}

TEST(QmmmSetup, SavePrefixOutsideTheJobDirectoryIsRefusedOnceAndTheJobGoesOn) {
  // Refused are a climb out by way of .., also in the middle of a name, an absolute path, an empty
  // component and a trailing slash.
  for (const char* prefix : {"../up", "/tmp/abs", "a/../b", "a//b", "dir/", "./x/../../y"}) {
    SCOPED_TRACE(prefix);
    SetupRun s(std::string("QMATOMS=3 SAVEPREFIX=") + prefix + "\nt\n0 1\n" + kWaters);
    EXPECT_EQ(s.result.error, QmmmSetupError::none);
    EXPECT_EQ(s.state.savePrefix, "");
    // A refused prefix must not switch saving on either, although an accepted one sets the count
    // to 1.
    EXPECT_EQ(s.state.saveCount, 0);
    const std::string want = std::string("SAVEPREFIX=") + prefix + " is not a relative name inside the job directory";
    const std::size_t at = s.messages.find(want);
    ASSERT_NE(at, std::string::npos) << s.messages;
    EXPECT_EQ(s.messages.find(want, at + 1), std::string::npos);
  }
}

TEST(QmmmSetup, AtomWeightsDecideWhichLinesReachTheDeckAndSizeTheMolecules) {
  struct Case {
    const char* body;
    std::vector<std::string> atomLines;  // deck lines between charge line and ENDCART
    std::int32_t weight, constraints;
  };
  // Weights are traced as 5 + 1 + 1 = 7 for the first body, where 5 already covers QMATOMS=3 and
  // so only that atom reaches the deck. The second counts 3 atoms and 2 ligand atoms, making 5,
  // with its 2 constraints kept apart.
  const Case cases[] = {
      // An atom above atomic number 20 counts 5: it alone fills QMATOMS=3.
      {"26 0 0 0\n8 2 0 0\n1 2 1 0\n", {"  26 0 0 0"}, 7, 0},
      // Ligand lines count one each, constraint lines are constraints, END closes a part.
      {"8 0 0 0\n1 0 1 0\n1 0 -1 0\nEND\nLIGAND\n6 5 5 5\n1 5 5 6\nEND\nCONSTRAINT\n1 2 1.0\n1 3 1.0\nEND\n",
       {"  8 0 0 0", "  1 0 1 0", "  1 0 -1 0"}, 5, 2},
      // Nothing after #ENDMOLE is counted.
      {"8 0 0 0\n1 0 1 0\n1 0 -1 0\n#ENDMOLE\n8 9 9 9\n1 9 9 8\n", {"  8 0 0 0", "  1 0 1 0", "  1 0 -1 0"}, 3, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    SetupRun s(std::string("QMATOMS=3\nt\n0 1\n") + c.body);
    ASSERT_EQ(s.result.error, QmmmSetupError::none);
    std::vector<std::string> want = {padded("  QMATOMS=3 NOMOVE"), padded("  T"), padded("  0 1")};
    for (const std::string& l : c.atomLines) want.push_back(padded(l));
    want.push_back(padded("  ENDCART"));
    EXPECT_EQ(s.lines(), want);
    // The whole molecule has 15 slots for each unit of weight, room for an atom and 14 charge
    // sites, and 15 to spare: weight 7 gives 120, of which 105 may be filled by reading. The
    // quantum molecule needs no sites, so it gets 8 and 7.
    EXPECT_EQ(s.fake.whole().capacity, 15 * c.weight + 15);
    EXPECT_EQ(s.fake.whole().readCapacity, 15 * c.weight);
    EXPECT_EQ(s.fake.whole().constraints, c.constraints);
    EXPECT_EQ(s.fake.quantum().capacity, c.weight + 1);
    EXPECT_EQ(s.fake.quantum().readCapacity, c.weight);
  }
}

TEST(QmmmSetup, MechanicsMoleculesGetTheirExactKeysFromTheFirstAtomLine) {
  // The first lines end in a carriage return as well, which must not become part of the last key:
  // NOCUTOFF has to arrive followed by one blank only.
  SetupRun s(std::string("QMATOMS=3 MMPRINTLEV=2 MM:NOCUTOFF\r\nt\r\n0 1\r\n") + kWaters);
  ASSERT_EQ(s.result.error, QmmmSetupError::none);
  qmmm_test::FakeMolecule& w = s.fake.whole();
  qmmm_test::FakeMolecule& q = s.fake.quantum();
  // The number of QMATOMS appears as FREEZE=3 here and as USEONLY=3 for the quantum molecule: one
  // holds the region fixed in its surroundings, the other reads nothing else. MMPRINTLEV=2 becomes
  // PRINTLEV=2 in both.
  EXPECT_EQ(w.createKeys,
            "DUMPKEYS DUMPKEYS  SOPT FMISSING MMFFUB FARMPM=1 #FARELECT2=20 FREEZE=3 TRACK_NB_FROZEN_E DEFZERO "
            "PRINTLEV=2 addfrozenlp");
  EXPECT_EQ(w.keys, (std::vector<std::string>{"NOCUTOFF ", "SOPT"}));
  EXPECT_EQ(q.createKeys, " DUMPKEYS  SOPT FMISSING MMFFUB FARMPM=1 #FARELECT2=20 USEONLY=3 PRINTLEV=2");
  EXPECT_EQ(q.keys, (std::vector<std::string>{"NOCUTOFF ", "SOPT #PRINTLEV=5 DEFZERO"}));
  // Both molecules read from the first atom line on, so the keyword, title and charge lines have
  // to be skipped before the file is handed over.
  EXPECT_EQ(w.readFirstLine, "8 0.000 0.000 0.117");
  EXPECT_EQ(q.readFirstLine, "8 0.000 0.000 0.117");
  EXPECT_EQ(q.constraints, 0);
  // The number after a call is the molecule. The whole one is created, read, checked and minimised
  // to the end before the quantum one is created.
  const std::vector<std::string> order = {"createMmMolecule 1", "setMmKeys 1",  "readMmInput 1",
                                          "setMmKeys 1",        "checkMmSanity 1", "mode 8",
                                          "startMmMinimize2 1", "finishMmMinimize 1", "createMmMolecule 2",
                                          "setMmKeys 2",        "readMmInput 2",  "setMmKeys 2",
                                          "checkMmSanity 2",    "mode 8",         "startMmMinimize2 2",
                                          "finishMmMinimize 2"};
  EXPECT_EQ(s.fake.calls, order);
}

TEST(QmmmSetup, LongKeywordLineContinuesWithCInColumnOne) {
  std::string words = "QMATOMS=3";
  for (int k = 0; k < 12; ++k) words += " KEYWORD" + std::to_string(k);
  SetupRun s(words + "\nt\n0 1\n" + kWaters);
  ASSERT_EQ(s.result.error, QmmmSetupError::none);
  const std::vector<std::string> l = s.lines();
  // The mark and the words up to KEYWORD6 take 74 columns. KEYWORD7 with its blank would need 83,
  // so it moves to the next line.
  EXPECT_EQ(l[0], padded("C QMATOMS=3 KEYWORD0 KEYWORD1 KEYWORD2 KEYWORD3 KEYWORD4 KEYWORD5 KEYWORD6"));
  EXPECT_EQ(l[1], padded("  KEYWORD7 KEYWORD8 KEYWORD9 KEYWORD10 KEYWORD11 NOMOVE"));
  EXPECT_EQ(l[2], padded("  T"));
}

TEST(QmmmSetup, ContinuedKeywordLinesAreScannedToo) {
  SetupRun s(std::string("C QMATOMS=3 RHF\nMM:EQSTEPS=9 STO-3G\nt\n0 1\n") + kWaters);
  ASSERT_EQ(s.result.error, QmmmSetupError::none);
  EXPECT_EQ(s.state.eqSteps, 9);
  // The first line keeps its continuation mark although the MM: word was on the second. NOMOVE
  // goes on the last keyword line, the only one without a mark.
  EXPECT_EQ(s.lines()[0], padded("C QMATOMS=3 RHF"));
  EXPECT_EQ(s.lines()[1], padded("  STO-3G NOMOVE"));
  EXPECT_EQ(s.lines()[2], padded("  T"));
}

TEST(QmmmSetup, PackDeckLineSplitsAtColumnEightyAndMarksContinuation) {
  std::vector<std::string> deck(3);
  std::int32_t count = 0;
  // The mark takes 2 columns, the long word 77 and the blank after it the last one, so BB starts a
  // new line.
  ASSERT_TRUE(packDeckLine(std::string(77, 'A') + " BB", deck, count));
  EXPECT_EQ(count, 2);
  EXPECT_EQ(deck[0], "C " + std::string(77, 'A') + " ");
  EXPECT_EQ(deck[1], padded("  BB"));
  // A text marked with "C" keeps its mark on every line.
  count = 0;
  ASSERT_TRUE(packDeckLine("C " + std::string(78, 'A') + " BB", deck, count));
  EXPECT_EQ(deck[0], "C " + std::string(78, 'A'));
  EXPECT_EQ(deck[1], padded("C BB"));
  // A word longer than a deck line, or a text past the capacity, is refused, never cut.
  count = 0;
  // With two columns for the mark a line holds 78 characters, so a word of 79 can never fit.
  EXPECT_FALSE(packDeckLine(std::string(79, 'A'), deck, count));
  // All three lines are taken already, so even one letter is refused, and the count stays as it
  // was.
  count = 3;
  EXPECT_FALSE(packDeckLine("X", deck, count));
  EXPECT_EQ(count, 3);
}

TEST(QmmmSetup, LimitsAreReportedWithStatusOneBeforeAnyMechanics) {
  std::string atoms;
  for (int k = 0; k < 230; ++k) atoms += "1 " + std::to_string(k) + " 0 0\n";
  SetupRun deck("QMATOMS=230\nt\n0 1\n" + atoms);
  EXPECT_EQ(deck.result.error, QmmmSetupError::limit);
  EXPECT_EQ(deck.result.code, 1);
  EXPECT_NE(deck.messages.find("more than the 225 lines"), std::string::npos) << deck.messages;
  EXPECT_TRUE(deck.fake.calls.empty());

  std::string tokens;
  // Each key takes 11 characters and a blank, so 90 of them need 1080, which is over the limit of
  // 1023.
  for (int k = 0; k < 90; ++k) tokens += " MM:KEY" + std::to_string(100000 + k) + "=1";
  SetupRun keys("QMATOMS=3" + tokens + "\nt\n0 1\n" + kWaters);
  EXPECT_EQ(keys.result.error, QmmmSetupError::limit);
  EXPECT_NE(keys.messages.find("more than the 1023"), std::string::npos) << keys.messages;
  EXPECT_TRUE(keys.fake.calls.empty());
  // Exactly at the limit is accepted: 102 keys of ten characters and one of three.
  std::string exact, line = "QMATOMS=3";
  for (int k = 0; k < 102; ++k) exact += "K" + std::to_string(100000 + k) + "=1 ";
  exact += "ZZ ";
  ASSERT_EQ(exact.size(), 1023u);
  // Splits the expected text at its blanks and gives each key its MM: prefix. The text must end in
  // a blank, as it does: otherwise the last search would find nothing and the position would be
  // wrong.
  for (std::size_t a = 0; a < exact.size();) {
    const std::size_t b = exact.find(' ', a);
    line += " MM:" + exact.substr(a, b - a);
    a = b + 1;
  }
  SetupRun fits(line + "\nt\n0 1\n" + kWaters);
  EXPECT_EQ(fits.result.error, QmmmSetupError::none);
  // The set-up has to rebuild the very same 1023 characters, so a key lost or cut at the limit
  // would show.
  EXPECT_EQ(fits.fake.whole().keys.front(), exact);
}

TEST(QmmmSetup, FirstMechanicsFailureStopsTheRestAndComesBack) {
  struct Case {
    const char* call;
    std::int32_t code;
    bool quantumMade;
  };
  // Each failure hits the whole molecule, which comes first, so the quantum one is never created.
  // The count is 1 even when createMmMolecule itself fails, because the fake records the molecule
  // all the same.
  for (const Case& c : {Case{"createMmMolecule", 3, false}, Case{"readMmInput", 5, false},
                        Case{"checkMmSanity", 7, false}, Case{"finishMmMinimize", 9, false}}) {
    SCOPED_TRACE(c.call);
    qmmm_test::FakeScript script;
    script.failures[c.call] = c.code;
    SetupRun s(std::string("QMATOMS=3\nt\n0 1\n") + kWaters, script);
    EXPECT_EQ(s.result.error, QmmmSetupError::mechanics);
    EXPECT_EQ(s.result.code, c.code);
    EXPECT_EQ(s.fake.molecules.size(), c.quantumMade ? 2u : 1u);
  }
}

TEST(QmmmSetup, UnreadableFileIsReported) {
  qmmm_test::FakeMechanics fake({});
  setQmmmMechanics(&fake);
  std::vector<std::string> deck(kCapacity);
  QmmmState state;
  qvtest::MessageCapture capture;
  // The path has trailing blanks, as a fixed-width name would. The message has to show it without
  // them.
  const QmmmSetupResult r = qmmmSetup("/nonexistent/qmmm/input    ", deck, state);
  // The fake is a local object, so the global pointer has to be cleared again before the test
  // ends.
  setQmmmMechanics(nullptr);
  EXPECT_EQ(r.error, QmmmSetupError::unreadable);
  EXPECT_EQ(r.reason, "Unable to (re)open input file in QMMM section");
  EXPECT_NE(capture.text().find(" Unable to (re)open '/nonexistent/qmmm/input'\n"), std::string::npos);
  EXPECT_TRUE(fake.calls.empty());
  // A link is not followed, even to a good file.
  qvtest::TempDir dir("qv-qmmm-link");
  qvtest::writeFile(dir.path() / "whole", std::string("QMATOMS=3\nt\n0 1\n") + kWaters);
  std::filesystem::create_symlink(dir.path() / "whole", dir.path() / "input");
  setQmmmMechanics(&fake);
  EXPECT_EQ(qmmmSetup(dir / "input", deck, state).error, QmmmSetupError::unreadable);
  setQmmmMechanics(nullptr);
  EXPECT_TRUE(fake.calls.empty());
}

}  // namespace
