// MOPAC's results in the archive's terms: the wave function over the valence functions in the
// order the guess expects (atom by atom, s x y z, then d as z2, x2-y2, xy, xz, yz), orbital
// energies in hartree, and the Cartesian Hessian in hartree/bohr^2 in the frame of our geometry.
#pragma once

#include <string>
#include <vector>

#include "mopac_aux.h"

namespace qv::semiemp {

inline constexpr double kHartreePerEv = 1.0 / 27.211386245988;  // CODATA 2018
// 1 mdyn/Angstrom = 100 N/m; 1 hartree/bohr^2 = 4.3597447222071e-18 J / (0.529177210903e-10 m)^2.
inline constexpr double kHartreePerBohr2PerMdynPerAngstrom =
    100.0 / (4.3597447222071e-18 / (0.529177210903e-10 * 0.529177210903e-10));

struct SemiWaveFunction {
  int nbf = 0;                     // valence functions
  bool unrestricted = false;
  std::vector<double> alphaEnergies, betaEnergies;  // hartree
  std::vector<double> alpha, beta;                  // nbf x nbf, orbital by orbital
  std::vector<int> order;          // our function k is MOPAC's function order[k]
};

// Our place (0 s, 1-3 x y z, 4-8 z2 x2-y2 xy xz yz) of a MOPAC orbital label, or -1.
int valencePlace(const std::string& label);

// The wave function of an auxiliary file for natoms atoms; false with why when the file lacks
// it or lays it out in a way the archive cannot hold.
bool readWaveFunction(const MopacAux& aux, int natoms, SemiWaveFunction& wf, std::string& why);

// Slater exponents per element (index z - 1), as the guess reads them from the parameter files.
struct ValenceExponents {
  std::vector<double> zs, zp, zd;
};

// The atoms (1-based) whose exponents in the auxiliary file (AO_ZETA) are not the installed ones:
// a guess from the archive would build another basis than the one MOPAC's orbitals are in.
// Empty also when the file gives no exponents.
std::vector<int> atomsWithOtherExponents(const MopacAux& aux, const std::vector<int>& z, const ValenceExponents& installed);

// Rotation R (3 x 3, row by row) that best turns the centred points "from" onto the centred
// points "to" (least squares, proper rotation); both have n points of x, y, z.
void bestRotation(const std::vector<double>& from, const std::vector<double>& to, double R[9]);

// The Hessian of a frequency run: the mass weighting MOPAC applies removed, converted to
// hartree/bohr^2, turned from MOPAC's frame (ATOM_X_FORCE) into that of reference (Angstrom, the
// geometry the run started from). geometry receives the run's geometry in that frame (Angstrom);
// hessian the full 3n x 3n matrix, column by column.
bool readHessian(const MopacAux& aux, int natoms, const std::vector<double>& reference, std::vector<double>& geometry,
                 std::vector<double>& hessian, std::string& why);

}  // namespace qv::semiemp
