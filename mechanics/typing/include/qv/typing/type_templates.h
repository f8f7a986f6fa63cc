// Type templates: one text line per type rule (name, type, element, counted bonds, partner lists),
// read into the rule record the matcher walks, and the short-name tables that map the type names
// of a parameter file to type numbers and back.
#pragma once

#include "qv/typing/type_rules.h"

#include <cstdint>
#include <string>

namespace qv::typing {

inline constexpr int kTypeNameGroupSize = 83, kTypeNumberLimit = 300;

// Names are kept in five groups by first letter (H, C, O, N without that letter; the rest whole).
struct TypeNameTable {
  struct Entry {
    char name[8] = {};  // not necessarily terminated
    std::int32_t type = 0;  // 0: free
  };
  std::int32_t nextFree = 1;
  Entry groups[5][kTypeNameGroupSize];
  char fullNames[kTypeNumberLimit][8] = {};
  // Where the names come from, for messages.
  const char* fileName = "";
  std::int32_t lineNumber = 0;
};

// Type number of a name, -999 when the table has none.
std::int32_t convTypeName2Num(const char* name, const TypeNameTable* table);
// The name of a type number, or the number in decimal.
std::string getTypeStr(std::int32_t type, const TypeNameTable* dict);
// Registers name for type; the type, or -1 (a different name holds it, the group is full, or the
// type lies outside 1..299).
std::int32_t addTypeSymbol(const char* name, std::int32_t type, TypeNameTable* table);
// A template word: 0 empty or unknown, a non-zero integer as written, -type for a table name (999
// for a name the table lacks), an element's atomic number (without a table), partner keywords.
std::int32_t getPatNum(const char* word, const TypeNameTable* table);
// One template line into rule (cleared first): 0 (also for a line without tokens), 6 on any error
// after its message. table may be null.
std::int32_t readTemplate(const char* line, TypeRule* rule, TypeNameTable* table);

}  // namespace qv::typing
