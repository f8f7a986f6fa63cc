// X labels and the MMFF94 type-name list.
#include "qv/typing/type_labels.h"

#include "qv/chem/elements.h"
#include "qv/typing/param_file.h"
#include "qv/typing/rule_tables.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace qv::inline typing {

const char* typingElementSymbol(std::int32_t z) {
  if (z < 0 || z > 109) return "Du";
  return elementSymbols[z];
}

void getxtype(std::int32_t code, std::int32_t z, char* buf) {
  if (code == 50) std::snprintf(buf, 16, "%s.D0", typingElementSymbol(z));
  else if (code == 7 && z == 0) std::snprintf(buf, 16, "Lig_");
  else std::snprintf(buf, 16, "%s.%d_", typingElementSymbol(z), code);
}

namespace {

void searchMMFFType(const std::vector<TypeRule>& table, std::vector<std::string>& names) {
  for (std::size_t r = 0; r < table.size() && r < 400; ++r) {
    const TypeRule& row = table[r];
    if (row.pattern[SW_ELEMENT] <= -40000) break;
    if (row.type <= 0 || static_cast<std::size_t>(row.type) >= names.size()) continue;
    if (names[static_cast<std::size_t>(row.type)].empty()) names[static_cast<std::size_t>(row.type)].assign(row.name, strnlen(row.name, 8));
  }
}

}  // namespace

const char* getMMFFtypeName(std::int32_t t) {
  static std::vector<std::string> names;  // process-wide: built on first use
  if (names.empty()) {
    names.resize(static_cast<std::size_t>(MM_lastMerckType) + 200);
    const MmffRuleTables& r = mmffRules();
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
    names[5] = "HC";
    names[37] = "CB";
    names[40] = "NC=";
    names[54] = "N+=";
  }
  if (t < 0 || t > MM_lastMerckType || static_cast<std::size_t>(t) >= names.size() || names[static_cast<std::size_t>(t)].empty()) return "?";
  return names[static_cast<std::size_t>(t)].c_str();
}

}  // namespace qv::inline typing
