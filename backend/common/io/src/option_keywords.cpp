// The option keywords of the keyword lines, in the order the parser tries them, and what each one
// does to the job options.
#include <algorithm>
#include <cstdio>

#include "option_parser.h"
#include "qv/common/job_dir.h"
#include "qv/common/job_stop.h"
#include "qv/common/messages.h"
#include "qv/io/job_options.h"
#include "qv/io/keyword_registry.h"

using qv::common::jobPrintf;
using qv::common::jobStop;
using qv::common::setKeepFilesFlag;

namespace qv::io {

// Each row holds at most 12 characters and the closing null, so longer names stand here cut, such
// as GEOMETRYCYCL. Effects are not tied to a position in this table: findOptionHandler looks them
// up by name.
const char optionKeywords[kOptionKeywordCount][13] = {
    "HF", "UHF", "MP2", "UMP2", "NOSYMTRY", "MAXCYCLE", "CONVERGE", "DAMP", "NODAMP", "THAW",
    "UNITS", "XBASIS", "PURED", "SONLY", "GRADIENT", "OPT", "TSOPT", "FREQ", "PRINTMO", "CHECK",
    "MP2DEN", "OPTCYCLE", "TOLG", "TOLBOND", "TOLANG", "TOLDIH", "GUESS", "NODIIS", "ABEL", "HESS",
    "MODE", "MAXSTEP", "GDIIS", "NOARC", "NOMOVE", "LST", "SMALLMEM", "QST", "PRINTLEV", "ENERGY",
    "RHF", "RMP2", "DIRECTSCF", "DIIS", "FD", "PARTIAL", "ACCEPT", "STEP", "MIX", "EXCHANGE",
    "DIRECT", "SECON", "EIGMIN", "PREOPT", "MMOK", "READGEOM", "RESTART", "CONSTRAIN", "MEMORY",
    "C", "PARALLEL", "EXTRAMEM", "TIDYSYM", "OPTLOG", "SYMTHRSH", "INCORE", "MEMOVERRIDE",
    "PRINTCOORDS", "DUMPINPUT", "SAVEFILES", "TESTMEMORY", "NOSUFF", "FINDBEST", "KEEPSYM",
    "QUORVEL", "RERUN", "USEINCORE<", "UNRESTRICT", "ABASIS", "JKRATIO", "SCF", "SCFCYCLES",
    "SCFCYCLE", "CORE", "SCFTOLERANCE", "GEOMETRYCYCL", "GRADIENTTOLE", "DISTANCETOLE", "SOPT",
    "NO_PROPARC", "VIB", "AVAILRAM", "HYBRIDSCF", "SKIPPROP", "SMALLMOLECUL", "SMALLMEMORY",
    "MSTATE", "IGNORE_WARN", "QMATOMS", "QMMM", "NMR", "OPTCYCLES", "FASTHF", "INMEMORY", "EXECUTE",
    "XXX_XXX_XXX_", "XXX_XXX_XXX_", "XXX_XXX_XXX_", "XXX_XXX_XXX_",
};

namespace keyopts {

namespace {

using namespace qv::io::opt;

// The window is compared whole, not by prefix, and a blank one counts as FC. FC stores CORE 0 and
// FU stores CORE 1. With setNumGradient the window also decides numGradient (1 for FC, 0 for FU);
// plain MP2 passes false and leaves that word as it was.
void mp2Window(Parser& p, const char* message, bool setNumGradient) {
  const std::string w = p.v();
  if (w.empty() || w == "FC") {
    p.o.I(CORE) = 0;
    if (setNumGradient) p.o.I(numGradient) = 1;
  } else if (w == "FU") {
    p.o.I(CORE) = 1;
    if (setNumGradient) p.o.I(numGradient) = 0;
  } else {
    failWith(message, p.value);
  }
}

// Shared by MP2, RMP2 and UMP2, which differ in the kind they store and in whether numGradient
// follows the window. The level is set to 1 whatever it was, so of MP2 and MP2DEN the one applied
// last decides it.
void mp2(Parser& p, std::int32_t kind, const char* message, bool setNumGradient) {
  p.o.I(ABEL) = 1;
  p.o.I(scfKind) = kind;
  p.o.I(mp2Level) = 1;
  mp2Window(p, message, setNumGradient);
}

void optTolerance(Parser& p, int word) {
  const double x = p.vreal();
  if (x < 0.0) fail("\n  A negative value for an optimization convergence criterion has been specified\n\n");
  p.o.I(word) = 1;
  p.o.R(word) = x;
}

// Zero is accepted here, but convergence reads a zero MAXCYCLE as not given and may replace it
// with -1.
void scfCycles(Parser& p) {
  const std::int32_t n = p.vint();
  if (n < 0) fail("\n  A negative value has been specified for the maximum number of SCF cycles\n\n");
  p.o.I(MAXCYCLE) = n;
}

void optCycles(Parser& p) {
  const std::int32_t n = p.vint();
  if (n <= 0) fail("\n  A negative or zero number of optimization cycles has been specified\n\n");
  p.o.I(OPTCYCLE) = n;
}

// Sets numGradient for NUMERICAL but never clears it, so a value left by an earlier keyword stays
// in force for a plain OPT.
void optimisation(Parser& p) {
  if (p.o.I(freqMode) == 2) return;  // RESTART before OPT wins
  p.jobType = 3;
  if (p.vIs("NUMERICAL")) p.o.I(numGradient) = 1;
}

// A positive value is stored with converge 1, the mark that tells it from the 2 of ENERGY. Zero
// stores no criterion and instead fills in cycle limits and damping.
void convergence(Parser& p) {
  const double x = p.vreal();
  if (x < 0.0) fail("\n  A negative value has been specified for the SCF convergence criterion\n\n");
  if (x == 0.0) {
    // Only words still at zero are filled, so earlier keywords keep their say. With MAXCYCLE=50
    // applied first, CONVERGE=0 leaves the 50, while an untouched OPTCYCLE becomes -1 and an
    // untouched DAMP 0.75.
    if (p.o.I(MAXCYCLE) == 0) p.o.I(MAXCYCLE) = -1;
    if (p.o.I(OPTCYCLE) == 0) p.o.I(OPTCYCLE) = -1;
    if (p.o.R(DAMP) == 0.0) p.o.R(DAMP) = 0.75;
  } else {
    p.o.I(converge) = 1;
    p.o.R(converge) = x;
  }
}

// Writes the same two words as convergence, so a later positive CONVERGE replaces this criterion
// and the reverse. Zero is not stored as such but becomes 1.0e-8.
void energy(Parser& p) {
  const double x = p.vreal();
  if (x < 0.0) fail("\n  A negative value has been specified for the SCF convergence criterion\n\n");
  p.o.I(converge) = 2;
  p.o.R(converge) = x == 0.0 ? 1.0e-8 : x;
}

// Both ends of the range are accepted, so 0 and 1 pass and 1.01 stops the job.
void damp(Parser& p) {
  const double x = p.vreal();
  if (x < 0.0 || x > 1.0) {
    jobPrintf("\n  An SCF damping factor of %4.2f is inappropriate\n\n", x);
    jobStop(1);
  }
  p.o.R(DAMP) = x;
}

// The option word and unitsAU hold the same choice and must change together. The match is by
// prefix, so ANGSTROMS is taken as ANG.
void units(Parser& p) {
  if (p.vIs("ANG")) {
    p.o.I(UNITS) = 0;
    unitsAU = 0;
  } else if (p.vIs("AU")) {
    p.o.I(UNITS) = 1;
    unitsAU = 1;
  } else {
    jobPrintf("\n  Invalid units:%-8.8s  Only Angstroms (UNITS=ANG) or atomic units (UNITS=AU) acceptable\n\n",
              p.value.c_str());
    jobStop(1);  // coordinates in unknown units are no geometry
  }
}

// The name is kept at a fixed width of 15: XBASIS is followed by nine blanks.
void namedBasis(Parser& p, const char* name) {
  p.basisName = name;
  p.basisName.resize(15, ' ');
}

// The job type changes whatever the count is. Only a positive count is stored, and it also selects
// SCF algorithm 1, the one DIRECT sets; zero or less leaves both words alone.
void gradient(Parser& p) {
  p.jobType = 2;
  const std::int32_t n = p.vint();
  if (n > 0) {
    p.o.I(scfAlgorithm) = 1;
    p.o.I(GRADIENT) = n;
  }
}

// The restart test is repeated because optimisation returns without telling its caller, and TSOPT
// would then be set on a restarted job. As restart clears TSOPT itself, the two keywords give the
// same result in either order.
void tsopt(Parser& p) {
  if (p.o.I(freqMode) == 2) return;
  optimisation(p);
  p.o.I(TSOPT) = 1;
}

void frequencies(Parser& p) {
  const std::string w = p.v();
  if (w.empty() || w == "CD") p.o.I(freqDifference) = 0;
  else if (w == "FD") p.o.I(freqDifference) = 1;
  else failWith("\n  Invalid FREQ option specified: %-5.5s\n\n", p.value);
  // Only a zero is raised to 1, so FREQ after RESTART keeps the restart mode 2 and changes just
  // the difference scheme.
  if (p.o.I(freqMode) == 0) p.o.I(freqMode) = 1;
}

// ALL goes to guessMode and leaves GUESS untouched, so it can stand beside another GUESS keyword.
// READ must match whole, while the other words match by prefix.
void guess(Parser& p) {
  if (p.vIs("CORE")) p.o.I(GUESS) = 1;
  else if (p.vIs("HUCKEL")) p.o.I(GUESS) = 2;
  else if (p.vIs("SE") || p.vIs("AM1") || p.vIs("PM3") || p.vIs("MNDO") || p.v() == "READ") p.o.I(GUESS) = 4;
  else if (p.vIs("ALL")) p.o.I(guessMode) = 2;
  else failWith("\n  Invalid guess option specified: %-20.20s\n\n", p.value);
}

// READCART also begins with READ, so testing READ first would store 7 in place of 3.
void hessian(Parser& p) {
  // Tried in this order: READCART before the other READ forms.
  if (p.vIs("PARTIALREAD")) p.o.I(HESS) = 1;
  else if (p.vIs("READCART")) p.o.I(HESS) = 3;
  else if (p.vIs("READ")) p.o.I(HESS) = 7;
  else if (p.vIs("FD")) p.o.I(HESS) = 4;
  else if (p.vIs("CD")) p.o.I(HESS) = -4;
  else if (p.vIs("UNIT")) p.o.I(HESS) = 6;
  else if (p.vIs("ARCH")) p.o.I(HESS) = 7;
  else {
    // A blank or unknown value ends here without an error. It shares 7 with READ and ARCH, and
    // preoptimize 2 is what sets it apart.
    p.o.I(HESS) = 7;
    p.o.I(preoptimize) = 2;
  }
}

void mode(Parser& p) {
  const std::int32_t n = p.vint();
  if (n <= 0)
    fail("\n  The number of the mode to be followed in a transition state optimization has been specified as zero or negative\n\n");
  p.o.I(MODE) = n;
}

void maxStep(Parser& p) {
  const double x = p.vreal();
  if (x <= 0.0) fail("\n  A negative or zero step size for optimization has been specified\n\n");
  p.o.I(MAXSTEP) = 1;
  p.o.R(MAXSTEP) = x;
}

// ALL stands for a factor of 100000. Zero is a valid factor, and the flag set at the end shows
// that one was given.
void gdiis(Parser& p) {
  if (p.vIs("ALL")) {
    p.o.R(GDIIS) = 100000.0;
  } else {
    const double x = p.vreal();
    if (x < 0.0) fail("\n  A negative GDIIS tolerance factor has been specified\n\n");
    p.o.R(GDIIS) = x;
  }
  p.o.I(GDIIS) = 1;
}

// LST passes 1 and QST 2. Both also switch on READGEOM, and the one applied last decides the kind.
void interpolation(Parser& p, std::int32_t kind) {
  p.o.I(READGEOM) = 1;
  p.o.I(interpKind) = kind;
}

// Takes the two names or a number from 0 to 4, so NORMAL equals 1 and VERBOSE equals 2. The parsed
// number is used only if parseWordInt succeeds.
void printLevel(Parser& p) {
  std::int32_t n = 0;
  if (p.vIs("NORMAL")) p.o.I(PRINTLEV) = 1;
  else if (p.vIs("VERBOSE")) p.o.I(PRINTLEV) = 2;
  else if (parseWordInt(p.value, n) && n >= 0 && n <= 4) p.o.I(PRINTLEV) = n;
  else fail("\n  Invalid print level specified\n\n");
}

void diis(Parser& p) {
  if (p.vIs("ALL")) {
    p.o.I(DIIS) = 1;
    p.o.R(DIIS) = 1000000.0;
  } else {
    const double x = p.vreal();
    // Zero or a negative value is no error here, unlike in gdiis: it leaves both DIIS words as
    // they were.
    if (x > 0.0) {
      p.o.I(DIIS) = 1;
      p.o.R(DIIS) = x;
    }
  }
}

void finiteDifference(Parser& p) {
  const double x = p.vreal();
  if (x <= 0.0) fail("\n  Invalid stepsize for finite-differences, terminating\n\n");
  p.o.R(FD) = x;
}

void step(Parser& p) {
  if (p.vIs("REDUCE")) p.o.I(STEP) = 1;
  else if (p.vIs("LINE")) p.o.I(STEP) = 2;
  else failWith("\n  Invalid STEP option specified: %-6.6s\n\n", p.value);
}

// The value is compared whole because a prefix test for A would also take AB.
void exchange(Parser& p) {
  const std::string w = p.v();
  if (w.empty() || w == "A") p.o.I(EXCHANGE) = 1;
  else if (w == "B") p.o.I(EXCHANGE) = 2;
  else if (w == "AB") p.o.I(EXCHANGE) = 3;
  else {
    p.o.I(EXCHANGE) = 1;
    failWith("\n  Invalid EXCHANGE option specified: %-5.5s\n\n", p.value);
  }
}

// Undoes what an earlier OPT or TSOPT left in the job type, TSOPT and numGradient. Mode 2 then
// makes later ones return at once, so the order of the keywords does not matter.
void restart(Parser& p) {
  p.o.I(freqMode) = 2;
  p.jobType = 1;
  p.o.I(TSOPT) = 0;
  p.o.I(numGradient) = 0;
}

// Any value other than the two names, a blank included, selects 3 without a message.
void constrain(Parser& p) {
  if (p.vIs("LAGRANGE")) p.o.I(CONSTRAIN) = 1;
  else if (p.vIs("PENALTY")) p.o.I(CONSTRAIN) = 2;
  else p.o.I(CONSTRAIN) = 3;
}

void memory(Parser& p) {
  const std::int32_t n = p.vint();
  if (n < 0) fail("\n  A negative value has been specified for the maximum memory use\n\n");
  // The value counts units of 2^20 bytes. It is widened before the shift because 4096 already
  // gives 4294967296, more than 32 bits hold. memoryGiven keeps MEMORY=0 apart from no MEMORY
  // keyword.
  p.o.memoryBytes = static_cast<std::int64_t>(n) << 20;
  p.o.memoryGiven = true;
}

void extraMemory(Parser& p) {
  const std::int32_t n = p.vint();
  if (n < 0) fail("\n  Invalid extra memory request\n\n");
  p.o.I(EXTRAMEM) = n;
}

// A real value in (lo, 1] (or [0, 1] when zero is allowed); else the named illegal-value line.
void unitFraction(Parser& p, int word, bool zeroAllowed, const char* message) {
  const double x = p.vreal();
  // Zero is the only difference between the two callers: JKRATIO accepts it, SYMTHRSH does not.
  // Exactly 1 passes for both.
  if ((zeroAllowed ? x < 0.0 : x <= 0.0) || x > 1.0) {
    freeLine(message);
    jobStop(1);
  }
  p.o.R(word) = x;
}

[[noreturn]] void illegalValue(const Parser& p, const char* keyword) {
  char line[64];
  // The longest line from the present callers has 44 characters, for CORE with a full 20-character
  // value, so it fits; snprintf would cut a longer one.
  std::snprintf(line, sizeof line, "Illegal value for %s= %-20.20s", keyword, p.value.c_str());
  freeLine(line);
  jobStop(1);
}

void scf(Parser& p) {
  if (p.vIs("UNRESTRICT")) p.o.I(scfKind) = 1;
  else if (p.vIs("RESTRICT")) p.o.I(scfKind) = 0;
  else illegalValue(p, "SCF");
}

// Touches only the CORE word, whereas THAW also sets numGradient to 0.
void core(Parser& p) {
  if (p.vIs("FROZEN")) p.o.I(CORE) = 0;
  else if (p.vIs("THAWED")) p.o.I(CORE) = 1;
  else illegalValue(p, "CORE");
}

void mstate(Parser& p) {
  if (p.vIs("DEFAULT")) p.o.I(MSTATE) = -1;
  else if (p.vIs("FIRST")) p.o.I(MSTATE) = -2;
  else {
    freeLine("Bad value for MSTATE keyword");
    // A bad value does not stop the job, unlike in scf and core: the message is printed and this
    // number marks the word.
    p.o.I(MSTATE) = -12345;
  }
}

// Word and value are template arguments, so each instance takes just the Parser and can stand in
// the handler table like a named function.
template <int Word, std::int32_t Value>
void setWord(Parser& p) {
  p.o.I(Word) = Value;
}

// The aliases of the declared words (keyword_registry.cpp) act through their names' entries; the
// words declared without effect and the placeholders have no entry.
const OptionHandler kHandlers[] = {
    // HF, the default, leaves the kind to the multiplicity check.
    {"HF", setWord<scfKind, kUnsetWord>},
    {"UHF", setWord<scfKind, 1>},
    {"RHF", setWord<scfKind, 0>},
    {"SCF", scf},
    {"MP2", [](Parser& p) { mp2(p, kUnsetWord, "\n  Invalid MP2 window specified: %-5.5s\n\n", false); }},
    {"RMP2", [](Parser& p) { mp2(p, 0, "\n  Invalid RMP2 window specified: %-5.5s\n\n", true); }},
    {"UMP2", [](Parser& p) { mp2(p, 1, "\n  Invalid UMP2 window specified: %-5.5s\n\n", true); }},
    {"MP2DEN",
     [](Parser& p) {
       p.o.I(mp2Level) = 2;
       p.o.I(MP2DEN) = 1;
     }},
    {"NOSYMTRY", setWord<NOSYMTRY, 1>},
    {"MAXCYCLE", scfCycles},
    {"CONVERGE", convergence},
    {"ENERGY", energy},
    {"DAMP", damp},
    {"NODAMP", setWord<NODAMP, 1>},
    {"THAW",
     [](Parser& p) {
       p.o.I(CORE) = 1;
       p.o.I(numGradient) = 0;
     }},
    {"CORE", core},
    {"UNITS", units},
    {"XBASIS", [](Parser& p) { namedBasis(p, "XBASIS"); }},
    {"ABASIS", [](Parser& p) { namedBasis(p, "ABASIS"); }},
    {"PURED", setWord<PURED, 1>},
    {"SONLY", setWord<SONLY, 1>},
    {"NODIIS", setWord<NODIIS, 1>},
    {"DIIS", diis},
    {"GRADIENT", gradient},
    {"OPT", optimisation},
    {"TSOPT", tsopt},
    {"FREQ", frequencies},
    {"PRINTMO", setWord<PRINTMO, 1>},
    {"CHECK", setWord<CHECK, 1>},
    {"OPTCYCLE", optCycles},
    {"TOLG", [](Parser& p) { optTolerance(p, TOLG); }},
    {"TOLBOND", [](Parser& p) { optTolerance(p, TOLBOND); }},
    {"TOLANG", [](Parser& p) { optTolerance(p, TOLANG); }},
    {"TOLDIH", [](Parser& p) { optTolerance(p, TOLDIH); }},
    {"EIGMIN", [](Parser& p) { optTolerance(p, EIGMIN); }},
    {"GUESS", guess},
    {"ABEL", setWord<ABEL, 1>},
    {"HESS", hessian},
    {"MODE", mode},
    {"MAXSTEP", maxStep},
    {"GDIIS", gdiis},
    {"NOARC", setWord<archiveMode, 0>},
    {"OPTLOG", setWord<archiveMode, 2>},
    {"NOMOVE",
     [](Parser& p) {
       p.o.I(NOMOVE) = 1;
       p.o.I(NOSYMTRY) = 1;
     }},
    {"LST", [](Parser& p) { interpolation(p, 1); }},
    {"QST", [](Parser& p) { interpolation(p, 2); }},
    {"SMALLMEM", setWord<SMALLMEM, 1>},
    {"PRINTLEV", printLevel},
    {"DIRECT", setWord<scfAlgorithm, 1>},
    {"INCORE", setWord<scfAlgorithm, 0>},
    {"HYBRIDSCF", setWord<scfAlgorithm, 2>},
    {"TESTMEMORY", setWord<scfAlgorithm, -2>},
    {"FASTHF",
     [](Parser& p) {
       // Any other value leaves the SCF algorithm as it was, without a message.
       if (p.v().empty() || p.vIs("NO") || p.vIs("INCORE")) p.o.I(scfAlgorithm) = 0;
     }},
    {"FD", finiteDifference},
    {"PARTIAL",
     [](Parser& p) {
       p.o.I(PARTIAL) = 1;
       p.o.I(NOSYMTRY) = 1;
     }},
    {"ACCEPT", setWord<ACCEPT, 1>},
    {"STEP", step},
    {"MIX", setWord<EXCHANGE, 4>},
    {"EXCHANGE", exchange},
    {"SECON", [](Parser& p) { p.o.I(SECON) += 1; }},
    {"MMOK", [](Parser& p) { p.o.I(SECON) += 2; }},
    {"PREOPT",
     [](Parser& p) {
       p.o.I(READGEOM) = 1;
       p.o.I(HESS) = 7;
     }},
    {"READGEOM", setWord<READGEOM, 1>},
    {"RESTART", restart},
    {"SOPT", [](Parser& p) { p.jobType = 1; }},
    {"CONSTRAIN", constrain},
    {"MEMORY", memory},
    // The keyword asked for a parallel run; the Fock build is threaded whatever it says.
    {"PARALLEL",
     [](Parser&) {
       freeLine("PARALLEL: the Fock build runs on OMP_NUM_THREADS threads, every core when unset");
     }},
    {"EXTRAMEM", extraMemory},
    {"AVAILRAM", [](Parser& p) { p.o.I(AVAILRAM) = p.vint(); }},
    {"MEMOVERRIDE", setWord<MEMOVERRIDE, 1>},
    {"TIDYSYM", setWord<TIDYSYM, 1>},
    {"SYMTHRSH", [](Parser& p) { unitFraction(p, SYMTHRSH, false, "Illegal value for SYMTHRSH"); }},
    {"JKRATIO",
     [](Parser& p) {
       unitFraction(p, JKRATIO, true, "Illegal value for JKRATIO");
       // The flag marks the ratio as given, which matters because 0 is a legal ratio. It is set
       // only after the range test has passed.
       p.o.I(JKRATIO) = 1;
     }},
    {"KEEPSYM", setWord<KEEPSYM, 1>},
    {"PRINTCOORDS", setWord<PRINTCOORDS, 1>},
    {"SAVEFILES", [](Parser&) { setKeepFilesFlag(); }},
    {"NOSUFF", setWord<NOSUFF, 1>},
    {"QMMM", [](Parser& p) { p.o.I(QMMM) = p.vint(); }},
    {"MSTATE", mstate},
    {"IGNORE_WARN", setWord<IGNORE_WARN, 1>},
};

}  // namespace

// The key must equal the table name exactly, so trailing blanks or a cut name find nothing. The
// pointer refers to the constant table and stays valid for the whole run; callers must allow for
// null.
const OptionHandler* findOptionHandler(std::string_view key) {
  for (const OptionHandler& h : kHandlers)
    if (key == h.key) return &h;
  return nullptr;
}

}  // namespace keyopts

}  // namespace qv::io
