// Steps every rule-based typer takes the same way: the element classes of the staged rule blocks,
// ligand-point rows, the ring index, X-type lookup, hydrogens by their partner, type hints.
#pragma once

#include "qv/mm/bond_table.h"
#include "qv/mm/mm_calc_data.h"
#include "qv/mm/ring_perception.h"
#include "qv/typing/type_rules.h"

#include <cstdint>
#include <vector>

namespace qv::typing {

// Element class of the staged rule blocks: C, O, N, S, P, halogens (0..5); -1 for the rest.
std::int32_t ruleBlockClass(std::int32_t z);

// The signatures of nAtoms atoms (room for one at least): 0, or 12 said.
std::int32_t makeSignatures(std::vector<AtomSignature>& store, std::int32_t nAtoms);

// A staged rule table: where each element class's block starts in stages 0..2 (-1: none), and the
// first row after the last stage's marker (-1: the table ends first). Rows are read up to the
// table's end marker or the first `rows`, whichever comes first.
struct RuleStages {
  std::int32_t start[6][3];
  std::int32_t finalBlock = -1;
};
RuleStages indexRuleStages(const std::vector<TypeRule>& map, std::size_t rows);

// Stage by stage, each atom whose element class has a block there takes the block's match.
void matchStagedBlocks(AtomSignature* sig, std::int32_t nAtoms, const std::vector<TypeRule>& map,
                       const RuleStages& stages);

// Ligand points become centroid rows in calc; their metals get eta bonds (order -members) to every
// member. 0, or the bond table's code when it runs out of room.
std::int32_t addLigandCentroids(mm::MmCalcData* calc, const AtomSignature* sig, std::int32_t nAtoms,
                                mm::BondTable* table);

// Bridging atoms (two single bonds): their two partners are joined by a single bond when they are
// not bonded yet, and the signatures are mapped again after any bond was added.
using BridgeTest = bool (*)(const AtomSignature* sig, const AtomSignature& atom);
// Hydrogen or halogen with two counted partners, or a carbon of a triple bond with three.
bool commonBridge(const AtomSignature* sig, const AtomSignature& atom);
void joinBridgePartners(std::int32_t nAtoms, const std::int32_t* z, mm::BondTable* table, AtomSignature* sig,
                        mm::MmCalcData* calc, BridgeTest isBridge);

// Rings of the molecule with the per-atom ring index kept in calc when there is one.
struct TypingRings {
  std::vector<mm::MmRing> rings;
  std::vector<std::int32_t> localIndex;
  std::int32_t* atomRings = nullptr;
  std::int32_t nRings = 0;
  std::int32_t nFragments = 0;
  std::vector<std::int32_t> fragmentTable, fragmentAtoms;  // laid out under SMIRC only
};
std::int32_t findTypingRings(std::int32_t nAtoms, std::uint32_t flags, const mm::BondTable* table,
                             const std::int32_t* z, mm::MmCalcData* calc, TypingRings* out);

// The last X-type row of the first count rows whose pattern the atom matches, or null.
const TypeRule* matchingXType(const AtomSignature* sig, const AtomSignature& atom, const TypeRule* xTypes,
                              std::int32_t count);

// A rule table and how many of its rows a typer reads.
struct RuleRows {
  const std::vector<TypeRule>& map;
  std::size_t rows;
};

// Every hydrogen with one single bond takes the last hydrogen row its partner matches, else the
// first row (with a note when reportDefault).
void typeHydrogensByPartner(AtomSignature* sig, std::int32_t nAtoms, RuleRows hydrogens, bool reportDefault,
                            const mm::MmCalcData* calc);

// A charged carboxylate or phosphate drawn with alternating bonds: the force fields give its
// oxygens one type, so a terminal oxygen of type doubleType with one double bond takes the rule of
// a terminal, single-bonded oxygen of type anionType on the same centre.
void unifyAnionOxygens(AtomSignature* sig, std::int32_t nAtoms, const std::int32_t* z, const mm::BondTable* table,
                       std::int32_t doubleType, std::int32_t anionType);

// The type hints of calc: a type number (-1001..-1999) takes the last row of that type the atom
// matches in the heavy-atom or hydrogen table, else its first row of that type; a named hint (-2000
// and below) the last matching heavy-atom row of that name from row namedFrom on, else its first, where
// a hint signed "+" or "-" finds rows by part of their name and takes only a matching one.
void applyTypeHints(AtomSignature* sig, std::int32_t nAtoms, const mm::MmCalcData* calc, RuleRows heavy,
                    RuleRows hydrogens, std::int32_t namedFrom);

}  // namespace qv::typing
