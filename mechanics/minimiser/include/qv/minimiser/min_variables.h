// The minimiser's variables: which numbers vary (free and terminal atoms, symmetry-unique atoms
// with their site restrictions, frozen atoms, images, ligand points), and the conversions between
// the variable vector and Cartesian coordinates (qv/mm/reduced_variables.h).
//
// Tables in MmCalcData:
//   coordDefA  per triple {kind, atom, third}: 0 free {0, atom, -1}; 5 unique {5, atom, unique
//              index}; terminal {~neighbour, atom, neighbour's triple}; after the nVar/3 variable
//              triples the dependent atoms {9 frozen | 6 image | 8 ligand point | 99, atom, -1}
//   coordDefB  per atom {kind, argument, triple}: 0 frozen, 1 free, 2 terminal, 3 rigid-group
//              member, 5 unique, 6 image, 8 ligand point
//   uniqueImages[u * symOrder + o]  atom that operation o makes of unique atom u (-1: itself or
//              an atom listed before); symWeight[u] the size of its orbit; symAtomFlags[u] bits
//              0..2 coordinate fixed at zero, bits 4..6 site class (1 point, 2 axis, 3 plane)
#pragma once

#include "qv/mm/mm_calc_data.h"
#include "qv/mm/reduced_variables.h"

#include <cstdint>

namespace qv::minimiser {

// coords: 3n Cartesian in, the variable vector out. dof: degrees of freedom. 0, or 12.
std::int32_t calcCoord(mm::MmCalcData* cd, double* coords, std::int32_t* dof);

}  // namespace qv::minimiser
