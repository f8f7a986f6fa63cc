// Induced-dipole polarisation of the polarisable AMBER codes: dipoles from the field of the
// charges by iteration over the four level lists (the 1-4 pairs with 0.833 of the
// polarisabilities), then the energy -1/2 x 332.0716 x sum mu . E0 and its forces. The dipole
// couplings use the minimum image, like the field.
#pragma once

#include "qv/mm/mm_calc_data.h"

#include <cstdint>

namespace qv::nonbonded {

// dipoles: 12 per atom (mu, alpha E0, two iteration buffers; the last persists between calls);
// records: 12 per pair of the four lists in order, as the field kernels wrote them.
void calcPol(std::int32_t n, const double* x, const double* alpha, const double* field,
             const double* fieldGrad, const double* records, double* dipoles,
             const mm::PairList* const lists[4], double* grad, double* energy, const mm::MmCalcData* cd);

}  // namespace qv::nonbonded
