// The declared deck words, every spelling the keyword lines know, each with what it does to the
// deck's settings: its aliases act through its row, and a word whose effect is none changes
// nothing (PARALLEL says why in a line).
#include "qv/io/keyword_registry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "option_parser.h"
#include "qv/common/job_dir.h"
#include "qv/common/job_stop.h"
#include "qv/common/messages.h"
#include "qv/io/deck_settings.h"

namespace qv::io {

using qv::common::jobPrintf;
using qv::common::jobStop;

namespace {

using keyopts::fail;
using keyopts::failWith;
using keyopts::freeLine;
using keyopts::Parser;

// The scfKind of HF and MP2: the multiplicity decides.
constexpr std::int32_t kKindByMultiplicity = 2;

// Makes a handler with the Parser& signature out of a settings member and a constant, so a row
// that only stores one value needs no function of its own. Value defaults to true for the plain
// switches; TESTMEMORY's row, for instance, stores -2 in scfAlgorithm.
template <auto Member, auto Value = true>
void set(Parser& p) {
  p.o.*Member = Value;
}

// Reads the electron window behind an MP2 word; no value counts as FC. With setNumGradient the
// window also decides the gradient: FC turns the numerical one on and FU turns it off again.
// Without it, numericalGradient stays as earlier words left it.
void mp2Window(Parser& p, const char* message, bool setNumGradient) {
  const std::string w = p.v();
  if (w.empty() || w == "FC") {
    p.o.allElectrons = false;
    if (setNumGradient) p.o.numericalGradient = true;
  } else if (w == "FU") {
    p.o.allElectrons = true;
    if (setNumGradient) p.o.numericalGradient = false;
  } else {
    failWith(message, p.value);
  }
}

// Shared body of MP2, RMP2 and UMP2, which differ in the SCF kind, the message and whether the
// window governs the gradient. It writes the same scfKind as HF, RHF, UHF and SCF=, so the last of
// these words in the deck decides.
void mp2Step(Parser& p, std::int32_t kind, const char* message, bool setNumGradient) {
  p.o.abelian = true;
  p.o.scfKind = kind;
  p.o.mp2Level = 1;
  mp2Window(p, message, setNumGradient);
}

// The member is optional, so a tolerance given as 0 stays distinct from one never given: TOLG=0
// stores an engaged 0.0, and only values below zero are turned away.
void optTolerance(Parser& p, std::optional<double> DeckSettings::*member) {
  const double x = p.vreal();
  if (x < 0.0) fail("\n  A negative value for an optimization convergence criterion has been specified\n\n");
  p.o.*member = x;
}

// Zero is let through here, unlike in optCycles. The convergence handler takes a maxCycles of 0 as
// not set and may replace it with -1.
void scfCycles(Parser& p) {
  const std::int32_t n = p.vint();
  if (n < 0) fail("\n  A negative value has been specified for the maximum number of SCF cycles\n\n");
  p.o.maxCycles = n;
}

// A deck can't give a negative limit through this word. The -1 that convergence stores for
// CONVERGE=0 is what leads to the negative case described in the OPTCYCLE row.
void optCycles(Parser& p) {
  const std::int32_t n = p.vint();
  if (n <= 0) fail("\n  A negative or zero number of optimization cycles has been specified\n\n");
  p.o.optCycles = n;
}

// NUMERICAL only ever switches the numerical gradient on; a plain OPT keeps what an earlier word
// such as RMP2 has set. The early return leaves jobType at the 1 that restart gave it.
void optimisation(Parser& p) {
  if (p.o.freqMode == 2) return;  // RESTART before OPT wins
  p.jobType = 3;
  if (p.vIs("NUMERICAL")) p.o.numericalGradient = true;
}

// A zero is not stored as a threshold: converge and convergeForm keep their values, and the cycle
// limits and the damping are changed instead.
void convergence(Parser& p) {
  const double x = p.vreal();
  if (x < 0.0) fail("\n  A negative value has been specified for the SCF convergence criterion\n\n");
  if (x == 0.0) {
    // Each of the three is filled only while it is still 0, so explicit values win: MAXCYCLE=80
    // CONVERGE=0 keeps 80 cycles, and in the reverse order scfCycles overwrites the -1 with 80.
    if (p.o.maxCycles == 0) p.o.maxCycles = -1;
    if (p.o.optCycles == 0) p.o.optCycles = -1;
    if (p.o.damping == 0.0) p.o.damping = 0.75;
  } else {
    // The form says how converge is to be read: 1 for the density change, 2 for the energy change
    // that the ENERGY word stores. Both words write both fields, so the pair stays consistent and
    // the later word wins.
    p.o.convergeForm = 1;
    p.o.converge = x;
  }
}

// Shares the converge field with convergence, but a zero here is a request for the tight default
// and not for lifted limits, so form and threshold are both set in every accepted case.
void energy(Parser& p) {
  const double x = p.vreal();
  if (x < 0.0) fail("\n  A negative value has been specified for the SCF convergence criterion\n\n");
  p.o.convergeForm = 2;
  // ENERGY=0 stores 1.0e-8 and ENERGY=1.0E-06 stores 1.0e-6; a zero threshold never reaches the
  // field from here.
  p.o.converge = x == 0.0 ? 1.0e-8 : x;
}

// Both ends of the range are accepted. The message carries the offending number, so it is printed
// directly and the job is stopped here, where the neighbouring handlers pass a fixed text to fail.
void damp(Parser& p) {
  const double x = p.vreal();
  if (x < 0.0 || x > 1.0) {
    jobPrintf("\n  An SCF damping factor of %4.2f is inappropriate\n\n", x);
    jobStop(1);
  }
  p.o.damping = x;
}

void units(Parser& p) {
  if (p.vIs("ANG")) {
    p.o.units = 0;
  } else if (p.vIs("AU")) {
    p.o.units = 1;
  } else {
    // The precision in %-8.8s cuts a long value to eight characters and pads a short one, which
    // keeps the line's layout fixed.
    jobPrintf("\n  Invalid units:%-8.8s  Only Angstroms (UNITS=ANG) or atomic units (UNITS=AU) acceptable\n\n",
              p.value.c_str());
    jobStop(1);  // coordinates in unknown units are no geometry
  }
}

// The name is padded with blanks to 15 characters: XBASIS becomes six letters and nine blanks.
// Code that compares basisName has to reckon with those blanks.
void namedBasis(Parser& p, const char* name) {
  p.basisName = name;
  p.basisName.resize(15, ' ');
}

// The run type is set whatever the value is. Only a positive n goes further: GRADIENT=2 selects
// the direct SCF (scfAlgorithm 1) and stores 2 in gradientFiles, while GRADIENT alone keeps the
// algorithm chosen by other words.
void gradientRun(Parser& p) {
  p.jobType = 2;
  const std::int32_t n = p.vint();
  if (n > 0) {
    p.o.scfAlgorithm = 1;
    p.o.gradientFiles = n;
  }
}

// The check is repeated here although optimisation has it too: that function's early return would
// not keep this one from going on to set transitionState, which restart has cleared.
void tsopt(Parser& p) {
  if (p.o.freqMode == 2) return;
  optimisation(p);
  p.o.transitionState = true;
}

// Without a value the run is central, as with CD, so a bare FREQ after FREQ=FD puts oneSided back
// to false.
void frequencyRun(Parser& p) {
  const std::string w = p.v();
  if (w.empty() || w == "CD") p.o.oneSided = false;
  else if (w == "FD") p.o.oneSided = true;
  else failWith("\n  Invalid FREQ option specified: %-5.5s\n\n", p.value);
  // The mode is raised only from 0, so the 2 of RESTART survives a FREQ that follows it. With FREQ
  // first, restart overwrites the 1, and either order ends at 2.
  if (p.o.freqMode == 0) p.o.freqMode = 1;
}

// READ and the four semiempirical names share code 4, the archive's orbitals. ALL sets a flag of
// its own and leaves guess alone, so it can be combined with a start chosen by another GUESS word.
void guess(Parser& p) {
  if (p.vIs("CORE")) p.o.guess = 1;
  else if (p.vIs("HUCKEL")) p.o.guess = 2;
  else if (p.vIs("SE") || p.vIs("AM1") || p.vIs("PM3") || p.vIs("MNDO") || p.v() == "READ") p.o.guess = 4;
  else if (p.vIs("ALL")) p.o.guessAll = true;
  else failWith("\n  Invalid guess option specified: %-20.20s\n\n", p.value);
}

// Every value ends in some code and none is an error. FD and CD share the number 4 and differ by
// its sign; READ and ARCH are the same request, 7.
void hessian(Parser& p) {
  // Tried in this order: READCART before the other READ forms.
  if (p.vIs("PARTIALREAD")) p.o.hessian = 1;
  else if (p.vIs("READCART")) p.o.hessian = 3;
  else if (p.vIs("READ")) p.o.hessian = 7;
  else if (p.vIs("FD")) p.o.hessian = 4;
  else if (p.vIs("CD")) p.o.hessian = -4;
  else if (p.vIs("UNIT")) p.o.hessian = 6;
  else if (p.vIs("ARCH")) p.o.hessian = 7;
  else {
    // A value that no branch above knows asks for the archive's Hessian like READ, but together
    // with a pre-optimisation, and preoptimize = 2 is what tells the two requests apart.
    p.o.hessian = 7;
    p.o.preoptimize = 2;
  }
}

void mode(Parser& p) {
  const std::int32_t n = p.vint();
  if (n <= 0)
    fail("\n  The number of the mode to be followed in a transition state optimization has been specified as zero or negative\n\n");
  p.o.mode = n;
}

// Zero is refused along with negative values, because an optimiser limited to steps of length zero
// could not move.
void maxStep(Parser& p) {
  const double x = p.vreal();
  if (x <= 0.0) fail("\n  A negative or zero step size for optimization has been specified\n\n");
  p.o.maxStep = x;
}

// The stored number is a gradient limit below which GDIIS steps are taken. ALL is therefore
// written as a limit so large that ordinary gradients lie under it, which spares a separate flag.
void gdiis(Parser& p) {
  if (p.vIs("ALL")) {
    p.o.gdiis = 100000.0;
  } else {
    const double x = p.vreal();
    if (x < 0.0) fail("\n  A negative GDIIS tolerance factor has been specified\n\n");
    p.o.gdiis = x;
  }
}

// Common part of LST and QST, kinds 1 and 2. Both also make the readGeometry setting of READGEOM,
// since a path needs a second geometry beside the deck's.
void interpolation(Parser& p, std::int32_t kind) {
  p.o.readGeometry = true;
  p.o.interpolation = kind;
}

// A number is judged only after parseWordInt has accepted the whole request, so n is not tested
// when the parse fails. PRINTLEV=2 and VERBOSE store the same level; PRINTLEV=5 is refused.
void printLevel(Parser& p) {
  std::int32_t n = 0;
  if (p.vIs("NORMAL")) p.o.printLevel = 1;
  else if (p.vIs("VERBOSE")) p.o.printLevel = 2;
  else if (parseWordInt(p.value, n) && n >= 0 && n <= 4) p.o.printLevel = n;
  else fail("\n  Invalid print level specified\n\n");
}

// Works like gdiis, with ALL stored as a very large density change that is met from the first
// cycle.
void diis(Parser& p) {
  if (p.vIs("ALL")) {
    p.o.diisStart = 1000000.0;
  } else {
    const double x = p.vreal();
    // A value of zero or below is not an error: the start point already in the settings is kept.
    if (x > 0.0) p.o.diisStart = x;
  }
}

// Zero has to be refused as well as negative values, because the gradient differences of a
// frequency run are divided by the displacement: 0.005 bohr to either side gives a divisor of
// 0.01.
void finiteDifference(Parser& p) {
  const double x = p.vreal();
  if (x <= 0.0) fail("\n  Invalid stepsize for finite-differences, terminating\n\n");
  p.o.displacement = x;
}

void step(Parser& p) {
  if (p.vIs("REDUCE")) p.o.stepKind = 1;
  else if (p.vIs("LINE")) p.o.stepKind = 2;
  else failWith("\n  Invalid STEP option specified: %-6.6s\n\n", p.value);
}

// The codes add up by spin: A is 1, B is 2 and AB is 3. MIX stores 4 in the same orbitalMix field,
// so a deck gets either a swap or a mix, whichever word comes last.
void exchange(Parser& p) {
  const std::string w = p.v();
  if (w.empty() || w == "A") p.o.orbitalMix = 1;
  else if (w == "B") p.o.orbitalMix = 2;
  else if (w == "AB") p.o.orbitalMix = 3;
  else {
    p.o.orbitalMix = 1;
    failWith("\n  Invalid EXCHANGE option specified: %-5.5s\n\n", p.value);
  }
}

// Undoes what an earlier OPT or TSOPT has set, and by freqMode 2 keeps later ones from setting it
// again, since optimisation and tsopt test for that value. The two words may therefore stand on
// either side of RESTART.
void restart(Parser& p) {
  p.o.freqMode = 2;
  p.jobType = 1;
  p.o.transitionState = false;
  p.o.numericalGradient = false;
}

// Any value other than the two methods, and so also a bare CONSTRAIN, is stored as 3 and is not an
// error.
void constrain(Parser& p) {
  if (p.vIs("LAGRANGE")) p.o.constrain = 1;
  else if (p.vIs("PENALTY")) p.o.constrain = 2;
  else p.o.constrain = 3;
}

// The limit is stored in bytes, and memoryGiven records that the deck named one, so that a given
// limit can be told from the default even where the numbers agree.
void memoryLimit(Parser& p) {
  const std::int32_t n = p.vint();
  if (n < 0) fail("\n  A negative value has been specified for the maximum memory use\n\n");
  // The shift by 20 turns megabytes into bytes: 15 gives 15728640. The cast has to come before the
  // shift, because 4096 MB is already 4294967296 bytes and does not fit into 32 bits.
  p.o.memoryBytes = static_cast<std::int64_t>(n) << 20;
  p.o.memoryGiven = true;
}

// Counted in words and not in megabytes as MEMORY= is. Zero is accepted and adds nothing.
void extraMemory(Parser& p) {
  const std::int32_t n = p.vint();
  if (n < 0) fail("\n  Invalid extra memory request\n\n");
  p.o.extraWords = n;
}

// A real value in (0, 1] (or [0, 1] when zero is allowed); else the named illegal-value line.
double unitFraction(Parser& p, bool zeroAllowed, const char* message) {
  const double x = p.vreal();
  // The flag moves only the lower bound: JKRATIO=0 passes, SYMTHRSH=0 stops the job, and 1 passes
  // for both. The message names the keyword but not the value, so it is a finished line without a
  // format.
  if ((zeroAllowed ? x < 0.0 : x <= 0.0) || x > 1.0) {
    freeLine(message);
    jobStop(1);
  }
  return x;
}

// Ends the job, so callers can use it as their last else without setting anything. The value is
// cut to 20 characters; with CORE the line takes 44 characters and its terminator, well within the
// 64 of the buffer, and snprintf would cut anything longer.
[[noreturn]] void illegalValue(const Parser& p, const char* keyword) {
  char line[64];
  std::snprintf(line, sizeof line, "Illegal value for %s= %-20.20s", keyword, p.value.c_str());
  freeLine(line);
  jobStop(1);
}

// Gives the same codes as RHF and UHF. Unlike HF it never stores kKindByMultiplicity, so SCF=
// always settles the kind explicitly.
void scfChoice(Parser& p) {
  if (p.vIs("UNRESTRICT")) p.o.scfKind = 1;
  else if (p.vIs("RESTRICT")) p.o.scfKind = 0;
  else illegalValue(p, "SCF");
}

// Changes the window alone; THAW also switches the numerical gradient off, which CORE=THAWED does
// not.
void coreChoice(Parser& p) {
  if (p.vIs("FROZEN")) p.o.allElectrons = false;
  else if (p.vIs("THAWED")) p.o.allElectrons = true;
  else illegalValue(p, "CORE");
}

// The codes are made for the formula in chkmult, 2 * mstate + 2 plus 1 or 2 by the parity of the
// electron count. DEFAULT, -1, gives a singlet for an even count and a doublet for an odd one.
void mstate(Parser& p) {
  if (p.vIs("DEFAULT")) p.o.mstate = -1;
  else if (p.vIs("FIRST")) p.o.mstate = -2;
  else {
    freeLine("Bad value for MSTATE keyword");
    // The job does not stop here. The value is picked to fail later: for an even count chkmult
    // gets -24690 + 2 + 1 = -24687, which is below 1 and is refused as a multiplicity.
    p.o.mstate = -12345;
  }
}

void mp2Plain(Parser& p) { mp2Step(p, kKindByMultiplicity, "\n  Invalid MP2 window specified: %-5.5s\n\n", false); }
// Passes true for setNumGradient, as does UMP2, so that a frozen-core window brings the numerical
// gradient with it; plain MP2 passes false.
void mp2Restricted(Parser& p) { mp2Step(p, 0, "\n  Invalid RMP2 window specified: %-5.5s\n\n", true); }
void mp2Unrestricted(Parser& p) { mp2Step(p, 1, "\n  Invalid UMP2 window specified: %-5.5s\n\n", true); }
// Level 2 replaces the 1 that mp2Step stores. The window and the SCF kind are left to the other
// words.
void mp2Densities(Parser& p) {
  p.o.mp2Level = 2;
  p.o.mp2Densities = true;
}
// Has the effect of the FU window in RMP2 and UMP2, but without asking for MP2: mp2Level is not
// touched.
void thaw(Parser& p) {
  p.o.allElectrons = true;
  p.o.numericalGradient = false;
}
// Chooses the same algorithm as INCORE. Any other value leaves scfAlgorithm as it was.
void fastHf(Parser& p) {
  if (p.v().empty() || p.vIs("NO") || p.vIs("INCORE")) p.o.scfAlgorithm = 0;
}
// Symmetry has to go with the fixed frame, since finding and using symmetry elements goes along
// with reorienting the molecule.
void noMove(Parser& p) {
  p.o.fixedFrame = true;
  p.o.noSymmetry = true;
}
// Symmetry is given up because symmetric images of a free atom may be atoms that are held fixed.
void partial(Parser& p) {
  p.o.partial = true;
  p.o.noSymmetry = true;
}
// Makes the settings of READGEOM and HESS=READ in one word; unlike the fallback in hessian it does
// not set preoptimize.
void preopt(Parser& p) {
  p.o.readGeometry = true;
  p.o.hessian = 7;
}
// The keyword asked for a parallel run; the Fock build is threaded whatever it says.
void parallel(Parser&) { freeLine("PARALLEL: the Fock build runs on OMP_NUM_THREADS threads, every core when unset"); }
// A table row holds a function that takes only the Parser, while optTolerance needs the member
// too. The template parameter binds the member at compile time, one handler for each tolerance.
template <std::optional<double> DeckSettings::*Member>
void tolerance(Parser& p) {
  optTolerance(p, Member);
}
void lst(Parser& p) { interpolation(p, 1); }
void qst(Parser& p) { interpolation(p, 2); }
// Zero is allowed because a Fock build without exchange is a meaningful request, whereas a
// symmetry search with no tolerance at all is refused in symmetryTolerance.
void jkRatio(Parser& p) { p.o.jkRatio = unitFraction(p, true, "Illegal value for JKRATIO"); }
void symmetryTolerance(Parser& p) { p.o.symmetryTolerance = unitFraction(p, false, "Illegal value for SYMTHRSH"); }
// No range check, because negative numbers have a meaning of their own, as the QMMM row explains.
void qmmmMode(Parser& p) { p.o.qmmm = p.vint(); }
void availRam(Parser& p) { p.o.availRam = p.vint(); }
// Acts on the job directory's flag and not on the deck settings, so its effect does not show in
// DeckSettings.
void keepWorkFiles(Parser&) { qv::common::setKeepFilesFlag(); }
void xbasis(Parser& p) { namedBasis(p, "XBASIS"); }
void abasis(Parser& p) { namedBasis(p, "ABASIS"); }
// SECON and MMOK share one field, with 1 for the one and 2 for the other, so 3 stands for both
// given once.
void secon(Parser& p) { p.o.secon += 1; }
void mmok(Parser& p) { p.o.secon += 2; }
// Job type 1 is an energy run, the same value restart falls back to; 2 is a gradient run and 3 an
// optimisation.
void sopt(Parser& p) { p.jobType = 1; }

using enum KeywordStage;
using enum KeywordType;
using enum KeywordEffect;

// Each row gives name, stage, value type, effect, handler, default, aliases and reference text.
// Lookup is exact and takes the first row that fits, so a spelling may stand only once among all
// names and aliases. A row without a handler has the effect none; PARALLEL has a handler but
// changes no setting. Defaults are text because some, such as 3N+20 or READ, are meant for the
// reference and not as numbers.
constexpr Keyword kKeywords[] = {
    // SCF
    {"HF", scf, flag, option, set<&DeckSettings::scfKind, kKindByMultiplicity>, "HF", {}, "restricted or unrestricted by the multiplicity"},
    {"UHF", scf, flag, option, set<&DeckSettings::scfKind, 1>, "", {"UNRESTRICT"}, "unrestricted SCF"},
    {"MAXCYCLE",
     scf,
     integer,
     option,
     scfCycles,
     "50",
     {"SCFCYCLES", "SCFCYCLE"},
     "SCF cycle limit; 0 gives 50, a negative value twice the larger of 50 and the occupied orbitals"},
    {"CONVERGE",
     scf,
     real,
     option,
     convergence,
     "5.0E-06",
     {},
     "SCF threshold on the RMS density change (the gradient value also with MP2DEN, the MP2 value for an "
     "MP2 without it, the frequencies value for the displaced points of an HF frequency job, the optimiser "
     "value the tightest an optimisation converges its geometries to); 0 lifts the cycle limits and damps at 0.75"},
    {"DAMP",
     scf,
     real,
     option,
     damp,
     "0.5",
     {},
     "density damping factor, 0 to 1; without it no damping but under GUESS=CORE (at the default)"},
    {"NODAMP", scf, flag, option, set<&DeckSettings::noDamping>, "", {}, "no density damping"},
    {"GUESS",
     scf,
     choice,
     option,
     guess,
     "READ",
     {},
     "start orbitals: CORE, HUCKEL, READ (the archive; SE, AM1, PM3, MNDO likewise); ALL: every SCF "
     "makes its own"},
    {"NODIIS", scf, flag, option, set<&DeckSettings::noDiis>, "", {}, "no DIIS extrapolation"},
    {"ABEL", scf, flag, option, set<&DeckSettings::abelian>, "", {}, "symmetrise over the abelian subgroup only"},
    {"ENERGY",
     scf,
     real,
     option,
     energy,
     "",
     {},
     "SCF threshold on the energy change in hartree instead (0 gives 1.0E-08)"},
    {"RHF", scf, flag, option, set<&DeckSettings::scfKind, 0>, "", {}, "restricted SCF"},
    {"DIRECT",
     scf,
     flag,
     option,
     set<&DeckSettings::scfAlgorithm, 1>,
     "",
     {"DIRECTSCF"},
     "integrals recomputed every cycle; what runs when no other SCF variant is asked for"},
    {"DIIS",
     scf,
     real,
     option,
     diis,
     "1.0",
     {},
     "RMS density change at which DIIS starts; ALL: from the first cycle"},
    {"MIX", scf, flag, option, set<&DeckSettings::orbitalMix, 4>, "", {}, "mix the frontier orbitals after the guess"},
    {"EXCHANGE",
     scf,
     choice,
     option,
     exchange,
     "A",
     {},
     "swap frontier orbitals after the guess: A, B or AB spin"},
    {"INCORE",
     scf,
     flag,
     option,
     set<&DeckSettings::scfAlgorithm, 0>,
     "",
     {"INMEMORY"},
     "every integral stored once in memory"},
    {"TESTMEMORY",
     scf,
     flag,
     option,
     set<&DeckSettings::scfAlgorithm, -2>,
     "",
     {},
     "report the memory of the stored-integral SCF"},
    {"JKRATIO",
     scf,
     real,
     option,
     jkRatio,
     "1.0",
     {},
     "weight of the exchange part of the Fock build, 0 to 1"},
    {"SCF", scf, choice, option, scfChoice, "", {}, "RESTRICT or UNRESTRICT"},
    {"SCFTOLERANCE",
     scf,
     real,
     none,
     nullptr,
     "",
     {},
     "accepted; no effect (CONVERGE= and ENERGY= set the threshold)"},
    {"HYBRIDSCF",
     scf,
     flag,
     option,
     set<&DeckSettings::scfAlgorithm, 2>,
     "",
     {},
     "single-precision stored integrals first, then direct cycles"},
    {"MSTATE",
     scf,
     choice,
     option,
     mstate,
     "",
     {},
     "DEFAULT: the lowest spin state of the electron count; any other value stops the job"},
    {"FASTHF", scf, choice, option, fastHf, "", {}, "no value, NO or INCORE: the in-core SCF"},
    // Optimiser
    {"OPT",
     optimiser,
     choice,
     runType,
     optimisation,
     "",
     {},
     "optimise the geometry; NUMERICAL: from energy differences"},
    {"TSOPT", optimiser, flag, option, tsopt, "", {}, "optimise to a transition state"},
    {"OPTCYCLE",
     optimiser,
     integer,
     option,
     optCycles,
     "3N+20",
     {"OPTCYCLES", "GEOMETRYCYCL"},
     "optimisation cycle limit, N atoms (9N for TSOPT, three times either when negative)"},
    {"TOLG",
     optimiser,
     real,
     option,
     tolerance<&DeckSettings::tolg>,
     "3.0E-04",
     {"GRADIENTTOLE"},
     "largest gradient component at convergence"},
    {"TOLBOND",
     optimiser,
     real,
     option,
     tolerance<&DeckSettings::tolbond>,
     "3.0E-04",
     {"DISTANCETOLE"},
     "largest step at convergence"},
    {"TOLANG", optimiser, real, option, tolerance<&DeckSettings::tolang>, "", {}, "accepted; no stage reads it"},
    {"TOLDIH", optimiser, real, option, tolerance<&DeckSettings::toldih>, "", {}, "accepted; no stage reads it"},
    {"HESS",
     optimiser,
     choice,
     option,
     hessian,
     "",
     {},
     "start Hessian: READ or ARCH the archive's, UNIT a unit matrix; FD and CD print \"Warning! Partial hessian "
     "calculation not implemented\" and keep the diagonal guess, PARTIALREAD and READCART print a like warning and "
     "keep it too; any other value: the archive's after a pre-optimisation"},
    {"MODE",
     optimiser,
     integer,
     option,
     mode,
     "",
     {},
     "the Hessian mode a transition-state search follows"},
    {"MAXSTEP", optimiser, real, option, maxStep, "0.3", {}, "largest step"},
    {"GDIIS", optimiser, real, option, gdiis, "0.1", {}, "GDIIS steps below this gradient; ALL: always"},
    {"NOARC", optimiser, flag, option, set<&DeckSettings::archiveMode, 0>, "", {}, "no archive of the optimisation cycles"},
    {"OPTLOG", optimiser, flag, option, set<&DeckSettings::archiveMode, 2>, "", {}, "the archive also logs every cycle"},
    {"LST",
     optimiser,
     flag,
     option,
     lst,
     "",
     {},
     "a linear synchronous transit path; not available, the job fails"},
    {"QST",
     optimiser,
     flag,
     option,
     qst,
     "",
     {},
     "a quadratic synchronous transit path; not available, the job fails"},
    {"PARTIAL", optimiser, flag, option, partial, "", {}, "move the atoms left free only (no symmetry)"},
    {"ACCEPT", optimiser, flag, option, set<&DeckSettings::accept>, "", {}, "accepted; no stage reads it"},
    {"STEP",
     optimiser,
     choice,
     option,
     step,
     "",
     {},
     "a step that raises the energy: REDUCE or LINE search"},
    {"EIGMIN", optimiser, real, option, tolerance<&DeckSettings::eigmin>, "1.0E-04", {}, "smallest Hessian eigenvalue kept"},
    {"PREOPT",
     optimiser,
     flag,
     option,
     preopt,
     "",
     {"FINDBEST"},
     "start from a pre-optimised geometry and its Hessian"},
    {"CONSTRAIN",
     optimiser,
     choice,
     option,
     constrain,
     "",
     {},
     "constrained optimisation: LAGRANGE or PENALTY"},
    {"NOSUFF",
     optimiser,
     flag,
     option,
     set<&DeckSettings::noSufficient>,
     "",
     {},
     "no sufficient convergence (two of the three tests met for three cycles)"},
    // Frequencies
    {"FREQ",
     frequencies,
     choice,
     option,
     frequencyRun,
     "",
     {"VIB"},
     "numerical frequencies from gradient differences: CD (central, what runs without a value; the modes "
     "below 50 cm-1 again from five-point differences along each) or FD (one-sided)"},
    {"FD",
     frequencies,
     real,
     option,
     finiteDifference,
     "0.005",
     {},
     "displacement in bohr (half the default for FREQ=FD)"},
    {"RESTART",
     frequencies,
     flag,
     option,
     restart,
     "",
     {},
     "continue the numerical frequencies of the previous archive's checkpoint (an energy run otherwise)"},
    // MP2
    {"MP2",
     mp2,
     choice,
     option,
     mp2Plain,
     "",
     {},
     "MP2 after the SCF, restricted or unrestricted by the multiplicity: FC (frozen core, what runs without "
     "a value) "
     "or FU (all electrons)"},
    {"UMP2",
     mp2,
     choice,
     option,
     mp2Unrestricted,
     "",
     {},
     "unrestricted MP2, FC or FU; FC takes its gradient from energy differences"},
    {"THAW", mp2, flag, option, thaw, "", {}, "every electron correlated, the gradient analytic"},
    {"MP2DEN", mp2, flag, option, mp2Densities, "", {}, "MP2 with its densities (the in-core MP2)"},
    {"RMP2",
     mp2,
     choice,
     option,
     mp2Restricted,
     "",
     {},
     "restricted MP2, FC or FU; FC takes its gradient from energy differences"},
    {"CORE", mp2, choice, option, coreChoice, "FROZEN", {}, "FROZEN or THAWED core electrons in MP2"},
    // QM/MM
    {"QMATOMS",
     qmmm,
     integer,
     none,
     nullptr,
     "",
     {},
     "atoms of the quantum region, the first of the input (taken by the QM/MM set-up)"},
    {"QMMM",
     qmmm,
     integer,
     option,
     qmmmMode,
     "",
     {},
     "QM/MM run: 1 single point, 2 optimisation of the surroundings, 3 the set-up's own keys, above 3 "
     "dynamics of n - 3 "
     "passes, negative -n alternating optimisations of max(n, 4) - 3 passes"},
    // Memory
    {"SMALLMEM",
     memory,
     flag,
     option,
     set<&DeckSettings::smallMemory>,
     "",
     {},
     "accepted; every job runs the small-memory layout"},
    {"MEMORY",
     memory,
     integer,
     memoryBytes,
     memoryLimit,
     "15",
     {},
     "memory in MB: the MP2 step's byte limit (the work memory comes from the job memory limit)"},
    {"EXTRAMEM", memory, integer, option, extraMemory, "", {}, "words added to the work-memory estimate"},
    {"MEMOVERRIDE",
     memory,
     flag,
     option,
     set<&DeckSettings::roomForMore>,
     "",
     {},
     "room for twice the shells and functions, three times the primitives"},
    {"AVAILRAM",
     memory,
     integer,
     option,
     availRam,
     "",
     {},
     "work memory in words instead of the job memory limit (the JobMaxMemoryMB preference, by default a "
     "quarter of the physical memory, 96 to 16383 MB)"},
    {"SMALLMEMORY", memory, flag, none, nullptr, "", {}, "accepted; no effect"},
    // Archive and files
    {"READGEOM",
     archive,
     flag,
     option,
     set<&DeckSettings::readGeometry>,
     "",
     {},
     "geometry and orbitals from the previous archive"},
    {"SAVEFILES", archive, flag, keepFiles, keepWorkFiles, "", {}, "keep the job's work files"},
    {"NO_PROPARC", archive, flag, none, nullptr, "", {}, "accepted; no effect"},
    {"SKIPPROP", archive, flag, none, nullptr, "", {}, "accepted; no effect"},
    // Symmetry
    {"NOSYMTRY", symmetry, flag, option, set<&DeckSettings::noSymmetry>, "", {}, "no symmetry"},
    {"NOMOVE", symmetry, flag, option, noMove, "", {}, "keep the input frame, without symmetry"},
    {"TIDYSYM",
     symmetry,
     flag,
     option,
     set<&DeckSettings::tidySymmetry>,
     "",
     {},
     "symmetrise the geometry even without the use of symmetry"},
    {"SYMTHRSH",
     symmetry,
     real,
     option,
     symmetryTolerance,
     "1.0E-05",
     {},
     "tolerance of the symmetry search, above 0 to 1"},
    {"KEEPSYM", symmetry, flag, option, set<&DeckSettings::keepSymmetry>, "", {}, "accepted; no stage reads it"},
    // Basis
    {"XBASIS", basis, flag, basisName, xbasis, "", {}, "the basis of the job directory's basis file"},
    {"PURED", basis, flag, option, set<&DeckSettings::pureD>, "", {}, "five pure d functions instead of six Cartesian ones"},
    {"SONLY", basis, flag, option, set<&DeckSettings::sOnly>, "", {}, "the s shells of the named basis only"},
    {"ABASIS", basis, flag, basisName, abasis, "", {}, "the basis of the previous archive"},
    // The run as a whole
    {"UNITS", job, choice, option, units, "ANG", {}, "coordinates in ANG (angstrom) or AU (bohr)"},
    {"GRADIENT",
     job,
     integer,
     runType,
     gradientRun,
     "",
     {},
     "a gradient run; GRADIENT=n (n > 0): direct SCF, the gradient also written to files in the input "
     "orientation, and for n = 2 from the archive's orbitals without an SCF"},
    {"PRINTMO", job, flag, option, set<&DeckSettings::printOrbitals>, "", {}, "print the orbitals"},
    {"CHECK", job, flag, option, set<&DeckSettings::checkOnly>, "", {}, "read and check the input, then stop before the SCF"},
    {"PRINTLEV",
     job,
     choice,
     option,
     printLevel,
     "NORMAL",
     {},
     "print level: NORMAL (1), VERBOSE (2) or 0 to 4"},
    {"SECON", job, flag, option, secon, "", {}, "accepted; no stage reads it"},
    {"MMOK", job, flag, option, mmok, "", {}, "accepted; no stage reads it"},
    {"C",
     job,
     flag,
     none,
     nullptr,
     "",
     {},
     "as the first word of a keyword line: the keywords go on to the next line"},
    {"PARALLEL",
     job,
     flag,
     none,
     parallel,
     "",
     {},
     "says that the Fock build runs on OMP_NUM_THREADS threads, every core when unset"},
    {"PRINTCOORDS",
     job,
     flag,
     option,
     set<&DeckSettings::printCoordinates>,
     "",
     {},
     "print the coordinates at the start and the end"},
    {"DUMPINPUT", job, flag, none, nullptr, "", {}, "accepted; no effect"},
    {"QUORVEL", job, flag, none, nullptr, "", {}, "accepted; no effect"},
    {"RERUN", job, flag, none, nullptr, "", {}, "accepted; no effect"},
    {"USEINCORE<", job, flag, none, nullptr, "", {}, "accepted; no effect"},
    {"SOPT", job, flag, runType, sopt, "SOPT", {}, "a single-point energy"},
    {"SMALLMOLECUL", job, flag, none, nullptr, "", {}, "accepted; no effect"},
    {"IGNORE_WARN", job, flag, option, set<&DeckSettings::ignoreWarnings>, "", {}, "accepted; no stage reads it"},
    {"NMR", job, flag, none, nullptr, "", {}, "accepted; no effect"},
    {"EXECUTE", job, flag, none, nullptr, "", {}, "accepted; no effect"},
};

// Defaults a stage gives a word in place of its own when the deck gives neither CONVERGE= nor
// ENERGY=: the SCF of a gradient converges to 1e-7, the SCF before an MP2 energy to 1e-8 (at 5e-6
// E(MP2) can be 1e-7 off), the SCFs of a frequency job's displaced points to 1e-9 (its Hessian
// divides their gradients' differences by 0.01 bohr: at 1e-7 that noise took the methyl torsion of
// a 40-atom molecule to 15 cm-1, and its other modes below 40 cm-1 off by up to 2.4); and
// the optimiser's floor, the tightest threshold an optimisation's geometries are converged to, is 1e-8.
struct StageDefault {
  // Has to be the main name of a row: the lookups compare it with equality and do not go through
  // the aliases.
  std::string_view name;
  // The stage that uses the value, which need not be the stage of the keyword's own row: CONVERGE
  // is listed under scf.
  KeywordStage stage;
  // Kept as text so that keywordReference prints it as written, while keywordDefault converts the
  // same text to a number.
  std::string_view value;
};
// There is no scf entry, so asking for that stage falls back to the row's own 5.0E-06. The names
// in the table are also picked up by keywordReference, which keeps the printed defaults in step
// with those in use.
constexpr StageDefault kStageDefaults[] = {
    {"CONVERGE", gradient, "1.0E-07"},
    {"CONVERGE", mp2, "1.0E-08"},
    {"CONVERGE", frequencies, "1.0E-09"},
    {"CONVERGE", optimiser, "1.0E-08"},
};

// The copy into a string is needed because strtod reads up to a terminator, which a string_view
// doesn't promise. Empty text and words that are no number give 0.0.
double number(std::string_view text) { return std::strtod(std::string(text).c_str(), nullptr); }

}  // namespace

// The span looks at a table with static storage, so it and pointers to its rows stay valid for the
// whole run.
std::span<const Keyword> keywordRegistry() { return kKeywords; }

// Sets only the fields whose starting value is not the one DeckSettings gives itself. The keyword
// handlers then write over this start.
DeckSettings declaredDefaults() {
  DeckSettings s;
  s.scfKind = kKindByMultiplicity;
  // Minus one stands for no SCF variant asked for. Zero can't serve, because it is the code INCORE
  // stores.
  s.scfAlgorithm = -1;
  s.printLevel = 1;
  // The middle value, a plain archive: NOARC lowers it to 0 and OPTLOG raises it to 2.
  s.archiveMode = 1;
  return s;
}

// Finds a row by its name or one of its aliases and returns a pointer into the static table, which
// the caller must not free, or nullptr for an unknown word. The comparison is exact, so letter
// case and cut spellings such as GEOMETRYCYCL count as they stand.
const Keyword* findKeyword(std::string_view spelling) {
  // Alias lists may hold empty entries, which keywordReference skips as well; without this test an
  // empty spelling could match such an entry and return an unrelated row.
  if (spelling.empty()) return nullptr;
  for (const Keyword& k : kKeywords)
    if (k.name == spelling || std::find(k.aliases.begin(), k.aliases.end(), spelling) != k.aliases.end())
      return &k;
  return nullptr;
}

// The switch has no default label, so a compiler that warns about unhandled enumerators points
// here when a stage is added. The empty text is reached only by a value outside those listed.
std::string_view stageName(KeywordStage stage) {
  switch (stage) {
    case KeywordStage::scf: return "SCF";
    case KeywordStage::gradient: return "gradient";
    case KeywordStage::optimiser: return "optimiser";
    case KeywordStage::frequencies: return "frequencies";
    case KeywordStage::mp2: return "MP2";
    case KeywordStage::qmmm: return "QM/MM";
    case KeywordStage::memory: return "memory";
    case KeywordStage::archive: return "archive";
    case KeywordStage::symmetry: return "symmetry";
    case KeywordStage::basis: return "basis";
    case KeywordStage::job: return "job";
  }
  return "";
}

// Built like stageName: a new type needs a case here, or its column in the reference stays empty.
std::string_view typeName(KeywordType type) {
  switch (type) {
    case KeywordType::flag: return "flag";
    case KeywordType::integer: return "integer";
    case KeywordType::real: return "real";
    case KeywordType::choice: return "choice";
  }
  return "";
}

// Looks at main names only: MAXCYCLE gives 50, its alias SCFCYCLES gives 0. An unknown name and a
// row without a numeric default give 0 too, so the caller can't tell these cases apart.
double keywordDefault(std::string_view name) {
  for (const Keyword& k : kKeywords)
    if (k.name == name) return number(k.defaultValue);
  return 0.0;
}

// A stage's own entry comes first, then the row's default: CONVERGE gives 1.0e-8 for mp2 and
// 5.0e-6 for scf, which has no entry.
double keywordDefault(std::string_view name, KeywordStage stage) {
  for (const StageDefault& d : kStageDefaults)
    if (d.name == name && d.stage == stage) return number(d.value);
  return keywordDefault(name);
}

// Builds a Markdown table in the order of the rows. The cells are not escaped, so a vertical bar
// in a reference text would split its row into extra columns.
std::string keywordReference() {
  std::string out = "| word | stage | type | default | aliases | what it does |\n|---|---|---|---|---|---|\n";
  for (const Keyword& k : kKeywords) {
    std::string aliases;
    // The separator is added only once something is in the list, so MAXCYCLE shows "SCFCYCLES,
    // SCFCYCLE" and a word without aliases an empty cell.
    for (std::string_view a : k.aliases)
      if (!a.empty()) aliases += (aliases.empty() ? "" : ", ") + std::string(a);
    std::string value(k.defaultValue);
    // Stage defaults are appended to the row's own, so the cell of CONVERGE starts with 5.0E-06
    // (gradient: 1.0E-07) (MP2: 1.0E-08) and goes on with the other stages.
    for (const StageDefault& d : kStageDefaults)
      if (d.name == k.name)
        value += " (" + std::string(stageName(d.stage)) + ": " + std::string(d.value) + ")";
    out += "| " + std::string(k.name) + " | " + std::string(stageName(k.stage)) + " | " +
           std::string(typeName(k.type)) + " | " + value + " | " + aliases + " | " + std::string(k.doc) +
           " |\n";
  }
  return out;
}

}  // namespace qv::io
