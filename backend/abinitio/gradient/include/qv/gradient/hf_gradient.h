// Analytic first derivatives of the Hartree-Fock energy (restricted or unrestricted orbitals) with
// respect to the nuclear coordinates, dE/dR in hartree per bohr, three per atom. Bases of s, L and
// d shells (L reduced to p, Cartesian and pure d included); a shell type beyond d is refused with
// a status.
#pragma once

#include <cstdint>
#include <string>

#include "qv/chem/basis_set.h"
#include "qv/chem/molecule_view.h"

namespace qv::gradient {

// Outcome of a gradient: 0 done; otherwise gradXyz is left zero and message says why.
inline constexpr std::int32_t kGradientDone = 0;
inline constexpr std::int32_t kGradientNoDShells = 1;  // a shell beyond d (the name is older than d kernels)
inline constexpr std::int32_t kGradientCoincidentAtoms = 2;
inline constexpr std::int32_t kGradientStopped = 3;  // options.stopRequested turned true

struct GradientStatus {
  std::int32_t code = kGradientDone;
  std::string message;
  bool ok() const { return code == kGradientDone; }
};

// The point group of a symmetric SCF: nops operations (identity first), shellImage with 48 slots
// per shell (slot k: the 1-based image of the shell under operation k), ops nine numbers per
// operation, row by row (x' = m1 x + m2 y + m3 z). The density must be totally symmetric; then
// only symmetry-unique quartets are computed and the rotated copies complete the sum.
struct GradientSymmetry {
  std::int32_t nops = 1;
  const std::int32_t* shellImage = nullptr;
  const double* ops = nullptr;
};

// PARTIAL and the per-atom free flags: with partialFlag 1 only atoms whose atomActive is 1 get a
// gradient, the others exactly 0. exchRatio scales the exchange part of the two-particle density.
struct GradientOptions {
  std::int32_t partialFlag = 0;
  const std::int32_t* atomActive = nullptr;  // natom flags, read only with partialFlag 1
  double exchRatio = 1.0;
  const GradientSymmetry* symmetry = nullptr;  // null or one operation: every quartet; not with PARTIAL
  // Polled between shell pairs of the two-electron pass: true abandons the sum (kGradientStopped).
  bool (*stopRequested)() = nullptr;
};

// Densities over the basis functions, square n x n, column-major. Restricted: densA is the total
// density (factor 2) and densB null. Unrestricted: the alpha and beta densities. wdens is the
// energy-weighted density summed over the spins.
struct GradientDensities {
  std::int32_t uhfFlag = 0;
  const double* densA = nullptr;
  const double* densB = nullptr;
  const double* wdens = nullptr;
};

// The orbitals of one SCF: n x n coefficients, one orbital per column, and their energies.
struct GradientOrbitals {
  std::int32_t uhfFlag = 0;
  std::int32_t nalpha = 0, nbeta = 0;
  const double* calpha = nullptr;
  const double* ealpha = nullptr;
  const double* cbeta = nullptr;
  const double* ebeta = nullptr;
};

// w(packed i,j) = factor sum_k<=nocc eps(k) c(i,k) c(j,k), lower triangle by rows.
void wdens(std::int32_t nocc, std::int32_t n, double factor, double* w, const double* c, const double* eps);

// The gradient from densities; gradXyz (3 natom) is overwritten.
GradientStatus hfgrad(const chem::MoleculeView& mol, const chem::BasisSet& basis,
                      const GradientDensities& dens, const GradientOptions& options, double* gradXyz);

// The gradient from orbitals: densities and energy-weighted density, then hfgrad. The one entry of
// the end of an SCF, of the optimiser after an energy-only SCF and of a gradient from archived
// orbitals.
GradientStatus gradopt(const chem::MoleculeView& mol, const chem::BasisSet& basis,
                       const GradientOrbitals& orbitals, const GradientOptions& options, double* gradXyz);

// The gradient from the orbitals of the previous archive: every atom, no partial selection.
GradientStatus gradarc(const chem::MoleculeView& mol, const chem::BasisSet& basis,
                       const GradientOrbitals& orbitals, double exchRatio, double* gradXyz);

// Electron counts of gradopt's callers that know only charge and multiplicity: N = sum Z - charge,
// D = N/2; restricted D; unrestricted odd M: D + (M-1)/2, D - (M-1)/2; even M: D + M/2, D - M/2 + 1.
struct GradientOccupation {
  std::int32_t uhfFlag = 0, nalpha = 0, nbeta = 0;
};
GradientOccupation gradientOccupation(const chem::MoleculeView& mol, std::int32_t charge,
                                      std::int32_t multiplicity, bool unrestrictOption);

// Builds the root splines of the one-electron derivative terms once per process (later calls
// return at once); the job driver calls it for gradient and optimisation jobs and numerical
// frequencies, the gradient code on first use otherwise.
void dgsplini();

// The gradient table on channel 6.
void gradprt(std::int32_t natom, const std::int32_t* atomZ, const double* gradXyz);

}  // namespace qv::gradient
