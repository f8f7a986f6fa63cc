/*
 * Sums the electrostatic potential of a molecule at a list of points, in parallel over blocks.
 * Variant 3 takes electrons and nuclei, 5 only the polarisation term, 6 all three. Shell checks,
 * function numbering and, where a shell is reduced, the rewrite to a Cartesian density come first;
 * the density is then folded once and the threads share the pair lists. The result is 0 on
 * success, 2 when the workspace figure is too small and 3 for a shell type outside 0 to 2.
 */
#include <cmath>
#include <vector>

#include "folded_pairs.h"
#include "polpot_pairs.h"
#include "qv/eri/shell_tables.h"
#include "qv/graphics/potential/boys.h"
#include "qv/graphics/potential/potential_integrals.h"
#include "qv/graphics/potential/pure_shells.h"

namespace qv::graphics::potential {
namespace {

// One reduced shell is enough to move the whole basis to Cartesian numbering, since foldDensity
// uses a fixed component count per shell type.
bool cartesianSwitch(const WaveFunctionView& w) {
  for (std::int32_t i = 0; i < w.shellCount; ++i)
    if (w.shells[i].reduced != 0) return true;
  return false;
}

std::int64_t cartesianCount(const WaveFunctionView& w) {
  std::int64_t nc = 0;
  for (std::int32_t i = 0; i < w.shellCount; ++i) {
    const std::int32_t t = w.shells[i].type;
    nc += t == 0 ? 1 : t == 1 ? 4 : t == 2 ? 6 : 0;
  }
  return nc;
}

}  // namespace

// For 10 functions in 4 shells this is 12 + 400 + 10 + 330 + 11664 = 12416 words.
std::int64_t potentialWorkspaceWords(std::int32_t basisCount, std::int32_t shellCount) {
  const std::int64_t N = basisCount, S = shellCount;
  return 3 * S + 4 * N * N + N + 6 * (N * (N + 1) / 2) + 11664;
}

std::int64_t potentialWorkspaceNeed(const WaveFunctionView& w) {
  const std::int64_t N = w.basisCount, S = w.shellCount;
  // Counts the driver's own arrays: N * N for index, 2S for first and count, N(N + 1) for rowCol.
  // The Cartesian case below adds their wider counterparts and the rewritten density. For 10
  // functions in 4 shells e1 is 100 + 8 + 3 + 110 = 221.
  const std::int64_t e1 = N * N + 2 * S + 3 + N * (N + 1);
  if (!cartesianSwitch(w)) return e1 + 2;
  const std::int64_t nc = cartesianCount(w);
  const std::int64_t e2 = e1 + S + 3 + nc * nc + nc * (nc + 1);
  return e2 + nc * (nc + 1) / 2 + 3;
}

int elpotDriver(const WaveFunctionView& wave, std::int64_t workspaceWords, const float* density,
                float chargeFactor, std::int32_t npts, const float* x, const float* y, const float* z,
                float* out, std::int32_t variant, const MessageSink& print) {
  // Has to precede the parallel region, where evalBoysList only reads the tables.
  initBoysTables();
  for (std::int32_t i = 0; i < wave.shellCount; ++i)
    if (wave.shells[i].type < 0 || wave.shells[i].type > 2) {
      if (print) print(" Invalid archive for this surface\n");
      return 3;
    }
  const std::int32_t N = wave.basisCount, S = wave.shellCount;
  std::vector<std::int32_t> first(S), count(S);
  shellFunctionOffsets(S, wave.shells, first.data(), count.data());
  const bool cart = cartesianSwitch(wave);
  const std::int64_t npack = static_cast<std::int64_t>(N) * (N + 1) / 2;
  std::vector<std::int64_t> index(static_cast<std::size_t>(N) * N);
  std::vector<std::int32_t> rowCol(2 * static_cast<std::size_t>(npack));
  eri::trimap(N, npack, index.data(), rowCol.data());
  std::int32_t nCart = N;
  std::vector<std::int32_t> cartFirst;
  std::vector<std::int64_t> cartIndex;
  std::vector<float> cartDensity;
  const std::int32_t* useFirst = first.data();
  const std::int64_t* useIndex = index.data();
  const float* useDensity = density;
  if (cart) {
    cartFirst.resize(S);
    eri::cartesianShellCounts(S, wave.shells, nCart, cartFirst.data());
    const std::int64_t cpack = static_cast<std::int64_t>(nCart) * (nCart + 1) / 2;
    cartIndex.resize(static_cast<std::size_t>(nCart) * nCart);
    std::vector<std::int32_t> cartRowCol(2 * static_cast<std::size_t>(cpack));
    eri::trimap(nCart, cpack, cartIndex.data(), cartRowCol.data());
    cartDensity.assign(static_cast<std::size_t>(cpack), 0.0f);
    pureToCartesianDensity(S, wave.shells, N, index.data(), first.data(), density, nCart, cartIndex.data(),
                           cartFirst.data(), cartDensity.data());
    useFirst = cartFirst.data();
    useIndex = cartIndex.data();
    useDensity = cartDensity.data();
  }
  // The figure only decides whether to refuse: the arrays live in vectors, not in a workspace of
  // the caller.
  if (potentialWorkspaceNeed(wave) + 1667 > workspaceWords) {
    if (print) print("Insufficient workspace\n");
    return 2;
  }
  const bool electronic = variant == 3 || variant == 6;
  const bool polarisation = variant == 5 || variant == 6;
  std::vector<detail::FoldedPair> folded;
  if (electronic) detail::foldDensity(wave, useFirst, nCart, useIndex, useDensity, chargeFactor, folded);
  std::vector<detail::PolarisationShellPair> polPairs;
  if (polarisation) detail::preparePolarisationPairs(wave, polPairs);
  const std::int32_t blocks = (npts + kBlockPoints - 1) / kBlockPoints;
  // Every block owns its points, so the results do not depend on how blocks meet threads.
#pragma omp parallel
  {
    // Declared inside the parallel region so that each thread has its own, reused over the blocks
    // it gets.
    detail::PolarisationScratch scratch;
#pragma omp for schedule(dynamic, 1)
    for (std::int32_t blk = 0; blk < blocks; ++blk) {
      const std::int32_t start = blk * kBlockPoints;
      const std::int32_t n = npts - start < kBlockPoints ? npts - start : kBlockPoints;
      const float* bx = x + start;
      const float* by = y + start;
      const float* bz = z + start;
      float* bo = out + start;
      double sum[kBlockPoints];
      // The previous contents of out join the sum and are scaled with it at the end, so a caller
      // who wants the plain potential clears out first.
      for (std::int32_t k = 0; k < n; ++k) sum[k] = bo[k];
      if (electronic) detail::accumulateFolded(folded, n, bx, by, bz, sum);
      if (polarisation)
        for (std::int32_t k = 0; k < n; ++k) sum[k] += detail::polarisationAt(wave, polPairs, scratch, bx[k], by[k], bz[k]);
      if (variant != 5)
        for (std::int32_t k = 0; k < n; ++k)
          for (std::int32_t a = 0; a < wave.atoms.natoms; ++a) {
            const float* R = wave.atoms.atom(a);
            // Core charges enter with a plus sign, opposite to the electrons in foldDensity.
            const float za = static_cast<float>(wave.atoms.coreCharge(a)) * chargeFactor;
            const float dx = bx[k] - R[0], dy = by[k] - R[1], dz = bz[k] - R[2];
            sum[k] += za / std::sqrt(dx * dx + dy * dy + dz * dz);
          }
      for (std::int32_t k = 0; k < n; ++k) bo[k] = static_cast<float>(sum[k] * static_cast<double>(kKcalPerHartree));
    }
  }
  return 0;
}

}  // namespace qv::graphics::potential
