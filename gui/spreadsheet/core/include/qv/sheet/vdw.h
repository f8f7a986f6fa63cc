// The van der Waals (space-filling) volume and area of a molecule, without a calculation job:
// the main structure's atoms as spheres of their elements' radii, measured analytically.
#pragma once

namespace qv::molecule {
struct MoleculeRecord;
}

namespace qv::sheet {

// 1 with the volume (cubic Angstrom) and area (square Angstrom); 0 when they could not be
// computed (no atoms, an element outside 1-103, no memory, the measurement failed), both then 0.
// Ligand points are left out; an open valence is measured as a hydrogen.
int checkSurfaceAreaVolume(molecule::MoleculeRecord* molecule, double* volume, double* area);

}  // namespace qv::sheet
