// The declared deck words, every spelling of the option table. A word's effect on the job options
// stays its handler in option_keywords.cpp, under the name given here; its aliases have no handler
// of their own, and a word whose effect is none changes nothing (PARALLEL says why in a line).
#include "qv/io/keyword_registry.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "qv/io/job_options.h"

namespace qv::io {

namespace {

using enum KeywordStage;
using enum KeywordType;
using enum KeywordEffect;

const Keyword kKeywords[] = {
    // SCF
    {"HF", scf, flag, option, opt::scfKind, "HF", {}, "restricted or unrestricted by the multiplicity"},
    {"UHF", scf, flag, option, opt::scfKind, "", {"UNRESTRICT"}, "unrestricted SCF"},
    {"MAXCYCLE",
     scf,
     integer,
     option,
     opt::MAXCYCLE,
     "50",
     {"SCFCYCLES", "SCFCYCLE"},
     "SCF cycle limit; 0 gives 50, a negative value twice the larger of 50 and the occupied orbitals"},
    {"CONVERGE",
     scf,
     real,
     option,
     opt::converge,
     "5.0E-06",
     {},
     "SCF threshold on the RMS density change (the gradient value also with MP2DEN, the MP2 value for an "
     "MP2 without it, the frequencies value for the displaced points of an HF frequency job); 0 lifts the "
     "cycle limits and damps at 0.75"},
    {"DAMP",
     scf,
     real,
     option,
     opt::DAMP,
     "0.5",
     {},
     "density damping factor, 0 to 1; without it no damping but under GUESS=CORE (at the default)"},
    {"NODAMP", scf, flag, option, opt::NODAMP, "", {}, "no density damping"},
    {"GUESS",
     scf,
     choice,
     option,
     opt::GUESS,
     "READ",
     {},
     "start orbitals: CORE, HUCKEL, READ (the archive; SE, AM1, PM3, MNDO likewise); ALL: every SCF "
     "makes its own"},
    {"NODIIS", scf, flag, option, opt::NODIIS, "", {}, "no DIIS extrapolation"},
    {"ABEL", scf, flag, option, opt::ABEL, "", {}, "symmetrise over the abelian subgroup only"},
    {"ENERGY",
     scf,
     real,
     option,
     opt::converge,
     "",
     {},
     "SCF threshold on the energy change in hartree instead (0 gives 1.0E-08)"},
    {"RHF", scf, flag, option, opt::scfKind, "", {}, "restricted SCF"},
    {"DIRECT",
     scf,
     flag,
     option,
     opt::scfAlgorithm,
     "",
     {"DIRECTSCF"},
     "integrals recomputed every cycle; what runs when no other SCF variant is asked for"},
    {"DIIS",
     scf,
     real,
     option,
     opt::DIIS,
     "1.0",
     {},
     "RMS density change at which DIIS starts; ALL: from the first cycle"},
    {"MIX", scf, flag, option, opt::EXCHANGE, "", {}, "mix the frontier orbitals after the guess"},
    {"EXCHANGE",
     scf,
     choice,
     option,
     opt::EXCHANGE,
     "A",
     {},
     "swap frontier orbitals after the guess: A, B or AB spin"},
    {"INCORE",
     scf,
     flag,
     option,
     opt::scfAlgorithm,
     "",
     {"INMEMORY"},
     "every integral stored once in memory"},
    {"TESTMEMORY",
     scf,
     flag,
     option,
     opt::scfAlgorithm,
     "",
     {},
     "report the memory of the stored-integral SCF"},
    {"JKRATIO",
     scf,
     real,
     option,
     opt::JKRATIO,
     "1.0",
     {},
     "weight of the exchange part of the Fock build, 0 to 1"},
    {"SCF", scf, choice, option, opt::scfKind, "", {}, "RESTRICT or UNRESTRICT"},
    {"SCFTOLERANCE",
     scf,
     real,
     none,
     0,
     "",
     {},
     "accepted; no effect (CONVERGE= and ENERGY= set the threshold)"},
    {"HYBRIDSCF",
     scf,
     flag,
     option,
     opt::scfAlgorithm,
     "",
     {},
     "single-precision stored integrals first, then direct cycles"},
    {"MSTATE",
     scf,
     choice,
     option,
     opt::MSTATE,
     "",
     {},
     "DEFAULT: the lowest spin state of the electron count; any other value stops the job"},
    {"FASTHF", scf, choice, option, opt::scfAlgorithm, "", {}, "no value, NO or INCORE: the in-core SCF"},
    // Optimiser
    {"OPT",
     optimiser,
     choice,
     runType,
     0,
     "",
     {},
     "optimise the geometry; NUMERICAL: from energy differences"},
    {"TSOPT", optimiser, flag, option, opt::TSOPT, "", {}, "optimise to a transition state"},
    {"OPTCYCLE",
     optimiser,
     integer,
     option,
     opt::OPTCYCLE,
     "3N+20",
     {"OPTCYCLES", "GEOMETRYCYCL"},
     "optimisation cycle limit, N atoms (9N for TSOPT, three times either when negative)"},
    {"TOLG",
     optimiser,
     real,
     option,
     opt::TOLG,
     "3.0E-04",
     {"GRADIENTTOLE"},
     "largest gradient component at convergence"},
    {"TOLBOND",
     optimiser,
     real,
     option,
     opt::TOLBOND,
     "3.0E-04",
     {"DISTANCETOLE"},
     "largest step at convergence"},
    {"TOLANG", optimiser, real, option, opt::TOLANG, "", {}, "accepted; no stage reads it"},
    {"TOLDIH", optimiser, real, option, opt::TOLDIH, "", {}, "accepted; no stage reads it"},
    {"HESS",
     optimiser,
     choice,
     option,
     opt::HESS,
     "",
     {},
     "start Hessian: READ or ARCH the archive's, UNIT a unit matrix; FD and CD print \"Warning! Partial hessian "
     "calculation not implemented\" and keep the diagonal guess, PARTIALREAD and READCART print a like warning and "
     "keep it too; any other value: the archive's after a pre-optimisation"},
    {"MODE",
     optimiser,
     integer,
     option,
     opt::MODE,
     "",
     {},
     "the Hessian mode a transition-state search follows"},
    {"MAXSTEP", optimiser, real, option, opt::MAXSTEP, "0.3", {}, "largest step"},
    {"GDIIS", optimiser, real, option, opt::GDIIS, "0.1", {}, "GDIIS steps below this gradient; ALL: always"},
    {"NOARC", optimiser, flag, option, opt::archiveMode, "", {}, "no archive of the optimisation cycles"},
    {"OPTLOG", optimiser, flag, option, opt::archiveMode, "", {}, "the archive also logs every cycle"},
    {"LST",
     optimiser,
     flag,
     option,
     opt::interpKind,
     "",
     {},
     "a linear synchronous transit path; not available, the job fails"},
    {"QST",
     optimiser,
     flag,
     option,
     opt::interpKind,
     "",
     {},
     "a quadratic synchronous transit path; not available, the job fails"},
    {"PARTIAL", optimiser, flag, option, opt::PARTIAL, "", {}, "move the atoms left free only (no symmetry)"},
    {"ACCEPT", optimiser, flag, option, opt::ACCEPT, "", {}, "accepted; no stage reads it"},
    {"STEP",
     optimiser,
     choice,
     option,
     opt::STEP,
     "",
     {},
     "a step that raises the energy: REDUCE or LINE search"},
    {"EIGMIN", optimiser, real, option, opt::EIGMIN, "1.0E-04", {}, "smallest Hessian eigenvalue kept"},
    {"PREOPT",
     optimiser,
     flag,
     option,
     opt::READGEOM,
     "",
     {"FINDBEST"},
     "start from a pre-optimised geometry and its Hessian"},
    {"CONSTRAIN",
     optimiser,
     choice,
     option,
     opt::CONSTRAIN,
     "",
     {},
     "constrained optimisation: LAGRANGE or PENALTY"},
    {"NOSUFF",
     optimiser,
     flag,
     option,
     opt::NOSUFF,
     "",
     {},
     "no sufficient convergence (two of the three tests met for three cycles)"},
    // Frequencies
    {"FREQ",
     frequencies,
     choice,
     option,
     opt::freqMode,
     "",
     {"VIB"},
     "numerical frequencies from gradient differences: CD (central, what runs without a value; the modes "
     "below 50 cm-1 again from five-point differences along each) or FD (one-sided)"},
    {"FD",
     frequencies,
     real,
     option,
     opt::FD,
     "0.005",
     {},
     "displacement in bohr (half the default for FREQ=FD)"},
    {"RESTART",
     frequencies,
     flag,
     option,
     opt::freqMode,
     "",
     {},
     "continue the numerical frequencies of the previous archive's checkpoint (an energy run otherwise)"},
    // MP2
    {"MP2",
     mp2,
     choice,
     option,
     opt::mp2Level,
     "",
     {},
     "MP2 after the SCF, restricted or unrestricted by the multiplicity: FC (frozen core, what runs without "
     "a value) "
     "or FU (all electrons)"},
    {"UMP2",
     mp2,
     choice,
     option,
     opt::mp2Level,
     "",
     {},
     "unrestricted MP2, FC or FU; FC takes its gradient from energy differences"},
    {"THAW", mp2, flag, option, opt::CORE, "", {}, "every electron correlated, the gradient analytic"},
    {"MP2DEN", mp2, flag, option, opt::MP2DEN, "", {}, "MP2 with its densities (the in-core MP2)"},
    {"RMP2",
     mp2,
     choice,
     option,
     opt::mp2Level,
     "",
     {},
     "restricted MP2, FC or FU; FC takes its gradient from energy differences"},
    {"CORE", mp2, choice, option, opt::CORE, "FROZEN", {}, "FROZEN or THAWED core electrons in MP2"},
    // QM/MM
    {"QMATOMS",
     qmmm,
     integer,
     none,
     0,
     "",
     {},
     "atoms of the quantum region, the first of the input (taken by the QM/MM set-up)"},
    {"QMMM",
     qmmm,
     integer,
     option,
     opt::QMMM,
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
     opt::SMALLMEM,
     "",
     {},
     "accepted; every job runs the small-memory layout"},
    {"MEMORY",
     memory,
     integer,
     memoryBytes,
     0,
     "15",
     {},
     "memory in MB: the MP2 step's byte limit (the work memory comes from the job memory limit)"},
    {"EXTRAMEM", memory, integer, option, opt::EXTRAMEM, "", {}, "words added to the work-memory estimate"},
    {"MEMOVERRIDE",
     memory,
     flag,
     option,
     opt::MEMOVERRIDE,
     "",
     {},
     "room for twice the shells and functions, three times the primitives"},
    {"AVAILRAM",
     memory,
     integer,
     option,
     opt::AVAILRAM,
     "",
     {},
     "work memory in words instead of the job memory limit (the JobMaxMemoryMB preference, by default a "
     "quarter of the physical memory, 96 to 16383 MB)"},
    {"SMALLMEMORY", memory, flag, none, 0, "", {}, "accepted; no effect"},
    // Archive and files
    {"READGEOM",
     archive,
     flag,
     option,
     opt::READGEOM,
     "",
     {},
     "geometry and orbitals from the previous archive"},
    {"SAVEFILES", archive, flag, keepFiles, 0, "", {}, "keep the job's work files"},
    {"NO_PROPARC", archive, flag, none, 0, "", {}, "accepted; no effect"},
    {"SKIPPROP", archive, flag, none, 0, "", {}, "accepted; no effect"},
    // Symmetry
    {"NOSYMTRY", symmetry, flag, option, opt::NOSYMTRY, "", {}, "no symmetry"},
    {"NOMOVE", symmetry, flag, option, opt::NOMOVE, "", {}, "keep the input frame, without symmetry"},
    {"TIDYSYM",
     symmetry,
     flag,
     option,
     opt::TIDYSYM,
     "",
     {},
     "symmetrise the geometry even without the use of symmetry"},
    {"SYMTHRSH",
     symmetry,
     real,
     option,
     opt::SYMTHRSH,
     "1.0E-05",
     {},
     "tolerance of the symmetry search, above 0 to 1"},
    {"KEEPSYM", symmetry, flag, option, opt::KEEPSYM, "", {}, "accepted; no stage reads it"},
    // Basis
    {"XBASIS", basis, flag, basisName, 0, "", {}, "the basis of the job directory's basis file"},
    {"PURED", basis, flag, option, opt::PURED, "", {}, "five pure d functions instead of six Cartesian ones"},
    {"SONLY", basis, flag, option, opt::SONLY, "", {}, "the s shells of the named basis only"},
    {"ABASIS", basis, flag, basisName, 0, "", {}, "the basis of the previous archive"},
    // The run as a whole
    {"UNITS", job, choice, option, opt::UNITS, "ANG", {}, "coordinates in ANG (angstrom) or AU (bohr)"},
    {"GRADIENT",
     job,
     integer,
     runType,
     0,
     "",
     {},
     "a gradient run; GRADIENT=n (n > 0): direct SCF, the gradient also written to files in the input "
     "orientation, and for n = 2 from the archive's orbitals without an SCF"},
    {"PRINTMO", job, flag, option, opt::PRINTMO, "", {}, "print the orbitals"},
    {"CHECK", job, flag, option, opt::CHECK, "", {}, "read and check the input, then stop before the SCF"},
    {"PRINTLEV",
     job,
     choice,
     option,
     opt::PRINTLEV,
     "NORMAL",
     {},
     "print level: NORMAL (1), VERBOSE (2) or 0 to 4"},
    {"SECON", job, flag, option, opt::SECON, "", {}, "accepted; no stage reads it"},
    {"MMOK", job, flag, option, opt::SECON, "", {}, "accepted; no stage reads it"},
    {"C",
     job,
     flag,
     none,
     0,
     "",
     {},
     "as the first word of a keyword line: the keywords go on to the next line"},
    {"PARALLEL",
     job,
     flag,
     none,
     0,
     "",
     {},
     "says that the Fock build runs on OMP_NUM_THREADS threads, every core when unset"},
    {"PRINTCOORDS",
     job,
     flag,
     option,
     opt::PRINTCOORDS,
     "",
     {},
     "print the coordinates at the start and the end"},
    {"DUMPINPUT", job, flag, none, 0, "", {}, "accepted; no effect"},
    {"QUORVEL", job, flag, none, 0, "", {}, "accepted; no effect"},
    {"RERUN", job, flag, none, 0, "", {}, "accepted; no effect"},
    {"USEINCORE<", job, flag, none, 0, "", {}, "accepted; no effect"},
    {"SOPT", job, flag, runType, 0, "SOPT", {}, "a single-point energy"},
    {"SMALLMOLECUL", job, flag, none, 0, "", {}, "accepted; no effect"},
    {"IGNORE_WARN", job, flag, option, opt::IGNORE_WARN, "", {}, "accepted; no stage reads it"},
    {"NMR", job, flag, none, 0, "", {}, "accepted; no effect"},
    {"EXECUTE", job, flag, none, 0, "", {}, "accepted; no effect"},
};

const WordDefault kWordDefaults[] = {
    {opt::scfKind, 2},
    {opt::scfAlgorithm, -1},
    {opt::PRINTLEV, 1},
    {opt::archiveMode, 1},
};

// Defaults a stage gives a word in place of its own when the deck gives neither CONVERGE= nor
// ENERGY=: the SCF of a gradient converges to 1e-7, the SCF before an MP2 energy to 1e-8 (at 5e-6
// E(MP2) can be 1e-7 off), the SCFs of a frequency job's displaced points to 1e-9 (its Hessian
// divides their gradients' differences by 0.01 bohr: at 1e-7 that noise took the methyl torsion of
// a 40-atom molecule to 15 cm-1, and its other modes below 40 cm-1 off by up to 2.4).
struct StageDefault {
  std::string_view name;
  KeywordStage stage;
  std::string_view value;
};
const StageDefault kStageDefaults[] = {
    {"CONVERGE", gradient, "1.0E-07"},
    {"CONVERGE", mp2, "1.0E-08"},
    {"CONVERGE", frequencies, "1.0E-09"},
};

double number(std::string_view text) { return std::strtod(std::string(text).c_str(), nullptr); }

}  // namespace

std::span<const Keyword> keywordRegistry() { return kKeywords; }

std::span<const WordDefault> wordDefaults() { return kWordDefaults; }

std::int32_t optionWord(const JobOptions& o, int n) {
  const std::int32_t v = o.I(n);
  if (v != kUnsetWord) return v;
  for (const WordDefault& d : kWordDefaults)
    if (d.word == n) return d.value;
  return v;
}

const Keyword* findKeyword(std::string_view spelling) {
  if (spelling.empty()) return nullptr;
  for (const Keyword& k : kKeywords)
    if (k.name == spelling || std::find(k.aliases.begin(), k.aliases.end(), spelling) != k.aliases.end())
      return &k;
  return nullptr;
}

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

std::string_view typeName(KeywordType type) {
  switch (type) {
    case KeywordType::flag: return "flag";
    case KeywordType::integer: return "integer";
    case KeywordType::real: return "real";
    case KeywordType::choice: return "choice";
  }
  return "";
}

double keywordDefault(std::string_view name) {
  for (const Keyword& k : kKeywords)
    if (k.name == name) return number(k.defaultValue);
  return 0.0;
}

double keywordDefault(std::string_view name, KeywordStage stage) {
  for (const StageDefault& d : kStageDefaults)
    if (d.name == name && d.stage == stage) return number(d.value);
  return keywordDefault(name);
}

std::string keywordReference() {
  std::string out = "| word | stage | type | default | aliases | what it does |\n|---|---|---|---|---|---|\n";
  for (const Keyword& k : kKeywords) {
    std::string aliases;
    for (std::string_view a : k.aliases)
      if (!a.empty()) aliases += (aliases.empty() ? "" : ", ") + std::string(a);
    std::string value(k.defaultValue);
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
