// Rys quartet kernels: four-root classes with two L shells or an L pair.
#include "rys_kernel_entry.h"

using qv::eri::Screening;
using qv::eri::ShellQuartet;

namespace qv::rys {

using rys::bit;
using rys::kKindD;
using rys::kKindL;
using rys::RysMode;
using rys::RysScreen;

QV_AVX2_CLONES void eriLLDD(double* block, const ShellQuartet& quartet, const Screening& screening,
              std::int32_t same12, std::int32_t same34) {
  // Flags follow the kernel's order: same12 is the D pair, same34 the L pair. With both set, 21 x
  // 10 = 210 of the 576 elements are computed.
  const RysMode mode{RysScreen::kBounds, bit(same12, rys::kSame12) | bit(same34, rys::kSame34)};
  rys::rysQuartet<kKindD, kKindD, kKindL, kKindL, 4>(block, quartet, screening, mode);
}

QV_AVX2_CLONES void eriLDLD(double* block, const ShellQuartet& quartet, const Screening& screening,
              std::int32_t samepair) {
  // A D L pair has 24 component combinations, so equal pairs leave 24 x 25 / 2 = 300 elements to
  // compute.
  const RysMode mode{RysScreen::kBounds, bit(samepair, rys::kSamePair)};
  rys::rysQuartet<kKindD, kKindL, kKindD, kKindL, 4>(block, quartet, screening, mode);
}

}  // namespace qv::rys
