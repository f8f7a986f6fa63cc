// Symmetrisation of packed symmetric matrices over the point group, shell-pair block by block:
// M(A, B) <- (1/h) sum_g T_g(A) M(g(A), g(B)) T_g(B)^T.
#pragma once

#include <cstdint>

namespace qv::scf {

// M: packed, replaced by its average; D: packed work of the same size. shellImage: 48 x nshell;
// invOp: h; R: 9 doubles per operation; dRotation: 36 per operation; first / count: first
// function and function count of each shell.
void symmat(double* M, double* D, std::int32_t n, const std::int64_t* packIndex,
            std::int32_t nshell, std::int32_t h, const std::int32_t* shellImage,
            const std::int32_t* invOp, const double* R, const double* dRotation,
            const std::int32_t* first, const std::int32_t* count);

// Block of rows firstRow.. (nRow) and columns firstCol.. (nCol): mode 0 M -> buf, 1 buf -> M,
// 2 buf added into M. A diagonal block (firstRow = firstCol) touches column <= row only; mode 0
// mirrors it into buf.
void blkxfer(double* M, double* buf, std::int32_t firstRow, std::int32_t firstCol,
             std::int32_t nRow, std::int32_t nCol, std::int32_t mode,
             const std::int64_t* packIndex, std::int32_t n);
// In place nRow x nCol -> nCol x nRow.
void blktrans(double* buf, std::int32_t nRow, std::int32_t nCol);
// buf <- T_g(rows) buf T_g(columns)^T, shell types from the block sizes (1, 3, 4, 5, 6).
void blkrot(double* buf, std::int32_t nRow, std::int32_t nCol, std::int32_t g, const double* R,
            const double* dRotation);

}  // namespace qv::scf
