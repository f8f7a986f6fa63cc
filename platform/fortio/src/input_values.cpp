// Field conversions for formatted and list-directed input.
#include "input_values.h"

#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>
#include <type_traits>

namespace qv::fortio::detail {
namespace {

// Converts the text of input fields to integers, reals and logicals and stores numbers through
// typed pointers. The parsers return false on malformed text and set their result only on success.
// Those for numbers first drop blanks and tabs, so an all-blank field reads as zero, whereas a
// blank logical fails. flattenTargets turns scalars and spans into one list of slots, each a kind
// with a pointer to the caller's variable; storeInteger and storeReal then narrow a parsed value
// to the slot's kind.
std::string withoutBlanks(std::string_view f) {
  std::string s;
  s.reserve(f.size());
  for (char c : f)
    if (c != ' ' && c != '\t') s.push_back(c);
  return s;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Only a is folded to upper case, so b must be given in capitals.
bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
    if (x != b[i]) return false;
  }
  return true;
}

}  // namespace

bool parseInteger(std::string_view field, std::int64_t& out) {
  std::string s = withoutBlanks(field);
  if (s.empty()) {
    out = 0;
    return true;
  }
  std::size_t i = 0;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    i = 1;
  }
  if (i == s.size()) return false;
  std::uint64_t mag = 0;
  // The negative range reaches one further than the positive one, so the limit depends on the
  // sign.
  const std::uint64_t limit = neg ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  for (; i < s.size(); ++i) {
    if (!isDigit(s[i])) return false;
    std::uint64_t dgt = static_cast<std::uint64_t>(s[i] - '0');
    // Tests before multiplying, so mag never wraps. After 922337203685477580 a positive number may
    // still take a 7, but 8 makes the right side ...579 and fails.
    if (mag > (limit - dgt) / 10) return false;
    mag = mag * 10 + dgt;
  }
  out = neg ? static_cast<std::int64_t>(0 - mag) : static_cast<std::int64_t>(mag);
  return true;
}

// Splits the field into integer digits, fraction and exponent, applies d and scale to these texts,
// and has from_chars convert the rebuilt number once. The decimal shifts therefore add no rounding
// of their own.
bool parseReal(std::string_view field, int d, int scale, double& out) {
  std::string s = withoutBlanks(field);
  if (s.empty()) {
    out = 0.0;
    return true;
  }
  std::size_t i = 0;
  bool neg = false;
  if (s[0] == '+' || s[0] == '-') {
    neg = s[0] == '-';
    i = 1;
  }
  std::string_view rest = std::string_view(s).substr(i);
  if (equalsNoCase(rest, "INF") || equalsNoCase(rest, "INFINITY")) {
    out = neg ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
    return true;
  }
  // A sign before NaN is accepted and dropped.
  if (equalsNoCase(rest, "NAN") ||
      (rest.size() > 4 && equalsNoCase(rest.substr(0, 4), "NAN(") && rest.back() == ')')) {
    out = std::numeric_limits<double>::quiet_NaN();
    return true;
  }
  std::string intPart, fracPart;
  bool point = false;
  while (i < s.size() && isDigit(s[i])) intPart.push_back(s[i++]);
  if (i < s.size() && s[i] == '.') {
    point = true;
    ++i;
    while (i < s.size() && isDigit(s[i])) fracPart.push_back(s[i++]);
  }
  bool noDigits = intPart.empty() && fracPart.empty();
  long long ex = 0;
  bool hasExp = false;
  if (i < s.size()) {
    char c = s[i];
    // The letter may be missing if a sign follows the digits: 1.5+3 reads as 1500.
    if (c == 'E' || c == 'e' || c == 'D' || c == 'd' || c == 'Q' || c == 'q') ++i;
    else if (c != '+' && c != '-') return false;
    bool eneg = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) eneg = s[i++] == '-';
    if (i == s.size()) return false;
    for (; i < s.size(); ++i) {
      if (!isDigit(s[i])) return false;
      // The exponent stops growing once it has six digits, far beyond the range of a double, so
      // long digit strings cannot overflow it; later characters are still checked.
      if (ex < 100000) ex = ex * 10 + (s[i] - '0');
    }
    if (eneg) ex = -ex;
    hasExp = true;
  }
  // A field without digits reads as zero, as gfortran has it (signed only with an exponent).
  if (noDigits && !hasExp) neg = false;
  if (!point && d > 0) {
    // Implied decimal point: the last d digits are the fraction.
    if (intPart.size() < static_cast<std::size_t>(d)) intPart.insert(0, static_cast<std::size_t>(d) - intPart.size(), '0');
    // "1234" with d = 2 becomes 12.34; "5" with d = 3 is first padded to "005" and becomes 0.005.
    fracPart = intPart.substr(intPart.size() - static_cast<std::size_t>(d));
    intPart.resize(intPart.size() - static_cast<std::size_t>(d));
  }
  // An exponent in the field switches the scale off: with scale 2, 12.5 reads as 0.125 but 12.5E0
  // as 12.5.
  if (!hasExp) ex -= scale;
  std::string text = (intPart.empty() ? "0" : intPart) + "." + fracPart + "e" + std::to_string(ex);
  double v = 0.0;
  auto r = std::from_chars(text.data(), text.data() + text.size(), v);
  if (r.ec == std::errc::result_out_of_range) {
    // Overflow gives infinity and underflow zero, as strtod would.
    std::size_t lead = intPart.find_first_not_of('0');
    std::size_t fracLead = fracPart.find_first_not_of('0');
    // from_chars does not tell overflow from underflow, so the place of the first nonzero digit is
    // added to the exponent. 123e400 gives 400 + 3 and infinity; 0.001e-400 gives -400 - 2 and
    // zero.
    long long magnitude = lead != std::string::npos ? static_cast<long long>(intPart.size() - lead)
                          : fracLead != std::string::npos ? -static_cast<long long>(fracLead)
                                                          : 0;
    v = ex + magnitude > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  } else if (r.ec != std::errc() || r.ptr != text.data() + text.size()) {
    return false;
  }
  // Negating at the end lets "-0" come out as negative zero.
  out = neg ? -v : v;
  return true;
}

bool parseLogical(std::string_view field, bool& out) {
  std::size_t i = 0;
  while (i < field.size() && (field[i] == ' ' || field[i] == '\t')) ++i;
  if (i < field.size() && field[i] == '.') ++i;
  if (i >= field.size()) return false;
  char c = field[i];
  if (c == 'T' || c == 't') out = true;
  else if (c == 'F' || c == 'f') out = false;
  else return false;
  return true;
}

// The slots keep the order of the targets and point into the caller's variables, so these must
// outlive the list. An empty span adds no slot.
std::vector<Slot> flattenTargets(std::span<const Target> targets) {
  std::vector<Slot> out;
  for (const Target& t : targets) {
    std::visit(
        [&](auto x) {
          using T = decltype(x);
          // The span loops run by reference, so that each slot points at the caller's element and
          // not at a loop copy.
          if constexpr (std::is_same_v<T, int*>) out.push_back({Slot::Int32, x});
          else if constexpr (std::is_same_v<T, std::int64_t*>) out.push_back({Slot::Int64, x});
          else if constexpr (std::is_same_v<T, double*>) out.push_back({Slot::Real64, x});
          else if constexpr (std::is_same_v<T, float*>) out.push_back({Slot::Real32, x});
          else if constexpr (std::is_same_v<T, std::string*>) out.push_back({Slot::Text, x});
          else if constexpr (std::is_same_v<T, bool*>) out.push_back({Slot::Logical, x});
          else if constexpr (std::is_same_v<T, std::span<double>>) for (double& e : x) out.push_back({Slot::Real64, &e});
          else if constexpr (std::is_same_v<T, std::span<int>>) for (int& e : x) out.push_back({Slot::Int32, &e});
          else for (std::int64_t& e : x) out.push_back({Slot::Int64, &e});
        },
        t);
  }
  return out;
}

// Any kind but Int64 is written as an int, so the caller must have checked isInteger first. A
// value outside int leaves the target untouched.
bool storeInteger(const Slot& s, std::int64_t v) {
  if (s.kind == Slot::Int64) {
    *static_cast<std::int64_t*>(s.p) = v;
    return true;
  }
  if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
  *static_cast<int*>(s.p) = static_cast<int>(v);
  return true;
}

void storeReal(const Slot& s, double v) {
  if (s.kind == Slot::Real64) {
    *static_cast<double*>(s.p) = v;
    return;
  }
  float f;
  // The conversion of a finite double beyond the float range is undefined in C++, so infinity is
  // set by hand.
  if (std::isfinite(v) && std::fabs(v) > FLT_MAX) f = v > 0 ? HUGE_VALF : -HUGE_VALF;
  else f = static_cast<float>(v);
  *static_cast<float*>(s.p) = f;
}

}  // namespace qv::fortio::detail
