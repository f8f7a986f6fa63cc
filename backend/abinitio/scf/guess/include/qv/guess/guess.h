// Starting orbitals of the SCF: the guess from the previous archive (projected onto the current
// basis, or expanded from a semi-empirical wave function first), the basis projection itself, the
// Hueckel guess and the HOMO/LUMO exchange and mixing. Matrices are column-major, orbitals columns.
#pragma once

#include <cstdint>

#include "qv/chem/basis_set.h"

namespace qv {

// ---- basis projection ----------------------------------------------------------------------------
// W(mu, nu) = <chi_mu of B | chi_nu of A>, n_B x n_A, for two bases on the same atoms.
void projovl(std::int32_t natoms, const std::int32_t* z, const double* coords, std::int32_t nshB, std::int32_t nshA,
             const ShellRecord* shellsB, const ShellRecord* shellsA, const std::int32_t* firstB,
             const std::int32_t* firstA, const double* expB, const double* expA, const PrimCoefRecord* coefB,
             const PrimCoefRecord* coefA, std::int32_t nB, std::int32_t nA, double* W);
// Full overlap matrix (n x n) of one basis; every D shell through the pure-d transformation.
void minovl(std::int32_t natoms, const std::int32_t* z, const double* coords, std::int32_t nshell,
            const ShellRecord* shells, const std::int32_t* first, const double* exps, const PrimCoefRecord* coefs,
            std::int32_t n, double* S);
// C_B(:, 1..nocc) = S_B^-1 W C_A(:, 1..nocc), orthonormalised symmetrically; other columns zero.
// CA is destroyed and W overwritten. flag 1 when the metric is unstable or S_B is singular.
void projmo(std::int32_t nocc, std::int32_t nB, std::int32_t nA, double* CA, double* W, const double* SB,
            double* scratch1, double* scratch2, double* CB, std::int32_t& flag);

// ---- semi-empirical minimal basis ----------------------------------------------------------------
// Slater exponents read from the method's parameter files, by atomic number 1..110 (index Z - 1);
// process-wide, zero at start, never cleared.
struct SeParameters {
  double zs[110], zp[110], zd[110];
  std::int32_t dflag[110];
};
SeParameters& seParameters();
// Method codes: 0 MNDO, 1 PM3, 2 AM1, 3 MNDO with d (MNDO then MNDOD), 4 PM3 with d (PM3 then PM3D).
void rdsepar(std::int32_t code, double* zs, double* zp, double* zd, std::int32_t& fail);
// 0 on success, 1 on failure (message printed); sets the d flags of elements given a zd entry.
std::int32_t rdparfile(const char* logicalName, double* zs, double* zp, double* zd);
void parline(char* line);
std::int32_t hasdorb(std::int32_t z);
// Three-Gaussian expansions of Slater functions: entry (l, n, k) at 36 l + 6 (n - 1) + k (1-based).
void stotab();
const double* stoalpha();
const double* stocoef();

// Per-atom sizes of the minimal basis (valence d: d method, d flag set, Z in 11-18, 21-36, 39-54).
struct MinimalBasisSize {
  std::int32_t shells, functions, primitives, seFunctions;
};
MinimalBasisSize minimalBasisSize(std::int32_t z, bool dMethod);

// Builds the minimal basis (three primitives per shell), primitive-normalised. fail 1 after the
// "Unable to read in wavefunction" lines when an exponent is missing.
void sebasis(std::int32_t natoms, const std::int32_t* z, std::int32_t nprimPerShell, const double* zs,
             const double* zp, const double* zd, const double* coef, const double* alpha, ShellRecord* shells,
             double* exps, PrimCoefRecord* coefs, std::int32_t dMethod, std::int32_t& fail);
void seexpand(std::int32_t natoms, const std::int32_t* z, std::int32_t unused1, std::int32_t unused2, std::int32_t nA,
              std::int32_t nSE, std::int32_t* marks, std::int32_t flags, std::int32_t sw, const double* seAlpha,
              const double* seBeta, double* alpha, double* beta, std::int32_t dMethod);
// Returns 0, or 1 when the minimal-basis overlap has a non-positive eigenvalue (no orbitals made).
std::int32_t semotrn(std::int32_t natoms, const std::int32_t* z, const double* coords, std::int32_t nshell,
                     const ShellRecord* shells, const std::int32_t* first, const double* exps,
                     const PrimCoefRecord* coefs, std::int32_t nA, std::int32_t nSE, double* sScratch,
                     double* eig, double* xScratch, std::int32_t flags, std::int32_t sw, const double* seAlpha,
                     const double* seBeta, double* alpha, double* beta, std::int32_t dMethod);

// ---- guess from the previous archive ----------------------------------------------------------------
// Arguments as the SCF drivers pass them (see guess_archive.cpp); fail 1 sends the driver to the
// core guess. mode bit 0: gradient mode (orbitals copied, no projection).
void readguess(std::int32_t flags, std::int32_t natoms, const std::int32_t* z, const double* coords, std::int32_t nalpha,
               std::int32_t nbeta, std::int32_t nshell, std::int32_t n, const std::int32_t* first,
               const ShellRecord* shells, const double* exps, const PrimCoefRecord* coefs, const double* S,
               double* scratch, double* alpha, double* beta, double* ealpha, double* ebeta, double& energy,
               std::int32_t memWords, double* mem, std::int32_t printLevel, std::int32_t& fail, std::int32_t mode);
void rdarcbs(std::int32_t natoms, std::int32_t nshell, std::int32_t nbf, std::int32_t nprim, ShellRecord* shells,
             double* exps, PrimCoefRecord* coefs, std::int32_t printLevel, std::int32_t& fail);
void rdarcwf(std::int32_t flags, std::int32_t m, std::int32_t nmo, double* alpha, double* beta, double* ealpha,
             double* ebeta);

// ---- Hueckel guess, orbital mixing ---------------------------------------------------------------
// S packed; X the orthogonalising matrix; orbitals out (n x n) and energies out.
void huckel(std::int32_t natoms, const std::int32_t* z, std::int32_t n, std::int32_t sto3gStar, const double* S,
            const double* X, double* scratch, double* orbitals, double* energies, std::int32_t symFlag,
            std::int32_t nblocks, const std::int32_t* blockA, const std::int32_t* blockB, double* scratch2,
            std::int32_t printLevel);
void mixorb(std::int32_t flags, std::int32_t selector, std::int32_t nalpha, std::int32_t nbeta, std::int32_t n,
            std::int32_t printLevel, double* alpha, double* beta);
void seguess();

}  // namespace qv
