// Entry points of the molecular-frame Rys quartet kernels: each fixes its shell kinds, root count,
// screening and identical-shell flags and runs the shared method.
#include "qv/rys/eri_rys.h"

#include "rys_quartet.h"

// Four-double vectors stay inside the inlined kernels; no call passes one.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace qv {
namespace {

using rys::kKindD;
using rys::kKindL;
using rys::kKindS;
using rys::RysMode;
using rys::RysScreen;

unsigned bit(std::int32_t flag, unsigned mask) { return isSet(flag) ? mask : 0u; }

}  // namespace

// Each kernel has an AVX2 clone, taken where the processor has AVX2 (clones cannot be templates).
// Without FMA and with every lane's operations in the same order, both give the same bits.
#define QV_RYS_CLONES __attribute__((target_clones("avx2", "default")))

QV_RYS_CLONES void eriSSSD(double* block, const ShellQuartet& quartet, const Screening& screening) {
  const RysMode mode{RysScreen::kBounds, 0u};
  rys::rysQuartet<kKindD, kKindS, kKindS, kKindS, 2>(block, quartet, screening, mode);
}

QV_RYS_CLONES void eriSSLD(double* block, const ShellQuartet& quartet, const Screening& screening) {
  const RysMode mode{RysScreen::kBounds, 0u};
  rys::rysQuartet<kKindD, kKindL, kKindS, kKindS, 2>(block, quartet, screening, mode);
}

QV_RYS_CLONES void eriSSDD(double* block, const ShellQuartet& quartet, const Screening& screening,
             std::int32_t same12) {
  const RysMode mode{RysScreen::kBounds, bit(same12, rys::kSame12)};
  rys::rysQuartet<kKindD, kKindD, kKindS, kKindS, 3>(block, quartet, screening, mode);
}

QV_RYS_CLONES void eriSLDD(double* block, const ShellQuartet& quartet, const Screening& screening,
             std::int32_t same12) {
  const RysMode mode{RysScreen::kBounds, bit(same12, rys::kSame12)};
  rys::rysQuartet<kKindD, kKindD, kKindL, kKindS, 3>(block, quartet, screening, mode);
}

QV_RYS_CLONES void eriSDSD(double* block, const ShellQuartet& quartet, const Screening& screening,
             std::int32_t samepair) {
  const RysMode mode{RysScreen::kBounds, bit(samepair, rys::kSamePair)};
  rys::rysQuartet<kKindD, kKindS, kKindD, kKindS, 3>(block, quartet, screening, mode);
}

QV_RYS_CLONES void eriSDLD(double* block, const ShellQuartet& quartet, const Screening& screening) {
  const RysMode mode{RysScreen::kBoundsClass16, 0u};
  rys::rysQuartet<kKindD, kKindL, kKindD, kKindS, 3>(block, quartet, screening, mode);
}

QV_RYS_CLONES void eriLLDD(double* block, const ShellQuartet& quartet, const Screening& screening,
             std::int32_t same12, std::int32_t same34) {
  const RysMode mode{RysScreen::kBounds, bit(same12, rys::kSame12) | bit(same34, rys::kSame34)};
  rys::rysQuartet<kKindD, kKindD, kKindL, kKindL, 4>(block, quartet, screening, mode);
}

QV_RYS_CLONES void eriLDLD(double* block, const ShellQuartet& quartet, const Screening& screening,
             std::int32_t samepair) {
  const RysMode mode{RysScreen::kBounds, bit(samepair, rys::kSamePair)};
  rys::rysQuartet<kKindD, kKindL, kKindD, kKindL, 4>(block, quartet, screening, mode);
}

QV_RYS_CLONES void eriSDDD(double* block, const ShellQuartet& quartet, const Screening& screening,
             std::int32_t same12) {
  const RysMode mode{RysScreen::kBounds, bit(same12, rys::kSame12)};
  rys::rysQuartet<kKindD, kKindD, kKindD, kKindS, 4>(block, quartet, screening, mode);
}

// The plain element sums, several primitive quartets a vector, run about three times as fast here as
// the straight-line rysacc20 step per root, for the same integrals to rounding.
QV_RYS_CLONES void eriLDDD(double* block, const ShellQuartet& quartet, const Screening& screening,
             std::int32_t same12) {
  const RysMode mode{RysScreen::kBounds, bit(same12, rys::kSame12)};
  rys::rysQuartet<kKindD, kKindD, kKindD, kKindL, 4>(block, quartet, screening, mode);
}

QV_RYS_CLONES void eriDDDD(double* block, const ShellQuartet& quartet, const Screening& screening,
             std::int32_t same12, std::int32_t same34, std::int32_t samepair) {
  const RysMode mode{RysScreen::kExponent30,
                      bit(same12, rys::kSame12) | bit(same34, rys::kSame34) | bit(samepair, rys::kSamePair)};
  rys::rysQuartet<kKindD, kKindD, kKindD, kKindD, 5>(block, quartet, screening, mode);
}

#undef QV_RYS_CLONES

}  // namespace qv
