// The property input: the keyword text that tells the back ends which properties to compute
// besides the job's own keywords (charges, solvent, printing, thermodynamics, populations, LogP,
// typed property keywords, non-default isotopes), composed from a calculation set-up and read
// back into one.
#pragma once

#include <functional>
#include <string>

#include "qv/molecule/molecule.h"

namespace qv::formats {

// The set-up options the property input carries: three option words and the free keyword text.
struct PropinSetup {
  unsigned options[3] = {0, 0, 0};
  std::string optionText;  // at most 255 characters
};
// Option bits: word 0 charges and solvent, word 1 LogP, word 2 printing and analyses.
inline constexpr unsigned kPropElCharge = 0x100, kPropSolvent = 0x2;  // options[0]
inline constexpr unsigned kPropLogP = 0x4;                            // options[1]
inline constexpr unsigned kPropPrintMO = 0x10, kPropThermo = 0x20, kPropPrintFreq = 0x40, kPropPopulation = 0x80;  // options[2]

// Appends the property input of the set-up for the molecule to text (0).
int composePropin(const molecule::MoleculeRecord* molecule, const PropinSetup& setup, std::string& text);
// Sets options and isotopes from property-input text (up to the word ENDPROPIN): 0, 415 for null.
int readFEPropin(molecule::MoleculeRecord* molecule, PropinSetup& setup, const char* text);
// The property-archive records of the job's initial keywords; nothing for an empty list.
void MakeProparcInitKeywordsBuffer(std::string& out, const std::string& keywords);
// Removes every whole occurrence of the word (followed by the end, a blank or "=") with the rest
// up to and including the next blank: the set-up's rule for a keyword typed twice.
void RemoveOptionKeyword(std::string& text, const std::string& word);

// Points the structure text's property-input block at the set-up the function finds for a
// molecule (null: the molecule has none, and the block stays empty).
void InstallPropinHooks(std::function<PropinSetup*(molecule::MoleculeRecord*)> setupOf);

}  // namespace qv::formats
