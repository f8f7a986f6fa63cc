// Property lists: the results a back end reports as properties (energies, charges, frequencies,
// spectra), one chain per molecule and one per atom, read from property-archive text by a
// tokenizer and a record parser, and from the older archive form (charge blocks, frequencies
// with their normal modes, the dipole).
#pragma once

#include <string>
#include <vector>

#include "qv/molecule/molecule.h"

namespace qv::documents {

// One record: rows x columns values stored row by row, either numbers or strings. Names compare
// without case and occur once per chain; the newest record comes first.
struct properties {
  int rows = 0, columns = 0;
  char* name = nullptr;
  double* values = nullptr;  // +Infinity stands for no value
  char** strings = nullptr;  // entries may be null
  properties* next = nullptr;
};

// The charge kinds, in order: ESP, Mulliken, natural.
inline constexpr const char* sChargeTokens[3] = {"ESPCHARGES", "MULCHARGES", "NATCHARGES"};

// Token kinds of the property-archive tokenizer.
enum PropToken : int { kTokWord = 1, kTokQuoted, kTokReal, kTokInteger, kTokBad, kTokEnd, kTokEquals };

// Both take ownership of the array (malloc'd; strings malloc'd too); a record of that name is
// replaced in place, size and data together. 0, or -108 when a record cannot be made (the array
// is then freed).
int propDeclareValue(properties** chain, const char* name, int rows, int columns, double* values);
int propDeclareString(properties** chain, const char* name, int rows, int columns, char** strings);
// Rows and columns from 1; null outside the record or without that kind of data.
double* propGetValue(properties* chain, const char* name, int row, int column);
char* propGetString(properties* chain, const char* name, int row, int column);
double* propGetValueArray(properties* chain, const char* name);
char** propGetStringArray(properties* chain, const char* name);
// kind 2 strings, 3 numbers; 0 with 0 x 0 when absent.
void propGetAttrs(properties* chain, const char* name, int* rows, int* columns, int* kind);
bool propertyExists(properties* chain, const char* name);
void propDelete(properties** chain, const char* name);
void propDeleteAll(properties** chain);

// The molecule's and an atom's chains (the model keeps them as opaque pointers).
inline properties** molProps(molecule::MoleculeRecord* m) {
  return reinterpret_cast<properties**>(&m->properties);
}
inline properties** atomProps(molecule::CenterRecord* a) {
  return reinterpret_cast<properties**>(&a->atomProperties);
}
// Frees property chains when the model releases a molecule or an atom; installed once.
void InstallPropertyReleaseHooks();

// What the older archive form and the property records set beside the chains.
struct DipoleRec {
  bool present = false;
  double vector[3] = {0, 0, 0};
  double magnitude = 0;
  double direction[3] = {0, 0, 0};
  float orientation[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
};
struct VibrationRec {
  bool present = false;
  int modeCount = 0;
  std::vector<float> displacements;  // modeCount x centres x 3
};
struct MolResults {
  DipoleRec dipole;
  VibrationRec vibrations;
  bool isotopeChanged = false;  // the user changed an isotope: the archive's frequencies are stale
  bool uvvis = false, nmr = false;
};

// The tokenizer over one text; lines of at most 255 characters (longer ones come in pieces), a
// line holding ENDPROPARC ends the text.
class PropTokenizer {
 public:
  explicit PropTokenizer(const char* text) : cursor_(text ? text : "") {}
  int next(std::string& token);

 private:
  bool nextLine();
  const char* cursor_;
  std::string line_;
  size_t pos_ = 0;
  bool ended_ = false, haveLine_ = false;
};
// The number at the start of text: kTokInteger, kTokReal or kTokBad; used is what it took.
int parseNumeric(const char* text, size_t* used, std::string& token);

// The property records of the text into the molecule's chain and its atoms' chains; kTokEnd.
int parseProperty(molecule::MoleculeRecord* molecule, const char* text);
// The older form: charge blocks, VIBFREQ with its modes, DIPOLE. 0, -108, or a read error.
int readOldProparcData(molecule::MoleculeRecord* molecule, MolResults& results, const char* text);
void addChargeProperty(molecule::CenterRecord* atom, double value, int kind);
void resetChargeInfo(molecule::StructureRecord* structure);
// Gives each atom of target the charges of the atom of source at the same place with the same
// element (a copy of a structure, such as a vibration frame, shows the charges it was made from).
void copyChargeProperties(const molecule::StructureRecord* source, molecule::StructureRecord* target);
// Removes every atom's charges (ESP, Mulliken, natural).
void clearChargeProperties(molecule::StructureRecord* structure);
void ProparcMoveChargePropsFromMolToAtoms(molecule::MoleculeRecord* molecule);
void CheckForMMDipoleProperty(molecule::MoleculeRecord* molecule, MolResults& results);
void PropLoadDipoleOrientMatrix(MolResults& results);

}  // namespace qv::documents
