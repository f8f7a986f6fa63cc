// Starting orbitals of the SCF: the guess from the previous archive (projected onto the current
// basis, or expanded from a semi-empirical wave function first), the basis projection itself, the
// Hueckel guess and the HOMO/LUMO exchange and mixing. Matrices are column-major, orbitals columns.
#pragma once

#include <cstdint>

#include "qv/chem/basis_set.h"
#include "qv/chem/molecule_view.h"

namespace qv::guess {

// ---- records ---------------------------------------------------------------------------------------
// The molecule is a MoleculeView and every basis a ShellBasis (qv/chem): the guesses only read them.

// What the archive guess fills: alpha and beta coefficients (n x n, columns) and orbital energies
// (n each) in the caller's arrays, beta only for an unrestricted run; energy the archive's total
// energy (left alone by a semi-empirical archive).
struct GuessOrbitals {
  double* alpha = nullptr;
  double* beta = nullptr;
  double* ealpha = nullptr;
  double* ebeta = nullptr;
  double energy = 0.0;
};

// Work memory carved by a routine: words 8-byte words at mem.
struct GuessWork {
  std::int32_t words = 0;
  double* mem = nullptr;
};

// The symmetry blocks of an adapted basis: on 0 leaves the matrices unblocked; block b has
// blockA[b] orbitals of dimension blockB[b].
struct GuessBlocks {
  std::int32_t on = 0;
  std::int32_t nblocks = 0;
  const std::int32_t* blockA = nullptr;
  const std::int32_t* blockB = nullptr;
};

// ---- basis projection ----------------------------------------------------------------------------
// W(mu, nu) = <chi_mu of B | chi_nu of A>, n_B x n_A, for two bases on the same atoms.
void projovl(const chem::MoleculeView& mol, const chem::ShellBasis& B, const chem::ShellBasis& A, double* W);
// Full overlap matrix (n x n) of one basis; every D shell through the pure-d transformation.
void minovl(const chem::MoleculeView& mol, const chem::ShellBasis& basis, double* S);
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

// Builds the minimal basis (three primitives per shell) of the atoms from the Slater exponents in
// params and the expansion tables (coef, alpha as stocoef and stoalpha give them),
// primitive-normalised. fail 1 after the "Unable to read in wavefunction" lines when an exponent
// is missing.
void sebasis(std::int32_t natoms, const std::int32_t* z, std::int32_t nprimPerShell, const SeParameters& params,
             const double* coef, const double* alpha, chem::ShellRecord* shells, double* exps, chem::PrimCoefRecord* coefs,
             std::int32_t dMethod, std::int32_t& fail);
// Semi-empirical orbitals (nSE x nSE, valence only) onto the minimal basis of nA functions: core
// functions become unit orbitals first (sw bit 0; else copied unchanged). marks: nA ints of work.
// The beta orbitals only when flags bit 0 is set.
void seexpand(std::int32_t natoms, const std::int32_t* z, std::int32_t nA, std::int32_t nSE, std::int32_t* marks,
              std::int32_t flags, std::int32_t sw, const double* seAlpha, const double* seBeta, double* alpha,
              double* beta, std::int32_t dMethod);
// Work of semotrn: s and x nA x nA doubles, eig nA doubles.
struct SemotrnWork {
  double* s = nullptr;
  double* eig = nullptr;
  double* x = nullptr;
};
// The expanded orbitals orthonormalised in the minimal basis (its nbf is nA). Returns 0, or 1 when
// the minimal-basis overlap has a non-positive eigenvalue (no orbitals made).
std::int32_t semotrn(const chem::MoleculeView& mol, const chem::ShellBasis& minimal, std::int32_t nSE, const SemotrnWork& work,
                     std::int32_t flags, std::int32_t sw, const double* seAlpha, const double* seBeta, double* alpha,
                     double* beta, std::int32_t dMethod);

// ---- guess from the previous archive ----------------------------------------------------------------
// Orbitals of the current basis (its nbf is n) from the previous archive: nalpha and nbeta
// occupied orbitals projected with S (the full overlap, n x n; scratch n x n) into out. flags
// bit 0: unrestricted. mode bit 0: gradient mode (orbitals copied, no projection). fail 1 sends
// the driver to the core guess.
void readguess(std::int32_t flags, const chem::MoleculeView& mol, const chem::ShellBasis& basis, std::int32_t nalpha,
               std::int32_t nbeta, const double* S, double* scratch, GuessOrbitals& out, const GuessWork& work,
               std::int32_t printLevel, std::int32_t& fail, std::int32_t mode);
void rdarcbs(std::int32_t natoms, std::int32_t nshell, std::int32_t nbf, std::int32_t nprim, chem::ShellRecord* shells,
             double* exps, chem::PrimCoefRecord* coefs, std::int32_t printLevel, std::int32_t& fail);
void rdarcwf(std::int32_t flags, std::int32_t m, std::int32_t nmo, double* alpha, double* beta, double* ealpha,
             double* ebeta);

// ---- Hueckel guess, orbital mixing ---------------------------------------------------------------
// S packed; X the orthogonalising matrix; orbitals out (n x n) and energies out.
void huckel(std::int32_t natoms, const std::int32_t* z, std::int32_t n, std::int32_t sto3gStar, const double* S,
            const double* X, double* scratch, double* orbitals, double* energies, const GuessBlocks& blocks,
            double* scratch2, std::int32_t printLevel);
void mixorb(std::int32_t flags, std::int32_t selector, std::int32_t nalpha, std::int32_t nbeta, std::int32_t n,
            std::int32_t printLevel, double* alpha, double* beta);
void seguess();

}  // namespace qv::guess
