// Sparse symmetric solver of the minimiser's preconditioner: minimum-degree ordering, symmetric
// reordering, symbolic factorisation and a modified numeric factorisation M ~ U'DU (U unit upper
// triangular, D positive) with forward and back substitution.
//
// Conventions (the classic sparse-package ones, kept so the error words mean the same):
// 1-based index values in 0-based C arrays; N the order; the matrix is the upper triangle by rows,
// ia[N+1] row starts into ja (columns) and a (values). p[k-1] is the original variable at new
// position k, ip its inverse. The work area has nsp words: isp holds the integer structure from
// the start, rsp the doubles (reciprocal pivots, values of U) from where the structure ends; both
// arrays need nsp entries and are addressed in one word space.
//
// flag: 0 success; 2N+k duplicate entry in row k; 6N+k no room for the index structure of U;
// 7N+1 no room for the values of U; 9N+k no room in the ordering; 10N+1 no room in a driver;
// 11N+1 illegal path; 12N+k (sparseFactorSolve path 4) the area is short of the numeric factorisation by
// (k-1)*N .. k*N-1 words; -k pivots were raised to make U'DU positive definite, k the original
// row with the largest raise.
#pragma once

#include <cstdint>

namespace qv::minimiser {

// path 1 order; 2 order and reorder; 3 reorder by the given p; 4 as 2 with the diagonal first in
// every row; 5 as 3 with the diagonal first.
void orderSparseMatrix(std::int32_t N, std::int32_t* ia, std::int32_t* ja, double* a, std::int32_t* p,
                       std::int32_t* ip, std::int32_t nsp, std::int32_t* isp, std::int32_t path,
                       std::int32_t* flag);
// Minimum-degree ordering of the symmetric structure stored in (ia, ja); p and ip out.
void minimumDegreeOrder(std::int32_t N, const std::int32_t* ia, const std::int32_t* ja, std::int32_t* p,
                        std::int32_t* ip, std::int32_t* flag);
// Moves every entry into the row that is upper in the new order (diagonal first when dflag).
void symmetricReorder(std::int32_t N, const std::int32_t* ip, std::int32_t* ia, std::int32_t* ja, double* a,
                      bool dflag);

// path 1 symbolic, numeric, solve; 2 numeric, solve; 3 solve; 4 symbolic; 5 symbolic, numeric;
// 6 numeric. The solve writes z = (U'DU)^-1 b in the original variable order. esp: words left.
// The matrix (N rows ia / ja / a as above) with its ordering p and the inverse ip.
struct SparseMatrix {
  std::int32_t N = 0;
  const std::int32_t* p = nullptr;
  const std::int32_t* ip = nullptr;
  const std::int32_t* ia = nullptr;
  const std::int32_t* ja = nullptr;
  const double* a = nullptr;
};
// The work area of nsp words (isp, rsp) and, when not null, the words left (esp).
struct SparseArea {
  std::int32_t nsp = 0;
  std::int32_t* isp = nullptr;
  double* rsp = nullptr;
  std::int32_t* esp = nullptr;
};
void sparseFactorSolve(const SparseMatrix& m, const double* b, double* z, const SparseArea& area,
                       std::int32_t path, std::int32_t* flag);

namespace detail {
// The form of the factor: rows with their own column lists, or whole rows (chosen by
// sparseFactorSolve when the factor fills half its triangle or more). Both give the same U'DU and
// the same solves up to rounding.
enum class FactorForm : std::int32_t { Chosen, Sparse, Dense };
// The symbolic factorisation of sparseFactorSolve path 4 (room check included) in the given form.
void symbolicFactor(const SparseMatrix& m, const SparseArea& area, FactorForm form, std::int32_t* flag);
// Whether the symbolic factorisation in isp is for the dense form.
bool denseFactorChosen(std::int32_t N, const std::int32_t* isp);
// The dense form's factor in the new order: U by rows (N x N, unit diagonal, zeros below) and the
// pivots D.
void denseFactorValues(std::int32_t N, const std::int32_t* isp, const double* rsp, double* U, double* d);
// Whether isp holds a symbolic factorisation of order N (of either form).
bool haveSymbolicFactor(std::int32_t N, const std::int32_t* isp);
// The numeric factorisation of sparseFactorSolve path 6; the sparse form applies up to rowGroup
// earlier rows' updates in one pass (1: one row at a time), every group size giving the same
// factor bit for bit (the dense form has no groups).
void numericFactor(std::int32_t N, const std::int32_t* p, const std::int32_t* ip, const std::int32_t* ia,
                   const std::int32_t* ja, const double* a, std::int32_t nsp, std::int32_t* isp, double* rsp,
                   std::int32_t* flag, std::int32_t rowGroup);
}  // namespace detail

}  // namespace qv::minimiser
