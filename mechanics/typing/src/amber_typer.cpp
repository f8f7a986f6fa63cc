// AMBER types: the parameter file's type sections and rules, and the rule-based typer (class
// blocks in stages, a final block the file extends, hydrogens from their neighbour, hints, X types).
#include "qv/typing/amber_typer.h"

#include "qv/common/logical_files.h"
#include "qv/common/messages.h"
#include "qv/io/prop_dict.h"
#include "qv/mm/bond_table.h"
#include "qv/mm/mm_calc_data.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/mm_options.h"
#include "qv/mm/ring_perception.h"
#include "qv/mm/x_defaults.h"
#include "qv/typing/mmff_typer.h"
#include "qv/typing/rule_tables.h"
#include "typer_shared.h"

#include <strings.h>
#include <algorithm>
#include <cctype>
#include <cstring>
#include <new>

using qv::common::jobPrintf;
using qv::common::logicalFilePath;
using qv::io::PropEntry;
using qv::mm::BondEntry;
using qv::mm::BondTable;
using qv::mm::MmCalcData;
using qv::mm::MmRing;
using qv::mm::MOD_FFVARIANT;
using qv::mm::RUN_EXTENDTYPES;

namespace qv::typing {

namespace {

// Type numbers: the hydrogen on sulfur and argon have numbers of their own (45 is the chloride
// ion's, 47 calcium's).
const char* const kAmberMapText =
    "0 **** 0: any x0;"
    "1 CA 3: C x>=1;"
    "2 CT 1: C x4 s4;"
    "3 C 2: C x3 s2 d1(O);"
    "4 CA 3: C x3 s2 d1;"
    "5 CA 3: C x3 s1 a2;"
    "6 CZ 4: C x2 s1 t1;"
    "7 OS 15: O x>=1;"
    "8 OS 15: O x2 s2(NONH,NONH);"
    "9 OH 16: O x2 s2(NONH,H);"
    "10 O 17: O x1 d1;"
    "11 OW 18: O x2 s2(H,H);"
    "12 NT 20: N x>=1;"
    "13 NT 20: N x3 s3(H);"
    "14 N* 21: N x2 s1 d2;"
    "15 N* 21: N x2 s1 a1;"
    "16 N* 21: N x2 a2;"
    "17 N3 22: N x4 s4;"
    "18 S 25: S x>=1;"
    "19 S 25: S x2 s2(O);"
    "20 SZ 26: S x3 s2 d1;"
    "21 SH 27: S x2 s2(H);"
    "22 Br 31: Br x1 s1;"
    "23 I 32: I x1 s1;"
    "24 F 33: F x1 s1;"
    "25 CL 34: Cl x1 s1;"
    "26 END1 0 [end of stage 0];"
    "27 SH 27: S x2 s2(H,^1);"
    "28 END2 0 [end of stage 1];"
    "29 END3 0 [end of stage 2];"
    "30 IM 45: Cl x0;"
    "31 Na 46: Na x>=1;"
    "32 Ar 48: Ar x0;"
    "33 C0 47: Ca x>=1";

const char* const kAmberHMapText =
    "0 HC 54: any x>=1;"
    "1 H 42: N x>=3;"
    "2 HO 43: O x>=1;"
    "3 HW 44: O x2 s2(H,H);"
    "4 HS 55: S x>=1;"
    "5 HZ 50: C x2 s1(H) d1;"
    "6 HZ 50: C x2 s1(H) t1;"
    "7 HC 54: C x4 s4;"
    "8 H3 51: C x4 s4(EWG,EWG,EWG,H);"
    "9 H2 52: C x4 s4(EWG,EWG,H,H);"
    "10 H1 53: C x4 s4(EWG,H,H,H);"
    "11 H1 53: C x4 s4(EWG,C,H,H);"
    "12 H1 53: C x4 s4(^21,H,H);"
    "13 HC 54: C x4 s4(^2,H,H);"
    "14 HC 54: C x4 s4(^16,H,H)";

// Lines are read into 132 characters; a line's own text (without its end) for messages.
constexpr int kLineLength = 134;
std::string shown(const char* line) {
  std::string s(line);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

bool startsNoCase(const char* line, const char* word) {
  return strncasecmp(line, word, std::strlen(word)) == 0;
}

struct AliasRecord {
  std::string first;
  std::vector<std::string> aliases;
};

std::int32_t sectionKind(const char* name) {
  static const struct {
    const char* name;
    std::int32_t kind;
  } kinds[] = {{"SYMB", SEC_SYMB},        {"HDEF", SEC_HDEF}, {"DEF", SEC_DEF},    {"PROP", SEC_PROP},
               {"MASS", SEC_PROP},        {"BOND", SEC_BOND}, {"ANG", SEC_ANG},    {"ANGLE", SEC_ANG},
               {"OOP", SEC_OOP},          {"TOR", SEC_TOR},   {"DIHE", SEC_TOR},   {"VDW", SEC_VDW},
               {"NONBON", SEC_VDW},       {"CHG", SEC_CHG},   {"CHARGE", SEC_CHG}, {"PBCI", SEC_PBCI},
               {"VDWALIAS", SEC_VDWALIAS}};
  for (const auto& k : kinds)
    if (strcasecmp(name, k.name) == 0) return k.kind;
  return 0;
}

// The known type of a name: its number when 1 or more, else below 1.
std::int32_t knownType(const char* name, const TypeNameTable* dict) { return convTypeName2Num(name, dict); }

std::int32_t typeOfName(const std::string& name, const TypeNameTable* dict) {
  return convTypeName2Num(name.c_str(), dict);
}

}  // namespace

namespace {

// The whole of a file, read and closed at once; null when it will not open or read.
std::shared_ptr<const std::string> readWholeFile(const std::string& path) {
  std::FILE* in = std::fopen(path.c_str(), "rb");
  if (!in) return nullptr;
  std::shared_ptr<const std::string> text = readWholeStream(in);
  std::fclose(in);
  return text;
}

}  // namespace

AmberTables builtInAmberTables() {
  // The rule text is parsed once; every owner starts from a copy.
  static const std::vector<TypeRule> general = parseRuleTable(kAmberMapText, kAmberRuleRows);
  static const std::vector<TypeRule> hydrogen = parseRuleTable(kAmberHMapText, kAmberHRows);
  AmberTables a = withBuiltInRules<AmberTables>(general, hydrogen);
  a.aPropsA.assign(kAmberTypeRows, TypeProps{});
  return a;
}

bool amberVariantNameOk(const char* text) {
  const std::size_t n = text ? std::strlen(text) : 0;
  if (n < 1 || n > 8) return false;
  for (std::size_t k = 0; k < n; ++k)
    if (!std::isalnum(static_cast<unsigned char>(text[k]))) return false;
  return true;
}

void closeAmberFiles(AmberParamFile* file) {
  for (std::shared_ptr<const std::string>& t : file->texts) t.reset();
}

void freeAmberb0(AmberTables& tables) { tables.dict.reset(); }

std::int32_t parseAmberTypes(const char* text, const TypeNameTable* dict, std::int32_t* t1, std::int32_t* t2,
                             std::int32_t* t3, std::int32_t* t4, std::int32_t* pos) {
  std::int32_t* out[4] = {t1, t2, t3, t4};
  std::size_t p = 0;
  const std::size_t len = std::strlen(text);
  auto blank = [&](std::size_t k) { return k < len && std::isspace(static_cast<unsigned char>(text[k])); };
  while (blank(p)) ++p;
  *pos = static_cast<std::int32_t>(p);
  if (p >= len || text[p] == '#') return 0;
  auto readName = [&](std::string* name) {
    const std::size_t start = p;
    while (p < len && !std::isspace(static_cast<unsigned char>(text[p])) && text[p] != '-' && p - start < 10)
      ++p;
    *name = std::string(text + start, p - start);
  };
  std::string name;
  readName(&name);
  *t1 = convTypeName2Num(name.c_str(), dict);
  *pos = static_cast<std::int32_t>(p);
  std::int32_t stored = 1;
  for (int k = 1; k < 4 && out[k]; ++k) {
    while (p < len && (std::isspace(static_cast<unsigned char>(text[p])) || text[p] == '-')) ++p;
    if (p >= len) break;
    readName(&name);
    if (name.empty() || p >= len) break;  // a name that ends the text is no type name
    *out[k] = convTypeName2Num(name.c_str(), dict);
    *pos = static_cast<std::int32_t>(p);
    ++stored;
  }
  return stored;
}

namespace {

// The main file (params.AMBER98 unless the variant bit asks for AMBER99) and, for a variant
// keyword, its own file beside it: 0 or 6 (nFiles: how many were read).
std::int32_t readAmberTexts(AmberParamFile* file, std::uint32_t optFlags, const char* amberKeyText,
                            std::int32_t* nFiles) {
  char pathBuf[2048] = {};
  std::int32_t length = 0;
  logicalFilePath("AMBER", pathBuf, &length, 0, 0);
  const std::string path(pathBuf);
  // Only the file name is changed: a directory called AMBER99 stays as it is.
  const std::size_t base = path.find_last_of('/') == std::string::npos ? 0 : path.find_last_of('/') + 1;
  std::string mainPath = path;
  if (!(optFlags & MOD_FFVARIANT)) {
    const std::size_t at = path.find("AMBER99", base);
    if (at != std::string::npos) mainPath[at + 6] = '8';
  }
  file->texts[0] = readWholeFile(mainPath);
  if (!file->texts[0]) {
    jobPrintf("Error opening AMBER parameter file (0)\n");
    return 6;
  }
  *nFiles = 1;
  if (!amberKeyText || !*amberKeyText) return 0;
  const std::size_t at = path.rfind("AMBER99");
  if (at == std::string::npos || at < base || !amberVariantNameOk(amberKeyText)) {
    jobPrintf("Badly formed path name for AMBER file '%s'\n", path.c_str());
    return 6;
  }
  const std::string variant = path.substr(0, at + 5) + amberKeyText + path.substr(at + 7);
  file->texts[1] = readWholeFile(variant);
  if (!file->texts[1]) {
    jobPrintf("Error opening AMBER parameter file '%s'\n", variant.c_str());
    return 6;
  }
  *nFiles = 2;
  return 0;
}

// Names the types of a rule table's rows in the dictionary; the row count up to the table's end.
std::int32_t nameRuleTypes(const std::vector<TypeRule>& map, std::int32_t rows, bool elementRows,
                           AmberTables& T) {
  std::int32_t r = 0;
  for (; r < rows && map[static_cast<std::size_t>(r)].pattern[SW_ELEMENT] != kRowTableEnd; ++r) {
    const TypeRule& rule = map[static_cast<std::size_t>(r)];
    if (elementRows ? (rule.pattern[SW_ELEMENT] > 0 && rule.type != 0) : rule.type > 0) {
      const std::string name(rule.name, strnlen(rule.name, 8));
      if (convTypeName2Num(name.c_str(), T.dict.get()) != rule.type)
        addTypeSymbol(name.c_str(), rule.type, T.dict.get());
      T.lastType = std::max(T.lastType, rule.type);
    }
  }
  return r;
}

// The type-name dictionary of the built-in rules, made once: 0 or 12.
std::int32_t makeAmberDictionary(AmberTables& T) {
  if (T.dict) return 0;
  T.lastType = 0;
  try {
    T.dict = std::make_unique<TypeNameTable>();
  } catch (const std::bad_alloc&) {
    jobPrintf("Not able to allocate basic AMBER parts\n");
    return 12;
  }
  T.dict->fileName = "params.AMBER99";
  addTypeSymbol("LP", kAmberLonePair, T.dict.get());
  const std::int32_t general = nameRuleTypes(T.generalRules, kAmberRuleRows, true, T);
  if (T.builtInGeneral < 0) T.builtInGeneral = general;
  const std::int32_t hydrogen = nameRuleTypes(T.hydrogenRules, kAmberHRows, false, T);
  if (T.builtInHydrogen < 0) T.builtInHydrogen = hydrogen;
  return 0;
}

// The state of one load: the dictionary, where the file's rules go (a reload writes its rules over
// those of the previous load) and the VDW-RENAME records read so far.
struct AmberLoad {
  AmberTables& T;
  TypeNameTable* dict;
  std::int32_t nextRule, nextHRule;
  std::vector<AliasRecord> aliases;
};

void endRuleTable(std::vector<TypeRule>& map, std::int32_t at) {
  map[static_cast<std::size_t>(at)] = TypeRule{};
  map[static_cast<std::size_t>(at)].pattern[SW_ELEMENT] = kRowTableEnd;
}

// A SYMB or HDEF line: one more typing rule after those before it. 0 or 6.
std::int32_t readRuleLine(AmberLoad& load, bool hydrogen, char* line, const std::string& text) {
  std::vector<TypeRule>& map = hydrogen ? load.T.hydrogenRules : load.T.generalRules;
  std::int32_t& next = hydrogen ? load.nextHRule : load.nextRule;
  const std::int32_t limit = hydrogen ? kAmberHRows : kAmberRuleRows;
  if (next >= limit - 1) {
    jobPrintf(hydrogen ? "Too many general hydrogen types (%d)\n" : "Too many general atomic types (%d)\n",
              limit);
    jobPrintf(">> %s\n", text.c_str());
    return 6;
  }
  TypeRule rule;
  if (readTemplate(line, &rule, load.dict) != 0) return 6;
  if (rule.name[0] == 0 && rule.type == 0 && rule.pattern[SW_ELEMENT] == 0) return 0;  // comment only
  load.T.lastType = std::max(load.T.lastType, rule.type);
  map[static_cast<std::size_t>(next)] = rule;
  ++next;
  endRuleTable(map, next);
  return 0;
}

// A MASS/POL/PROP line: a type (named anew when the dictionary lacks it) and its polarisability.
std::int32_t readPropLine(AmberLoad& load, const char* line, const std::string& text) {
  char name[17] = {};
  double mass = 0, pol = 0;
  const int got = std::sscanf(line, "%16s %lf %lf", name, &mass, &pol);
  if (got < 2) {
    jobPrintf("cannot parse template MASS/POL/PROP section\n>> %s\n", text.c_str());
    return 6;
  }
  std::int32_t t = knownType(name, load.dict);
  if (t < 1) {
    t = load.T.lastType + 1;
    if (t > 298) {
      jobPrintf("Type number '%d' is too large.  Max is %d\n>>%s\n", t, 300, text.c_str());
      return 6;
    }
    if (addTypeSymbol(name, t, load.dict) < 0) return 6;
    load.T.lastType = t;
  }
  TypeProps& row = load.T.aPropsA[static_cast<std::size_t>(t)];
  row = TypeProps{};
  if (got >= 3) row.work = pol;
  return 0;
}

// A VDW line: R* and eps of a type, copied to the aliases a VDW-RENAME record gave it.
std::int32_t readVdwLine(AmberLoad& load, const char* line, const std::string& text) {
  char name[17] = {};
  double rStar = 0, eps = 0, pol = 0;
  const int got = std::sscanf(line, "%16s %lf %lf %lf", name, &rStar, &eps, &pol);
  if (got < 3) {
    jobPrintf("cannot parse template in VDW section\n>> %s\n", text.c_str());
    return 6;
  }
  const std::int32_t t = knownType(name, load.dict);
  if (t > 298) {
    jobPrintf("Type number '%d' is too large.  Max is %d\n>>%s\n", t, 300, text.c_str());
    return 6;
  }
  if (t < 1) {
    jobPrintf("Could not find atom type '%s' in AMBER file\n>>%s\n", name, text.c_str());
    return 6;
  }
  TypeProps& row = load.T.aPropsA[static_cast<std::size_t>(t)];
  row.alpha = row.N = 0;
  row.A = rStar;
  row.G = eps;
  row.donorAcceptor = 0;
  row.work = got >= 4 ? pol : 0;
  for (const AliasRecord& a : load.aliases) {
    if (a.first != name) continue;
    for (const std::string& alias : a.aliases) {
      const std::int32_t u = typeOfName(alias, load.dict);
      if (u >= 1 && u < kAmberTypeRows) load.T.aPropsA[static_cast<std::size_t>(u)] = row;
    }
  }
  return 0;
}

// A CHG line: the charge of a type.
std::int32_t readChargeLine(AmberLoad& load, const char* line, const std::string& text) {
  char name[17] = {}, extra[8] = {};
  double q = 0;
  if (std::sscanf(line, "%16s %lf %7s", name, &q, extra) != 2) {
    jobPrintf("Unable to parse Charge line\n>>%s\n", text.c_str());
    return 6;
  }
  const std::int32_t t = knownType(name, load.dict);
  if (t < 0 || t >= kAmberTypeRows) {
    jobPrintf(" Bad type name '%s'\n", name);
    jobPrintf("Unable to parse Charge line\n>>%s\n", text.c_str());
    return 6;
  }
  load.T.aPropsA[static_cast<std::size_t>(t)].formalCharge = q;
  return 0;
}

// A VDW-RENAME line: a type and the names that take its van der Waals values.
std::int32_t readAliasLine(AmberLoad& load, const char* line, const std::string& text) {
  if (load.aliases.size() >= 10) {
    jobPrintf("\n Too many VDW-RENAME records in file\n>> %s\n", text.c_str());
    return 6;
  }
  // The first name holds at most 7 characters, each alias at most 3: longer words are cut.
  std::vector<std::string> words;
  const char* p = line;
  while (*p) {
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (!*p) break;
    const char* start = p;
    while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
    const std::size_t room = words.empty() ? 7 : 3;
    words.emplace_back(start, std::min<std::size_t>(room, static_cast<std::size_t>(p - start)));
  }
  if (words.size() < 2) return 0;
  if (words.size() - 1 > 18) {
    jobPrintf("\n Too many VDW-RENAME aliases (%d)\n>> %s\n", static_cast<int>(words.size() - 1),
              text.c_str());
    jobPrintf("...break into two lines.\n");
    return 6;
  }
  AliasRecord a;
  a.first = words[0];
  a.aliases.assign(words.begin() + 1, words.end());
  load.aliases.push_back(std::move(a));
  return 0;
}

// A data line of a section of the kind.
std::int32_t readSectionLine(AmberLoad& load, std::int32_t kind, char* line) {
  const std::string text = shown(line);
  switch (kind) {
    case SEC_SYMB: return readRuleLine(load, false, line, text);
    case SEC_HDEF: return readRuleLine(load, true, line, text);
    case SEC_PROP: return readPropLine(load, line, text);
    case SEC_VDW: return readVdwLine(load, line, text);
    case SEC_CHG: return readChargeLine(load, line, text);
    case SEC_VDWALIAS: return readAliasLine(load, line, text);
    default: return 0;
  }
}

// A $BEGIN line: the kind of the section it opens (an unknown name keeps the kind before it, or
// with key bit 1 ends it), its place in the index. The kind the lines after it belong to.
std::int32_t openSection(AmberParamFile* file, const char* line, std::int32_t kind, std::uint32_t keyFlags,
                         std::int32_t f, const ParamCursor& in) {
  char first[64] = {}, name[64] = {};
  if (std::sscanf(line, "%63s %32s", first, name) < 2) name[0] = 0;
  const std::int32_t k = sectionKind(name);
  if (k == 0) {
    if (keyFlags & 1u) {
      jobPrintf("unexpected section '%s' in params.MERK\n", name);
      return 0;
    }
    if (kind == 0) return 0;
  } else {
    kind = k;
  }
  if (file->sectionCount[kind] >= kSectionsPerKind) {
    jobPrintf("Too many (%d) seperate '%s' sections\n", kSectionsPerKind, name);
    return kind;
  }
  const std::int32_t s = file->sectionCount[kind]++;
  file->positions[kind][s] = static_cast<long>(in.at);
  file->fileOf[kind][s] = f;
  return kind;
}

// The lines of file f: sections are indexed and counted, their data lines read. 0 or 6.
std::int32_t readAmberText(AmberLoad& load, AmberParamFile* file, std::int32_t f, std::uint32_t keyFlags) {
  char line[kLineLength + 2];
  ParamCursor in{file->texts[f].get(), 0};
  std::int32_t kind = 0;
  load.dict->lineNumber = 0;
  while (readParamLine(line, kLineLength, in)) {
    ++load.dict->lineNumber;
    const char c = line[0];
    if (c == 0 || c == '\n' || c == '#' || c == '*') continue;
    if (c == '$') {
      if (startsNoCase(line, "$BEGIN")) {
        kind = openSection(file, line, kind, keyFlags, f, in);
      } else if (startsNoCase(line, "$EXTEND")) {
        if (!(keyFlags & RUN_EXTENDTYPES)) break;  // the rest of this file needs EXTEND
      } else if (startsNoCase(line, "$END")) {
        kind = 0;
      }
      continue;
    }
    ++file->lineCount[kind];
    if (std::int32_t rc = readSectionLine(load, kind, line)) return rc;
  }
  return 0;
}

// The molecule's ADJUST_FF rows: R*, eps and polarisability of a type, over the file's.
void applyAdjustments(AmberTables& T, const PropEntry* propDict) {
  if (!propDict || !findProp("ADJUST_FF", propDict)) return;
  for (std::int32_t l = 1; l <= 98; ++l) {
    std::int32_t isText = 0;
    const void* v = propDGetValue("ADJUST_FF", &isText, l, 1, 1, propDict);
    if (!v || isText != 1) break;
    std::int32_t t1 = -999, pos = 0;
    std::int32_t t2 = -999;
    const std::string head(static_cast<const char*>(v));
    const std::string padded = head + " ";  // a last name must be followed by something to count
    if (parseAmberTypes(padded.c_str(), T.dict.get(), &t1, &t2, nullptr, nullptr, &pos) != 1) continue;
    if (t1 < 1 || t1 >= kAmberTypeRows) continue;
    TypeProps& row = T.aPropsA[static_cast<std::size_t>(t1)];
    row.A = propDGetDouble("ADJUST_FF", l, 1, 2, propDict);
    row.G = propDGetDouble("ADJUST_FF", l, 2, 2, propDict);
    row.work = propDGetDouble("ADJUST_FF", l, 3, 2, propDict);
  }
}

}  // namespace

std::int32_t readAmberTypeSections(AmberTables& T, std::uint32_t keyFlags, std::uint32_t optFlags,
                                   const PropEntry* propDict, const char* amberKeyText) {
  AmberParamFile* file = &T.file;
  const std::int32_t state = file->loadState;
  closeAmberFiles(file);
  *file = AmberParamFile{};
  file->loadState = state;
  std::int32_t nFiles = 0;
  if (std::int32_t rc = readAmberTexts(file, optFlags, amberKeyText, &nFiles)) return rc;
  if (std::int32_t rc = makeAmberDictionary(T)) return rc;
  AmberLoad load{T, T.dict.get(), T.builtInGeneral, T.builtInHydrogen, {}};
  endRuleTable(T.generalRules, load.nextRule);
  endRuleTable(T.hydrogenRules, load.nextHRule);
  for (std::int32_t f = 0; f < nFiles; ++f)
    if (std::int32_t rc = readAmberText(load, file, f, keyFlags)) return rc;
  applyAdjustments(T, propDict);
  return 0;
}

namespace {

// Five-membered aromatic rings of carbon and nitrogen (imidazole, pyrrole, the five-ring of
// indole) take AMBER's ring types, which no atom's own bonding tells: NA on a ring nitrogen with a
// hydrogen, N* on one with another substituent, NB on a two-connected one; CR between two ring
// nitrogens; CN and CB where a second ring is fused on, beside a ring nitrogen or not; CW or CV on
// a carbon with a hydrogen beside an NA (N*) or an NB nitrogen; CC or C* on a substituted carbon
// with a ring nitrogen beside it or none.
void typeFiveRings(std::int32_t nAtoms, const std::int32_t* z, const BondTable* table, const std::vector<MmRing>& rings,
                   const AtomSignature* sig, std::int32_t* atomType, char* atomTypeName, const TypeNameTable* dict) {
  std::vector<std::int32_t> ringCount(static_cast<std::size_t>(nAtoms), 0);
  for (const MmRing& r : rings)
    for (std::int32_t a : r.atoms)
      if (a >= 0 && a < nAtoms) ++ringCount[static_cast<std::size_t>(a)];
  auto setType = [&](std::int32_t a, const char* name) {
    const std::int32_t t = convTypeName2Num(name, dict);
    if (t <= 0) return;
    atomType[a] = t;
    std::memset(atomTypeName + 8 * a, 0, 8);
    std::memcpy(atomTypeName + 8 * a, name, std::strlen(name));
  };
  std::vector<std::int32_t> kind(static_cast<std::size_t>(nAtoms), 0);  // ring nitrogens: 1 NA or N*, 2 NB
  for (const MmRing& r : rings) {
    if (r.atoms.size() != 5) continue;
    auto inRing = [&](std::int32_t a) { return std::find(r.atoms.begin(), r.atoms.end(), a) != r.atoms.end(); };
    bool planar = true;
    // multiple: double or aromatic bonds inside the ring; conjugated: its atoms with such a bond
    // to a ring atom of this ring or a fused one (an indole drawn with alternating bonds may put
    // the shared bond's double in the six-ring, leaving one in the five-ring).
    std::int32_t multiple = 0, nitrogens = 0, conjugated = 0;
    for (std::int32_t a : r.atoms) {
      if (a < 0 || a >= nAtoms) planar = false;
      if (!planar) break;
      const std::int32_t c = sig[a].counted();
      if (z[a] == 7) ++nitrogens;
      if (!((z[a] == 6 && c == 3) || (z[a] == 7 && (c == 2 || c == 3)))) planar = false;
      bool inConjugation = false;
      for (const BondEntry& e : bondEntries(table, a + 1)) {
        const std::int32_t b = e.neighbour - 1;
        if (e.order != 2 && e.order != 5) continue;
        if (inRing(b) && b > a) ++multiple;
        if (b >= 0 && b < nAtoms && ringCount[static_cast<std::size_t>(b)] > 0) inConjugation = true;
      }
      if (inConjugation) ++conjugated;
    }
    if (!planar || (multiple < 2 && conjugated < 4) || nitrogens == 0) continue;
    // Ring nitrogens first: the carbons' types depend on them.
    for (std::int32_t a : r.atoms) {
      if (z[a] != 7) continue;
      if (sig[a].counted() == 2) {
        setType(a, "NB");
        kind[static_cast<std::size_t>(a)] = 2;
        continue;
      }
      bool hydrogen = false;
      for (const BondEntry& e : bondEntries(table, a + 1))
        if (e.order != 0 && z[e.neighbour - 1] == 1) hydrogen = true;
      setType(a, hydrogen ? "NA" : "N*");
      kind[static_cast<std::size_t>(a)] = 1;
    }
    for (std::int32_t a : r.atoms) {
      if (z[a] != 6) continue;
      std::int32_t ringN = 0, besideNB = 0;
      bool hydrogen = false;
      for (const BondEntry& e : bondEntries(table, a + 1)) {
        if (e.order == 0) continue;
        const std::int32_t b = e.neighbour - 1;
        if (z[b] == 1) hydrogen = true;
        if (inRing(b) && z[b] == 7) {
          ++ringN;
          if (kind[static_cast<std::size_t>(b)] == 2) ++besideNB;
        }
      }
      if (ringN >= 2) setType(a, "CR");
      else if (ringCount[static_cast<std::size_t>(a)] > 1) setType(a, ringN ? "CN" : "CB");
      else if (hydrogen && ringN) setType(a, besideNB ? "CV" : "CW");
      else if (!hydrogen) setType(a, ringN ? "CC" : "C*");
    }
  }
}

}  // namespace

std::int32_t assignAmberTypes(MmffTypeTable& mmff, AmberTables& A, const std::int32_t* nAtomsIn,
                              const std::int32_t* z, BondTable* table, const std::uint32_t* keyFlags,
                              const double* coords, std::int32_t* atomType, char* atomTypeName,
                              double* atomChargeFF, MmCalcData* calc) {
  const std::int32_t nAtoms = *nAtomsIn;
  const std::uint32_t level = *keyFlags & 7u;
  const bool verbose = level >= 3, dump = level >= 6;
  MmffRuleTables& M = mmff.rules;
  std::vector<AtomSignature> sigStore;
  std::vector<double> zeros;
  if (const std::int32_t rc = makeSignatures(sigStore, nAtoms)) return rc;
  if (!coords) {
    try {
      zeros.assign(3 * static_cast<std::size_t>(nAtoms > 0 ? nAtoms : 1), 0.0);
    } catch (const std::bad_alloc&) {
      jobPrintf("Unable to allocate atoms list\n");
      return 12;
    }
    coords = zeros.data();
  }
  AtomSignature* sig = sigStore.data();
  const RuleStages stages = indexRuleStages(A.generalRules, kAmberRuleRows);
  for (std::int32_t i = 0; i < nAtoms; ++i) {
    atomType[i] = 0;
    atomChargeFF[i] = 0;
  }
  setMapSignatures(nAtoms, z, table, sig, dump, calc);
  joinBridgePartners(nAtoms, z, table, sig, calc, commonBridge);
  if (const std::int32_t rc = addLigandCentroids(calc, sig, nAtoms, table)) return rc;
  matchStagedBlocks(sig, nAtoms, A.generalRules, stages);
  for (std::int32_t i = 0; i < nAtoms; ++i) {
    if (sig[i].element() != 0) continue;
    const TypeRule* r = getTypeMatch(sig, M.LigMap.data(), 0, i);
    if (r) sig[i].rule = r;
  }
  const std::int32_t finalStart = stages.finalBlock >= 0 ? stages.finalBlock : A.builtInGeneral;
  for (int pass = 0; pass < 2; ++pass)
    for (std::int32_t i = 0; i < nAtoms; ++i) {
      AtomSignature& a = sig[i];
      if ((a.element() == 1 && a.counted() == 1) || a.nLigand() > 0) continue;
      if (!a.rule && a.w[SW_GEOMETRY] == 0) a.w[SW_GEOMETRY] = geometryCodeOf(sig, table, coords, i);
      const TypeRule* r = getTypeMatch(sig, A.generalRules.data(), finalStart, i);
      if (r && (!a.rule || r->priority >= a.rule->priority)) a.rule = r;
    }
  unifyAnionOxygens(sig, nAtoms, z, table, convTypeName2Num("O", A.dict.get()),
                    convTypeName2Num("O2", A.dict.get()));
  std::int32_t untyped = 0;
  auto giveX = [&](std::int32_t i) {
    AtomSignature& a = sig[i];
    if (a.w[SW_GEOMETRY] == 0) a.w[SW_GEOMETRY] = geometryCodeOf(sig, table, coords, i);
    const TypeRule* r = matchingXType(sig, a, M.xTypeMap.data(), M.numXtypes);
    if (!r) {
      std::int32_t type = 0;
      makeXtype(mmff, sig, i, coords, &r, &type, M.xTypeMap.data(), &M.numXtypes, kMaxXTypes);
    }
    a.rule = r;
  };
  for (std::int32_t i = 0; i < nAtoms; ++i) {
    AtomSignature& a = sig[i];
    if ((a.element() == 1 && a.counted() == 1) || a.rule) continue;
    if (a.element() == 0) continue;  // pseudo-atoms wait for the hint step
    ++untyped;
    giveX(i);
    if (verbose || ((level == 1 || level == 2) && !(*keyFlags & RUN_EXTENDTYPES)))
      jobPrintf("  Unknown atom type %s (%d).  Using X-type\n", atomLabel(calc, i), i + 1);
  }
  TypingRings found;
  if (const std::int32_t rc = findTypingRings(nAtoms, *keyFlags, table, z, calc, &found)) return rc;
  std::vector<MmRing>& rings = found.rings;
  const std::int32_t nRings = found.nRings;
  typeHydrogensByPartner(sig, nAtoms, {A.hydrogenRules, kAmberHRows}, verbose, calc);
  // Hints: a type number (-1001..-1999) or a named hint (-2000 and below).
  applyTypeHints(sig, nAtoms, calc, {A.generalRules, kAmberRuleRows}, {A.hydrogenRules, kAmberHRows}, 0);
  const std::int32_t printLevel = calc ? calc->verbosity : 0;
  for (std::int32_t i = 0; i < nAtoms; ++i) {
    if (sig[i].rule) continue;
    if (printLevel >= 3) jobPrintf("  Unknown atom #%d.  Creating x-type\n", i + 1);
    ++untyped;
    giveX(i);
  }
  std::memset(atomTypeName, 0, static_cast<std::size_t>(nAtoms) * 8);
  const TypeRule* xFirst = M.xTypeMap.data();
  const TypeRule* xEnd = xFirst + M.xTypeMap.size();
  for (std::int32_t i = 0; i < nAtoms; ++i) {
    const TypeRule* r = sig[i].rule;
    if (!r) continue;
    std::memcpy(atomTypeName + 8 * i, r->name, 8);
    // A made X type is no AMBER type: its number belongs to the MMFF94 numbering.
    atomType[i] = (r >= xFirst && r < xEnd) ? 0 : r->type;
  }
  typeFiveRings(nAtoms, z, table, rings, sig, atomType, atomTypeName, A.dict.get());
  if (printLevel >= 5) {
    jobPrintf("\nInitial atom typing\n");
    jobPrintf(" %3s   %4s  %6s  %3s\n", "#", "Name", "Type", "T#");
    for (std::int32_t i = 0; i < nAtoms; ++i)
      jobPrintf(" %3d ) %4s  %6.8s %3d\n", i + 1, atomLabel(calc, i), atomTypeName + 8 * i, atomType[i]);
  }
  if (calc) {
    calc->rings = rings;
    calc->nRings = nRings;
  }
  return untyped > 0 ? -untyped : 0;
}

}  // namespace qv::typing
