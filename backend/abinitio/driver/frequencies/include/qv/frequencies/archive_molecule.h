// Whether a previous archive belongs to the job's molecule: its atoms and geometry, read from the
// GEOMETRY section, against the job's. A restart and a gradient from archived orbitals both need
// the archive of the same molecule at the same geometry.
#pragma once

#include <cstdint>

#include "qv/chem/molecule_view.h"

namespace qv::frequencies {

// Tolerance of the geometry comparison (the archive holds seven decimals of a bohr).
inline constexpr double kSameGeometryBohr = 1.0e-6;

// natoms lines of atomic number and x, y, z (bohr) from the current position of unit (just after
// the GEOMETRY keyword) into atoms; false when a line is missing or not of that form.
bool readGeometryLines(int unit, std::int32_t natoms, chem::MoleculeAtoms& atoms);

// The atoms of the previous archive (PREVARC, opened and closed here); false when it cannot be
// opened or read.
bool previousArchiveMolecule(chem::MoleculeAtoms& atoms);

// The same atoms in the same order at the same positions: the archive's atoms as far as they were
// read, and the job's.
bool sameMolecule(const chem::MoleculeAtoms& archived, const chem::MoleculeView& job);

}  // namespace qv::frequencies
