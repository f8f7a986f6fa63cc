// The keyword check before the first step: what a later step would refuse is named at once, in
// that step's words; lines every engine takes pass.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "qv/composer/cmd_list.h"

using namespace qv;
using namespace qv::composer;

namespace {

// Element counts of aspirin, C9H8O4, shared by both tests. The index is the atomic number and the
// value the number of atoms, so c[6] = 9 stands for nine carbons; the empty braces zero the
// remaining entries.
std::array<int, 104> aspirin() {
  std::array<int, 104> c{};
  c[6] = 9;
  c[1] = 8;
  c[8] = 4;
  return c;
}

// Each row pairs a keyword line with the exact text expected back, and an empty text means the
// line passes. The lower-case row expects OPTIMIZE in capitals, so the reported word is the folded
// one. Rewording a refusal breaks its rows here.
TEST(CheckKeywordLine, RefusesUnknownBasesAndWordsWithTheirNames) {
  const struct {
    const char* keywords;
    const char* message;
  } cases[] = {
      {"OPT HF 3-21X", "Unknown basis set: 3-21X"},
      {"OPT HF 6-31Q*", "Unknown basis set: 6-31Q*"},
      {"SOPT HF STO-3G**", "Unknown basis set: STO-3G**"},
      {"OPT HF", "No basis set given for the Hartree-Fock job"},
      {"OPT HF FREQ", "No basis set given for the Hartree-Fock job"},
      {"SOPT MP2", "No basis set given for the MP2 job"},
      {"OPT HF 3-21G CHARGE=1", "Unrecognizable keyword: CHARGE"},
      {"OPT HF 3-21G FREQ FOOBAR", "Unrecognizable keyword: FOOBAR"},
      {"SP HF 3-21G", "Unrecognizable keyword: SP"},
      {"opt hf 3-21g optimize", "Unrecognizable keyword: OPTIMIZE"},
      // The semi-empirical step's own refusals, and words no step knows on its road.
      {"OPT PM3 TYPOWORD", "Unrecognizable keyword: TYPOWORD"},
      {"SOPT AM1 FREQ PM33", "Unrecognizable keyword: PM33"},
      {"SOPT AM1D", "AM1D is not available in this installation"},
      {"OPT PM3D", "PM3D is not available in this installation"},
      {"OPT PM3 CONSTRAIN", "Geometric constraints are not available in this installation"},
      // Lines every engine takes.
      {"OPT HF 3-21G", ""},
      {"SOPT HF 3-21G", ""},
      {"HF 3-21G", ""},
      {"OPT HF 3-21G FREQ GUESS=CORE", ""},
      {"OPT HF 3-21G PREOPT=MMFF SAVEFILES PRINTLEV=2 BINARYDIR=/opt/bin", ""},
      {"OPT HF 6-311+G** NOSYMTRY TOLG=1.0E-5 MAXCYCLE=50", ""},
      {"SOPT MP2 6-31G*", ""},
      {"SOPT RMP2=FC 6-31G* MP2DEN", ""},
      {"SOPT HF 3-21G QMMM:SHOWCONFIG=NO SKIPPROP", ""},
      {"SOPT B3LYP 6-31G*", ""},
      {"SOPT HF CC-PVDZ", ""},
      {"SOPT HF STO-6G", ""},
      {"OPT PM3", ""},
      {"OPT AM1", ""},
      {"SOPT MNDO DFUNCTION GUESSONLY", ""},
      {"OPT RM1 FREQ UHF SAVEFILES PRINTLEV=2", ""},
      {"OPT PM3 NOSYMTRY MAXCYCLE=50 PARTIAL", ""},
      {"SOPT MNDOD", ""},
      {"OPT MMFF", ""},
      {" CONFANAL MMFF", ""},
  };
  const std::array<int, 104> atoms = aspirin();
  // Each row is checked with atom counts and again without them, and both calls must agree: no
  // refusal in this table may depend on the molecule. The streamed keywords identify the failing
  // row, since EXPECT_EQ lets the loop go on.
  for (const auto& c : cases) {
    EXPECT_EQ(CheckKeywordLine(c.keywords, atoms.data()), c.message) << c.keywords;
    EXPECT_EQ(CheckKeywordLine(c.keywords), c.message) << c.keywords << " without atoms";
  }
}

TEST(CheckKeywordLine, MoleculeParametersAreReadAsTheComposerReadsThem) {
  CmdListParams p;
  p.currentKeywords = "OPT UHF 3-21G MAXCYCLE=20 CHARGE=1";
  p.atomCounts = aspirin();
  p.multiplicity = 2;
  EXPECT_EQ(CheckJobKeywords(p), "Unrecognizable keyword: CHARGE");
  // Only the CHARGE word is dropped between the two calls, so the first refusal can't be blamed on
  // UHF, the cycle limit or the multiplicity.
  p.currentKeywords = "OPT UHF 3-21G MAXCYCLE=20";
  EXPECT_EQ(CheckJobKeywords(p), "");
}

}  // namespace
