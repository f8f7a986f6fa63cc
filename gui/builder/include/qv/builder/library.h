// The model kit's library: a hidden molecule list of the last clipboard copies, the template
// molecule of the residue builders, the name database's profile molecule and the last
// custom-SMILES molecules, with the slot rotation that hands out the molecule for a new copy.
#pragma once

#include <string>
#include <vector>

#include "qv/molecule/lists.h"

namespace qv::builder {

struct KitLibrary {
  molecule::DocInfo* document = nullptr;
  molecule::MoleculeList* list = nullptr;
  int clipboards = 4;  // c
  int smiles = 3;      // s
};

// Makes the library on the view's pools: c "Clipboard N", "Fragment Mom" (templates loaded),
// "DB Profile Mom", s "Smiles". 0 or the list document's status.
int MakeLibraryList(KitLibrary& library, qv::molecule::ViewerGLX* kitView);
// The molecule for a new clipboard copy: the oldest clipboard slot, moved to slot 0 and emptied.
int GetAvailableClipboardMol(KitLibrary& library, molecule::MoleculeRecord** out);
// The molecule for a new custom-SMILES build: the oldest SMILES slot, moved to the first SMILES
// slot, its structure text and SMILES text handed back, and emptied.
int GetAvailableCustomSmilesMol(KitLibrary& library, molecule::MoleculeRecord** out, std::string* previousStructure,
                                std::string* previousSmiles);
int ModelKitLibraryCalcSmilesIndex(const KitLibrary& library, int k);
molecule::MoleculeRecord* ModelKitLibraryGetDBProfileMolecule(const KitLibrary& library);
molecule::MoleculeRecord* ModelKitLibraryTemplateMolecule(const KitLibrary& library);
// Makes the slot the current library fragment (a slot out of range beeps and means 0) and
// returns its preselected attachment site, the first free valence of its structure (or null).
molecule::CenterRecord* SetCurrentLibMolecule(KitLibrary& library, int slot);
// The current library fragment, or null.
molecule::MoleculeRecord* currentLibMolecule(const KitLibrary& library);

// The slot of a library menu value (1..c clipboards, c+4+k SMILES entry k), or -1.
int librarySlotOfMenuValue(const KitLibrary& library, int value);
// Which of the menu's c items are enabled: the clipboard slots that hold atoms.
std::vector<bool> libraryMenuEnabled(const KitLibrary& library);
// "Clipboard", "Clipboard-1", ...
std::vector<std::string> libraryMenuItems(const KitLibrary& library);

}  // namespace qv::builder
