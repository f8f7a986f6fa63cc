// Density and density gradient: the rows of a block contracted with the packed density matrix.
#include <algorithm>
#include <cstddef>
#include <vector>

#include "basis_rows.h"
#include "qv/graphics/evaluate/gaussian_points.h"
#include "qv/numeric/avx2_clones.h"

namespace qv::graphics::evaluate {

using detail::BlockGeometry;

namespace {

// Rounds up so that a partial last block is counted: one point past a full block adds a block, and
// zero points give zero blocks.
std::int32_t blockCount(std::int32_t points) { return (points + kBlockPoints - 1) / kBlockPoints; }

// acc[p] += phi_mu P phi_nu w over the stored triangle, mu outer, nu inner: the order every
// point sees whatever the thread.
QV_AVX2_CLONES void contractTriangle(std::int32_t nbf, std::int32_t n, const float* rows, const float* density,
                                     float* __restrict acc) {
  // The packed matrix stores the lower triangle row by row, so pos equals mu(mu+1)/2 + nu at every
  // step. For nbf = 3 the order is 00, 10, 11, 20, 21, 22. A pair may not be skipped without still
  // advancing pos.
  std::size_t pos = 0;
  for (std::int32_t mu = 0; mu < nbf; ++mu) {
    const float* __restrict phiMu = rows + static_cast<std::size_t>(mu) * kBlockPoints;
    for (std::int32_t nu = 0; nu <= mu; ++nu, ++pos) {
      const float pmn = density[pos];
      // An off-diagonal element is stored once but stands for both (mu, nu) and (nu, mu), hence
      // the weight 2.
      const float w = nu == mu ? 1.0f : 2.0f;
      const float* __restrict phiNu = rows + static_cast<std::size_t>(nu) * kBlockPoints;
#pragma GCC ivdep
      for (std::int32_t p = 0; p < n; ++p) acc[p] += phiMu[p] * pmn * phiNu[p] * w;
    }
  }
}

// Keeps only the P_mumu phi_mu^2 terms of the same packed matrix and ignores all pairs of
// different functions. Like contractTriangle it adds to acc, so the caller decides what the sum
// starts from.
QV_AVX2_CLONES void contractDiagonal(std::int32_t nbf, std::int32_t n, const float* rows, const float* density,
                                     float* __restrict acc) {
  for (std::int32_t mu = 0; mu < nbf; ++mu) {
    // Index of the diagonal element in the packed triangle: mu = 2 gives 2*3/2 + 2 = 5, the last
    // entry of the third row. The cast comes first so that the product is formed in size_t.
    const float pmm = density[static_cast<std::size_t>(mu) * (mu + 1) / 2 + mu];
    const float* __restrict phi = rows + static_cast<std::size_t>(mu) * kBlockPoints;
#pragma GCC ivdep
    for (std::int32_t p = 0; p < n; ++p) acc[p] += pmm * phi[p] * phi[p];
  }
}

// Applies the product rule to each stored pair: d(phi_mu phi_nu) = phi_mu dphi_nu + dphi_mu
// phi_nu. With nu == mu the two terms are equal and give 2 phi dphi, so the weight stays 1 there.
// The value rows and the three derivative rows must share one row layout, because the offsets m
// and v index all four.
QV_AVX2_CLONES void contractGradient(std::int32_t nbf, std::int32_t n, const float* val, const float* rx,
                                     const float* ry, const float* rz, const float* density, float* __restrict ax,
                                     float* __restrict ay, float* __restrict az) {
  std::size_t pos = 0;
  for (std::int32_t mu = 0; mu < nbf; ++mu) {
    const std::size_t m = static_cast<std::size_t>(mu) * kBlockPoints;
    for (std::int32_t nu = 0; nu <= mu; ++nu, ++pos) {
      const float wp = (nu == mu ? 1.0f : 2.0f) * density[pos];
      const std::size_t v = static_cast<std::size_t>(nu) * kBlockPoints;
#pragma GCC ivdep
      for (std::int32_t p = 0; p < n; ++p) {
        ax[p] += wp * (val[m + p] * rx[v + p] + rx[m + p] * val[v + p]);
        ay[p] += wp * (val[m + p] * ry[v + p] + ry[m + p] * val[v + p]);
        az[p] += wp * (val[m + p] * rz[v + p] + rz[m + p] * val[v + p]);
      }
    }
  }
}

}  // namespace

// Adds the density to what values already holds, so the caller supplies zeros or a partial sum.
// With core given, points inside a core radius end as exactly 1.0 whatever was accumulated. A
// point count below 1 leaves values untouched.
void densityKernel(const GaussianBasis& basis, const PointList& points, float* values, const float* density,
                   const CoreValue* core, bool diagonal) {
  if (points.count < 1) return;
  const std::int32_t nbf = basis.basisCount;
  const std::int32_t blocks = blockCount(points.count);
#pragma omp parallel
  {
    // Declared inside the parallel region so that each thread has its own rows, geometry and
    // accumulator. The size is at least one row even for an empty basis.
    std::vector<float> rows(static_cast<std::size_t>(std::max(nbf, 1)) * kBlockPoints);
    BlockGeometry g;
    alignas(32) float acc[kBlockPoints];
    alignas(32) float coreMask[kBlockPoints];
#pragma omp for schedule(dynamic, 1)
    // Each block writes only its own range of values, so the threads need no lock and the dynamic
    // schedule does not affect the result.
    for (std::int32_t blk = 0; blk < blocks; ++blk) {
      const std::int32_t start = blk * kBlockPoints;
      const std::int32_t n = std::min(kBlockPoints, points.count - start);
      // The row builders add into the rows, so functions left over from this thread's previous
      // block would otherwise be counted again.
      std::fill(rows.begin(), rows.end(), 0.0f);
      if (core != nullptr) std::fill(coreMask, coreMask + kBlockPoints, 0.0f);
      detail::buildValueRows(basis, points, start, n, g, rows.data(), core != nullptr ? core->atomicNumbers : nullptr,
                             core != nullptr ? coreMask : nullptr);
      std::copy(values + start, values + start + n, acc);
      if (diagonal)
        contractDiagonal(nbf, n, rows.data(), density, acc);
      else
        contractTriangle(nbf, n, rows.data(), density, acc);
      // Must follow the contraction, since it replaces the sum instead of adding to it.
      if (core != nullptr)
        for (std::int32_t p = 0; p < n; ++p)
          if (coreMask[p] != 0.0f) acc[p] = 1.0f;
      std::copy(acc, acc + n, values + start);
    }
  }
}

// Accumulates the raw gradient in gx, gy and gz, then turns it into unit vectors and puts the
// length in values. The three gradient arrays are added to, so their starting contents count;
// values is output only.
void densityGradientKernel(const GaussianBasis& basis, const PointList& points, float* gx, float* gy, float* gz,
                           const float* density, float* values) {
  if (points.count < 1) return;
  const std::int32_t nbf = basis.basisCount;
  const std::int32_t blocks = blockCount(points.count);
#pragma omp parallel
  {
    const std::size_t size = static_cast<std::size_t>(std::max(nbf, 1)) * kBlockPoints;
    std::vector<float> rx(size), ry(size), rz(size), val(size);
    BlockGeometry g;
    alignas(32) float ax[kBlockPoints], ay[kBlockPoints], az[kBlockPoints];
#pragma omp for schedule(dynamic, 1)
    for (std::int32_t blk = 0; blk < blocks; ++blk) {
      const std::int32_t start = blk * kBlockPoints;
      const std::int32_t n = std::min(kBlockPoints, points.count - start);
      for (auto* v : {&rx, &ry, &rz, &val}) std::fill(v->begin(), v->end(), 0.0f);
      // The value rows are requested along with the derivatives because the product rule in
      // contractGradient needs both.
      detail::buildDerivativeRows(basis, points, start, n, g, val.data(), rx.data(), ry.data(), rz.data());
      std::copy(gx + start, gx + start + n, ax);
      std::copy(gy + start, gy + start + n, ay);
      std::copy(gz + start, gz + start + n, az);
      contractGradient(nbf, n, val.data(), rx.data(), ry.data(), rz.data(), density, ax, ay, az);
      std::copy(ax, ax + n, gx + start);
      std::copy(ay, ay + n, gy + start);
      std::copy(az, az + n, gz + start);
    }
  }
  // Runs once after the parallel region, when every block's sums are complete. Normalizing earlier
  // would lose the length that goes into values.
  detail::unitGradients(points.count, gx, gy, gz, values);
}

}  // namespace qv::graphics::evaluate
