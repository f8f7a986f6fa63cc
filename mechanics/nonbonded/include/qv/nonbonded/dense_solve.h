// Small dense linear systems of the mechanics code (a few to a few dozen unknowns), solved by
// Gaussian elimination with partial pivoting. The mechanics back ends then need no LAPACK: no
// BLAS library to load and relocate at start-up, no BLAS thread pool, the same bits on every CPU.
#pragma once

namespace qv::nonbonded {

// Solves A x = b for n unknowns. a holds A, n x n, by rows (byColumns: by columns) and is
// overwritten; b holds x on return. False, with a and b undefined, when a pivot is exactly zero.
bool solveDense(int n, double* a, double* b, bool byColumns = false);

}  // namespace qv::nonbonded
