// The electrostatic potential of a wave function at a set of points: Boys-function tables of the
// potential (chelpboys, chelpfm), the electronic part from the density in a basis of s, L and
// Cartesian d shells (chelpelpot), the nuclear part (chelpnucpot) and the expansion of a density
// over reduced shells (p without s, spherical d) into full Cartesian shells (chelpcart).
// Bohr, hartree per elementary charge; 0-based pointers. The Boys tables are process-wide: build
// them (chelpboys) before any chelpfm or chelpelpot and never beside one.
#pragma once

#include <cstdint>

#include "qv/chem/basis_set.h"
#include "qv/chem/molecule_view.h"

namespace qv::esp {

void chelpboys();
// F_0..F_n(T_k) at F[n npts + k] for every point, n the highest order of the pair class (0, 1,
// 2, 2, 3, 4 for classes 1 to 6).
void chelpfm(const double* T, double* F, std::int32_t cls, std::int64_t npts);

// A basis as the potential code reads it; first: 1-based first function of every shell;
// packIndex: nbf x nbf packed positions (trindx).
struct EspBasis {
  std::int32_t nshell = 0;
  const chem::ShellRecord* shells = nullptr;
  const double* exps = nullptr;
  const chem::PrimCoefRecord* coefs = nullptr;
  const std::int32_t* first = nullptr;
  std::int32_t nbf = 0;
  const std::int64_t* packIndex = nullptr;
};

// pot[k] = electronic potential at point k: -f sum P_uv (uv | 1/|r - X_k|). pairSelection >= 0
// keeps only pairs of shells on the same atom. Reduced shells must have been expanded.
void chelpelpot(const double* coords, const EspBasis& basis, const double* density, double factor,
                std::int64_t npts, const double* x, const double* y, const double* z, double* pot,
                std::int32_t pairSelection);
// pot[k] += f Z_A / |R_A - X_k| over the atoms, Z_A the atom's core charge.
void chelpnucpot(const chem::MoleculeView& molecule, double factor, std::int64_t npts, const double* x,
                 const double* y, const double* z, double* pot);
// Density over the expanded (Cartesian) numbering of the same shells.
void chelpcart(const EspBasis& given, const double* density, const EspBasis& expanded, double* expandedDensity);

void wcopy(std::int64_t n, const double* source, double* destination);

}  // namespace qv::esp
