// Aromatic rings of a structure given in a Kekule form, for the writers whose atom types say
// "aromatic" (mol2): a ring, or two fused rings together, of atoms that each give the ring a
// known number of pi electrons, 4n + 2 in all.
#pragma once

#include <vector>

#include "qv/molecule/molecule.h"

namespace qv::formats {

// Per bond of the structure, 1 where it lies in an aromatic ring. orders holds each bond's order
// (KekuleOrders: aromatic bonds already in a Kekule form). Uses the atoms' scratch words.
std::vector<char> PerceiveAromaticBonds(const molecule::StructureRecord* structure, const std::vector<int>& orders);

}  // namespace qv::formats
