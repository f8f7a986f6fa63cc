// Conversions of input fields and the flattened list of read targets, shared by the
// fixed-field scanner and the list-directed reader.
#pragma once

#include "qv/fortio/fortio.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qv::fortio::detail {

// Integer field: blanks ignored, all blank = 0, optional sign, digits only.
bool parseInteger(std::string_view field, std::int64_t& out);
// Real field: blanks ignored, all blank = 0; digits with an optional point and an exponent
// (E, D or Q letter, or a bare sign). Without a point the last d digits are the fraction, and
// without an exponent the value is divided by 10^scale.
bool parseReal(std::string_view field, int d, int scale, double& out);
// Logical field: optional blanks and point, then T or F; the rest is ignored.
bool parseLogical(std::string_view field, bool& out);

struct Slot {
  enum Kind { Int32, Int64, Real64, Real32, Text, Logical } kind;
  void* p;
  bool isInteger() const { return kind == Int32 || kind == Int64; }
  bool isReal() const { return kind == Real64 || kind == Real32; }
};
std::vector<Slot> flattenTargets(std::span<const Target> targets);
bool storeInteger(const Slot& s, std::int64_t v);  // false when out of range
void storeReal(const Slot& s, double v);

}  // namespace qv::fortio::detail
