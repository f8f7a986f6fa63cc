// The SYBYL force field: the parameter file params.SYB (logical name SYBYL), the stretch, van der
// Waals, bend, out-of-plane and torsion builders and the fill entry. Missing parameters come from
// the generic rules with EXTEND, from the geometry with DEFZERO, or a fixed default.
#pragma once

#include "qv/mm/mm_calc_data.h"

#include <cstdint>

namespace qv::params {

// Stretch rows and van der Waals tables (opens the file and leaves it open): 0, 6, 12.
std::int32_t fSyb2(const std::uint32_t* keyFlags, const double* xBondTable, const double* coords,
                   std::int32_t* notice, mm::MmCalcData* calc);
// Bends and out-of-plane rows from the open file: 0, 6, 12.
std::int32_t fSyb3(const std::uint32_t* keyFlags, const double* coords, std::int32_t* notice,
                   mm::MmCalcData* calc);
// Torsions and the 1-4 pairs from the open file: 0, 6, 12.
std::int32_t fSyb4(const std::uint32_t* keyFlags, std::int32_t* notice, mm::MmCalcData* calc);
void closeSybylFile();

}  // namespace qv::params
