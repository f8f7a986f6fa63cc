// Type-description strings of a typed molecule's fragments (the SMIRC keyword).
#pragma once

#include "qv/typing/mmff_typer.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qv::typing {

struct ClosureTable {
  std::uint32_t inUse = 0;
  std::int32_t pairs[32][2] = {};
};

// Lowest free closure number (1..32) for the pair a-b, 99 when none is free.
std::int32_t grabRingClosure(std::int32_t a, std::int32_t b, ClosureTable& closures);
// Number of the slot holding a-b after freeing it; 0 when already free, 99 when absent.
std::int32_t dropRingClosure(std::int32_t a, std::int32_t b, ClosureTable& closures);
// Branch order: ring closures first, then ligand groups by size, then plain branches by length.
int cmpBranchText(const char* x, const char* y);
std::string getTypeDesc(const AtomSignature* sig, const std::vector<TypeProps>& props, std::int32_t atom, std::int32_t depth,
                        int smilesMode, std::vector<std::int32_t>& visited, std::vector<std::int32_t>& marks);
// Prints the string of each laid-out fragment (fragmentTable and fragmentAtoms as buildRingDS
// gives them under SMIRC) and stores it under SMILE_QV; 0 or 12.
std::int32_t writeTypeDescriptions(std::int32_t nAtoms, const AtomSignature* sig, const mm::BondTable* table,
                                   const std::vector<TypeProps>& props, const std::vector<std::int32_t>& fragmentTable,
                                   const std::vector<std::int32_t>& fragmentAtoms, mm::MmCalcData* calc);

}  // namespace qv::typing
