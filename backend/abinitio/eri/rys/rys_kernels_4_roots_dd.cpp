// Rys quartet kernels: four-root classes with three D shells.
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

QV_AVX2_CLONES void eriSDDD(double* block, const ShellQuartet& quartet, const Screening& screening,
              std::int32_t same12) {
  const RysMode mode{RysScreen::kBounds, bit(same12, rys::kSame12)};
  rys::rysQuartet<kKindD, kKindD, kKindD, kKindS, 4>(block, quartet, screening, mode);
}

// The plain element sums, several primitive quartets a vector, run about three times as fast here as
// the straight-line rysacc20 step per root, for the same integrals to rounding.
QV_AVX2_CLONES void eriLDDD(double* block, const ShellQuartet& quartet, const Screening& screening,
              std::int32_t same12) {
  const RysMode mode{RysScreen::kBounds, bit(same12, rys::kSame12)};
  rys::rysQuartet<kKindD, kKindD, kKindD, kKindL, 4>(block, quartet, screening, mode);
}

}  // namespace qv::rys
