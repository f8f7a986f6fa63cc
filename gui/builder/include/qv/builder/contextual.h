// The choices of the 3D view's contextual menus that change the model: element, isotope and
// freezing of an atom, the bond type, and the texts the menus show (isotope list, residue entry).
#pragma once

#include <string>

#include "qv/molecule/molecule.h"

namespace qv::builder {

// Bond types of the bond menu's items 1 to 6.
inline constexpr int kCMMBondTypes[6] = {0, 1, 5, 2, 3, 4};

// The element's isotopes as "m1~m2~...~" and the 1-based item of the atom's mass (0 if absent).
void BuildIsotopeMenuString(char* dst, const molecule::CenterRecord* atom, int* current);
// "Select \"A:ALA12\"", "Select \"ALA12\"" or "Select Residue".
std::string residueEntryText(const molecule::ResidueRecord* residue);
// The atom menu's item 3.
const char* freezeItemText(const molecule::CenterRecord* atom);

// The choices; 1 when the model changed (each records its undo step).
int contextChangeElement(molecule::MoleculeRecord* molecule, molecule::CenterRecord* atom, int atomicNumber);
int contextToggleFreeze(molecule::MoleculeRecord* molecule, molecule::CenterRecord* atom);
int contextSetIsotope(molecule::MoleculeRecord* molecule, molecule::CenterRecord* atom, int item);
int contextBondType(molecule::MoleculeRecord* molecule, molecule::LinkRecord* bond, int item);

}  // namespace qv::builder
