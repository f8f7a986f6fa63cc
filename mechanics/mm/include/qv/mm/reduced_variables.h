// The conversions between the minimiser's variable vector and Cartesian coordinates, over the
// variable tables of the calculation data (coordDefA, coordDefB, uniqueImages, the ligand
// points; see qv/minimiser/min_variables.h for their layout). The energy dispatcher rebuilds
// Cartesian coordinates with them as well as the minimiser.
#pragma once

#include "qv/mm/mm_calc_data.h"

#include <cstdint>

namespace qv::mm {

// Loads the variables from Cartesian coordinates (kinds <= 0, 5, 9; stops at kind 6).
void cartesianToVariables(const MmCalcData* cd, const double* cartesian, double* variables);
// Rebuilds every atom from the variables: copies, symmetry images, ligand-point centroids (a
// centroid of a free ligand point is written back into its variables).
void variablesToCartesian(std::int32_t nVar, double* variables, std::int32_t nAtoms, double* cartesian,
                          MmCalcData* cd);

}  // namespace qv::mm
