// Sybyl mol files (numeric types) and mol2 files ("@<TRIPOS>" records, text types), with the
// type rules that derive Sybyl atom and bond types from elements, kinds and bond orders.
#pragma once

#include <vector>

#include "qv/formats/molset.h"
#include "qv/formats/stream.h"

namespace qv::formats {

int sybyl2Xan(int index);  // atomic number of a type index (index - 34 for element-coded types)
int sybyl2Xat(int index);  // hybrid code of a type index
int sybylmne2sybyl(const char* text);
const char* sybylMnemonic(int index);

// Types per atom and bond; the result counts what has no Sybyl type (atoms then get 26 "Du",
// bonds 9 "un").
struct SybylTyping {
  std::vector<int> atomTypes, bondTypes;
  int unknownAtoms = 0, unknownBonds = 0;
};
int xtosybyl(const molecule::MoleculeRecord* molecule, SybylTyping& out);

// Both readers fill the molecule: 0, -39 when a line is missing, 413 on a line past kMaxLine.
// A mol2 name is made unique in the list the molecule is read for (`into`, else its own list).
int ReadSybylMol2File(molecule::MoleculeRecord* molecule, CStream& stream,
                      molecule::MoleculeList* into = nullptr);
int ReadSybylMolFile(molecule::MoleculeRecord* molecule, CStream& stream);

// Charge kinds of the mol2 writer: the header names the kind the atom lines carry.
enum class Mol2Charges { None, Electrostatic, Mulliken, Natural };
// Writers: 0, or -128 when the host's question about untyped atoms or bonds is answered Cancel
// (nothing written).
// Charges of that kind come one per atom; without them (or with a count that does not match) the
// header says NO_CHARGES and the atom lines carry none.
int WriteSybylMol2(CStream& stream, const molecule::MoleculeRecord* molecule,
                   Mol2Charges kind = Mol2Charges::None, const std::vector<double>* charges = nullptr);
int WriteSybylMol(CStream& stream, const molecule::MoleculeRecord* molecule);

}  // namespace qv::formats
