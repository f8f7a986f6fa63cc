// Charge-group nonbonded terms of the neighbour-list mode: pairs of groups whose weighted centres
// lie inside the van der Waals cut-off interact, switched smoothly on the squared centre distance,
// with the switch's own forces on the group centres. EGnb4 carries Coulomb and van der Waals,
// the turn-on ramp, contacts, donor-acceptor pairs and the distance histogram; EGnb3 (SYBYL) van
// der Waals only, in the 12-6 form eps s (s - 2). Neither forms a Hessian; both always add their
// gradient. The group neighbour list is the row-start / partner pair of cd->nbLists[1]
// (perAtom, scratch), rebuilt here when the groups have moved beyond the skin.
#pragma once

#include "qv/mm/mm_calc_data.h"

#include <cstdint>

namespace qv::energy {

// Degree-9 smooth step: 0 for a <= 0, 1 for a >= b.
double smoothStep9(std::int32_t a, std::int32_t b);

// Return 0, or 12 when the neighbour list could not be rebuilt.
std::int32_t EGnb3(const double* x, double elecFactor, double* eElec, double* eVdw, double* grad,
                   mm::MmCalcData* cd);
std::int32_t EGnb4(const double* x, double elecFactor, double* eElec, double* eVdw, double* grad,
                   mm::MmCalcData* cd);

}  // namespace qv::energy
