// Substructure matching of a query (drawn fragments with wildcard open valences) against a
// structure, and the 64-bit fragment profile that screens candidates before matching.
#pragma once

#include <cstdint>
#include <memory>

namespace qv::molecule {
struct MoleculeRecord;
struct StructureRecord;
struct CenterRecord;
}

namespace qv::namedb {

// Where a ranged match starts and which of the matches from there on is wanted (1 the first).
struct MatchState {
  int start = 0;
  int ordinal = 0;
};

// A structure's atoms and bonds as matching needs them, apart from the molecule records: a
// database keeps one per cluster, parsed once, for every later search.
struct MatchGraph;
struct MatchGraphDeleter {
  void operator()(const MatchGraph* graph) const;
};
using MatchGraphPtr = std::unique_ptr<const MatchGraph, MatchGraphDeleter>;
MatchGraphPtr MakeMatchGraph(molecule::StructureRecord* structure);

// Every fragment of the query's molecule placed on disjoint atoms of the target: 1, with each
// query atom's partner in scratchIndex (both ways); 0 when not. Wildcard open valences are not
// matched; their bond still counts in their neighbour's bond profile.
int MatchSegment(molecule::StructureRecord* target, molecule::StructureRecord* query);
// The same test against a kept graph; nothing is written into either side.
int MatchSegment(const MatchGraph& target, molecule::StructureRecord* query);
// One fragment (its atoms are those whose fragment is the given one; null: every atom of the
// query) from target atom state.start on: 1 with the start atom and ordinal of the match found.
int MatchSegment(molecule::StructureRecord* target, molecule::CenterRecord* const* queryAtoms, int queryCount,
                 molecule::StructureRecord* fragment, MatchState in, bool wrap, MatchState* out);

// Bit k for profile fragment k found in the structure, then the element-class bits (B 58, N 59,
// O 60, F 61, Ne..Cl 62, Ar and above 63; ligand points not counted). Thread-safe.
std::uint64_t FragmentProfile(molecule::StructureRecord* structure);

// Open valences not marked as wildcards lose their open-valence mark; wildcard ones get atomic
// number -1 (so no target atom is ever paired with them). Returns the weight of the atoms left to
// match, the weight screen's bound.
double PrepareQuery(molecule::MoleculeRecord* query);
// A copy of the molecule's main structure (atoms with their flags, bonds) into an empty molecule.
int CopyStructure(const molecule::MoleculeRecord* from, molecule::MoleculeRecord* to);

}  // namespace qv::namedb
