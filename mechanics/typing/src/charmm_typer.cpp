// CHARMM types: the parameter file's pass (sections, rules, van der Waals rows) and the typer
// (class blocks, generic rules, existing X types, hydrogens from their neighbour, hints).
#include "qv/typing/charmm_typer.h"

#include "qv/common/logical_files.h"
#include "qv/common/messages.h"
#include "qv/mm/bond_table.h"
#include "qv/mm/mm_calc_data.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/mm_options.h"
#include "qv/mm/ring_perception.h"
#include "qv/typing/mmff_typer.h"
#include "qv/typing/rule_tables.h"
#include "qv/typing/type_labels.h"
#include "typer_shared.h"

#include <strings.h>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>
#include <string>

using qv::common::jobPrintf;
using qv::common::openCascadingFile;
using qv::mm::BondTable;
using qv::mm::MmCalcData;
using qv::mm::MmRing;
using qv::mm::RUN_EXTENDTYPES;

namespace qv::typing {

namespace {

// Each row gives its index, a name, a type number and the atom it describes. The numbers of OBL
// and OCL are repeated in kOblType and kOclType, and the hydrogen table refers to others, so
// renumbering a row means changing those places too.
const char* const kCharmmMapText =
    "0 CTL1 21: C x4 s4(H);"
    "1 CTL2 22: C x4 s4(H,H);"
    "2 CTL3 23: C x4 s4(H,H,H);"
    "3 CTL5 24: C x4 s4(N,H,H,H);"
    "4 CEL1 25: C x3 s2(H);"
    "5 CEL2 26: C x3 s2(H,H);"
    "6 CL 20: C x3 s2(O) d1(O);"
    "7 OBL 60: O x1 d1(C);"
    "8 OCL 61: O x1 a1(C);"
    "9 OT 62: O x2 s2(H,H);"
    "10 OSL 63: O x2 s2(C,NONH);"
    "11 O2L 64: O x1 d1(S);"
    "12 O2L 64: O x1 d1(P);"
    "13 OHL 65: O x2 s2(H);"
    "14 NTL 40: N x4 s4;"
    "15 NH3L 41: N x4 s4(H,H,H);"
    "16 SL 85: S x4 s4;"
    "17 PL 80: P x4 s4;"
    "18 END1 0 [end of stage 0];"
    "19 END2 0 [end of stage 1];"
    "20 END3 0 [end of stage 2];"
    "21 CLA 90: Cl x0;"
    "22 SOD 91: Na x0;"
    "23 MG 94: Mg x0;"
    "24 POT 93: K x0";

// A number after ^ is a type in the general table, the one of the hydrogen's partner: ^62 is OT,
// ^21 to ^23 are CTL1 to CTL3, and ^25 and ^26 are CEL1 and CEL2.
const char* const kCharmmHMapText =
    "0 HL 1: any x>=1;"
    "1 HCL 2: ^40;"
    "2 HCL 2: ^41;"
    "3 HOL 4: O x2 s2(NONH,H);"
    "4 HT 3: ^62;"
    "5 HAL1 5: ^21;"
    "6 HAL2 6: ^22;"
    "7 HAL3 7: ^23;"
    "8 HEL1 8: ^25;"
    "9 HEL2 9: ^26";

// Type numbers of the built-in carbonyl and carboxylate oxygen rows.
constexpr std::int32_t kOblType = 60, kOclType = 61;

// Compares the whole word without regard to case, so "bonds" opens a section and "BOND" does not.
// Returns 0 for other words, which the reader takes as a line that is no header.
std::int32_t sectionOf(const std::string& word) {
  static const struct {
    const char* name;
    std::int32_t kind;
  } kinds[] = {{"SYMB", SEC_SYMB},         {"HDEF", SEC_HDEF},          {"AROM", SEC_AROM},
               {"BONDS", SEC_BOND},       {"ANGLES", SEC_ANG},      {"IMPROPER", SEC_OOP},
               {"DIHEDRAL", SEC_TOR}, {"NONBONDED", SEC_VDW}};
  for (const auto& k : kinds)
    if (strcasecmp(word.c_str(), k.name) == 0) return k.kind;
  return 0;
}

// A blank line gives an empty string, since the line end counts as space and stops the word at
// once.
std::string firstWord(const char* line) {
  const char* p = line;
  while (*p == ' ' || *p == '\t') ++p;
  const char* start = p;
  while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
  return std::string(start, static_cast<std::size_t>(p - start));
}

// Drops the line end, because the messages that print the line add their own.
std::string shown(const char* line) {
  std::string s(line);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

}  // namespace

CharmmTables builtInCharmmTables() {
  // The rule text is parsed once; every owner starts from a copy.
  static const std::vector<TypeRule> general = parseRuleTable(kCharmmMapText, kCharmmRuleRows);
  static const std::vector<TypeRule> hydrogen = parseRuleTable(kCharmmHMapText, kCharmmHRows);
  return withBuiltInRules<CharmmTables>(general, hydrogen);
}

// Loads the parameter file, records where its sections begin and takes in its rules and van der
// Waals rows. Returns 0, 6 for a file or line that cannot be read, or 12 when memory runs out. It
// can be called again on the same tables.
std::int32_t readCharmmTypeSections(CharmmTables& T, std::uint32_t keyFlags) {
  ParamFile* file = &T.file;
  // The load state must outlive the reset of the other file fields; assignCharmmTypes reads it.
  const std::int32_t state = file->loadState;
  *file = ParamFile{};
  file->loadState = state;
  std::FILE* stream = openCascadingFile("CHARMM");
  if (!stream) {
    jobPrintf("Error opening CHARMM parameter file\n");
    return 6;
  }
  // The text stays in memory after the stream is closed, since section positions are offsets into
  // it and the AROM section is read only during typing.
  file->text = readWholeStream(stream);
  std::fclose(stream);
  if (!file->text) {
    jobPrintf("Error opening CHARMM parameter file\n");
    return 6;
  }
  // The name dictionary and property table are set up on the first read only; later reads reuse
  // them along with the built-in counts.
  if (!T.dict) {
    try {
      T.dict = std::make_unique<TypeNameTable>();
      // Ten numbers per type, so the row of type 21 starts at index 210.
      T.charmmProps.assign(10 * static_cast<std::size_t>(kCharmmPropRows), 0.0);
    } catch (const std::bad_alloc&) {
      jobPrintf("Unable to allocate memory for charmm dictionary\n");
      return 12;
    }
    T.dict->fileName = "params.CHARMM";
    T.dict->nextFree = 1;
    std::int32_t r = 0;
    for (;
         r < kCharmmRuleRows && T.generalRules[static_cast<std::size_t>(r)].pattern[SW_ELEMENT] != kRowTableEnd;
         ++r) {
      const TypeRule& rule = T.generalRules[static_cast<std::size_t>(r)];
      const std::string name(rule.name, strnlen(rule.name, 8));
      // Rows with a negative element are passed over, and a name already known under the same
      // number is not added twice. O2L stands in two rows with type 64; the second finds it there.
      if (rule.pattern[SW_ELEMENT] >= 0 && convTypeName2Num(name.c_str(), T.dict.get()) != rule.type &&
          addTypeSymbol(name.c_str(), rule.type, T.dict.get()) < 0)
        return 6;
    }
    // The index of the end marker, which is where rules from the file are appended.
    T.builtInGeneral = r;
    r = 0;
    for (; r < kCharmmHRows && T.hydrogenRules[static_cast<std::size_t>(r)].pattern[SW_ELEMENT] != kRowTableEnd;
         ++r) {
      const TypeRule& rule = T.hydrogenRules[static_cast<std::size_t>(r)];
      const std::string name(rule.name, strnlen(rule.name, 8));
      if (convTypeName2Num(name.c_str(), T.dict.get()) != rule.type &&
          addTypeSymbol(name.c_str(), rule.type, T.dict.get()) < 0)
        return 6;
    }
    T.builtInHydrogen = r;
    addTypeSymbol("DUM", 99, T.dict.get());
  }
  // Every read appends the file's rules from the built-in counts again.
  std::int32_t g = T.builtInGeneral, h = T.builtInHydrogen;
  // Putting the end marker back at the built-in count drops the rules of an earlier read, so they
  // do not pile up.
  T.generalRules[static_cast<std::size_t>(g)] = TypeRule{};
  T.generalRules[static_cast<std::size_t>(g)].pattern[SW_ELEMENT] = kRowTableEnd;
  T.hydrogenRules[static_cast<std::size_t>(h)] = TypeRule{};
  T.hydrogenRules[static_cast<std::size_t>(h)].pattern[SW_ELEMENT] = kRowTableEnd;
  ParamCursor in{file->text.get(), 0};
  char line[136];
  std::int32_t kind = 0;
  while (readParamLine(line, 134, in)) {
    const std::string word = firstWord(line);
    if (word.empty() || word[0] == '!' || word[0] == '#' || word[0] == '*') continue;
    // Without EXTEND the pass ends here; with it the marker is passed over (it is no data line).
    if (strncasecmp(word.c_str(), "$EXTEND", 7) == 0) {
      if (!(keyFlags & RUN_EXTENDTYPES)) break;
      continue;
    }
    if (const std::int32_t k = sectionOf(word)) {
      // Set before the limit check, so the lines of a surplus section are still read here as that
      // kind; only its position is not recorded.
      kind = k;
      if (file->sectionCount[k] >= kSectionsPerKind) {
        jobPrintf("Too many (%d) seperate '%s' sections\n", kSectionsPerKind, word.c_str());
        continue;
      }
      // The cursor already stands behind the header line, so a reader starting at this offset
      // meets the section's first data line.
      file->positions[k][file->sectionCount[k]++] = static_cast<long>(in.at);
      continue;
    }
    // A kind of 0 means no header has come yet, so lines before the first section are dropped.
    if (strcasecmp(word.c_str(), "CUTNB") == 0 || strcasecmp(word.c_str(), "NBFIX") == 0 ||
        strcasecmp(word.c_str(), "HBOND") == 0 || strcasecmp(word.c_str(), "END") == 0 || kind == 0)
      continue;
    ++file->lineCount[kind];
    if (kind == SEC_SYMB || kind == SEC_HDEF) {
      const bool hyd = kind == SEC_HDEF;
      std::int32_t& next = hyd ? h : g;
      std::vector<TypeRule>& map = hyd ? T.hydrogenRules : T.generalRules;
      const std::int32_t limit = hyd ? kCharmmHRows : kCharmmRuleRows;
      // The last row is kept for the end marker, so a table of limit rows holds at most limit - 1
      // rules.
      if (next >= limit - 1) {
        jobPrintf(hyd ? "Too many general hydrogen types (%d)\n" : "Too many general atomic types (%d)\n",
                  limit);
        jobPrintf(">> %s\n", shown(line).c_str());
        return 6;
      }
      // The end marker is written one row ahead before the current marker is overwritten, so the
      // table stays terminated when the template is refused.
      map[static_cast<std::size_t>(next) + 1] = TypeRule{};
      map[static_cast<std::size_t>(next) + 1].pattern[SW_ELEMENT] = kRowTableEnd;
      const std::int32_t rc = readTemplate(line, &map[static_cast<std::size_t>(next)], nullptr);
      if (rc != 0) return rc;
      ++next;
    } else if (kind == SEC_VDW) {
      char name[33] = {};
      double eps = 0, rmin = 0, eps14 = 0, rmin14 = 0;
      // The starred columns are read but not counted: a full line gives 5 and one without the 1-4
      // values gives 3. From "CTL1 0 -0.02 2.275 0 -0.01 1.9", eps is -0.02, rmin 2.275, eps14
      // -0.01 and rmin14 1.9.
      const int got = std::sscanf(line, "%32s %*f %lf %lf %*f %lf %lf", name, &eps, &rmin, &eps14, &rmin14);
      if (got < 3) {
        jobPrintf("cannot parse template in VDW section\n>> %s\n", shown(line).c_str());
        return 6;
      }
      // Without separate 1-4 values, the ordinary ones serve for 1-4 pairs too.
      if (got < 4) eps14 = eps;
      if (got < 5) rmin14 = rmin;
      const std::int32_t t = convTypeName2Num(name, T.dict.get());
      // The number becomes a row index right below, so unknown names and types beyond the property
      // table must stop here.
      if (t < 1 || t >= kCharmmPropRows) {
        jobPrintf("Bad type name '%s' on line:\n>>%s\n", name, shown(line).c_str());
        return 6;
      }
      double* row = &T.charmmProps[10 * static_cast<std::size_t>(t)];
      row[CP_EPS] = eps;
      row[CP_RMIN] = rmin;
      row[CP_EPS14] = eps14;
      row[CP_RMIN14] = rmin14;
    }
  }
  return 0;
}

// Fills the type, name and charge arrays. Returns 0 on success, minus the number of atoms that
// took an X type, or a positive error code.
std::int32_t assignCharmmTypes(MmffTypeTable& mmff, CharmmTables& C, const std::int32_t* nAtomsIn,
                               const std::int32_t* z, BondTable* table, const std::uint32_t* keyFlags,
                               const double* coords, std::int32_t* atomType, char* atomTypeName,
                               double* charges, MmCalcData* calc) {
  const std::int32_t nAtoms = *nAtomsIn;
  // The low three bits hold the print level, 0 to 7: from 3 the hydrogen typing reports, from 6
  // the rules are dumped.
  const std::uint32_t level = *keyFlags & 7u;
  const MmffRuleTables& M = mmff.rules;
  std::vector<AtomSignature> sigStore;
  if (const std::int32_t rc = makeSignatures(sigStore, nAtoms)) return rc;
  AtomSignature* sig = sigStore.data();
  (void)coords;
  const RuleStages stages = indexRuleStages(C.generalRules, kCharmmRuleRows);
  const std::int32_t generic = stages.finalBlock;
  ParamFile& pf = C.file;
  if (pf.text && pf.loadState <= 1 && pf.sectionCount[SEC_AROM] > 0 && generic >= 0) {
    // Names in the AROM section are looked up in the CHARMM table from the generic block on, but
    // the descriptors go into the MMFF rules passed in.
    if (readAromSections(mmff.rules, &pf, C.generalRules.data(), generic) != 0) return 6;
  }
  for (std::int32_t i = 0; i < nAtoms; ++i) {
    atomType[i] = 0;
    charges[i] = 0;
  }
  const bool dump = level >= 6;
  if (dump) {
    jobPrintf("Dumping MMFF Rules\n");
    dumpTypes(mmff);
  }
  // Signatures and bridge partners must be complete before any rule is matched, since matching
  // works on sig alone.
  setMapSignatures(nAtoms, z, table, sig, dump, calc);
  joinBridgePartners(nAtoms, z, table, sig, calc, commonBridge);
  matchStagedBlocks(sig, nAtoms, C.generalRules, stages);
  // The second pass sees the rules the first one left in sig, so a match may depend on types given
  // to atoms further down the list.
  if (generic >= 0)
    for (int pass = 0; pass < 2; ++pass)
      for (std::int32_t i = 0; i < nAtoms; ++i) {
        const TypeRule* r = getTypeMatch(sig, C.generalRules.data(), generic, i);
        if (r && (!sig[i].rule || r->priority >= sig[i].rule->priority)) sig[i].rule = r;
      }
  // A carboxylate drawn C(=O)O-: its OBL oxygen is OCL like the charged one.
  unifyAnionOxygens(sig, nAtoms, z, table, kOblType, kOclType);
  std::int32_t xTyped = 0;
  for (std::int32_t i = 0; i < nAtoms; ++i) {
    AtomSignature& a = sig[i];
    // A hydrogen with one neighbour is left without a rule here; it is typed from its partner
    // later, once the heavy atoms have theirs.
    if (a.rule || (a.element() == 1 && a.counted() == 1)) continue;
    // Only X types that already exist are tried; none is created, and an atom without a match ends
    // the typing with 6.
    const TypeRule* r = matchingXType(sig, a, M.xTypeMap.data(), M.numXtypes);
    if (!r) {
      jobPrintf("  Unknown atom type %s (%d).  Using X-type\n", atomLabel(calc, i), i + 1);
      return 6;
    }
    a.rule = r;
    ++xTyped;
  }
  TypingRings found;
  if (const std::int32_t rc = findTypingRings(nAtoms, *keyFlags, table, z, calc, &found)) return rc;
  std::vector<MmRing>& rings = found.rings;
  const std::int32_t nRings = found.nRings;
  // Must come after the X types, since a hydrogen's partner may have got its rule there. The hints
  // follow and so see the hydrogens typed as well.
  typeHydrogensByPartner(sig, nAtoms, {C.hydrogenRules, kCharmmHRows}, level >= 3, calc);
  applyTypeHints(sig, nAtoms, calc, {C.generalRules, kCharmmRuleRows}, {C.hydrogenRules, kCharmmHRows}, generic);
  // The check of last resort: the output loop below reads each atom's rule without testing it.
  for (std::int32_t i = 0; i < nAtoms; ++i)
    if (!sig[i].rule) {
      jobPrintf("  Unknown atom #%d.  Creating x-type\n", i + 1);
      return 6;
    }
  // Names lie in fixed slots of eight bytes per atom, so a name of full length has no closing
  // zero.
  std::memset(atomTypeName, 0, static_cast<std::size_t>(nAtoms) * 8);
  for (std::int32_t i = 0; i < nAtoms; ++i) {
    charges[i] = 0.0;
    std::memcpy(atomTypeName + 8 * i, sig[i].rule->name, 8);
    atomType[i] = sig[i].rule->type;
  }
  // calc may be null; the rings are then found but not handed on.
  if (calc) {
    calc->rings = rings;
    calc->nRings = nRings;
  }
  // A negative result is not a failure: -3 says that typing finished and three atoms rely on X
  // types.
  return xTyped > 0 ? -xTyped : 0;
}

}  // namespace qv::typing
