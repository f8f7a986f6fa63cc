// Formal charges for a structure whose file holds none (XYZ): where the bond orders perceived from
// the geometry leave an atom a valence no element has, the charges a chemist would write make it
// legal (ammonium and pyridinium N+, carboxylate, sulfonate, phosphate and nitro O-, lone
// counter-ions of a salt).
#pragma once

#include "qv/molecule/molecule.h"

namespace qv::formats {

// Places the charges on a structure none of whose atoms has one; bonds to the charged oxygens of
// over-valent S, P and N become single. The atoms' kinds are deduced again where bonds changed.
void PlaceIonCharges(molecule::StructureRecord* structure);

// Bonds the distances alone made that no chemist would draw: to the ions of the heavier alkali and
// alkaline-earth metals, and a carbon's or nitrogen's beyond four neighbours (the most stretched go).
void DropSurplusBonds(molecule::StructureRecord* structure);

}  // namespace qv::formats
