// Chemical-name ordering: root word first, then locant prefix, separator and trailing number.
#include "qv/composer/chem_name.h"

#include <cctype>
#include <cstring>

namespace qv::composer {

namespace {

constexpr const char* kSeparators = " .-:,#~%+_";

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isLetter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }
bool isQuote(char c) { return c == '\'' || c == '"'; }
bool isSeparator(char c) { return c != '\0' && std::strchr(kSeparators, c) != nullptr; }
bool isPrefixSymbol(char c) { return c != '\0' && std::strchr("-,[]\"'._:$!", c) != nullptr; }

// Signed-byte order, as the names were always sorted.
int cmpChar(char a, char b) {
  const signed char x = static_cast<signed char>(a), y = static_cast<signed char>(b);
  return x < y ? -1 : x > y ? 1 : 0;
}

struct Parts {
  int prefixEnd = -1, rootStart = -1, rootEnd = -1, postStart = -1, zeros = 0;
  char separator = 0;
};

Parts split(const char* name) {
  Parts r;
  const int n = static_cast<int>(std::strlen(name));
  if (n == 0) return r;
  int depth = 0, candidate = -1, root = -1;
  for (int i = 0; i < n && root < 0; ++i) {
    const char c = name[i];
    if (isDigit(c) || (isPrefixSymbol(c) && c != '(' && c != ')')) continue;
    if (c == '(') {
      ++depth;
      continue;
    }
    if (c == ')') {
      if (depth > 0) --depth;
      continue;
    }
    // A single letter with a locant dash or comma, a letter with its primes, and "mu!" belong to
    // the prefix.
    if (isLetter(c) && (name[i + 1] == ',' || name[i + 1] == '-')) continue;
    if (isLetter(c) && isQuote(name[i + 1])) {
      while (i + 1 < n && isQuote(name[i + 1])) ++i;
      continue;
    }
    if (std::strncmp(name + i, "mu!", 3) == 0) {
      i += 2;
      continue;
    }
    if (depth == 0) root = i;
    else candidate = i;
  }
  if (root < 0) root = candidate > 0 ? candidate : 0;
  r.rootStart = root;
  r.prefixEnd = root > 0 ? root - 1 : -1;
  r.rootEnd = n - 1;

  // Trailing number: digit runs joined by single separators, at most four runs.
  int end = n - 1;
  if (!isDigit(name[end]) && isSeparator(name[end])) {
    if (end > 0 && isDigit(name[end - 1])) {
      --end;  // a digit and one separator at the end: the number stops before it
    } else {
      r.separator = name[end];
      r.rootEnd = end - 1;
      return r;
    }
  }
  if (isDigit(name[end])) {
    int pos = end, first = end, runs = 0;
    while (runs < 4) {
      while (pos >= 0 && isDigit(name[pos])) --pos;
      ++runs;
      first = pos + 1;
      if (pos >= 1 && isSeparator(name[pos]) && isDigit(name[pos - 1]) && runs < 4) {
        --pos;
        continue;
      }
      break;
    }
    if (pos >= 0 && isSeparator(name[pos]) && !(pos >= 1 && isDigit(name[pos - 1]))) {
      r.separator = name[pos];
      r.rootEnd = pos - 1;
    } else {
      r.rootEnd = pos;
    }
    int z = first;
    while (z < end && name[z] == '0') ++z;
    r.zeros = z - first;
    r.postStart = z;
    if (first == 0) {
      r.rootStart = -1;
      r.rootEnd = -1;
      r.prefixEnd = -1;
    }
  }
  if (r.rootStart >= 0 && r.rootEnd < r.rootStart) r.rootEnd = r.rootStart - 1;  // empty root
  return r;
}

// Compares the texts [a, a+na) and [b, b+nb): the shorter first when one begins the other.
int cmpRange(const char* a, int na, const char* b, int nb) {
  for (int i = 0; i < na && i < nb; ++i)
    if (int c = cmpChar(a[i], b[i])) return c;
  return na < nb ? -1 : na > nb ? 1 : 0;
}

// A digit run at p: its value's digits without leading zeros, the zero count, and its end.
void digitRun(const char* p, const char*& digits, int& count, int& zeros, const char*& end) {
  zeros = 0;
  while (*p == '0' && isDigit(p[1])) ++p, ++zeros;
  digits = p;
  while (isDigit(*p)) ++p;
  count = static_cast<int>(p - digits);
  end = p;
}

}  // namespace

void partName(const char* name, int* prefixEnd, int* prefix1End, int* rootStart, int* rootEnd,
              char* separator, int* postStart, int* zeros) {
  const Parts p = split(name ? name : "");
  if (prefixEnd) *prefixEnd = p.prefixEnd;
  if (prefix1End) *prefix1End = -1;
  if (rootStart) *rootStart = p.rootStart;
  if (rootEnd) *rootEnd = p.rootEnd;
  if (separator) *separator = p.separator;
  if (postStart) *postStart = p.postStart;
  if (zeros) *zeros = p.zeros;
}

int chemNameCmp(const char* a, const char* b) {
  if (a == nullptr) a = "";
  if (b == nullptr) b = "";
  const Parts pa = split(a), pb = split(b);
  // Root presence, then the roots.
  if ((pa.rootStart < 0) != (pb.rootStart < 0)) return pa.rootStart < 0 ? -1 : 1;
  if (pa.rootStart >= 0) {
    if (int c = cmpRange(a + pa.rootStart, pa.rootEnd - pa.rootStart + 1, b + pb.rootStart,
                         pb.rootEnd - pb.rootStart + 1))
      return c;
  }
  // Prefix.
  const bool hasA = pa.prefixEnd >= 0, hasB = pb.prefixEnd >= 0;
  if (hasA != hasB) return hasA ? 1 : -1;
  if (hasA)
    if (int c = cmpRange(a, pa.prefixEnd + 1, b, pb.prefixEnd + 1)) return c;
  // Separator.
  if (int c = cmpChar(pa.separator, pb.separator)) return c;
  // Trailing number.
  if ((pa.postStart < 0) != (pb.postStart < 0)) return pa.postStart < 0 ? -1 : 1;
  if (pa.postStart >= 0) {
    const char* x = a + pa.postStart;
    const char* y = b + pb.postStart;
    for (int run = 0; run < 4; ++run) {
      const char *dx, *dy, *ex, *ey;
      int nx, ny, zx, zy;
      digitRun(x, dx, nx, zx, ex);
      digitRun(y, dy, ny, zy, ey);
      if (run == 0) zx = zy = 0;  // the first run's zeros decide last
      if (nx != ny) return nx < ny ? -1 : 1;
      if (int c = std::strncmp(dx, dy, static_cast<size_t>(nx))) return c < 0 ? -1 : 1;
      if (zx != zy) return zx < zy ? -1 : 1;
      if ((*ex == '\0') != (*ey == '\0')) return *ex == '\0' ? -1 : 1;
      if (*ex == '\0') break;
      if (int c = cmpChar(*ex, *ey)) return c;
      x = ex + 1;
      y = ey + 1;
      if (!isDigit(*x) || !isDigit(*y)) {
        if (isDigit(*x) != isDigit(*y)) return isDigit(*x) ? 1 : -1;
        if (int c = std::strcmp(x, y)) return c < 0 ? -1 : 1;
        break;
      }
    }
  }
  if (pa.zeros != pb.zeros) return pa.zeros < pb.zeros ? -1 : 1;
  return 0;
}

int chemNameCmpQsort(const void* pa, const void* pb) {
  return chemNameCmp(*static_cast<const char* const*>(pa), *static_cast<const char* const*>(pb));
}

}  // namespace qv::composer
