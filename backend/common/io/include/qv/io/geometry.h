// Geometry utilities of the ab initio stages: bohr/Angstrom conversion, close contacts, removal of
// dummy atoms, rotation into the symmetry frame, 3-vectors, and the geometry printout (distance
// table, bond angles, dihedral angles) on channel 6. Coordinates are 3 n reals, atom by atom;
// matrices column by column.
#pragma once

#include <cstdint>

namespace qv::io {

inline constexpr double kAngstromPerBohr = 0.529177249;
inline constexpr double kBohrPerAngstrom = 1.8897259885789233;
inline constexpr double kDegreesPerRadian = 57.295779513264755;
inline constexpr double kRadiansPerDegree = 0.017453292519887722;

void bohr2ang(std::int32_t n, double* values);        // n values
void ang2bohr(std::int32_t natoms, double* coords);   // 3 natoms values
double dot3(const double* a, const double* b);
// Unit vector when |v| >= 1e-14 (status 1), else v unchanged and status -1.
void unit3(double* v, std::int32_t& status);
// Prints every pair closer than 0.4 (units of the coordinates); flag 1 when there was one.
void chkclose(std::int32_t natoms, const double* coords, std::int32_t& flag);
// Copies the atoms with a non-zero atomic number. When map[0] is 0 on entry the map is filled
// (input atom k -> new number, -1 for a dropped atom); otherwise it is left as it is.
void rmdummy(std::int32_t natomsIn, const std::int32_t* Zin, const double* coordsIn,
             std::int32_t& natomsOut, std::int32_t* Zout, double* coordsOut, std::int32_t* map);
// Centres coordsIn (in place) and sets coordsOut(atom) = R . coordsIn(atom).
void rotgeom(std::int32_t natoms, const std::int32_t* Z, const double* R, double* coordsIn,
             double* coordsOut);
// D (natoms x natoms) of the distances, the table, and the too-close check (flag 1).
void distmat(std::int32_t natoms, const double* coords, std::int32_t* labels, double* D,
             std::int32_t& flag);
void angprt(std::int32_t natoms, std::int32_t i, std::int32_t j, std::int32_t k, const double* D);
void dihprt(std::int32_t natoms, std::int32_t i, std::int32_t j, std::int32_t k, std::int32_t l,
            const double* coords, const double* D);
// distmat, then every bond angle and dihedral angle of atoms closer than 2.0.
void geomprt(std::int32_t natoms, const double* coords, std::int32_t* labels, double* D,
             std::int32_t& flag);
void updarc();

}  // namespace qv::io
