// What the keyword lines of an ab initio job set, one typed member per setting, and the reader
// that fills them: each declared word's row in the keyword registry (keyword_registry.cpp) writes
// its members. The stages' records are made from these members; nothing later writes them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qv/io/deck_words.h"

namespace qv::io {

struct DeckSettings {
  // SCF
  std::int32_t scfKind = 0;         // 0 RHF, 1 UHF, 2 by the multiplicity (HF, MP2)
  std::int32_t scfAlgorithm = 0;    // 0 in-core, 1 direct, 2 hybrid, -2 TESTMEMORY, -1 the dispatcher's choice
  std::int32_t maxCycles = 0;       // MAXCYCLE; -1 after CONVERGE=0
  std::int32_t convergeForm = 0;    // 0 none, 1 CONVERGE=, 2 ENERGY=
  double converge = 0.0;            // the threshold of that form
  bool noDamping = false;           // NODAMP
  double damping = 0.0;             // DAMP= (0.75 after CONVERGE=0)
  std::int32_t guess = 0;           // GUESS: 1 CORE, 2 HUCKEL, 4 READ and the semi-empirical ones
  bool guessAll = false;            // GUESS=ALL
  bool noDiis = false;              // NODIIS
  std::optional<double> diisStart;  // DIIS= above 0 (ALL: 1e6)
  bool abelian = false;             // ABEL, and every MP2
  std::int32_t orbitalMix = 0;      // EXCHANGE: 1 A, 2 B, 3 AB; MIX: 4
  std::optional<double> jkRatio;    // JKRATIO
  std::int32_t mstate = 0;          // MSTATE: -1 DEFAULT, -2 FIRST, -12345 another value
  bool sto3gStar = false;           // the basis named STO-3G*: the Hueckel guess's own parameters
  // MP2
  std::int32_t mp2Level = 0;        // 0 none, 1 MP2, 2 MP2DEN; 2 more with a gradient
  bool allElectrons = false;        // CORE=THAWED, FU, THAW
  bool mp2Densities = false;        // MP2DEN
  bool numericalGradient = false;   // OPT=NUMERICAL, and the MP2 cases that need it
  // Optimiser
  bool transitionState = false;     // TSOPT
  std::int32_t optCycles = 0;       // OPTCYCLE; -1 after CONVERGE=0
  std::optional<double> tolg, tolbond, tolang, toldih, eigmin;
  std::optional<double> maxStep;    // MAXSTEP
  std::optional<double> gdiis;      // GDIIS= (ALL: 1e5)
  std::int32_t hessian = 0;         // HESS: 1 PARTIALREAD, 3 READCART, 4 FD, -4 CD, 6 UNIT, 7 READ or ARCH
  std::int32_t preoptimize = 0;     // 2: HESS= of no known form
  std::int32_t mode = 0;            // MODE
  std::int32_t stepKind = 0;        // STEP: 1 REDUCE, 2 LINE
  std::int32_t interpolation = 0;   // 1 LST, 2 QST
  bool readGeometry = false;        // READGEOM (PREOPT, LST and QST set it too)
  std::int32_t constrain = 0;       // CONSTRAIN: 1 LAGRANGE, 2 PENALTY, 3 another value
  bool noSufficient = false;        // NOSUFF
  bool partial = false;             // PARTIAL
  bool accept = false;              // ACCEPT
  std::int32_t archiveMode = 0;     // 0 NOARC, 1 the archive, 2 OPTLOG
  // Frequencies
  std::int32_t freqMode = 0;        // 1 FREQ, 2 RESTART
  bool oneSided = false;            // FREQ=FD
  double displacement = 0.0;        // FD=
  // QM/MM and memory
  std::int32_t qmmm = 0;            // QMMM
  bool smallMemory = false;         // SMALLMEM
  std::int32_t extraWords = 0;      // EXTRAMEM
  bool roomForMore = false;         // MEMOVERRIDE
  std::int32_t availRam = 0;        // AVAILRAM
  // MEMORY= in bytes (the count can pass 2^31); only the MP2 step's byte limit reads it.
  std::int64_t memoryBytes = 0;
  bool memoryGiven = false;         // MEMORY= was on the keyword line (else the registry's default holds)
  // Symmetry and basis
  bool noSymmetry = false;          // NOSYMTRY (NOMOVE, PARTIAL and a diffuse basis set it too)
  bool fixedFrame = false;          // NOMOVE
  bool tidySymmetry = false;        // TIDYSYM
  bool keepSymmetry = false;        // KEEPSYM
  double symmetryTolerance = 0.0;   // SYMTHRSH
  bool pureD = false;               // PURED
  bool sOnly = false;               // SONLY
  // The run as a whole
  std::int32_t units = 0;           // 0 angstrom, 1 bohr
  std::int32_t gradientFiles = 0;   // GRADIENT=n above 0
  std::int32_t printLevel = 0;      // PRINTLEV
  bool printOrbitals = false;       // PRINTMO
  bool checkOnly = false;           // CHECK
  bool printCoordinates = false;    // PRINTCOORDS
  bool ignoreWarnings = false;      // IGNORE_WARN
  std::int32_t secon = 0;           // SECON adds 1, MMOK 2

  bool operator==(const DeckSettings&) const = default;
};

// Fills the settings, the run type (1 energy, 2 gradient, 3 optimisation) and the basis name
// (15 characters, blank-padded) from the option words. Stops with status 1 on a bad keyword or
// value, after its message on channel 6.
void rdkeys(std::int32_t count, const std::vector<OptionWord>& words, std::int32_t& jobType,
            std::string& basisName, DeckSettings& settings);
// What the keyword lines ask of the molecule reader and the multiplicity check.
struct DeckRequest {
  bool readGeometry = false;        // READGEOM (PREOPT, LST and QST set it too)
  bool guessFromArchive = true;     // GUESS neither CORE nor HUCKEL
  bool hessianFromArchive = false;  // HESS=READ or ARCH, PREOPT, HESS= of no known form
  bool hessianGiven = false;        // HESS= of any form, PREOPT
  bool transitionState = false;     // TSOPT
  bool mp2 = false;                 // an MP2 step follows the SCF
  std::int32_t scfKind = 2;         // 0 RHF, 1 UHF, 2 by the multiplicity (HF)
  std::int32_t mstate = 0;          // MSTATE: 0 none, -1 DEFAULT, -2 FIRST, -12345 another value
};
DeckRequest deckRequest(const DeckSettings& settings);

// The first option word that rdkeys would stop on as unrecognizable, blank-trimmed, or "" when it
// knows every word; nothing is printed and no job ends (the job composer asks before the first step).
std::string unrecognizedOptionWord(const std::vector<OptionWord>& words);

}  // namespace qv::io
