// The Jacobi eigen-solver as the natural-orbital stages use it, with unit-length eigenvectors.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "qv/symmetry/symmetry.h"

namespace qv::population::detail {

// The Jacobi solver with its eigenvectors brought back to unit length: its rotations of a
// degenerate pair use 0.707106781 for both factors, which orthogonal columns survive but their
// norms do not. A (k x k, column-major) is destroyed; order and signs are the solver's.
inline void jacobiUnit(std::int32_t k, std::vector<double>& A, std::vector<double>& e, std::vector<double>& V,
                       int mode) {
  e.assign(static_cast<std::size_t>(k), 0.0);
  V.assign(static_cast<std::size_t>(k * k), 0.0);
  symmetry::jacobi(k, A.data(), e.data(), V.data(), k, k, mode);
  for (std::int32_t j = 0; j < k; ++j) {
    double s = 0.0;
    for (std::int32_t i = 0; i < k; ++i) s += V[i + j * k] * V[i + j * k];
    s = 1.0 / std::sqrt(s);
    for (std::int32_t i = 0; i < k; ++i) V[i + j * k] *= s;
  }
}

}  // namespace qv::population::detail
