// Rings of up to eight atoms on the connection table, ring systems (atoms of fused, bridged and
// spiro rings together), and connected fragments.
#pragma once

#include "qv/mm/mm_calc_data.h"

#include <cstdint>
#include <vector>

namespace qv::mm {

struct BondTable;
struct MmMolecule;

// Every simple ring of at most maxSize atoms, each once, in canonical form (smallest atom first,
// then the direction whose second atom is below the last), ordered by the first three atoms.
// A bond is a table entry of order above 0 or -100 (a lone-pair link). Fragments are counted on
// the same bonds. Mode 2 also lays out each fragment (elements: one atomic number per atom): its
// pair {start, backbone length} in fragmentPairs (2 per fragment, then the end), and in atomOrder
// its backbone, the longest weighted chain with ring systems crossed along shortest paths,
// followed by its other atoms in ascending order. 0, or 12 out of memory.
std::int32_t findSimpleRings(std::int32_t n, const BondTable* table, std::int32_t maxSize,
                             std::int32_t* ringCount, std::vector<MmRing>* rings, std::int32_t mode,
                             const std::int32_t* elements, std::int32_t* fragmentCount,
                             std::vector<std::int32_t>* fragmentPairs, std::vector<std::int32_t>* atomOrder);
void free_Ring(std::int32_t* count, std::vector<MmRing>* rings);

// Per atom its ring system (1-based, 0 for none): atoms joined by bonds that lie on a ring of
// any size.
std::vector<std::int32_t> ringSystems(std::int32_t n, const BondTable* table);

// Connected components over every table entry (zero-order links too), atoms in depth-first
// preorder; pairs[f] = {start, start + 1} of fragment f, pairs[count].first the end.
std::int32_t find_fragments(std::int32_t n, const BondTable* table, std::int32_t* count,
                            std::vector<std::pair<std::int32_t, std::int32_t>>* pairs, std::vector<std::int32_t>* atoms);

// The k-th (0-based) type-hint slot, or null when k is outside the hints the molecule holds.
const char* typeHintText(std::int32_t k, const MmMolecule* mol);

}  // namespace qv::mm
