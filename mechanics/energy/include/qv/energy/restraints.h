// Restraint terms of the user's constraints: torsion restraints (rows of 8 words, parameters
// phi0, cos phi0, sin phi0, k) and pinned atoms (the molecule's pins: centre, radius, then the
// force constant in md/Angstrom in spare1).
#pragma once

#include "qv/mm/mm_calc_data.h"
#include "qv/mm/mm_molecule.h"

#include <cstdint>

namespace qv::energy {

void EGtor1(std::int32_t nRows, const double* x, const std::int32_t* rows, const double* params,
            std::int32_t wantGrad, std::int32_t wantHess, const double* lenCache, double* energy,
            double* grad, double* hess, mm::MmCalcData* cd);
void EGpin1(std::int32_t nPins, const std::int32_t* atoms, const mm::MmPin* pins, const double* x,
            std::int32_t wantGrad, std::int32_t wantHess, double* energy, double* grad, double* hess,
            mm::MmCalcData* cd);

}  // namespace qv::energy
