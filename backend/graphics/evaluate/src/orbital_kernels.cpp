// One molecular orbital and its gradient: the rows of a block times the orbital's coefficients,
// one saxpy per basis function.
#include <cblas.h>

#include <algorithm>
#include <cstddef>
#include <vector>

#include "basis_rows.h"
#include "qv/graphics/evaluate/gaussian_points.h"

namespace qv::graphics::evaluate {

using detail::BlockGeometry;

// Adds the orbital to what values already holds, so the caller supplies zeros for a plain orbital.
// Coefficients are stored as nbf consecutive numbers per orbital, in the order of the basis rows.
void moKernel(const GaussianBasis& basis, const PointList& points, float* values, std::int32_t orbital,
              const float* coefficients) {
  if (points.count < 1) return;
  const std::int32_t nbf = basis.basisCount;
  // Orbitals count from 1: orbital 3 with nbf = 10 starts at element 20.
  const float* c = coefficients + static_cast<std::size_t>(orbital - 1) * nbf;
  const std::int32_t blocks = (points.count + kBlockPoints - 1) / kBlockPoints;
#pragma omp parallel
  {
    std::vector<float> rows(static_cast<std::size_t>(std::max(nbf, 1)) * kBlockPoints);
    BlockGeometry g;
#pragma omp for schedule(dynamic, 1)
    // Threads add straight into values without a private accumulator, which works because no two
    // blocks share a point.
    for (std::int32_t blk = 0; blk < blocks; ++blk) {
      const std::int32_t start = blk * kBlockPoints;
      const std::int32_t n = std::min(kBlockPoints, points.count - start);
      std::fill(rows.begin(), rows.end(), 0.0f);
      detail::buildValueRows(basis, points, start, n, g, rows.data());
      for (std::int32_t j = 0; j < nbf; ++j)
        cblas_saxpy(n, c[j], rows.data() + static_cast<std::size_t>(j) * kBlockPoints, 1, values + start, 1);
    }
  }
}

// Sums the derivative rows into gx, gy and gz, which must start at zero for a plain gradient, then
// normalizes them. On return values holds the gradient's length, not the orbital's value.
void moGradientKernel(const GaussianBasis& basis, const PointList& points, float* gx, float* gy, float* gz,
                      std::int32_t orbital, const float* coefficients, float* values) {
  if (points.count < 1) return;
  const std::int32_t nbf = basis.basisCount;
  const float* c = coefficients + static_cast<std::size_t>(orbital - 1) * nbf;
  const std::int32_t blocks = (points.count + kBlockPoints - 1) / kBlockPoints;
#pragma omp parallel
  {
    const std::size_t size = static_cast<std::size_t>(std::max(nbf, 1)) * kBlockPoints;
    std::vector<float> rx(size), ry(size), rz(size);
    BlockGeometry g;
#pragma omp for schedule(dynamic, 1)
    for (std::int32_t blk = 0; blk < blocks; ++blk) {
      const std::int32_t start = blk * kBlockPoints;
      const std::int32_t n = std::min(kBlockPoints, points.count - start);
      for (auto* v : {&rx, &ry, &rz}) std::fill(v->begin(), v->end(), 0.0f);
      // The null argument leaves out the value rows, since the gradient of a single orbital is
      // linear in the derivatives and needs no products.
      detail::buildDerivativeRows(basis, points, start, n, g, nullptr, rx.data(), ry.data(), rz.data());
      for (std::int32_t j = 0; j < nbf; ++j) {
        const std::size_t off = static_cast<std::size_t>(j) * kBlockPoints;
        cblas_saxpy(n, c[j], rx.data() + off, 1, gx + start, 1);
        cblas_saxpy(n, c[j], ry.data() + off, 1, gy + start, 1);
        cblas_saxpy(n, c[j], rz.data() + off, 1, gz + start, 1);
      }
    }
  }
  // Needs the finished sums of all basis functions, so it stays after the parallel region; a
  // vanishing gradient gives a zero vector instead of a division by zero.
  detail::unitGradients(points.count, gx, gy, gz, values);
}

}  // namespace qv::graphics::evaluate
