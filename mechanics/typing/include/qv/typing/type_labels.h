// Type labels: X labels from a geometry code and element, and MMFF94 type names by number.
#pragma once

#include <cstdint>
#include <vector>

namespace qv::typing {

// Symbol of z, "Du" for 0 and for anything past the element table (z > 109).
const char* typingElementSymbol(std::int32_t z);
// "%s.D0" for code 50, "Lig_" for code 7 on element 0, else "%s.%d_"; buf holds 16 characters.
void xTypeName(std::int32_t code, std::int32_t z, char* buf);
struct MmffTypeTable;
// Name of MMFF94 type t in types' rules; "?" for a negative, unknown or unnamed type, or one past
// the highest type made so far. The names are gathered on the table's first call.
const char* getMMFFtypeName(MmffTypeTable& types, std::int32_t t);

// SYBYL types 0..31: name, atomic number and X geometry code; a negative type stands for an
// atom given by its atomic number alone.
extern const char* const sybylAtomMnemonic[32];
std::int32_t sybylToElement(std::int32_t t);
std::int32_t sybylToXType(std::int32_t t);
// Label writers: n slots of 8 characters cleared, then each atom's label (7 characters at most).
void labelX(std::int32_t n, const std::int32_t* codes, const std::int32_t* z, char* names);
void labelSybyl(std::int32_t n, const std::int32_t* types, const std::int32_t* z, char* names);
void labelSyb1(std::int32_t type, std::int32_t z, char* name);

struct TypeRule;
struct TypeProps;
// Diagnostic listings: one rule, the X types made so far, every rule table and the types made.
void printTM(const TypeRule& rule);
void dumpXtypes(std::int32_t flag, const MmffTypeTable& types);
void dumpTypes(MmffTypeTable& types);

}  // namespace qv::typing
