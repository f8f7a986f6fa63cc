// Implicit solvation: surface tension times the solvent-accessible area of each atom, the area
// from the pairwise approximation of Hasel, Hendrickson and Still. Method 1 (EGsolvFG) uses one
// tension per atom and a 1.4 probe; methods 2 and 3 (EGsolvCT) an SM5-type tension that depends on
// the neighbours, method 2 with exact areas and a generalized-Born polarisation energy (which has
// no gradient). Parameters: 10 per atom in cd->solvParams (R, p, sigma, sigmaH, rbarH, halDivisor,
// rhoIn, gbD, q, bornRadius); Coulomb radii go to cd->solvWork.
#pragma once

#include "qv/mm/mm_calc_data.h"

#include <cstdint>

namespace qv::energy {

void EGsolvFG(std::int32_t nAtoms, const double* x, double* params, std::int32_t wantGrad,
              std::int32_t wantHess, double* energy, double* grad, double* hess, mm::MmCalcData* cd);
void EGsolvCT(std::int32_t nAtoms, const double* x, double* params, std::int32_t cheap, std::int32_t wantGrad,
              std::int32_t wantHess, double* energy, double* grad, double* hess, mm::MmCalcData* cd);

// Cramer-Truhlar cut-off: exp(-dR / (dR + rbar - r)), exactly 0 from rbar + dR on.
double cramerTruhlarCutoff(double r, double dR, double rbar, double* dCot, double* d2Cot);

}  // namespace qv::energy
