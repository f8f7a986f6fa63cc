// SYBYL typer: class blocks per element, the three-connected nitrogen settled from its partners,
// a generic block for the remaining elements and X types for whatever is left.
#include "qv/typing/sybyl_typer.h"

#include "qv/common/messages.h"
#include "qv/mm/mm_calc_data.h"
#include "qv/mm/mm_molecule.h"
#include "qv/typing/param_file.h"
#include "qv/typing/rule_tables.h"
#include "qv/typing/type_labels.h"
#include "typer_shared.h"

#include <array>
#include <cstring>
#include <new>
#include <vector>

using qv::common::jobPrintf;
using qv::mm::BondTable;
using qv::mm::MmCalcData;
using qv::mm::printLevel;

namespace qv::typing {

namespace {

// Assigns SYBYL types in successive passes over atom signatures, each pass leaving a pointer to
// the chosen rule in the signature. An atom is first matched against its element's block, then
// provisional N.3_ nitrogens are settled from their partners, then the generic block is tried, and
// atoms still without a rule get an X type. The passes depend on this order, because the nitrogen
// step reads the name set by the first. X types live in the caller's MMFF rule set, so ones made
// here remain there after the call.
constexpr std::int32_t kSeparator = kRowStop;

// Builds one row from bond counts: rule("C.2 ", 2, 6, 3, 2, 1) is type 2 for a carbon with three
// counted bonds, two single and one double. At most 8 name characters are copied, with no
// terminator of their own.
TypeRule rule(const char* name, std::int32_t type, std::int32_t element, std::int32_t counted = 0,
              std::int32_t single = 0, std::int32_t dbl = 0, std::int32_t triple = 0, std::int32_t quad = 0,
              std::int32_t arom = 0) {
  TypeRule r;
  std::memcpy(r.name, name, strnlen(name, 8));
  r.type = type;
  r.pattern[SW_ELEMENT] = element;
  r.pattern[SW_COUNTED] = counted;
  r.pattern[SW_NSINGLE] = single;
  r.pattern[SW_NDOUBLE] = dbl;
  r.pattern[SW_NTRIPLE] = triple;
  r.pattern[SW_NQUAD] = quad;
  r.pattern[SW_NAROM] = arom;
  return r;
}

// Built on the first call and never changed, so signatures can hold pointers to its rows. A
// general row must precede a narrower one, as the last fit wins.
const std::vector<TypeRule>& table() {
  static const std::vector<TypeRule> rows = {
      rule("****", 0, 0),
      rule("C.3 ", 1, 6, 4, 4), rule("C.2 ", 2, 6, 3, 2, 1), rule("C.ar", 3, 6, 3, 1, 0, 0, 0, 2),
      rule("C.ar", 3, 6, 3, 0, 0, 0, 0, 3), rule("C.1 ", 4, 6, 2, 1, 0, 0, 0, 1), rule("C.1 ", 4, 6, 2, 1, 0, 0, 1),
      rule("C.1 ", 4, 6, 2, 1, 0, 1), rule("... ", 0, kSeparator),
      rule("O.3 ", 8, 8, 2, 2), rule("O.2 ", 9, 8, 1, 1), rule("O.2 ", 9, 8, 1, 0, 1),
      rule("O.2 ", 9, 8, 1, 0, 0, 0, 0, 1), rule("... ", 0, kSeparator),
      rule("N.4 ", 31, 7, 4, 4), rule("N.3_", 19, 7, 3, 3), rule("N.pl3", 19, 7, 3, 1, 0, 0, 0, 2),
      rule("N.pl3", 19, 7, 3, 0, 0, 0, 0, 3), rule("N.ar", 11, 7, 2, 0, 0, 0, 0, 2),
      rule("N.ar", 11, 7, 2, 1, 0, 0, 0, 1), rule("N.2 ", 6, 7, 2, 1, 1), rule("N.1 ", 7, 7, 1, 0, 0, 1),
      rule("... ", 0, kSeparator),
      rule("S.O2", 30, 16, 4, 2, 2), rule("S.O ", 29, 16, 3, 2, 1), rule("S.3 ", 10, 16, 2, 2),
      rule("S.2 ", 18, 16, 1, 0, 1), rule("... ", 0, kSeparator),
      rule("F   ", 16, 9, 1, 1), rule("Cl  ", 15, 17, 1, 1), rule("Br  ", 14, 35, 1, 1), rule("I   ", 17, 53, 1, 1),
      rule("... ", 0, kSeparator),
      rule("END1", 0, kRowStage0), rule("END2", 0, kRowStage1), rule("END3", 0, kRowStage2),
      rule("H   ", 13, 1, 1, 1), rule("Li  ", 24, 3, 1, 1), rule("Na  ", 21, 11, 1, 1), rule("Al  ", 25, 13, 4, 4),
      rule("Si  ", 27, 14, 4, 4), rule("P.3 ", 12, 15, 3, 3), rule("K   ", 22, 19, 1, 1), rule("Ca  ", 23, 20, 2, 2),
      rule("END4", 0, kRowTableEnd)};
  return rows;
}

// Final forms of the provisional N.3_ row, kept outside the table so that no pattern search can
// choose them. Their static lifetime lets signatures point at them.
const TypeRule kN3Map = rule("N.3 ", 5, 7, 3);
const TypeRule kNplMap = rule("N.pl3", 19, 7, 3);

// Upper bound for table scans; lastFit stops one earlier, so a row at index 99 or beyond would not
// be matched.
constexpr std::int32_t kRowLimit = 100;

// The last fitting row from first up to the row that closes the block.
const TypeRule* lastFit(const AtomSignature* sig, const AtomSignature& a, std::int32_t first, const TypeRule* current) {
  const std::vector<TypeRule>& t = table();
  const std::int32_t end = std::min<std::int32_t>(kRowLimit - 1, static_cast<std::int32_t>(t.size()));
  // Markers lie at or below -400 and end the scan: carbon starts at row 1 and stops at the
  // separator in row 8. If nothing fits, the rule passed in is returned unchanged.
  for (std::int32_t r = first; r < end && t[static_cast<std::size_t>(r)].pattern[SW_ELEMENT] > -400; ++r)
    if (matchAtomPattern(sig, a, t[static_cast<std::size_t>(r)].pattern))
      current = &t[static_cast<std::size_t>(r)];
  return current;
}

}  // namespace

// The rows include the placeholder at index 0 and the marker rows, so a reader must check the
// element field before treating a row as a rule.
const TypeRule* sybylRules() { return table().data(); }
std::int32_t sybylRuleCount() { return static_cast<std::int32_t>(table().size()); }

// Numbers only the rules, not the markers, so the printed number is not the table index: N.4 has
// index 14 but prints as 13, after two separators.
void dumpSybylRules() {
  jobPrintf("\n Rules used in typing Sybyl atoms:\n");
  jobPrintf("Generic:\n");
  const std::vector<TypeRule>& t = table();
  bool pendingNewline = false;
  std::int32_t counter = 0;
  for (std::size_t r = 0; r < t.size() && r < kRowLimit && t[r].pattern[SW_ELEMENT] > kRowTableEnd; ++r) {
    const std::int32_t e = t[r].pattern[SW_ELEMENT];
    if (e >= -499) {
      if (pendingNewline) jobPrintf("\n");
      pendingNewline = false;
      jobPrintf("%3d) ", ++counter);
      printTM(t[r]);
    } else if (e == kSeparator) {
      jobPrintf(".");
      // The line break waits for the next rule, so the dot closes the block on the same line.
      pendingNewline = true;
    } else if (e <= kRowStage0) {
      jobPrintf("\n");
    }
  }
  jobPrintf("\n");
}

// Returns 0 when all atoms have a rule, minus the number of those without one, or 12 if the
// signature list cannot be allocated. Names take 8 bytes per atom and are not terminated.
std::int32_t assignSybylTypes(MmffTypeTable& mmff, const std::int32_t* nAtoms, const std::int32_t* atomNumber,
                              const BondTable* bonds, const std::uint32_t* keyFlags, std::int32_t* atomType,
                              char* atomTypeName, MmCalcData* calc) {
  const std::int32_t n = *nAtoms;
  std::vector<AtomSignature> sig;
  std::vector<double> zeros;
  try {
    sig.resize(static_cast<std::size_t>(n));
  } catch (const std::bad_alloc&) {
    jobPrintf("Unable to allocate atoms list\n");
    return 12;
  }
  const bool dump = printLevel(*keyFlags) >= 6;
  if (dump) {
    jobPrintf("Dumping Sybyl Rules\n");
    dumpSybylRules();
  }
  setMapSignatures(n, atomNumber, bonds, sig.data(), dump, calc);

  // Class blocks of the first stage.
  const std::vector<TypeRule>& t = table();
  // Zero can mean "no block" because row 0 is the placeholder and the search starts at row 1.
  std::array<std::int32_t, 6> start{};
  std::int32_t previous = -1, generic = 0;
  for (std::int32_t r = 1; r < kRowLimit && r < static_cast<std::int32_t>(t.size()); ++r) {
    const std::int32_t e = t[static_cast<std::size_t>(r)].pattern[SW_ELEMENT];
    if (e == kRowStage2) {
      generic = r + 1;
      break;
    }
    if (e == kRowStage0 || e == kRowStage1) {
      previous = -1;
      continue;
    }
    const std::int32_t c = e > 0 ? ruleBlockClass(e) : -1;
    if (c >= 0 && c != previous) {
      // Only the first row of a class is kept, so a second block of the same class before the
      // generic one would not be reached from here.
      if (start[static_cast<std::size_t>(c)] == 0) start[static_cast<std::size_t>(c)] = r;
      previous = c;
    }
  }
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t c = ruleBlockClass(atomNumber[i]);
    if (c < 0 || start[static_cast<std::size_t>(c)] < 1) continue;
    sig[static_cast<std::size_t>(i)].rule = lastFit(sig.data(), sig[static_cast<std::size_t>(i)],
                                                    start[static_cast<std::size_t>(c)], sig[static_cast<std::size_t>(i)].rule);
  }
  // Three single bonds: planar when a partner carries a double or aromatic bond.
  for (std::int32_t i = 0; i < n; ++i) {
    AtomSignature& a = sig[static_cast<std::size_t>(i)];
    // N.pl3 rows share type 19, so the name is needed to pick out the provisional ones.
    if (a.element() != 7 || !a.rule || a.rule->type != 19 || !a.nameIs("N.3_")) continue;
    std::int32_t conjugated = 0;
    for (std::int32_t k = 0; k < 3 && k < a.nSingle(); ++k) {
      const std::int32_t p = a.single(k);
      if (p < 1 || p > n) continue;
      const AtomSignature& b = sig[static_cast<std::size_t>(p - 1)];
      // An amide nitrogen sees the C=O carbon's double bond and becomes N.pl3, type 19; with three
      // saturated partners it becomes N.3, type 5.
      if (b.nDouble() > 0 || b.nArom() > 0) ++conjugated;
    }
    a.rule = conjugated > 0 ? &kNplMap : &kN3Map;
  }
  // Runs over typed atoms too; their rule is passed in and survives unless a generic row fits.
  if (generic > 0)
    for (std::int32_t i = 0; i < n; ++i)
      sig[static_cast<std::size_t>(i)].rule =
          lastFit(sig.data(), sig[static_cast<std::size_t>(i)], generic, sig[static_cast<std::size_t>(i)].rule);

  MmffRuleTables& rules = mmff.rules;
  const double* coords = nullptr;
  // Without a full set of 3n coordinates all atoms are placed at the origin, so the geometry code
  // then has no real positions behind it.
  if (calc && calc->mol && calc->mol->coords.size() >= 3 * static_cast<std::size_t>(n)) {
    coords = calc->mol->coords.data();
  } else {
    zeros.assign(3 * static_cast<std::size_t>(n), 0.0);
    coords = zeros.data();
  }
  for (std::int32_t i = 0; i < n; ++i) {
    AtomSignature& a = sig[static_cast<std::size_t>(i)];
    if (a.rule) continue;
    // X types carry a geometry code, so the atom needs its own before it can match one.
    if (a.w[SW_GEOMETRY] == 0) a.w[SW_GEOMETRY] = geometryCodeOf(sig.data(), bonds, coords, i);
    // The count is read again for each atom, so an X type added for one atom can serve the next.
    for (std::int32_t k = 0; k < rules.numXtypes && k < kMaxXTypes; ++k)
      if (matchAtomPattern(sig.data(), a, rules.xTypeMap[static_cast<std::size_t>(k)].pattern)) {
        a.rule = &rules.xTypeMap[static_cast<std::size_t>(k)];
        break;
      }
    if (a.rule) continue;
    const TypeRule* made = nullptr;
    std::int32_t type = 0;
    // The result may stay null, in which case the atom is counted as untyped below.
    makeXtype(mmff, sig.data(), i, coords, &made, &type, rules.xTypeMap.data(), &rules.numXtypes, kMaxXTypes);
    a.rule = made;
    if (calc && calc->verbosity > 2) jobPrintf("  Unknown atom type %s (%d).  Using X-type\n", atomLabel(calc, i), i + 1);
  }

  std::int32_t untyped = 0;
  for (std::int32_t i = 0; i < n; ++i) {
    const AtomSignature& a = sig[static_cast<std::size_t>(i)];
    char* name = atomTypeName + 8 * static_cast<std::size_t>(i);
    if (a.rule) {
      std::memcpy(name, a.rule->name, 8);
      // Atomic number 0 gets -7 whatever rule it matched, though the name still comes from that
      // rule.
      atomType[i] = atomNumber[i] == 0 ? -7 : a.rule->type;
    } else {
      // With no rule, the label is derived from the value the caller left in atomType and from the
      // element.
      labelSyb1(atomType[i], atomNumber[i], name);
      ++untyped;
    }
  }
  return -untyped;
}

}  // namespace qv::typing
