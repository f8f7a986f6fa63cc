// The Edit menu on the builder's molecule, without windows: Select All marks a segment, Copy and
// Cut take the marked atoms (every atom when nothing is picked) into the kit library's newest
// clipboard slot and the private clipboard, Paste and Clear act on the molecule.
#pragma once

#include <string>
#include <vector>

#include "qv/builder/clipboard.h"
#include "qv/builder/library.h"

namespace qv::builder {

// Marks every atom of the molecule; clears every mark.
void markAll(molecule::MoleculeRecord* molecule);
void clearAllMarks(molecule::MoleculeRecord* molecule);
// The marked atoms in structure order.
std::vector<molecule::CenterRecord*> markedAtoms(const molecule::MoleculeRecord* molecule);

// Marks every atom of a fragment (of the main structure: the whole molecule) or of a residue and
// returns them in structure order, for the view's pick stack.
std::vector<molecule::CenterRecord*> SelectSegment(molecule::StructureRecord* fragment);
std::vector<molecule::CenterRecord*> SelectResidueCenters(molecule::ResidueRecord* residue);

// Copy (cut false) or Cut of the structure: with nothing picked every atom is marked first; the
// marked atoms go into the library's newest clipboard slot (the library's current slot becomes 0)
// and the private clipboard scrap; Cut then deletes them. Without a library the copy goes into a
// scratch molecule. 0, or the status of the slot rotation, the copy or the cut.
int BuilderCopyStructure(KitLibrary* library, std::string& scrap, molecule::MoleculeRecord* molecule,
                         unsigned modifiers, bool cut, bool nothingPicked,
                         molecule::ResidueRecord* const* pickedResidues = nullptr, int residueCount = 0);

}  // namespace qv::builder
