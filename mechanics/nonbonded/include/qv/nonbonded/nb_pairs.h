// The pair-list method: the nonbonded energy of a calculation from its class lists (1-4,
// touching, near, mid), one level at a time, with the kernel chosen by force field; pairs that
// cross a class boundary by more than the hysteresis margin are filed in the six pending lists
// (cd->movedPairs: touch->near, near->touch, near->mid, mid->near, mid->far, far->mid) and
// moved by moveNBpairs.
#pragma once

#include "qv/mm/mm_calc_data.h"

#include <cstdint>

namespace qv::nonbonded {

// Request bits read here.
inline constexpr std::int32_t NB_SKIP_14 = 0x10000;
inline constexpr std::int32_t NB_NO_FAR_HESSIAN = 0x80;
inline constexpr std::int32_t NB_FAR_FROM_SNAPSHOT = 0x20;  // the far level from its snapshot
inline constexpr std::int32_t NB_FAR_SNAPSHOT = 0x40;       // keep a snapshot of the far level

// Energies into cd->energy[6..15] (electrostatic, van der Waals per level), gradients into
// segments 1..5 of cd->gradByKind. Levels 0 .. levels-1 (at most 4) are evaluated, and with 4
// levels the far level. Returns 0, or 12 when a pending list could not grow.
std::int32_t calcEGnbPairs(std::int32_t n, std::int32_t track, std::int32_t wantGrad, std::int32_t wantHess,
                           const double* x, double* hess, std::int32_t request, std::int32_t levels,
                           mm::MmCalcData* cd);
// Applies the pending moves; 0, or 12 when a list could not grow (the lists are then unusable
// and the calculation must end).
std::int32_t moveNBpairs(mm::MmCalcData* cd);

// Force-field classes of the nonbonded terms.
inline bool isSixTwelve(mm::ForceField f) { return mm::traitsOf(f).sixTwelve; }
// The force fields whose pairs take the buffered forms (14-7 van der Waals, Coulomb over r + 0.05),
// as the pair-list method evaluates them: every field but the 6-12 ones and SYBYL's (and the
// generic field's).
inline bool isBufferedPairs(mm::ForceField f) {
  return !mm::traitsOf(f).sixTwelve && !mm::traitsOf(f).sybylPairs;
}

}  // namespace qv::nonbonded
