// Per-call preparation of the polarisation potential: primitive-pair expansions of every shell
// pair, the matrix V(Q) over the basis as stored, and E2 at one point.
#pragma once

#include <cstdint>
#include <vector>

#include "hermite.h"
#include "qv/graphics/potential/potential_integrals.h"

namespace qv::graphics::potential::detail {

struct PolarisationPrimPair {
  float p;
  float P[3];
  float k[4];  // coefficient products (s-or-d, p) x prefactor -(2 pi / p) K
  AxisExpansion E[3];
};

struct PolarisationShellPair {
  std::int32_t a, b;  // shells, the lower type first (0-based)
  int total;          // sum of the two shells' powers
  std::vector<PolarisationPrimPair> prims;
};

// One thread's scratch: V (n x n), V C_virt, the function numbering.
struct PolarisationScratch {
  std::vector<float> V, VC;
  std::vector<std::int32_t> first, count;
};

void preparePolarisationPairs(const WaveFunctionView& wave, std::vector<PolarisationShellPair>& out);
// V(mu, nu) = -<mu| 1/|r - Q| |nu> over the basis as stored (pure shells transformed).
void potentialMatrix(const WaveFunctionView& wave, const std::vector<PolarisationShellPair>& pairs,
                     const std::int32_t* first, float qx, float qy, float qz, float* V);
float polarisationAt(const WaveFunctionView& wave, const std::vector<PolarisationShellPair>& pairs,
                     PolarisationScratch& s, float qx, float qy, float qz);

}  // namespace qv::graphics::potential::detail
