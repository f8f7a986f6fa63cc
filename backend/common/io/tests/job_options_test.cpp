// Keyword lines to job options: one table of keyword lines with the words they set (every other
// word keeps its default), one table of the lines that stop with their messages.
#include "io_fixture.h"

#include "qv/common/job_dir.h"
#include "qv/io/job_options.h"
#include "qv/io/keyword_registry.h"

using qv::common::keepFilesFlag;
using qv::common::getSavefileFlag;
using qv::io::JobOptions;
using qv::io::OptionWord;
using qv::io::kOptionKeywordCount;
using qv::io::kOptionWordCapacity;
using qv::io::opt::ABEL;
using qv::io::opt::ACCEPT;
using qv::io::opt::AVAILRAM;
using qv::io::opt::CHECK;
using qv::io::opt::CONSTRAIN;
using qv::io::opt::CORE;
using qv::io::opt::DAMP;
using qv::io::opt::DIIS;
using qv::io::opt::EIGMIN;
using qv::io::opt::EXCHANGE;
using qv::io::opt::EXTRAMEM;
using qv::io::opt::GDIIS;
using qv::io::opt::GRADIENT;
using qv::io::opt::GUESS;
using qv::io::opt::HESS;
using qv::io::opt::IGNORE_WARN;
using qv::io::opt::JKRATIO;
using qv::io::opt::KEEPSYM;
using qv::io::opt::MAXCYCLE;
using qv::io::opt::MAXSTEP;
using qv::io::opt::MEMOVERRIDE;
using qv::io::opt::MODE;
using qv::io::opt::MP2DEN;
using qv::io::opt::MSTATE;
using qv::io::opt::NODAMP;
using qv::io::opt::NODIIS;
using qv::io::opt::NOMOVE;
using qv::io::opt::NOSUFF;
using qv::io::opt::NOSYMTRY;
using qv::io::opt::OPTCYCLE;
using qv::io::opt::PARTIAL;
using qv::io::opt::PRINTCOORDS;
using qv::io::opt::PRINTLEV;
using qv::io::opt::PRINTMO;
using qv::io::opt::PURED;
using qv::io::opt::QMMM;
using qv::io::opt::READGEOM;
using qv::io::opt::SECON;
using qv::io::opt::SMALLMEM;
using qv::io::opt::SONLY;
using qv::io::opt::STEP;
using qv::io::opt::SYMTHRSH;
using qv::io::opt::TIDYSYM;
using qv::io::opt::TOLANG;
using qv::io::opt::TOLBOND;
using qv::io::opt::TOLDIH;
using qv::io::opt::TOLG;
using qv::io::opt::TSOPT;
using qv::io::opt::UNITS;
using qv::io::opt::archiveMode;
using qv::io::opt::converge;
using qv::io::opt::freqDifference;
using qv::io::opt::freqMode;
using qv::io::opt::guessMode;
using qv::io::opt::interpKind;
using qv::io::opt::mp2Level;
using qv::io::opt::numGradient;
using qv::io::opt::preoptimize;
using qv::io::opt::scfAlgorithm;
using qv::io::opt::scfKind;
using qv::io::opt::sto3gStar;
using qv::io::optionKeywords;
using qv::io::unitsAU;

using namespace qv;

using iotest::IoTest;
using iotest::stopOf;
using namespace qv::io::opt;

namespace {

struct Parsed {
  // No row expects 0, so a run type that rdkeys failed to set would show up against the 1, 2 or 3
  // in the table.
  std::int32_t jobType = 0;
  std::string basis;
  JobOptions o;
};

// Runs the two reading steps in their required order: rdopts splits the keyword lines into words
// and counts them, then rdkeys turns those words into settings. A stop in either one passes
// through as an exception, so the caller gets no Parsed at all; a test that needs the settings
// left behind by a stop has to make the two calls itself.
Parsed parse(std::vector<std::string> lines) {
  // The title closes the keyword section. It is added here so that the tables hold keyword lines
  // alone.
  lines.push_back("title");
  const std::vector<std::string> deck = iotest::deckOf(lines);
  std::vector<OptionWord> words;
  // Lines count from 1, and rdopts advances this number as it reads.
  std::int32_t line = 1, count = 0;
  rdopts(deck, static_cast<std::int32_t>(deck.size()), line, kOptionWordCapacity, count, words);
  // Reading must end on the title, the last deck line. One keyword line makes a deck of 2 and must
  // leave line at 2; "C MAXCYCLE=5", "C RHF", "MAXCYCLE=6" makes a deck of 4 and must leave it at
  // 4. A continuation missed or carried too far fails here.
  EXPECT_EQ(line, static_cast<std::int32_t>(deck.size()));
  Parsed p;
  rdkeys(count, words, p.jobType, p.basis, p.o);
  return p;
}

// What the reader leaves without a keyword: the words whose 0 is a setting of its own unset, the
// others 0; their defaults are the registry's.
JobOptions defaults() {
  JobOptions o;
  // RHF sets this word to 0, INCORE does so for scfAlgorithm, PRINTLEV=0 for PRINTLEV and NOARC
  // for archiveMode. If the unset state were 0 as well, a deck that asks for one of these could
  // not be told from a deck that says nothing.
  o.I(scfKind) = qv::io::kUnsetWord;
  o.I(scfAlgorithm) = qv::io::kUnsetWord;
  o.I(PRINTLEV) = qv::io::kUnsetWord;
  o.I(archiveMode) = qv::io::kUnsetWord;
  return o;
}

// A row names just the words that leave their defaults, as pairs of word and value. The test
// checks the unnamed words against the defaults, so a keyword that gains a side effect needs that
// effect added to its row.
struct Case {
  std::vector<std::string> lines;
  std::vector<std::pair<int, std::int32_t>> ints;
  // A word may stand in both lists: TOLG=0.001 expects 1 among the ints and 0.001 here. JKRATIO=0
  // shows the use of the pair, since the 1 marks the word as given although its real value equals
  // the default 0.
  std::vector<std::pair<int, double>> reals;
  // The run type is 1 unless a word changes it: GRADIENT gives 2, OPT and TSOPT give 3. SOPT after
  // OPT brings it back to 1, and RESTART gives 1 whether it comes before or after OPT.
  std::int32_t jobType = 1;
  // Written without trailing blanks; the test pads it before comparing.
  const char* basis = "STO-3G";
  const char* message = "";  // what it prints (nothing when empty)
};

// Rows with several words pin down how words combine. A repeated word takes its last value, so
// MAXCYCLE=5 MAXCYCLE=9 gives 9. CONVERGE=0 sets MAXCYCLE and OPTCYCLE to -1 and DAMP to 0.75, but
// keeps a MAXCYCLE=20 and DAMP=0.3 given before it. Some results depend on the whole line: MP2
// alone has mp2Level 1, and with OPT it has 3. C GRADIENT=2 followed by OPT ends with run type 3
// yet keeps the GRADIENT and scfAlgorithm words that the first line set.
const Case kCases[] = {
    {{""}, {}, {}},
    {{"HF"}, {}, {}},
    {{"UHF"}, {{scfKind, 1}}, {}},
    {{"UNRESTRICT"}, {{scfKind, 1}}, {}},
    {{"RHF"}, {{scfKind, 0}}, {}},
    {{"SCF=UNRESTRICT"}, {{scfKind, 1}}, {}},
    {{"UHF SCF=RESTRICT"}, {{scfKind, 0}}, {}},
    {{"MP2"}, {{ABEL, 1}, {mp2Level, 1}}, {}},
    {{"MP2=FU"}, {{ABEL, 1}, {mp2Level, 1}, {CORE, 1}}, {}},
    {{"UMP2"}, {{ABEL, 1}, {scfKind, 1}, {mp2Level, 1}, {numGradient, 1}}, {}},
    {{"UMP2=FU"}, {{ABEL, 1}, {scfKind, 1}, {mp2Level, 1}, {CORE, 1}}, {}},
    {{"RMP2=FC"}, {{ABEL, 1}, {scfKind, 0}, {mp2Level, 1}, {numGradient, 1}}, {}},
    // MP2 gradients: analytic all-electron unless the SCF is direct or unrestricted.
    {{"MP2 OPT"}, {{ABEL, 1}, {mp2Level, 3}, {CORE, 1}}, {}, 3},
    {{"RMP2 OPT"}, {{ABEL, 1}, {scfKind, 0}, {mp2Level, 3}, {numGradient, 1}}, {}, 3},
    {{"MP2 DIRECT OPT"}, {{ABEL, 1}, {mp2Level, 3}, {scfAlgorithm, 1}, {numGradient, 1}}, {}, 3},
    {{"UMP2 GRADIENT"}, {{ABEL, 1}, {scfKind, 1}, {mp2Level, 3}, {numGradient, 1}}, {}, 2},
    {{"MP2DEN"}, {{mp2Level, 2}, {MP2DEN, 1}}, {}},
    {{"NOSYMTRY"}, {{NOSYMTRY, 1}}, {}},
    {{"MAXCYCLE=50"}, {{MAXCYCLE, 50}}, {}},
    {{"SCFCYCLES=7"}, {{MAXCYCLE, 7}}, {}},
    {{"SCFCYCLE = 8"}, {{MAXCYCLE, 8}}, {}},
    {{"MAXCYCLE=5 MAXCYCLE=9"}, {{MAXCYCLE, 9}}, {}},
    {{"CONVERGE=1.0E-6"}, {{converge, 1}}, {{converge, 1.0e-6}}},
    {{"CONVERGE=0"}, {{MAXCYCLE, -1}, {OPTCYCLE, -1}}, {{DAMP, 0.75}}},
    {{"MAXCYCLE=20 DAMP=0.3 CONVERGE=0"}, {{MAXCYCLE, 20}, {OPTCYCLE, -1}}, {{DAMP, 0.3}}},
    {{"ENERGY=0"}, {{converge, 2}}, {{converge, 1.0e-8}}},
    {{"ENERGY=1.0E-5"}, {{converge, 2}}, {{converge, 1.0e-5}}},
    {{"DAMP=0.5"}, {}, {{DAMP, 0.5}}},
    {{"NODAMP"}, {{NODAMP, 1}}, {}},
    {{"THAW"}, {{CORE, 1}}, {}},
    {{"UNITS=AU"}, {{UNITS, 1}}, {}},
    {{"UNITS=AU UNITS=ANG"}, {{UNITS, 0}}, {}},
    {{"XBASIS"}, {}, {}, 1, "XBASIS"},
    {{"ABASIS"}, {}, {}, 1, "ABASIS"},
    {{"PURED SONLY NODIIS"}, {{PURED, 1}, {SONLY, 1}, {NODIIS, 1}}, {}},
    {{"GRADIENT"}, {}, {}, 2},
    {{"GRADIENT=2"}, {{scfAlgorithm, 1}, {GRADIENT, 2}}, {}, 2},
    {{"OPT"}, {}, {}, 3},
    {{"OPT=NUMERICAL"}, {{numGradient, 1}}, {}, 3},
    {{"TSOPT"}, {{TSOPT, 1}}, {}, 3},
    {{"TSOPT=NUMERICAL"}, {{TSOPT, 1}, {numGradient, 1}}, {}, 3},
    {{"SOPT"}, {}, {}, 1},
    {{"OPT SOPT"}, {}, {}, 1},
    {{"FREQ"}, {{freqMode, 1}}, {}},
    {{"FREQ=FD"}, {{freqDifference, 1}, {freqMode, 1}}, {}},
    {{"VIB=CD"}, {{freqMode, 1}}, {}},
    {{"RESTART"}, {{freqMode, 2}}, {}},
    {{"OPT RESTART"}, {{freqMode, 2}}, {}, 1},
    {{"RESTART OPT"}, {{freqMode, 2}}, {}, 1},
    {{"RESTART FREQ"}, {{freqMode, 2}}, {}},
    {{"PRINTMO CHECK"}, {{PRINTMO, 1}, {CHECK, 1}}, {}},
    {{"OPTCYCLE=5"}, {{OPTCYCLE, 5}}, {}},
    {{"OPTCYCLES=6"}, {{OPTCYCLE, 6}}, {}},
    {{"GEOMETRYCYCLES=9"}, {{OPTCYCLE, 9}}, {}},
    {{"TOLG=0.001"}, {{TOLG, 1}}, {{TOLG, 0.001}}},
    {{"GRADIENTTOLERANCE=0.002"}, {{TOLG, 1}}, {{TOLG, 0.002}}},
    {{"TOLBOND=0.1"}, {{TOLBOND, 1}}, {{TOLBOND, 0.1}}},
    {{"DISTANCETOLERANCE=0.2"}, {{TOLBOND, 1}}, {{TOLBOND, 0.2}}},
    {{"TOLANG=TETRA"}, {{TOLANG, 1}}, {{TOLANG, 109.47122192382812}}},
    {{"TOLDIH=1.0"}, {{TOLDIH, 1}}, {{TOLDIH, 1.0}}},
    {{"GUESS=CORE"}, {{GUESS, 1}}, {}},
    {{"GUESS=HUCKEL"}, {{GUESS, 2}}, {}},
    {{"GUESS=AM1"}, {{GUESS, 4}}, {}},
    {{"GUESS=CORE GUESS=READ"}, {{GUESS, 4}}, {}},
    {{"GUESS=ALL"}, {{guessMode, 2}}, {}},
    {{"ABEL"}, {{ABEL, 1}}, {}},
    {{"HESS=PARTIALREAD"}, {{HESS, 1}}, {}},
    {{"HESS=READCART"}, {{HESS, 3}}, {}},
    {{"HESS=READ"}, {{HESS, 7}}, {}},
    {{"HESS=FD"}, {{HESS, 4}}, {}},
    {{"HESS=CD"}, {{HESS, -4}}, {}},
    {{"HESS=UNIT"}, {{HESS, 6}}, {}},
    {{"HESS=ARCH"}, {{HESS, 7}}, {}},
    {{"HESS=MMFF"}, {{HESS, 7}, {preoptimize, 2}}, {}},
    {{"HESS"}, {{HESS, 7}, {preoptimize, 2}}, {}},
    {{"HESS=MMFF HESS=READCART"},
     {{HESS, 3}},
     {},
     1,
     "STO-3G",
     "\n  Hessian read in, disabling preoptimization\n\n"},
    {{"MODE=2"}, {{MODE, 2}}, {}},
    {{"MAXSTEP=0.3"}, {{MAXSTEP, 1}}, {{MAXSTEP, 0.3}}},
    {{"GDIIS=ALL"}, {{GDIIS, 1}}, {{GDIIS, 100000.0}}},
    {{"GDIIS=2.0"}, {{GDIIS, 1}}, {{GDIIS, 2.0}}},
    {{"NOARC"}, {{archiveMode, 0}}, {}},
    {{"OPTLOG"}, {{archiveMode, 2}}, {}},
    {{"NOMOVE"}, {{NOMOVE, 1}, {NOSYMTRY, 1}}, {}},
    {{"PARTIAL"}, {{PARTIAL, 1}, {NOSYMTRY, 1}}, {}},
    {{"LST"}, {{READGEOM, 1}, {interpKind, 1}}, {}},
    {{"QST"}, {{READGEOM, 1}, {interpKind, 2}}, {}},
    {{"SMALLMEM"}, {{SMALLMEM, 1}}, {}},
    {{"PRINTLEV=VERBOSE"}, {{PRINTLEV, 2}}, {}},
    {{"PRINTLEV=3 PRINTLEV=NORMAL"}, {{PRINTLEV, 1}}, {}},
    {{"PRINTLEV=0"}, {{PRINTLEV, 0}}, {}},
    {{"DIRECTSCF"}, {{scfAlgorithm, 1}}, {}},
    {{"DIRECT"}, {{scfAlgorithm, 1}}, {}},
    {{"INCORE"}, {{scfAlgorithm, 0}}, {}},
    {{"INMEMORY"}, {{scfAlgorithm, 0}}, {}},
    {{"HYBRIDSCF"}, {{scfAlgorithm, 2}}, {}},
    {{"TESTMEMORY"}, {{scfAlgorithm, -2}}, {}},
    {{"FASTHF"}, {{scfAlgorithm, 0}}, {}},
    {{"FASTHF=NO"}, {{scfAlgorithm, 0}}, {}},
    {{"FASTHF=YES"}, {}, {}},
    {{"DIIS=ALL"}, {{DIIS, 1}}, {{DIIS, 1000000.0}}},
    {{"DIIS=5.0"}, {{DIIS, 1}}, {{DIIS, 5.0}}},
    {{"DIIS"}, {}, {}},
    {{"FD=0.01"}, {}, {{FD, 0.01}}},
    {{"ACCEPT"}, {{ACCEPT, 1}}, {}},
    {{"STEP=REDUCE"}, {{STEP, 1}}, {}},
    {{"STEP=LINE"}, {{STEP, 2}}, {}},
    {{"MIX"}, {{EXCHANGE, 4}}, {}},
    {{"EXCHANGE"}, {{EXCHANGE, 1}}, {}},
    {{"EXCHANGE=B"}, {{EXCHANGE, 2}}, {}},
    {{"EXCHANGE=AB"}, {{EXCHANGE, 3}}, {}},
    {{"SECON"}, {{SECON, 1}}, {}},
    {{"SECON MMOK"}, {{SECON, 3}}, {}},
    {{"EIGMIN=0.01"}, {{EIGMIN, 1}}, {{EIGMIN, 0.01}}},
    {{"PREOPT"}, {{READGEOM, 1}, {HESS, 7}}, {}},
    {{"FINDBEST"}, {{READGEOM, 1}, {HESS, 7}}, {}},
    {{"READGEOM"}, {{READGEOM, 1}}, {}},
    {{"CONSTRAIN=LAGRANGE"}, {{CONSTRAIN, 1}}, {}},
    {{"CONSTRAIN=PENALTY"}, {{CONSTRAIN, 2}}, {}},
    {{"CONSTRAIN"}, {{CONSTRAIN, 3}}, {}},
    {{"MEMORY=100"}, {}, {}},  // outside the words: memoryBytes
    {{"EXTRAMEM=5"}, {{EXTRAMEM, 5}}, {}},
    {{"TIDYSYM"}, {{TIDYSYM, 1}}, {}},
    {{"SYMTHRSH=0.1"}, {}, {{SYMTHRSH, 0.1}}},
    {{"MEMOVERRIDE PRINTCOORDS"}, {{MEMOVERRIDE, 1}, {PRINTCOORDS, 1}}, {}},
    {{"NOSUFF KEEPSYM IGNORE_WARN"}, {{NOSUFF, 1}, {KEEPSYM, 1}, {IGNORE_WARN, 1}}, {}},
    {{"JKRATIO=0.5"}, {{JKRATIO, 1}}, {{JKRATIO, 0.5}}},
    {{"JKRATIO=0"}, {{JKRATIO, 1}}, {}},
    {{"CORE=FROZEN"}, {}, {}},
    {{"CORE=THAWED"}, {{CORE, 1}}, {}},
    {{"AVAILRAM=512 QMMM=2"}, {{AVAILRAM, 512}, {QMMM, 2}}, {}},
    {{"MSTATE=DEFAULT"}, {{MSTATE, -1}}, {}},
    {{"MSTATE=FIRST"}, {{MSTATE, -2}}, {}},
    {{"MSTATE=THIRD"}, {{MSTATE, -12345}}, {}, 1, "STO-3G", " Bad value for MSTATE keyword\n"},
    {{"PARALLEL"},
     {},
     {},
     1,
     "STO-3G",
     " PARALLEL: the Fock build runs on OMP_NUM_THREADS threads, every core when unset\n"},
    {{"X"}, {}, {}, 1, "STO-3G", " Ignoring character (X) in input\n"},
    {{"C DUMPINPUT QUORVEL RERUN USEINCORE< SCFTOLERANCE=5 NO_PROPARC SKIPPROP",
      "SMALLMOLECULE SMALLMEMORY QMATOMS=1 NMR EXECUTE XXX_XXX_XXX_"},
     {},
     {}},
    {{"#COMMENT RPATH_X UVSTAT UVBASIS IRC=1"}, {}, {}},
    {{"6-311+G*"}, {{NOSYMTRY, 1}}, {}, 1, "6-311+G*"},
    {{"STO-3G*"}, {{sto3gStar, 1}}, {}, 1, "STO-3G*"},
    {{"3-21G OPT"}, {}, {}, 3, "3-21G"},
    {{"6-311++G(3D,3P)XYZ"}, {{NOSYMTRY, 1}}, {}, 1, "6-311++G(3D,3P)"},
    // Continuation lines: "C" and its line's words, then the last keyword line.
    {{"C GRADIENT=2", "OPT"}, {{scfAlgorithm, 1}, {GRADIENT, 2}}, {}, 3},
    {{"C MAXCYCLE=5", "C RHF", "MAXCYCLE=6"}, {{MAXCYCLE, 6}, {scfKind, 0}}, {}},
};

// Names a failing row by its lines, each in brackets: "C GRADIENT=2" and "OPT" give [C
// GRADIENT=2][OPT], and the blank line gives [].
std::string caseName(const Case& c) {
  std::string n;
  for (const std::string& l : c.lines) n += "[" + l + "]";
  return n;
}

// The rows share one fixture, so what a parse leaves outside its Parsed is still there for the
// next row. A row must therefore not rely on a fresh state beyond the messages, which are cleared
// each time.
TEST_F(IoTest, KeywordLinesGiveTheirJobOptions) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(caseName(c));
    // The capture keeps growing through the test, so without this a row would be compared with the
    // messages of the rows before it as well.
    iotest::captured().clear();
    const Parsed p = parse(c.lines);
    // The expected settings are built by laying the row over the defaults: first the ints, then
    // the reals.
    JobOptions want = defaults();
    for (const auto& [w, v] : c.ints) want.I(w) = v;
    for (const auto& [w, v] : c.reals) want.R(w) = v;
    // Word numbers start at 1. The loop covers the full range rather than the words of the row, so
    // a keyword that also disturbs an unrelated word is caught.
    for (int w = 1; w <= 100; ++w) {
      EXPECT_EQ(p.o.I(w), want.I(w)) << "I " << w;
      // Compared within a few units in the last place, since the reals come from decimal text.
      EXPECT_DOUBLE_EQ(p.o.R(w), want.R(w)) << "R " << w;
    }
    EXPECT_EQ(p.jobType, c.jobType);
    std::string basis = c.basis;
    // Basis names come back in a field of 15 characters. STO-3G gains nine blanks, while
    // 6-311++G(3D,3P) fills the field exactly, which is why the XYZ written after it in the table
    // is not expected back.
    basis.resize(15, ' ');
    EXPECT_EQ(p.basis, basis);
    // Rows without a message expect an empty string, so a keyword that starts to print something
    // fails here too.
    EXPECT_EQ(out(), c.message);
  }
}

// Covers the results that the word loop above does not compare: the units flag, the memory count
// and the kept-files flag.
TEST_F(IoTest, UnitsAndMemoryAndSavefilesOutsideTheArrays) {
  parse({"UNITS=AU"});
  EXPECT_EQ(unitsAU, 1);
  // The units flag lives outside the returned settings. A deck without UNITS must put it back to
  // 0, or atomic units would carry over from the deck before.
  parse({"OPT"});
  EXPECT_EQ(unitsAU, 0);
  // Byte counts pass 2^31 in the 64-bit count, the one place MEMORY= is kept.
  Parsed p = parse({"MEMORY=4096"});
  // MEMORY counts units of 2^20 bytes: 4096 gives 4294967296, past the 32-bit limit of 2147483647.
  // The 64-bit type has to be on the left of the shift, because a plain int would overflow before
  // the comparison.
  EXPECT_EQ(p.o.memoryBytes, std::int64_t{4096} << 20);
  EXPECT_EQ(parse({"MEMORY=100"}).o.memoryBytes, std::int64_t{100} << 20);
  EXPECT_EQ(parse({""}).o.memoryBytes, 0);  // the default is the registry's, for the MP2 step
  EXPECT_FALSE(parse({""}).o.memoryGiven);
  // memoryGiven records that the word was present, whatever its value, so an explicit 0 stays
  // distinct from a deck without MEMORY.
  EXPECT_TRUE(parse({"MEMORY=0"}).o.memoryGiven);
  // Zeroed first, so that the 1 read below can only come from SAVEFILES, and zeroed again at the
  // end so that the flag does not stay set.
  keepFilesFlag = 0;
  parse({"SAVEFILES"});
  EXPECT_EQ(getSavefileFlag(), 1);
  keepFilesFlag = 0;
}

// One keyword line and the complete output expected from it, blanks and newlines included.
struct StopCase {
  const char* line;
  const char* message;
};

// The rows mark where each range ends. Zero stops the job for OPTCYCLE, MODE, MAXSTEP, FD and
// SYMTHRSH, while MAXCYCLE, CONVERGE and ENERGY are tried here with negative values, and
// CONVERGE=0 and ENERGY=0 are valid rows of the table above. Blanks after a quoted word belong to
// the expectation, because the word is printed in a fixed width: XD and SLOW both fill five
// columns in the FREQ message. Numbers have a fixed form as well, so DAMP=1.5 is reported as 1.50.
const StopCase kStops[] = {
    {"OPTS", "\n  Unrecognizable keyword: OPTS                \n\n"},
    // Coordinates in units the program does not know are no geometry: no run in Angstrom instead.
    {"UNITS=FEET", "\n  Invalid units:FEET      Only Angstroms (UNITS=ANG) or atomic units (UNITS=AU) acceptable\n\n"},
    {"UNITS=PARSECS", "\n  Invalid units:PARSECS   Only Angstroms (UNITS=ANG) or atomic units (UNITS=AU) acceptable\n\n"},
    {"OPT,RHF", "\n  Unrecognizable keyword: OPT,RHF             \n\n"},
    {"MAXCYCLE=-1", "\n  A negative value has been specified for the maximum number of SCF cycles\n\n"},
    {"SCFCYCLES=-1", "\n  A negative value has been specified for the maximum number of SCF cycles\n\n"},
    {"SCFCYCLE=-2", "\n  A negative value has been specified for the maximum number of SCF cycles\n\n"},
    {"CONVERGE=-1.0", "\n  A negative value has been specified for the SCF convergence criterion\n\n"},
    {"ENERGY=-1.", "\n  A negative value has been specified for the SCF convergence criterion\n\n"},
    {"DAMP=1.5", "\n  An SCF damping factor of 1.50 is inappropriate\n\n"},
    {"DAMP=-0.1", "\n  An SCF damping factor of -0.10 is inappropriate\n\n"},
    {"OPTCYCLE=0", "\n  A negative or zero number of optimization cycles has been specified\n\n"},
    {"GEOMETRYCYCLE=-3", "\n  A negative or zero number of optimization cycles has been specified\n\n"},
    {"TOLG=-1.", "\n  A negative value for an optimization convergence criterion has been specified\n\n"},
    {"TOLBOND=-1.", "\n  A negative value for an optimization convergence criterion has been specified\n\n"},
    {"TOLANG=-1.", "\n  A negative value for an optimization convergence criterion has been specified\n\n"},
    {"TOLDIH=-1.", "\n  A negative value for an optimization convergence criterion has been specified\n\n"},
    {"DISTANCETOLERANCE=-1.", "\n  A negative value for an optimization convergence criterion has been specified\n\n"},
    {"EIGMIN=-1.", "\n  A negative value for an optimization convergence criterion has been specified\n\n"},
    {"GUESS=FOO", "\n  Invalid guess option specified: FOO                 \n\n"},
    {"GUESS", "\n  Invalid guess option specified:                     \n\n"},
    {"MODE=0",
     "\n  The number of the mode to be followed in a transition state optimization has been specified as zero or negative\n\n"},
    {"MAXSTEP=0.", "\n  A negative or zero step size for optimization has been specified\n\n"},
    {"GDIIS=-1.", "\n  A negative GDIIS tolerance factor has been specified\n\n"},
    {"PRINTLEV=5", "\n  Invalid print level specified\n\n"},
    {"PRINTLEV=LOUD", "\n  Invalid print level specified\n\n"},
    {"MEMORY=-1", "\n  A negative value has been specified for the maximum memory use\n\n"},
    {"EXTRAMEM=-1", "\n  Invalid extra memory request\n\n"},
    {"FD=0.", "\n  Invalid stepsize for finite-differences, terminating\n\n"},
    {"FREQ=XD", "\n  Invalid FREQ option specified: XD   \n\n"},
    {"VIB=SLOW", "\n  Invalid FREQ option specified: SLOW \n\n"},
    {"STEP=JUMP", "\n  Invalid STEP option specified: JUMP  \n\n"},
    {"EXCHANGE=C", "\n  Invalid EXCHANGE option specified: C    \n\n"},
    {"MP2=XX", "\n  Invalid MP2 window specified: XX   \n\n"},
    {"RMP2=XX", "\n  Invalid RMP2 window specified: XX   \n\n"},
    {"UMP2=XX", "\n  Invalid UMP2 window specified: XX   \n\n"},
    {"CORE=WARM", " Illegal value for CORE= WARM                \n"},
    {"SCF=ROHF", " Illegal value for SCF= ROHF                \n"},
    {"JKRATIO=1.5", " Illegal value for JKRATIO\n"},
    {"JKRATIO=-0.5", " Illegal value for JKRATIO\n"},
    {"SYMTHRSH=0.", " Illegal value for SYMTHRSH\n"},
    {"SYMTHRSH=2.0", " Illegal value for SYMTHRSH\n"},
    {"MAXCYCLE=TEN", "\n  Error while attempting to convert \"TEN\" to an integer\n\n"},
};

// Each stop carries status 1 and an empty reason: the explanation goes to the messages, not into
// the exception. A line that wrongly passes is reported twice, by stopOf itself and by the status
// of -1000 it then returns.
TEST_F(IoTest, BadKeywordsStopWithTheirMessageAndStatusOne) {
  for (const StopCase& c : kStops) {
    SCOPED_TRACE(c.line);
    // Cleared for each row, since the message is compared as a whole.
    iotest::captured().clear();
    const iotest::Stopped s = stopOf([&] { parse({c.line}); });
    EXPECT_EQ(s.status, 1);
    EXPECT_EQ(s.reason, "");
    EXPECT_EQ(out(), c.message);
  }
}

// The first word sets 2 and the second is invalid. The expected 1, the value a bare EXCHANGE
// gives, shows that the failing word had already replaced the 2 when the job stopped.
TEST_F(IoTest, InvalidExchangeSetsTheWordBeforeItStops) {
  const std::vector<std::string> deck = iotest::deckOf({"EXCHANGE=B EXCHANGE=C", "t"});
  std::vector<OptionWord> words;
  std::int32_t line = 1, count = 0, jobType = 0;
  // Called directly instead of through parse, whose settings would be lost with the exception.
  rdopts(deck, 2, line, kOptionWordCapacity, count, words);
  // Declared outside the lambda and passed by reference, so what rdkeys wrote before the stop can
  // still be read.
  JobOptions o;
  std::string basis;
  stopOf([&] { rdkeys(count, words, jobType, basis, o); });
  EXPECT_EQ(o.I(EXCHANGE), 1);
}

// Positions in the table are fixed: HF is first, C is at 59 and EXECUTE at 104 is the last real
// word. Inserting a keyword among them shifts the later ones and fails here.
TEST_F(IoTest, EveryTableKeywordIsKnownAndTheTableKeepsItsOrder) {
  EXPECT_STREQ(optionKeywords[0], "HF");
  EXPECT_STREQ(optionKeywords[59], "C");
  EXPECT_STREQ(optionKeywords[104], "EXECUTE");
  // The rest of the table must hold the filler. A new word placed at 105 means moving the start of
  // this loop.
  for (int i = 105; i < kOptionKeywordCount; ++i) EXPECT_STREQ(optionKeywords[i], "XXX_XXX_XXX_");
  // Spellings in the table have at most 12 characters, though a deck may use longer ones:
  // GRADIENTTOLERANCE and DISTANCETOLERANCE, 17 characters each, are both read in the cases above.
  for (int i = 0; i < kOptionKeywordCount; ++i) EXPECT_LE(std::strlen(optionKeywords[i]), 12u);
}

}  // namespace
