/*
 * Gives atoms their typing rules by matching signatures against pattern tables, and prepares the
 * bonds, ligand rows and ring index that typing draws on. The outcome is the rule pointer in each
 * AtomSignature; the block, hydrogen, hint and anion passes all write it, so a later pass
 * overrides an earlier one. Those pointers lead into the rule tables, which must stay in place as
 * long as the signatures are used. The anion pass reads rules already assigned and therefore has
 * to follow the matching. Bond tables and signatures number partner atoms from 1, while arrays are
 * indexed from 0, hence the many shifts by one.
 */
#include "typer_shared.h"

#include "qv/common/messages.h"
#include "qv/mm/mm_molecule.h"
#include "qv/typing/mmff_typer.h"
#include "qv/typing/param_file.h"
#include "qv/typing/rule_tables.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

using qv::common::jobPrintf;
using qv::mm::add_bondType_;
using qv::mm::BondEntry;
using qv::mm::bondOrderAt;
using qv::mm::BondTable;
using qv::mm::kHintWidth;
using qv::mm::MmCalcData;
using qv::mm::typeHintText;

namespace qv::typing {

std::int32_t ruleBlockClass(std::int32_t z) {
  switch (z) {
    case 6: return 0;
    case 8: return 1;
    case 7: return 2;
    case 16: return 3;
    case 15: return 4;
    case 9:
    case 17:
    case 35:
    case 53: return 5;
    default: return -1;
  }
}

std::int32_t makeSignatures(std::vector<AtomSignature>& store, std::int32_t nAtoms) {
  try {
    // One element is kept even for an empty molecule, so store.data() has storage behind it.
    store.resize(static_cast<std::size_t>(nAtoms > 0 ? nAtoms : 1));
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to allocate atoms list\n");
    return 12;
  }
  return 0;
}

// Scans the table once and notes the first row of each element class in each stage. For rows with
// elements 6, 6, 8, kRowStage0, 6 it sets start[0][0] = 0, start[1][0] = 2 and start[0][1] = 4.
RuleStages indexRuleStages(const std::vector<TypeRule>& map, std::size_t rows) {
  RuleStages s;
  for (auto& c : s.start) c[0] = c[1] = c[2] = -1;
  std::int32_t stage = 0, last = -1;
  for (std::size_t r = 0; r < map.size() && r < rows; ++r) {
    const std::int32_t e = map[r].pattern[SW_ELEMENT];
    if (e == kRowStage2) {
      s.finalBlock = static_cast<std::int32_t>(r) + 1;
      break;
    }
    // Either marker moves to the next stage. Clearing last lets the same element class open a
    // block again there.
    if (e == kRowStage0 || e == kRowStage1) {
      ++stage;
      last = -1;
      continue;
    }
    if (e == kRowTableEnd) break;
    const std::int32_t c = e > 0 ? ruleBlockClass(e) : -1;
    if (c < 0 || c == last) continue;
    // The stage bound keeps further markers from writing past the three columns, and the first
    // block of a class in a stage is the one kept.
    if (stage < 3 && s.start[c][stage] < 0) s.start[c][stage] = static_cast<std::int32_t>(r);
    last = c;
  }
  return s;
}

void matchStagedBlocks(AtomSignature* sig, std::int32_t nAtoms, const std::vector<TypeRule>& map,
                       const RuleStages& stages) {
  // All atoms finish a stage before the next begins. A match in a later stage replaces the earlier
  // rule, while a miss leaves it standing.
  for (int stage = 0; stage < 3; ++stage)
    for (std::int32_t i = 0; i < nAtoms; ++i) {
      const std::int32_t c = ruleBlockClass(sig[i].element());
      if (c < 0 || stages.start[c][stage] < 0) continue;
      const TypeRule* r = getTypeMatch(sig, map.data(), stages.start[c][stage], i);
      if (r) sig[i].rule = r;
    }
}

// The signature array goes unused; it is in the parameter list because BridgeTest requires it.
bool commonBridge(const AtomSignature*, const AtomSignature& a) {
  return ((a.element() == 1 || isHalogen(a.element())) && a.counted() == 2) ||
         (a.element() == 6 && a.counted() == 3 && a.nTriple() == 1);
}

void joinBridgePartners(std::int32_t nAtoms, const std::int32_t* z, BondTable* table, AtomSignature* sig, MmCalcData* calc,
                        BridgeTest isBridge) {
  bool added = false;
  for (std::int32_t i = 0; i < nAtoms; ++i) {
    const AtomSignature& a = sig[i];
    if (a.nSingle() != 2 || !isBridge(sig, a)) continue;
    const std::int32_t p = a.single(0), q = a.single(1);
    // Partners that are bonded already are left alone, so their bond order is not overwritten and
    // no second bond is entered.
    if (!bondOrderAt(table, &p, &q)) {
      const std::int32_t one = 1;
      add_bondType_(table, &p, &q, &one);
      added = true;
    }
  }
  // Mapping waits until the loop is over, so each bridge test sees the signatures as they were
  // before any bond was added. Without it the partners' signatures would lack the new bonds.
  if (added) setMapSignatures(nAtoms, z, table, sig, 0, calc);
}

// For each ligand point with a single bond, collects the atoms tied to it by order 0 and bonds its
// single-bond partners to them. Without calc or ligand points it does nothing and returns 0.
std::int32_t addLigandCentroids(MmCalcData* calc, const AtomSignature* sig, std::int32_t nAtoms, BondTable* table) {
  if (!calc || calc->nLigandPoints <= 0) return 0;
  const std::int32_t cap = calc->nLigandPoints;
  calc->ligandK.assign(static_cast<std::size_t>(cap), 0.0);
  calc->ligandAux.assign(static_cast<std::size_t>(cap), 0);
  // A row is 32 words: the ligand point's index, the member count and up to 30 members, all
  // indices from 0.
  calc->ligandMembers.assign(static_cast<std::size_t>(cap) * 32, 0);
  calc->nCentroidRestr = 0;
  std::int32_t row = 0;
  for (std::int32_t i = 0; i < nAtoms && row < cap; ++i) {
    const AtomSignature& a = sig[i];
    if (a.element() != 0 || a.nSingle() < 1) continue;
    std::int32_t* w = calc->ligandMembers.data() + 32 * row;
    w[0] = i;
    std::int32_t m = 0;
    for (const BondEntry& e : bondEntries(table, i + 1)) {
      if (e.order != 0) continue;
      if (m == 30) {
        jobPrintf("WARNING: too many bonds to ligand point %s\n", atomLabel(calc, i));
        continue;
      }
      w[2 + m++] = e.neighbour - 1;
    }
    w[1] = m;
    // The negative order carries the member count: a point with five members gives bonds of order
    // -5. They are added after the entries have been walked, so the table does not change under
    // that loop.
    const std::int32_t order = -m;
    for (std::int32_t k = 0; k < a.nSingle(); ++k)
      for (std::int32_t j = 0; j < m; ++j) {
        const std::int32_t metal = a.single(k), member = w[2 + j] + 1;
        const std::int32_t rc = add_bondType_(table, &metal, &member, &order);
        if (rc) {
          jobPrintf("Error adding ligand/eta bonds (ran out of space?)\n");
          return rc;
        }
      }
    ++row;
  }
  return 0;
}

std::int32_t findTypingRings(std::int32_t nAtoms, std::uint32_t flags, const BondTable* table, const std::int32_t* z,
                             MmCalcData* calc, TypingRings* out) {
  const std::size_t slots = static_cast<std::size_t>(kRingsPerAtom) * static_cast<std::size_t>(nAtoms);
  // The index lives in calc when there is one, otherwise in out. out->atomRings points into that
  // vector, so it is valid until the vector is resized or destroyed.
  std::vector<std::int32_t>& index = calc ? calc->atomRings : out->localIndex;
  index.assign(slots, -1);
  out->atomRings = index.data();
  return buildRingDS(nAtoms, flags, table, z, &out->rings, out->atomRings, &out->nRings, &out->nFragments, calc,
                     &out->fragmentTable, &out->fragmentAtoms);
}

const TypeRule* matchingXType(const AtomSignature* sig, const AtomSignature& atom, const TypeRule* xTypes,
                              std::int32_t count) {
  const TypeRule* r = nullptr;
  // The loop runs on after a match so that later rows override earlier ones; rows beyond
  // kMaxXTypes are not read.
  for (std::int32_t k = 0; k < std::min(count, kMaxXTypes); ++k)
    if (matchAtomPattern(sig, atom, xTypes[k].pattern)) r = &xTypes[k];
  return r;
}

void typeHydrogensByPartner(AtomSignature* sig, std::int32_t nAtoms, RuleRows hydrogens, bool reportDefault,
                            const MmCalcData* calc) {
  const std::vector<TypeRule>& hmap = hydrogens.map;
  for (std::int32_t i = 0; i < nAtoms; ++i) {
    AtomSignature& a = sig[i];
    // Hydrogens with any other number of single bonds, such as bridging ones, keep the rule they
    // have.
    if (a.element() != 1 || a.nSingle() != 1) continue;
    const std::int32_t p = a.single(0) - 1;
    const TypeRule* r = nullptr;
    for (std::size_t row = 0; row < hydrogens.rows && row < hmap.size(); ++row) {
      if (hmap[row].pattern[SW_ELEMENT] < -399) break;
      // The pattern is tested against the partner, not the hydrogen itself: a hydrogen row
      // describes the atom that carries it.
      if (matchAtomPattern(sig, sig[p], hmap[row].pattern)) r = &hmap[row];
    }
    if (!r) {
      if (reportDefault)
        jobPrintf("Couldn't type hydrogen atom %s (%d).  Defaulting to H_.\n", atomLabel(calc, i), i + 1);
      // The fallback reads row 0, so the hydrogen table must not be empty.
      r = &hmap[0];
    }
    a.rule = r;
  }
}

void applyTypeHints(AtomSignature* sig, std::int32_t nAtoms, const MmCalcData* calc, RuleRows heavy, RuleRows hydrogens,
                    std::int32_t namedFrom) {
  const std::int32_t* hints = calc ? calc->typeHints : nullptr;
  const std::int32_t printLevel = calc ? calc->verbosity : 0;
  for (std::int32_t i = 0; i < nAtoms && hints; ++i) {
    AtomSignature& a = sig[i];
    const std::int32_t h = hints[i];
    // Values of -1000 and above are no hints to this pass, and ligand points, with element 0, are
    // passed over.
    if (a.element() <= 0 || h >= -1000) continue;
    const char* label = atomLabel(calc, i);
    const TypeRule *first = nullptr, *fit = nullptr;
    if (h >= -1999) {
      // A numeric hint is stored as -1000 minus the type, so -1005 asks for type 5.
      const std::int32_t t = -1000 - h;
      const bool hydrogen = a.element() == 1;
      const std::vector<TypeRule>& map = hydrogen ? hydrogens.map : heavy.map;
      const std::size_t rows = hydrogen ? hydrogens.rows : heavy.rows;
      for (std::size_t r = 0; r < rows && r < map.size(); ++r) {
        const std::int32_t e = map[r].pattern[SW_ELEMENT];
        if (hydrogen ? e <= -400 : e <= kRowTableEnd) break;
        // Marker rows have negative element codes and are skipped, not treated as the end, because
        // further rules follow them.
        if (e < 0 || map[r].type != t) continue;
        if (!first) first = &map[r];
        if (matchAtomPattern(sig, a, map[r].pattern)) fit = &map[r];
      }
      // A numeric hint is binding: if no row of the type fits the atom, the first such row is used
      // anyway.
      const TypeRule* r = fit ? fit : first;
      if (r) {
        a.rule = r;
        if (printLevel >= 2) jobPrintf("  Using hint '%d' for atom %4s(%4.8s)\n", t, label, r->name);
      } else {
        jobPrintf("  Cannot use hint '%d'for %s\n", t, label);
      }
      continue;
    }
    // Named hints count down from -2001: -2001 is text 0 and -2003 is text 2.
    const std::int32_t index = -2001 - h;
    const char* text = calc ? typeHintText(index, calc->mol) : nullptr;
    if (!text) {
      jobPrintf("WARNING: unknown hint for atom %s (%d)\n", label, index);
      continue;
    }
    const std::string hint(text, strnlen(text, kHintWidth));
    const bool signedHint = !hint.empty() && (hint[0] == '+' || hint[0] == '-');
    // A negative namedFrom skips the search, and the hint is then reported as unusable. Named
    // hints search the heavy-atom table for hydrogens too.
    for (std::int32_t r = namedFrom; r >= 0 && static_cast<std::size_t>(r) < heavy.rows &&
                                     static_cast<std::size_t>(r) < heavy.map.size();
         ++r) {
      const TypeRule& row = heavy.map[static_cast<std::size_t>(r)];
      if (row.pattern[SW_ELEMENT] <= kRowTableEnd) break;
      if (row.pattern[SW_ELEMENT] < 0) continue;
      const std::string name(row.name, strnlen(row.name, 8));
      // The sign is part of the searched text, so the hint "+" accepts any name containing a plus,
      // while an unsigned hint must equal the whole name.
      if (signedHint ? name.find(hint) == std::string::npos : name != hint) continue;
      if (!first) first = &row;
      if (matchAtomPattern(sig, a, row.pattern)) fit = &row;
    }
    const TypeRule* r = fit ? fit : (signedHint ? nullptr : first);
    if (r) {
      a.rule = r;
      if (printLevel >= 2) jobPrintf("  Using hint '%s' for atom %4s(%4.8s)\n", hint.c_str(), label, r->name);
    } else {
      jobPrintf("  Cannot use hint '%s'for atom '%s'\n", hint.c_str(), label);
    }
  }
}

void unifyAnionOxygens(AtomSignature* sig, std::int32_t nAtoms, const std::int32_t* z, const mm::BondTable* table,
                       std::int32_t doubleType, std::int32_t anionType) {
  // Passing a type of zero or less switches the pass off.
  if (doubleType <= 0 || anionType <= 0) return;
  auto terminalO = [&](std::int32_t k, std::int32_t type) {
    return z[k] == 8 && sig[k].counted() == 1 && sig[k].rule && sig[k].rule->type == type;
  };
  for (std::int32_t i = 0; i < nAtoms; ++i) {
    if (!terminalO(i, doubleType) || sig[i].w[SW_NDOUBLE] != 1) continue;
    // Walks from the oxygen to its centre and on to the centre's other neighbours. Bond entries
    // number atoms from 1, so c.neighbour goes straight back into bondEntries. If several oxygens
    // qualify, the last one's rule stays.
    for (const mm::BondEntry& c : bondEntries(table, i + 1))
      for (const mm::BondEntry& e : bondEntries(table, c.neighbour))
        if (e.neighbour - 1 != i && e.order == 1 && terminalO(e.neighbour - 1, anionType))
          sig[i].rule = sig[e.neighbour - 1].rule;
  }
}

}  // namespace qv::typing
