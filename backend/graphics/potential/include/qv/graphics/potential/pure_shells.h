// Function numbering of a basis with pure shells, the pure-to-Cartesian rewrite of a packed
// density, and the small square products both d transforms use. Shell records are the basis
// record's (1-based primitive and atom numbers); arrays here are 0-based, function numbers 1-based.
#pragma once

#include <cstdint>

#include "qv/chem/basis_set.h"

namespace qv::graphics::potential {

// Functions of a shell in its own form: S 1; L 4 or 3 (p only); D 6 or 5 (pure).
std::int32_t shellFunctions(const chem::ShellRecord& shell);

// first[0] = 1, first[i + 1] = first[i] + count[i], shell by shell in the basis's own form.
void shellFunctionOffsets(std::int32_t nshell, const chem::ShellRecord* shells, std::int32_t* first,
                          std::int32_t* count);

// Packed density over the basis as stored (pureIndex: n x n 1-based packed positions, column-major)
// rewritten over the Cartesian numbering (cartIndex: nCart x nCart). Every element that belongs to
// a shell pair is written, zeros in the s slot of a p-only shell included.
void pureToCartesianDensity(std::int32_t nshell, const chem::ShellRecord* shells, std::int32_t n,
                            const std::int64_t* pureIndex, const std::int32_t* pureFirst,
                            const float* pureDensity, std::int32_t nCart, const std::int64_t* cartIndex,
                            const std::int32_t* cartFirst, float* cartDensity);

// R = A B and R = A^T B for column-major square matrices of order n; R is cleared first and must
// not overlap A or B.
void squareMatMul(std::int32_t n, float* R, const float* A, const float* B);
void squareMatMulTransA(std::int32_t n, float* R, const float* A, const float* B);

// The pure d matrix over normalised Cartesian d functions: row p (d_z2, d_x2-y2, d_xy, d_xz,
// d_yz, and a zero row), column c (d_xx, d_yy, d_zz, d_xy, d_xz, d_yz); column-major 6 x 6.
const float* pureToCartesianMatrix();

}  // namespace qv::graphics::potential
