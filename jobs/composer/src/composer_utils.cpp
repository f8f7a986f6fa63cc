// The composer's shared helpers.
#include "qv/composer/composer_utils.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <vector>

namespace qv::inline composer {

int CmdPrintfn2(char* buffer, int size, int* length, const char* format, ...) {
  if (buffer == nullptr) return 0;
  char piece[2048];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(piece, sizeof piece, format, args);
  va_end(args);
  if (n < 0) n = 0;
  if (n > static_cast<int>(sizeof piece) - 1) n = static_cast<int>(sizeof piece) - 1;
  int running = length ? *length : 0;
  const int markLength = static_cast<int>(std::strlen(kCmdListOverflowMark));
  const size_t end = std::strlen(buffer);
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

int strcmpLoc(const char* const* a, const char* const* b) {
  const unsigned char* x = reinterpret_cast<const unsigned char*>(*a);
  const unsigned char* y = reinterpret_cast<const unsigned char*>(*b);
  while (*x && *x == *y) ++x, ++y;
  return static_cast<int>(*x) - static_cast<int>(*y);
}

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
  // Weights of the elements 1 to 88 as the composer's weight limit was set with.
  static const double kWeights[89] = {
      0.0,     1.008,   4.003,   6.939,   9.012,   10.811,  12.011,  14.007,  15.999,  18.998,
      20.183,  22.99,   24.312,  26.982,  28.086,  30.974,  32.064,  35.453,  39.948,  39.102,
      40.08,   44.956,  47.9,    50.942,  51.996,  54.938,  55.847,  58.933,  58.71,   63.54,
      65.37,   69.72,   72.59,   74.922,  78.96,   79.909,  83.8,    85.47,   87.62,   88.905,
      91.22,   92.906,  95.94,   99.0,    101.07,  102.91,  106.4,   107.87,  112.4,   114.82,
      118.69,  121.75,  127.6,   126.9,   131.3,   132.9,   137.3,   138.9,   140.1,   140.9,
      144.2,   145.0,   150.4,   152.0,   157.3,   158.9,   162.5,   164.9,   167.3,   168.9,
      173.0,   175.0,   178.5,   180.9,   183.9,   186.2,   190.2,   192.2,   195.1,   197.0,
      200.6,   204.4,   207.2,   209.0,   209.0,   210.0,   222.0,   223.0,   226.0};
  if (z < 1) return 0.0;
  if (z > 102) return 300.0;
  if (z <= 88) return kWeights[z];
  return 299.0;
}

std::string MakeStepDesc2(const char* keywords, const char* title) {
  const std::string k = keywords ? keywords : "";
  const std::string t = title ? title : "";
  auto in = [](const std::string& s, const char* piece) { return s.find(piece) != std::string::npos; };
  if (in(t, "QUORVEL Surfaces")) return "Graphic Surfaces";
  if (in(t, "QUORVEL Semiempirical") && in(k, "AM1 ONLYPROPIN")) return "Semiempirical Solvation";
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
  size_t i = 1;
  while (i < 8 && line[i] == ' ') ++i;
  for (; i < 8 && line[i] && line[i] != '>'; ++i) tag += line[i];
  return tag;
}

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
  cursor = p - trailing;
  return 2;
}

int NDParseTitle(const char* text, std::string& name) {
  const char* p = text;
  return parseTitle(p, name);
}

}  // namespace qv::inline composer
