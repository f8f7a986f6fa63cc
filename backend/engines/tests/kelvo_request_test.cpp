// The words of a step: which method, spin, basis and task psi4 is asked for, and which words are
// refused with their one line.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "kelvo_request.h"
#include "qv/keywords/level.h"

namespace {

using qv::engines::KelvoRequest;
using qv::engines::KelvoTask;

// Cuts a step's line at white space into the option words the reader takes, with key and value
// each blank-padded to a fixed width. "CORE=THAWED" becomes key "CORE" plus 16 blanks and value
// "THAWED" plus 14.
std::vector<qv::io::OptionWord> wordsOf(const std::string& line) {
  std::vector<qv::io::OptionWord> words;
  std::istringstream in(line);
  for (std::string w; in >> w;) {
    // The first '=' parts key from value. Without one, eq is npos, so substr(0, npos) keeps the
    // whole word as key and the value ends up as 20 blanks.
    const std::size_t eq = w.find('=');
    qv::io::OptionWord o{w.substr(0, eq), eq == std::string::npos ? "" : w.substr(eq + 1)};
    // resize also cuts: a key or value over 20 characters would lose its tail here without notice,
    // so the words of new cases have to fit.
    o.key.resize(20, ' ');
    o.value.resize(20, ' ');
    words.push_back(o);
  }
  return words;
}

// Every test reads its words through here. The multiplicity is not among the arguments: whatever
// depends on the spin state is asked for afterwards, from psi4Reference, correlatedProblem or
// methodLabel.
KelvoRequest read(const std::string& line, bool ldft = false) {
  const auto w = wordsOf(line);
  return qv::engines::readKelvoRequest(w, static_cast<int>(w.size()), ldft);
}

TEST(KelvoRequest, MethodSpinBasisAndTaskOfTheWords) {
  // The multiplicity belongs to the molecule and not to the words, so the same line can give two
  // references: "SOPT B3LYP 6-31G*" is rks at 1 and uks at 2. A U prefix or the word UKS asks for
  // the unrestricted form even at 1, and RO gives roks.
  struct Case {
    const char* words;
    int multiplicity;
    const char* reference;
    const char* method;
    const char* basis;
    bool optimise, frequencies;
  } cases[] = {
      {"SOPT B3LYP 6-31G*", 1, "rks", "b3lyp", "6-31G*", false, false},
      {"OPT B3LYP 6-31G* FREQ", 1, "rks", "b3lyp", "6-31G*", true, true},
      {"SOPT UB3LYP 6-31G*", 2, "uks", "b3lyp", "6-31G*", false, false},
      {"SOPT B3LYP 6-31G*", 2, "uks", "b3lyp", "6-31G*", false, false},
      {"SOPT ROB3LYP 6-31G*", 2, "roks", "b3lyp", "6-31G*", false, false},
      {"SOPT BLYP UKS 3-21G", 1, "uks", "blyp", "3-21G", false, false},
      {"SOPT LOCAL 6-31G*", 1, "rks", "svwn", "6-31G*", false, false},
      {"SOPT SVWN 6-31G*", 1, "rks", "svwn", "6-31G*", false, false},
      {"SOPT BP 6-31G**", 1, "rks", "bp86", "6-31G**", false, false},
      {"SOPT EDF2 6-31G*", 1, "rks", "edf2", "6-31G*", false, false},
      {"SOPT PW91 6-31G*", 1, "rks", "pw91", "6-31G*", false, false},
      {"SOPT MP2 6-31G*", 1, "rhf", "mp2", "6-31G*", false, false},
      {"SOPT UMP2 6-31G*", 1, "uhf", "mp2", "6-31G*", false, false},
      {"SOPT HF 6-31+G* FREQ", 1, "rhf", "scf", "6-31+G*", false, true},
      {"OPT HF CC-PVDZ", 1, "rhf", "scf", "CC-PVDZ", true, false},
      {"TSOPT HF 3-21G", 1, "rhf", "scf", "3-21G", true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    const KelvoRequest r = read(c.words);
    EXPECT_EQ(r.refusal, "");
    EXPECT_EQ(qv::engines::psi4Reference(r, c.multiplicity), c.reference);
    // The spin prefix goes into the reference and is gone from the method: UB3LYP and ROB3LYP both
    // give "b3lyp". HF becomes "scf", and LOCAL and SVWN are one functional, "svwn".
    EXPECT_EQ(qv::engines::psi4Method(r), c.method);
    // The basis keeps the spelling of the words, capitals and stars included, but without the
    // blanks wordsOf added.
    EXPECT_EQ(r.basis, c.basis);
    // TSOPT counts as Optimise too; a saddle search is not a task of its own here. FREQ is
    // independent of the task, as "SOPT HF 6-31+G* FREQ" shows.
    EXPECT_EQ(r.task == KelvoTask::Optimise, c.optimise);
    EXPECT_EQ(r.frequencies, c.frequencies);
    EXPECT_FALSE(r.constrain);
  }
  // The recipes name their own steps; a basis word does not change them.
  for (const char* words : {"OPT G2", "SOPT G1", "G2 OPT 6-31G*"}) {
    SCOPED_TRACE(words);
    const KelvoRequest r = read(words);
    EXPECT_EQ(r.refusal, "");
    EXPECT_EQ(r.recipe, std::string(words).find("G1") != std::string::npos ? "G1" : "G2");
    // The search is for "SOPT" because "OPT" is also found inside "SOPT" and could not tell the
    // two apart.
    EXPECT_EQ(r.task == KelvoTask::Optimise, std::string(words).find("SOPT") == std::string::npos);
  }
  // psi4's optimiser holds the constraints its own way, whichever of ours the value names.
  for (const char* words : {"OPT B3LYP 6-31G* CONSTRAIN", "OPT HF CONSTRAIN=PENALTY", "TSOPT HF CONSTRAIN=LAGRANGE"}) {
    SCOPED_TRACE(words);
    EXPECT_EQ(read(words).refusal, "");
    EXPECT_TRUE(read(words).constrain);
  }
}

// The texts are compared whole, since the user sees them. A refused word counts wherever it stands
// (CIS(D) after HF), and words match in full: LOCAL is a functional, LOCALIZED is refused. The
// refusal repeats the word as typed, so UCCD keeps its U.
TEST(KelvoRequest, RefusedWordsSayWhyInOneLine) {
  struct Case {
    const char* words;
    const char* refusal;
  } cases[] = {
      {"SOPT CIS 6-31G*", "CIS is not available in this program"},
      {"SOPT HF CIS(D) 6-31G*", "CIS(D) is not available in this program"},
      {"SOPT XCIS 6-31G*", "XCIS is not available in this program"},
      {"SOPT RPA 6-31G*", "RPA is not available in this program"},
      {"SOPT B3LYP UVVIS", "UVVIS is not available in this program"},
      {"SOPT B3LYP ESTATE", "ESTATE is not available in this program"},
      {"SOPT B3LYP NMR", "NMR is not available in this program"},
      {"SOPT LMP2 6-31G*", "LMP2 is not available in this program"},
      {"SOPT B3LYP LOCALIZED", "LOCALIZED is not available in this program"},
      {"SOPT PBP 6-31G*", "PBP is not available in this program"},
      {"SOPT MP2 MP2DEN", "MP2DEN is not available in this program"},
      {"SOPT CCD 6-31G*", "CCD is not available in this installation"},
      {"SOPT UCCD 6-31G*", "UCCD is not available in this installation"},
      {"SOPT OD 6-31G*", "OD is not available in this installation"},
      {"SOPT VOD 6-31G*", "VOD is not available in this installation"},
      {"SOPT QCCD 6-31G*", "QCCD is not available in this installation"},
      {"SOPT VQCCD 6-31G*", "VQCCD is not available in this installation"},
      {"OPT G2 TSOPT", "G2 fixes its own methods and bases: it takes no TSOPT, IRC, CONSTRAIN or method word"},
      {"OPT G1 B3LYP", "G1 fixes its own methods and bases: it takes no TSOPT, IRC, CONSTRAIN or method word"},
      {"G3", "G3 is not available in this installation: psi4 has no G3large or G3MP2large basis here"},
      {"G3(MP2)", "G3(MP2) is not available in this installation: psi4 has no G3large or G3MP2large basis here"},
      {"G3X", "G3X is not available in this installation: psi4 has no G3large or G3MP2large basis here"},
      {"T1", "T1 is not available in this installation: no scaling data ships for it"},
      {"SOPT B3LYP STDECP", "STDECP: effective core potentials are not available in this installation"},
      {"SOPT B3LYP DN*", "DN* is a basis of the numerical density-functional program"},
  };
  for (const Case& c : cases) EXPECT_EQ(read(c.words).refusal, c.refusal) << c.words;
  // The same words as the table's last row, now read for the numerical program, to which DN*
  // belongs.
  EXPECT_EQ(read("SOPT B3LYP DN*", true).refusal, "");
}

TEST(KelvoRequest, BasisDefaultsAndNumericalBasesSayWhatIsUsed) {
  // Without a basis word the default follows the method: STO-3G for HF, 6-31G* for B3LYP and MP2.
  // A numerical basis is replaced by a Gaussian one with matching polarisation and diffuse
  // functions, so DNP+ becomes 6-31+G**.
  struct Case {
    const char* words;
    bool ldft;
    const char* name;
    bool library, noted;
  } cases[] = {
      {"SOPT HF", false, "STO-3G", true, true},
      {"SOPT B3LYP", false, "6-31G*", true, true},
      {"SOPT MP2", false, "6-31G*", true, true},
      {"SOPT SVWN DN", true, "6-31G", true, true},
      {"SOPT SVWN DN*", true, "6-31G*", true, true},
      {"SOPT SVWN DN**", true, "6-31G**", true, true},
      {"SOPT SVWN DNP+", true, "6-31+G**", true, true},
      {"SOPT B3LYP 6-311G**", false, "6-311G**", true, false},
      {"SOPT B3LYP CC-PVDZ", false, "CC-PVDZ", false, false},
  };
  for (const Case& c : cases) {
    // ldft has to reach read for the DN rows, which would otherwise be refused words.
    const qv::engines::BasisChoice b = qv::engines::chooseBasis(read(c.words, c.ldft));
    EXPECT_EQ(b.name, c.name) << c.words;
    EXPECT_EQ(b.library, c.library) << c.words;
    // A note is due when the basis used is not one the words named, by default or by replacement.
    // Its wording is not checked, just whether there is one.
    EXPECT_EQ(!b.note.empty(), c.noted) << c.words;
  }
}

TEST(KelvoRequest, FrozenCoreUnlessTheWordsThawIt) {
  EXPECT_TRUE(read("SOPT MP2").frozenCore);
  // Three spellings thaw the core: the value FU on the method word itself, CORE=THAWED and the
  // bare THAW.
  EXPECT_FALSE(read("SOPT MP2=FU").frozenCore);
  EXPECT_FALSE(read("SOPT MP2 CORE=THAWED").frozenCore);
  EXPECT_FALSE(read("SOPT MP2 THAW").frozenCore);
  const KelvoRequest r = read("OPT MP2 CORE=FROZEN");
  EXPECT_TRUE(r.frozenCore);
  // frozenCore is true without a core word as well, so this flag is what tells an explicit
  // CORE=FROZEN from the default.
  EXPECT_TRUE(r.coreWordGiven);
  // A word of the ab initio back end this program has no use for is noted, not run on.
  EXPECT_EQ(read("SOPT B3LYP DAMP=0.5").unused, std::vector<std::string>{"DAMP=0.5"});
  EXPECT_TRUE(read("SOPT SVWN DN* DOPROPIN", true).propertyOnly);
}

// The correlated methods beyond MP2: psi4's name, the archive's label (which the shared level
// parser must read as correlated, in at most 8 columns) and what psi4 cannot do with them.
TEST(KelvoRequest, CorrelatedMethodsTheirLabelsAndRefusals) {
  // An empty refusal means the row can run, an empty label that it cannot. The limits depend on
  // spin as well as method: QCISD(T) runs at multiplicity 1 and is refused at 2, while MP3 runs at
  // both.
  struct Case {
    const char* words;
    int multiplicity;
    const char* method;  // psi4's
    const char* reference;
    const char* label;   // empty: refused
    const char* refusal;
  } cases[] = {
      {"SOPT MP3 6-31G*", 1, "mp3", "rhf", "RMP3(FC)", ""},
      {"SOPT UMP3 6-31G*", 2, "mp3", "uhf", "UMP3(FC)", ""},
      {"SOPT MP4SDQ 6-31G*", 1, "mp4(sdq)", "rhf", "MP4(SDQ)", ""},
      {"SOPT MP4(SDQ) 6-31G*", 1, "mp4(sdq)", "rhf", "MP4(SDQ)", ""},
      {"SOPT MP4 6-31G* CORE=THAWED", 1, "mp4", "rhf", "RMP4(FU)", ""},
      {"SOPT QCISD 6-31G*", 1, "qcisd", "rhf", "RQCISD", ""},
      {"SOPT QCISD(T) 6-311G**", 1, "qcisd(t)", "rhf", "QCISD(T)", ""},
      {"SOPT CCSD 6-31G*", 1, "ccsd", "rhf", "RCCSD", ""},
      {"SOPT CCSD(T) 6-31G*", 1, "ccsd(t)", "rhf", "RCCSD(T)", ""},
      {"SOPT UCCSD(T) 6-31G*", 1, "ccsd(t)", "uhf", "UCCSD(T)", ""},
      {"SOPT CCSD(T) 6-31G*", 2, "ccsd(t)", "uhf", "UCCSD(T)", ""},
      {"SOPT UMP4 6-31G*", 2, "mp4", "uhf", "", "UMP4 is not available in this installation"},
      {"SOPT QCISD(T) 6-31G*", 2, "qcisd(t)", "uhf", "", "UQCISD(T) is not available in this installation"},
      {"SOPT UQCISD 6-31G*", 1, "qcisd", "uhf", "", "UQCISD is not available in this installation"},
      {"SOPT MP4SDQ 6-31G*", 2, "mp4(sdq)", "uhf", "", "UMP4(SDQ) is not available in this installation"},
      {"SOPT ROCCSD 6-31G*", 2, "ccsd", "rohf", "", "ROCCSD is not available in this installation"},
      {"OPT CCSD(T) 6-31G*", 1, "ccsd(t)", "rhf", "", "Gradients of CCSD(T) (OPT, FREQ) are not available in this installation"},
      {"SOPT MP3 6-31G* FREQ", 1, "mp3", "rhf", "", "Gradients of MP3 (OPT, FREQ) are not available in this installation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    const KelvoRequest r = read(c.words);
    // Reading accepts even the rows refused below, because it knows no multiplicity; a caller that
    // stops at r.refusal would miss them. ASSERT ends the whole test here, not just this row.
    ASSERT_EQ(r.refusal, "");
    EXPECT_TRUE(r.correlated());
    EXPECT_EQ(qv::engines::psi4Method(r), c.method);
    EXPECT_EQ(qv::engines::psi4Reference(r, c.multiplicity), c.reference);
    // The refusal names the method with the spin it would run in: "SOPT MP4SDQ" at multiplicity 2
    // is reported as UMP4(SDQ), though no U was typed.
    EXPECT_EQ(qv::engines::correlatedProblem(r, c.multiplicity), c.refusal);
    if (*c.label == '\0') continue;
    // Prefix and core suffix appear where 8 columns allow: RMP3(FC) fills them exactly, QCISD(T)
    // goes without its R, which would make 9, and RQCISD has no room for (FC).
    const std::string label = qv::engines::methodLabel(r, c.multiplicity, r.frozenCore);
    EXPECT_EQ(label, c.label);
    // Checked before the padding below, which would cut a longer label to 8 and hide the fault.
    EXPECT_LE(label.size(), 8u);
    std::string field = label;
    field.resize(8, ' ');
    int flags = 0;
    // splitLevel takes fixed-width fields, so the basis is padded by hand to 8 columns like the
    // label. The parts it could return are not wanted: null pointers of length 0.
    qv::keywords::splitLevel(field.c_str(), "6-31G*  ", nullptr, nullptr, nullptr, &flags, 8, 8, 0, 0, 0);
    // Tests the one bit, as other flags may be set beside it.
    EXPECT_TRUE(flags & qv::keywords::kLevelCorrelated) << flags;
  }
  // MP2=FU beside a higher method thaws its core and keeps the method.
  const KelvoRequest thawed = read("SOPT CCSD(T) MP2=FU 6-31G*");
  EXPECT_EQ(thawed.family, "CCSD(T)");
  EXPECT_FALSE(thawed.frozenCore);
  // The counterpart without MP2=FU stays frozen, so the thawing above came from that value and not
  // from CCSD(T).
  EXPECT_TRUE(read("SOPT CCSD(T) 6-31G*").frozenCore);
}

// Words no back end knows (a misspelt method or basis) are refused as the ab initio back end
// refuses them, not run as the defaults; units other than ANG and AU are refused too.
TEST(KelvoRequest, UnknownWordsAndUnitsAreRefused) {
  // An empty refusal marks words that must pass: CC-PVDZ is known, while CCPVDZ without its hyphen
  // is not.
  struct Case {
    const char* words;
    const char* refusal;
  } cases[] = {
      {"SOPT B3LPY 6-31G*", "Unrecognizable keyword: B3LPY"},
      {"SOPT B3LYP CCPVDZ", "Unrecognizable keyword: CCPVDZ"},
      {"SOPT B3LYP FOO", "Unrecognizable keyword: FOO"},
      {"SOPT B3LYP 6-31G* UNITS=PARSECS",
       "Invalid units: PARSECS  Only Angstroms (UNITS=ANG) or atomic units (UNITS=AU) acceptable"},
      {"SOPT B3LYP CC-PVDZ", ""},
      {"SOPT B3LYP 6-31G* UNITS=ANG", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.words);
    // The expected texts hold the bare word, so the blanks that pad it to 20 must be gone before
    // it is quoted. The two spaces after PARSECS are part of the message.
    EXPECT_EQ(read(c.words).refusal, c.refusal);
  }
  EXPECT_TRUE(read("SOPT HF UNITS=AU").bohr);
  EXPECT_FALSE(read("SOPT HF UNITS=ANG").bohr);
  // Without a UNITS word the coordinates count as Angstrom, the same as UNITS=ANG.
  EXPECT_FALSE(read("SOPT HF").bohr);
}

}  // namespace
