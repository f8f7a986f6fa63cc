// Population analysis of one wave function: the per-function lists every analysis shares, Mulliken
// populations and charges, the point-charge summaries, the densities and orbital edits that come
// before, bond orders with their valencies, and the bond and atom classes.
// Matrices are column-major squares (nbf x nbf) or packed lower triangles ((i, j), j <= i, at
// i(i-1)/2 + j, 1-based) as each routine says; arrays are 0-based pointers, the numbers they hold
// (atoms, functions) 1-based. Fatal errors print and end the job through jobStop.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv/chem/basis_set.h"
#include "qv/chem/molecule_view.h"

namespace qv::population {

// ---- function lists
// Labels 100 l + k of Cartesian functions (s 1, p 101-103, d 201-206, f 301-310, g 401-415) and
// 100 l + 50 + m of pure ones, in the overlap matrix's order of each shell; the atom of each
// function. Returns the function count, or -1 for a shell the lists do not know.
std::int32_t aolist(std::int32_t nshell, const chem::ShellRecord* shells, std::int32_t nbf, std::int32_t* labels,
                    std::int32_t* atoms);

// ---- Mulliken
struct MullikenOptions {
  std::int32_t mullikenPopulations = 1;  // 0 off, 1 quiet, 2 printed
  std::int32_t qsar = 1;    // 0 off, 1 stored, 2 printed too
};
// Function populations (alpha, and beta for an open shell) and atomic charges from packed
// densities and the square overlap. functionNames: 12 characters per function (closed-shell table).
void mullikenPopulations(std::int32_t openShell, std::int32_t natoms, std::int32_t nbf,
                         const std::int32_t* coreCharges, const std::int32_t* functionAtoms,
                         const double* Palpha, const double* Pbeta, const double* S, double* popAlpha,
                         double* popBeta, double* charges, const double* exposedAreas,
                         const MullikenOptions& options, const std::vector<std::string>& atomLabels,
                         const std::vector<std::string>& functionNames, const double* coords);
// Smallest charge over all atoms (from 100) and largest over the atoms of core charge 1 (from -100).
void chgrange(std::int32_t natoms, const std::int32_t* coreCharges, const double* charges, double& qMinus,
              double& qPlus);
// The point-charge dipole (debye) of charges at positions in bohr; the total charge and dipole are
// printed at level >= 1, the higher moments at level >= 2 (the fitted-charge code's report).
void chgmoments(std::int32_t natoms, const double* coords, const double* charges, std::int32_t level,
                double* dipole);

// ---- densities and orbitals
// density(i, j) = f sum_{k <= nocc} c(i, k) c(j, k), packed.
void packedDensity(std::int32_t nocc, std::int32_t nbf, double factor, double* density, const double* C);
void adddens2(std::int32_t openShell, std::int64_t length, const double* postAlpha, const double* postBeta,
              double* alpha, double* beta);
// mode 1 swap alpha HOMO/LUMO, 2 beta, 3 both, 4 mix. nmo: orbitals held (a HOMO without a LUMO is
// refused with a message and status 1, as is a beta request on a closed shell).
void altmos(std::int32_t openShell, std::int32_t mode, std::int32_t nAlpha, std::int32_t nBeta, std::int32_t nbf,
            std::int32_t nmo, std::int32_t printLevel, double* alphaMOs, double* betaMOs);
// C := S^(-1/2) C for nmo orbitals; a numerically singular S ends the job with status 1.
void deorthogonaliseOrbitals(std::int32_t openShell, std::int32_t nbf, std::int32_t nmo,
                             const double* Spacked, double* alphaMOs, double* betaMOs);

// ---- bond orders
// R = S^(1/2) of the square S (overwritten by eigenvectors); returns 1, after the message, when S
// is numerically singular.
std::int32_t shalf(std::int32_t n, double* S, double* eig, double* R);
// Lower triangle of an n x n matrix with labels, five columns to a block.
void prtlmat(std::int32_t n, const double* A, const std::vector<std::string>& labels);

struct BondOrderInput {
  std::int32_t methodCode = -1;  // -1 not semi-empirical, 0..2 semi-empirical (orthonormal basis)
  std::int32_t openShell = 0;
  chem::MoleculeView atoms;  // bohr
  std::int32_t nbf = 0, nshell = 0;
  const chem::ShellRecord* shells = nullptr;
  const double* Spacked = nullptr;
  const double* Palpha = nullptr;  // packed; the total density of a closed shell
  const double* Pbeta = nullptr;
  const std::vector<std::string>* labels = nullptr;
  std::int32_t bondorder = 3;      // the BONDORDER option
};
struct BondOrderResult {
  std::vector<double> mulliken, lowdin;   // natoms x natoms, zero diagonal (lowdin empty when skipped)
  std::vector<double> valence, freeValence;
};
BondOrderResult bndord(const BondOrderInput& in, std::int64_t workLimit);
// Bond types of the molecule's bond table (natoms x natoms, row by row) classified under "USER_".
void userbonds(std::int32_t natoms, const std::int32_t* atomicNumbers, const std::int32_t* bondTypes,
               const double* coords, std::int32_t printLevel, const std::vector<std::string>& labels);

// ---- classes
// Classifies the pairs i < j of an atom-by-atom bond-order matrix (row by row) and stores the
// prefix's BONDORDER, ATOMCLASS, BONDCLASS_*, ZRATOMTYPES and ZRBONDTYPES properties.
void bondclass(const std::string& prefix, const double* B, const double* coords, std::int32_t natoms,
               const std::int32_t* atomicNumbers, const std::int32_t* printLevel,
               const std::vector<std::string>& labels);
// Class code and name of one bond order between atoms of atomic numbers za and zb.
std::int32_t bondClassOf(double b, std::int32_t za, std::int32_t zb, const char** name);

}  // namespace qv::population
