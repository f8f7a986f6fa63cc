// The built-in MMFF94 rule tables (compiled from their notation) and the reader of tables given
// in the notation at run time.
#include "qv/typing/rule_tables.h"

#include "rule_notation.h"
#include "rule_tables_text.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace qv::typing {

std::int32_t notationElement(const std::string& symbol) { return notation::elementOf(symbol); }

std::vector<TypeRule> parseRuleTable(const char* text, std::size_t rows) {
  std::vector<TypeRule> table;
  table.reserve(std::max(rows, notation::ruleCount(text)));
  notation::eachRule(text, [&](const TypeRule& r) { table.push_back(r); });
  if (table.size() < rows) table.resize(rows);
  return table;
}

namespace {

// A built-in table as its owner keeps it: the compiled rows, at least `rows` of them.
std::vector<TypeRule> tableOf(const RuleRows& r, std::size_t rows) {
  std::vector<TypeRule> table;
  table.reserve(std::max(rows, r.count));
  table.assign(r.rows, r.rows + r.count);
  if (table.size() < rows) table.resize(rows);
  return table;
}

}  // namespace

MmffRuleTables builtInMmffRules() {
  // Nothing is parsed at run time: the rows were read from the notation at compile time.
  MmffRuleTables t;
  t.genTypeMap = tableOf(genTypeMapRules, kRuleTableRows);
  t.hTypeMap = tableOf(hTypeMapRules, kHydrogenRuleRows);
  t.hoTypeMap = tableOf(hoTypeMapRules, 9);
  t.stCrings = tableOf(stCringsRules, 0);
  t.st1 = tableOf(st1Rules, 0);
  t.st2 = tableOf(st2Rules, 0);
  t.st3 = tableOf(st3Rules, 0);
  t.st4 = tableOf(st4Rules, 0);
  t.st5 = tableOf(st5Rules, 0);
  t.st6 = tableOf(st6Rules, 0);
  t.st7 = tableOf(st7Rules, 0);
  t.st8 = tableOf(st8Rules, 0);
  t.st9 = tableOf(st9Rules, 0);
  t.CGDp = tableOf(CGDpRules, 0);
  t.NGDp = tableOf(NGDpRules, 0);
  t.CNNp = tableOf(CNNpRules, 0);
  t.NCNp = tableOf(NCNpRules, 0);
  t.NNeN = tableOf(NNeNRules, 0);
  t.O2CM = tableOf(O2CMRules, 0);
  t.LigMap = tableOf(LigMapRules, 0);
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
}

}  // namespace qv::typing
