// Entry points of the molecular-frame Rys quartet kernels: each fixes its shell kinds, root count,
// screening and identical-shell flags and runs the shared method.
#include "qv/rys/eri_rys.h"

#include "rys_quartet.h"

namespace qv {
namespace {

using rys::kKindD;
using rys::kKindL;
using rys::kKindS;
using rys::RysMode;
using rys::RysScreen;

unsigned bit(std::int32_t flag, unsigned mask) { return isSet(flag) ? mask : 0u; }

}  // namespace

void eriSSSD(double* block, const ShellQuartet& quartet, const Screening& screening) {
  const RysMode mode{RysScreen::kBounds, 0u};
  rys::rysQuartet<kKindD, kKindS, kKindS, kKindS, 2>(block, quartet, screening, mode);
}

void eriSSLD(double* block, const ShellQuartet& quartet, const Screening& screening) {
  const RysMode mode{RysScreen::kBounds, 0u};
  rys::rysQuartet<kKindD, kKindL, kKindS, kKindS, 2>(block, quartet, screening, mode);
}

void eriSSDD(double* block, const ShellQuartet& quartet, const Screening& screening,
             std::int32_t same12) {
  const RysMode mode{RysScreen::kBounds, bit(same12, rys::kSame12)};
  rys::rysQuartet<kKindD, kKindD, kKindS, kKindS, 3>(block, quartet, screening, mode);
}

void eriSLDD(double* block, const ShellQuartet& quartet, const Screening& screening,
             std::int32_t same12) {
  const RysMode mode{RysScreen::kBounds, bit(same12, rys::kSame12)};
  rys::rysQuartet<kKindD, kKindD, kKindL, kKindS, 3>(block, quartet, screening, mode);
}

void eriSDSD(double* block, const ShellQuartet& quartet, const Screening& screening,
             std::int32_t samepair) {
  const RysMode mode{RysScreen::kBounds, bit(samepair, rys::kSamePair)};
  rys::rysQuartet<kKindD, kKindS, kKindD, kKindS, 3>(block, quartet, screening, mode);
}

void eriSDLD(double* block, const ShellQuartet& quartet, const Screening& screening) {
  const RysMode mode{RysScreen::kBoundsClass16, 0u};
  rys::rysQuartet<kKindD, kKindL, kKindD, kKindS, 3>(block, quartet, screening, mode);
}

void eriLLDD(double* block, const ShellQuartet& quartet, const Screening& screening,
             std::int32_t same12, std::int32_t same34) {
  const RysMode mode{RysScreen::kBounds, bit(same12, rys::kSame12) | bit(same34, rys::kSame34)};
  rys::rysQuartet<kKindD, kKindD, kKindL, kKindL, 4>(block, quartet, screening, mode);
}

void eriLDLD(double* block, const ShellQuartet& quartet, const Screening& screening,
             std::int32_t samepair) {
  const RysMode mode{RysScreen::kBounds, bit(samepair, rys::kSamePair)};
  rys::rysQuartet<kKindD, kKindL, kKindD, kKindL, 4>(block, quartet, screening, mode);
}

void eriSDDD(double* block, const ShellQuartet& quartet, const Screening& screening,
             std::int32_t same12) {
  const RysMode mode{RysScreen::kBounds, bit(same12, rys::kSame12)};
  rys::rysQuartet<kKindD, kKindD, kKindD, kKindS, 4>(block, quartet, screening, mode);
}

// The plain element sums, two primitive quartets a vector, run about three times as fast here as
// the straight-line rysacc20 step per root, for the same integrals to rounding.
void eriLDDD(double* block, const ShellQuartet& quartet, const Screening& screening,
             std::int32_t same12) {
  const RysMode mode{RysScreen::kBounds, bit(same12, rys::kSame12)};
  rys::rysQuartet<kKindD, kKindD, kKindD, kKindL, 4>(block, quartet, screening, mode);
}

void eriDDDD(double* block, const ShellQuartet& quartet, const Screening& screening,
             std::int32_t same12, std::int32_t same34, std::int32_t samepair) {
  const RysMode mode{RysScreen::kExponent30,
                      bit(same12, rys::kSame12) | bit(same34, rys::kSame34) | bit(samepair, rys::kSamePair)};
  rys::rysQuartet<kKindD, kKindD, kKindD, kKindD, 5>(block, quartet, screening, mode);
}

}  // namespace qv
