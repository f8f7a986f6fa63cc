// The composer's shared helpers.
#include "qv/composer/composer_utils.h"

#include "qv/chem/elements.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

using qv::chem::elementWeights;

namespace qv::composer {

// Appends at the null that ends buffer, so buffer must hold a terminated string before the first
// call. The return is the length of the formatted piece, whether or not it was written.
int CmdPrintfn2(char* buffer, int size, int* length, const char* format, ...) {
  if (buffer == nullptr) return 0;
  char piece[2048];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(piece, sizeof piece, format, args);
  va_end(args);
  if (n < 0) n = 0;
  // vsnprintf returns the length it would have needed; the cap brings n back to what piece really
  // holds, so the copy below stays inside it.
  if (n > static_cast<int>(sizeof piece) - 1) n = static_cast<int>(sizeof piece) - 1;
  int running = length ? *length : 0;
  const int markLength = static_cast<int>(std::strlen(kCmdListOverflowMark));
  const size_t end = std::strlen(buffer);
  // Four characters are kept spare: with size 100 and 90 in use, a piece of 5 fits and a piece of
  // 6 brings the mark instead.
  if (static_cast<int64_t>(running) + n + 4 < size) {
    std::memcpy(buffer + end, piece, static_cast<size_t>(n) + 1);
    running += n;
  } else if (static_cast<int64_t>(running) + markLength + 1 < size) {
    std::memcpy(buffer + end, kCmdListOverflowMark, static_cast<size_t>(markLength) + 1);
    // Past the buffer for good: a cut list gets nothing after its mark.
    running = std::max(2 * running, size);
  }
  if (length) *length = running;
  return n;
}

// Takes pointers to the strings, as a qsort comparison does. Bytes compare as unsigned, so those
// above 127 sort after ASCII; "OPT" against "OPTX" gives a negative result.
int strcmpLoc(const char* const* a, const char* const* b) {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(*a);
  const unsigned char* y = reinterpret_cast<const unsigned char*>(*b);
  while (*x && *x == *y) ++x, ++y;
  return static_cast<int>(*x) - static_cast<int>(*y);
}

// Sorting makes lines with the same words in another order equal: "C OPT AM1" and "AM1 OPT" both
// give "AM1 OPT". Case and repeated words are kept.
std::string massagedCmdString(const char* text) {
  if (text == nullptr) return {};
  std::vector<std::string> words;
  const char* p = text;
  while (*p) {
    while (*p && std::isspace(static_cast<unsigned char>(*p))) ++p;
    const char* s = p;
    while (*p && !std::isspace(static_cast<unsigned char>(*p))) ++p;
    if (p > s) {
      std::string w(s, p);
      if (w != "C") words.push_back(std::move(w));
    }
  }
  std::sort(words.begin(), words.end(), [](const std::string& a, const std::string& b) {
    const char* pa = a.c_str();
    const char* pb = b.c_str();
    return strcmpLoc(&pa, &pb) < 0;
  });
  std::string out;
  for (const std::string& w : words) out += w + " ";
  if (out.size() > 2) out.pop_back();
  return out;
}

double AtomicWeight(int z) {
  if (z < 1) return 0.0;
  if (z > 102) return 300.0;
  if (z <= 88) return elementWeights[z];
  return 299.0;
}

std::string MakeStepDesc2(const char* keywords, const char* title) {
  const std::string k = keywords ? keywords : "";
  const std::string t = title ? title : "";
  auto in = [](const std::string& s, const char* piece) { return s.find(piece) != std::string::npos; };
  if (in(t, "QUORVEL Surfaces")) return "Graphic Surfaces";
  if (in(t, "QUORVEL Semiempirical") && in(k, "AM1 ONLYPROPIN")) return "Semiempirical Solvation";
  // These are substring tests, so the order matters: TSOPT contains SOPT, and both contain OPT.
  // The longer word has to be tried first.
  if (in(k, "TSOPT")) return "Transition State Geometry";
  if (in(k, "READGUESS")) return "Initial Wavefunction";
  if (in(k, "SOPT")) return "Single Point Energy";
  if (in(k, "OPT")) return "Geometry Optimization";
  if (in(k, "FREQ")) return "Frequency";
  if (in(k, "NMR")) return "NMR Prediction";
  return "Computation";
}

std::string GetEngineTag(const char* line) {
  if (line == nullptr || *line == '\0' || *line == '#') return {};
  std::string tag;
  // The name lies in positions 1 to 7, right-aligned behind the opening mark: "<  semi>" gives
  // "semi".
  size_t i = 1;
  while (i < 8 && line[i] == ' ') ++i;
  for (; i < 8 && line[i] && line[i] != '>'; ++i) tag += line[i];
  return tag;
}

// Returns 2 for a quoted word, 1 for a bare one and 5 for neither. On 5 the cursor stays put,
// except after an unclosed quote, where it moves to the end of the text and word keeps what was
// gathered.
int parseString(const char*& cursor, std::string& word) {
  word.clear();
  const char* p = cursor;
  if (*p == '"') {
    ++p;
    while (*p && *p != '"') {
      if (*p == '\\' && p[1] == '"') ++p;
      word += *p++;
    }
    if (*p != '"') {
      cursor = p;
      return 5;
    }
    cursor = p + 1;
    return 2;
  }
  if (!std::isalpha(static_cast<unsigned char>(*p))) return 5;
  while (*p) {
    if (*p == '\\' && p[1] == '"') {
      word += '"';
      p += 2;
    } else if (std::isalnum(static_cast<unsigned char>(*p)) || *p == '_') {
      word += *p++;
    } else {
      break;
    }
  }
  cursor = p;
  return 1;
}

int NDParseString(const char* text, std::string& word) {
  const char* p = text;
  return parseString(p, word);
}

int parseTitle(const char*& cursor, std::string& name) {
  name.clear();
  const char* p = cursor;
  if (*p == '"') return 2;
  while (*p && *p != '=') {
    if (*p == '\\' && p[1] == '"') {
      name += '"';
      p += 2;
    } else {
      name += *p == '"' ? '_' : *p;
      ++p;
    }
  }
  size_t trailing = 0;
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t' || name.back() == '\n')) {
    name.pop_back();
    ++trailing;
  }
  // Sets the cursor back before the trimmed blanks: "Bond 1 = x" gives "Bond 1" with the cursor on
  // the blank before "=".
  cursor = p - trailing;
  return 2;
}

int NDParseTitle(const char* text, std::string& name) {
  const char* p = text;
  return parseTitle(p, name);
}

}  // namespace qv::composer
