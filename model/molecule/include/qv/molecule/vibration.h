// The frames of a normal-mode animation: a hidden molecule list whose molecules are copies of the
// molecule displaced along the mode by growing amounts, shown one after another in its place
// (the molecule's frameList) and back. The molecule's own atoms never move.
#pragma once

#include <string>

#include "qv/molecule/lists.h"

namespace qv::molecule {

// The molecule's modes: `count` modes of three displacements per centre of its main structure,
// mode after mode (copied; any earlier modes and frames are freed). 0, -50 or -108.
int VibrationSetModes(MoleculeRecord* molecule, int count, const double* vectors);
// Whether the molecule's mode can be animated: a molecule that is open, with modes read for its
// present structure, and a mode in range.
bool VibrationCanAnimate(const MoleculeRecord* molecule, int mode);
// The frame list's name: the molecule's list and the mode's wavenumber ("[freq]" without one).
std::string VibrationFrameListName(MoleculeRecord* molecule, int mode);
// Moves a frame (a copy of the molecule's structure) by -(c / 2) times the mode's vectors (ligand
// points follow their atoms) and centres it where the molecule is.
void VibrationPlaceFrame(MoleculeRecord* frame, const MoleculeRecord* molecule, int mode, float c);
// Discards the frames and marks the animation off (the views are the caller's to redraw).
void VibrationClearFrames(MoleculeRecord* molecule);
// The frames become a list of their own: the molecule lets go of them and stops animating, their
// views turn apart; the list is returned (null without frames), its document dirty.
MoleculeList* VibrationDetachFrames(MoleculeRecord* molecule);
// Frees the modes and the frames; the frames only.
void freeVibration(MoleculeRecord* molecule);
void freeVibrationList(MoleculeRecord* molecule);

}  // namespace qv::molecule
