// A molecule's calculation set-up, the keyword line the application writes for it and the
// reading of a stored keyword line back into a set-up. Qt-free.
#pragma once

#include <cstdint>
#include <string>

#include "qv/textbuf/stringbuf.h"

namespace qv::molecule {
struct EnergyRecord;
}

namespace qv::calc {

// A plain record of fixed layout, copied by value between the dialogs' working copy, the molecules
// and the default set-up. Texts are NUL-terminated inside their fields.
struct NewSetup {
  char taskName[30];
  char methodFamily[20];
  char methodName[20];
  char basisName[20];
  char stateName[25];
  char optionLine[256];
  char startFrom[20];             // empty reads as "Initial"
  char preoptAfterConformer[20];
  char searchMethodName[21];
  std::int32_t jobReturnCode;
  char jobReturnReason[132];
  char archiveFamily[20];
  char archiveOrbitalWord[20];
  std::int32_t archiveState;      // -99 no archive, -88 to be regenerated
  char archiveHessianWord[20];
  std::uint32_t archiveParts;     // 1 geometry, 2 wave function, 4 Hessian
  std::int32_t unused1;
  std::int32_t charge;
  std::int32_t multiplicity;      // 1 to 10
  std::int32_t hasFrequencies;
  std::int32_t hasUvVis;
  std::int32_t unused2;
  std::int32_t wantPartial;
  std::int32_t wantConstrain;
  std::int32_t wantOnlyEnergy;
  std::int32_t wantLocalized;
  std::int32_t wantStdEcp;
  std::int32_t wantIrc;
  std::uint32_t propinFlags;      // kPropinSolvent, kPropinElCharge
  std::uint32_t jobFlags;         // kJobLogP, kJobFreq
  std::uint32_t printFlags;       // kPrint*
  std::int32_t wantConverge;
  std::int32_t useSymmetry;
  char unusedText[4];
  std::int32_t unused3;
  molecule::EnergyRecord* energies;              // owned by the molecule; kept when a set-up is committed
};

inline constexpr std::uint32_t kPropinSolvent = 1, kPropinElCharge = 8;
inline constexpr std::uint32_t kJobLogP = 2, kJobFreq = 4;
inline constexpr std::uint32_t kPrintMO = 16, kPrintThermo = 32, kPrintFreq = 64, kPrintPop = 128;

// The factory defaults: an optimisation at HF/3-21G, neutral singlet, symmetry used.
NewSetup DefaultNewSetup();
// The keyword line of a molecule the application adds empty: a Hartree-Fock single point.
inline constexpr const char* kNewMoleculeKeywords = "SOPT HF 3-21G";
// Copies text into a field of n bytes, cut to n - 1 characters.
void SetSetupText(char* field, std::size_t n, const std::string& text);
template <std::size_t N>
void SetSetupText(char (&field)[N], const std::string& text) { SetSetupText(field, N, text); }

// Choice lists: "~" after every item, positions from 1.
extern const char* const sTaskString;
extern const char* const sTranslatedTaskKeywords;
extern const char* const sMajorMethodMenuArray;
extern const char* const sStateString;
extern const char* const sChargeWords;
extern const char* const sMultWords;
extern const char* const sMultNums;

// Appends the set-up's keyword line to *line (created when null); 0 or the buffer's error.
int ComposeQUORVELKeywordsLine(const NewSetup* setup, textbuf::QVStringBuf** line);
// Fills the set-up from a stored keyword line; the line loses its method word and "DFUNCTION".
// unitsFactor (may be null) gets 0.529177 for UNITS=AU and 1.0 for any other UNITS=. A null
// line changes nothing. Charge, multiplicity and the state are not taken from the line.
void XlateQUORVELKeywordsLine(NewSetup* setup, char* line, double* unitsFactor);

// With remove 0: 1 when word stands in line as a whole word (at the start or after a blank,
// followed by the end, a blank or "="). With remove: every such occurrence goes, with the value
// an "=" joins to it and the blank after it; 1 when one went. Null line or word: 0.
int FindOptionKeyword(char* line, const char* word, int remove);
// 1 for OPT, SOPT, TSOPT, DYNCON, CONFANAL, FINDBEST, SCONFANAL (any case, whole word).
int IsCalcTaskDescription(const char* word);
// The program-mask bit of a family name: mechanics 2, Hartree-Fock 4, MP2 16, SVWN or pBP 32,
// semi-empirical and anything else 8.
int translateTheory(const char* family);

// The option table: keyword, default value, characters compared, program mask (1 property
// program, 2 mechanics, 4 Hartree-Fock, 8 semi-empirical, 16 MP2, 32 density functional, 64
// conformer search), takes a value, value must be numeric.
struct OptionRow {
  const char* keyword;
  const char* defaultValue;
  int compared;
  int mask;
  int takesValue;
  int numeric;
};
// The rows in table order, ended by a row with an empty keyword.
const OptionRow* optArray();
int optArrayCount();
// 0 when word already stands in line; else the answer of OptionSupplyValue for the first
// property-program row whose compared characters begin word, or 0 when none does.
int ProcessPropOptions(const char* word, const char* line);
// The value of word for the row (after its first "="; the default when none), and whether it
// is acceptable: 1, or 0 for a numeric row whose value holds other than digits, + - . D E d e.
int OptionSupplyValue(int row, const char* word, std::string* value);

}  // namespace qv::calc
