// Reads the rule notation into TypeRule rows and builds the built-in tables once.
#include "qv/typing/rule_tables.h"

#include "qv/chem/elements.h"
#include "rule_tables_text.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

using qv::chem::atomName2Num;

namespace qv::typing {

namespace {

// The symbol's element code: "any" is 0, -1 when unknown.
std::int32_t elementOf(std::string_view symbol) {
  if (symbol == "any") return 0;
  if (symbol.empty() || symbol.size() > 2) return -1;  // no symbol has more than two letters
  // The tables name a dozen elements thousands of times: the last ones looked up are kept.
  struct Seen {
    char text[3];
    std::int32_t z;
  };
  static thread_local Seen seen[16] = {};
  static thread_local std::size_t next = 0;
  char text[3] = {};
  symbol.copy(text, symbol.size());
  for (const Seen& s : seen)
    if (s.text[0] == text[0] && s.text[1] == text[1] && s.text[0] != 0) return s.z;
  const int z = atomName2Num(text);
  const std::int32_t code = z > 0 ? z : -1;
  seen[next] = {{text[0], text[1], 0}, code};
  next = (next + 1) % std::size(seen);
  return code;
}

}  // namespace

std::int32_t notationElement(const std::string& symbol) { return elementOf(symbol); }

namespace {

[[noreturn]] void bad(std::string_view row, const char* why) {
  throw std::invalid_argument("rule row '" + std::string(row) + "': " + why);
}

// The notation is ASCII: the blanks isspace takes, without a library call per character.
bool space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// atoi of the piece of text alone.
std::int32_t number(std::string_view t) {
  std::size_t i = 0;
  while (i < t.size() && space(t[i])) ++i;
  bool minus = false;
  if (i < t.size() && (t[i] == '-' || t[i] == '+')) minus = t[i++] == '-';
  std::int32_t v = 0;
  for (; i < t.size() && t[i] >= '0' && t[i] <= '9'; ++i) v = 10 * v + (t[i] - '0');
  return minus ? -v : v;
}

bool startsWith(std::string_view t, std::string_view prefix) { return t.substr(0, prefix.size()) == prefix; }

// Calls take(piece) for each piece of text between separators, empty ones included; sep 0: for
// each run of non-blanks. The notation is read in place: the tables are parsed at every start.
template <typename F>
void eachPiece(std::string_view text, char sep, F take) {
  std::size_t at = 0;
  if (sep == 0) {
    while (true) {
      while (at < text.size() && space(text[at])) ++at;
      if (at == text.size()) return;
      std::size_t end = at;
      while (end < text.size() && !space(text[end])) ++end;
      take(text.substr(at, end - at));
      at = end;
    }
  }
  while (at <= text.size()) {
    const std::size_t end = std::min(text.find(sep, at), text.size());
    take(text.substr(at, end - at));
    at = end + 1;
  }
}

std::int32_t partnerCode(std::string_view row, std::string_view code) {
  if (code == "NONH") return kCodeNonH;
  if (code == "METAL") return kCodeMetal;
  if (code == "MMFFA") return kCodeMmffa;
  if (code == "LIGAND") return kCodeLigand;
  if (code == "EWG") return kCodeOFSCl;
  if (!code.empty() && code[0] == '^') return -number(code.substr(1));
  const std::int32_t z = elementOf(code);
  if (z <= 0) bad(row, "unknown partner code");
  return z;
}

// "s2(^56,N)": count word and up to `room` partner codes from word `first`.
void bondGroup(std::string_view row, std::string_view tok, std::int32_t* p, int countWord, int room) {
  const std::size_t open = tok.find('(');
  p[countWord] = number(tok.substr(1, open == std::string_view::npos ? open : open - 1));
  if (open == std::string_view::npos) return;
  const std::size_t close = tok.find(')', open);
  if (close == std::string_view::npos) bad(row, "unclosed partner list");
  const std::string_view inner = tok.substr(open + 1, close - open - 1);
  if (inner.empty()) return;
  int k = 0;
  eachPiece(inner, ',', [&](std::string_view code) {
    if (k >= room) bad(row, "too many partner codes");
    p[countWord + 1 + k++] = partnerCode(row, code);
  });
}

TypeRule parseRow(std::string_view row) {
  TypeRule r;
  std::string_view head = row, body;
  const std::size_t colon = row.find(": ");
  if (colon != std::string_view::npos) {
    head = row.substr(0, colon);
    body = row.substr(colon + 2);
  }
  std::int32_t marker = 0;
  const std::size_t bracket = head.find('[');
  if (bracket != std::string_view::npos) {
    const std::string_view m = head.substr(bracket);
    if (m == "[stop]") marker = kRowStop;
    else if (m == "[end of stage 0]") marker = kRowStage0;
    else if (m == "[end of stage 1]") marker = kRowStage1;
    else if (m == "[end of stage 2]") marker = kRowStage2;
    else if (m == "[table end]") marker = kRowTableEnd;
    else bad(row, "unknown marker");
    head = head.substr(0, bracket);
  }
  std::string_view h[4];
  std::size_t words = 0;
  eachPiece(head, 0, [&](std::string_view w) {
    if (words < 4) h[words] = w;
    ++words;
  });
  const std::string_view name = h[1], type = h[2], pr = h[3];
  if (!name.empty()) {
    if (name.size() > 8) bad(row, "name longer than 8 characters");
    name.copy(r.name, name.size());
    if (name.back() == '_') r.name[name.size() - 1] = ' ';
    r.type = number(type);
    if (startsWith(pr, "pr")) r.priority = number(pr.substr(2));
  }
  if (marker != 0) {
    r.pattern[SW_ELEMENT] = marker;
    return r;
  }
  bool first = true;
  eachPiece(body, 0, [&](std::string_view tok) {
    if (first) {
      first = false;
      if (tok[0] == '^') {
        r.pattern[SW_ELEMENT] = -number(tok.substr(1));
        return;
      }
      const std::int32_t z = elementOf(tok);
      if (z < 0) bad(row, "unknown element");
      r.pattern[SW_ELEMENT] = z;
      return;
    }
    if (startsWith(tok, "x>="))
      r.pattern[SW_COUNTED] = -number(tok.substr(3));
    else if (startsWith(tok, "LP"))
      r.pattern[SW_NLONEPAIR] = number(tok.substr(2));
    else if (tok[0] == 'x')
      r.pattern[SW_COUNTED] = number(tok.substr(1));
    else if (tok[0] == 's')
      bondGroup(row, tok, r.pattern, SW_NSINGLE, 9);
    else if (tok[0] == 'd')
      bondGroup(row, tok, r.pattern, SW_NDOUBLE, 4);
    else if (tok[0] == 't')
      bondGroup(row, tok, r.pattern, SW_NTRIPLE, 2);
    else if (tok[0] == 'q')
      bondGroup(row, tok, r.pattern, SW_NQUAD, 9);
    else if (tok[0] == 'a')
      bondGroup(row, tok, r.pattern, SW_NAROM, 4);
    else if (tok[0] == 'L')
      r.pattern[SW_NLIGAND] = number(tok.substr(1));
    else
      bad(row, "unknown pattern word");
  });
  if (first) bad(row, "empty pattern");
  return r;
}

}  // namespace

std::vector<TypeRule> parseRuleTable(const char* text, std::size_t rows) {
  const std::string_view all(text);
  std::vector<TypeRule> table;
  table.reserve(
      std::max<std::size_t>(rows, static_cast<std::size_t>(std::count(all.begin(), all.end(), ';')) + 2));
  eachPiece(all, ';', [&](std::string_view row) {
    while (!row.empty() && row.front() == ' ') row.remove_prefix(1);
    if (row.empty()) return;
    const std::size_t index = static_cast<std::size_t>(number(row));
    if (index != table.size()) bad(row, "row out of sequence");
    table.push_back(parseRow(row));
  });
  TypeRule end;
  end.pattern[SW_ELEMENT] = kRowTableEnd;
  table.push_back(end);
  if (table.size() < rows) table.resize(rows);
  return table;
}

MmffRuleTables builtInMmffRules() {
  static const MmffRuleTables tables = [] {
    MmffRuleTables t;
    t.genTypeMap = parseRuleTable(genTypeMapText, kRuleTableRows);
    t.hTypeMap = parseRuleTable(hTypeMapText, kHydrogenRuleRows);
    t.hoTypeMap = parseRuleTable(hoTypeMapText, 9);
    t.stCrings = parseRuleTable(stCringsText, 0);
    t.st1 = parseRuleTable(st1Text, 0);
    t.st2 = parseRuleTable(st2Text, 0);
    t.st3 = parseRuleTable(st3Text, 0);
    t.st4 = parseRuleTable(st4Text, 0);
    t.st5 = parseRuleTable(st5Text, 0);
    t.st6 = parseRuleTable(st6Text, 0);
    t.st7 = parseRuleTable(st7Text, 0);
    t.st8 = parseRuleTable(st8Text, 0);
    t.st9 = parseRuleTable(st9Text, 0);
    t.CGDp = parseRuleTable(CGDpText, 0);
    t.NGDp = parseRuleTable(NGDpText, 0);
    t.CNNp = parseRuleTable(CNNpText, 0);
    t.NCNp = parseRuleTable(NCNpText, 0);
    t.NNeN = parseRuleTable(NNeNText, 0);
    t.O2CM = parseRuleTable(O2CMText, 0);
    t.LigMap = parseRuleTable(LigMapText, 0);
    t.xTypeMap.resize(kXTypeRows);
    std::memcpy(t.xTypeMap[0].name, "--", 2);
    t.xTypeMap[0].pattern[SW_ELEMENT] = kRowTableEnd;
    t.aromD.resize(kAromRows);
    for (int i = 0; i < aromRowsCount; ++i) {
      const AromRowText& a = aromRowsText[i];
      AromDescriptor& d = t.aromD[static_cast<std::size_t>(i)];
      std::strncpy(d.pattern, a.pattern, sizeof d.pattern - 1);
      std::memcpy(d.rule.name, a.rule, strnlen(a.rule, sizeof d.rule.name));
      d.rule.type = a.type;
      d.rule.priority = a.priority;
      d.element = a.element;
      d.ringSize = a.ringSize;
      d.position = a.position;
      d.cation = a.cation;
      d.anion = a.anion;
      d.extra = a.extra;
    }
    t.aromD[static_cast<std::size_t>(aromRowsCount)].ringSize = -1;
    for (std::size_t r = 0; r < t.genTypeMap.size(); ++r) {
      if (t.genTypeMap[r].pattern[SW_ELEMENT] == kRowStage2) {
        t.finalBlockStart = static_cast<std::int32_t>(r + 1);
        break;
      }
    }
    return t;
  }();
  return tables;
}

}  // namespace qv::typing
