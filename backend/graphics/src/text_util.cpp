/*
 * Compares, trims and splits text given as views and returns owned strings, so results outlive
 * their input. Case folding works byte by byte through the C library, with a cast to unsigned char
 * because a negative argument is undefined there.
 */
#include "text_util.h"

#include <cctype>

namespace qv::graphics {

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

bool startsWithIgnoreCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && equalsIgnoreCase(text.substr(0, prefix.size()), prefix);
}

std::string toLower(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

std::string toUpper(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return r;
}

std::string trimRight(std::string_view s) {
  size_t e = s.size();
  while (e > 0 && (s[e - 1] == ' ' || s[e - 1] == '\t' || s[e - 1] == '\n' || s[e - 1] == '\r')) --e;
  return std::string(s.substr(0, e));
}

std::string trim(std::string_view s) {
  // Blanks and tabs go in front, while trimRight also removes line ends: "\n a \n" becomes "\n a".
  size_t b = 0;
  while (b < s.size() && (s[b] == ' ' || s[b] == '\t')) ++b;
  return trimRight(s.substr(b));
}

std::vector<std::string> splitBlanks(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
    size_t j = i;
    while (j < s.size() && s[j] != ' ' && s[j] != '\t' && s[j] != '\n' && s[j] != '\r') ++j;
    // Trailing blanks leave j equal to i, so they add no empty word.
    if (j > i) out.emplace_back(s.substr(i, j - i));
    i = j;
  }
  return out;
}

bool containsIgnoreCase(std::string_view text, std::string_view word) {
  // An empty word is found in every text, as find matches it at position 0.
  return toLower(text).find(toLower(word)) != std::string::npos;
}

}  // namespace qv::graphics

namespace qv::graphics {
std::vector<std::string> splitLinesKeep(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    size_t j = i;
    while (j < s.size() && s[j] != '\n' && s[j] != '\r' && s[j] != '\f') ++j;
    out.emplace_back(s.substr(i, j - i));
    // Stepping onto the LF makes CR-LF a single end: "a\r\n\nb" gives "a", "" and "b". An end at
    // the very end of the text adds no empty line.
    if (j < s.size() && s[j] == '\r' && j + 1 < s.size() && s[j + 1] == '\n') ++j;
    i = j + 1;
  }
  return out;
}
}  // namespace qv::graphics
