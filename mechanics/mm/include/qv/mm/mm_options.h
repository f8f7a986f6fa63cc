// The options of a mechanics molecule: two flag words, the option record and the cut-off record
// derived from it. Keyword lines fill them (read_keys.h); init_FF sets the defaults.
#pragma once

#include <cstdint>

namespace qv::mm {

// ---- runFlags
inline constexpr std::uint32_t RUN_PRINTLEVEL_MASK = 0x7;  // bits 0-2
inline constexpr std::uint32_t RUN_SECOND = 1u << 3;
inline constexpr std::uint32_t RUN_NOSYMMETRY = 1u << 4;
inline constexpr std::uint32_t RUN_ISOMERCHECK = 1u << 5;
inline constexpr std::uint32_t RUN_MAINTAIND0 = 1u << 6;  // mirrors maintainD0 (sanity check)
inline constexpr std::uint32_t RUN_PROPARC = 1u << 7;
inline constexpr std::uint32_t RUN_ECHOKEYS = 1u << 8;
inline constexpr std::uint32_t RUN_OPTIMIZE = 1u << 9;
inline constexpr std::uint32_t RUN_DEFZERO = 1u << 10;
inline constexpr std::uint32_t RUN_CONSTRAIN = 1u << 11;
inline constexpr std::uint32_t RUN_FMISSING = 1u << 12;
inline constexpr std::uint32_t RUN_USEFROZEN = 1u << 13;
inline constexpr std::uint32_t RUN_BUILDER = 1u << 14;
inline constexpr std::uint32_t RUN_PRINTCOORDS = 1u << 15;
inline constexpr std::uint32_t RUN_MINSCHEME_MASK = 0x7u << 16;  // bits 16-18
inline constexpr std::uint32_t RUN_NOARCHIVE = 1u << 19;
inline constexpr std::uint32_t RUN_NEWVELOCITIES = 1u << 20;
inline constexpr std::uint32_t RUN_TRACKFROZEN = 1u << 21;
inline constexpr std::uint32_t RUN_EXTENDTYPES = 1u << 23;
inline constexpr std::uint32_t RUN_FREQMODE_MASK = 0x3u << 24;  // bits 24-25
inline constexpr std::uint32_t RUN_NOTERMZMAT = 1u << 26;
inline constexpr std::uint32_t RUN_ONLYPROPIN = 1u << 27;
inline constexpr std::uint32_t RUN_UNROTATE = 1u << 28;
inline constexpr std::uint32_t RUN_NOBADKEYWORDS = 1u << 29;
inline constexpr std::uint32_t RUN_SMIRC = 1u << 30;
inline constexpr std::uint32_t RUN_DEBUG = 1u << 31;

// ---- modelFlags
inline constexpr std::uint32_t MOD_SOLVMODEL_MASK = 0x7;  // bits 0-2
inline constexpr std::uint32_t MOD_DYNAMICS = 1u << 3;
inline constexpr std::uint32_t MOD_KEEPVERBOSE = 1u << 4;
inline constexpr std::uint32_t MOD_IGNOREWARN = 1u << 7;
inline constexpr std::uint32_t MOD_FARMPM_MASK = 0x7u << 8;  // bits 8-10
inline constexpr std::uint32_t MOD_CNTORSIONFIX = 1u << 12;
inline constexpr std::uint32_t MOD_DUMPEXTRA = 1u << 13;
inline constexpr std::uint32_t MOD_FFVARIANT = 1u << 14;
inline constexpr std::uint32_t MOD_BOUNDARY_MASK = 0x3u << 16;  // bits 16-17
inline constexpr std::uint32_t MOD_EXTFIELD = 1u << 18;
inline constexpr std::uint32_t MOD_ADDH_MASK = 0x3u << 20;  // bits 20-21
inline constexpr std::uint32_t MOD_MASANB = 1u << 22;
inline constexpr std::uint32_t MOD_LOGP = 1u << 23;
inline constexpr std::uint32_t MOD_NONEGHESS = 1u << 24;
inline constexpr std::uint32_t MOD_HONORNOES = 1u << 25;
inline constexpr std::uint32_t MOD_TYPEATOMS = 1u << 26;
inline constexpr std::uint32_t MOD_ALIGNPHARM = 1u << 27;
inline constexpr std::uint32_t MOD_UNITS_MASK = 0x3u << 28;  // bits 28-29

// Small-number fields of the flag words.
inline std::uint32_t getField(std::uint32_t word, std::uint32_t mask) {
  return (word & mask) >> __builtin_ctz(mask);
}
inline void setField(std::uint32_t& word, std::uint32_t mask, std::uint32_t value) {
  word = (word & ~mask) | ((value << __builtin_ctz(mask)) & mask);
}
inline std::uint32_t printLevel(std::uint32_t runFlags) { return getField(runFlags, RUN_PRINTLEVEL_MASK); }
inline std::uint32_t minScheme(std::uint32_t runFlags) { return getField(runFlags, RUN_MINSCHEME_MASK); }
inline std::uint32_t freqMode(std::uint32_t runFlags) { return getField(runFlags, RUN_FREQMODE_MASK); }
inline std::uint32_t solvModel(std::uint32_t modelFlags) { return getField(modelFlags, MOD_SOLVMODEL_MASK); }
inline std::uint32_t farMultipole(std::uint32_t modelFlags) { return getField(modelFlags, MOD_FARMPM_MASK); }
inline std::uint32_t boundary(std::uint32_t modelFlags) { return getField(modelFlags, MOD_BOUNDARY_MASK); }
inline std::uint32_t addHydrogens(std::uint32_t modelFlags) { return getField(modelFlags, MOD_ADDH_MASK); }
inline std::uint32_t energyUnits(std::uint32_t modelFlags) { return getField(modelFlags, MOD_UNITS_MASK); }

// Solvation model codes (solvModel, postSolvation).
enum MmSolvation : std::int32_t {
  SOLV_NONE = 0, SOLV_SASA_FG = 1, SOLV_SM50R = 2, SOLV_SM50RCHEAP = 3, SOLV_EXPLICIT_WATER = 4
};

// The force field by its code (forceField; the code is what decks and records carry). Codes between
// the named ones are variants of a family: AMBER 50 to 55 (51 to 55 polarisable, mode code - 50), MM4
// 128 to 138 (a mode with kMm4DifferenceBit set takes its second derivatives by differences).
enum class ForceField : std::int32_t {
  none = 0,
  xOnly = 1,
  mmff94 = 10,
  mmffUB = 11,
  sybyl = 20,
  charmm = 40,
  amber98 = 50,
  amber99 = 52,
  mm4External = 128,
  mm4Internal1 = 129,
  mm4Internal2 = 130,
  mm4Internal3 = 131
};
inline constexpr std::int32_t kMm4DifferenceBit = 8;
constexpr std::int32_t codeOf(ForceField f) { return static_cast<std::int32_t>(f); }

// What the terms, typers and reports ask of a force field; one row per code range in mm_options.cpp.
struct ForceFieldTraits {
  bool mmff = false;           // MMFF94 types and tables, Wilson out-of-plane angles (none reads as MMFF94)
  bool sybylPairs = false;     // SYBYL's van der Waals-only pair terms (the generic field shares them)
  bool harmonicBends = false;  // harmonic angle bends: angle constraints take the bend's place
  bool amber = false;          // AMBER: improper torsions, formal and polarisation charges
  bool sixTwelve = false;      // 6-12 van der Waals with Coulomb over r (no buffered forms)
  bool polarisable = false;    // induced dipoles: the polarisation energy and field arrays
  bool mm4 = false;
  bool mm4Restricted = false;  // the MM4 modes with no frequencies, no thaw and no constraints
};
const ForceFieldTraits& traitsOf(ForceField f);

inline constexpr double kNoCutoff = 2e32;  // electrostatic bounds at or above: no cut-off region

struct MmOptions {
  double distTol;
  double energyTol;
  double gradTol;
  double symTol;
  std::int32_t maxOptCycles;
  std::int32_t optSpare1;
  std::int32_t maintainD0;
  std::int32_t minModeA;
  std::int32_t minModeB;
  std::int32_t maxSymAtoms;
  double touchVdw;
  double nearCut;
  double farCut;
  double bufferPct;
  double vdwOn;
  double vdwOff;
  double elecOn;
  double elecOff;
  double optSpareD1;
  double optSpareD2;
  double gridStep;
  double gridAlpha;
  double aromOopSum;
  std::int32_t printEvery;
  double refreshTime;
  double initialEnergy;
  double dynStep;
  double dynTemp;
  double pressure;
  std::int32_t hEnsemble;
  std::int32_t ensemble;
  std::int32_t shakeMode;
  double dynParamA;
  double dynParamB;
  double wallSigma;
  double wallEps;
  std::int32_t fieldKind;
  double fieldStrength;
  double tsFraction;
  std::int32_t thawCount;
  std::int32_t optSpare2;
  ForceField forceField;
  char amberVariant[12];
  std::int32_t pcgMethod;
  std::int32_t useOnlyFirst;
  std::int32_t useOnlyLast;
  std::int32_t freezeFirst;
  std::int32_t freezeLast;
  std::int32_t addFrozenLp;
  std::int32_t postSolvation;
  std::int32_t checkHess;
  double numGradStep;
  double optSpareD3;
  std::int32_t pharmMatchParam;
  std::int32_t pharmCfdParam;
  std::int32_t pharmTestMode;
  std::int32_t pinMode;
  double pinRadius;
};

struct MmCutoffs {
  double cutTouch;   // van der Waals units
  double cutNear;    // Angstrom
  double cutFar;
  double cutBuffer;  // a fraction (bufferPct / 100)
  double cutVdwOn;
  double cutVdwOff;
  double cutElecOn;
  double cutElecOff;
  double cutGridStep;
  double cutGridAlpha;
};

}  // namespace qv::mm
