// The MMFF94 typer: staged rules, special retyping, the final block, X types, rings and
// aromaticity, hydrogens, hints, ionic bonds and formal charges.
#include "qv/typing/mmff_typer.h"

#include "aromatic.h"
#include "type_desc.h"
#include "qv/common/messages.h"
#include "qv/mm/bond_table.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/ring_perception.h"
#include "qv/typing/rule_tables.h"
#include "qv/typing/type_labels.h"
#include "typer_shared.h"

#include <cstring>
#include <string>

using qv::common::jobPrintf;
using qv::mm::BondEntry;
using qv::mm::BondTable;
using qv::mm::MmCalcData;
using qv::mm::MmRing;
using qv::mm::kHintWidth;
using qv::mm::typeHintText;

namespace qv::typing {

namespace {

// CLS_NONE is -1 and must be ruled out before a class is used as an index; CLS_COUNT sizes the
// stage table.
enum ElementClass { CLS_NONE = -1, CLS_C, CLS_O, CLS_N, CLS_S, CLS_P, CLS_X, CLS_COUNT };

// The four halogens share one class, so their rules share one start row per stage. Elements
// without a class are passed over by the staged rules.
ElementClass classOf(std::int32_t z) {
  switch (z) {
    case 6: return CLS_C;
    case 8: return CLS_O;
    case 7: return CLS_N;
    case 16: return CLS_S;
    case 15: return CLS_P;
    case 9: case 17: case 35: case 53: return CLS_X;
    default: return CLS_NONE;
  }
}

// Holds, for an element class and stage, the row of the general rule table where matching starts;
// -1 means that the stage has no rules for the class.
struct StageIndex {
  std::int32_t start[CLS_COUNT][3];
  std::int32_t finalBlock = -1;
};

// Scans the rule table once and notes the first row of each element class in each stage. Negative
// element words are marker rows that separate the stages, so moving a marker in the table changes
// which rules run when.
StageIndex buildStageIndex(const std::vector<TypeRule>& gen) {
  StageIndex s;
  for (auto& row : s.start)
    for (std::int32_t& v : row) v = -1;
  // Carbon's first stage is taken to start at row 1 without looking at that row, and last starts
  // as carbon to match.
  s.start[CLS_C][0] = 1;
  int stage = 0;
  ElementClass last = CLS_C;
  for (std::size_t r = 1; r < gen.size() && r < kRuleTableRows; ++r) {
    const std::int32_t e = gen[r].pattern[SW_ELEMENT];
    // This marker ends the scan, so it is tested before the range test that would treat a marker
    // as a mere change of stage. The final block begins on the row after it.
    if (e == kRowStage2) {
      s.finalBlock = static_cast<std::int32_t>(r + 1);
      break;
    }
    if (e <= kRowStage0) {
      ++stage;
      // Forgetting the last class lets a class that continues right across the marker get a start
      // row in the new stage too.
      last = CLS_NONE;
      continue;
    }
    const ElementClass c = e > 0 ? classOf(e) : CLS_NONE;
    if (c == CLS_NONE || c == last) continue;
    // The first row of a class in a stage is kept even if the class turns up again later; the
    // stage bound keeps surplus markers from indexing past the array.
    if (stage < 3 && s.start[c][stage] < 0) s.start[c][stage] = static_cast<std::int32_t>(r);
    last = c;
  }
  return s;
}

// Replaces the atom's rule unless the new one has a lower priority. Equal priority wins, so the
// later of two equal candidates stays; a null candidate leaves the atom as it was.
bool accept(AtomSignature& s, const TypeRule* r) {
  if (!r) return false;
  if (s.rule && r->priority < s.rule->priority) return false;
  s.rule = r;
  return true;
}

// 0-based index of a 1-based partner entry.
inline std::int32_t ix(std::int32_t atom1) { return atom1 - 1; }

// Refines the staged types from the neighbours' types and names. It works in place and in atom
// order, so an atom sees the changes already made to lower-numbered ones, and the branches for
// nitrogen read the type again after each step that may have changed it.
void specialRetyping(const MmffRuleTables& T, AtomSignature* sig, std::int32_t nAtoms) {
  for (std::int32_t i = 0; i < nAtoms; ++i) {
    AtomSignature& a = sig[i];
    const std::int32_t z = a.element();
    const std::int32_t t = a.type();
    auto P = [&](std::int32_t atom1) -> AtomSignature& { return sig[ix(atom1)]; };
    if (z == 8 && (t == 32 || t == 7)) {
      // Takes one partner, looking at single, then aromatic, then double bonds; 0 means that there
      // is none.
      std::int32_t p = a.nSingle() ? a.single(0) : a.nArom() ? a.arom(0) : a.nDouble() ? a.dbl(0) : 0;
      if (!p) continue;
      const std::vector<TypeRule>* table = nullptr;
      if (a.named("ON", 2) || a.named("O2N", 3) || a.named("O3N", 3)) table = &T.st1;
      else if (a.named("O-S", 3) || a.named("O=S", 3)) table = &T.st2;
      else if (a.named("OP", 2) || a.named("O=P", 3)) table = &T.st3;
      else if (a.named("OCl", 3)) table = &T.st4;
      // The pattern is matched at the partner, not at the oxygen: the tables describe the central
      // atom, and the row found there supplies the oxygen's new rule.
      if (table) accept(a, getTypeMatch(sig, table->data(), 0, ix(p)));
    } else if (z == 6 && a.nameIs("CO2M")) {
      auto fix = [&](std::int32_t p) {
        // Assigned directly, without the priority comparison of accept, so that both carboxylate
        // oxygens end up with the same rule.
        if (P(p).named("OM2", 3) || P(p).named("O=C", 3)) P(p).rule = &T.O2CM[0];
      };
      for (std::int32_t k = 0; k < a.nSingle(); ++k) fix(a.single(k));
      for (std::int32_t k = 0; k < a.nDouble(); ++k) fix(a.dbl(k));
      for (std::int32_t k = 0; k < a.nArom(); ++k) fix(a.arom(k));
    } else if (z == 6 && a.counted() == 3) {
      // Seven entries suffice: at most three single, three aromatic and one double partner are
      // collected, with via holding the kind of bond.
      std::int32_t visit[7], via[7], nv = 0;
      for (std::int32_t k = 0; k < a.nSingle() && k < 3; ++k) visit[nv] = a.single(k), via[nv++] = 1;
      for (std::int32_t k = 0; k < a.nArom() && k < 3; ++k) visit[nv] = a.arom(k), via[nv++] = 5;
      if (a.nDouble() > 0) visit[nv] = a.dbl(0), via[nv++] = 2;
      std::int32_t nitrogens[7], nn = 0;
      bool marked = false, stop = false;
      for (std::int32_t k = 0; k < nv && !stop; ++k) {
        AtomSignature& p = P(visit[k]);
        if (!p.rule) continue;
        // A terminal oxygen on the carbon rules out a shared cation, so the whole carbon is left
        // alone.
        if (p.element() == 8 && p.counted() == 1) {
          stop = true;
          break;
        }
        if (p.element() == 7 && p.counted() == 3 && p.type() != 67 && p.type() != 82) {
          nitrogens[nn++] = visit[k];
          const std::int32_t u = p.type();
          // Counting nitrogens is not enough: one of them must have a cation type and be reached
          // by a bond that is not single, else the carbon is skipped.
          if ((u == 54 || u == 55 || u == 56) && via[k] != 1) marked = true;
        }
      }
      if (stop || !marked) continue;
      // Two nitrogens make the group an amidinium and three a guanidinium; the carbon and all its
      // collected nitrogens are retyped together so that their charges can be shared evenly. Any
      // other number changes nothing.
      if (nn == 2) {
        for (std::int32_t k = 0; k < 2; ++k) P(nitrogens[k]).rule = &T.NCNp[0];
        a.rule = &T.CNNp[0];
      } else if (nn == 3) {
        for (std::int32_t k = 0; k < 3; ++k) P(nitrogens[k]).rule = &T.NGDp[0];
        a.rule = &T.CGDp[0];
      }
    } else if (z == 7) {
      const bool threeSingle = a.nSingle() == 3 && a.counted() == 3;
      // A nitrogen on a cyano carbon is NC%N whatever trigonal partner it also has: the partner
      // rules below would otherwise make it an amide, enamine or amidine nitrogen first.
      const TypeRule* cyano = nullptr;
      // The match is found here, while the name still says NC%C, but applied at the end of the
      // branch, after the steps that could change the type.
      if (a.nameIs("NC%C"))
        for (std::int32_t k = 0; k < a.nSingle() && k < 3 && !cyano; ++k)
          if (P(a.single(k)).type() == 4) cyano = getTypeMatch(sig, T.st6.data(), 0, ix(a.single(k)));
      if (t == 8 && threeSingle) {
        for (std::int32_t k = 0; k < 3; ++k)
          if (P(a.single(k)).type() == 25) accept(a, getTypeMatch(sig, T.st9.data(), 0, ix(a.single(k))));
      }
      // The type is read afresh because the previous step may have replaced it.
      if ((a.type() == 10 || a.type() == 40) && threeSingle) {
        for (std::int32_t k = 0; k < 3; ++k) {
          const std::int32_t u = P(a.single(k)).type();
          if (u != 2 && u != 3) continue;
          const TypeRule* r = getTypeMatch(sig, T.st5.data(), 0, ix(a.single(k)));
          if (!r || (a.rule && r->priority < a.rule->priority)) continue;
          // A type 40 row may not displace NC=O or NC=S. If the first partner made the nitrogen
          // NC=O and the second offers type 40 at sufficient priority, the amide name stays.
          if (!((a.nameIs("NC=O") || a.nameIs("NC=S")) && r->type == 40)) a.rule = r;
        }
      }
      const std::int32_t t2 = a.type();
      if ((t2 == 8 || t2 == 10 || t2 == 40) && threeSingle) {
        for (std::int32_t k = 0; k < 3; ++k) {
          const AtomSignature& p = P(a.single(k));
          // The partner must be a type 9 nitrogen that is itself doubly bonded to another
          // nitrogen.
          if (p.type() == 9 && p.nDouble() > 0 && P(p.dbl(0)).element() == 7) {
            if (!a.rule || T.NNeN[0].priority >= a.rule->priority) a.rule = &T.NNeN[0];
            break;
          }
        }
      }
      const std::int32_t t3 = a.type();
      if (!a.nameIs("NC%C") && (t3 == 54 || t3 == 55 || t3 == 10 || t3 == 40 || t3 == 39)) {
        std::int32_t found = 0;
        auto test = [&](std::int32_t p) {
          // The first partner of type 57 or 80 is kept, so the order of the calls below is a
          // preference: double, then single, then aromatic bonds.
          if (!found && p) {
            const std::int32_t u = P(p).type();
            if (u == 57 || u == 80) found = p;
          }
        };
        if (a.nDouble() > 0) test(a.dbl(0));
        for (std::int32_t k = 0; k < a.nSingle() && k < 3; ++k) test(a.single(k));
        for (std::int32_t k = 0; k < a.nArom() && k < 2; ++k) test(a.arom(k));
        // With no such partner, a nitrogen with three single bonds is matched at its first partner
        // that still has no rule.
        if (!found && a.nSingle() == 3)
          for (std::int32_t k = 0; k < 3 && !found; ++k)
            if (!P(a.single(k)).rule) found = a.single(k);
        if (found) accept(a, getTypeMatch(sig, T.st7.data(), 0, ix(found)));
      }
      const std::int32_t t4 = a.type();
      if (!a.nameIs("NC%C")) {
        if (t4 == 9 && a.nSingle() == 1 && a.nDouble() == 1 && P(a.single(0)).type() == 18 && P(a.dbl(0)).type() == 17) {
          a.rule = &T.st8[9];
        } else if (t4 == 9 || t4 == 62) {
          // Three entries are enough, since at most two single partners and one double partner are
          // taken.
          std::int32_t cand[3], nc = 0;
          if (a.nSingle() >= 1) cand[nc++] = a.single(0);
          if (a.nSingle() == 2) cand[nc++] = a.single(1);
          if (a.nDouble() == 1) cand[nc++] = a.dbl(0);
          for (std::int32_t k = 0; k < nc; ++k)
            if (P(cand[k]).type() == 18 && P(cand[k]).nameIs("SNO")) {
              a.rule = &T.st8[10];
              break;
            }
        }
      }
      // Still neutral (an amidinium or guanidinium nitrogen keeps its cation type).
      const std::int32_t t5 = a.type();
      // Applied last and without a priority test, so it overrides what the partner rules chose,
      // provided that the nitrogen is still named NC%C or has type 10 or 40.
      if (cyano && (a.nameIs("NC%C") || t5 == 10 || t5 == 40)) a.rule = cyano;
    }
  }
}

// The X type an untyped atom takes: the last fitting X rule, or a new one; false when no more
// types can be made (the atom would keep type 0 and no van der Waals parameters).
bool giveXType(MmffTypeTable& types, AtomSignature* sig, std::int32_t i, const double* coords) {
  MmffRuleTables& T = types.rules;
  // Reusing a fitting X rule gives atoms in like surroundings one type and spares the limited type
  // numbers.
  const TypeRule* r = matchingXType(sig, sig[i], T.xTypeMap.data(), T.numXtypes);
  if (r) {
    sig[i].rule = r;
    return true;
  }
  std::int32_t type = 0;
  makeXtype(types, sig, i, coords, &r, &type, T.xTypeMap.data(), &T.numXtypes, kMaxXTypes);
  return r != nullptr;
}

bool fitsFor(const AtomSignature* sig, std::int32_t i, const TypeRule& r) {
  return matchAtomPattern(sig, sig[i], r.pattern) != 0;
}

// Replaces rules by the user's hints. A value from -1999 to -1001 names a type number (-1037 means
// type 37); from -2001 down it points to a text (-2003 means text 2). Values of -1000 and above
// are no hint. Hints ignore rule priorities.
void applyHints(const MmffRuleTables& T, AtomSignature* sig, std::int32_t nAtoms, const MmCalcData* calc,
                std::vector<char>& skip) {
  const std::int32_t* hints = calc ? calc->typeHints : nullptr;
  if (!hints) return;
  const std::int32_t level = calc->verbosity;
  for (std::int32_t i = 0; i < nAtoms; ++i) {
    AtomSignature& a = sig[i];
    const std::int32_t h = hints[i];
    if (a.element() <= 0 || h >= -1000) continue;
    const char* label = atomLabel(calc, i);
    if (h >= -1999 && h <= -1001) {
      const std::int32_t t = -1000 - h;
      const bool hydrogen = a.element() == 1;
      const std::vector<TypeRule>& table = hydrogen ? T.hTypeMap : T.genTypeMap;
      const std::size_t rows = hydrogen ? kHydrogenRuleRows : kRuleTableRows;
      const TypeRule *first = nullptr, *fit = nullptr;
      for (std::size_t r = 0; r < rows && r < table.size(); ++r) {
        const std::int32_t e = table[r].pattern[SW_ELEMENT];
        // The two tables end at different marker values, so the limit depends on which one is
        // searched.
        if (hydrogen ? e < -399 : e < -39999) break;
        if (e < 0 || table[r].type != t) continue;
        if (!first) first = &table[r];
        // The last row of the type whose pattern fits is preferred; without one, the first row of
        // that type is used even though its pattern does not fit.
        if (fitsFor(sig, i, table[r])) fit = &table[r];
      }
      const TypeRule* r = fit ? fit : first;
      if (r) {
        a.rule = r;
        if (level >= 2) jobPrintf("  Using hint '%d' for atom %4s(%4.8s)\n", t, label, r->name);
      } else {
        jobPrintf("  Cannot use hint '%d'for %s\n", t, label);
      }
      continue;
    }
    if (h > -2000) continue;
    const std::int32_t index = -2001 - h;
    const char* text = typeHintText(index, calc->mol);
    if (!text) {
      jobPrintf("WARNING: unknown hint for atom %s (%d)\n", label, index);
      continue;
    }
    // The hint text has a fixed width and may lack a terminator, hence the bounded length.
    const std::string hint(text, strnlen(text, kHintWidth));
    const TypeRule *first = nullptr, *fit = nullptr;
    const bool signed_ = !hint.empty() && (hint[0] == '+' || hint[0] == '-');
    if (signed_ && hint.find('/') != std::string::npos) {
      // The mark stops the later X-type loop from inventing a type for this atom; a rule it
      // already has is kept.
      skip[static_cast<std::size_t>(i)] = 1;
      continue;
    }
    for (std::size_t r = 0; r < kRuleTableRows && r < T.genTypeMap.size(); ++r) {
      const TypeRule& row = T.genTypeMap[r];
      if (row.pattern[SW_ELEMENT] < -39999) break;
      if (row.pattern[SW_ELEMENT] < 0) continue;
      const std::string name(row.name, strnlen(row.name, 8));
      // A hint that starts with a sign is looked for anywhere in the rule name, while a plain hint
      // must equal the whole name.
      if (signed_ ? name.find(hint) == std::string::npos : name != hint) continue;
      if (!first) first = &row;
      if (fitsFor(sig, i, row)) fit = &row;
    }
    // A signed hint may match many names, so it is used only where a pattern fits. A plain hint
    // names its row exactly and may be forced.
    const TypeRule* r = fit ? fit : (signed_ ? nullptr : first);
    if (r) {
      a.rule = r;
      if (level >= 2) jobPrintf("  Using hint '%s' for atom %4s(%4.8s)\n", hint.c_str(), label, r->name);
    } else {
      jobPrintf("  Cannot use hint '%s'for atom '%s'\n", hint.c_str(), label);
    }
  }
}

// Each hydrogen's rule from its one partner (the hydrogen table, then the table of hydrogens on an
// oxygen between two atoms); H_ when none fits.
void typeHydrogens(const MmffRuleTables& T, AtomSignature* sig, std::int32_t nAtoms, bool verbose,
                   const MmCalcData* calc) {
  for (std::int32_t i = 0; i < nAtoms; ++i) {
    AtomSignature& a = sig[i];
    // Bridging hydrogens have more than one partner and are typed with the heavy atoms instead.
    if (a.element() != 1 || a.nSingle() != 1) continue;
    const std::int32_t p = ix(a.single(0));
    const TypeRule* r = nullptr;
    for (std::size_t row = 0; row < kHydrogenRuleRows && row < T.hTypeMap.size(); ++row) {
      if (T.hTypeMap[row].pattern[SW_ELEMENT] < -399) break;
      // The pattern describes the heavy partner, and the last row that fits wins, so specific rows
      // belong after general ones.
      if (matchAtomPattern(sig, sig[p], T.hTypeMap[row].pattern)) r = &T.hTypeMap[row];
    }
    if (!r) {
      if (verbose)
        jobPrintf("Couldn't type hydrogen atom %s (%d).  Defaulting to H_.\n", atomLabel(calc, i), i + 1);
      r = &T.hTypeMap[0];
    }
    if (r->type == 21 && sig[p].nSingle() == 2) {
      // Of the oxygen's two single partners, picks the one that is not this hydrogen; its
      // surroundings select the finer rule. If no row fits, type 21 stays.
      const std::int32_t other = ix(sig[p].single(0)) == i ? ix(sig[p].single(1)) : ix(sig[p].single(0));
      const TypeRule* h = nullptr;
      for (std::size_t row = 0; row < T.hoTypeMap.size(); ++row) {
        if (T.hoTypeMap[row].pattern[SW_ELEMENT] < -399) break;
        if (matchAtomPattern(sig, sig[other], T.hoTypeMap[row].pattern)) h = &T.hoTypeMap[row];
      }
      if (h) r = h;
    }
    a.rule = r;
  }
}

// The single bonds of a quaternary ammonium to a counter-ion (types 89, 90, 91, 32) are ionic: they
// are dropped from the connection table.
void removeAmmoniumIonicBonds(const AtomSignature* sig, std::int32_t nAtoms, BondTable* table,
                              std::int32_t printLevel, const MmCalcData* calc) {
  for (std::int32_t i = 0; i < nAtoms; ++i) {
    if (sig[i].type() != 34) continue;
    for (const BondEntry& e : bondEntries(table, i + 1)) {
      if (e.order != 1) continue;
      const std::int32_t u = sig[ix(e.neighbour)].type();
      if (u != 89 && u != 90 && u != 91 && u != 32) continue;
      const std::int32_t self = i + 1, other = e.neighbour, zero = 0;
      // Order zero asks for the bond's removal. Since sig is not touched, types already assigned
      // stay as they are.
      add_bondType_(table, &self, &other, &zero);
      if (printLevel >= 2)
        jobPrintf("removing ionic bond '%s' '%s'\n", atomLabel(calc, i), atomLabel(calc, ix(other)));
    }
  }
}

}  // namespace

// Runs the whole typing: signatures, staged rules, retyping, final block, X types, rings and
// aromaticity, hydrogens, hints, ionic bonds, charges. The order counts, because later steps read
// the rules left by earlier ones. A positive result is an error code; a negative one is minus the
// number of atoms that needed an X type, so -2 still means complete output.
std::int32_t assignMmffTypes(MmffTypeTable& types, const std::int32_t* nAtomsIn, const std::int32_t* z,
                             BondTable* table, const std::uint32_t* keyFlags, const double* coords,
                             const double* aromOopSum, std::int32_t* atomType, char* atomTypeName,
                             double* atomChargeFF, MmCalcData* calc) {
  std::vector<TypeProps>& props = types.props;
  ParamFile* pf = &types.file;
  const std::int32_t nAtoms = *nAtomsIn;
  const std::uint32_t level = *keyFlags & 7u;
  const bool verbose = level >= 3, ringReport = level >= 4, dump = level >= 6, quiet = level == 0;
  MmffRuleTables& T = types.rules;
  std::vector<AtomSignature> sigStore;
  if (const std::int32_t rc = makeSignatures(sigStore, nAtoms)) return rc;
  AtomSignature* sig = sigStore.data();
  const StageIndex stages = buildStageIndex(T.genTypeMap);
  // The aromatic sections are parsed from the file's text, so this is skipped when no text is held
  // or the load state shows they are already in.
  if (pf->text && pf->loadState < 2) {
    if (readAromSections(T, pf) != 0) return 6;
  }
  for (std::int32_t i = 0; i < nAtoms; ++i) {
    atomType[i] = 0;
    atomChargeFF[i] = 0;
  }
  if (dump) {
    jobPrintf("Dumping MMFF Rules\n");
    dumpTypes(types);
  }
  setMapSignatures(nAtoms, z, table, sig, dump, calc);
  // Bridging atoms: the two partners of a bridging hydrogen or halogen are joined, except a
  // hydrogen between a halogen and a nitrogen.
  joinBridgePartners(nAtoms, z, table, sig, calc, [](const AtomSignature* all, const AtomSignature& a) {
    if (a.element() == 1 && a.counted() == 2) {
      const std::int32_t zp = all[a.single(0) - 1].element(), zq = all[a.single(1) - 1].element();
      return !((isHalogen(zp) && zq == 7) || (isHalogen(zq) && zp == 7));
    }
    return commonBridge(all, a);
  });
  if (const std::int32_t rc = addLigandCentroids(calc, sig, nAtoms, table)) return rc;
  // Staged rules.
  for (int stage = 0; stage < 3; ++stage) {
    for (std::int32_t i = 0; i < nAtoms; ++i) {
      const ElementClass c = classOf(sig[i].element());
      if (c == CLS_NONE || stages.start[c][stage] < 0) continue;
      const TypeRule* r = getTypeMatch(sig, T.genTypeMap.data(), stages.start[c][stage], i);
      // A match in a later stage replaces the earlier rule without comparing priorities; no match
      // keeps the earlier rule.
      if (r) sig[i].rule = r;
    }
  }
  for (std::int32_t i = 0; i < nAtoms; ++i) {
    if (sig[i].element() != 0) continue;
    const TypeRule* r = getTypeMatch(sig, T.LigMap.data(), 0, i);
    if (r) sig[i].rule = r;
  }
  specialRetyping(T, sig, nAtoms);
  const std::int32_t finalStart = stages.finalBlock >= 0 ? stages.finalBlock : T.finalBlockStart;
  // In the second pass an atom is matched again after the first has given rules to its
  // higher-numbered neighbours too.
  for (int pass = 0; pass < 2; ++pass) {
    for (std::int32_t i = 0; i < nAtoms; ++i) {
      AtomSignature& a = sig[i];
      if (a.element() == 1 && a.counted() == 1 && a.nLigand() == 0) continue;
      // The geometry code is worked out just for atoms still without a rule, and once, since a
      // nonzero code is kept for the second pass.
      if (!a.rule && a.w[SW_GEOMETRY] == 0) {
        a.w[SW_GEOMETRY] = geometryCodeOf(sig, table, coords, i);
      }
      accept(a, getTypeMatch(sig, T.genTypeMap.data(), finalStart, i));
    }
  }
  std::int32_t untyped = 0;
  for (std::int32_t i = 0; i < nAtoms; ++i) {
    AtomSignature& a = sig[i];
    if ((a.element() == 1 && a.counted() == 1) || a.rule) continue;
    if (a.element() == 0) continue;  // pseudo-atoms keep their ligand rows or wait for the hint step
    // Atoms that receive an X type count as untyped, because the caller must learn that generic
    // parameters are in use.
    ++untyped;
    if (!giveXType(types, sig, i, coords)) return 6;
    if (verbose || ((level == 1 || level == 2) && !(*keyFlags & kKeyExtend)))
      jobPrintf("  Unknown atom type %s (%d).  Using X-type\n", atomLabel(calc, i), i + 1);
  }
  TypingRings found;
  if (const std::int32_t rc = findTypingRings(nAtoms, *keyFlags, table, z, calc, &found)) return rc;
  std::vector<MmRing>& rings = found.rings;
  std::int32_t* atomRings = found.atomRings;
  const std::int32_t nRings = found.nRings;
  aromaticPasses(
      AromaticContext{T, sig, nAtoms, table, coords, *aromOopSum, props, &rings, ringReport, calc});
  // Hydrogens take their types from the heavy atom they hang on.
  typeHydrogens(T, sig, nAtoms, verbose, calc);
  std::vector<char> skip(static_cast<std::size_t>(nAtoms), 0);
  // Hints come after the aromatic passes and the hydrogens so that those steps cannot overwrite
  // them.
  applyHints(T, sig, nAtoms, calc, skip);
  const std::int32_t printLevel = calc ? calc->verbosity : 0;
  // A second sweep catches atoms that still have no rule, such as ligand pseudo-atoms that neither
  // a ligand row nor a hint has typed.
  for (std::int32_t i = 0; i < nAtoms; ++i) {
    if (sig[i].rule || skip[static_cast<std::size_t>(i)]) continue;
    ++untyped;
    if (!giveXType(types, sig, i, coords)) return 6;
    if (printLevel >= 3 && sig[i].rule) jobPrintf("  Unknown atom #%d.  Creating x-type '%.8s'\n", i + 1, sig[i].rule->name);
  }
  // Must precede the charges, whose rules count the bonds found in the table.
  removeAmmoniumIonicBonds(sig, nAtoms, table, printLevel, calc);
  assignFormalCharges(nAtoms, sig, table, atomRings, rings, props, coords, calc ? (calc->modelFlags & 7u) : 0u, quiet,
                      atomChargeFF, calc);
  // Names are packed in eight bytes per atom, with no terminator after a name of full length.
  std::memset(atomTypeName, 0, static_cast<std::size_t>(nAtoms) * 8);
  for (std::int32_t i = 0; i < nAtoms; ++i) {
    if (!sig[i].rule) continue;
    std::memcpy(atomTypeName + 8 * i, sig[i].rule->name, 8);
    atomType[i] = sig[i].rule->type;
  }
  if (calc) {
    calc->rings = rings;
    calc->nRings = nRings;
  }
  if ((*keyFlags & kKeySmirc) && (level == 7 || (verbose && nAtoms < 100))) {
    if (writeTypeDescriptions(nAtoms, sig, table, props, found.fragmentTable, found.fragmentAtoms, calc) != 0) return 12;
  }
  dumpXtypes(dump, types);
  return untyped > 0 ? -untyped : 0;
}

}  // namespace qv::typing
