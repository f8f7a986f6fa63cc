// The frames of a normal-mode animation: a hidden molecule list whose molecules are copies of the
// molecule displaced along the mode by growing amounts, shown one after another in its place
// (the molecule's frameList) and back. The molecule's own atoms never move.
#pragma once

#include "qv/molecule/lists.h"

namespace qv::molecule {

// The molecule's modes: `count` modes of three displacements per centre of its main structure,
// mode after mode (copied; any earlier modes and frames are freed). 0, -50 or -108.
int VibrationSetModes(MoleculeRecord* molecule, int count, const double* vectors);
// Builds the frames of the mode into a new list document; 0 or the failing step's status.
int NewVibrationList(MoleculeRecord* molecule, int mode);
// Builds the frames and switches the animation on; 0 (also when refused: a molecule not open,
// without modes, or a mode out of range) or the status of the build.
int VibrationTurnMolAnimationOn(MoleculeRecord* molecule, int mode);
// Discards the frames and switches the animation off.
void VibrationTurnMolAnimationOff(MoleculeRecord* molecule);
// The frames become a list of their own: the molecule lets go of them and stops animating; the
// list and its document are returned (null without frames).
MoleculeList* VibrationMakeStandaloneMoleculeList(MoleculeRecord* molecule);
// Frees the modes and the frames; the frames only.
void freeVibration(MoleculeRecord* molecule);
void freeVibrationList(MoleculeRecord* molecule);

}  // namespace qv::molecule
