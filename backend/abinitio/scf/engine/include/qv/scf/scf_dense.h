// Dense helpers of the SCF engine that the shared linear-algebra layer (qv/scf/scf_linalg.h) does not
// hold: the symmetry-blocked orthogonaliser, the congruence transform, small vector helpers, the
// density from orbitals, the nuclear repulsion and the core-Hamiltonian guess.
// Full matrices are n x n by columns; packed triangles the lower triangle row by row.
#pragma once

#include <cstdint>
#include <functional>

namespace qv::scf {

// X = U blockdiag(S_j^(-1/2)), S_j the diagonal blocks of U^T S U over the nb blocks of a(j) b(j)
// functions. W1, W2: n x n work; eig: n doubles. flag 1 (no message, X unusable) when a block is
// nearly singular.
void formsv(std::int32_t n, const double* S, double* W1, double* W2, double* eig, std::int32_t nb,
            const std::int32_t* a, const std::int32_t* b, const double* U, double* X,
            std::int32_t& flag);

// Q <- A^T Q A for a symmetric Q, exactly symmetric; W: n x n work.
void matmul3(std::int32_t n, const double* A, double* W, double* Q);
// s = 1/|x| (1 for a zero vector), y = s x; y may be x.
void vnorm(std::int32_t n, double& s, const double* x, double* y);
// c = a x b.
void crossProduct(const double* a, const double* b, double* c);
// Largest |x_i|, 0 when n <= 0.
double maxabs(std::int32_t n, const double* x);

// Packed P(i, j) = f sum_{k <= nocc} C(i, k) C(j, k) over an n-row coefficient matrix.
void occupiedDensity(std::int32_t nocc, std::int32_t n, double f, double* P, const double* C);

// occupiedDensity for a build over symmetry-unique quartets, which holds only for a density the group
// keeps. When the last occupied orbitals share their level (energies e, ascending) with empty
// ones and the group does not keep the occupied part (a degenerate pair of orbitals with one
// filled), the level's electrons are spread evenly over all of its orbitals. symmetrise
// replaces a packed matrix by its group average; S is the packed overlap. A level of more than
// five orbitals (beyond any point group's) is not taken for a symmetry level. True when the level
// was spread: the density is then no determinant's.
bool symmetricDensity(std::int32_t nocc, std::int32_t n, double f, double* P, const double* C,
                      const double* e, const double* S, const std::function<void(double*)>& symmetrise);

// Repulsion of the atoms among themselves and with the point charges (centres A+1..m); no
// charge-charge pairs. q: m charges, R: 3 m coordinates.
double nuclearRepulsion(std::int32_t A, std::int32_t m, const double* q, const double* R);

// Orbitals from the core Hamiltonian alone: packed H into Cf, diagonalised in the basis X
// (diagonaliseFock over the symmetry blocks when bit 0 of adapted is set, else diagonaliseFockOneBlock).
void coreGuess(std::int32_t n, const double* H, const double* X, double* Cf, double* e, double* W,
               std::int32_t adapted, std::int32_t nb, const std::int32_t* a, const std::int32_t* b,
               double* W2, std::int32_t printLevel);

// Orbitals of the generalised Wolfsberg-Helmholz matrix F(mu,nu) = 0.875 S(mu,nu) (H(mu,mu) +
// H(nu,nu)), F(mu,mu) = H(mu,mu), diagonalised as in coreGuess; H and S packed.
void gwhguess(std::int32_t n, const double* H, const double* S, const double* X, double* Cf, double* e, double* W,
              std::int32_t adapted, std::int32_t nb, const std::int32_t* a, const std::int32_t* b, double* W2,
              std::int32_t printLevel);

}  // namespace qv
