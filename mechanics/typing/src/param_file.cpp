// Section index of the MMFF94 parameter file, its type sections and the X-type builder.
#include "qv/typing/param_file.h"

#include "qv/common/logical_files.h"
#include "qv/common/messages.h"
#include "qv/mm/x_defaults.h"
#include "qv/typing/rule_tables.h"
#include "qv/typing/type_labels.h"

#include <strings.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

using qv::common::jobPrintf;
using qv::common::logicalFilePath;
using qv::mm::genericVdw;

namespace qv::typing {

namespace {

const char* const kSectionNames[kSectionKinds] = {"SYMB", "HDEF", "AROM", "DEF", "PROP", "BOND", "BNDK", "ANG",
                                                  "STBN", "DFSB", "OOP",  "TOR",  "VDW", "CHG",  "PBCI", ""};

std::int32_t findEnd(const TypeRule* table, std::int32_t rows) {
  for (std::int32_t i = 0; i < rows; ++i)
    if (table[i].pattern[SW_ELEMENT] == kRowTableEnd) return i;
  return rows - 1;
}

void raiseLast(MmffTypeTable& table, std::int32_t type) {
  if (type > table.lastType) table.lastType = type;
}

// Words of a line, blank separated.
std::vector<std::string> words(const char* line) {
  std::vector<std::string> out;
  const char* p = line;
  while (*p) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    if (!*p) break;
    const char* s = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') ++p;
    out.emplace_back(s, static_cast<std::size_t>(p - s));
  }
  return out;
}

bool asInt(const std::string& w, long* v) {
  char* end = nullptr;
  *v = std::strtol(w.c_str(), &end, 0);
  return end != w.c_str() && *end == 0;
}

bool asReal(const std::string& w, double* v) {
  char* end = nullptr;
  *v = std::strtod(w.c_str(), &end);
  return end != w.c_str() && *end == 0;
}

// A SYMB or HDEF rule line into rule; 0 or 6.
std::int32_t ruleLine(MmffTypeTable& table, const char* line, TypeRule* rule) {
  *rule = TypeRule{};
  const char* p = line;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p == 0 || *p == '\n' || *p == '#') return 0;
  const std::vector<std::string> w = words(p);
  std::memcpy(rule->name, w[0].data(), w[0].size() < 8 ? w[0].size() : 8);
  std::vector<long> ints;
  std::size_t k = 1;
  for (; k < w.size(); ++k) {
    if (w[k][0] == 'x' && std::atoi(w[k].c_str() + 1) != 0) {
      rule->pattern[SW_GEOMETRY] = std::atoi(w[k].c_str() + 1);
      break;
    }
    long v;
    if (!asInt(w[k], &v)) break;
    ints.push_back(v);
  }
  if (ints.size() < 3) {
    jobPrintf("cannot parse template in template\n>> %s\n", line);
    return 6;
  }
  long type = ints[0];
  if (type < 0) {
    rule->priority = -1;
    type = -type;
  }
  if (type > 299) {
    jobPrintf("Type number '%d' is too large. Max is %d\n>>%s\n", static_cast<int>(type), kMaxMerckTypes, line);
    return 6;
  }
  rule->type = static_cast<std::int32_t>(type);
  rule->pattern[SW_ELEMENT] = static_cast<std::int32_t>(ints[1]);
  rule->pattern[SW_COUNTED] = static_cast<std::int32_t>(ints[2]);
  static constexpr int groups[6][2] = {{SW_NSINGLE, 9}, {SW_NDOUBLE, 4}, {SW_NTRIPLE, 2},
                                       {SW_NQUAD, 9},   {SW_NAROM, 4},   {SW_NLIGAND, 9}};
  std::size_t at = 3;
  for (const auto& g : groups) {
    if (at >= ints.size()) break;
    const long count = ints[at++];
    rule->pattern[g[0]] = static_cast<std::int32_t>(count);
    const int codeBase = g[0] == SW_NLIGAND ? SW_QUAD : g[0] + 1;
    const long want = std::labs(count) < g[1] ? std::labs(count) : g[1];
    for (long c = 0; c < want && at < ints.size(); ++c) {
      const long code = ints[at++];
      if (code == 0) break;
      rule->pattern[codeBase + c] = static_cast<std::int32_t>(code);
    }
  }
  if (rule->pattern[SW_NLIGAND] != 0 && rule->pattern[SW_NQUAD] != 0) {
    jobPrintf("  Type may not have quad-bonds && ligand bonds\n>> %s\n", line);
    return 6;
  }
  TypeProps& row = table.props[static_cast<std::size_t>(rule->type)];
  if (row.atomicNumber == 0) row.atomicNumber = rule->pattern[SW_ELEMENT];
  return 0;
}

bool typeTooLarge(long type, const char* line) {
  if (type < 299 && type >= 0) return false;
  jobPrintf("Type number '%d' is too large.  Max is %d\n>>%s\n", static_cast<int>(type), kMaxMerckTypes, line);
  return true;
}

std::int32_t defLine(MmffTypeTable& table, const char* line) {
  const std::vector<std::string> w = words(line);
  long v[5];
  bool ok = w.size() >= 6;
  for (int i = 0; ok && i < 5; ++i) ok = asInt(w[static_cast<std::size_t>(i) + 1], &v[i]);
  if (!ok) {
    jobPrintf("cannot parse template in DEF section\n>> %s\n", line);
    return 6;
  }
  if (typeTooLarge(v[0], line)) return 6;
  raiseLast(table, static_cast<std::int32_t>(v[0]));
  for (int i = 0; i < 4; ++i)
    table.props[static_cast<std::size_t>(v[0])].eq[i] = static_cast<std::int32_t>(v[i + 1]);
  return 0;
}

std::int32_t propLine(MmffTypeTable& table, const char* line) {
  const std::vector<std::string> w = words(line);
  long v[9];
  bool ok = w.size() >= 9;
  for (int i = 0; ok && i < 9; ++i) ok = asInt(w[static_cast<std::size_t>(i)], &v[i]);
  if (!ok) {
    jobPrintf("cannot parse template PROP section\n>> %s\n", line);
    return 6;
  }
  if (typeTooLarge(v[0], line)) return 6;
  raiseLast(table, static_cast<std::int32_t>(v[0]));
  TypeProps& r = table.props[static_cast<std::size_t>(v[0])];
  r.atomicNumber = static_cast<std::int32_t>(v[1]);
  r.crd = static_cast<std::int32_t>(v[2]);
  r.val = static_cast<std::int32_t>(v[3]);
  r.pilp = static_cast<std::int32_t>(v[4]);
  r.mltb = static_cast<std::int32_t>(v[5]);
  r.arom = static_cast<std::int32_t>(v[6]);
  r.linear = static_cast<std::int32_t>(v[7]);
  r.sbmb = static_cast<std::int32_t>(v[8]);
  r.chargeCode = 0;
  r.xValue = 0;
  r.formalCharge = 0;
  std::size_t k = 9;
  auto comment = [&](std::size_t i) { return i >= w.size() || w[i][0] == '!' || w[i][0] == '#'; };
  if (comment(k)) return 0;
  const std::string& code = w[k];
  if (code.size() == 1) {
    switch (code[0]) {
      case '*': r.chargeCode = -33; ++k; break;
      case '+': r.chargeCode = 1; ++k; break;
      case '-': r.chargeCode = -1; ++k; break;
      default:
        if (code[0] >= '0' && code[0] <= '9') {
          ++k;  // a plain code 0
        } else {
          jobPrintf("cannot parse charge dative bond '%c' in PROP section\n>> %s\n", code[0], line);
          ++k;
        }
    }
  }
  if (comment(k)) return 0;
  double q;
  if (!asReal(w[k], &q)) {
    jobPrintf("cannot parse charge in PROP section\n>> %s\n", line);
    return 0;
  }
  r.formalCharge = q;
  ++k;
  if (k < w.size() && w[k][0] == 'x') r.xValue = std::atoi(w[k].c_str() + 1);
  return 0;
}

std::int32_t vdwLine(MmffTypeTable& table, const char* line) {
  const std::vector<std::string> w = words(line);
  long t;
  double v[4];
  bool ok = w.size() >= 5 && asInt(w[0], &t);
  for (int i = 0; ok && i < 4; ++i) ok = asReal(w[static_cast<std::size_t>(i) + 1], &v[i]);
  if (!ok) {
    jobPrintf("cannot parse template in VDW section\n>> %s\n", line);
    return 6;
  }
  if (typeTooLarge(t, line)) return 6;
  raiseLast(table, static_cast<std::int32_t>(t));
  TypeProps& r = table.props[static_cast<std::size_t>(t)];
  r.alpha = v[0];
  r.N = v[1];
  r.A = v[2];
  r.G = v[3];
  r.donorAcceptor = w.size() > 5 ? w[5][0] : 0;
  return 0;
}

std::int32_t pbciLine(MmffTypeTable& table, const char* line) {
  const std::vector<std::string> w = words(line);
  long ignored, t;
  double p, f;
  if (!(w.size() >= 4 && asInt(w[0], &ignored) && asInt(w[1], &t) && asReal(w[2], &p) && asReal(w[3], &f))) {
    jobPrintf("cannot parse template in PBCI section\n>> %s\n", line);
    return 6;
  }
  if (typeTooLarge(t, line)) return 6;
  raiseLast(table, static_cast<std::int32_t>(t));
  table.props[static_cast<std::size_t>(t)].pbci = p;
  table.props[static_cast<std::size_t>(t)].fcadj = f;
  return 0;
}

}  // namespace

char* readParamLine(char* buffer, int length, std::FILE* file) {
  int n = 0;
  int c = 0;
  bool any = false;
  // One reader at a time (the fill lock): no stream lock per character.
  while (n < length - 2 && (c = getc_unlocked(file)) != EOF) {
    any = true;
    if (c == '\n' || c == '\f') break;
    if (c == '\r') {
      const int d = getc_unlocked(file);
      if (d != '\n' && d != EOF) std::ungetc(d, file);
      break;
    }
    buffer[n++] = static_cast<char>(c);
  }
  if (!any) {
    buffer[0] = 0;
    return nullptr;
  }
  if (n < length - 2) buffer[n++] = '\n';
  buffer[n] = 0;
  return buffer;
}

char* readParamLine(char* buffer, int length, ParamCursor& in) {
  if (!in.text) {
    buffer[0] = 0;
    return nullptr;
  }
  const std::string& t = *in.text;
  if (in.at >= t.size() || length <= 2) {
    buffer[0] = 0;
    return nullptr;
  }
  // Pointers rather than indexing: the type pass runs over every line of the file.
  const char* p = t.data() + in.at;
  const char* limit = p + std::min<std::size_t>(t.size() - in.at, static_cast<std::size_t>(length - 2));
  const char* q = p;
  while (q < limit && *q != '\n' && *q != '\f' && *q != '\r') ++q;
  const int n = static_cast<int>(q - p);
  std::memcpy(buffer, p, static_cast<std::size_t>(n));
  in.at += static_cast<std::size_t>(n);
  int end = n;
  if (q < limit) {  // a line end within the cap is taken with the line
    ++in.at;
    if (*q == '\r' && in.at < t.size() && t[in.at] == '\n') ++in.at;
  }
  if (end < length - 2) buffer[end++] = '\n';
  buffer[end] = 0;
  return buffer;
}

ParamCursor sectionStart(const ParamFile& file, int kind, int s) {
  return {file.text.get(), static_cast<std::size_t>(file.positions[kind][s])};
}

std::shared_ptr<const std::string> readWholeStream(std::FILE* in) {
  if (!in) return nullptr;
  auto text = std::make_shared<std::string>();
  char chunk[65536];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) text->append(chunk, got);
  if (std::ferror(in)) return nullptr;
  return text;
}

int scanNumbers(const char* line, std::int32_t* ints, int nInts, double* reals, int nReals, const char** end) {
  const char* p = line;
  int got = 0;
  // The C locale's blanks, without a library call per character (the program sets no locale).
  auto blank = [](char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
  auto field = [&](auto convert) {
    while (blank(*p)) ++p;
    if (*p == 0) return got == 0 ? -1 : 0;
    char* stop = nullptr;
    convert(p, &stop);
    if (stop == p) return 0;
    p = stop;
    ++got;
    return 1;
  };
  // from_chars reads plain decimal fields several times faster than strtol/strtod and gives the
  // same values; a sign, a hexadecimal form or a value out of range goes to strtol/strtod.
  const char* const lineEnd = line + std::strlen(line);
  auto plain = [](const char* q) { return *q != '+' && !(q[0] == '0' && (q[1] == 'x' || q[1] == 'X')); };
  int rc = 1;
  for (int k = 0; k < nInts && rc > 0; ++k)
    rc = field([&](const char* q, char** stop) {
      std::int32_t v = 0;
      const auto r = std::from_chars(q, lineEnd, v);
      if (plain(q) && r.ec == std::errc{}) {
        ints[k] = v;
        *stop = const_cast<char*>(r.ptr);
      } else {
        ints[k] = static_cast<std::int32_t>(std::strtol(q, stop, 10));
      }
    });
  for (int k = 0; k < nReals && rc > 0; ++k)
    rc = field([&](const char* q, char** stop) {
      double v = 0;
      const auto r = std::from_chars(q, lineEnd, v);
      if (plain(q) && r.ec == std::errc{}) {
        reals[k] = v;
        *stop = const_cast<char*>(r.ptr);
      } else {
        reals[k] = std::strtod(q, stop);
      }
    });
  if (end) *end = p;
  return rc < 0 ? -1 : got;
}

void resetMerckTypes(MmffTypeTable& table) {
  for (TypeProps& r : table.props) r = TypeProps{};
  table.lastType = 0;
  table.lastTypeInFile = 0;
  MmffRuleTables& t = table.rules;
  if (t.firstFileRule >= 0)
    t.genTypeMap[static_cast<std::size_t>(t.firstFileRule)].pattern[SW_ELEMENT] = kRowTableEnd;
  if (t.firstFileHRule >= 0)
    t.hTypeMap[static_cast<std::size_t>(t.firstFileHRule)].pattern[SW_ELEMENT] = kRowTableEnd;
  t.numXtypes = 0;
  t.xTypeMap[0].pattern[SW_ELEMENT] = kRowTableEnd;
}

std::int32_t readMmffTypeSectionsFrom(MmffTypeTable& table, std::FILE* stream, TypeRule* general,
                                      TypeRule* hydrogen, std::uint32_t keyFlags, std::uint32_t optFlags,
                                      std::int32_t postSolvent) {
  ParamFile* file = &table.file;
  const std::int32_t state = file->loadState;
  *file = ParamFile{};
  file->loadState = state;
  file->text = readWholeStream(stream);
  if (!file->text) {
    jobPrintf("Error reading MMFF94 parameter file\n");
    return 6;
  }
  ParamCursor in{file->text.get(), 0};
  std::int32_t method = static_cast<std::int32_t>(optFlags & 7u);
  if (method == 0) method = postSolvent;
  const char* solvent = nullptr;
  switch (method) {
    case 0: solvent = "SASA_XX"; break;
    case 1: solvent = "SASA_FG"; break;
    case 2:
    case 3: solvent = "SASA_CT"; break;
    default: jobPrintf("Unknown solvent method %d\n", method); return 1;
  }
  MmffRuleTables& rules = table.rules;
  if (rules.firstFileRule < 0) rules.firstFileRule = findEnd(general, kRuleTableRows);
  if (rules.firstFileHRule < 0) rules.firstFileHRule = findEnd(hydrogen, kHydrogenRuleRows);
  std::int32_t nextGeneral = rules.firstFileRule, nextHydrogen = rules.firstFileHRule;
  const std::uint32_t level = keyFlags & 7u;
  char line[132];
  std::int32_t kind = 0;
  while (readParamLine(line, sizeof line, in)) {
    const char c = line[0];
    if (c == 0 || c == '\n' || c == '#' || c == '*') continue;
    if (c == '$') {
      if (strncasecmp(line, "$BEGIN", 6) == 0) {
        const std::vector<std::string> w = words(line);
        const std::string name = w.size() > 1 ? w[1] : std::string();
        kind = 0;
        for (int k = 0; k < kSectionKinds - 1; ++k)
          if (strcasecmp(name.c_str(), kSectionNames[k]) == 0) kind = k + 1;
        if (kind == 0 && strcasecmp(name.c_str(), solvent) == 0) kind = SEC_SOLVENT;
        if (kind == 0) {
          if (level > 4 && strncasecmp(name.c_str(), "SASA_", 5) != 0)
            jobPrintf("unexpected section '%s' in params.MERK\n", name.c_str());
          kind = -1;  // skipped
          continue;
        }
        if (file->sectionCount[kind] >= kSectionsPerKind) {
          jobPrintf("Too many (%d) seperate '%s' sections\n", kSectionsPerKind, name.c_str());
        } else {
          file->positions[kind][file->sectionCount[kind]++] = static_cast<long>(in.at);
        }
      } else if (strncasecmp(line, "$END", 4) == 0) {
        kind = 0;
      } else if (strncasecmp(line, "$EXTEND", 7) == 0) {
        if (!(keyFlags & 0x800000u)) return 0;
      }
      continue;
    }
    if (kind < 0) continue;
    file->lineCount[kind] += 1;
    std::int32_t rc = 0;
    switch (kind) {
      case SEC_SYMB:
        if (nextGeneral >= 399) {
          jobPrintf("Too many general atomic types (%d)\n", kRuleTableRows);
          jobPrintf(">> %s\n", line);
          return 6;
        }
        general[nextGeneral + 1] = TypeRule{};
        general[nextGeneral + 1].pattern[SW_ELEMENT] = kRowTableEnd;
        rc = ruleLine(table, line, &general[nextGeneral]);
        ++nextGeneral;
        break;
      case SEC_HDEF:
        if (nextHydrogen >= 49) {
          jobPrintf("Too many general hydrogen types (%d)\n", kHydrogenRuleRows);
          jobPrintf(">> %s\n", line);
          return 6;
        }
        hydrogen[nextHydrogen + 1] = TypeRule{};
        hydrogen[nextHydrogen + 1].pattern[SW_ELEMENT] = kRowTableEnd;
        rc = ruleLine(table, line, &hydrogen[nextHydrogen]);
        ++nextHydrogen;
        break;
      case SEC_DEF: rc = defLine(table, line); break;
      case SEC_PROP: rc = propLine(table, line); break;
      case SEC_VDW: rc = vdwLine(table, line); break;
      case SEC_PBCI: rc = pbciLine(table, line); break;
      default: break;
    }
    if (rc) return rc;
  }
  table.lastTypeInFile = table.lastType;
  return 0;
}

std::int32_t readMmffTypeSections(MmffTypeTable& table, TypeRule* general, TypeRule* hydrogen,
                                  std::uint32_t keyFlags, std::uint32_t optFlags, std::int32_t postSolvent) {
  std::int32_t method = static_cast<std::int32_t>(optFlags & 7u);
  if (method == 0) method = postSolvent;
  if (method < 0 || method > 3) {
    jobPrintf("Unknown solvent method %d\n", method);
    return 1;
  }
  char path[2048] = {};
  std::int32_t length = 0;
  logicalFilePath("MMFF94", path, &length, 0, 0);
  std::FILE* in = std::fopen(path, "rb");
  if (!in) {
    const int e = errno;
    jobPrintf(" Error opening parameter file '%s' (%d) '%s'\n", path, e, std::strerror(e));
  } else if ((keyFlags & 7u) > 5) {
    jobPrintf("  Reading '%s' for MMFF94 parameters\n", path);
  }
  if (!in) {
    jobPrintf("Error opening MMFF94 parameter file\n");
    return 6;
  }
  const std::int32_t rc =
      readMmffTypeSectionsFrom(table, in, general, hydrogen, keyFlags, optFlags, postSolvent);
  std::fclose(in);
  return rc;
}

void makeXtype(MmffTypeTable& table, AtomSignature* sig, std::int32_t atom, const double* coords,
               const TypeRule** outRule, std::int32_t* outType, TypeRule* xRules, std::int32_t* xCount,
               std::int32_t maxX) {
  AtomSignature& a = sig[atom];
  if (table.lastType > 300 || *xCount >= maxX) {
    jobPrintf("WARNING: Maximum number of Forcefield types have been used\n");
    jobPrintf("         %d maximum types, %d maximum x-types\n", kMaxMerckTypes, maxX);
    *outRule = nullptr;
    *outType = table.lastType;
    a.rule = nullptr;
    return;
  }
  TypeRule& r = xRules[*xCount];
  xRules[*xCount + 1] = TypeRule{};
  xRules[*xCount + 1].pattern[SW_ELEMENT] = kRowTableEnd;
  const std::int32_t type = table.lastType == 0 ? 101 : table.lastType + 1;
  table.lastType = type;
  r = TypeRule{};
  r.type = type;
  std::memcpy(r.pattern, a.w, sizeof r.pattern);
  double vectors[3 * 40];
  std::int32_t nv = 0;
  std::int32_t orderSum = 0, mltb = 0;
  const double* x = coords + 3 * atom;
  auto take = [&](int countWord, int first, int order) {
    const std::int32_t n = a.w[countWord];
    for (std::int32_t k = 0; k < n; ++k) {
      const std::int32_t p = a.w[first + k];
      r.pattern[first + k] = sig[p - 1].element();
      if (nv < 40) {
        for (int c = 0; c < 3; ++c) vectors[3 * nv + c] = coords[3 * (p - 1) + c] - x[c];
        ++nv;
      }
      orderSum += order;
    }
    if (n > 0 && order >= 2) mltb = order;
  };
  take(SW_NSINGLE, SW_SINGLE, 1);
  take(SW_NDOUBLE, SW_DOUBLE, 2);
  take(SW_NTRIPLE, SW_TRIPLE, 3);
  if (a.nQuad() > 0) take(SW_NQUAD, SW_QUAD, 4);
  else if (a.nLigand() > 0) take(SW_NLIGAND, SW_QUAD, 0);
  if (a.nArom() > 0) {
    take(SW_NAROM, SW_AROM, 0);
    orderSum += a.nArom() / 2;
    mltb = 2;
  }
  const std::int32_t code = geometryHint(nv, vectors);
  r.pattern[SW_GEOMETRY] = code;
  char label[16] = {};
  if (code == 7 && a.element() == 0) std::strcpy(label, "Lig_");
  else
    xTypeName(code, a.element(), label);
  std::memcpy(r.name, label, 8);
  TypeProps& p = table.props[static_cast<std::size_t>(type)];
  p = TypeProps{};
  p.eq[0] = p.eq[1] = p.eq[2] = type;
  p.atomicNumber = a.element();
  p.crd = a.counted();
  p.val = orderSum;
  p.mltb = mltb;
  p.arom = a.nArom() > 0;
  p.linear = code == 2;
  p.sbmb = (a.nSingle() > 0 && (a.nDouble() > 0 || a.nTriple() > 0 || a.nQuad() > 0 || a.nArom() > 0));
  p.chargeCode = a.nLigand() > 0 ? 1 : 0;
  double R = 0, eps = 0;
  const std::int32_t z = a.element(), cls = 0;
  genericVdw(&z, &z, &cls, &cls, &R, &eps);
  p.alpha = 1.0;
  p.N = 2.5;
  p.A = R;
  p.G = std::sqrt(2 * eps * std::pow(R, 6) * std::sqrt(1 / p.N) / 181.16);
  p.donorAcceptor = '-';
  p.xValue = code;
  a.rule = &r;
  *outRule = &r;
  *outType = type;
  *xCount += 1;
}

}  // namespace qv::typing
