// Shared by the files of the molecular-frame Rys quartet kernels: each entry point fixes its shell
// kinds, root count, screening and identical-shell flags and runs the shared method. They sit in
// several files because each inlines its whole kernel twice (the AVX2 clone), which makes one file
// slow to compile, above all under the sanitizers.
#pragma once

#include <cstdint>

#include "qv/numeric/avx2_clones.h"
#include "qv/rys/eri_rys.h"
#include "rys_quartet.h"

// Four-double vectors stay inside the inlined kernels; no call passes one.
#pragma GCC diagnostic ignored "-Wpsabi"

// Each kernel has an AVX2 clone (QV_AVX2_CLONES; clones cannot be templates). Without FMA and with
// every lane's operations in the same order, both give the same bits.

namespace qv::rys {

inline unsigned bit(std::int32_t flag, unsigned mask) { return eri::isSet(flag) ? mask : 0u; }

}  // namespace qv::rys
