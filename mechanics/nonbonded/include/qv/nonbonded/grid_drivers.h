// The cell-grid nonbonded methods (FARMPM): the set-up of the groups and the grid, the oct-tree
// driver (no Coulomb cut-off: direct cell pairs or multipoles for far cells), the driver with
// cut-offs over fixed relative cell offsets, and the steps that keep the grid and its touching
// list current while atoms move. Levels as in the pair-list method: energies in cd->energy[6..15]
// (Coulomb, van der Waals per level), level L's gradient in segment L + 1 of cd->gradByKind.
#pragma once

#include "qv/mm/mm_calc_data.h"

#include <cstdint>

namespace qv::nonbonded {

// Request bits read by the drivers: extrapolation of the levels not evaluated, and snapshots of
// levels 1 to 4.
inline constexpr std::int32_t NB_EXTRAPOLATE = 1 << 17;
inline constexpr std::int32_t NB_SNAPSHOT_1 = 1 << 20;
// With cut-offs: refresh the touching pairs even without a re-sort.
inline constexpr std::int32_t NB_RESORT_TOUCH = 0x200000;

// The grid path of sortNonBonded: groups, group pairs left to the pair kernels (1-5x), the
// cubic periodic box and cell edge, the grid with its tree, and with cut-offs the touching lists.
// 0, or 12 after its message.
std::int32_t setupNonBondedGrid(mm::MmCalcData* cd, const double* x);
// Room for the touching list of the grid with cut-offs; 0, or 12 after its message.
std::int32_t initOffDiagGridVars(mm::MmCalcData* cd);

// No Coulomb cut-off: touching cells directly, near cells directly, far cells directly or (FARMPM
// 3 and 4) by multipoles. 0, or 12 when the grid was never set up.
std::int32_t calcEGnbGrid(std::int32_t nAtoms, std::int32_t regroup, std::int32_t wantGrad,
                          std::int32_t wantHess, const double* x, double* gradient, std::int32_t request,
                          std::int32_t levels, mm::MmCalcData* cd);
// With cut-offs: 0, 1 for the multipole methods (refused), 12 when its lists cannot be made.
std::int32_t calcEGnbGridCut(std::int32_t nAtoms, std::int32_t regroup, std::int32_t wantGrad,
                             std::int32_t wantHess, const double* x, double* gradient, std::int32_t request,
                             std::int32_t levels, mm::MmCalcData* cd);

// Groups whose centroid left its cell move (with hysteresis); in a periodic cell a group that
// left the box is filed by its image inside it (its atoms stay where the caller put them).
// Returns the number moved.
std::int32_t resortCutGrid2(mm::MmCalcData* cd, const double* coords);
// Rebuilds the touching list and the close group pairs; changed (may be null) becomes 1 when
// they differ from before, and with rebuildAtomPairs the touching atom pairs (and the Hessian map
// at hessLevel >= 4) follow. 0, or 12 when a list or the map could not grow.
std::int32_t resortGrid2TouchNear(mm::MmCalcData* cd, const double* coords, std::int32_t rebuildAtomPairs,
                                  std::int32_t* changed);

}  // namespace qv::nonbonded
