/*
 * Reads lines with any of the usual line ends, tells stream positions and matches words against
 * patterns.
 */
#include "qv/text_helpers.h"

#include <cctype>

// With capacity 10 a line holds up to 8 characters plus "\n" and the terminator. A longer one
// comes back in pieces, and a piece without "\n" means more follows.
char* gFGETS(char* buffer, int capacity, FILE* stream) {
  if (!buffer || capacity < 1) return nullptr;
  buffer[0] = '\0';
  if (!stream || capacity < 3) return nullptr;
  const int limit = capacity - 2;
  int n = 0;
  bool ended = false;
  while (n < limit) {
    int c = std::getc(stream);
    if (c == EOF) break;
    if (c == '\n' || c == '\f') {
      ended = true;
      break;
    }
    if (c == '\r') {
      int d = std::getc(stream);
      // CR LF counts as one line end; any other character after CR belongs to the next line.
      if (d != '\n' && d != EOF) std::ungetc(d, stream);
      ended = true;
      break;
    }
    buffer[n++] = static_cast<char>(c);
  }
  if (!ended && n == limit) {
    // A line of exactly the limit still ends within it when its line end comes next.
    int c = std::getc(stream);
    if (c == '\n' || c == '\f') {
      ended = true;
    } else if (c == '\r') {
      int d = std::getc(stream);
      if (d != '\n' && d != EOF) std::ungetc(d, stream);
      ended = true;
    } else if (c == EOF) {
      ended = true;
    } else {
      std::ungetc(c, stream);
      buffer[n] = '\0';
      return buffer;
    }
  }
  // An empty line returns "\n", so null from a valid stream and buffer means its end.
  if (n == 0 && !ended) return nullptr;  // end of file, nothing read
  buffer[n++] = '\n';
  buffer[n] = '\0';
  return buffer;
}

off_t gFTELL(FILE* stream) { return stream ? ::ftello(stream) : -1; }

namespace {

// An upper-case pattern letter matches both cases, a lower-case one only itself.
bool charMatches(char p, char w) {
  if (p == w) return true;
  return std::isupper(static_cast<unsigned char>(p)) &&
         std::toupper(static_cast<unsigned char>(w)) == p;
}

// One alternative [p, end) against the whole word.
bool alternativeMatches(const char* p, const char* end, const char* w) {
  for (; p < end; ++p, ++w) {
    // "*" needs at least one character and ends the comparison: "AB*" matches "ABC" but not "AB".
    if (*p == '*') return *w != '\0';
    if (*w == '\0') return false;
    if (*p != '?' && !charMatches(*p, *w)) return false;
  }
  return *w == '\0';
}

}  // namespace

int tokcmp(const char* pattern, const char* word) {
  if (!pattern || !word) return 0;
  const char* start = pattern;
  for (;;) {
    const char* end = start;
    while (*end && *end != '|') ++end;
    if (alternativeMatches(start, end, word)) return 1;
    if (!*end) return 0;
    start = end + 1;
  }
}
