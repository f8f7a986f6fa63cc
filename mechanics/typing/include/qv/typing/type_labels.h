// Type labels: X labels from a geometry code and element, and MMFF94 type names by number.
#pragma once

#include <cstdint>

namespace qv::inline typing {

// Symbol of z, "Du" for 0 and for anything past the element table (z > 109).
const char* typingElementSymbol(std::int32_t z);
// "%s.D0" for code 50, "Lig_" for code 7 on element 0, else "%s.%d_"; buf holds 16 characters.
void getxtype(std::int32_t code, std::int32_t z, char* buf);
// Name of MMFF94 type t; "?" for a negative, unknown or unnamed type.
const char* getMMFFtypeName(std::int32_t t);

}  // namespace qv::inline typing
