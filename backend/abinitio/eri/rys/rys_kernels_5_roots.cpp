// Rys quartet kernels: the five-root class.
#include "rys_kernel_entry.h"

using qv::eri::Screening;
using qv::eri::ShellQuartet;

namespace qv::rys {

using rys::bit;
using rys::kKindD;
using rys::RysMode;
using rys::RysScreen;

QV_AVX2_CLONES void eriDDDD(double* block, const ShellQuartet& quartet, const Screening& screening,
              std::int32_t same12, std::int32_t same34, std::int32_t samepair) {
  // The flags pick one of eight element sets, so a wrongly set one copies elements that are not
  // equal.
  const RysMode mode{RysScreen::kExponent30,
                      bit(same12, rys::kSame12) | bit(same34, rys::kSame34) | bit(samepair, rys::kSamePair)};
  // Four d shells have total degree 8, which takes 8/2 + 1 = 5 roots.
  rys::rysQuartet<kKindD, kKindD, kKindD, kKindD, 5>(block, quartet, screening, mode);
}

}  // namespace qv::rys
