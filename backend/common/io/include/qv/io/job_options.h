// The job options of an ab initio job and the parser that fills them from the option words of the
// keyword lines. Every later stage reads the words by the names below (intOpt word n is I n,
// realOpt word n is R n, both 1-based).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv/io/deck_words.h"
#include "qv/farray/farray.h"

namespace qv::io {

struct JobOptions {
  std::int32_t intOpt[100] = {};
  double realOpt[100] = {};
  // MEMORY= in bytes, kept here only: the count can pass 2^31. Only the MP2 step's byte limit reads
  // it (the job memory comes from readJobMemoryLimit); the integer words do not hold a copy.
  std::int64_t memoryBytes = 0;
  bool memoryGiven = false;  // MEMORY= was on the keyword line (else the registry's default holds)

  std::int32_t& I(int n) { QV_FCHECK("intOpt", n, 100); return intOpt[n - 1]; }
  std::int32_t I(int n) const { QV_FCHECK("intOpt", n, 100); return intOpt[n - 1]; }
  double& R(int n) { QV_FCHECK("realOpt", n, 100); return realOpt[n - 1]; }
  double R(int n) const { QV_FCHECK("realOpt", n, 100); return realOpt[n - 1]; }
};

// Word numbers of JobOptions, named by the keywords that set them: o.I(opt::MAXCYCLE).
namespace opt {
enum Word : int {
  NOSYMTRY = 1, ABEL = 3, READGEOM = 4, scfKind = 5, UNITS = 6, guessMode = 7, MAXCYCLE = 8,
  converge = 9, NODAMP = 10, DAMP = 10, mp2Level = 11, CORE = 12,
  PURED = 13, SONLY = 14, NODIIS = 15, OPTCYCLE = 16, TOLG = 17, TOLBOND = 18, TOLANG = 19,
  TOLDIH = 20, GUESS = 21, TSOPT = 22, HESS = 23, MODE = 24, MAXSTEP = 25, GDIIS = 26,
  preoptimize = 27, EIGMIN = 28, scfAlgorithm = 29, PRINTMO = 30, MP2DEN = 31, sto3gStar = 34,
  CHECK = 35, DIIS = 36, EXCHANGE = 37, STEP = 38, interpKind = 39, SMALLMEM = 40, ACCEPT = 43,
  numGradient = 44, CONSTRAIN = 45, SECON = 46, JKRATIO = 49, PRINTLEV = 50,
  EXTRAMEM = 53, TIDYSYM = 54, AVAILRAM = 57, QMMM = 60, PRINTCOORDS = 65, SYMTHRSH = 65,
  IGNORE_WARN = 67, KEEPSYM = 74, NOMOVE = 75, MSTATE = 77, NOSUFF = 80, GRADIENT = 81,
  PARTIAL = 88, freqDifference = 94, FD = 94, freqMode = 95, MEMOVERRIDE = 98, archiveMode = 99,
};
}  // namespace opt

// 1 when coordinates are in bohr (UNITS=AU); read by the coordinate printouts.
extern std::int32_t unitsAU;

// The option table, in its order; the first entry equal to the keyword's first 12 characters
// decides.
inline constexpr int kOptionKeywordCount = 109;
extern const char optionKeywords[kOptionKeywordCount][13];

// Fills the job options, the run type (1 energy, 2 gradient, 3 optimisation) and the basis name
// (15 characters, blank-padded) from the option words. Stops with status 1 on a bad keyword or
// value, after its message on channel 6.
void rdkeys(std::int32_t count, const std::vector<OptionWord>& words, std::int32_t& jobType,
            std::string& basisName, JobOptions& options);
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
DeckRequest deckRequest(const JobOptions& options);

// The first option word that rdkeys would stop on as unrecognizable, blank-trimmed, or "" when it
// knows every word; nothing is printed and no job ends (the job composer asks before the first step).
std::string unrecognizedOptionWord(const std::vector<OptionWord>& words);

}  // namespace qv::io
