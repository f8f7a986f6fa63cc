// MacroModel structure files: a title line, then one fixed-layout line per atom with its
// MacroModel type, up to six neighbours with bond orders, and its coordinates.
#pragma once

#include <vector>

#include "qv/formats/molset.h"
#include "qv/formats/stream.h"

namespace qv::formats {

// What an atom of MacroModel type t (1..64) becomes: element, hybrid (0: the sum of its bond
// orders), hydrogen-growth code.
int MacroToX(int type);
int MacroToType(int type);
int MacroToDesc(int type);

// Fills the molecule: 0, -39 without a title line, 413 on a line past kMaxLine. Lines that do
// not scan as atoms, or carry a type outside 1..64, make no atom (their numbers stay taken), and
// neighbour numbers past the atoms or naming the atom itself make no bond.
int ReadMacroModelFile(molecule::MoleculeRecord* molecule, CStream& stream);

struct MacroModelTyping {
  std::vector<int> atomTypes, bondOrders;  // per atom; per bond of the structure's bond list
  int unknownAtoms = 0;
};
int xtoMacroModel(const molecule::MoleculeRecord* molecule, MacroModelTyping& out);

// Aromatic rings are written in Kekule form (order 1 for every aromatic bond would lose them).
// 0, -128 when the host's question about untyped atoms is answered Cancel (nothing written).
// charges, when given, holds one charge per atom (written in single precision), else 0.
int WriteMacroModel(CStream& stream, const molecule::MoleculeRecord* molecule, const char* title,
                    const std::vector<double>* charges = nullptr);

// Bond orders with the aromatic bonds (type 5) of the structure replaced by alternating single
// and double bonds where a Kekule form exists; other bonds keep their types.
std::vector<int> KekuleOrders(const molecule::StructureRecord* structure);

}  // namespace qv::formats
