// Products of component normalisation factors for the batches of the classes with a D shell
// (xy, xz, yz carry sqrt(3) beyond the coefficient, which normalises xx).
#pragma once

#include <cstdint>

namespace qv::eri {

inline constexpr int kNormProdSize = 4518;

// First and last position (1-based) of a class's block in normprod.
struct NormRange {
  std::int32_t first;
  std::int32_t last;
};

// normprod: 4518 doubles; normrange: entries 1..21 (normrange[c - 1]); entries 1..6 untouched.
// Within a block the first shell's component runs fastest.
void normtab(double* normprod, NormRange* normrange);

}  // namespace qv::eri
