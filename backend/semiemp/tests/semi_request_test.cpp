// The option words of a semi-empirical step: what is run, what is refused, what MOPAC is told.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "semi_request.h"

using qv::io::OptionWord;
using qv::io::kOptionWordCapacity;
using qv::io::ucdeck;
using qv::semiemp::SemiRequest;
using qv::semiemp::SemiRun;
using qv::semiemp::readSemiRequest;
using qv::semiemp::spinWord;

using namespace qv;

namespace {

// Puts one keyword line through ucdeck, rdopts and readSemiRequest in turn, so the tests below
// check the reading of the words and the request built from them together. The deck holds just
// that line; line starts at 1, and the count from rdopts goes on to readSemiRequest along with the
// words.
SemiRequest requestOf(const std::string& keywords) {
  std::vector<std::string> deck = {keywords};
  ucdeck(1, deck);
  std::int32_t line = 1, count = 0;
  std::vector<OptionWord> words;
  rdopts(deck, 1, line, kOptionWordCapacity, count, words);
  return readSemiRequest(words, count);
}

struct Case {
  const char* keywords;
  int charge, multiplicity;
  const char* mopac;  // the keywords MOPAC gets
};

// The expected strings fix the order: method, run word (1SCF, TS, FORCE LET, or nothing for OPT),
// CHARGE when it is not 0, UHF with the spin word, then a tail that is the same in each row. RM1
// SOPT with charge 0 and multiplicity 2 thus gives RM1 1SCF UHF DOUBLET and the tail. A singlet
// gets UHF only if the words ask for it, and FREQ beside OPT or TSOPT adds nothing here.
TEST(SemiRequest, StepWordsBecomeTheMopacKeywordsOfTheRun) {
  const Case cases[] = {
      {" SOPT PM3 DFUNCTION GUESSONLY PRINTLEV=1", 0, 1, "PM3 1SCF SCFCRT=1.D-10 AUX(MOS=99999,PRECISION=9) THREADS=1"},
      {"AM1 OPT", 0, 1, "AM1 SCFCRT=1.D-10 AUX(MOS=99999,PRECISION=9) THREADS=1"},
      {"MNDO TSOPT", -1, 1, "MNDO TS CHARGE=-1 SCFCRT=1.D-10 AUX(MOS=99999,PRECISION=9) THREADS=1"},
      {"RM1 SOPT", 0, 2, "RM1 1SCF UHF DOUBLET SCFCRT=1.D-10 AUX(MOS=99999,PRECISION=9) THREADS=1"},
      {"OPT PM3", 1, 3, "PM3 CHARGE=1 UHF TRIPLET SCFCRT=1.D-10 AUX(MOS=99999,PRECISION=9) THREADS=1"},
      {"SOPT AM1 UHF", 0, 1, "AM1 1SCF UHF SCFCRT=1.D-10 AUX(MOS=99999,PRECISION=9) THREADS=1"},
      // A Hessian step: the HESS= method when no method word is given.
      {"HESS=AM1 SOPT", 0, 1, "AM1 FORCE LET SCFCRT=1.D-10 AUX(MOS=99999,PRECISION=9) THREADS=1"},
      {"PM3 DFUNCTION TSOPT FREQ", 0, 1, "PM3 TS SCFCRT=1.D-10 AUX(MOS=99999,PRECISION=9) THREADS=1"},
      {"MNDO OPT FREQ", 0, 1, "MNDO SCFCRT=1.D-10 AUX(MOS=99999,PRECISION=9) THREADS=1"},
      {"SOPT", 0, 1, "PM3 1SCF SCFCRT=1.D-10 AUX(MOS=99999,PRECISION=9) THREADS=1"},
  };
  for (const Case& c : cases) {
    const SemiRequest r = requestOf(c.keywords);
    EXPECT_TRUE(r.refusal.empty()) << c.keywords << ": " << r.refusal;
    EXPECT_EQ(mopacKeywords(r, c.charge, c.multiplicity), c.mopac) << c.keywords;
  }
}

TEST(SemiRequest, StepKindsAndTheirArchiveSections) {
  const SemiRequest guess = requestOf(" SOPT PM3 DFUNCTION GUESSONLY PRINTLEV=2 SAVEFILES");
  EXPECT_TRUE(guess.guessOnly);
  EXPECT_FALSE(guess.onlyPropIn);
  EXPECT_TRUE(guess.saveFiles);
  EXPECT_EQ(guess.printLevel, 2);
  EXPECT_TRUE(guess.dFunctions);

  const SemiRequest prop = requestOf(" AM1 ONLYPROPIN");
  EXPECT_TRUE(prop.onlyPropIn);
  EXPECT_EQ(prop.method, "AM1");
  EXPECT_TRUE(prop.notes.empty());
  EXPECT_EQ(requestOf("AM1 ONLYPROPIN SOLVENT=SM54").solvent, "SM54");

  EXPECT_TRUE(requestOf("PM3 DFUNCTION FREQ").frequencies);
  // A search with frequencies: the search, then the Hessian at its geometry.
  EXPECT_FALSE(needsForceRun(requestOf("PM3 SOPT FREQ")));
  // Both parts are needed: SOPT with FREQ has no search to follow, and TSOPT without FREQ wants no
  // Hessian.
  EXPECT_TRUE(needsForceRun(requestOf("PM3 TSOPT FREQ")));
  EXPECT_FALSE(needsForceRun(requestOf("PM3 TSOPT")));
  // The second run has FORCE LET where the first has its search, with charge and spin written the
  // same way; mopacKeywords on this request would give the search alone.
  EXPECT_EQ(mopacForceKeywords(requestOf("AM1 OPT FREQ"), 1, 2), "AM1 FORCE LET CHARGE=1 UHF DOUBLET SCFCRT=1.D-10 AUX(MOS=99999,PRECISION=9) THREADS=1");
  EXPECT_FALSE(requestOf("PM3 SOPT").frequencies);
  EXPECT_EQ(requestOf("PM3 TSOPT").run, SemiRun::TransitionState);
}

// DFUNCTION turns MNDO into MNDOD when mndodRuns is true; otherwise the method stays and the note
// says that no d functions are used. MNDOD has d functions already, so the word brings no note
// there, and writing DFUNCTION twice still gives one note.
TEST(SemiRequest, DFunctionsAreMndoDWhereInstalledAndSaidToBeMissingElsewhere) {
  struct Case {
    const char* keywords;
    bool mndodRuns;
    const char* method;
    const char* note;  // the one note, or null for none
  };
  const Case cases[] = {
      {" SOPT PM3 DFUNCTION GUESSONLY", true, "PM3", "DFUNCTION: PM3 has s and p functions only; no d functions are used"},
      {" MNDO DFUNCTION FREQ", true, "MNDOD", "DFUNCTION: MNDO with d functions runs as MNDO/d"},
      {" MNDO DFUNCTION FREQ", false, "MNDO", "DFUNCTION: MNDO has s and p functions only; no d functions are used"},
      {" MNDOD DFUNCTION", false, "MNDOD", nullptr},
      {" MNDO SOPT", true, "MNDO", nullptr},
      {" AM1 DFUNCTION DFUNCTION", true, "AM1", "DFUNCTION: AM1 has s and p functions only; no d functions are used"},
  };
  for (const Case& c : cases) {
    SemiRequest r = requestOf(c.keywords);
    settleDFunctions(r, c.mndodRuns);
    EXPECT_EQ(r.method, c.method) << c.keywords;
    // ASSERT, not EXPECT: notes[0] below must not be read from an empty list.
    ASSERT_EQ(r.notes.size(), c.note ? 1u : 0u) << c.keywords;
    if (c.note) {
      EXPECT_EQ(r.notes[0], c.note) << c.keywords;
    }
  }
}

// An empty refusal means the request may run; otherwise it holds the reason, which is compared
// here as a whole sentence.
TEST(SemiRequest, RequestsThisInstallationCannotRunAreRefusedWithTheirReason) {
  const std::pair<const char*, const char*> cases[] = {
      {"AM1D SOPT", "AM1D is not available in this installation"},
      {"PM3D OPT", "PM3D is not available in this installation"},
      {"PM3 OPT CONSTRAIN", "Geometric constraints are not available in this installation"},
  };
  for (const auto& [keywords, reason] : cases) EXPECT_EQ(requestOf(keywords).refusal, reason) << keywords;
  // MNDO/d passes the word check: MOPAC runs it with its own parameters.
  EXPECT_TRUE(requestOf("MNDOD SOPT").refusal.empty());
  EXPECT_EQ(requestOf("MNDOD SOPT").method, "MNDOD");
}

// The list keeps the order of the deck and the value after the equals sign, as MAXCYCLE=50 shows;
// SOPT and PM3 are absent because the request used them.
TEST(SemiRequest, WordsThisProgramDoesNotUseAreListedAsWritten) {
  const SemiRequest r = requestOf("SOPT PM3 NOSYMTRY MAXCYCLE=50 PARTIAL");
  const std::vector<std::string> expected = {"NOSYMTRY", "MAXCYCLE=50", "PARTIAL"};
  EXPECT_EQ(r.unused, expected);
  EXPECT_TRUE(requestOf("SOPT PM3 GUESSONLY PRINTLEV=1").unused.empty());
}

// A singlet has no word, and neither has 10, one past NONET. The empty string stands for both, so
// it cannot be read as meaning a singlet.
TEST(SemiRequest, SpinWordsOfTheMultiplicities) {
  EXPECT_EQ(spinWord(1), "");
  EXPECT_EQ(spinWord(2), "DOUBLET");
  EXPECT_EQ(spinWord(4), "QUARTET");
  EXPECT_EQ(spinWord(9), "NONET");
  EXPECT_EQ(spinWord(10), "");
}

}  // namespace
