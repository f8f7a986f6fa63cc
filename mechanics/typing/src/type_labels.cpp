// X labels and the MMFF94 type-name list.
#include "qv/typing/type_labels.h"

#include "qv/chem/elements.h"
#include "qv/common/messages.h"
#include "qv/typing/param_file.h"
#include "qv/typing/rule_tables.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using qv::chem::elementSymbols;
using qv::common::jobPrintf;

namespace qv::typing {

const char* typingElementSymbol(std::int32_t z) {
  if (z < 0 || z > 109) return "Du";
  return elementSymbols[z];
}

// buf needs room for 16 characters. Carbon with code 4 gives "C.4_", iron with code 50 gives
// "Fe.D0", and code 7 on atomic number 0 gives "Lig_".
void xTypeName(std::int32_t code, std::int32_t z, char* buf) {
  if (code == 50) std::snprintf(buf, 16, "%s.D0", typingElementSymbol(z));
  else if (code == 7 && z == 0) std::snprintf(buf, 16, "Lig_");
  else std::snprintf(buf, 16, "%s.%d_", typingElementSymbol(z), code);
}

namespace {

// The first name found for a type is kept, so rows and tables read earlier take precedence. Types
// of zero or less, or beyond the list, are skipped.
void searchMMFFType(const std::vector<TypeRule>& table, std::vector<std::string>& names) {
  for (std::size_t r = 0; r < table.size() && r < 400; ++r) {
    const TypeRule& row = table[r];
    if (row.pattern[SW_ELEMENT] <= -40000) break;
    if (row.type <= 0 || static_cast<std::size_t>(row.type) >= names.size()) continue;
    if (names[static_cast<std::size_t>(row.type)].empty()) names[static_cast<std::size_t>(row.type)].assign(row.name, strnlen(row.name, 8));
  }
}

}  // namespace

// The name list is built on the first call and kept in types, so the rules must be loaded before
// then; later rule changes are not picked up while the list is filled. The returned pointer refers
// into that list. A type that is out of range or unnamed gives "?", never null.
const char* getMMFFtypeName(MmffTypeTable& types, std::int32_t t) {
  const std::int32_t lastType = types.lastType;
  std::vector<std::string>& names = types.rules.typeNames;
  if (names.empty()) {
    names.resize(static_cast<std::size_t>(lastType) + 200);
    const MmffRuleTables& r = types.rules;
    searchMMFFType(r.genTypeMap, names);
    searchMMFFType(r.stCrings, names);
    searchMMFFType(r.hTypeMap, names);
    searchMMFFType(r.hoTypeMap, names);
    for (const AromDescriptor& d : r.aromD) {
      if (d.ringSize < 0) break;
      if (d.rule.type > 0 && static_cast<std::size_t>(d.rule.type) < names.size() && names[static_cast<std::size_t>(d.rule.type)].empty())
        names[static_cast<std::size_t>(d.rule.type)].assign(d.rule.name, strnlen(d.rule.name, 8));
    }
    for (const auto* table : {&r.st1, &r.st2, &r.st3, &r.st4, &r.st5, &r.st6, &r.st7, &r.st8}) searchMMFFType(*table, names);
    // Set last so that these four names replace whatever the tables gave; the 200 extra entries
    // keep the indices in range even when lastType is small.
    names[5] = "HC";
    names[37] = "CB";
    names[40] = "NC=";
    names[54] = "N+=";
  }
  if (t < 0 || t > lastType || static_cast<std::size_t>(t) >= names.size() ||
      names[static_cast<std::size_t>(t)].empty())
    return "?";
  return names[static_cast<std::size_t>(t)].c_str();
}

// Indexed by SYBYL type number, in step with kSybylZ and kSybylX: type 28 is N.am, atomic number
// 7, X code 3. A new type needs an entry in all three tables and a change to the limits of 31
// where they are read.
const char* const sybylAtomMnemonic[32] = {"",    "C.3", "C.2", "C.ar", "C.1",  "N.3", "N.2",  "N.1",
                                           "O.3", "O.2", "S.3", "N.ar", "P.3",  "H",   "Br",   "Cl",
                                           "F",   "I",   "S.2", "N.pl3", "LP",  "Na",  "K",    "Ca",
                                           "Li",  "Al",  "Du",  "Si",   "N.am", "S.O", "S.O2", "N.4"};

namespace {

constexpr std::int32_t kSybylZ[32] = {1, 6, 6, 6, 6, 7, 7, 7, 8, 8, 16, 7, 15, 1, 35, 17,
                                      9, 53, 16, 7, 0, 11, 19, 20, 3, 13, 0, 14, 7, 16, 16, 7};
constexpr std::int32_t kSybylX[32] = {0, 4, 3, 3, 2, 4, 3, 2, 4, 3, 4, 3, 4, 1, 1, 1,
                                      1, 1, 3, 3, 0, 1, 1, 2, 1, 3, 0, 4, 3, 4, 4, 4};

// Writes no terminator. It copies at most 7 characters, so the 8-byte slot ends in zero only
// because the callers clear it first.
void copyLabel(char* slot, const char* text) {
  std::memcpy(slot, text, strnlen(text, 7));
}

// Listing of one rule table, numbering rows on from *counter.
void listTable(const std::vector<TypeRule>& table, int* counter) {
  // Marker rows print a dot or a line break and do not advance the counter, so the printed numbers
  // are not table indices. After one or more dots the next rule starts on a new line.
  bool separator = false;
  for (std::size_t r = 0; r < table.size() && r < 400; ++r) {
    const TypeRule& row = table[r];
    const std::int32_t e = row.pattern[SW_ELEMENT];
    if (e <= kRowTableEnd) break;
    if (e == kRowStop) {
      jobPrintf(".");
      separator = true;
    } else if (e < -32767) {
      jobPrintf("\n");
    } else {
      if (separator) jobPrintf("\n");
      separator = false;
      jobPrintf("%3d) ", ++*counter);
      printTM(row);
    }
  }
}

}  // namespace

// Negative input returns its magnitude, so -26 gives 26; numbers above 31 are taken as carbon.
std::int32_t sybylToElement(std::int32_t t) {
  if (t < 0) return -t;
  if (t > 31) return 6;
  return kSybylZ[t];
}

std::int32_t sybylToXType(std::int32_t t) {
  if (t < 0) return -t <= 50 ? -t : 0;
  if (t > 31) return 0;
  return kSybylX[t];
}

// names must hold 8 bytes per atom, so atom 3 starts at byte 24. The sign of a code is ignored.
void labelX(std::int32_t n, const std::int32_t* codes, const std::int32_t* z, char* names) {
  std::memset(names, 0, static_cast<std::size_t>(n) * 8);
  char buf[16];
  for (std::int32_t i = 0; i < n; ++i) {
    xTypeName(codes[i] < 0 ? -codes[i] : codes[i], z[i], buf);
    copyLabel(names + 8 * i, buf);
  }
}

// The mnemonic is used only for types 1 to 31 on an atom with a positive atomic number. The rest
// get an X name, so type -4 on carbon gives "C.4_".
void labelSybyl(std::int32_t n, const std::int32_t* types, const std::int32_t* z, char* names) {
  std::memset(names, 0, static_cast<std::size_t>(n) * 8);
  char buf[16];
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t t = types[i];
    if (t >= 1 && t <= 31 && z[i] > 0) {
      copyLabel(names + 8 * i, sybylAtomMnemonic[t]);
    } else {
      xTypeName(t < 0 ? -t : t, z[i], buf);
      copyLabel(names + 8 * i, buf);
    }
  }
}

// Unlike in labelSybyl, a type from 1 to 31 gives its mnemonic whatever z is.
void labelSyb1(std::int32_t type, std::int32_t z, char* name) {
  if (type >= 1 && type <= 31) {
    std::memset(name, 0, 8);
    std::memcpy(name, sybylAtomMnemonic[type], std::strlen(sybylAtomMnemonic[type]));
    return;
  }
  char buf[16];
  xTypeName(-type, z, buf);
  std::memset(name, 0, 8);
  copyLabel(name, buf);
}

void printTM(const TypeRule& r) {
  jobPrintf("%-6.8s %3d %3d %3d ", r.name, r.type, r.pattern[SW_ELEMENT], r.pattern[SW_COUNTED]);
  // Each pair holds a count slot and the least number of columns printed for it, which keeps the
  // listing aligned; room is the capacity of each list. A count of -2 single bonds still prints 4
  // columns, a count of 6 prints 6, and codes of 0 appear as blanks.
  static constexpr int groups[5][2] = {{SW_NSINGLE, 4}, {SW_NDOUBLE, 2}, {SW_NTRIPLE, 1}, {SW_NQUAD, 1}, {SW_NAROM, 2}};
  static constexpr int room[5] = {9, 4, 2, 9, 4};
  for (int g = 0; g < 5; ++g) {
    const std::int32_t count = r.pattern[groups[g][0]];
    jobPrintf("%1d: ", count);
    const int shown = std::max<int>(groups[g][1], std::min<int>(count < 0 ? -count : count, room[g]));
    for (int k = 0; k < shown && k < room[g]; ++k) {
      const std::int32_t code = r.pattern[groups[g][0] + 1 + k];
      if (code) jobPrintf("%4d ", code);
      else jobPrintf("     ");
    }
  }
  jobPrintf("\n");
}

void dumpXtypes(std::int32_t flag, const MmffTypeTable& types) {
  if (!flag) return;
  const std::vector<TypeProps>& props = types.props;
  const MmffRuleTables& t = types.rules;
  jobPrintf("\nDumping X-Types created:\n");
  jobPrintf(" ..Type Patterns\n");
  int counter = 0;
  listTable(t.xTypeMap, &counter);
  jobPrintf("\n");
  jobPrintf(" ..Default Params\n");
  jobPrintf("  PROP %29s VDW %28s PBCI %11sX DEF\n", "   ", "   ", "   ");
  jobPrintf("* type anum c v p m a l s d   chrg   alpha   N-i    A-i    G-i  A/D   pbci   fcadj    x   1   2   3   4   5\n");
  if (t.numXtypes > 0) {
    // The X types are read as one unbroken run of numbers starting at the first row's type; the
    // run ends at the first record whose eq[0] is not its own number.
    for (std::int32_t ty = t.xTypeMap[0].type; ty > 0 && ty < static_cast<std::int32_t>(props.size()); ++ty) {
      const TypeProps& p = props[static_cast<std::size_t>(ty)];
      if (p.eq[0] != ty) break;
      jobPrintf("  %3d  %3d %2d %1d %1d %1d %1d %1d %1d ", ty, p.atomicNumber, p.crd, p.val, p.pilp, p.mltb, p.arom, p.linear, p.sbmb);
      if (p.chargeCode == 0) jobPrintf("   ");
      else if (p.chargeCode == 1) jobPrintf(" + ");
      else if (p.chargeCode == -1) jobPrintf(" - ");
      else jobPrintf(" %1d ", p.chargeCode);
      if (p.formalCharge != 990) jobPrintf("%+6.3f", p.formalCharge);
      else jobPrintf(" ");
      jobPrintf("  %6.3f %6.3f %6.3f %6.3f %c ", p.alpha, p.N, p.A, p.G, p.donorAcceptor ? p.donorAcceptor : ' ');
      jobPrintf(" %7.3f %7.3f  %2d", p.pbci, p.fcadj, p.xValue);
      jobPrintf(" %3d %3d %3d %3d %3d", p.eq[0], p.eq[1], p.eq[2], p.eq[3], p.eqSpare);
      jobPrintf("\n");
    }
  }
  jobPrintf("\n");
}

// types is not const because getMMFFtypeName may fill the name list here. One counter runs through
// all the tables, so each rule has its own number in the listing.
void dumpTypes(MmffTypeTable& types) {
  const std::int32_t lastType = types.lastType;
  const MmffRuleTables& t = types.rules;
  int counter = 0;
  jobPrintf("\n Rules used in typing merck atoms:\n");
  jobPrintf("Generic:\n");
  listTable(t.genTypeMap, &counter);
  jobPrintf("\n");
  const std::vector<TypeRule>* st[] = {&t.st1, &t.st2, &t.st3, &t.st4, &t.st5, &t.st6, &t.st7, &t.st8};
  for (int k = 0; k < 8; ++k) {
    jobPrintf("\n st%d    :\n", k + 1);
    listTable(*st[k], &counter);
  }
  jobPrintf("\ncRings :\n");
  listTable(t.stCrings, &counter);
  jobPrintf("\nhTypes :\n");
  listTable(t.hTypeMap, &counter);
  jobPrintf("\nhoTypes:\n");
  listTable(t.hoTypeMap, &counter);
  jobPrintf("\nAromatic:\n");
  for (const AromDescriptor& d : t.aromD) {
    if (d.ringSize < 0) break;
    jobPrintf("%3d) %-6.8s %3d %3d   (%-6s)   < %2d %2d %2d %2d %2d >\n", ++counter, d.rule.name, d.rule.type, d.element,
              d.pattern, d.element, d.ringSize, d.position, d.cation, d.anion);
  }
  jobPrintf("\n");
  if (lastType > 0) {
    int onLine = 0;
    for (std::int32_t ty = 1; ty <= lastType; ++ty) {
      const char* name = getMMFFtypeName(types, ty);
      if (!name[0] || std::strcmp(name, "?") == 0) continue;
      jobPrintf(" %3d)  %5s      ", ty, name);
      // A line ends at a named multiple of 5 or after five names. If type 5 has no name, its line
      // break is skipped, and type 6, the fifth name after 1 to 4, ends the line.
      if (ty % 5 == 0 || ++onLine == 5) {
        jobPrintf("\n");
        onLine = 0;
      }
    }
    jobPrintf("\n");
  }
}

}  // namespace qv::typing
