// The storage conventions the analyses share, and the small routines on them: squares by columns
// (element (i, j) from 1 at (j - 1) n + i - 1), packed lower triangles row by row (element (i, j),
// j <= i, at i (i - 1) / 2 + j - 1), Cartesian matrices of 3N with the atoms' x, y, z together.
// Counts of zero or less change nothing.
#pragma once

#include <cstdint>

namespace qv::property {

// S (n x n) from the packed symmetric P; S never shares storage with P.
void packedToSquare(std::int32_t n, const double* P, double* S);
// Q = A^T B (all n x n); Q never shares storage with A or B.
void squareTransposeProduct(std::int32_t n, double* Q, const double* A, const double* B);
// Every 3 x 3 atom-pair block B of the Cartesian matrix H (3N x 3N) becomes R B R^T (R by columns).
void rotblk3(const double* R, std::int32_t natoms, double* H);
void vzero(std::int32_t n, double* x);
// y = a x; y may be x.
void vscale(std::int32_t n, double a, const double* x, double* y);
double vdot(std::int32_t n, const double* x, const double* y);

}  // namespace qv::property
