// Formal charges for a structure whose file holds none (XYZ): where the bond orders perceived from
// the geometry leave an atom a valence no element has, the charges a chemist would write make it
// legal (ammonium and pyridinium N+, carboxylate, sulfonate, phosphate and nitro O-, lone
// counter-ions of a salt).
#pragma once

#include <vector>

#include "qv/molecule/molecule.h"

namespace qv::formats {

// Places the charges on the molecules none of whose atoms has one; bonds to the charged oxygens of
// over-valent S, P and N become single. A molecule with charges keeps them, its bond orders laid to
// fit them. The atoms' kinds are deduced again where bonds changed. With only (a flag per atom, in
// the structure's order) the atoms not flagged and their bonds stay as they are.
void PlaceIonCharges(molecule::StructureRecord* structure, const std::vector<char>* only = nullptr);

// Bonds the distances alone made that no chemist would draw: to the ions of the heavier alkali and
// alkaline-earth metals, and a carbon's or nitrogen's beyond four neighbours (the most stretched go).
// With only, bonds between flagged atoms alone. Returns the count removed.
int DropSurplusBonds(molecule::StructureRecord* structure, const std::vector<char>* only = nullptr);

}  // namespace qv::formats
