// Residue ribbons of the main view: each residue's ribbon word holds the ribbon style in its
// high half and whether ribbons are shown in its low half; the viewer draws the band through the
// alpha carbons of a molecule whose ribbons are shown.
#pragma once

namespace qv::inline model {
struct _Molecule;
struct _MoleculeList;
}

namespace qv::inline fe {

// Whether a residue of the molecule has its ribbon shown.
bool MoleculeShowsRibbons(const _Molecule* m);
// Ribbons shown or hidden (style 0 keeps each residue's style) for the current molecule, or for
// every molecule of the list in global-model mode; each one marked changed and redrawn.
void ChangeListRibbons(_MoleculeList* list, _Molecule* current, unsigned style, bool on);
// 'Ribn': the opposite of what the current molecule shows.
int RibbonsCommand();
// The view's molecules draw ribbons as their residues say (after the view took its molecules).
void SyncViewRibbons();

}  // namespace qv::inline fe
