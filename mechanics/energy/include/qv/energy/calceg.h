// The energy-and-gradient dispatcher of a mechanics calculation: runs every term family over the
// term tables of the calculation record in a fixed order, routes each family's gradient into one
// of nine work segments, sums the segments into the caller's gradient and the components into the
// caller's energy array, and on request forms the sparse Hessian (qv/nonbonded/hess_map.h).
#pragma once

#include "qv/mm/mm_calc_data.h"

#include <cstdint>

namespace qv::energy {

// Request word bits.
inline constexpr std::int32_t EG_LEVEL_MASK = 0xf;        // 0 energy, 1 gradient, 2 + Hessian, 3 + copy
inline constexpr std::int32_t EG_RESORT = 0x10;           // update the pair classes in this call
inline constexpr std::int32_t EG_STRETCH_TO_6 = 0x100;    // stretch gradient into segment 6
inline constexpr std::int32_t EG_SKIP_ANGLES = 0x200;     // keep bends, stretch-bend, out-of-plane
inline constexpr std::int32_t EG_NB_MODE_MASK = 0xf000;   // nonbonded level count for the drivers
inline constexpr std::int32_t EG_SKIP_TORSIONS = 0x10000; // also skips the 1-4 pairs

inline constexpr int kEnergyComponents = 30;

// Energy components (energies[0] the total) and, when gradient is not null and the level asks,
// the gradient (3N values, or n for reduced variables). pairsChanged: 0; 1 when pairs changed
// class; 3 when touching or near pairs changed too. Returns 0, or 12 when a pair list or the
// Hessian map could not grow (the calculation must end; nothing of the record may be reused).
// Reduced variables are rebuilt into Cartesian coordinates here (qv/mm/reduced_variables.h); the
// Hessian stays in the record's blocks, which the minimiser copies into its own pattern itself
// (hessOut, hessIndexA and hessIndexB are not written).
std::int32_t energyAndGradient(const std::int32_t* n, const double* x, double* energies, double* gradient,
                               double* hessOut, std::int32_t* hessIndexA, std::int32_t* hessIndexB,
                               const std::int32_t* flags, std::int32_t* pairsChanged, mm::MmCalcData* cd);

// Builds the sparse Hessian map over every pair any term of the record couples (stretch, angle,
// out-of-plane, torsion, restraint and centroid rows, the 1-4 and touching pairs, the grid's pairs
// within charge groups, and the near and mid pairs when hessLevel asks for them), sizes hessValues and sets nHessPairs; 0, or 12.
std::int32_t formHessMap(mm::MmCalcData* cd);

// The charge-group 1-4 term: buffered Coulomb qq / (r + 0.05) scaled by elecFactor and the 12-6
// form eps s (s - 2), s = (R / r)^6; its gradient always added, f r^2 into virial.
void EGnb1_4(const mm::PairList* list, const double* x, double elecFactor, const double* charges,
             const std::int32_t* types, const double* rStar, const double* eps, double* eElec, double* eVdw,
             double* grad, double* virial, mm::MmCalcData* cd);

}  // namespace qv::energy
