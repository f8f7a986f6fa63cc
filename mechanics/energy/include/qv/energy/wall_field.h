// Whole-molecule potentials of a cell: soft repulsive walls A / w^12 on the six faces (the box
// spans -L/2..L/2 per axis) and a uniform field along z (mode 1 gravity on the atoms' weights,
// mode 2 an electric field on their charges). Both always add their gradient.
#pragma once

#include "qv/mm/mm_calc_data.h"

#include <cstdint>

namespace qv::energy {

double Wallpotential(const double* x, double* grad, std::int32_t n3, double wallSigma, double wallEps,
                     const std::int32_t* types, double a, double b, double c, double* wallVirial,
                     const double* perAtom, mm::MmCalcData* cd);
double ExternalPotential(const double* x, double* grad, std::int32_t n3, double strength, std::int32_t mode,
                         double c, const double* charges, const double* weights, mm::MmCalcData* cd);

}  // namespace qv::energy
