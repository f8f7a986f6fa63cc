/*
 * Cuts, compares, parses and writes the text fields of line-based files. The cutting functions
 * return views into the caller's characters, so those must outlive the results. The parsers report
 * failure through a bool and leave zero in the output, which lets IntOr and DoubleOr swap in a
 * fallback. On the writing side numbers are first formatted into a stack buffer, then passed
 * through AppendPadded, which holds the one width convention.
 */
#include "qv/formats/text.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <climits>
#include <cmath>

namespace qv::formats {

std::string_view TrimLeft(std::string_view s, std::string_view set) {
  const size_t i = s.find_first_not_of(set);
  // Text made up wholly of characters from the set gives an empty view.
  return i == std::string_view::npos ? std::string_view() : s.substr(i);
}

std::string_view TrimRight(std::string_view s, std::string_view set) {
  const size_t i = s.find_last_not_of(set);
  return i == std::string_view::npos ? std::string_view() : s.substr(0, i + 1);
}

std::string_view Trim(std::string_view s, std::string_view set) { return TrimRight(TrimLeft(s, set), set); }

// Runs of separators count as one, so "a  b" split on spaces gives two fields and no empty one
// between them.
std::vector<std::string_view> SpanExcluding(std::string_view s, std::string_view separators) {
  std::vector<std::string_view> out;
  size_t i = 0;
  while (i < s.size()) {
    i = s.find_first_not_of(separators, i);
    if (i == std::string_view::npos) break;
    size_t j = s.find_first_of(separators, i);
    if (j == std::string_view::npos) j = s.size();
    out.push_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

std::string Upper(std::string_view s) {
  std::string u(s);
  // toupper is undefined for negative values, hence the cast of a possibly signed char.
  for (char& c : u) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return u;
}

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i)
    if (std::toupper(static_cast<unsigned char>(s[i])) != std::toupper(static_cast<unsigned char>(prefix[i])))
      return false;
  return true;
}

bool ContainsNoCase(std::string_view s, std::string_view part) {
  if (part.empty()) return true;
  for (size_t i = 0; i + part.size() <= s.size(); ++i)
    if (StartsWithNoCase(s.substr(i), part)) return true;
  return false;
}

// Columns count from 1 and both ends are included: first 3 and last 4 of "ABCDEF" give "CD". A
// line that stops early yields what it has, or an empty view.
std::string_view Columns(std::string_view line, int first, int last) {
  if (first < 1) first = 1;
  const size_t b = static_cast<size_t>(first - 1);
  if (b >= line.size() || last < first) return {};
  return line.substr(b, std::min(line.size(), static_cast<size_t>(last)) - b);
}

// Reads a leading integer and ignores whatever follows the digits, so "12abc" gives 12.
bool ReadInt(std::string_view s, int* out) {
  *out = 0;
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  bool neg = false;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  if (i >= s.size() || !std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  long long v = 0;
  for (; i < s.size() && std::isdigit(static_cast<unsigned char>(s[i])); ++i) {
    v = v * 10 + (s[i] - '0');
    // Clamping after each digit keeps the next multiplication inside long long, so an endless
    // digit string saturates at INT_MAX, or -INT_MAX with a minus sign.
    if (v > INT_MAX) v = INT_MAX;
  }
  *out = static_cast<int>(neg ? -v : v);
  return true;
}

int IntOr(std::string_view s, int fallback) {
  int v;
  return ReadInt(s, &v) ? v : fallback;
}

bool ReadDouble(std::string_view s, double* out) {
  *out = 0;
  s = Trim(s);
  // from_chars rejects a leading plus sign, so it is removed first.
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // The whole field must be consumed: "1.5x" fails instead of reading as 1.5.
  if (r.ec != std::errc() || r.ptr != s.data() + s.size() || !std::isfinite(v)) return false;
  *out = v;
  return true;
}

// Separates numbers that are written properly but have no finite value, such as "nan", "-inf" or
// "1e999", from plain text. ReadDouble returns false for both.
bool IsNonFiniteNumber(std::string_view s) {
  s = Trim(s);
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
  if (s.empty()) return false;
  double v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  if (r.ptr != s.data() + s.size()) return false;
  if (r.ec == std::errc()) return !std::isfinite(v);
  if (r.ec != std::errc::result_out_of_range) return false;
  // Out of range: too large, unless the exponent is negative (a value too small is a zero).
  const size_t e = s.find_first_of("eE");
  // So "1e999" is reported and "1e-999" is not.
  return e == std::string_view::npos || e + 1 >= s.size() || s[e + 1] != '-';
}

double DoubleOr(std::string_view s, double fallback) {
  double v;
  return ReadDouble(s, &v) ? v : fallback;
}

// Positive width aligns right, negative aligns left, zero adds nothing. Text longer than the width
// is written whole, never cut.
void AppendPadded(std::string& out, std::string_view s, int width) {
  const size_t w = static_cast<size_t>(width < 0 ? -width : width);
  if (width > 0 && s.size() < w) out.append(w - s.size(), ' ');
  out.append(s);
  if (width < 0 && s.size() < w) out.append(w - s.size(), ' ');
}

namespace {
// printf's "%.*f" of a finite value: the buffer holds any double at the precisions written.
std::string_view fixedText(char (&buf)[512], double v, int precision) {
  if (!std::isfinite(v)) v = 0;
  precision = std::clamp(precision, 0, 100);
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, precision);
  if (r.ec != std::errc()) return "0";  // cannot happen at these sizes; never the buffer's bytes
  std::string_view t(buf, static_cast<size_t>(r.ptr - buf));
  // With three decimals -0.0004 formats as "-0.000", which holds nothing but signs, zeros and
  // points, and so becomes "0.000".
  if (t == "-0" || (t.size() > 1 && t[0] == '-' && t.find_first_not_of("-0.") == std::string_view::npos))
    t.remove_prefix(1);  // printf keeps "-0.000"; peers read both, and a clean zero diffs better
  return t;
}
}  // namespace

void AppendFixed(std::string& out, double v, int width, int precision) {
  char buf[512];
  AppendPadded(out, fixedText(buf, v, precision), width);
}

// Measures the rounded text rather than the value: 9.9996 with three decimals becomes "10.000" and
// does not fit width 5. Without a positive width there is no column to overflow, so a magnitude
// limit applies instead.
bool FixedFits(double v, int width, int precision) {
  if (!std::isfinite(v)) return false;
  if (width <= 0) return std::fabs(v) < kMaxWrittenCoordinate;
  char buf[512];
  return fixedText(buf, v, precision).size() <= static_cast<size_t>(width);
}

void AppendInt(std::string& out, long long v, int width) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  AppendPadded(out, std::string_view(buf, static_cast<size_t>(r.ptr - buf)), width);
}

}  // namespace qv::formats
