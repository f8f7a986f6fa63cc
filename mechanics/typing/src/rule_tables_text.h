// The built-in rule tables (rule_tables_text.cpp): their rows, read from the notation when the
// program is compiled, and the aromatic descriptors.
#pragma once

#include "qv/typing/type_rules.h"

#include <cstddef>

namespace qv::typing {

struct AromRowText {
  const char* pattern;
  const char* rule;
  int type, priority, element, ringSize, position, cation, anion, extra;
};

// The rows of each built-in table, the table-end row last, read from the notation at compile time.
struct RuleRows {
  const TypeRule* rows;
  std::size_t count;
};
extern const RuleRows genTypeMapRules;
extern const RuleRows hTypeMapRules;
extern const RuleRows hoTypeMapRules;
extern const RuleRows stCringsRules;
extern const RuleRows st1Rules;
extern const RuleRows st2Rules;
extern const RuleRows st3Rules;
extern const RuleRows st4Rules;
extern const RuleRows st5Rules;
extern const RuleRows st6Rules;
extern const RuleRows st7Rules;
extern const RuleRows st8Rules;
extern const RuleRows st9Rules;
extern const RuleRows CGDpRules;
extern const RuleRows NGDpRules;
extern const RuleRows CNNpRules;
extern const RuleRows NCNpRules;
extern const RuleRows NNeNRules;
extern const RuleRows O2CMRules;
extern const RuleRows LigMapRules;
extern const AromRowText aromRowsText[];
extern const int aromRowsCount;

}  // namespace qv::typing
