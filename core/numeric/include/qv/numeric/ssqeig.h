// Symmetric eigen-solver: all eigenvalues (ascending) and orthonormal eigenvectors of a real
// symmetric matrix, in place. Householder tridiagonalisation and a shifted QR iteration written
// out step by step, so eigenvector signs and the basis of a degenerate subspace are the same on
// every machine. A second entry gives the same results through LAPACK dsyev.
//
// Matrices are n x n, column by column (element (i, j) at (i-1) + (j-1)n); only the lower
// triangle is read. Each thread has one work array that serves its calls: the routines are not
// reentrant (one diagonalisation at a time on a thread).
#pragma once

#include <cstdint>
#include <functional>

namespace qv::numeric {

// Diagonalises A (n x n): on return column j of A is the unit eigenvector of w(j), w ascending.
// n < 1 does nothing. Sizes the work array first when n exceeds its capacity.
void ssqeig_ab(int n, double* A, double* w);

// Runs part(p) for every p in 0..parts-1, on threads if it likes, and returns when all are done.
using SsqeigTeam = void (*)(int parts, const std::function<void(int)>& part);
// The same, with the QR rotations of the eigenvectors applied to `parts` ranges of rows by `team`:
// each element sees the same rotations in the same order, so the results keep their bits.
void ssqeig_ab(int n, double* A, double* w, int parts, SsqeigTeam team);

// Sizes the work array for order n (5n + 10 words); every call replaces the array, also with a
// smaller order. Callers use it ahead of a series of diagonalisations of known largest order.
void ssqeig_ab0(int n);

// The solver on a caller-cut work array of at least 5n + 10 words.
void ssqeig_ab1(int n, double* A, double* w, double* work);

// Same contract as ssqeig_ab, through LAPACK dsyev (job "V", lower triangle).
void ssqeig2(int n, double* A, double* w);
// Cyclic Jacobi on the lower triangle of A (n x n, column-major): eigenvalues ascending in w,
// eigenvectors in A's columns. What ssqeig2 and the fall-back use in a program linked without LAPACK.
void jacobiEigen(int n, double* A, double* w);

// This thread's work array: the order it was last sized for and its length in words.
struct SsqeigScratch {
  int capacity = 0;
  int size = 0;
  const double* array = nullptr;
};
SsqeigScratch ssqeigScratch();

// Sweeps of the QR iteration allowed for one eigenvalue before the solver gives up on its own
// iteration and hands the original matrix to dsyev (the deflation test is absolute, so a block
// of large magnitude may never meet it).
inline constexpr int kSsqeigSweepCap = 60;
// Replaces this thread's cap (tests exercise the fall-back with a cap of 1); returns the previous one.
int ssqeigSetSweepCap(int cap);

// Number of calls on this thread that ended on the dsyev fall-back (diagnostics and tests).
std::int64_t ssqeigFallbackCount();

}  // namespace qv::numeric
