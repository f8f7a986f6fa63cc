// Bond types of a toolkit molecule from its geometry: provisional negative types (-1 single,
// -2 possible hydrogen bond, -3 possible contact, -5 possibly aromatic, -k type k) are settled,
// rejected bonds removed, and over-doubled carbons and oxygens repaired.
#pragma once

#include "qv/toolkit/cmol.h"

namespace qv::toolkit {

// The type the bond lengths give a pair of atoms at distance E (the model's length rule with the
// toolkit's stretch limits: C-C and C-N triples below the midpoint of triple and double lengths).
int lengthRuleType(int za, int zb, const double* a, const double* b);
// The number of bonds left.
int T_recheckBonds(C_mol* mol);

}  // namespace qv::toolkit
