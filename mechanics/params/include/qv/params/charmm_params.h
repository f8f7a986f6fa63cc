// The CHARMM force field's terms: cubic-quartic stretches from the BONDS sections and 6-12 pair
// tables from the NONBONDED values; no bends, out-of-plane terms, torsions or charges.
#pragma once

#include "qv/mm/mm_calc_data.h"
#include "qv/typing/charmm_typer.h"
#include "qv/typing/param_file.h"

#include <cstdint>
#include <vector>

namespace qv::params {

struct CharmmBondRow {
  std::int32_t t1, t2;
  double k, r0;
};
// One CHARMM load: the type tables with the file's rules and rows, and the BONDS rows. The type
// tables start empty and take the built-in rules on the first fill.
struct CharmmParameters {
  typing::CharmmTables types;
  std::vector<CharmmBondRow> bondRows;
};

// Stretch rows and van der Waals tables: 0, 6 (bad BONDS line, ligand-point bond, bond without
// parameters), 12.
std::int32_t buildCharmmStretches(CharmmParameters& charmm, const std::uint32_t* keyFlags,
                                  mm::MmCalcData* calc);
// Index of the bond parameter row of the type pair (either order), or -1.
std::int32_t charmmBondRow(const CharmmParameters& charmm, std::int32_t typeA, std::int32_t typeB);
// The fill entry of code 40: 0, 6, 12. notice: 1 when the load failed or atoms took X types.
std::int32_t fillCharmm(typing::MmffTypeTable& mmff, CharmmParameters& charmm, const std::int32_t* nAtoms,
                        const std::int32_t* atomNumber, std::int32_t* atomType, const double* coords,
                        std::uint32_t* keyFlags, std::int32_t* notice, mm::MmCalcData* calc);
void freeCharmm2(CharmmParameters& charmm);
// Forgets the bond rows and the load; the next fill reads the file again.
void freeCharmms(CharmmParameters& charmm);

}  // namespace qv::params
