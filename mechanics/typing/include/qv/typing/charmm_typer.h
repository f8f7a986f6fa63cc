// The CHARMM force field's types (lipid chains and head groups, water, simple ions): the parameter
// file params.CHARMM (logical name CHARMM), its type dictionary and per-type van der Waals rows,
// the built-in and file rules and the typer.
#pragma once

#include "qv/typing/field_tables.h"

#include <cstdint>
#include <vector>

namespace qv::typing {

inline constexpr int kCharmmRuleRows = 400, kCharmmHRows = 50, kCharmmPropRows = 200;
// Words of a per-type row: epsilon, Rmin/2, and their 1-4 values.
enum CharmmProp : int { CP_EPS = 6, CP_RMIN = 7, CP_EPS14 = 8, CP_RMIN14 = 9 };

// The file's load state: 0 not read, 1 read by the current fill, 2 a fill completed.
struct CharmmTables : FieldTypeTables<ParamFile> {
  std::vector<double> charmmProps;  // kCharmmPropRows rows of 10
  double prop(std::int32_t type, int word) const {
    return type >= 0 && type < kCharmmPropRows ? charmmProps[10 * static_cast<std::size_t>(type) + word]
                                               : 0.0;
  }
};

// The tables with the built-in rules alone, before any file is read.
CharmmTables builtInCharmmTables();

// Opens the file, builds the dictionary on the first load, indexes the sections, appends the
// SYMB and HDEF rules and reads the NONBONDED rows into tables. 0, 6, 12. The file's text is kept
// in tables' file for the section readers.
std::int32_t readCharmmTypeSections(CharmmTables& tables, std::uint32_t keyFlags);

// Types every atom from the CHARMM rules; all charges 0. 0, -n (n atoms took existing X types),
// 6 (an atom no rule or X type fits), 12 memory, other positive values from the ring finder.
// mmff gives the MMFF94 types the rule listing names and takes the file's aromatic rules.
std::int32_t assignCharmmTypes(MmffTypeTable& mmff, CharmmTables& tables, const std::int32_t* nAtoms,
                               const std::int32_t* atomNumber, mm::BondTable* table,
                               const std::uint32_t* keyFlags, const double* coords, std::int32_t* atomType,
                               char* atomTypeName, double* charges, mm::MmCalcData* calc);

}  // namespace qv::typing
