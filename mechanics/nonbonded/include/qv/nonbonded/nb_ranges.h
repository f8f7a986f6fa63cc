// The non-bonded set-up of one force-field pass: ranges from the molecule's cut-off record, the
// Coulomb smoothing of the force field, the distance classes, the group neighbour list in the
// neighbour-list mode, and the cut-off grid of the previous pass dropped.
#pragma once

#include "qv/mm/mm_molecule.h"

#include <cstdint>

namespace qv::nonbonded {

// 0, or 12 when a list could not be built.
std::int32_t resetNbRanges(const double* coords, mm::MmMolecule* mol, mm::MmCalcData* calc);

}  // namespace qv::nonbonded
