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
#include "qv/nonbonded/pair_kernel_args.h"

#include <cstdint>

namespace qv::nonbonded {

// Whole grid (every group pair within and between touching cells, once). The untapered form
// reads no taper; the _noH forms only tables.charges .. taper, wantGrad and out's energies and
// gradient.
void EGnb6_12s_e_GridNear(const mm::OctGrid* grid, std::int32_t* count, const double* x,
                          const PairTables& tables, const PairWants& wants, const PairOutput& out,
                          mm::MmCalcData* cd);
void EGnb6_12_e_GridNear(const mm::OctGrid* grid, std::int32_t* count, const double* x,
                         const PairTables& tables, const PairWants& wants, const PairOutput& out,
                         mm::MmCalcData* cd);
void EGnb6_12s_e_GridNear_noH(const mm::OctGrid* grid, std::int32_t* count, const double* x,
                              const PairTables& tables, std::int32_t wantGrad, const PairOutput& out,
                              mm::MmCalcData* cd);
// Rebuilds the touching list of cd->gridState (plain Coulomb and 6-12, no cut-off, no taper); a
// pair with an atom pair closer than closeFactor x R* is marked close. Returns 0, or 12 when the
// list could not grow (the list is then empty).
std::int32_t EGnb6_12s_e_GridNear_sort(const mm::OctGrid* grid, std::int32_t* count, const double* x,
                                       const PairTables& tables, std::int32_t wantGrad, std::int32_t build,
                                       double closeFactor, const PairOutput& out, mm::MmCalcData* cd);

// One cell's chain (own head) against the chains of other cells: every group pair met adds in
// full, on both sides. out.atomEnergy: 2N (Coulomb block, then van der Waals), or N for the
// electrostatics-only members; may be null.
void EGnb6_12s_e_GridPair(const mm::OctGrid* grid, std::int32_t head, const std::int32_t* heads,
                          std::int32_t nHeads, std::int32_t* count, const double* x, const PairTables& tables,
                          const PairWants& wants, const PairOutput& out, mm::MmCalcData* cd);
void EGnb6_12s_e_GridPair_noH(const mm::OctGrid* grid, std::int32_t head, const std::int32_t* heads,
                              std::int32_t nHeads, std::int32_t* count, const double* x,
                              const PairTables& tables, std::int32_t wantGrad, const PairOutput& out,
                              mm::MmCalcData* cd);
// The electrostatics-only members read only the charges.
void EGnb_e_GridPair(const mm::OctGrid* grid, std::int32_t head, const std::int32_t* heads,
                     std::int32_t nHeads, std::int32_t* count, const double* x, const double* charges,
                     const PairWants& wants, const PairOutput& out, mm::MmCalcData* cd);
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
                               const PairTables& tables, std::int32_t wantGrad, const PairOutput& out,
                               mm::MmCalcData* cd);

// The touching list; mode 1 takes the pairs not marked close, 2 the close ones, others all.
// With store (and gradient and Hessian) every atom pair's -B block goes to touchBlocks; no sparse
// map (wants.sparse and out.hess are not read).
void EGnb6_12s_e_GridPairList(std::int32_t mode, std::int32_t* count, const double* x,
                              const PairTables& tables, const PairWants& wants, std::int32_t store,
                              const PairOutput& out, mm::MmCalcData* cd);
void EGnb6_12s_e_GridPairList_noH(std::int32_t mode, std::int32_t* count, const double* x,
                                  const PairTables& tables, std::int32_t wantGrad, const PairOutput& out,
                                  mm::MmCalcData* cd);

// A list of group pairs (stride: the group count): full weight, no cut-off, the group-charge
// offset kept, no taper and no group switch; the _save form adds per-atom energies.
void EGnb6_12_eg_GroupPairList(const mm::PairList* pairs, std::int32_t* count, const double* x,
                               const PairTables& tables, const PairWants& wants, const PairOutput& out,
                               mm::MmCalcData* cd);
void EGnb6_12_eg_GroupPairList_save(const mm::PairList* pairs, std::int32_t* count, const double* x,
                                    const PairTables& tables, const PairWants& wants, const PairOutput& out,
                                    mm::MmCalcData* cd);
void EGnb6_12_eg_GroupPairList_noH(const mm::PairList* pairs, std::int32_t* count, const double* x,
                                   const PairTables& tables, std::int32_t wantGrad, const PairOutput& out,
                                   mm::MmCalcData* cd);

}  // namespace qv::nonbonded
