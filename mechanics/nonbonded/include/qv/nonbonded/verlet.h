// Verlet neighbour lists in compressed rows: row r's partners are partners[start[r]] up to
// partners[start[r + 1]], ascending. Both arrays are sized by the pairs found, not by n^2.
#pragma once

#include "qv/mm/mm_calc_data.h"

#include <cstdint>
#include <vector>

namespace qv::nonbonded {

struct VerletRows {
  std::vector<std::int64_t> start;
  std::vector<std::int32_t> partners;
};

// Atom pairs a < b within vdwCutoff + skin (inclusive), excluded pairs left out; n - 1 rows.
std::int32_t verletlist1(const mm::MmCalcData* cd, const double* x, double skin, VerletRows* out);
// Groups g <= h whose centres lie within vdwCutoff + skin; each group is its own first partner.
std::int32_t verletlist(const mm::MmCalcData* cd, const double* centres, std::int32_t groups, double skin,
                        VerletRows* out);

// Atom rows filled with whole fragment ranges (the molecule's fragments, else single atoms) as
// soon as one atom of the fragment lies within vdwCutoff (no skin); excluded pairs left out.
std::int32_t verletlist1_new(const mm::MmCalcData* cd, const double* x, VerletRows* out);

}  // namespace qv::nonbonded
