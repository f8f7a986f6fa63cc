// Nonbonded kernels of the cell-grid methods: Coulomb and 6-12 van der Waals energies between
// charge groups, atom pair by atom pair inside each group pair, with the group switch between
// the record's Coulomb smoothing start rs and cut-off rc (S(R) of the centroid distance) and the
// group-charge offset. They differ in where their group pairs come from: the whole grid (each
// pair of touching cells once), one cell against a list of cells, the touching list, or a
// group-pair list. Counts and energy totals are stored; gradients, second derivatives and
// per-atom energies are added. Groups, centroids, charges and weights are the record's
// (cd->gridState); two atoms of one group are never paired.
#pragma once

#include "qv/mm/mm_calc_data.h"
#include "qv/mm/oct_grid.h"

#include <cstdint>

namespace qv::nonbonded {

// Whole grid (every group pair within and between touching cells, once).
void EGnb6_12s_e_GridNear(const mm::OctGrid* grid, std::int32_t* count, const double* x,
                          const double* charges, const std::int32_t* types, const double* rStar,
                          const double* eps, const double* taper, std::int32_t wantGrad,
                          std::int32_t wantHess, std::int32_t sparse, std::int32_t switchHess, double* eElec,
                          double* eVdw, double* grad, double* hess, double* hessDiag, double* hessGroup,
                          const std::int32_t* groupBlockStart, mm::MmCalcData* cd);
void EGnb6_12_e_GridNear(const mm::OctGrid* grid, std::int32_t* count, const double* x, const double* charges,
                         const std::int32_t* types, const double* rStar, const double* eps,
                         std::int32_t wantGrad, std::int32_t wantHess, std::int32_t sparse,
                         std::int32_t switchHess, double* eElec, double* eVdw, double* grad, double* hess,
                         double* hessDiag, double* hessGroup, const std::int32_t* groupBlockStart,
                         mm::MmCalcData* cd);
void EGnb6_12s_e_GridNear_noH(const mm::OctGrid* grid, std::int32_t* count, const double* x,
                              const double* charges, const std::int32_t* types, const double* rStar,
                              const double* eps, const double* taper, std::int32_t wantGrad, double* eElec,
                              double* eVdw, double* grad, mm::MmCalcData* cd);
// Rebuilds the touching list of cd->gridState (plain Coulomb and 6-12, no cut-off); a pair with an
// atom pair closer than closeFactor x R* is marked close. Returns 0, or 12 when the list could not
// grow (the list is then empty).
std::int32_t EGnb6_12s_e_GridNear_sort(const mm::OctGrid* grid, std::int32_t* count, const double* x,
                                       const double* charges, const std::int32_t* types, const double* rStar,
                                       const double* eps, std::int32_t wantGrad, std::int32_t build,
                                       double closeFactor, double* eElec, double* eVdw, double* grad,
                                       mm::MmCalcData* cd);

// One cell's chain (own head) against the chains of other cells: every group pair met adds in
// full, on both sides. atomEnergy: 2N (Coulomb block, then van der Waals), or N for the
// electrostatics-only members; may be null.
void EGnb6_12s_e_GridPair(const mm::OctGrid* grid, std::int32_t head, const std::int32_t* heads,
                          std::int32_t nHeads, std::int32_t* count, const double* x, const double* charges,
                          const std::int32_t* types, const double* rStar, const double* eps,
                          const double* taper, std::int32_t wantGrad, std::int32_t wantHess,
                          std::int32_t sparse, std::int32_t switchHess, double* eElec, double* eVdw,
                          double* grad, double* hess, double* hessDiag, double* hessGroup,
                          const std::int32_t* groupBlockStart, double* atomEnergy, mm::MmCalcData* cd);
void EGnb6_12s_e_GridPair_noH(const mm::OctGrid* grid, std::int32_t head, const std::int32_t* heads,
                              std::int32_t nHeads, std::int32_t* count, const double* x,
                              const double* charges, const std::int32_t* types, const double* rStar,
                              const double* eps, const double* taper, std::int32_t wantGrad, double* eElec,
                              double* eVdw, double* grad, mm::MmCalcData* cd);
void EGnb_e_GridPair(const mm::OctGrid* grid, std::int32_t head, const std::int32_t* heads,
                     std::int32_t nHeads, std::int32_t* count, const double* x, const double* charges,
                     std::int32_t wantGrad, std::int32_t wantHess, std::int32_t sparse,
                     std::int32_t switchHess, double* eElec, double* grad, double* hess, double* hessDiag,
                     double* hessGroup, const std::int32_t* groupBlockStart, double* atomEnergy,
                     mm::MmCalcData* cd);
void EGnb_e_GridPair_noH(const mm::OctGrid* grid, std::int32_t head, const std::int32_t* heads,
                         std::int32_t nHeads, std::int32_t* count, const double* x, const double* charges,
                         std::int32_t wantGrad, double* eElec, double* grad, mm::MmCalcData* cd);
void EGnb_e_GridPair_noH_partE(const mm::OctGrid* grid, std::int32_t head, const std::int32_t* heads,
                               std::int32_t nHeads, std::int32_t* count, const double* x,
                               const double* charges, std::int32_t wantGrad, double* eElec, double* grad,
                               double* atomEnergy, mm::MmCalcData* cd);
// The same evaluation seen from the own chain only: half of every pair's energy, the gradient of
// the own chain's atoms only (no second derivatives). Summed over every chain with the same
// partners from both sides, each pair counts once; the multipole driver needs this form because
// its far field is gathered per target.
void EGnb6_12s_e_GridPair_home(const mm::OctGrid* grid, std::int32_t head, const std::int32_t* heads,
                               std::int32_t nHeads, std::int32_t* count, const double* x,
                               const double* charges, const std::int32_t* types, const double* rStar,
                               const double* eps, const double* taper, std::int32_t wantGrad, double* eElec,
                               double* eVdw, double* grad, double* atomEnergy, mm::MmCalcData* cd);

// The touching list; mode 1 takes the pairs not marked close, 2 the close ones, others all.
// With store (and gradient and Hessian) every atom pair's -B block goes to touchBlocks.
void EGnb6_12s_e_GridPairList(std::int32_t mode, std::int32_t* count, const double* x, const double* charges,
                              const std::int32_t* types, const double* rStar, const double* eps,
                              const double* taper, std::int32_t wantGrad, std::int32_t wantHess,
                              std::int32_t store, std::int32_t switchHess, double* eElec, double* eVdw,
                              double* grad, double* unused, double* hessDiag, double* hessGroup,
                              const std::int32_t* groupBlockStart, double* atomEnergy, mm::MmCalcData* cd);
void EGnb6_12s_e_GridPairList_noH(std::int32_t mode, std::int32_t* count, const double* x,
                                  const double* charges, const std::int32_t* types, const double* rStar,
                                  const double* eps, const double* taper, std::int32_t wantGrad,
                                  double* eElec, double* eVdw, double* grad, mm::MmCalcData* cd);

// A list of group pairs (stride: the group count): full weight, no cut-off, the group-charge
// offset kept.
void EGnb6_12_eg_GroupPairList(const mm::PairList* pairs, std::int32_t* count, const double* x,
                               const double* charges, const std::int32_t* types, const double* rStar,
                               const double* eps, std::int32_t wantGrad, std::int32_t wantHess,
                               std::int32_t sparse, double* eElec, double* eVdw, double* grad, double* hess,
                               double* hessDiag, mm::MmCalcData* cd);
void EGnb6_12_eg_GroupPairList_save(const mm::PairList* pairs, std::int32_t* count, const double* x,
                                    const double* charges, const std::int32_t* types, const double* rStar,
                                    const double* eps, std::int32_t wantGrad, std::int32_t wantHess,
                                    std::int32_t sparse, double* eElec, double* eVdw, double* grad,
                                    double* hess, double* hessDiag, double* atomEnergy, mm::MmCalcData* cd);
void EGnb6_12_eg_GroupPairList_noH(const mm::PairList* pairs, std::int32_t* count, const double* x,
                                   const double* charges, const std::int32_t* types, const double* rStar,
                                   const double* eps, std::int32_t wantGrad, double* eElec, double* eVdw,
                                   double* grad, mm::MmCalcData* cd);

}  // namespace qv::nonbonded
