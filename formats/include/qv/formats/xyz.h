// XYZ files: the bare list of atom lines and the multi-frame layout (count, comment, atoms) are
// read, bonds perceived afterwards; both writers put the count and comment lines that other
// programs need in front of the atoms.
#pragma once

#include "qv/formats/molset.h"
#include "qv/formats/stream.h"

namespace qv::formats {

// Adds the atom one line describes (symbol or atomic number 1..103, then x y z): 1 when added,
// -1 when a coordinate reads as a number that is not finite (the line is refused).
int ParseXYZLine(molecule::MoleculeRecord* molecule, std::string_view line);
// Appends one molecule per frame: 0, -39 without a usable first line, -108, 413 past kMaxLine.
int ReadXYZ(MolList& list, CStream& stream);
// One molecule; centres of element 0 (which no element symbol names) are left out and counted in
// dropped.
void WriteXYZ(CStream& stream, const molecule::MoleculeRecord* molecule, int* dropped = nullptr);
// Every molecule as a frame, its name and energy (when it has one) in the comment line.
void WriteXYZFrames(CStream& stream, const MolList& list);
// One such frame.
void WriteXYZFrame(CStream& stream, const molecule::MoleculeRecord* molecule);

// Bonds from the geometry, kinds, frames, radii and labels of a molecule read without bonds.
void CompleteFromGeometry(molecule::MoleculeRecord* molecule);

}  // namespace qv::formats
