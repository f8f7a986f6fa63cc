// The built-in rule tables as text (rule_tables_text.cpp); parsed once by rule_tables.cpp.
#pragma once

namespace qv::typing {

struct AromRowText {
  const char* pattern;
  const char* rule;
  int type, priority, element, ringSize, position, cation, anion, extra;
};

extern const char* const genTypeMapText;
extern const char* const hTypeMapText;
extern const char* const hoTypeMapText;
extern const char* const stCringsText;
extern const char* const st1Text;
extern const char* const st2Text;
extern const char* const st3Text;
extern const char* const st4Text;
extern const char* const st5Text;
extern const char* const st6Text;
extern const char* const st7Text;
extern const char* const st8Text;
extern const char* const st9Text;
extern const char* const CGDpText;
extern const char* const NGDpText;
extern const char* const CNNpText;
extern const char* const NCNpText;
extern const char* const NNeNText;
extern const char* const O2CMText;
extern const char* const LigMapText;
extern const AromRowText aromRowsText[];
extern const int aromRowsCount;

}  // namespace qv::typing
