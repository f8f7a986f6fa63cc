// The orthogonalisation and Fock diagonalisation of the SCF engine (the dense matrix utilities
// they build on are qv/numeric/dense_matrix.h).
// Full matrices are n x n doubles column by column; packed triangles hold the lower triangle row
// by row, (i, j) with j <= i at i(i-1)/2 + j. No routine allocates; work arrays come from the caller.
#pragma once

#include <cstdint>

#include "qv/numeric/dense_matrix.h"

namespace qv::scf {

// X = S^(-1/2) (symmetric) from the packed S; W is left with the eigenvectors of S and eig with
// their inverse square roots. flag 1 (after "Numerical instability detected in FORMV: " on channel
// 6) when the smallest over the largest eigenvalue is below 1e-12 or not a number; X is still formed.
void inverseSqrtOverlap(std::int32_t n, const double* S, double* X, double* W, double* eig,
                        std::int32_t& flag);
// Eigenpairs of the full symmetric M (n x n, not changed) to working precision: eigenvectors in
// the columns of W, orthonormal, with M W = W diag(eig) to rounding; eig not sorted.
void metricEigenpairs(std::int32_t n, const double* M, double* W, double* eig);
// Brings the solver's eigenpairs (W, eig) of M to working precision by Jacobi sweeps on W^T M W.
void polishEigenpairs(std::int32_t n, const double* M, double* W, double* eig);
// F (full) in, orbitals Cmo = X V out, V the eigenvectors of X^T F X taken block by block over the
// nb symmetry blocks of a(j) * b(j) functions; e the ascending orbital energies. W2 is not used.
void diagonaliseFock(std::int32_t n, double* F, const double* X, double* e, double* W, double* W2,
                     std::int32_t nb, const std::int32_t* a, const std::int32_t* b);
// The same with one block; X must be symmetric. Its products run on up to `threads` threads, with
// the same bits on any number.
void diagonaliseFockOneBlock(std::int32_t n, double* F, const double* X, double* e, double* W,
                             int threads = 1);
// Sorts e ascending, moving the columns of Cmo with it; equal values are never exchanged.
void eigsort(std::int32_t n, double* e, double* Cmo);

}  // namespace qv::scf
