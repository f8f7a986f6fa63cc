// The electronic potential of a density, folded primitive pair by primitive pair into the
// coefficients of one polynomial in d = Q - P per Boys order, and the per-point evaluation.
#pragma once

#include <cstdint>
#include <vector>

#include "hermite.h"
#include "qv/graphics/potential/potential_integrals.h"

namespace qv::graphics::potential::detail {

struct FoldedPair {
  std::int32_t pairClass;
  float p;
  float P[3];
  float slot[kSlotCount];
};

// Every primitive pair of the Cartesian density that survives the 1e-6 screen, in shell-pair
// order (j = 1..S, i = 1..j), primitives of the lower-type shell outermost.
void foldDensity(const WaveFunctionView& wave, const std::int32_t* cartFirst, std::int32_t nCart,
                 const std::int64_t* cartIndex, const float* cartDensity, float chargeFactor,
                 std::vector<FoldedPair>& out);

// result[k] += the folded pairs' potential at the n points (n <= kBlockPoints). Each pair's
// contribution is single precision; the running sum over pairs is kept in double so that the
// rounding of thousands of additions does not swamp the differences the gradient takes.
void accumulateFolded(const std::vector<FoldedPair>& pairs, std::int32_t n, const float* x, const float* y,
                      const float* z, double* result);

}  // namespace qv::graphics::potential::detail
