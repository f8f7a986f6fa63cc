// Printing of fixed-width (blank-padded) texts from the numeric code: trim, translate the
// backslash escapes, then print through jobPrintf.
#include <cstdint>
#include <cstring>
#include <string>

#include "qv/common/messages.h"

namespace qv::common {

namespace {

// keep: leading characters that trimming never removes.
std::string fixedText(const char* text, std::int32_t length, int keep) {
  std::string s;
  if (text == nullptr) return s;
  // At most 132 characters are read; a zero or negative length gives an empty text.
  const int limit = length < 132 ? length : 132;
  for (int i = 0; i < limit; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // A terminator ends the text here as well, so both padded and terminated texts work.
    if (c < ' ' || c >= 127) break;
    s.push_back(static_cast<char>(c));
  }
  while (static_cast<int>(s.size()) > keep && static_cast<unsigned char>(s.back()) <= ' ') s.pop_back();
  std::string out;
  // Escapes are translated after trimming, so a newline written as an escape at the end survives,
  // and so do the blanks before it. Both characters are consumed together: two backslashes
  // followed by n give a backslash and an n, not a newline. Other backslashes are copied
  // unchanged.
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 1 < s.size() && (s[i + 1] == 'n' || s[i + 1] == '\\')) {
      out.push_back(s[i + 1] == 'n' ? '\n' : '\\');
      ++i;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// A caller's format must hold exactly one conversion of the number's kind; length modifiers are
// dropped so the argument always matches. Anything else prints as plain text.
bool oneConversion(const std::string& fmt, const char* kinds, std::string& clean) {
  clean.clear();
  int conversions = 0;
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    if (fmt[i] != '%') { clean.push_back(fmt[i]); continue; }
    // Stays doubled, because clean is itself used as a format.
    if (i + 1 < fmt.size() && fmt[i + 1] == '%') { clean += "%%"; ++i; continue; }
    std::size_t j = i + 1;
    std::string spec = "%";
    while (j < fmt.size() && std::strchr("-+ #0", fmt[j]) != nullptr) spec.push_back(fmt[j++]);
    while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9') spec.push_back(fmt[j++]);
    if (j < fmt.size() && fmt[j] == '.') {
      spec.push_back(fmt[j++]);
      while (j < fmt.size() && fmt[j] >= '0' && fmt[j] <= '9') spec.push_back(fmt[j++]);
    }
    while (j < fmt.size() && std::strchr("hlLqjzt", fmt[j]) != nullptr) ++j;
    // Refuses a conversion of another kind, such as %s or %n, a width given as *, and a % with
    // nothing after it.
    if (j >= fmt.size() || std::strchr(kinds, fmt[j]) == nullptr) return false;
    // The length modifier was stepped over and not copied: %8.3lf becomes %8.3f, and %10ld becomes
    // %10d.
    spec.push_back(fmt[j]);
    clean += spec;
    ++conversions;
    i = j;
  }
  // A text without a conversion passes too; it prints as it is, and the number is ignored.
  return conversions <= 1;
}

}  // namespace

// Keeping two characters means a line of five blanks still prints two blanks and the newline.
void printFixedLine(const char* text, std::int32_t length) {
  jobPrintf("%s\n", fixedText(text, length, 2).c_str());
}

void printFixedText(const char* text, std::int32_t length) {
  jobPrintf("%s", fixedText(text, length, 2).c_str());
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
#pragma GCC diagnostic ignored "-Wformat-security"
// If the format is refused, its text goes out through %s, so its percent signs are harmless and
// the number is not printed.
void printFixedDouble(const char* format, const double* x, std::int32_t length) {
  std::string fmt = fixedText(format, length, 1), clean;
  if (oneConversion(fmt, "fFeEgGaA", clean)) jobPrintf(clean.c_str(), *x);
  else jobPrintf("%s", fmt.c_str());
}

// Since modifiers are gone, the value is passed as a plain int for each accepted conversion.
void printFixedInt(const char* format, const std::int32_t* i, std::int32_t length) {
  std::string fmt = fixedText(format, length, 1), clean;
  if (oneConversion(fmt, "dioxXuc", clean)) jobPrintf(clean.c_str(), static_cast<int>(*i));
  else jobPrintf("%s", fmt.c_str());
}
#pragma GCC diagnostic pop

}  // namespace qv::common
