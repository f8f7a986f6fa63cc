// Reads the rule notation into TypeRule rows and builds the built-in tables once.
#include "qv/typing/rule_tables.h"

#include "qv/chem/elements.h"
#include "rule_tables_text.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <vector>

using qv::chem::atomName2Num;

namespace qv::typing {

std::int32_t notationElement(const std::string& symbol) {
  if (symbol == "any") return 0;
  const int z = atomName2Num(symbol.c_str());
  return z > 0 ? z : -1;
}

namespace {

[[noreturn]] void bad(const std::string& row, const char* why) {
  throw std::invalid_argument("rule row '" + row + "': " + why);
}

// The pieces of text between separators (sep 0: runs of blanks), empty ones left out when blanks
// separate. The tables are parsed once a process, but without streams: a stream per row cost
// more than the rest of a small job's set-up.
std::vector<std::string> split(const std::string& text, char sep) {
  std::vector<std::string> out;
  std::size_t at = 0;
  while (at <= text.size()) {
    if (sep == 0) {
      while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
      if (at == text.size()) break;
      std::size_t end = at;
      while (end < text.size() && !std::isspace(static_cast<unsigned char>(text[end]))) ++end;
      out.push_back(text.substr(at, end - at));
      at = end;
    } else {
      const std::size_t end = std::min(text.find(sep, at), text.size());
      out.push_back(text.substr(at, end - at));
      at = end + 1;
    }
  }
  return out;
}

std::int32_t partnerCode(const std::string& row, const std::string& code) {
  if (code == "NONH") return kCodeNonH;
  if (code == "METAL") return kCodeMetal;
  if (code == "MMFFA") return kCodeMmffa;
  if (code == "LIGAND") return kCodeLigand;
  if (code == "EWG") return kCodeOFSCl;
  if (!code.empty() && code[0] == '^') return -std::atoi(code.c_str() + 1);
  const std::int32_t z = notationElement(code);
  if (z <= 0) bad(row, "unknown partner code");
  return z;
}

// "s2(^56,N)": count word and up to `room` partner codes from word `first`.
void bondGroup(const std::string& row, const std::string& tok, std::int32_t* p, int countWord, int room) {
  const std::size_t open = tok.find('(');
  p[countWord] = std::atoi(tok.substr(1, open).c_str());
  if (open == std::string::npos) return;
  const std::size_t close = tok.find(')', open);
  if (close == std::string::npos) bad(row, "unclosed partner list");
  const std::string inner = tok.substr(open + 1, close - open - 1);
  int k = 0;
  for (const std::string& code : inner.empty() ? std::vector<std::string>{} : split(inner, ',')) {
    if (k >= room) bad(row, "too many partner codes");
    p[countWord + 1 + k++] = partnerCode(row, code);
  }
}

TypeRule parseRow(const std::string& row) {
  TypeRule r;
  std::string head = row, body;
  const std::size_t colon = row.find(": ");
  if (colon != std::string::npos) {
    head = row.substr(0, colon);
    body = row.substr(colon + 2);
  }
  std::int32_t marker = 0;
  const std::size_t bracket = head.find('[');
  if (bracket != std::string::npos) {
    const std::string m = head.substr(bracket);
    if (m == "[stop]") marker = kRowStop;
    else if (m == "[end of stage 0]") marker = kRowStage0;
    else if (m == "[end of stage 1]") marker = kRowStage1;
    else if (m == "[end of stage 2]") marker = kRowStage2;
    else if (m == "[table end]") marker = kRowTableEnd;
    else bad(row, "unknown marker");
    head = head.substr(0, bracket);
  }
  const std::vector<std::string> h = split(head, 0);
  auto headWord = [&](std::size_t k) { return k < h.size() ? h[k] : std::string(); };
  std::string name = headWord(1), type = headWord(2), pr = headWord(3);
  if (!name.empty()) {
    if (name.size() > 8) bad(row, "name longer than 8 characters");
    if (name.back() == '_') name.back() = ' ';
    std::memcpy(r.name, name.data(), name.size());
    r.type = std::atoi(type.c_str());
    if (pr.rfind("pr", 0) == 0) r.priority = std::atoi(pr.c_str() + 2);
  }
  if (marker != 0) {
    r.pattern[SW_ELEMENT] = marker;
    return r;
  }
  bool first = true;
  for (const std::string& tok : split(body, 0)) {
    if (first) {
      first = false;
      if (tok[0] == '^') {
        r.pattern[SW_ELEMENT] = -std::atoi(tok.c_str() + 1);
        continue;
      }
      const std::int32_t z = notationElement(tok);
      if (z < 0) bad(row, "unknown element");
      r.pattern[SW_ELEMENT] = z;
      continue;
    }
    if (tok.rfind("x>=", 0) == 0) r.pattern[SW_COUNTED] = -std::atoi(tok.c_str() + 3);
    else if (tok.rfind("LP", 0) == 0) r.pattern[SW_NLONEPAIR] = std::atoi(tok.c_str() + 2);
    else if (tok[0] == 'x') r.pattern[SW_COUNTED] = std::atoi(tok.c_str() + 1);
    else if (tok[0] == 's') bondGroup(row, tok, r.pattern, SW_NSINGLE, 9);
    else if (tok[0] == 'd') bondGroup(row, tok, r.pattern, SW_NDOUBLE, 4);
    else if (tok[0] == 't') bondGroup(row, tok, r.pattern, SW_NTRIPLE, 2);
    else if (tok[0] == 'q') bondGroup(row, tok, r.pattern, SW_NQUAD, 9);
    else if (tok[0] == 'a') bondGroup(row, tok, r.pattern, SW_NAROM, 4);
    else if (tok[0] == 'L') r.pattern[SW_NLIGAND] = std::atoi(tok.c_str() + 1);
    else bad(row, "unknown pattern word");
  }
  if (first) bad(row, "empty pattern");
  return r;
}

}  // namespace

std::vector<TypeRule> parseRuleTable(const char* text, std::size_t rows) {
  std::vector<TypeRule> table;
  for (std::string row : split(text, ';')) {
    while (!row.empty() && row.front() == ' ') row.erase(row.begin());
    if (row.empty()) continue;
    const std::size_t index = static_cast<std::size_t>(std::atoi(row.c_str()));
    if (index != table.size()) bad(row, "row out of sequence");
    table.push_back(parseRow(row));
  }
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
