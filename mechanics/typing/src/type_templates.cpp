// Template lines and type-name tables. Every list a line fills is bounded by the rule's own
// partner slots: a line that asks for more is refused rather than written past them.
#include "qv/typing/type_templates.h"

#include "qv/common/messages.h"
#include "qv/typing/type_labels.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

using qv::common::jobPrintf;

namespace qv::typing {

namespace {

// readTemplate refuses a line with a longer word, so a word of 11 characters still passes and one
// of 12 returns 6.
constexpr std::size_t kMaxToken = 11;

// The first letter, in either case, picks the group; an empty name falls to group 4 because its
// first character is the terminator.
int groupOf(const char* name) {
  switch (std::toupper(static_cast<unsigned char>(name[0]))) {
    case 'H': return 0;
    case 'C': return 1;
    case 'O': return 2;
    case 'N': return 3;
    default: return 4;
  }
}

// Groups 0 to 3 imply their letter, so it is left out of the entry: "CR" is kept as "R" in group
// 1, while "XB" stays whole in group 4. Lookup and insertion must both go through here, or their
// names would not compare equal.
const char* storedPart(const char* name, int group) { return group < 4 && name[0] ? name + 1 : name; }

// Whole-word integer; false for anything else (also out of range).
bool wholeInteger(const char* word, long* out) {
  if (!*word) return false;
  // strtol sets errno on overflow but does not clear it on success, so an old error would
  // otherwise refuse a good word.
  errno = 0;
  char* end = nullptr;
  const long v = std::strtol(word, &end, 10);
  // The check on *end refuses trailing text such as "12a" and words without digits such as "-". On
  // failure *out keeps its old value.
  if (errno != 0 || *end != 0 || v < INT_MIN || v > INT_MAX) return false;
  *out = v;
  return true;
}

std::int32_t elementOf(const char* word) {
  if (std::strlen(word) > 2) return 0;
  for (std::int32_t z = 1; z <= 109; ++z)
    if (strcasecmp(word, typingElementSymbol(z)) == 0) return z;
  return 0;
}

// Takes the first number from nextFree on that has no full name, and registers name under it.
// Number 0 is skipped because a type of 0 marks a free table entry. Returns the number, or -1
// without a table, when the numbers run out or when addTypeSymbol refuses.
std::int32_t nextFreeType(const char* name, TypeNameTable* table) {
  if (!table) return -1;
  for (std::int32_t t = std::max(table->nextFree, 1); t < kTypeNumberLimit; ++t) {
    if (table->fullNames[t][0] != 0) continue;
    // Moves on before the name is added, so the next search starts past this number even if
    // addTypeSymbol refuses it.
    table->nextFree = t + 1;
    return addTypeSymbol(name, t, table);
  }
  jobPrintf("   Maximimum number of types allready found in\n");
  jobPrintf("   parameter file at '%s' (%d)\n", table->fileName, table->lineNumber);
  return -1;
}

std::vector<std::string> tokens(const char* line) {
  std::vector<std::string> out;
  const char* p = line;
  while (*p && *p != '\n') {
    while (*p == ' ' || *p == '\t' || *p == ',' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    // A '#' ends the line where a word would start; inside a word it is an ordinary character. "CR
    // 1,1 1 # note" gives the four words CR, 1, 1, 1, and repeated commas produce no empty word.
    if (!*p || *p == '\n' || *p == '#') break;
    const char* start = p;
    while (*p && *p != '\n' && *p != ' ' && *p != '\t' && *p != ',' && *p != '\r' && *p != '\f' && *p != '\v') ++p;
    out.emplace_back(start, static_cast<std::size_t>(p - start));
  }
  return out;
}

std::string lineText(const char* line) {
  std::string s(line);
  while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
  return s;
}

}  // namespace

// Looks the name up in its group and returns the type number, or -999 for a null, empty or unknown
// name. The first letter of H, C, O and N names matches in either case, the rest must match
// exactly.
std::int32_t convTypeName2Num(const char* name, const TypeNameTable* table) {
  if (!table || !name || !*name) return -999;
  const int g = groupOf(name);
  const char* part = storedPart(name, g);
  if (std::strlen(part) >= 8) return -999;  // a stored part that fills its field has no end to compare to
  for (const TypeNameTable::Entry& e : table->groups[g]) {
    if (e.type == 0) continue;
    // An entry that fills all eight bytes has no terminator, so strnlen has to rule it out before
    // strcmp may read it.
    if (strnlen(e.name, 8) < 8 && std::strcmp(e.name, part) == 0) return e.type;
  }
  return -999;
}

std::string getTypeStr(std::int32_t type, const TypeNameTable* dict) {
  if (dict && type >= 0 && type < kTypeNumberLimit && dict->fullNames[type][0] != 0)
    return std::string(dict->fullNames[type], strnlen(dict->fullNames[type], 8));
  return std::to_string(type);
}

// Records the name twice: shortened in its group for lookup by name, and whole in fullNames for
// lookup by number. Adding the same pair again returns the type without a second entry; a
// different name for that type in the same group is refused with -1.
std::int32_t addTypeSymbol(const char* name, std::int32_t type, TypeNameTable* table) {
  if (!table || !name || !*name || type < 1 || type >= kTypeNumberLimit) return -1;
  const int g = groupOf(name);
  const char* part = storedPart(name, g);
  for (const TypeNameTable::Entry& e : table->groups[g]) {
    if (e.type != type) continue;
    if (std::strncmp(e.name, part, 8) == 0) return type;
    const std::string stored(e.name, strnlen(e.name, 8));
    // The group letter was dropped on storing, so the message puts it back: group 1 and "R" print
    // as "CR".
    jobPrintf("   Atom type '%s%s' and '%s' have some type # (%d)\n", g < 4 ? std::string(1, "HCON"[g]).c_str() : "",
              stored.c_str(), name, type);
    return -1;
  }
  for (TypeNameTable::Entry& e : table->groups[g]) {
    if (e.type != 0) continue;
    e.type = type;
    std::memset(e.name, 0, sizeof e.name);
    std::memcpy(e.name, part, strnlen(part, 8));
    std::memset(table->fullNames[type], 0, 8);
    // An eight-character name is copied without a terminator, which is why getTypeStr bounds its
    // read with strnlen.
    std::memcpy(table->fullNames[type], name, strnlen(name, 8));
    return type;
  }
  jobPrintf("   Too many atom types allready found in\n");
  jobPrintf("   parameter file at '%s' (%d)\n", table->fileName, table->lineNumber);
  return -1;
}

// Turns a word into a pattern code. A nonzero integer stands for itself. With a table, other words
// are looked up as type names and give the negated type, or 999 when unknown; element symbols and
// keywords are tried without a table, where 0 means unknown.
std::int32_t getPatNum(const char* word, const TypeNameTable* table) {
  if (!word || !*word) return 0;
  long v = 0;
  if (wholeInteger(word, &v) && v != 0) return static_cast<std::int32_t>(v);
  if (table) {
    const std::int32_t t = convTypeName2Num(word, table);
    return t == -999 ? 999 : -t;
  }
  if (const std::int32_t z = elementOf(word)) return z;
  if (strcasecmp(word, "NONH") == 0) return kCodeNonH;
  if (strcasecmp(word, "METAL") == 0) return kCodeMetal;
  if (strcasecmp(word, "LIGAND") == 0) return kCodeLigand;
  if (strcasecmp(word, "MMFFA") == 0) return kCodeMmffa;
  return 0;
}

// Parses the name, type, element and counted number, then the partner lists and ligand codes.
// Returns 6 for a refused line, and 0 otherwise, which includes a blank or comment line that
// leaves the rule at its defaults.
std::int32_t readTemplate(const char* line, TypeRule* rule, TypeNameTable* table) {
  *rule = TypeRule{};
  const std::string text = lineText(line);
  std::vector<std::string> tok = tokens(line);
  for (const std::string& t : tok)
    if (t.size() > kMaxToken) {
      jobPrintf("Bad token '%s' in parameter file\n>> %s\n", t.c_str(), text.c_str());
      return 6;
    }
  if (tok.empty()) return 0;
  long counted = 0;
  if (tok.size() < 4 || !wholeInteger(tok[3].c_str(), &counted)) {
    jobPrintf("cannot parse template in template\n>> %s\n", text.c_str());
    return 6;
  }
  if (tok.size() > 4 + 18) tok.resize(4 + 18);
  std::memcpy(rule->name, tok[0].data(), std::min<std::size_t>(8, tok[0].size()));
  rule->pattern[SW_COUNTED] = static_cast<std::int32_t>(counted);
  // Geometry words such as "x3" are taken off the end before the lists are read, since a list
  // would try to parse them as counts or codes. With several of them the leftmost wins, being read
  // last.
  while (tok.size() > 4 && (tok.back()[0] == 'x' || tok.back()[0] == 'X')) {
    long code = 0;
    rule->pattern[SW_GEOMETRY] = wholeInteger(tok.back().c_str() + 1, &code) ? static_cast<std::int32_t>(code) : 0;
    tok.pop_back();
  }

  const char* typeWord = tok[1].c_str();
  if (*typeWord == '-') {
    ++typeWord;
    rule->priority = -1;
  }
  std::int32_t type = 0;
  if (std::isdigit(static_cast<unsigned char>(*typeWord))) {
    long v = 0;
    if (!wholeInteger(typeWord, &v) || v >= kTypeNumberLimit) {
      jobPrintf("Type number '%d' is too large. Max is %d\n>>%s\n", static_cast<int>(std::atol(typeWord)),
                kTypeNumberLimit, text.c_str());
      return 6;
    }
    type = static_cast<std::int32_t>(v);
    // A number that has no name yet takes this rule's name; a number already named keeps its first
    // one.
    if (table && type > 0 && table->fullNames[type][0] == 0 && addTypeSymbol(tok[0].c_str(), type, table) < 0) return 6;
  } else {
    const std::int32_t r = getPatNum(typeWord, table);
    if (r > 0) {
      jobPrintf("Expected type a type name in template, but found '%s'\n>>  %s\n", tok[1].c_str(), text.c_str());
      return 6;
    }
    if (r < 0) {
      type = -r;
    } else {
      // With a table this is reached by a lone "-", whose type word is empty once the sign is
      // removed. The rule then gets the next free number. Without a table nextFreeType returns -1
      // and the line is refused.
      type = nextFreeType(tok[0].c_str(), table);
      if (type < 0) return 6;
    }
  }
  // A type taken from a word has not met the limit above, because getPatNum passes a nonzero
  // integer through whatever its size.
  if (type >= kTypeNumberLimit) {
    jobPrintf("Type number '%d' is too large. Max is %d\n>>%s\n", type, kTypeNumberLimit, text.c_str());
    return 6;
  }
  rule->type = type;
  rule->pattern[SW_ELEMENT] = getPatNum(tok[2].c_str(), table);

  // Partner lists: single, double, triple, quadruple, aromatic, each a count and its codes.
  static constexpr int kCountWord[5] = {SW_NSINGLE, SW_NDOUBLE, SW_NTRIPLE, SW_NQUAD, SW_NAROM};
  static constexpr int kRoom[5] = {9, 4, 2, 9, 4};
  std::size_t next = 4;
  for (int list = 0; list < 5 && next < tok.size(); ++list) {
    long count = 0;
    if (!wholeInteger(tok[next].c_str(), &count)) {
      jobPrintf("cannot parse template in template\n>> %s\n", text.c_str());
      return 6;
    }
    ++next;
    // The single-bond count may be negative: "-2 6 8" stores -2 and still reads the two codes. In
    // the other lists a negative count is stored but reads no codes.
    const long wanted = list == 0 ? std::labs(count) : std::max(0L, count);
    if (wanted > kRoom[list]) {
      jobPrintf("Too many partners in template (%ld, at most %d)\n>> %s\n", count, kRoom[list], text.c_str());
      return 6;
    }
    rule->pattern[kCountWord[list]] = static_cast<std::int32_t>(count);
    for (long k = 0; k < wanted && next < tok.size(); ++k) {
      const std::int32_t code = getPatNum(tok[next++].c_str(), table);
      // The unknown word is already consumed, so the next list's count comes from the word after
      // it.
      if (code == 0) break;  // an unknown word ends its list
      rule->pattern[kCountWord[list] + 1 + k] = code;
    }
  }
  if (next < tok.size()) {
    long ligands = 0;
    if (!wholeInteger(tok[next].c_str(), &ligands)) {
      jobPrintf("cannot parse template in template\n>> %s\n", text.c_str());
      return 6;
    }
    ++next;
    rule->pattern[SW_NLIGAND] = static_cast<std::int32_t>(ligands);
    if (ligands != 0 && next < tok.size()) {
      // Ligand codes are written into the quadruple-bond slots, so a rule cannot hold both.
      if (rule->pattern[SW_NQUAD] != 0) {
        jobPrintf("  Type may not have quad-bonds && ligand bonds\n>> %s\n", text.c_str());
        return 6;
      }
      // SW_NLIGAND keeps the count as written, while at most nine codes are stored; a negative
      // count reads none.
      for (int k = 0; k < kRoom[3] && k < ligands && next < tok.size(); ++k) {
        const std::int32_t code = getPatNum(tok[next++].c_str(), table);
        if (code == 0) break;
        rule->pattern[SW_QUAD + k] = code;
      }
    }
  }
  return 0;
}

}  // namespace qv::typing
