// The mechanics keyword reader: one table of patterns in matching order, the end-of-line
// cut-off checks, and the two test hooks (error function, waiting for signals).
#include "qv/mm/read_keys.h"

#include "qv/clogp/clogp.h"

#include "qv/common/clocks.h"
#include "qv/common/job_dir.h"
#include "qv/common/logical_files.h"
#include "qv/common/messages.h"
#include "qv/common/signals.h"
#include "qv/mm/mm_molecule.h"
#include "qv/numeric/testderf.h"
#include "qv/text/text_helpers.h"

#include <cctype>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <signal.h>
#include <string>
#include <unistd.h>

using qv::clogp::applyCLogPKeyword;
using qv::common::clearSoftKill;
using qv::common::elapsedTime;
using qv::common::jobPrintf;
using qv::common::logicalFilePath;
using qv::common::setKeepFilesFlag;
using qv::common::sleepHundredths;
using qv::common::softKillSignal;
using qv::text::gFGETS;
using qv::text::nextKeyToken;
using qv::text::tokcmp;

namespace qv::mm {

// spin_and_watch polls and clears the pending signal through this function and the next, so both
// must refer to the same soft-kill state.
std::int32_t mmSoftKillSignal() { return softKillSignal(); }
void mm_clear_soft_kill_() { clearSoftKill(); }

namespace {

// Size of both the token and the value buffer in readKeys; the same number goes to nextKeyToken as
// their capacity, so the three must change together.
constexpr int kTokenMax = 128;

// What a handler tells readKeys. kInvalidValue makes it print the general "Invalid option" message
// and return 4 at once. kReject also ends in 4 but prints nothing more, so the handler must have
// given its own message. kSkip moves to the next word without echoing, counting or recording this
// one.
enum Outcome { kOk, kInvalidValue, kReject, kSkip };

// What one readKeys call shares with the handlers. The pointers refer to the caller's objects and
// own nothing; token, value, hasValue and tokenStart are replaced for every word that reaches the
// table, while the rest lasts for the whole line.
struct Ctx {
  const char* token;
  const char* value;
  // True when the token holds '=' and the value is not empty, so "THAW=" counts as having no
  // value.
  bool hasValue;
  MmOptions* o;
  std::uint32_t* run;
  std::uint32_t* model;
  double* initialEnergy;
  // Never null, because readKeys substitutes a local when the caller passes none. A negative
  // number means that finishTolerances may work out the count from the simulation time.
  std::int32_t* cycles;
  std::vector<char>* hintList;
  std::int32_t* hintCount;
  std::int32_t* hintCapacity;
  MmMolecule* mol;
  // Per-line state.
  int keywordsCounted;
  // Start of the whole text, not of the current word. echoKeys measures the text already read from
  // it, and findTag uses it to avoid looking in front of the buffer.
  const char* lineStart;
  const char* tokenStart;
  // Factor from UPTOL; 0 means not given and leaves the tolerances alone.
  double upTol;
  // Simulation time from SIM_TIME, in the same unit as dynStep, since finishTolerances divides one
  // by the other.
  double simTime;
  // A non-zero result of SPIN_AND_WATCH. The remaining words are still read, and readKeys then
  // returns 4.
  std::int32_t spinResult;
};

using Handler = Outcome (*)(Ctx&);

// One keyword rule. The pattern may list several spellings separated by '|', and the handler is a
// plain function pointer, so a lambda used here must not capture anything.
struct Row {
  const char* pattern;
  Handler apply;
  // Whether the word is added to the molecule's keywordText; the echo and the word count do not
  // depend on it.
  bool recorded;
};

// Integers with the C prefixes (0x hexadecimal, leading 0 octal); the whole text must be read.
bool readInt(const char* text, std::int32_t& out, const char** end = nullptr) {
  if (!text || !*text) return false;
  char* stop = nullptr;
  // strtol sets errno on overflow but never resets it, so a stale ERANGE would otherwise reject a
  // good number.
  errno = 0;
  // Base 0 lets the prefix choose: "0x10" gives 16 and "010" gives 8.
  const long v = std::strtol(text, &stop, 0);
  // Where long is wider than 32 bits the two comparisons catch what strtol accepts; where it is
  // not, ERANGE does. The output stays untouched on failure.
  if (stop == text || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  // A caller that asks for the end position takes over the check of what follows the number;
  // without it, trailing text is an error.
  if (end)
    *end = stop;
  else if (*stop)
    return false;
  out = static_cast<std::int32_t>(v);
  return true;
}
// A whole decimal integer of the int32 range, and nothing after it: 1e30 is no count of 1.
bool scanInt(const char* text, std::int32_t& out) {
  if (!text || !*text) return false;
  char* stop = nullptr;
  errno = 0;
  // Base 10 here, so "010" is 10, while readInt would give 8. Moving a keyword from one reader to
  // the other changes what such values mean.
  const long v = std::strtol(text, &stop, 10);
  if (stop == text || *stop || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  out = static_cast<std::int32_t>(v);
  return true;
}
// A finite real number, and nothing after it (no nan, no inf).
bool scanDouble(const char* text, double& out) {
  if (!text || !*text) return false;
  char* stop = nullptr;
  const double v = std::strtod(text, &stop);
  // strtod itself accepts "inf" and "nan" and turns 1e999 into infinity; the finiteness test
  // refuses all three. The output keeps its old value on failure, which callers rely on for their
  // defaults.
  if (stop == text || *stop || !std::isfinite(v)) return false;
  out = v;
  return true;
}

// Two integers joined by one of the separators, or one integer n read as the range 1..n.
bool readRange(const char* text, const char* separators, std::int32_t& first, std::int32_t& last) {
  // "5-12" stops the first read at '-', then reads 12, giving 5..12; "7" alone gives 1..7. Both
  // numbers are held in locals until the whole text has proved valid.
  const char* end = nullptr;
  std::int32_t a = 0;
  if (!readInt(text, a, &end)) return false;
  if (*end == 0) {
    first = 1;
    last = a;
    return true;
  }
  // strchr also finds the terminating zero of the separator list, so the end-of-text case has to
  // be dealt with before this line.
  if (!std::strchr(separators, *end)) return false;
  std::int32_t b = 0;
  // No end pointer is passed, so anything after the second number makes the range invalid.
  if (!readInt(end + 1, b)) return false;
  first = a;
  last = b;
  return true;
}

void setBits(std::uint32_t* w, std::uint32_t bits) { *w |= bits; }
void clearBits(std::uint32_t* w, std::uint32_t bits) { *w &= ~bits; }
// The scheme is one number in a bit field, not a set of flags: a later scheme keyword on the line
// replaces an earlier one.
void setScheme(Ctx& c, std::uint32_t scheme) { setField(*c.run, RUN_MINSCHEME_MASK, scheme); }
// Shared by the FREQ words, CHECK_HESS and NUM_GRAD_STEP, so the last of them on the line decides
// the mode.
void setFreq(Ctx& c, std::uint32_t mode) { setField(*c.run, RUN_FREQMODE_MASK, mode); }

// The field name is pasted into a capture-free lambda, which is what lets it convert to the
// Handler pointer kept in a Row. A value that fails to parse leaves the option unchanged and ends
// the reading.
#define INT_FIELD(field)                                \
  [](Ctx& c) -> Outcome {                               \
    return scanInt(c.value, c.o->field) ? kOk : kInvalidValue; \
  }
#define DOUBLE_FIELD(field)                                        \
  [](Ctx& c) -> Outcome {                                          \
    return scanDouble(c.value, c.o->field) ? kOk : kInvalidValue;  \
  }
// The bits become part of the lambda's body, so each use creates a handler of its own and needs no
// captured state.
#define RUN_ON(bits) [](Ctx& c) -> Outcome { setBits(c.run, bits); return kOk; }
#define RUN_OFF(bits) [](Ctx& c) -> Outcome { clearBits(c.run, bits); return kOk; }
#define MOD_ON(bits) [](Ctx& c) -> Outcome { setBits(c.model, bits); return kOk; }
#define MOD_OFF(bits) [](Ctx& c) -> Outcome { clearBits(c.model, bits); return kOk; }
// Accepts a word without changing any setting. The word is still echoed and counted, and it is
// recorded if its row says so.
#define NOTHING [](Ctx&) -> Outcome { return kOk; }

// The variant argument has three meanings: positive sets MOD_FFVARIANT, negative clears it, and 0
// leaves it as earlier words left it. In the same way, extend = false does not clear
// RUN_EXTENDTYPES; NOEXTEND does that.
Outcome forceField(Ctx& c, ForceField code, bool extend, int variant) {
  c.o->forceField = code;
  if (extend) setBits(c.run, RUN_EXTENDTYPES);
  if (variant > 0) setBits(c.model, MOD_FFVARIANT);
  if (variant < 0) clearBits(c.model, MOD_FFVARIANT);
  return kOk;
}

Outcome amber(Ctx& c) {
  // Cleared first so that AMBER98 after AMBER99 or MMFF94S does not inherit the variant bit.
  clearBits(c.model, MOD_FFVARIANT);
  const char* t = c.token;
  // The digits are looked for right after the five letters of AMBER; the length test keeps both
  // indexes inside the token. "AMBER99=X1" passes because the rest of the token is not examined
  // here.
  if (std::strlen(t) >= 7 && t[5] == '9' && t[6] == '9') {
    c.o->forceField = ForceField::amber99;
    setBits(c.model, MOD_FFVARIANT);
  } else if (std::strlen(t) >= 7 && t[5] == '9' && t[6] == '8') {
    c.o->forceField = ForceField::amber98;
  } else {
    jobPrintf(" Bad AMBER keyword '%s'\n", t);
    return kReject;
  }
  // The value names the variant file params.AMBER<value>: letters and digits only, so it can
  // neither leave the params directory nor be cut short.
  if (c.hasValue) {
    const std::size_t n = std::strlen(c.value);
    bool ok = n >= 1 && n <= 8;
    // The cast is needed because isalnum is undefined for negative char values, which bytes above
    // 127 can be.
    for (std::size_t k = 0; ok && k < n; ++k) ok = std::isalnum(static_cast<unsigned char>(c.value[k])) != 0;
    if (!ok) {
      jobPrintf(" Bad AMBER variant name '%s' (1 to 8 letters or digits)\n", c.value);
      return kReject;
    }
  }
  // Wiping the array drops the name of an earlier word, so "AMBER99=X1 AMBER98" ends with no
  // variant name, and it leaves the zero that terminates the copy below.
  std::memset(c.o->amberVariant, 0, sizeof c.o->amberVariant);
  if (c.hasValue) std::strncpy(c.o->amberVariant, c.value, sizeof c.o->amberVariant - 1);
  return kOk;
}

// Pins with a radius of 0.02 when no value is given. The constraint flag goes on before the value
// is checked, which does no harm because a bad value ends the whole reading with 4.
Outcome pinHeavy(Ctx& c) {
  c.o->pinMode = 2;
  setBits(c.run, RUN_CONSTRAIN);
  if (!c.hasValue) {
    c.o->pinRadius = 0.02;
    return kOk;
  }
  double r = 0;
  if (!scanDouble(c.value, r)) return kInvalidValue;
  // Exactly 0.01 is accepted. Zero and negative radii fall under the same refusal.
  if (r < 0.01) {
    jobPrintf("\nPinning radius %f is below the smallest allowed (0.01)\n", r);
    return kReject;
  }
  c.o->pinRadius = r;
  return kOk;
}

// Switches optimization off and frequency mode 1 on, so an OPT later on the line turns
// optimization back on. A bare CHECK_HESS stores 2; a given value is read by readInt and may be
// hexadecimal or octal.
Outcome checkHess(Ctx& c) {
  clearBits(c.run, RUN_OPTIMIZE);
  if (c.hasValue) {
    if (!readInt(c.value, c.o->checkHess)) return kInvalidValue;
  } else {
    c.o->checkHess = 2;
  }
  setFreq(c, 1);
  setBits(c.run, RUN_NOSYMMETRY);
  return kOk;
}

Outcome numGradStep(Ctx& c) {
  clearBits(c.run, RUN_OPTIMIZE);
  // A non-zero checkHess from an earlier CHECK_HESS is kept; 99 replaces 0 only. A CHECK_HESS
  // after this word overwrites the 99.
  if (c.o->checkHess == 0) c.o->checkHess = 99;
  c.o->numGradStep = std::strtod(c.value, nullptr);
  setFreq(c, 1);
  setBits(c.run, RUN_NOSYMMETRY);
  return kOk;
}

// "FREEZE=5-12" or "FREEZE=5~12" stores 5 and 12, and "FREEZE=8" stores 1 and 8. Plain FREEZE has
// a row of its own that sets just the flag.
Outcome freeze(Ctx& c) {
  setBits(c.run, RUN_USEFROZEN);
  return readRange(c.value, "-~", c.o->freezeFirst, c.o->freezeLast) ? kOk : kInvalidValue;
}

// Takes the same range forms as FREEZE= but sets no flag, so the two stored numbers are the whole
// effect.
Outcome useOnly(Ctx& c) {
  return readRange(c.value, "-~", c.o->useOnlyFirst, c.o->useOnlyLast) ? kOk : kInvalidValue;
}

// "a" or "a,b".
bool readPair(const char* text, std::int32_t& a, std::int32_t& b, bool& hasB) {
  // "3" gives a = 3 with hasB false, and "3,5" gives both. "3," fails, because readInt refuses the
  // empty text after the comma.
  const char* end = nullptr;
  if (!readInt(text, a, &end)) return false;
  hasB = false;
  if (*end == 0) return true;
  if (*end != ',') return false;
  hasB = true;
  return readInt(end + 1, b);
}

// The bare word resets both parameters to 0. With a single value the second parameter keeps what
// it had: "ALIGNPH=3" changes pharmCfdParam alone.
Outcome alignPh(Ctx& c) {
  setBits(c.model, MOD_ALIGNPHARM);
  if (!c.hasValue) {
    c.o->pharmCfdParam = 0;
    c.o->pharmMatchParam = 0;
    return kOk;
  }
  std::int32_t a = 0, b = 0;
  bool hasB = false;
  if (!readPair(c.value, a, b, hasB)) return kInvalidValue;
  c.o->pharmCfdParam = a;
  if (hasB) c.o->pharmMatchParam = b;
  return kOk;
}

// Uses the same "a,b" form as alignPh but stores it elsewhere: "TESTALIGN=4,2" gives
// pharmMatchParam 4 and pharmTestMode 2, with pharmCfdParam fixed at 1. The defaults are set
// first, so a missing value or second number leaves them standing.
Outcome testAlign(Ctx& c) {
  setBits(c.model, MOD_ALIGNPHARM);
  c.o->pharmCfdParam = 1;
  c.o->pharmTestMode = 1;
  c.o->pharmMatchParam = 0;
  if (!c.hasValue) return kOk;
  std::int32_t a = 0, b = 0;
  bool hasB = false;
  if (!readPair(c.value, a, b, hasB)) return kInvalidValue;
  c.o->pharmMatchParam = a;
  if (hasB) c.o->pharmTestMode = b;
  return kOk;
}

// Selects MMFF94 with extended types and no variant, whatever force field an earlier word chose; a
// force-field word later on the line replaces that choice again.
Outcome logpModel(Ctx& c) {
  clearBits(c.run, RUN_OPTIMIZE);
  c.o->forceField = ForceField::mmff94;
  setBits(c.run, RUN_EXTENDTYPES);
  setBits(c.model, MOD_LOGP | MOD_TYPEATOMS);
  clearBits(c.model, MOD_FFVARIANT);
  if (!c.hasValue) return kOk;
  const char* v = c.value;
  // The second argument is true for the MMFF94_LOGD spelling and false for MMFF94_LOGP; 11 is the
  // length of that prefix.
  const std::int32_t result = applyCLogPKeyword(v, std::strncmp(c.token, "MMFF94_LOGD", 11) == 0);
  // A negative result gets the general invalid-option message from readKeys, whereas a positive
  // one is printed here with its number.
  if (result < 0) return kInvalidValue;
  if (result != 0) {
    jobPrintf("\nProblem setting up LOGP calculation (%d) '%s'\n", result, v);
    return kReject;
  }
  return kOk;
}

// Handles the numeric levels. The named ones, such as PRINTLEV=TERSE, are caught by rows that
// stand earlier in the table.
Outcome printLev(Ctx& c) {
  std::int32_t n = 0;
  if (!scanInt(c.value, n)) return kInvalidValue;
  if (n < 0 || n > 7) {
    jobPrintf("\nInvalid print level\n");
    return kReject;
  }
  setField(*c.run, RUN_PRINTLEVEL_MASK, static_cast<std::uint32_t>(n));
  // Levels 4 to 7 also turn on coordinate printing. A later lower level does not turn it off
  // again; NOPRINTCOORDS does.
  if (n >= 4) setBits(c.run, RUN_PRINTCOORDS);
  return kOk;
}

Outcome echoKeys(Ctx& c) {
  // Runs when the echo is first switched on, so repeating the word does not print the earlier text
  // twice.
  if (!(*c.run & RUN_ECHOKEYS)) {
    // Length of the raw text in front of this word. Those words were read while the echo was off,
    // so they are copied straight from the line, which is not terminated here and therefore needs
    // the explicit length in the format.
    const std::ptrdiff_t before = c.tokenStart - c.lineStart;
    if (c.keywordsCounted > 0 && before >= 3 && before <= 131)
      jobPrintf("KEYWORDS: %.*s ", static_cast<int>(before), c.lineStart);
    if (c.mol && c.mol->keyLineCount > 1) jobPrintf(" [Missing at least %d keywords] ", c.mol->keyLineCount - 1);
  }
  setBits(c.run, RUN_ECHOKEYS);
  return kOk;
}

// Compares prefixes, so "HARTREE" gives 2 and "KJ/MOL" gives 1. Text that matches none of them
// gives 0, the same as KCAL.
Outcome defUnits(Ctx& c) {
  std::uint32_t u = 0;
  if (std::strncmp(c.value, "KCAL", 4) == 0) u = 0;
  else if (std::strncmp(c.value, "AU", 2) == 0 || std::strncmp(c.value, "HART", 4) == 0) u = 2;
  else if (std::strncmp(c.value, "KJ", 2) == 0) u = 1;
  setField(*c.model, MOD_UNITS_MASK, u);
  return kOk;
}

Outcome cutOff(Ctx& c) {
  double x = 0;
  if (!scanDouble(c.value, x)) return kInvalidValue;
  // The switching region is 2 wide: CUT_OFF=10 sets vdwOn to 8 and vdwOff to 10. A value of 2 or
  // less would put the start at or below zero, so it leaves both as they were.
  if (x > 2.0) {
    c.o->vdwOff = x;
    c.o->vdwOn = x - 2.0;
  }
  return kOk;
}

Outcome optCycles(Ctx& c) {
  std::int32_t n = 0;
  if (!scanInt(c.value, n)) return kInvalidValue;
  // The count is kept both in the options and in the caller's cycle variable. It is also what
  // stops finishTolerances from deriving a count, provided it is not negative and no SIM_TIME
  // follows.
  c.o->maxOptCycles = n;
  *c.cycles = n;
  // Zero cycles means no optimization, though an OPT later on the line switches it on again.
  if (n == 0) clearBits(c.run, RUN_OPTIMIZE);
  return kOk;
}

Outcome tsOpt(Ctx& c) {
  setBits(c.run, RUN_OPTIMIZE);
  // Sets the lowest bit of the current scheme instead of replacing the scheme, so scheme 2 becomes
  // 3 and 4 becomes 5. The result therefore depends on a scheme word coming before this one.
  setScheme(c, minScheme(*c.run) | 1u);
  // The row's pattern is TSOPT*, so this test separates "TSOPT=0.3" from forms without a value
  // directly behind the name.
  if (std::strlen(c.token) > 5 && c.token[5] == '=') {
    // scanDouble leaves its output alone on failure, so starting from NaN gives the message below
    // something defined to print.
    double x = std::nan("");
    if (!scanDouble(c.value, x) || x < 0 || x > 1) {
      jobPrintf("\nInvlaid value for TSOPT keyword (%f)\n", x);
      return kReject;
    }
    c.o->tsFraction = x;
  }
  return kOk;
}

Outcome multiStep(Ctx& c) {
  std::int32_t n = 0;
  const char* comma = std::strchr(c.value, ',');
  // scanInt refuses trailing text, so the part before the comma is copied into a string of its
  // own. "4,2" passes "4" here and "2" below; with no comma the whole value is used and
  // multiStep[1] is not touched.
  if (!scanInt(std::string(c.value, comma ? comma : c.value + std::strlen(c.value)).c_str(), n)) return kInvalidValue;
  c.mol->multiStep[0] = n;
  if (comma) {
    std::int32_t m = 0;
    if (!scanInt(comma + 1, m)) return kInvalidValue;
    c.mol->multiStep[1] = m;
  }
  return kOk;
}

Outcome boundaryIfNone(Ctx& c) {
  // Giving a box size implies a boundary: mode 0 becomes 2, the same as SOFTWALL, while an earlier
  // PBC is kept. A VAC after the box resets the mode to 0, and a VAC before it has no lasting
  // effect.
  if (boundary(*c.model) == 0) setField(*c.model, MOD_BOUNDARY_MASK, 2);
  return kOk;
}

Outcome cube(Ctx& c) {
  double x = 0;
  if (!scanDouble(c.value, x)) return kInvalidValue;
  // One edge length serves all three axes, so CUBE=30 equals BOX_XYZ=30,30,30.
  c.mol->boxSize[0] = c.mol->boxSize[1] = c.mol->boxSize[2] = x;
  return boundaryIfNone(c);
}

Outcome boxXyz(Ctx& c) {
  // Read into a local array so that a value with fewer than three numbers leaves boxSize
  // untouched.
  double b[3];
  if (std::sscanf(c.value, "%lf,%lf,%lf", &b[0], &b[1], &b[2]) != 3) {
    jobPrintf(" Bad value for %s\n", c.token);
    return kReject;
  }
  std::memcpy(c.mol->boxSize, b, sizeof b);
  return boundaryIfNone(c);
}

// Resetting hEnsemble to -1 drops an earlier H_ word. The H_ words do not touch ensemble, so "NVT
// H_NPT" keeps both settings and "H_NPT NVT" keeps just NVT.
Outcome ensemble(Ctx& c, std::int32_t e) {
  c.o->ensemble = e;
  c.o->hEnsemble = -1;
  return kOk;
}

Outcome noseHoover(Ctx& c) {
  std::int32_t n = 0;
  if (!scanInt(c.value, n)) return kInvalidValue;
  jobPrintf(" Internal keyword '%s' not implemented.\n", c.token);
  return kReject;
}

// NONE and 0 never get here, because an earlier row takes them and clears the flag. GRAVITY is
// kind 1, a word such as ELECTRIC is kind 2, and other text must be a decimal integer.
Outcome externalField(Ctx& c) {
  setBits(c.model, MOD_EXTFIELD);
  if (std::strcmp(c.value, "GRAVITY") == 0) c.o->fieldKind = 1;
  else if (std::strncmp(c.value, "ELEC", 4) == 0 && c.value[4]) c.o->fieldKind = 2;
  else if (!scanInt(c.value, c.o->fieldKind)) return kInvalidValue;
  return kOk;
}

// Serves SOLVENT=, ADDSOLVENT= and POSTSOLVENT=, telling them apart by the token's prefix.
Outcome solvent(Ctx& c) {
  const bool isSolvent = std::strncmp(c.token, "SOLVENT=", 8) == 0;
  // Sees the flags as they stand at this word, so the order matters: after OPT the SOLVENT word is
  // ignored, while an OPT that follows it does not undo it.
  if (isSolvent && (*c.run & RUN_OPTIMIZE || *c.model & MOD_DYNAMICS)) {
    jobPrintf("\nWARNING: Ignoring SOLVENT keyword.\n");
    jobPrintf("         Try ADDSOLVENT or turn off optimization\n");
    return kSkip;
  }
  // SM50R and SM5OR are two spellings, with the digit 0 and the letter O, of one code.
  static const struct { const char* name; std::int32_t code; } kModels[] = {
      {"NONE", SOLV_NONE}, {"SASA_FG", SOLV_SASA_FG}, {"SM50R", SOLV_SM50R}, {"SM5OR", SOLV_SM50R},
      {"SM50RCHEAP", SOLV_SM50RCHEAP}, {"EXPLICIT_WATER", SOLV_EXPLICIT_WATER}};
  std::int32_t code = -1;
  for (const auto& m : kModels)
    if (std::strcmp(c.value, m.name) == 0) code = m.code;
  if (code < 0) {
    // When bad keywords are tolerated, an unknown method counts as a good word and is echoed and
    // recorded, but no solvent setting changes.
    if (*c.run & RUN_NOBADKEYWORDS) return kOk;
    jobPrintf("\nInvalid Solvation Method '%s'  (%s)\n", c.value, c.token);
    return kReject;
  }
  // SOLVENT and ADDSOLVENT choose the model used in the calculation itself. Choosing a real model
  // also clears the post-calculation one, so that both are not left active; NONE leaves that one
  // as it is.
  if (std::strncmp(c.token, "SOLV", 4) == 0 || std::strncmp(c.token, "ADDS", 4) == 0) {
    setField(*c.model, MOD_SOLVMODEL_MASK, static_cast<std::uint32_t>(code));
    if (code != SOLV_NONE) c.o->postSolvation &= ~0x7;
  } else {
    // The method takes the low three bits of postSolvation; the higher bits are kept.
    c.o->postSolvation = (c.o->postSolvation & ~0x7) | code;
  }
  return kOk;
}

Outcome testDerf(Ctx&) {
  int status = 0;
  const int ignored = 0;
  qv::numeric::checkErrorFunction(&ignored, &status);
  const double e = std::erf(1.5);
  // The window is 1e-10 either side of 0.966105146474, the value of erf(1.5).
  if (e < 0.966105146374 || e > 0.966105146574) {
    jobPrintf("c--erf fail %f -> %f != %f\n", 1.5, e, 0.966105146474);
    // Added to the status of the first check, so the number printed below reflects both tests.
    status += 2;
  }
  if (status != 0) {
    jobPrintf("\n\n***********\n");
    jobPrintf("ERROR: Problem detected with DERF (%d)\n", status);
    jobPrintf("***********\n\n");
    return kReject;
  }
  jobPrintf("\nDERF passed test\n");
  return kOk;
}

// Waits right here, in the middle of reading the line, until a signal, the stop file or the time
// limit ends it; the limit of 2 is the number of TERM signals. Without a value there is no time
// limit.
Outcome spinAndWatch(Ctx& c) {
  double seconds = 0;
  if (c.hasValue && !scanDouble(c.value, seconds)) return kInvalidValue;
  const std::int32_t r = spin_and_watch(seconds, 2);
  if (r != 0) c.spinResult = r;
  return kOk;
}

// These macros fix the argument of a shared helper at compile time, because a Row can hold a
// function pointer but no extra data.
#define FF(code, extend, variant) [](Ctx& c) -> Outcome { return forceField(c, code, extend, variant); }
#define SCHEME(s) [](Ctx& c) -> Outcome { setScheme(c, s); return kOk; }
#define FREQ(m) [](Ctx& c) -> Outcome { setFreq(c, m); return kOk; }
#define ENSEMBLE(e) [](Ctx& c) -> Outcome { return ensemble(c, e); }
#define HENSEMBLE(e) [](Ctx& c) -> Outcome { c.o->hEnsemble = e; return kOk; }
#define SHAKE(s) [](Ctx& c) -> Outcome { c.o->shakeMode = s; return kOk; }
#define FARMPM(l) [](Ctx& c) -> Outcome { *c.model |= (static_cast<std::uint32_t>(l) << 8) & MOD_FARMPM_MASK; return kOk; }
#define ADDH(l) [](Ctx& c) -> Outcome { *c.model |= (static_cast<std::uint32_t>(l) << 20) & MOD_ADDH_MASK; return kOk; }
#define PRINTLEVEL(l) [](Ctx& c) -> Outcome { setField(*c.run, RUN_PRINTLEVEL_MASK, l); return kOk; }

// The keyword table, in matching order: the first row whose pattern matches decides.
const Row kRows[] = {
    {"BUILDER_PARENT", [](Ctx& c) -> Outcome { setField(*c.run, RUN_PRINTLEVEL_MASK, 0); setBits(c.run, RUN_BUILDER); return kOk; }, true},
    {"NOT_INTERACTIVE", RUN_OFF(RUN_BUILDER), true},
    {"NO_ARCHIVE", RUN_ON(RUN_NOARCHIVE), true},
    {"OPT", RUN_ON(RUN_OPTIMIZE), true},
    {"SOPT", RUN_OFF(RUN_OPTIMIZE), true},
    {"NOOPT", RUN_OFF(RUN_OPTIMIZE), true},
    {"CONSTRAIN", RUN_ON(RUN_CONSTRAIN), true},
    {"NOCONSTR*", RUN_OFF(RUN_CONSTRAIN | RUN_USEFROZEN), true},
    {"HONOR_NOES", MOD_ON(MOD_HONORNOES), true},
    {"PARTIAL", RUN_ON(RUN_USEFROZEN), true},
    {"USEFROZ*", RUN_ON(RUN_USEFROZEN), true},
    {"FREEZE", RUN_ON(RUN_USEFROZEN), true},
    {"FREEZE=*", freeze, true},
    {"PINHEAVY|PINHEAVY=*", pinHeavy, true},
    {"CHECK_HESS|CHECK_HESS=*", checkHess, true},
    {"NUM_GRAD_STEP=*", numGradStep, true},
    {"SECOND", RUN_ON(RUN_SECOND), true},
    {"NOSYMTRY", RUN_ON(RUN_NOSYMMETRY), true},
    {"NOMOVE", RUN_ON(RUN_NOSYMMETRY), true},
    {"MIN2SYM", RUN_ON(RUN_SECOND | RUN_NOSYMMETRY), true},
    {"THAW", [](Ctx& c) -> Outcome { setBits(c.run, RUN_CONSTRAIN); setScheme(c, 2); c.o->thawCount = 0; return kOk; }, true},
    {"THAW=*", [](Ctx& c) -> Outcome {
       // The flag and the scheme match those of bare THAW, which sets the count to 0 instead of
       // reading one.
       setBits(c.run, RUN_CONSTRAIN);
       setScheme(c, 2);
       return scanInt(c.value, c.o->thawCount) ? kOk : kInvalidValue;
     }, true},
    {"THAW_NON_HS", [](Ctx& c) -> Outcome { setBits(c.run, RUN_USEFROZEN); setScheme(c, 6); return kOk; }, true},
    {"STEPPED_MIN", SCHEME(4), true},
    {"SIMPLE_MIN", SCHEME(7), true},
    {"NO_HUGEHESS|NOHUGEHESS", SCHEME(5), true},
    {"PCGMETHOD=*", INT_FIELD(pcgMethod), true},
    {"UNROTATE", RUN_ON(RUN_UNROTATE), true},
    {"MMFF94|MERCK", FF(ForceField::mmff94, true, -1), true},
    {"MMFF94S", FF(ForceField::mmff94, true, 1), true},
    {"MMFF", FF(ForceField::mmff94, true, 1), true},
    {"MMFFAQ", [](Ctx& c) -> Outcome { forceField(c, ForceField::mmff94, true, -1); c.o->postSolvation = (c.o->postSolvation & ~0x7) | SOLV_SM50R; return kOk; }, true},
    {"MMFFUB", FF(ForceField::mmffUB, true, 1), true},
    {"MM4EXT", FF(ForceField::mm4External, false, 0), true},
    {"MM4INT0", FF(ForceField::mm4External, true, 0), true},
    {"MM4INT1", FF(ForceField::mm4Internal1, true, 0), true},
    {"MM4INT2", FF(ForceField::mm4Internal2, true, 0), true},
    {"MM4INT3", FF(ForceField::mm4Internal3, true, 0), true},
    {"MM4", FF(ForceField::mm4Internal2, true, 0), true},
    {"MMFF_CN_TORSION_FIX", MOD_ON(MOD_CNTORSIONFIX), true},
    {"SYBYL|SBYLX", FF(ForceField::sybyl, true, 0), true},
    {"XONLY", FF(ForceField::xOnly, true, 0), true},
    {"CHARMM", FF(ForceField::charmm, true, 0), true},
    {"AMBER*", amber, true},
    {"EXTEND|USE_X", RUN_ON(RUN_EXTENDTYPES), true},
    {"NOEXTEND|PURE", RUN_OFF(RUN_EXTENDTYPES), true},
    {"FMISSING", RUN_ON(RUN_FMISSING), true},
    {"DEFZERO", RUN_ON(RUN_DEFZERO), true},
    {"MAINTAIND0", [](Ctx& c) -> Outcome { c.o->maintainD0 = 1; return kOk; }, true},
    {"FREED0", [](Ctx& c) -> Outcome { c.o->maintainD0 = 0; return kOk; }, true},
    {"FREQ_APPROX", FREQ(2), true},
    {"FREQ_ANA*", [](Ctx& c) -> Outcome { *c.run |= RUN_FREQMODE_MASK; return kOk; }, true},
    {"FREQ", FREQ(1), true},
    {"NUMERICALFRE*", FREQ(1), true},
    {"NO_NEG_HESS", MOD_ON(MOD_NONEGHESS), true},
    {"TRACK_NB_FROZEN_E", RUN_ON(RUN_TRACKFROZEN | RUN_USEFROZEN), true},
    {"ISOMERCHECK", RUN_ON(RUN_ISOMERCHECK), true},
    {"NOISOMERCHECK", RUN_OFF(RUN_ISOMERCHECK), true},
    {"ALIGNPH*", alignPh, true},
    {"TESTALIGN*", testAlign, true},
    {"TEST_CLOGP", MOD_ON(MOD_LOGP), true},
    {"LOGP=*", [](Ctx& c) -> Outcome { if (std::strcmp(c.value, "MMFF94") == 0) setBits(c.model, MOD_LOGP); return kOk; }, true},
    {"MMFF94_LOGP|MMFF94_LOGP=*|MMFF94_LOGD=*", logpModel, true},
    {"CHECKPOINT=*|CHECKPOINTS=*", [](Ctx& c) -> Outcome { return scanInt(c.value, c.mol->checkpointEvery) ? kOk : kInvalidValue; }, true},
    {"MAX_CHECKPOINT=*|MAX_CHECKPOINTS=*", [](Ctx& c) -> Outcome { return scanInt(c.value, c.mol->maxCheckpoints) ? kOk : kInvalidValue; }, true},
    {"SAVEFILES|SAVEFILES=*", [](Ctx&) -> Outcome { setKeepFilesFlag(); return kOk; }, true},
    {"PRINTCOORDS", RUN_ON(RUN_PRINTCOORDS), true},
    {"NOPRINTCOORDS", RUN_OFF(RUN_PRINTCOORDS), true},
    {"TYPE_ATOMS", [](Ctx& c) -> Outcome { setBits(c.run, RUN_PRINTCOORDS); setBits(c.model, MOD_TYPEATOMS); return kOk; }, true},
    {"NOCOORDS", RUN_OFF(RUN_PRINTCOORDS), true},
    {"SMIRC", RUN_ON(RUN_SMIRC), true},
    {"NOBADKEYWORDS", RUN_ON(RUN_NOBADKEYWORDS), true},
    {"FLAGBADKEYWORDS", RUN_OFF(RUN_NOBADKEYWORDS), true},
    {"KEEPVERB*", MOD_ON(MOD_KEEPVERBOSE), true},
    {"DELETEVER*", MOD_OFF(MOD_KEEPVERBOSE), true},
    {"PRINTLEV=NORMAL", PRINTLEVEL(1), true},
    {"PRINTLEV=VERBOSE", PRINTLEVEL(3), true},
    {"PRINTLEV=TERSE", PRINTLEVEL(0), true},
    {"PRINTLEV=OFF", PRINTLEVEL(0), true},
    {"PRINTLEV=*", printLev, true},
    {"DUMPKE*|PRIVATEIO|PRIVATEIO=*|PRIVATE_IO", echoKeys, true},
    {"PRINT=*", INT_FIELD(printEvery), true},
    {"DEFUNITS=*", defUnits, true},
    {"VDW=*", DOUBLE_FIELD(vdwOn), true},
    {"VDW2=*", DOUBLE_FIELD(vdwOff), true},
    {"CUT_OFF=*", cutOff, true},
    {"BUFFER=*", DOUBLE_FIELD(bufferPct), true},
    {"TOUCH=*", DOUBLE_FIELD(touchVdw), true},
    {"NEAR=*", DOUBLE_FIELD(nearCut), true},
    {"FAR=*", DOUBLE_FIELD(farCut), true},
    {"LONGVDW", [](Ctx& c) -> Outcome { c.o->vdwOn = 50; c.o->vdwOff = 80; c.o->nearCut = 15; c.o->farCut = 100; return kOk; }, true},
    {"KEEPFARELECT", [](Ctx& c) -> Outcome { c.o->elecOn = 2e34; c.o->elecOff = 4e36; return kOk; }, true},
    {"FARELECT=*", DOUBLE_FIELD(elecOn), true},
    {"FARELECT2=*", DOUBLE_FIELD(elecOff), true},
    {"FARELECT", [](Ctx& c) -> Outcome { c.o->elecOn = -1.0; return kOk; }, true},
    {"GEOMETRYCY*|OPTCYCLE*", optCycles, true},
    {"TOLE=*", DOUBLE_FIELD(energyTol), true},
    {"GRADIENTOL*|TOLG=*", DOUBLE_FIELD(gradTol), true},
    {"DISTANCETOL*|TOLB*", DOUBLE_FIELD(distTol), true},
    {"STOLERANCE=*|TOLSYM=*", DOUBLE_FIELD(symTol), true},
    {"UPTOL=*", [](Ctx& c) -> Outcome { return scanDouble(c.value, c.upTol) ? kOk : kInvalidValue; }, true},
    {"INITIALE=*|INITIAL=*", [](Ctx& c) -> Outcome { return scanDouble(c.value, *c.initialEnergy) ? kOk : kInvalidValue; }, true},
    {"DEBUGEG=*", [](Ctx&) -> Outcome { jobPrintf("DEBUGEG not implemented in optimized version\n"); return kOk; }, true},
    {"MAXSYMATOMS=*", INT_FIELD(maxSymAtoms), true},
    {"AROMOOPSUM=*", DOUBLE_FIELD(aromOopSum), true},
    {"FFHINT=*", [](Ctx& c) -> Outcome {
       // A caller that passes no hint list, count or capacity still has the word accepted; the
       // hint is then dropped.
       if (c.hintList && c.hintCount && c.hintCapacity)
         addAtomTypeHint(-1, c.value, c.hintList, c.hintCount, c.hintCapacity, nullptr);
       return kOk;
     }, true},
    {"USEONLY=*", useOnly, true},
    {"DUMP_XTRA", MOD_ON(MOD_DUMPEXTRA), true},
    {"ADD_H1", ADDH(1), true},
    {"ADD_H2", ADDH(2), true},
    {"ADD_H3", ADDH(3), true},
    {"TSOPT*", tsOpt, true},
    {"NO_PRO*", RUN_OFF(RUN_PROPARC), true},
    {"DO_PROPARC", RUN_ON(RUN_PROPARC), true},
    {"DOPROPARC", RUN_ON(RUN_PROPARC), true},
    {"ONLYPROPIN", RUN_ON(RUN_PROPARC | RUN_ONLYPROPIN), true},
    {"RAND_SEED=*|ISEED=*", [](Ctx& c) -> Outcome { scanInt(c.value, c.mol->randomSeed); return kOk; }, true},
    {"REFRESH_TIME", [](Ctx& c) -> Outcome { c.o->refreshTime = 0.25; return kOk; }, true},
    {"REFRESH_TIME=*", DOUBLE_FIELD(refreshTime), true},
    {"SAVETEMP=*", [](Ctx& c) -> Outcome {
       std::int32_t n = 0;
       if (!scanInt(c.value, n)) return kInvalidValue;
       c.o->refreshTime = n;
       return kOk;
     }, true},
    {"DO_DYN*|DYNAMIC*", [](Ctx& c) -> Outcome { setBits(c.model, MOD_DYNAMICS); clearBits(c.run, RUN_OPTIMIZE); return kOk; }, true},
    {"DYN_STEP=*", DOUBLE_FIELD(dynStep), true},
    {"TIME_STEP=*", [](Ctx& c) -> Outcome {
       double x = 0;
       if (!scanDouble(c.value, x)) return kInvalidValue;
       // TIME_STEP is given in thousandths of the unit of DYN_STEP: TIME_STEP=2 stores 0.002, the
       // same as DYN_STEP=0.002.
       c.o->dynStep = x * 0.001;
       return kOk;
     }, true},
    {"SIM_TIME=*", [](Ctx& c) -> Outcome {
       // Setting the cycle count to -1 after this read asks finishTolerances to derive it. An
       // OPTCYCLE word that comes later puts its own count back and wins; one that came earlier is
       // overridden.
       if (!scanDouble(c.value, c.simTime)) return kInvalidValue;
       *c.cycles = -1;
       return kOk;
     }, true},
    {"DYN_TEMP=*|TEMP_INIT=*", DOUBLE_FIELD(dynTemp), true},
    {"MULTISTEP=*", multiStep, true},
    {"PRESSURE=*", DOUBLE_FIELD(pressure), true},
    {"VACUME|VAC", [](Ctx& c) -> Outcome { setField(*c.model, MOD_BOUNDARY_MASK, 0); return kOk; }, true},
    {"BOXPBC|PBC", [](Ctx& c) -> Outcome { setField(*c.model, MOD_BOUNDARY_MASK, 1); return kOk; }, true},
    {"SOFTWALL", [](Ctx& c) -> Outcome { setField(*c.model, MOD_BOUNDARY_MASK, 2); return kOk; }, true},
    {"WALL_SIGMA=*", DOUBLE_FIELD(wallSigma), true},
    {"WALL_EPS=*", DOUBLE_FIELD(wallEps), true},
    {"CUBE=*", cube, true},
    {"BOX_XYZ=*", boxXyz, true},
    {"NEW_VEL*", RUN_ON(RUN_NEWVELOCITIES), true},
    {"NVE", ENSEMBLE(0), true},
    {"NVT", ENSEMBLE(1), true},
    {"NPH", ENSEMBLE(2), true},
    {"NPT", ENSEMBLE(3), true},
    {"NVT2", ENSEMBLE(11), true},
    {"NVTCOL*", ENSEMBLE(12), true},
    {"H_NVE", HENSEMBLE(1), true},
    {"H_NVT", HENSEMBLE(2), true},
    {"H_NPH", HENSEMBLE(3), true},
    {"H_NPT", HENSEMBLE(4), true},
    {"NOSE_HOOVER=*", noseHoover, true},
    {"BAROSTAT=*|NH_W=*", [](Ctx& c) -> Outcome { return scanDouble(c.value, c.mol->barostatW) ? kOk : kInvalidValue; }, true},
    {"THERMOSTAT=*|NH_Q=*", [](Ctx& c) -> Outcome { return scanDouble(c.value, c.mol->thermostatQ) ? kOk : kInvalidValue; }, true},
    {"NO_SHAKE", SHAKE(0), true},
    {"SHAKE_BOND", SHAKE(1), true},
    {"SHAKE_ANGLE_BOND", SHAKE(2), true},
    {"SHAKE_H_BOND", SHAKE(3), true},
    {"SHAKE_H_ANGLE_BOND", SHAKE(4), true},
    {"SHAKE_TOL=*", [](Ctx& c) -> Outcome { return scanDouble(c.value, c.mol->shakeTol) ? kOk : kInvalidValue; }, true},
    {"EXTERNAL_FIELD=NONE|EXTERNAL_FIELD=0", MOD_OFF(MOD_EXTFIELD), true},
    {"EXTERNAL_FIELD=*", externalField, true},
    {"FIELD_STRENGTH=*", DOUBLE_FIELD(fieldStrength), true},
    {"USE_MASA_NB", MOD_ON(MOD_MASANB), true},
    {"USE_SORTED_NB", MOD_OFF(MOD_MASANB), true},
    {"FLAG_COLL*", [](Ctx& c) -> Outcome { c.mol->flagCollisions = 1; return kOk; }, true},
    {"FLAG_HBON*|FLAG_HYDR*", [](Ctx& c) -> Outcome { c.mol->flagHBonds = 1; return kOk; }, true},
    {"FLAG_NONE", [](Ctx& c) -> Outcome { c.mol->flagCollisions = 0; c.mol->flagHBonds = 0; return kOk; }, true},
    {"ADDFROZENLP", [](Ctx& c) -> Outcome { c.o->addFrozenLp = 1; return kOk; }, true},
    {"SOLVENT=*|ADDSOLVENT=*|POSTSOLVENT=*", solvent, true},
    {"TERM_ZMAT", RUN_OFF(RUN_NOTERMZMAT), true},
    {"NO_TERM_ZMAT", RUN_ON(RUN_NOTERMZMAT), true},
    {"FARMPM=1", FARMPM(1), true},
    {"FARMPM", FARMPM(2), true},
    {"FARMPM=2", FARMPM(2), true},
    {"FARMPM=3", FARMPM(3), true},
    {"FARMPM=4", FARMPM(4), true},
    {"FARMPM=5", FARMPM(5), true},
    {"GRID_STEP=*", DOUBLE_FIELD(gridStep), true},
    {"GRID_ALPHA=*", DOUBLE_FIELD(gridAlpha), true},
    {"ADD2SOLVBOX=*", [](Ctx& c) -> Outcome {
       // The copy stops one byte short of the array, so the zero written here keeps the path
       // terminated.
       std::memset(c.mol->solventBoxPath, 0, sizeof c.mol->solventBoxPath);
       std::strncpy(c.mol->solventBoxPath, c.value, sizeof c.mol->solventBoxPath - 1);
       return kOk;
     }, false},
    {"READKEYS=*|READX", NOTHING, false},
    {"DUMPINPUT", NOTHING, false},
    {"IGNORE_WAR*", MOD_ON(MOD_IGNOREWARN), true},
    {"XXXDEBUG", RUN_ON(RUN_DEBUG), true},
    {"XXXSEG", NOTHING, true},
    {"XXXTESTDERF", testDerf, true},
    {"SPIN_AND_WATCH|SPIN_AND_WATCH=*", spinAndWatch, true},
    {"GASES|GAS|MOLECULE|PROTEINS|NUCLEIC|MONATOMIC_*|COMP_NAME=*|LIQUID|LIQUIDS_SOL*|SOLID|SOLUTION|POLYMER|"
     "OPLSAA|TEMP_MIN=*|TEMP_MAX=*|PRESS_INT=*|VOLUME_MAX=*|VOLUME_MIN=*", NOTHING, false},
};

// Words of other programs' lines, taken exactly as tokenised.
bool otherProgramsWord(const char* t) {
  static const char* const kExact[] = {"QUORVEL", "ACCEPT", "CONVERGE", "SKIPPROP"};
  for (const char* w : kExact)
    if (std::strcmp(t, w) == 0) return true;
  return false;
}

// The prefixes of other programs' words are matched in full ("FINDBEST=" and an empty value
// included), which the pattern table cannot say with '*' alone.
bool otherProgramsPrefix(const char* t) {
  static const char* const kPrefixes[] = {"FINDBEST=", "PREOPT=", "GUESS=", "RERUN", "EXECUTE", "MSTATE=", "HESS="};
  for (const char* p : kPrefixes)
    if (std::strncmp(t, p, std::strlen(p)) == 0) return true;
  return false;
}

void appendKeywordText(MmMolecule* mol, const char* token) {
  if (!mol) return;
  // The limit is tested before the word is added, so the text may run past it by part of one word.
  if (mol->keywordText.size() < kKeywordTextLimit) {
    mol->keywordText += token;
    mol->keywordText += ' ';
  } else if (mol->keywordText.find(" ......", kKeywordTextLimit) == std::string::npos) {
    // Added once: the marker can only stand at or beyond the limit, so the search starting there
    // finds it on the next call. Words after it are dropped.
    mol->keywordText += " ......";
  }
}

// The marker of a jump: the first occurrence of the name after the jump token counts only when
// "##" and a white-space character stand before it.
const char* findTag(const char* from, const char* lineStart, const char* name) {
  // For the name B the text must read " ##B", with the two signs touching the name. Just the first
  // occurrence is tried, so an earlier plain use of the same text hides the marker.
  const char* hit = std::strstr(from, name);
  if (!hit) return nullptr;
  // Three characters in front of the hit are examined next, so they must lie inside the line. A
  // marker at the very start of the text is therefore not found.
  if (hit - lineStart < 3) return nullptr;
  if (hit[-1] != '#' || hit[-2] != '#' || !std::isspace(static_cast<unsigned char>(hit[-3]))) return nullptr;
  // Reading resumes right after the name, so the marker itself is never read as a word.
  return hit + std::strlen(name);
}

// The echo of a word under DUMPKEYS, five to a line, and the count of words read.
void echoWord(Ctx& c, const char* format, const char* word) {
  // The heading comes before word 0 and a line break before words 5, 10 and so on, which puts five
  // words on each line.
  if (*c.run & RUN_ECHOKEYS) {
    if (c.keywordsCounted == 0)
      jobPrintf("KEYWORDS: ");
    else if (c.keywordsCounted % 5 == 0)
      jobPrintf("\n      ... ");
    jobPrintf(format, word);
  }
  // Counted even while the echo is off, because echoKeys uses the count to tell whether words were
  // missed.
  ++c.keywordsCounted;
}

// kStop ends the reading as if the text had run out: it is no error, and the cut-off checks still
// follow. Words answered with kNext are not looked up or recorded.
enum class Directive { kNone, kNext, kStop };

// The tokens that steer the reading rather than set an option: a lone "C", "#" (the rest of the
// line is a comment), "##" (the rest of the text), "#@name" (a jump to "## name") and any other
// word beginning "#". `pos` moves past what they skip.
Directive readDirective(Ctx& c, const char* t, const char*& pos) {
  if (std::strcmp(t, "C") == 0) return Directive::kNext;
  if (std::strcmp(t, "#") == 0) {
    // A comment ends at the newline. Without one it covers all the remaining text, so there is
    // nothing left to read.
    const char* nl = std::strchr(pos, '\n');
    if (!nl) return Directive::kStop;
    pos = nl + 1;
    return Directive::kNext;
  }
  // Ordinary reading that runs into a "##name" marker stops there, so the words behind the marker
  // are reached by a jump and not by reading on. The test must stand before the general '#' test
  // below, which would merely skip the word.
  if (std::strncmp(t, "##", 2) == 0) return Directive::kStop;
  // A bare "#@" names no tag and falls through to the last '#' test, which ignores it.
  if (std::strncmp(t, "#@", 2) == 0 && t[2]) {
    const char* name = t + 2;
    // The search starts behind the jump word, so jumps go forward only and cannot form a loop.
    const char* resume = findTag(pos, c.lineStart, name);
    if (!resume) {
      // Despite its wording this does not fail the call: the options read so far stay in force and
      // reading ends normally.
      jobPrintf("ERROR: tag '%s' not found.  Ignoring remaining keywords.\n", name);
      return Directive::kStop;
    }
    echoWord(c, "[tag: %s] ", name);
    pos = resume;
    return Directive::kNext;
  }
  if (t[0] == '#') return Directive::kNext;
  return Directive::kNone;
}

// The table row of a word; other programs' words match a row that does nothing. Null for a
// word no one knows.
const Row* findRow(const char* t) {
  // Checked before the table, so a keyword row added later that begins with one of these prefixes
  // would never be reached.
  if (otherProgramsWord(t) || otherProgramsPrefix(t)) {
    // Static because its address is returned and must outlive the call.
    static const Row kOther = {"", NOTHING, false};
    return &kOther;
  }
  // Order settles overlaps: PRINTLEV=NORMAL matches its own row before PRINTLEV=* can try to read
  // NORMAL as a number. A new specific row must go above the general one.
  for (const Row& r : kRows)
    if (tokcmp(r.pattern, t)) return &r;
  return nullptr;
}

// The cut-off regions must nest (touch inside near inside far, the switching regions inside
// far): 0, or 4 after the message. The charge region follows the van der Waals one where it is
// not given.
std::int32_t checkCutoffs(MmOptions& o, MmCutoffs* cutoffs) {
  // The buffer is a percentage: 10 gives b = 0.1, and the factor 1 + 2b used below becomes 1.2, a
  // margin of one buffer on each side.
  const double b = o.bufferPct / 100.0;
  // The output is filled as the tests pass, so after a return of 4 it is partly written and must
  // not be used.
  cutoffs->cutTouch = o.touchVdw;
  // touchVdw is a multiple of atom radii while nearCut is a distance, so the largest radius, 5.0,
  // converts it. With touchVdw 1.0 and b 0.1, nearCut must be at least 6.0.
  if (5.0 * o.touchVdw * (1 + 2 * b) > o.nearCut) {
    jobPrintf("\nEnd of 'touch' region (%f VdW) is too large,\n", o.touchVdw);
    jobPrintf("  beginning of 'near' region (%f A) is too small\n", o.nearCut);
    jobPrintf("  VdW cuttof must occur in near section\n");
    jobPrintf("  ..%f *5.0*(1+2*%f)\n", o.touchVdw, b);
    jobPrintf("  ..   5.0 = Max. VdW radii\n");
    return 4;
  }
  cutoffs->cutNear = o.nearCut;
  if ((1 + 2 * b) * o.nearCut > o.farCut) {
    jobPrintf("\nEnd of 'near' region (%f VdW) is too large,\n", o.nearCut);
    jobPrintf("or beginning of 'far' region (%f A) is too small\n", o.farCut);
    return 4;
  }
  cutoffs->cutFar = o.farCut;
  cutoffs->cutBuffer = b;
  if (o.vdwOn > o.vdwOff) {
    jobPrintf("\nVan-der-Wall cuttof region is incorrect [%f..%f]\n", o.vdwOn, o.vdwOff);
    return 4;
  }
  cutoffs->cutVdwOn = o.vdwOn;
  cutoffs->cutVdwOff = o.vdwOff;
  // The switching region must end inside the far region with the buffer included: vdwOff 10 and b
  // 0.1 need farCut to be at least 12.
  if ((1 + 2 * b) * o.vdwOff > o.farCut) {
    jobPrintf("\nEnd of 'VdW-switching region' region (%f VdW) is too large,\n", o.vdwOff);
    jobPrintf("or beginning of 'far' region (%f A) is too small\n", o.farCut);
    return 4;
  }
  double on = o.elecOn, off = o.elecOff;
  // Zero or negative means not given; bare FARELECT stores -1 to ask for this. Both ends then copy
  // the van der Waals region, and any FARELECT2 value is discarded.
  if (on <= 0) {
    on = o.vdwOn;
    off = o.vdwOff;
  } else if (on >= kNoCutoff && off < kNoCutoff) {
    // The end is given but not the start, so the start goes 4 before it, or 1 past vdwOff if that
    // is too early. With vdwOff 9, an end of 12 gives 8, which is moved to 10; an end of 10 leaves
    // no room and fails.
    on = off - 4;
    if (on <= o.vdwOff) {
      on = o.vdwOff + 1;
      if (on >= off) {
        jobPrintf("\nElectrostatic cuttoff (%f) range is too close to the VdW (%f)\n", off, o.vdwOff);
        return 4;
      }
    }
  } else if (on < kNoCutoff && off >= kNoCutoff) {
    // The start is given but not the end, so the region is made 4 wide. When both or neither reach
    // kNoCutoff, the pair is kept as given.
    off = on + 4;
  }
  // Stored back so that the options and the cut-offs agree on the derived region.
  o.elecOn = on;
  o.elecOff = off;
  cutoffs->cutElecOn = on;
  cutoffs->cutElecOff = off;
  // Catches a pair given in reverse, such as FARELECT=15 with FARELECT2=10, and a negative start
  // taken over from vdwOn.
  if (on < 0 || on > off) {
    jobPrintf("\nBeginning of the charge cuttof region (%f..%f) A) is invalid\n", on, off);
    return 4;
  }
  cutoffs->cutGridStep = o.gridStep;
  cutoffs->cutGridAlpha = o.gridAlpha;
  return 0;
}

// UPTOL scales the convergence tolerances; a simulation time gives dynamics its step count
// unless the cycles were given.
void finishTolerances(const Ctx& c, MmOptions& o) {
  // Applied after the whole line has been read, so UPTOL=10 makes the tolerances ten times looser
  // whether it stands before or after TOLE. The symmetry tolerance is not scaled.
  if (c.upTol > 0) {
    o.energyTol *= c.upTol;
    o.gradTol *= c.upTol;
    o.distTol *= c.upTol;
  }
  if ((*c.model & MOD_DYNAMICS) && c.simTime > 0 && *c.cycles < 0 && o.dynStep > 0) {
    // A time of 10 with a step of 0.5 gives 10 / 0.5 + 2 = 22 steps. The test on dynStep above
    // keeps this from dividing by zero.
    const double steps = c.simTime / o.dynStep + 2;
    // The limit is applied before the conversion, because casting a double beyond the int32 range
    // is undefined.
    const std::int32_t n = steps < INT32_MAX ? static_cast<std::int32_t>(steps) : INT32_MAX;
    *c.cycles = n;
    o.maxOptCycles = n;
  }
}

}  // namespace

// Reads the words one by one, lets the first matching row act on each, then checks the cut-offs
// and completes the tolerances. Returns 0 or 4. Options are written as the words are read, so
// after a 4 the earlier words of the line have already changed opts and the flags.
std::int32_t readKeys(const char* line, MmOptions* opts, std::uint32_t* runFlags, std::uint32_t* modelFlags,
                      MmCutoffs* cutoffs, double* initialEnergy, std::int32_t* cyclesOut,
                      std::vector<char>* hintList, std::int32_t* hintCount, std::int32_t* hintCapacity,
                      MmMolecule* molecule) {
  std::int32_t localCycles = 0;
  Ctx c{};
  c.o = opts;
  c.run = runFlags;
  c.model = modelFlags;
  c.initialEnergy = initialEnergy;
  // The handlers write the count without a null test, so a caller that does not want it gets a
  // local in its place.
  c.cycles = cyclesOut ? cyclesOut : &localCycles;
  c.hintList = hintList;
  c.hintCount = hintCount;
  c.hintCapacity = hintCapacity;
  c.mol = molecule;
  // A null line is read as an empty one: no words, but the cut-offs are still checked and filled
  // in.
  c.lineStart = line ? line : "";
  c.upTol = 0;
  c.simTime = 0;
  c.spinResult = 0;

  char token[kTokenMax];
  char value[kTokenMax];
  bool failed = false;
  const char* pos = c.lineStart;
  while (pos && *pos) {
    // The word's first character, found before the tokeniser moves on; echoKeys needs it to know
    // where the text already read ends.
    const char* tokenStart = pos;
    while (*tokenStart && std::isspace(static_cast<unsigned char>(*tokenStart))) ++tokenStart;
    const char* next = nextKeyToken(pos, token, value, kTokenMax);
    if (!next || token[0] == 0) break;
    pos = next;
    const char* t = token;
    // "MM:OPT" is read as OPT, and directives may carry the prefix too. A lone "MM:" is kept as it
    // is and looked up like any word.
    if (std::strncmp(t, "MM:", 3) == 0 && std::strlen(t) > 3) t += 3;
    // Comes before the table lookup and may move pos past a comment or to a tag, so the next round
    // starts from the new place.
    const Directive directive = readDirective(c, t, pos);
    if (directive == Directive::kStop) break;
    if (directive == Directive::kNext) continue;

    c.token = t;
    const char* eq = std::strchr(t, '=');
    // Handlers whose pattern demands '=' can still meet an empty value; the number readers turn it
    // into an invalid option.
    c.hasValue = eq && value[0];
    c.value = value;
    c.tokenStart = tokenStart;

    const Row* row = findRow(t);
    // Stays true for a word without a row that NOBADKEYWORDS lets through, so it is recorded as
    // well. That flag has to be set before the unknown word is read.
    bool recorded = true;
    if (row) {
      const Outcome outcome = row->apply(c);
      if (outcome == kInvalidValue) {
        jobPrintf("\n Invalid option for '%s'\n", t);
        return 4;
      }
      if (outcome == kReject) {
        failed = true;
        break;
      }
      // Jumps over the echo and the record below, so an ignored SOLVENT leaves no trace in
      // keywordText.
      if (outcome == kSkip) continue;
      recorded = row->recorded;
    } else if (!(*runFlags & RUN_NOBADKEYWORDS)) {
      jobPrintf("\nInvalid QUORVEL Mechanics option: %s\n", t);
      failed = true;
      break;
    }
    echoWord(c, "%s ", t);
    if (recorded) appendKeywordText(molecule, t);
  }
  // Ends the echoed line. It also runs after a rejected word, since the loop is left by break, but
  // not after an invalid value, which returns directly.
  if ((*runFlags & RUN_ECHOKEYS) && c.lineStart[0] && c.keywordsCounted > 0) jobPrintf("\n");
  if (failed || c.spinResult != 0) return 4;
  // Done after the last word because the distances depend on one another and may be given in any
  // order; a check at each word would refuse lines that end up consistent.
  if (checkCutoffs(*opts, cutoffs) != 0) return 4;
  finishTolerances(c, *opts);
  return 0;
}

// Answers 1 when the whole line is accepted, not just one word, and 0 otherwise. The handlers
// really run, so messages are printed and SPIN_AND_WATCH waits here as well.
std::int32_t isMMkeyword(const char* line) {
  // A throw-away molecule: nothing the line sets can reach a real one.
  MmMolecule scratch;
  // Must come before readKeys, whose final cut-off check works on these starting values as well as
  // on what the line sets.
  init_FF(&scratch);
  std::int32_t cycles = 0;
  std::vector<char> hints;
  std::int32_t count = 0, capacity = 0;
  const std::int32_t status = readKeys(line, &scratch.opts, &scratch.runFlags, &scratch.modelFlags, &scratch.cutoffs,
                                       &scratch.opts.initialEnergy, &cycles, &hints, &count, &capacity, &scratch);
  return status == 0 ? 1 : 0;
}

// Blocks until a signal, the stop file or the time limit ends the wait. Returns 0 to continue, 14
// for SIGUSR2 or too many TERM signals, or the first number in the stop file.
std::int32_t spin_and_watch(double seconds, std::int32_t maxTerm) {
  char stopFile[2048] = "FOO.err";
  std::int32_t length = 0;
  logicalFilePath("SPIN", stopFile, &length, -1, -1);
  const double start = elapsedTime();
  jobPrintf("\n\n");
  jobPrintf(" ************************************************\n");
  jobPrintf(" * Spinning process %d to test monitor.   \n", static_cast<int>(getpid()));
  jobPrintf(" * \n");
  jobPrintf(" * Will complete when \n");
  jobPrintf(" *  + the file '%s'\n", stopFile);
  jobPrintf(" *    is written with two integers on the \n");
  jobPrintf(" *    first line, or\n");
  if (seconds > 0) jobPrintf(" *  + after %.1f seconds have expired, or\n", seconds);
  jobPrintf(" *  + after %d TERM signals are caught, or \n", maxTerm);
  jobPrintf(" *  + after a SIGUSR1 signal (treated as continue) is caught, or\n");
  jobPrintf(" *  + after a SIGUSR2 signal (treated as an error) is caught.\n");
  jobPrintf(" * ");
  std::int32_t result = 0;
  std::int32_t terms = 0;
  for (bool stop = false; !stop;) {
    jobPrintf("\n * ");
    jobPrintf(".");
    // With half a second per poll, a dot appears about every 5 seconds and a new line starts after
    // about 300.
    for (int poll = 0; poll < 600 && !stop; ++poll) {
      if (poll > 0 && poll % 10 == 0) jobPrintf(".");
      const std::int32_t s = mmSoftKillSignal();
      if (s != 0) {
        const char* name = s == SIGTERM ? "SIGTERM" : s == SIGUSR1 ? "SIGUSR1" : s == SIGUSR2 ? "SIGUSR2" : "?";
        jobPrintf("\n * !!! Signal detected [%d] '%s' (%d)\n *", s, name, terms);
        jobPrintf(" ");
        // Cleared as soon as it is seen; otherwise the next poll would count the same signal again
        // and reach the TERM limit by itself.
        mm_clear_soft_kill_();
        if (s == SIGUSR1) {
          result = 0;
          stop = true;
          break;
        }
        if (s == SIGUSR2) {
          result = 14;
          stop = true;
          break;
        }
        // Any signal other than SIGUSR1 and SIGUSR2 counts as a TERM. With maxTerm 2 the first
        // makes terms 1 and the wait goes on, and the second returns 14.
        if (++terms >= maxTerm) {
          jobPrintf("!!! TERM limit exceeded returning\n");
          jobPrintf(" ************************************************\n\n\n");
          return 14;
        }
      }
      // A missing file is the normal case and simply means that the wait goes on.
      if (std::FILE* f = std::fopen(stopFile, "r")) {
        char text[134] = {};
        int first = 0, second = 0;
        // Two integers are required before the file counts, so an empty or half-written file is
        // left in place and read again at the next poll.
        const bool two = gFGETS(text, 133, f) && std::sscanf(text, "%d %d", &first, &second) == 2;
        std::fclose(f);
        if (two) {
          // Removed so that a later wait on the same path does not end at once on the old file.
          std::remove(stopFile);
          // The first number becomes the result, with 0 meaning continue; the second just has to
          // be there.
          if (first != 0) {
            jobPrintf("\n * !! Spinning Stopped !! Terminating\n");
            result = first;
          } else {
            jobPrintf("\n * !! Spinning Stopped !! \n");
          }
          stop = true;
          break;
        }
      }
      // Zero or negative seconds means no time limit. Running out of time is a normal end, and the
      // result stays 0.
      if (seconds > 0 && elapsedTime() - start > seconds) {
        jobPrintf("\n * !! Spinning Stopped (timer finished)!! \n");
        stop = true;
        break;
      }
      // Fifty hundredths is half a second, the longest a signal or the stop file normally goes
      // unnoticed.
      sleepHundredths(50);
    }
  }
  jobPrintf(" ************************************************\n\n\n");
  return result;
}

}  // namespace qv::mm
