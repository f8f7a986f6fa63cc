// Residue ribbons of the main view: the structure's ribbon word holds the colouring in its high
// half and whether ribbons are shown in its low half (the model menu's 'Ribn' and the label
// palette change it); the viewer draws the band through the alpha carbons of a molecule whose
// ribbons are shown.
#pragma once

namespace qv::molecule {
struct MoleculeRecord;
}

namespace qv::shell {

// Whether the molecule's structure has its ribbons shown.
bool MoleculeShowsRibbons(const molecule::MoleculeRecord* m);
// The view's molecules draw ribbons as their structures say (after the view took its molecules).
void SyncViewRibbons();

}  // namespace qv::shell
