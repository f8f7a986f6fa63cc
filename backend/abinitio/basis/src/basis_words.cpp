/*
 * Cuts input lines into words at blanks and commas and converts words to numbers. The caller hands
 * the same col back to nextWord to walk along a line; a word that is no valid number prints a
 * framed message and stops with status 1.
 */
#include "basis_words.h"

#include <cerrno>
#include <algorithm>
#include <cstdlib>

#include "basis_print.h"
#include "qv/basis_stop.h"

namespace qv::basis {

// col is 1-based, and columns past 80 are ignored. From " 6,31" with col 1 it takes "6" and leaves
// col at 3, on the comma. When no word is left, col keeps its value.
bool nextWord(std::string_view line, int& col, std::string& word) {
  word.clear();
  const int last = static_cast<int>(std::min<std::size_t>(line.size(), 80));
  int c = col;
  while (c <= last && (line[c - 1] == ' ' || line[c - 1] == ',')) ++c;
  if (c > last) return false;
  const int s = c;
  ++c;
  while (c <= last && line[c - 1] != ' ' && line[c - 1] != ',' && line[c - 1] != '\r') ++c;
  word.assign(line.substr(s - 1, c - s));
  col = c;
  return true;
}

int wordToInt(const std::string& word) {
  if (word.size() > 10) {
    printFramed({"  String \"" + word + "\" is too long for integer conversion"});
    basisStop(1);
  }
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(word.c_str(), &end, 10);
  // long may be wider than int, so the int range is tested separately from errno.
  if (word.empty() || *end != '\0' || errno != 0 || v > 2147483647L || v < -2147483647L - 1) {
    printFramed({"  Error while attempting to convert \"" + word + "\" to an integer"});
    basisStop(1);
  }
  return static_cast<int>(v);
}

double wordToReal(const std::string& word) {
  // A word without a point must be a whole integer, so 1D3 stops the job while 1.0D3 gives 1000.
  if (word.find('.') == std::string::npos) return wordToInt(word);
  std::string w = word;
  // strtod does not know the Fortran exponent letter D: 1.5D-3 is read as 1.5E-3.
  for (char& ch : w)
    if (ch == 'D' || ch == 'd') ch = 'E';
  char* end = nullptr;
  const double v = std::strtod(w.c_str(), &end);
  if (w.size() > 20 || *end != '\0') {
    printFramed({"  Error while attempting to convert \"" + word + "\" to a floating point number "});
    basisStop(1);
  }
  return v;
}

}  // namespace qv::basis
