// The declared deck words. A word's effect on the job options stays its handler in
// option_keywords.cpp, under the name given here; its aliases have no handler of their own.
#include "qv/io/keyword_registry.h"

#include <algorithm>

#include "qv/io/job_options.h"

namespace qv::io {

namespace {

using enum KeywordStage;
using enum KeywordType;

const Keyword kKeywords[] = {
    // SCF
    {"HF", scf, flag, opt::scfKind, "HF", {}, "restricted or unrestricted by the multiplicity"},
    {"UHF", scf, flag, opt::scfKind, "", {"UNRESTRICT"}, "unrestricted SCF"},
    {"MAXCYCLE", scf, integer, opt::MAXCYCLE, "50", {"SCFCYCLES", "SCFCYCLE"},
     "SCF cycle limit; 0 gives 50, a negative value twice the larger of 50 and the occupied orbitals"},
    {"CONVERGE", scf, real, opt::converge, "5.0E-06",
     {},
     "SCF threshold on the RMS density change (1.0E-07 for a gradient or before MP2); 0 lifts the cycle "
     "limits and damps at 0.75"},
    {"DAMP", scf, real, opt::DAMP, "0.5", {}, "density damping factor, 0 to 1"},
    {"NODAMP", scf, flag, opt::NODAMP, "", {}, "no density damping"},
    {"GUESS", scf, choice, opt::GUESS, "READ", {},
     "start orbitals: CORE, HUCKEL, READ (the archive; SE, AM1, PM3, MNDO likewise); ALL: every SCF "
     "makes its own"},
    {"NODIIS", scf, flag, opt::NODIIS, "", {}, "no DIIS extrapolation"},
    {"ABEL", scf, flag, opt::ABEL, "", {}, "symmetrise over the abelian subgroup only"},
    {"ENERGY", scf, real, opt::converge, "", {}, "SCF threshold on the energy change in hartree instead (0 gives 1.0E-08)"},
    {"RHF", scf, flag, opt::scfKind, "", {}, "restricted SCF"},
    {"DIRECT", scf, flag, opt::scfAlgorithm, "", {"DIRECTSCF"},
     "integrals recomputed every cycle; what runs when no other SCF variant is asked for"},
    {"DIIS", scf, real, opt::DIIS, "1.0", {}, "RMS density change at which DIIS starts; ALL: from the first cycle"},
    {"MIX", scf, flag, opt::EXCHANGE, "", {}, "mix the frontier orbitals after the guess"},
    {"EXCHANGE", scf, choice, opt::EXCHANGE, "A", {}, "swap frontier orbitals after the guess: A, B or AB spin"},
    {"INCORE", scf, flag, opt::scfAlgorithm, "", {"INMEMORY"}, "every integral stored once in memory"},
    {"TESTMEMORY", scf, flag, opt::scfAlgorithm, "", {}, "report the memory of the stored-integral SCF"},
    {"JKRATIO", scf, real, opt::JKRATIO, "1.0", {}, "weight of the exchange part of the Fock build, 0 to 1"},
    {"SCF", scf, choice, opt::scfKind, "", {}, "RESTRICT or UNRESTRICT"},
    {"HYBRIDSCF", scf, flag, opt::scfAlgorithm, "", {}, "single-precision stored integrals first, then direct cycles"},
    {"FASTHF", scf, choice, opt::scfAlgorithm, "", {}, "no value, NO or INCORE: the in-core SCF"},
    // Optimiser
    {"OPT", optimiser, choice, 0, "", {}, "optimise the geometry; NUMERICAL: from energy differences"},
    {"TSOPT", optimiser, flag, opt::TSOPT, "", {}, "optimise to a transition state"},
    {"OPTCYCLE", optimiser, integer, opt::OPTCYCLE, "3N+20", {"OPTCYCLES", "GEOMETRYCYCL"},
     "optimisation cycle limit, N atoms (9N for TSOPT, three times either when negative)"},
    {"TOLG", optimiser, real, opt::TOLG, "3.0E-04", {"GRADIENTTOLE"}, "largest gradient component at convergence"},
    {"TOLBOND", optimiser, real, opt::TOLBOND, "3.0E-04", {"DISTANCETOLE"}, "largest step at convergence"},
    {"TOLANG", optimiser, real, opt::TOLANG, "", {}, "accepted; no stage reads it"},
    {"TOLDIH", optimiser, real, opt::TOLDIH, "", {}, "accepted; no stage reads it"},
    {"HESS", optimiser, choice, opt::HESS, "", {},
     "start Hessian: PARTIALREAD, READCART, READ, FD, CD, UNIT, ARCH; any other value: the archive's "
     "after a pre-optimisation"},
    {"MODE", optimiser, integer, opt::MODE, "", {}, "the Hessian mode a transition-state search follows"},
    {"MAXSTEP", optimiser, real, opt::MAXSTEP, "0.3", {}, "largest step"},
    {"GDIIS", optimiser, real, opt::GDIIS, "0.1", {}, "GDIIS steps below this gradient; ALL: always"},
    {"NOARC", optimiser, flag, opt::archiveMode, "", {}, "no archive of the optimisation cycles"},
    {"OPTLOG", optimiser, flag, opt::archiveMode, "", {}, "the archive also logs every cycle"},
    {"PARTIAL", optimiser, flag, opt::PARTIAL, "", {}, "move the atoms left free only (no symmetry)"},
    {"ACCEPT", optimiser, flag, opt::ACCEPT, "", {}, "accepted; no stage reads it"},
    {"STEP", optimiser, choice, opt::STEP, "", {}, "a step that raises the energy: REDUCE or LINE search"},
    {"EIGMIN", optimiser, real, opt::EIGMIN, "1.0E-04", {}, "smallest Hessian eigenvalue kept"},
    {"PREOPT", optimiser, flag, opt::READGEOM, "", {"FINDBEST"}, "start from a pre-optimised geometry and its Hessian"},
    {"CONSTRAIN", optimiser, choice, opt::CONSTRAIN, "", {}, "constrained optimisation: LAGRANGE or PENALTY"},
    {"NOSUFF", optimiser, flag, opt::NOSUFF, "", {}, "no sufficient convergence (two of the three tests met for three cycles)"},
};

}  // namespace

std::span<const Keyword> keywordRegistry() { return kKeywords; }

const Keyword* findKeyword(std::string_view spelling) {
  if (spelling.empty()) return nullptr;
  for (const Keyword& k : kKeywords)
    if (k.name == spelling || std::find(k.aliases.begin(), k.aliases.end(), spelling) != k.aliases.end())
      return &k;
  return nullptr;
}

std::string_view stageName(KeywordStage stage) { return stage == KeywordStage::scf ? "SCF" : "optimiser"; }

std::string_view typeName(KeywordType type) {
  switch (type) {
    case KeywordType::flag: return "flag";
    case KeywordType::integer: return "integer";
    case KeywordType::real: return "real";
    case KeywordType::choice: return "choice";
  }
  return "";
}

std::string keywordReference() {
  std::string out = "| word | stage | type | default | aliases | what it does |\n|---|---|---|---|---|---|\n";
  for (const Keyword& k : kKeywords) {
    std::string aliases;
    for (std::string_view a : k.aliases)
      if (!a.empty()) aliases += (aliases.empty() ? "" : ", ") + std::string(a);
    out += "| " + std::string(k.name) + " | " + std::string(stageName(k.stage)) + " | " + std::string(typeName(k.type)) +
           " | " + std::string(k.defaultValue) + " | " + aliases + " | " + std::string(k.doc) + " |\n";
  }
  return out;
}

}  // namespace qv::io
