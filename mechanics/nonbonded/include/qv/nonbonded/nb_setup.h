// The nonbonded set-up of the pair-list method: every non-excluded pair sorted once into the
// touching, near and mid lists (far pairs only counted), by squared distance with strict tests.
#pragma once

#include "qv/mm/mm_calc_data.h"

#include <cstdint>

namespace qv::nonbonded {

// Reads the exclusions (cd->shortRangePairs), the pair tables and the class limits
// (cutTouch x R*, cutNear, cutFar); sets cd->reuseMark once sorted and cd->nNonbondedPairs.
// Returns 0, or 12 when a list could not grow. With grid bits set (FARMPM) the grid is set up
// instead (setupNonBondedGrid), on every call.
std::int32_t sortNonBonded(mm::MmCalcData* cd, const double* x);

}  // namespace qv::nonbonded
