// Geometry printouts of the properties back end: the Cartesian table, the close-contact check and
// the full report of distances, angles and dihedrals between bonded atoms (below 2 Angstrom).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qv::property {

// Coordinates in Angstrom (unitFlag 0) or atomic units (other), printed as given.
void cartprint(std::int32_t unitFlag, std::int32_t natoms, const std::int32_t* z, const double* xyz,
               const std::vector<std::string>& labels);
// Pairs closer than 0.4 Angstrom: printed, and the return value 1.
std::int32_t closecheck(std::int32_t natoms, const double* xyz);
// The distance table, then every angle and dihedral of bonded atoms; returns the close-contact flag.
std::int32_t geomprint(std::int32_t natoms, const double* xyz, const std::vector<std::string>& labels);

}  // namespace qv::property
