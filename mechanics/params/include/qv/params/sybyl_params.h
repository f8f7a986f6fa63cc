// The SYBYL force field: the parameter file params.SYB (logical name SYBYL) read once into its
// tables, the stretch, van der Waals, bend, out-of-plane and torsion builders and the fill entry.
// Missing parameters come from the generic rules with EXTEND, from the geometry with DEFZERO, or a
// fixed default.
#pragma once

#include "qv/mm/mm_calc_data.h"
#include "qv/typing/param_file.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv::params {

struct SybylStretchRow {
  std::int32_t ti, tj, order;
  double r0, k;
};
struct SybylBendRow {
  std::int32_t e1, c, e2;
  double theta0, k;
};
struct SybylOopRow {
  std::int32_t c;
  double k;
};
struct SybylTorsionRow {
  std::int32_t e1, e2, e3, e4, order, n;
  double v;
};

// The blocks of params.SYB in the order the builders meet them.
enum class SybylBlock { none, stretch, vdw, bend, oop, torsion };

// params.SYB, read whole and closed on the first fill and kept for the fills after it. A block
// the file lacks or gets wrong is kept as the code and line its builder gives when it comes to
// it (the rows read before it stay), so a bad file fails where it always did; such a file is
// read again by the next fill.
struct SybylParameters {
  bool loaded = false;
  std::vector<SybylStretchRow> stretch;
  double vdwR[32] = {}, vdwEps[32] = {};
  std::vector<SybylBendRow> bends;
  std::vector<SybylOopRow> oops;
  std::vector<SybylTorsionRow> torsions;
  SybylBlock failedBlock = SybylBlock::none;
  std::int32_t failure = 0;           // 6 or 12
  const char* failureLine = nullptr;  // said by the builder that meets the failed block
};

// Reads params.SYB into the tables unless they hold the whole file already.
void readSybylParameters(SybylParameters& sybyl);

// Stretch rows and van der Waals tables: 0, 6, 12.
std::int32_t fSyb2(const SybylParameters& sybyl, const std::uint32_t* keyFlags, const double* xBondTable,
                   const double* coords, std::int32_t* notice, mm::MmCalcData* calc);
// Bends and out-of-plane rows: 0, 6, 12.
std::int32_t fSyb3(const SybylParameters& sybyl, const std::uint32_t* keyFlags, const double* coords,
                   std::int32_t* notice, mm::MmCalcData* calc);
// Torsions and the 1-4 pairs: 0, 6, 12.
std::int32_t fSyb4(const SybylParameters& sybyl, const std::uint32_t* keyFlags, std::int32_t* notice,
                   mm::MmCalcData* calc);

// The SYBYL fill entry: 0, 6 with the reason, 12. Atoms no rule fits take X types from mmff.
std::int32_t fillSybyl(typing::MmffTypeTable& mmff, SybylParameters& sybyl, const double* xBondTable,
                       std::uint32_t* keyFlags, const double* coords, std::int32_t* notice,
                       mm::MmCalcData* calc, std::string* reason);

}  // namespace qv::params
