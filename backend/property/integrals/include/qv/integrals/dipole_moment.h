// The dipole moment of a wave function's density: the three dipole matrices over the basis (s, L,
// p and d shells, any number of primitives), their trace with the density, the nuclear term, the
// report and the DIPOLE, DIPOLE_VEC and DIPOLE_MAG properties. Bohr in, debye out (2.5418 debye
// per electron bohr, the value the moment code has always used). Not reentrant.
#pragma once

#include <cstdint>

#include "qv/chem/basis_set.h"
#include "qv/chem/molecule_view.h"

namespace qv::integrals {

inline constexpr double kDipoleDebyePerAu = 2.5418;

struct DipoleInput {
  std::int32_t openShell = 0;
  chem::MoleculeView atoms;                     // bohr; the nuclear term takes each atom's core charge
  const chem::ShellRecord* shells = nullptr;    // with the pure flags the overlap matrix left
  const double* exponents = nullptr;
  const chem::PrimCoefRecord* coefficients = nullptr;
  std::int32_t nprim = 0, nshell = 0, nbf = 0;
  const double* density = nullptr;      // packed; alpha of an open shell, else the total
  const double* betaDensity = nullptr;  // packed, open shell only
  std::int32_t basisKind = -1;          // >= 0: orthonormal basis, one-centre moments only
};

// The three nbf x nbf matrices <mu| c - O_c |nu> (x, y, z one after the other, column-major) about
// origin, and the dipole (debye) of the packed total density P (not doubled) with that origin.
void dipoleMatrices(const DipoleInput& in, const double* origin, double* M);
// mommat: the dipole vector in debye; the origin is 0, or the atom of a one-atom molecule.
// workLimit is checked with checkWorkMemory (status 9).
void mommat(const DipoleInput& in, std::int64_t workLimit, double* dipole);
// The report: returns 1 (a line, nothing computed or stored) for a basis with f or g shells, else
// fills dipole, prints it at print level 2 or more and stores the three properties.
std::int32_t dipole(const DipoleInput& in, std::int64_t workLimit, double* dipoleOut, std::int32_t printLevel);

}  // namespace qv::integrals
