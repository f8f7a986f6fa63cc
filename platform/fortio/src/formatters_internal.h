// Shared pieces of the field formatters, used by the format interpreter and list-directed output.
#pragma once

#include <cstdint>
#include <string>

namespace qv::fortio::detail {

struct Digits {
  std::string digits;  // n significant decimal digits
  int exp10 = 0;       // value = 0.digits x 10^exp10
};
Digits significantDigits(double av, int n);

std::string stars(int w);
std::string rightJustify(const std::string& s, int w);
std::string nonFinite(double v, int w);
std::string formatFixed(double v, int w, int d, int k);
// sigOverride > 0 prints that many significant digits whatever k says (list-directed form).
std::string formatExponent(double v, int w, int d, int k, int e, char letter, int sigOverride);
std::string formatGeneral(double v, int w, int d, int k, int e);
// hasM distinguishes Iw.0 (a zero prints as blanks) from plain Iw.
std::string formatInteger(std::int64_t v, int w, int m, bool hasM);
std::string formatListReal(double v);
// The field with a plus sign in front (SP editing); the optional leading zero gives way to it.
std::string withPlus(const std::string& s, int w);

}  // namespace qv::fortio::detail
