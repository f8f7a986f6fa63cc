// Matrix and vector helpers.
#include "qv/property/matrix_helpers.h"

namespace qv::property {

// Dense kernels on column-major arrays, with element (i, j) at i + n*j and all storage supplied by
// the caller. packedToSquare mirrors a row-packed lower triangle into both halves, so n = 3
// expands 6 numbers to 9. The others multiply, rotate or handle plain vectors.
void packedToSquare(std::int32_t n, const double* P, double* S) {
  std::int64_t k = 0;
  for (std::int64_t i = 0; i < n; ++i)
    for (std::int64_t j = 0; j <= i; ++j, ++k) S[j + n * i] = S[i + n * j] = P[k];
}

// Forms Q as A transposed times B. Q must not overlap either input, which are still being read
// while it is written.
void squareTransposeProduct(std::int32_t n, double* Q, const double* A, const double* B) {
  for (std::int64_t i = 0; i < n; ++i)
    for (std::int64_t j = 0; j < n; ++j) {
      double s = 0.0;
      for (std::int64_t k = 0; k < n; ++k) s += A[k + n * j] * B[k + n * i];
      Q[j + n * i] = s;
    }
}

// Replaces every 3 by 3 atom-pair block B by R B R transposed, in place.
void rotblk3(const double* R, std::int32_t natoms, double* H) {
  const std::int64_t n = 3 * static_cast<std::int64_t>(natoms);
  for (std::int64_t I = 0; I < natoms; ++I)
    for (std::int64_t J = 0; J < natoms; ++J) {
      double* b = H + 3 * I + n * 3 * J;  // block (I, J): element (a, c) at b[a + n c]
      // Holds R B complete before the block is overwritten.
      double T[9];
      for (int a = 0; a < 3; ++a)
        for (int c = 0; c < 3; ++c) {
          double s = 0.0;
          for (int k = 0; k < 3; ++k) s += R[a + 3 * k] * b[k + n * c];
          T[a + 3 * c] = s;
        }
      for (int a = 0; a < 3; ++a)
        for (int c = 0; c < 3; ++c) {
          double s = 0.0;
          for (int k = 0; k < 3; ++k) s += T[a + 3 * k] * R[c + 3 * k];
          b[a + n * c] = s;
        }
    }
}

void vzero(std::int32_t n, double* x) {
  for (std::int32_t i = 0; i < n; ++i) x[i] = 0.0;
}

void vscale(std::int32_t n, double a, const double* x, double* y) {
  for (std::int32_t i = 0; i < n; ++i) y[i] = a * x[i];
}

double vdot(std::int32_t n, const double* x, const double* y) {
  double s = 0.0;
  for (std::int32_t i = 0; i < n; ++i) s += x[i] * y[i];
  return s;
}

}  // namespace qv::property
