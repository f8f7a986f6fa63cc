// SYBYL atom typing from the bonding pattern alone: element, neighbour count and bond orders.
#pragma once

#include "qv/typing/param_file.h"
#include "qv/typing/type_rules.h"

#include <cstdint>

namespace qv::typing {

// The built-in SYBYL rule table: class blocks for C, O, N, S and the halogens, then the generic
// rules after the third stage row, ending with the table-end row.
const TypeRule* sybylRules();
std::int32_t sybylRuleCount();

// Types every atom: atomType and atomTypeName (8 characters per atom, not terminated). Atoms no
// rule fits get an X type; 0 when all were typed, -n when n stayed untyped (X-type table full),
// 12 when the work records cannot be had. New X types go into mmff.
std::int32_t assignSybylTypes(MmffTypeTable& mmff, const std::int32_t* nAtoms, const std::int32_t* atomNumber,
                              const mm::BondTable* table, const std::uint32_t* keyFlags,
                              std::int32_t* atomType, char* atomTypeName, mm::MmCalcData* calc);
void dumpSybylRules();

}  // namespace qv::typing
