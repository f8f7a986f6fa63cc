// The class 9 kernel with its AVX2 clone (without FMA and with every sum in the same order, both
// give the same bits).
#include "dshell_kernel.h"

namespace qv::eri {

QV_AVX2_CLONES void eriSLSD(double* block, const ShellQuartet& quartet, const Screening& screening) {
  dKernel<9>(block, quartet, screening);
}

}  // namespace qv::eri
