// Keyword lines to the deck's settings: one table of keyword lines with the members they set (every
// other member keeps its default), one table of the lines that stop with their messages.
#include "io_fixture.h"

#include "qv/common/backend_run.h"
#include "qv/common/job_dir.h"
#include "qv/io/deck_settings.h"
#include "qv/io/keyword_registry.h"

using qv::common::getSavefileFlag;
using qv::io::DeckSettings;
using qv::io::OptionWord;
using qv::io::kOptionWordCapacity;

using namespace qv;

using iotest::IoTest;
using iotest::stopOf;

namespace {

// Carries everything one keyword line yields back to a test by value, so each parse starts from
// fresh objects and nothing carries over from one table row to the next through this struct.
struct Parsed {
  // Starts at 0, a value no row of the table expects, so a job type of 1 in the result shows that
  // rdkeys wrote it.
  std::int32_t jobType = 0;
  std::string basis;
  DeckSettings o;
};

// Runs the two stages in the order they need: rdopts cuts the keyword lines into option words,
// then rdkeys turns those words into settings. When either stage stops the run, no Parsed comes
// back, so a test that wants the settings left by a stop has to call the stages itself.
Parsed parse(std::vector<std::string> lines) {
  // Keyword input needs a line after it: rdopts moves on to the line that follows the last keyword
  // line. The vector was taken by value, so adding the title leaves the caller's table row as it
  // was.
  lines.push_back("title");
  const std::vector<std::string> deck = iotest::deckOf(lines);
  std::vector<OptionWord> words;
  // Line numbers count from 1, not from 0 like the vector's index.
  std::int32_t line = 1, count = 0;
  // The capacity bounds the words of all keyword lines together; a continuation "C" is an option
  // word too and uses up a place.
  rdopts(deck, static_cast<std::int32_t>(deck.size()), line, kOptionWordCapacity, count, words);
  // After the keywords, line must stand on the title, the last line of the deck: for "C
  // GRADIENT=2", "OPT" and the title that is 3. This has to be EXPECT and not ASSERT, because the
  // fatal form returns without a value and does not compile in a function that returns Parsed.
  EXPECT_EQ(line, static_cast<std::int32_t>(deck.size()));
  Parsed p;
  rdkeys(count, words, p.jobType, p.basis, p.o);
  return p;
}

// A row is filled by position, and members left off its end keep the initializers below. The order
// of the members is therefore part of the table, and a row that expects a message must also spell
// out its job type and basis, even when both are the usual ones.
struct Case {
  // The keyword lines only; parse adds the title. Each line but the last begins with "C" to
  // continue the input.
  std::vector<std::string> lines;
  // A plain function pointer is enough because the lambdas in the table capture nothing.
  void (*set)(DeckSettings&);  // what differs from the declared defaults; null: nothing
  // 1 is what a line gives that asks for neither a gradient (2) nor an optimization (3).
  std::int32_t jobType = 1;
  // Written without trailing blanks and at most 15 characters long; the test pads it before
  // comparing.
  const char* basis = "STO-3G";
  const char* message = "";  // what it prints (nothing when empty)
};

// Rows with several words pin down how keywords interact. A repeated keyword takes its last value:
// MAXCYCLE=5 MAXCYCLE=9 gives 9. CONVERGE=0 alone sets maxCycles to -1 and damping to 0.75, but
// after MAXCYCLE=20 DAMP=0.3 those two stay 20 and 0.3. RESTART brings the job type back to 1
// whether OPT stands before or after it. HESS=READCART after HESS=MMFF takes back the
// preoptimization and says so. TOLANG=TETRA expects 109.47122192382812, the number wordreal
// returns for that word.
const Case kCases[] = {
    {{""}, nullptr},
    {{"HF"}, nullptr},
    {{"UHF"}, [](DeckSettings& o) { o.scfKind = 1; }},
    {{"UNRESTRICT"}, [](DeckSettings& o) { o.scfKind = 1; }},
    {{"RHF"}, [](DeckSettings& o) { o.scfKind = 0; }},
    {{"SCF=UNRESTRICT"}, [](DeckSettings& o) { o.scfKind = 1; }},
    {{"UHF SCF=RESTRICT"}, [](DeckSettings& o) { o.scfKind = 0; }},
    {{"MP2"}, [](DeckSettings& o) { o.abelian = true; o.mp2Level = 1; }},
    {{"MP2=FU"}, [](DeckSettings& o) { o.abelian = true; o.mp2Level = 1; o.allElectrons = true; }},
    {{"UMP2"}, [](DeckSettings& o) { o.abelian = true; o.scfKind = 1; o.mp2Level = 1; o.numericalGradient = true; }},
    {{"UMP2=FU"}, [](DeckSettings& o) { o.abelian = true; o.scfKind = 1; o.mp2Level = 1; o.allElectrons = true; }},
    {{"RMP2=FC"}, [](DeckSettings& o) { o.abelian = true; o.scfKind = 0; o.mp2Level = 1; o.numericalGradient = true; }},
    // MP2 gradients: analytic all-electron unless the SCF is direct or unrestricted.
    {{"MP2 OPT"}, [](DeckSettings& o) { o.abelian = true; o.mp2Level = 3; o.allElectrons = true; }, 3},
    {{"RMP2 OPT"}, [](DeckSettings& o) { o.abelian = true; o.scfKind = 0; o.mp2Level = 3; o.numericalGradient = true; }, 3},
    {{"MP2 DIRECT OPT"}, [](DeckSettings& o) { o.abelian = true; o.mp2Level = 3; o.scfAlgorithm = 1; o.numericalGradient = true; }, 3},
    {{"UMP2 GRADIENT"}, [](DeckSettings& o) { o.abelian = true; o.scfKind = 1; o.mp2Level = 3; o.numericalGradient = true; }, 2},
    {{"MP2DEN"}, [](DeckSettings& o) { o.mp2Level = 2; o.mp2Densities = true; }},
    {{"NOSYMTRY"}, [](DeckSettings& o) { o.noSymmetry = true; }},
    {{"MAXCYCLE=50"}, [](DeckSettings& o) { o.maxCycles = 50; }},
    {{"SCFCYCLES=7"}, [](DeckSettings& o) { o.maxCycles = 7; }},
    {{"SCFCYCLE = 8"}, [](DeckSettings& o) { o.maxCycles = 8; }},
    {{"MAXCYCLE=5 MAXCYCLE=9"}, [](DeckSettings& o) { o.maxCycles = 9; }},
    {{"CONVERGE=1.0E-6"}, [](DeckSettings& o) { o.convergeForm = 1; o.converge = 1.0e-6; }},
    {{"CONVERGE=0"}, [](DeckSettings& o) { o.maxCycles = -1; o.optCycles = -1; o.damping = 0.75; }},
    {{"MAXCYCLE=20 DAMP=0.3 CONVERGE=0"}, [](DeckSettings& o) { o.maxCycles = 20; o.optCycles = -1; o.damping = 0.3; }},
    {{"ENERGY=0"}, [](DeckSettings& o) { o.convergeForm = 2; o.converge = 1.0e-8; }},
    {{"ENERGY=1.0E-5"}, [](DeckSettings& o) { o.convergeForm = 2; o.converge = 1.0e-5; }},
    {{"DAMP=0.5"}, [](DeckSettings& o) { o.damping = 0.5; }},
    {{"NODAMP"}, [](DeckSettings& o) { o.noDamping = true; }},
    {{"THAW"}, [](DeckSettings& o) { o.allElectrons = true; }},
    {{"UNITS=AU"}, [](DeckSettings& o) { o.units = 1; }},
    {{"UNITS=AU UNITS=ANG"}, [](DeckSettings& o) { o.units = 0; }},
    {{"XBASIS"}, nullptr, 1, "XBASIS"},
    {{"ABASIS"}, nullptr, 1, "ABASIS"},
    {{"PURED SONLY NODIIS"}, [](DeckSettings& o) { o.pureD = true; o.sOnly = true; o.noDiis = true; }},
    {{"GRADIENT"}, nullptr, 2},
    {{"GRADIENT=2"}, [](DeckSettings& o) { o.scfAlgorithm = 1; o.gradientFiles = 2; }, 2},
    {{"OPT"}, nullptr, 3},
    {{"OPT=NUMERICAL"}, [](DeckSettings& o) { o.numericalGradient = true; }, 3},
    {{"TSOPT"}, [](DeckSettings& o) { o.transitionState = true; }, 3},
    {{"TSOPT=NUMERICAL"}, [](DeckSettings& o) { o.transitionState = true; o.numericalGradient = true; }, 3},
    {{"SOPT"}, nullptr, 1},
    {{"OPT SOPT"}, nullptr, 1},
    {{"FREQ"}, [](DeckSettings& o) { o.freqMode = 1; }},
    {{"FREQ=FD"}, [](DeckSettings& o) { o.oneSided = true; o.freqMode = 1; }},
    {{"VIB=CD"}, [](DeckSettings& o) { o.freqMode = 1; }},
    {{"RESTART"}, [](DeckSettings& o) { o.freqMode = 2; }},
    {{"OPT RESTART"}, [](DeckSettings& o) { o.freqMode = 2; }, 1},
    {{"RESTART OPT"}, [](DeckSettings& o) { o.freqMode = 2; }, 1},
    {{"RESTART FREQ"}, [](DeckSettings& o) { o.freqMode = 2; }},
    {{"PRINTMO CHECK"}, [](DeckSettings& o) { o.printOrbitals = true; o.checkOnly = true; }},
    {{"OPTCYCLE=5"}, [](DeckSettings& o) { o.optCycles = 5; }},
    {{"OPTCYCLES=6"}, [](DeckSettings& o) { o.optCycles = 6; }},
    {{"GEOMETRYCYCLES=9"}, [](DeckSettings& o) { o.optCycles = 9; }},
    {{"TOLG=0.001"}, [](DeckSettings& o) { o.tolg = 0.001; }},
    {{"GRADIENTTOLERANCE=0.002"}, [](DeckSettings& o) { o.tolg = 0.002; }},
    {{"TOLBOND=0.1"}, [](DeckSettings& o) { o.tolbond = 0.1; }},
    {{"DISTANCETOLERANCE=0.2"}, [](DeckSettings& o) { o.tolbond = 0.2; }},
    {{"TOLANG=TETRA"}, [](DeckSettings& o) { o.tolang = 109.47122192382812; }},
    {{"TOLDIH=1.0"}, [](DeckSettings& o) { o.toldih = 1.0; }},
    {{"GUESS=CORE"}, [](DeckSettings& o) { o.guess = 1; }},
    {{"GUESS=HUCKEL"}, [](DeckSettings& o) { o.guess = 2; }},
    {{"GUESS=AM1"}, [](DeckSettings& o) { o.guess = 4; }},
    {{"GUESS=CORE GUESS=READ"}, [](DeckSettings& o) { o.guess = 4; }},
    {{"GUESS=ALL"}, [](DeckSettings& o) { o.guessAll = true; }},
    {{"ABEL"}, [](DeckSettings& o) { o.abelian = true; }},
    {{"HESS=PARTIALREAD"}, [](DeckSettings& o) { o.hessian = 1; }},
    {{"HESS=READCART"}, [](DeckSettings& o) { o.hessian = 3; }},
    {{"HESS=READ"}, [](DeckSettings& o) { o.hessian = 7; }},
    {{"HESS=FD"}, [](DeckSettings& o) { o.hessian = 4; }},
    {{"HESS=CD"}, [](DeckSettings& o) { o.hessian = -4; }},
    {{"HESS=UNIT"}, [](DeckSettings& o) { o.hessian = 6; }},
    {{"HESS=ARCH"}, [](DeckSettings& o) { o.hessian = 7; }},
    {{"HESS=MMFF"}, [](DeckSettings& o) { o.hessian = 7; o.preoptimize = 2; }},
    {{"HESS"}, [](DeckSettings& o) { o.hessian = 7; o.preoptimize = 2; }},
    {{"HESS=MMFF HESS=READCART"}, [](DeckSettings& o) { o.hessian = 3; }, 1, "STO-3G", "\n  Hessian read in, disabling preoptimization\n\n"},
    {{"MODE=2"}, [](DeckSettings& o) { o.mode = 2; }},
    {{"MAXSTEP=0.3"}, [](DeckSettings& o) { o.maxStep = 0.3; }},
    {{"GDIIS=ALL"}, [](DeckSettings& o) { o.gdiis = 100000.0; }},
    {{"GDIIS=2.0"}, [](DeckSettings& o) { o.gdiis = 2.0; }},
    {{"NOARC"}, [](DeckSettings& o) { o.archiveMode = 0; }},
    {{"OPTLOG"}, [](DeckSettings& o) { o.archiveMode = 2; }},
    {{"NOMOVE"}, [](DeckSettings& o) { o.fixedFrame = true; o.noSymmetry = true; }},
    {{"PARTIAL"}, [](DeckSettings& o) { o.partial = true; o.noSymmetry = true; }},
    {{"LST"}, [](DeckSettings& o) { o.readGeometry = true; o.interpolation = 1; }},
    {{"QST"}, [](DeckSettings& o) { o.readGeometry = true; o.interpolation = 2; }},
    {{"SMALLMEM"}, [](DeckSettings& o) { o.smallMemory = true; }},
    {{"PRINTLEV=VERBOSE"}, [](DeckSettings& o) { o.printLevel = 2; }},
    {{"PRINTLEV=3 PRINTLEV=NORMAL"}, [](DeckSettings& o) { o.printLevel = 1; }},
    {{"PRINTLEV=0"}, [](DeckSettings& o) { o.printLevel = 0; }},
    {{"DIRECTSCF"}, [](DeckSettings& o) { o.scfAlgorithm = 1; }},
    {{"DIRECT"}, [](DeckSettings& o) { o.scfAlgorithm = 1; }},
    {{"INCORE"}, [](DeckSettings& o) { o.scfAlgorithm = 0; }},
    {{"INMEMORY"}, [](DeckSettings& o) { o.scfAlgorithm = 0; }},
    {{"HYBRIDSCF"}, [](DeckSettings& o) { o.scfAlgorithm = 2; }},
    {{"TESTMEMORY"}, [](DeckSettings& o) { o.scfAlgorithm = -2; }},
    {{"FASTHF"}, [](DeckSettings& o) { o.scfAlgorithm = 0; }},
    {{"FASTHF=NO"}, [](DeckSettings& o) { o.scfAlgorithm = 0; }},
    {{"FASTHF=YES"}, nullptr},
    {{"DIIS=ALL"}, [](DeckSettings& o) { o.diisStart = 1000000.0; }},
    {{"DIIS=5.0"}, [](DeckSettings& o) { o.diisStart = 5.0; }},
    {{"DIIS"}, nullptr},
    {{"FD=0.01"}, [](DeckSettings& o) { o.displacement = 0.01; }},
    {{"ACCEPT"}, [](DeckSettings& o) { o.accept = true; }},
    {{"STEP=REDUCE"}, [](DeckSettings& o) { o.stepKind = 1; }},
    {{"STEP=LINE"}, [](DeckSettings& o) { o.stepKind = 2; }},
    {{"MIX"}, [](DeckSettings& o) { o.orbitalMix = 4; }},
    {{"EXCHANGE"}, [](DeckSettings& o) { o.orbitalMix = 1; }},
    {{"EXCHANGE=B"}, [](DeckSettings& o) { o.orbitalMix = 2; }},
    {{"EXCHANGE=AB"}, [](DeckSettings& o) { o.orbitalMix = 3; }},
    {{"SECON"}, [](DeckSettings& o) { o.secon = 1; }},
    {{"SECON MMOK"}, [](DeckSettings& o) { o.secon = 3; }},
    {{"EIGMIN=0.01"}, [](DeckSettings& o) { o.eigmin = 0.01; }},
    {{"PREOPT"}, [](DeckSettings& o) { o.readGeometry = true; o.hessian = 7; }},
    {{"FINDBEST"}, [](DeckSettings& o) { o.readGeometry = true; o.hessian = 7; }},
    {{"READGEOM"}, [](DeckSettings& o) { o.readGeometry = true; }},
    {{"CONSTRAIN=LAGRANGE"}, [](DeckSettings& o) { o.constrain = 1; }},
    {{"CONSTRAIN=PENALTY"}, [](DeckSettings& o) { o.constrain = 2; }},
    {{"CONSTRAIN"}, [](DeckSettings& o) { o.constrain = 3; }},
    {{"MEMORY=100"}, [](DeckSettings& o) { o.memoryBytes = std::int64_t{100} << 20; o.memoryGiven = true; }},
    {{"EXTRAMEM=5"}, [](DeckSettings& o) { o.extraWords = 5; }},
    {{"TIDYSYM"}, [](DeckSettings& o) { o.tidySymmetry = true; }},
    {{"SYMTHRSH=0.1"}, [](DeckSettings& o) { o.symmetryTolerance = 0.1; }},
    {{"MEMOVERRIDE PRINTCOORDS"}, [](DeckSettings& o) { o.roomForMore = true; o.printCoordinates = true; }},
    {{"NOSUFF KEEPSYM IGNORE_WARN"}, [](DeckSettings& o) { o.noSufficient = true; o.keepSymmetry = true; o.ignoreWarnings = true; }},
    {{"JKRATIO=0.5"}, [](DeckSettings& o) { o.jkRatio = 0.5; }},
    {{"JKRATIO=0"}, [](DeckSettings& o) { o.jkRatio = 0.0; }},
    {{"CORE=FROZEN"}, nullptr},
    {{"CORE=THAWED"}, [](DeckSettings& o) { o.allElectrons = true; }},
    {{"AVAILRAM=512 QMMM=2"}, [](DeckSettings& o) { o.availRam = 512; o.qmmm = 2; }},
    {{"MSTATE=DEFAULT"}, [](DeckSettings& o) { o.mstate = -1; }},
    {{"MSTATE=FIRST"}, [](DeckSettings& o) { o.mstate = -2; }},
    {{"MSTATE=THIRD"}, [](DeckSettings& o) { o.mstate = -12345; }, 1, "STO-3G", " Bad value for MSTATE keyword\n"},
    {{"PARALLEL"}, nullptr, 1, "STO-3G", " PARALLEL: the Fock build runs on OMP_NUM_THREADS threads, every core when unset\n"},
    {{"X"}, nullptr, 1, "STO-3G", " Ignoring character (X) in input\n"},
    {{"C DUMPINPUT QUORVEL RERUN USEINCORE< SCFTOLERANCE=5 NO_PROPARC SKIPPROP",
      "SMALLMOLECULE SMALLMEMORY QMATOMS=1 NMR EXECUTE XXX_XXX_XXX_"}, nullptr},
    {{"#COMMENT RPATH_X UVSTAT UVBASIS IRC=1"}, nullptr},
    {{"6-311+G*"}, [](DeckSettings& o) { o.noSymmetry = true; }, 1, "6-311+G*"},
    {{"STO-3G*"}, [](DeckSettings& o) { o.sto3gStar = true; }, 1, "STO-3G*"},
    {{"3-21G OPT"}, nullptr, 3, "3-21G"},
    {{"6-311++G(3D,3P)XYZ"}, [](DeckSettings& o) { o.noSymmetry = true; }, 1, "6-311++G(3D,3P)"},
    // Continuation lines: "C" and its line's words, then the last keyword line.
    {{"C GRADIENT=2", "OPT"}, [](DeckSettings& o) { o.scfAlgorithm = 1; o.gradientFiles = 2; }, 3},
    {{"C MAXCYCLE=5", "C RHF", "MAXCYCLE=6"}, [](DeckSettings& o) { o.maxCycles = 6; o.scfKind = 0; }},
};

// Puts each line in brackets so that line breaks and blanks show in a failure: two lines read "[C
// GRADIENT=2][OPT]", and the empty keyword line reads "[]" instead of vanishing.
std::string caseName(const Case& c) {
  std::string n;
  for (const std::string& l : c.lines) n += "[" + l + "]";
  return n;
}

// Builds the expected settings from the declared defaults plus the row's changes and compares the
// whole object, so a keyword that also touches a member its row does not list fails. The checks
// are non-fatal, which lets the remaining rows run after a bad one.
TEST_F(IoTest, KeywordLinesGiveTheirSettings) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(caseName(c));
    // Output collects across parses; without this a row would be compared with the messages of the
    // rows before it as well.
    iotest::captured().clear();
    const Parsed p = parse(c.lines);
    // Taken anew for each row, since the row's function changes it in place.
    DeckSettings want = qv::io::declaredDefaults();
    if (c.set != nullptr) c.set(want);
    // A failure here says only that the settings differ, not in which member; the trace above
    // names the row to look at.
    EXPECT_TRUE(p.o == want);
    EXPECT_EQ(p.jobType, c.jobType);
    std::string basis = c.basis;
    // rdkeys returns the basis name in a field of 15 characters, so "STO-3G" is compared with nine
    // blanks after it. "6-311++G(3D,3P)" fills the field exactly, which is why the row with XYZ
    // behind that name expects the name alone.
    basis.resize(15, ' ');
    EXPECT_EQ(p.basis, basis);
    // Compared in full, so a row without a message also checks that its keywords print nothing.
    EXPECT_EQ(out(), c.message);
  }
}

// Covers what the table of settings cannot: independence of successive parses, large byte counts,
// and a keyword whose effect lies outside DeckSettings.
TEST_F(IoTest, UnitsMemoryAndSavefiles) {
  EXPECT_EQ(parse({"UNITS=AU"}).o.units, 1);
  // The atomic units of the parse just before must not linger: a line without UNITS is back at 0.
  EXPECT_EQ(parse({"OPT"}).o.units, 0);
  // Byte counts pass 2^31 in the 64-bit count, the one place MEMORY= is kept.
  Parsed p = parse({"MEMORY=4096"});
  // MEMORY counts in units of 2^20 bytes, so 4096 becomes 4294967296, which is 2^32. The cast has
  // to come before the shift, because a 32-bit int cannot hold that result.
  EXPECT_EQ(p.o.memoryBytes, std::int64_t{4096} << 20);
  EXPECT_EQ(parse({"MEMORY=100"}).o.memoryBytes, std::int64_t{100} << 20);
  EXPECT_EQ(parse({""}).o.memoryBytes, 0);  // the default is the registry's, for the MP2 step
  EXPECT_FALSE(parse({""}).o.memoryGiven);
  // memoryGiven records that the keyword was present, not that its number is above zero: MEMORY=0
  // sets it, an empty line does not.
  EXPECT_TRUE(parse({"MEMORY=0"}).o.memoryGiven);
  // This flag belongs to the active run and outlives a parse. Clearing it first makes sure that
  // the 1 read below comes from SAVEFILES.
  qv::common::activeRun().exit.keepFiles = 0;
  // The returned settings are dropped on purpose, as the keyword is checked through the run's
  // flag.
  parse({"SAVEFILES"});
  EXPECT_EQ(getSavefileFlag(), 1);
  // Put back so that later tests in the same process do not start with savefiles kept.
  qv::common::activeRun().exit.keepFiles = 0;
}

// One keyword line and the complete text it must print before the run stops. No settings are
// listed, because parse returns none in that case.
struct StopCase {
  const char* line;
  const char* message;
};

// The offending word is padded with blanks to a width that depends on the message: 20 for an
// unknown keyword (OPTS and 16 blanks), 10 for UNITS, 6 for STEP, 5 for FREQ, EXCHANGE and the MP2
// windows. Numbers are formatted too, so DAMP=1.5 is reported as 1.50. "OPT,RHF" is reported whole
// because a comma does not separate keywords here. Zero is refused for OPTCYCLE, MODE, MAXSTEP, FD
// and SYMTHRSH, whereas the MAXCYCLE, CONVERGE and ENERGY rows stop on negative values.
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

// The stop may come from rdopts or from rdkeys; the test looks only at what reaches the outside,
// the status and the printed text.
TEST_F(IoTest, BadKeywordsStopWithTheirMessageAndStatusOne) {
  for (const StopCase& c : kStops) {
    SCOPED_TRACE(c.line);
    // Needed because a stopped row leaves its message in the captured output, where it would be
    // taken for part of the next one.
    iotest::captured().clear();
    // stopOf takes the stop and hands it back as a value, so the loop goes on to the next row.
    const iotest::Stopped s = stopOf([&] { parse({c.line}); });
    EXPECT_EQ(s.status, 1);
    // The explanation goes to the output alone; the stop itself carries no text.
    EXPECT_EQ(s.reason, "");
    // Equality rather than a search, so extra text before or after the message fails as well.
    EXPECT_EQ(out(), c.message);
  }
}

// Pins the order of steps inside rdkeys: EXCHANGE writes its plain value 1 first and looks at the
// option after that. EXCHANGE=B leaves 2, so the 1 found at the end can only have been written by
// EXCHANGE=C before it stopped.
TEST_F(IoTest, InvalidExchangeSetsTheWordBeforeItStops) {
  // Calls the two stages directly instead of using parse, whose settings would be lost when rdkeys
  // stops.
  const std::vector<std::string> deck = iotest::deckOf({"EXCHANGE=B EXCHANGE=C", "t"});
  std::vector<OptionWord> words;
  std::int32_t line = 1, count = 0, jobType = 0;
  // The 2 is the number of lines in the deck, the keyword line and its title. This call stays
  // outside stopOf because splitting these words is expected to succeed.
  rdopts(deck, 2, line, kOptionWordCapacity, count, words);
  // Declared outside the lambda and captured by reference, so its state at the moment of the stop
  // can still be read afterwards.
  DeckSettings o;
  std::string basis;
  // The result is not looked at: status and message of EXCHANGE=C are covered by the table of
  // stops.
  stopOf([&] { rdkeys(count, words, jobType, basis, o); });
  EXPECT_EQ(o.orbitalMix, 1);
}

}  // namespace
