// PDB coordinate files: atoms with residues, chains and secondary structure, CONECT bonds, one
// molecule per MODEL; the writer gives a minimal HETATM/CONECT file.
#pragma once

#include <string>

#include "qv/formats/molset.h"
#include "qv/formats/stream.h"

namespace qv::inline formats {

// Reads the whole text, appending the first model's molecule and one per further MODEL (named
// "base.N"). Atoms that lack bonds make the host ask once whether to perceive them (headless:
// the default, no). 0, or 413 on a line past kMaxLine.
int ReadPDB(MolList& list, CStream& stream, const std::string& baseName);

// 0, or -50 (nothing written) for more atoms than the five-digit serial holds.
int WritePDB(CStream& stream, const _Molecule* molecule);
inline constexpr int kPdbMaxAtoms = 99999;

}  // namespace qv::inline formats
