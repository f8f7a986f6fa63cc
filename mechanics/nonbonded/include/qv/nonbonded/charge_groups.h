// Fragments (connected molecules) and charge groups (a heavy atom with its terminal neighbours,
// and dummy atoms hanging on them) of a mechanics molecule, in the position order the grid methods
// need.
#pragma once

#include "qv/mm/bond_table.h"
#include "qv/mm/mm_molecule.h"

#include <cstdint>
#include <vector>

namespace qv::nonbonded {

struct GroupOrder {
  std::vector<std::int32_t> orderAtom;  // position -> atom (0-based)
  std::vector<std::int32_t> orderPos;   // atom -> position
  std::vector<std::int32_t> fragFirst, fragLast;
  std::vector<std::int32_t> groupFirst, groupLast, groupFragment;
  std::vector<std::int32_t> posGroup;  // position -> group
};

// 0, or 12 after "Unable to allocate memory for reordering!".
std::int32_t orderAtoms4Groups(const mm::BondTable* table, std::int32_t n, const std::int32_t* elements,
                               GroupOrder* out);
// Stores the tables in the molecule; 0 when the atoms already come in group order, -1 when they
// would have to be reordered, 12 when memory ran out.
std::int32_t sortIntoChargeGroups(mm::MmMolecule* mol, std::int32_t n);

}  // namespace qv::nonbonded
