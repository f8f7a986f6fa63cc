// Rys quartet kernels: classes of two and three roots.
#include "rys_kernel_entry.h"

using qv::eri::Screening;
using qv::eri::ShellQuartet;

namespace qv::rys {

using rys::bit;
using rys::kKindD;
using rys::kKindL;
using rys::kKindS;
using rys::RysMode;
using rys::RysScreen;

// The point count must exceed half the quartet's total angular momentum: 2 here, so two points. No
// flag is taken, since a D and an S shell are never the same and an S S pair has a single
// component.
QV_AVX2_CLONES void eriSSSD(double* block, const ShellQuartet& quartet, const Screening& screening) {
  const RysMode mode{RysScreen::kBounds, 0u};
  rys::rysQuartet<kKindD, kKindS, kKindS, kKindS, 2>(block, quartet, screening, mode);
}

QV_AVX2_CLONES void eriSSLD(double* block, const ShellQuartet& quartet, const Screening& screening) {
  const RysMode mode{RysScreen::kBounds, 0u};
  rys::rysQuartet<kKindD, kKindL, kKindS, kKindS, 2>(block, quartet, screening, mode);
}

QV_AVX2_CLONES void eriSSDD(double* block, const ShellQuartet& quartet, const Screening& screening,
              std::int32_t same12) {
  // Total momentum 4 takes three points. With the two D shells equal, 21 of the 36 elements are
  // computed and 15 copied.
  const RysMode mode{RysScreen::kBounds, bit(same12, rys::kSame12)};
  rys::rysQuartet<kKindD, kKindD, kKindS, kKindS, 3>(block, quartet, screening, mode);
}

QV_AVX2_CLONES void eriSLDD(double* block, const ShellQuartet& quartet, const Screening& screening,
              std::int32_t same12) {
  const RysMode mode{RysScreen::kBounds, bit(same12, rys::kSame12)};
  rys::rysQuartet<kKindD, kKindD, kKindL, kKindS, 3>(block, quartet, screening, mode);
}

QV_AVX2_CLONES void eriSDSD(double* block, const ShellQuartet& quartet, const Screening& screening,
              std::int32_t samepair) {
  // The equality that matters here is between the two D S pairs, not within one.
  const RysMode mode{RysScreen::kBounds, bit(samepair, rys::kSamePair)};
  rys::rysQuartet<kKindD, kKindS, kKindD, kKindS, 3>(block, quartet, screening, mode);
}

QV_AVX2_CLONES void eriSDLD(double* block, const ShellQuartet& quartet, const Screening& screening) {
  // The one class in this group with its own screening mode. Its D L and D S pairs cannot
  // coincide, so no elements are dropped.
  const RysMode mode{RysScreen::kBoundsClass16, 0u};
  rys::rysQuartet<kKindD, kKindL, kKindD, kKindS, 3>(block, quartet, screening, mode);
}

}  // namespace qv::rys
