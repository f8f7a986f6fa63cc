// The dipole moment of a wave function from one-electron dipole matrices over the basis:
// dipdensity (occupations and densities), mommat (work area, total density) and momshl (shell
// pairs, contraction with the density, nuclear term), on top of the primitive moment integrals
// (PROMO, PROMOS) and their contraction and placement (CONPRIM, CONPRIMS, MOVED). Bohr, debye;
// 0-based pointers, 1-based shell and primitive numbers inside the records. The primitive and
// contracted blocks are per thread; not reentrant. A basis with f shells, or with more than
// kMaxShellPrimitives primitives in a shell, is refused with a message and status 1.
#pragma once

#include <cstdint>

#include "qv/chem/basis_set.h"
#include "qv/chem/molecule_view.h"

namespace qv::esp {

// The atoms (their core charges give the nuclear term) and the basis of the moment code.
struct MomentBasis {
  chem::MoleculeView atoms;
  const chem::ShellRecord* shells = nullptr;
  const double* exps = nullptr;
  const chem::PrimCoefRecord* coefs = nullptr;
  std::int32_t nprim = 0;
  std::int32_t nshell = 0;
  std::int32_t nbf = 0;
};

// The moment code's view of a built basis on these atoms.
inline MomentBasis momentBasis(const chem::MoleculeView& atoms, const chem::BasisSet& b) {
  return {atoms, b.shells.data(), b.exponents.data(), b.coefficients.data(), b.nprim, b.nshell, b.nbf};
}

// flags bit 0: open shell. work: at least 2 floor((nshell+1)/2) + nbf(nbf+1)/2 + 3 nbf^2 words;
// on return it holds the doubled total density, then the x, y and z matrices (nbf x nbf each).
// densityA (and densityB for an open shell) receive the packed densities; dipole the moment in
// debye.
void dipdensity(std::int32_t flags, const MomentBasis& basis, std::int32_t charge, std::int32_t multiplicity,
                const double* alphaOrbitals, const double* betaOrbitals, double* work, std::int32_t available,
                double* densityA, double* densityB, std::int32_t pairSelection, double* dipole);
void mommat(std::int32_t flags, const MomentBasis& basis, double* work, std::int32_t available,
            const double* densityA, const double* densityB, std::int32_t pairSelection, double* dipole);

// Offsets (words) of the total density and the three dipole matrices in mommat's work area.
std::int64_t momentDensityOffset(std::int32_t nshell);
std::int64_t momentMatrixOffset(std::int32_t nshell, std::int32_t nbf);

// Primitive block: slot (k, j, c, f) at k + 6(j-1) + 36(c-1) + 108(f-1), 1-based; contracted
// block: C_c[a, b] at a + 6(b-1) + 36(c-1).
inline constexpr int kPrimitiveBlock = 3888;
inline constexpr int kContractedBlock = 108;
double primovl(const double* A, const double* B, double a, double b);
inline double kdelta(std::int32_t i, std::int32_t j) { return i == j ? 1.0 : 0.0; }
void PROMO(const chem::ShellRecord& A, const chem::ShellRecord& B, const double* coords, const double* exps,
           const double* origin, std::int32_t caseNo, double* block);
void PROMOS(const chem::ShellRecord& A, const double* coords, const double* exps, const double* origin,
            std::int32_t caseNo, double* block);
void CONPRIM(const chem::PrimCoefRecord* coefs, const chem::ShellRecord& A, const chem::ShellRecord& B, const double* block,
             std::int32_t caseNo, double* contracted);
void CONPRIMS(const chem::PrimCoefRecord* coefs, const chem::ShellRecord& A, const double* block, std::int32_t caseNo,
              double* contracted);
// M: three nbf x nbf matrices, column-major; firstA, firstB 1-based.
void MOVED(const double* contracted, std::int32_t firstA, std::int32_t firstB, std::int32_t caseNo,
           std::int32_t reducedA, std::int32_t reducedB, std::int32_t nbf, double* M);

}  // namespace qv::esp
