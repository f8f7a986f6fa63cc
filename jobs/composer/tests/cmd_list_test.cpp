// The composer's command lists: the typical lists, then the decisions of keywords, property
// input and archive state, each case a row of keywords and archive facts -> steps and mode.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "qv/composer/cmd_list.h"
#include "qv/composer/task_step.h"

using namespace qv;
using namespace qv::composer;

namespace {

// 96 MB of 8-byte words: the back ends' default job memory.
constexpr std::int32_t kMemory = 12582912;

// One job as the composer sees it, with defaults for a new water molecule without an archive. The
// rows below use designated initializers, which C++ accepts only in declaration order, so moving a
// field here breaks them; a field that a row leaves out keeps its default.
struct Molecule {
  std::string keywords;
  int archiveStatus = kArchiveNone;
  // The optional fields keep "not given" apart from "given but empty"; paramsOf passes on either
  // state unchanged.
  std::optional<std::string> oldKeywords;
  std::optional<std::string> propertyInput;
  std::optional<std::string> oldProperty;
  std::string hessian, wavefunction;
  int graphics = 0;
  std::optional<std::string> graphicsInfo;
  // Pairs of atomic number and number of atoms.
  std::vector<std::pair<int, int>> atoms = {{8, 1}, {1, 2}};  // water
  int multiplicity = 1;
};

// Fields of CmdListParams that are not set here, such as the charge, keep their own defaults.
CmdListParams paramsOf(const Molecule& m) {
  CmdListParams p;
  p.currentKeywords = m.keywords;
  p.archiveStatus = m.archiveStatus;
  p.oldKeywords = m.oldKeywords;
  p.currentPropertyInput = m.propertyInput;
  p.oldPropertyKeywords = m.oldProperty;
  p.hessianEntry = m.hessian;
  p.wavefunctionEntry = m.wavefunction;
  p.graphicsCount = m.graphics;
  p.graphicsInfo = m.graphicsInfo;
  // The index is the atomic number: water sets entry 8 to 1 and entry 1 to 2. A repeated element
  // would overwrite its count, not add to it.
  for (auto [z, n] : m.atoms) p.atomCounts[static_cast<size_t>(z)] = n;
  p.multiplicity = m.multiplicity;
  return p;
}

struct Composed {
  std::string list;
  int mode;
};

// Runs the composer on a buffer of the given size and returns the text with the mode. A test
// passes a smaller size to force an overflow.
Composed compose(const Molecule& m, int size = kCmdListSize) {
  std::vector<char> out(static_cast<size_t>(size), '\0');
  CmdListOptions o;
  // A fixed memory keeps the AVAILRAM lines and the choice of engine independent of the machine
  // that runs the tests.
  o.memoryWords = kMemory;
  const int mode = CmdList2(paramsOf(m), o, out.data(), size);
  // The text is copied into the string up to its first NUL, before the buffer goes out of scope.
  return {out.data(), mode};
}

// The lines that are not comments, joined by "|".
std::string steps(const std::string& list) {
  std::istringstream in(list);
  std::string line, out;
  while (std::getline(in, line)) {
    // Only a "#" in the first column marks a comment; kept lines retain their blanks, so the
    // expected strings must match the indentation too.
    if (line.rfind("#", 0) == 0) continue;
    // The bar goes in only once there is text before it, and a list made of comments alone gives
    // "", as the row with nothing to do expects.
    out += (out.empty() ? "" : "|") + line;
  }
  return out;
}

// Compares the whole text, including the comment block that steps() drops elsewhere, so a change
// to any header line shows up here. The atoms line follows from water: 2 hydrogens and 1 oxygen
// make 3 atoms, and 2 * 1.008 + 15.999 rounds to 18.0. The memory line is 12582912 words * 8 bytes
// = 96 MB.
TEST(CmdList2, HartreeFockSinglePointOfANewMoleculeWithItsCommentBlock) {
  const Composed c = compose({.keywords = "SOPT HF 3-21G"});
  EXPECT_EQ(c.mode, kModePending);
  EXPECT_EQ(c.list,
            "# Verbose Mode: 1\n"
            "# version: MacQUORVEL 126  126x PowerPC(Darwin)\n"
            "# rootKeys: 'SOPT' 'HF' '3-21G' '' ''\n"
            "# new Keys: 'SOPT HF 3-21G'\n"
            "# old Keys: ''\n"
            "# new Prop: ''\n"
            "# old Prop: ''\n"
            "# hessian : '' (0)\n"
            "# wavefn  : '' (0)\n"
            "# IRS     :  -99\n"
            "# Graphic :  0\n"
            "# Atoms   :  3 (2,1,0,0)   18.0\n"
            "# Avail RAM: 96.00 Mb\n"
            "# Method  :  HF (3)\n"
            "# ..Local?:  0 0\n"
            "# ..Dense?:  0 0\n"
            "RunInitializeJob\n"
            "  SOPT HF 3-21G \n"
            "EndStep\n"
            "CopyArchiveToPreviousArchive\n"
            "RunSemiempirical\n"
            "   SOPT PM3 DFUNCTION GUESSONLY PRINTLEV=0\n"
            "EndStep\n"
            "MarkArchiveIncomplete (B)\n"
            "CopyArchiveToPreviousArchive\n"
            "RunAbinitio\n"
            "  SOPT HF 3-21G \n"
            " AVAILRAM=12582912 \n"
            "EndStep\n"
            "MergePreviousArchiveIntoArchive\n"
            "CopyArchiveToPreviousArchive\n"
            "RunSemiempirical\n"
            "  AM1 ONLYPROPIN\n"
            "EndStep\n"
            "RunProperty\n"
            "  SOPT HF 3-21G \n"
            "EndStep\n"
            "# Molecule Mode: 'Pending' [3] \n");
}

// One row of the table: the label names the row in a failure message, and null steps mean that
// only the mode and its comment line are checked.
struct Case {
  const char* label;
  Molecule molecule;
  const char* steps;  // non-comment lines joined by "|"
  int mode;
};

// Some rows rest on details that are easy to miss. Old keywords in another order ("HF SOPT 3-21G")
// still count as unchanged. REGENERATE drives the decision but is absent from the task lines. When
// FREQ is split off, the words taken out leave blanks behind, hence the wide gaps in the expected
// lines. MAXPROPWEIGHT=10 suppresses the semi-empirical property step because water weighs 18;
// five iodine atoms, at about 127 each, come to some 634 and pass the limit of 600.
TEST(CmdList2, TypicalListsAndTheirModes) {
  const Case cases[] = {
      {"optimisation: Hessian, guess, optimisation, properties",
       {.keywords = "OPT HF 3-21G"},
       nullptr, kModePending},
      {"conformer search packs its results and has no property step",
       {.keywords = "CONFANAL MMFF"},
       "RunInitializeJob|  CONFANAL MMFF |EndStep|CopyArchiveToPreviousArchive|RunConfanal|"
       "  CONFANAL MMFF |EndStep|PackResults Conformer",
       kModePending},
      {"graphics only: results complete, a request pending",
       {.keywords = "SOPT HF 3-21G", .archiveStatus = 0, .oldKeywords = "SOPT HF 3-21G",
        .graphics = 1, .graphicsInfo = "VOLUME=DENSITY pending\n"},
       "UnPackGraphics|RunGraphics| SOPT HF 3-21G|EndStep|PackGraphics", kModeGraphicsPending},
      {"nothing to do", {.keywords = "SOPT HF 3-21G", .archiveStatus = 0, .oldKeywords = "HF SOPT 3-21G"},
       "", kModeCompleted},
      {"no task word: a single point, no task in the rebuilt line",
       {.keywords = "HF 3-21G GUESS=CORE SKIPPROP"},
       "RunInitializeJob|  HF 3-21G GUESS=CORE SKIPPROP |EndStep|CopyArchiveToPreviousArchive|"
       "RunAbinitio|  HF 3-21G GUESS=CORE SKIPPROP | AVAILRAM=12582912 |EndStep",
       kModePending},
      {"GUESS=CORE writes no guess step; SKIPPROP no property step",
       {.keywords = "SOPT HF 3-21G GUESS=CORE SKIPPROP"},
       "RunInitializeJob|  SOPT HF 3-21G GUESS=CORE SKIPPROP |EndStep|CopyArchiveToPreviousArchive|"
       "RunAbinitio|  SOPT HF 3-21G GUESS=CORE SKIPPROP | AVAILRAM=12582912 |EndStep",
       kModePending},
      {"SAVEFILES and nothing else to do",
       {.keywords = "SOPT HF 3-21G SAVEFILES", .archiveStatus = 0,
        .oldKeywords = "SOPT HF 3-21G SAVEFILES", .propertyInput = "", .oldProperty = ""},
       "SaveDebugFiles", kModeCompleted},
      {"REGENERATE over a complete archive retries",
       {.keywords = "SOPT HF 3-21G REGENERATE SKIPPROP", .archiveStatus = 0,
        .oldKeywords = "SOPT HF 3-21G SKIPPROP"},
       "RunInitializeJob|  SOPT HF 3-21G SKIPPROP |EndStep|CopyArchiveToPreviousArchive|"
       "RunSemiempirical|   SOPT PM3 DFUNCTION GUESSONLY PRINTLEV=0|EndStep|"
           "MarkArchiveIncomplete (B)|CopyArchiveToPreviousArchive|"
           "RunAbinitio|  SOPT HF 3-21G SKIPPROP | AVAILRAM=12582912 |EndStep",
       kModeRetry},
      {"a usable wave function: marked incomplete, read as the guess",
       {.keywords = "SOPT HF 3-21G SKIPPROP", .archiveStatus = -1,
        .oldKeywords = "SOPT HF 3-21G SKIPPROP", .wavefunction = "RHF"},
       "MarkArchiveIncomplete (A)|CopyArchiveToPreviousArchive|"
       "RunInitializeJob|  SOPT HF 3-21G SKIPPROP |EndStep|CopyArchiveToPreviousArchive|"
       "RunAbinitio|  SOPT HF 3-21G SKIPPROP | AVAILRAM=12582912 |EndStep",
       kModeRetry},
      {"optimisation with a usable Hessian needs no Hessian step",
       {.keywords = "OPT HF 3-21G GUESS=CORE SKIPPROP", .hessian = "MECH"},
       "MarkArchiveIncomplete (A)|CopyArchiveToPreviousArchive|"
       "RunInitializeJob|  OPT HF 3-21G GUESS=CORE SKIPPROP |EndStep|CopyArchiveToPreviousArchive|"
       "RunAbinitio|  OPT HF 3-21G GUESS=CORE SKIPPROP | AVAILRAM=12582912 |EndStep",
       kModePendingWithArchive},
      {"HESS=READ asks for no Hessian step",
       {.keywords = "OPT HF 3-21G GUESS=CORE SKIPPROP HESS=READ"},
       "RunInitializeJob|  OPT HF 3-21G GUESS=CORE SKIPPROP HESS=READ |EndStep|"
       "CopyArchiveToPreviousArchive|"
       "RunAbinitio|  OPT HF 3-21G GUESS=CORE SKIPPROP HESS=READ | AVAILRAM=12582912 |EndStep",
       kModePending},
      {"B3LYP runs on the kelvo engine whatever the basis",
       {.keywords = "SOPT B3LYP 3-21G SKIPPROP"},
       "RunInitializeJob|  SOPT B3LYP 3-21G SKIPPROP |EndStep|CopyArchiveToPreviousArchive|"
       "RunKelvo|  SOPT B3LYP 3-21G SKIPPROP |EndStep",
       kModePending},
      {"FREQ splits off a frequency task on the optimised geometry",
       {.keywords = "OPT HF 3-21G FREQ GUESS=CORE SKIPPROP HESS=READ"},
       "RunInitializeJob|  OPT HF 3-21G FREQ GUESS=CORE SKIPPROP HESS=READ |EndStep|"
       "CopyArchiveToPreviousArchive|"
       "RunAbinitio|  OPT HF 3-21G      GUESS=CORE SKIPPROP HESS=READ | AVAILRAM=12582912 |EndStep|"
       "CopyArchiveToPreviousArchive|"
       "RunAbinitio|      HF 3-21G FREQ GUESS=CORE SKIPPROP HESS=READ READGEOM | AVAILRAM=12582912 |EndStep",
       kModePending},
      {"FREQ with SMALLMOLECULE stays on the own engine",
       {.keywords = "OPT HF 3-21G FREQ GUESS=CORE SKIPPROP HESS=READ SMALLMOLECULE"},
       nullptr, kModePending},
      {"unchanged results, a new property input: only the property steps",
       {.keywords = "SOPT HF 3-21G", .archiveStatus = 0, .oldKeywords = "SOPT HF 3-21G",
        .propertyInput = "PRINTMOS", .oldProperty = ""},
       "RunSemiempirical|  AM1 ONLYPROPIN|EndStep|RunProperty|  SOPT HF 3-21G |EndStep",
       kModePropertyPending},
      {"PRUNEARCHIVE adds a pruning step after the property step",
       {.keywords = "SOPT HF 3-21G", .archiveStatus = 0, .oldKeywords = "SOPT HF 3-21G",
        .propertyInput = "PRUNEARCHIVE MAXPROPWEIGHT=10", .oldProperty = ""},
       "RunProperty|  SOPT HF 3-21G |EndStep|CopyArchiveToPreviousArchive|RunPruneArchive|"
       "  SOPT HF 3-21G |EndStep",
       kModePropertyPending},
      {"PRUNEARCHIVE=NO adds none",
       {.keywords = "SOPT HF 3-21G", .archiveStatus = 0, .oldKeywords = "SOPT HF 3-21G",
        .propertyInput = "PRUNEARCHIVE=NO MAXPROPWEIGHT=10", .oldProperty = ""},
       "RunProperty|  SOPT HF 3-21G |EndStep", kModePropertyPending},
      {"SOLVENT=SM50R adds the mechanics and semi-empirical property steps",
       {.keywords = "SOPT HF 3-21G", .archiveStatus = 0, .oldKeywords = "SOPT HF 3-21G",
        .propertyInput = "SOLVENT=SM50R", .oldProperty = ""},
       "RunMechanics|  SOPT MMFF94 ONLYPROPIN|EndStep|CopyArchiveToPreviousArchive|"
       "RunSemiempirical|  AM1 ONLYPROPIN|EndStep|RunProperty|  SOPT HF 3-21G |EndStep",
       kModePropertyPending},
      {"heavier than 600 without MAXPROPWEIGHT: no semi-empirical property step",
       {.keywords = "SOPT HF 3-21G", .archiveStatus = 0, .oldKeywords = "SOPT HF 3-21G",
        .propertyInput = "PRINTMOS", .oldProperty = "", .atoms = {{53, 5}}},
       "RunProperty|  SOPT HF 3-21G |EndStep", kModePropertyPending},
      {"MAXPROPWEIGHT=NO restores it",
       {.keywords = "SOPT HF 3-21G", .archiveStatus = 0, .oldKeywords = "SOPT HF 3-21G",
        .propertyInput = "PRINTMOS MAXPROPWEIGHT=NO", .oldProperty = "", .atoms = {{53, 5}}},
       "RunSemiempirical|  AM1 ONLYPROPIN|EndStep|RunProperty|  SOPT HF 3-21G |EndStep",
       kModePropertyPending},
      {"abbreviated archive, only requests that need no wave function: no calculation",
       {.keywords = "SOPT HF 3-21G", .archiveStatus = kArchiveAbbreviated,
        .oldKeywords = "SOPT HF 3-21G", .graphics = 2,
        .graphicsInfo = "SURFACE=VDW pending\nPROPERTY=POTENTIAL(CHARGES) pending\n"},
       "UnPackGraphics|RunGraphics| SOPT HF 3-21G|EndStep|PackGraphics", kModeRerun},
      {"EXECUTE=RERUN with several task lines forces a rerun",
       {.keywords = "SOPT HF 3-21G EXECUTE=RERUN", .archiveStatus = 0,
        .oldKeywords = "SOPT HF 3-21G EXECUTE=RERUN"},
       nullptr, kModeRerun},
  };
  for (const Case& c : cases) {
    // Adds the label to each failure in this round, since all rows share the same checks.
    SCOPED_TRACE(c.label);
    const Composed got = compose(c.molecule);
    EXPECT_EQ(got.mode, c.mode);
    if (c.steps) {
      EXPECT_EQ(steps(got.list), c.steps);
    }
    // The mode is reported twice, as the return value and by name in the list's comment; both must
    // agree.
    EXPECT_NE(got.list.find("# Molecule Mode: '" + std::string(MoleculeModeName(c.mode)) + "'"),
              std::string::npos);
  }
}

// Spells out the chain for the optimisation row that the table checks only by mode. Mechanics
// supplies the Hessian and the PM3 step the guess, and after each of them the archive is marked
// incomplete, with (B) and then (C), and copied to the previous archive before the next program
// starts. The merge after the guess is there because a Hessian step came first: the single point
// above, which has no such step, goes straight from its guess to the mark.
TEST(CmdList2, OptimisationChainRunsHessianThenGuessThenTheTask) {
  const std::string s = steps(compose({.keywords = "OPT HF 3-21G"}).list);
  EXPECT_EQ(s,
            "RunInitializeJob|  OPT HF 3-21G |EndStep|CopyArchiveToPreviousArchive|"
            "RunMechanics|   MMFF94 EXTEND NO_PROPARC NO_NEG_HESS FREQ SECOND PRINTLEV=0|EndStep|"
            "MarkArchiveIncomplete (B)|CopyArchiveToPreviousArchive|"
            "RunSemiempirical|   SOPT PM3 DFUNCTION GUESSONLY PRINTLEV=0|EndStep|"
            "MergePreviousArchiveIntoArchive|MarkArchiveIncomplete (C)|CopyArchiveToPreviousArchive|"
            "RunAbinitio|  OPT HF 3-21G | AVAILRAM=12582912 |EndStep|"
            "MergePreviousArchiveIntoArchive|CopyArchiveToPreviousArchive|"
            "RunSemiempirical|  AM1 ONLYPROPIN|EndStep|RunProperty|  OPT HF 3-21G |EndStep");
}

// The rows fix which word wins. Without a task word HF becomes SOPT but G3 becomes OPT; OPT beats
// SOPT, and CONFANAL beats OPT. FINDBEST is listed before PREOPT even when the line gives them the
// other way round.
TEST(CmdList2, RootWordsOfTheKeywordLine) {
  const struct {
    const char* keywords;
    const char* roots;
  } cases[] = {
      {"HF 3-21G", "# rootKeys: 'SOPT' 'HF' '3-21G' '' ''"},
      {"CONFANAL OPT MMFF", "# rootKeys: 'CONFANAL' 'MMFF' '' '' ''"},
      {"SOPT OPT HF", "# rootKeys: 'OPT' 'HF' '' '' ''"},
      {"SOPT G3", "# rootKeys: 'SOPT' 'G3' '' '' ''"},
      {"G3", "# rootKeys: 'OPT' 'G3' '' '' ''"},
      {"SOPT HF 6-31G* PREOPT=PM3 FINDBEST=MMFF", "# rootKeys: 'SOPT' 'HF' '6-31G*' 'FINDBEST=MMFF' 'PREOPT=PM3'"},
  };
  // The text searched for includes the empty entries, so a surplus root word fails as well as a
  // missing one.
  for (const auto& c : cases)
    EXPECT_NE(compose({.keywords = c.keywords}).list.find(c.roots), std::string::npos) << c.keywords;
}

TEST(CmdList2, AListThatDoesNotFitEndsWithTheOverflowMarkAndNothingElse) {
  // 900 bytes are too few for this list, whose comment block and steps are longer than that.
  const Composed c = compose({.keywords = "OPT HF 3-21G"}, 900);
  // Must stop the test on failure: substr below throws if the list is shorter than the 13
  // characters of the mark.
  ASSERT_TRUE(CmdListOverflowed(c.list.c_str()));
  EXPECT_EQ(c.list.substr(c.list.size() - 13), "\n#$Overflow$\n");
  // The mode line is the last one written, so finding it would mean that text was still appended
  // after the mark.
  EXPECT_EQ(c.list.find("# Molecule Mode"), std::string::npos);
  // Strictly less, as the closing NUL needs a byte of the buffer as well.
  EXPECT_LT(c.list.size(), 900u);
}

// Varies only the job memory to see the engine change. The 170 functions are 10 * 15 for carbon,
// with six d functions each, plus 10 * 2 for hydrogen.
TEST(ComposeTaskStep, SizeRuleMeasuresWhatTheDirectScfNeeds) {
  // C10H10 in 6-31G*: 170 functions, far below what 96 MB holds for the direct SCF; a job memory
  // of 1000 words holds none.
  const int groups[4] = {10, 10, 0, 0};
  // Indexed by atomic number, so 104 entries reach up to 103. These counts and the groups above
  // describe the same molecule and have to be changed together.
  std::array<int, 104> counts{};
  counts[6] = counts[1] = 10;
  for (const char* keywords : {"SOPT HF 6-31G*", "SOPT HF 6-31G* FREQ", "OPT HF 6-31G*"}) {
    // Ample memory and the default both keep the task on kEngineAb, and 1000 words send it to
    // kEngineKelvo, for energy, frequency and optimisation alike.
    for (const auto& [memory, kind] :
         {std::pair{1000000000, kEngineAb}, std::pair{kMemory, kEngineAb}, std::pair{1000, kEngineKelvo}}) {
      // Request, level and print level are made anew in each round, so nothing carries over from
      // one call to the next.
      TaskStepRequest rq;
      rq.keywords = keywords;
      rq.atomGroups = groups;
      rq.atomCounts = counts.data();
      rq.memoryWords = memory;
      EngineLevel level = EngineLevel::kAll;
      int printLevel = 0;
      EXPECT_EQ(ComposeTaskStep(rq, level, printLevel).engineKind, kind) << keywords << " " << memory;
    }
  }
  // The bounds are loose on purpose: more than one full matrix of 170 * 170 = 28900 words, and
  // less than the default job memory.
  const std::int64_t energy = DirectScfWords("6-31G*", counts.data(), false, false, 1);
  EXPECT_GT(energy, 170 * 170);
  EXPECT_LT(energy, kMemory);
  // The first flag stands for an open shell, which needs more words than a closed one.
  EXPECT_GT(DirectScfWords("6-31G*", counts.data(), true, false, 1), energy);
  // An unknown basis gives -1, not a size. A caller has to test for it before comparing with the
  // memory, as -1 is below any limit.
  EXPECT_EQ(DirectScfWords("6-31Q*", counts.data(), false, false, 1), -1);
}

TEST(FindKeyWord, OnlyTheFirstPlaceIsTested) {
  // The first "OPT" is the start of OPTCYCLE and not a whole word. The search ends there, so the
  // real OPT further on is not reported, and the order of words on the line matters to callers.
  EXPECT_EQ(FindKeyWord(" OPTCYCLE=5 OPT ", "OPT"), std::string::npos);
  EXPECT_EQ(FindKeyWord(" OPT OPTCYCLE=5 ", "OPT"), 1u);
  // A closing "*" accepts any rest of the word, and the result is the position of its first
  // letter, past the blank.
  EXPECT_EQ(FindKeyWord(" HF MMFF94 ", "MMF*"), 4u);
  // A key that ends in "=" matches with its value attached.
  EXPECT_EQ(FindKeyWord(" GUESS=CORE ", "GUESS="), 1u);
}

}  // namespace
