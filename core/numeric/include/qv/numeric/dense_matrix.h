// Dense matrix utilities: unpacking of packed triangles, blocked products and the Gauss-Jordan
// inverse. Full matrices are n x n doubles column by column; packed triangles hold the lower
// triangle row by row, (i, j) with j <= i at i(i-1)/2 + j. No routine allocates.
#pragma once

#include <cstdint>

namespace qv::numeric {

// A(i, j) = A(j, i) = P(i(i-1)/2 + j).
void unpktri(std::int32_t n, const double* P, double* A);
// R = A B, accumulated in blocks of 181 so the operands stay in cache. R must not overlap A or B.
void mxmblk(std::int32_t n, double* R, const double* A, const double* B);
// R = A^T B, each element a dot product of two columns. R must not overlap A or B.
void mxmblkt(std::int32_t n, double* R, const double* A, const double* B);
// Columns jBegin..jEnd-1 (0-based) of the same products and nothing else, with the same bits:
// every element is summed in the same order whatever the range, so threads can share a product.
void mxmblkColumns(std::int32_t n, double* R, const double* A, const double* B, std::int32_t jBegin,
                   std::int32_t jEnd);
void mxmblktColumns(std::int32_t n, double* R, const double* A, const double* B, std::int32_t jBegin,
                    std::int32_t jEnd);
// In-place inverse by Gauss-Jordan elimination with full pivoting. D = 1 on success, 0 when a pivot
// is exactly zero or not a number (A is then left partly reduced). L, M: n integers of work.
void matinv(double* A, std::int32_t n, double& D, std::int32_t* L, std::int32_t* M);

}  // namespace qv::numeric
