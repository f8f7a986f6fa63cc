// The SYBYL force field: the parameter file params.SYB (logical name SYBYL), the stretch, van der
// Waals, bend, out-of-plane and torsion builders and the fill entry. Missing parameters come from
// the generic rules with EXTEND, from the geometry with DEFZERO, or a fixed default.
#pragma once

#include "qv/mm/mm_calc_data.h"
#include "qv/typing/param_file.h"

#include <cstdint>

namespace qv::params {

// The file's text, read whole and closed when a fill starts, and where its readers have got to
// (each block is looked for after the one before it).
struct SybylFile {
  std::shared_ptr<const std::string> text;
  typing::ParamCursor at;
};

// Stretch rows and van der Waals tables (reads the file into file): 0, 6, 12.
std::int32_t fSyb2(SybylFile& file, const std::uint32_t* keyFlags, const double* xBondTable,
                   const double* coords, std::int32_t* notice, mm::MmCalcData* calc);
// Bends and out-of-plane rows from the blocks after the stretch ones: 0, 6, 12.
std::int32_t fSyb3(SybylFile& file, const std::uint32_t* keyFlags, const double* coords, std::int32_t* notice,
                   mm::MmCalcData* calc);
// Torsions and the 1-4 pairs from the file's TORSION block: 0, 6, 12.
std::int32_t fSyb4(SybylFile& file, const std::uint32_t* keyFlags, std::int32_t* notice,
                   mm::MmCalcData* calc);
// Drops the text.
void closeSybylFile(SybylFile& file);

}  // namespace qv::params
