// Numbers as small fractions and in engineering notation.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "qv/text/text_helpers.h"

namespace qv::text {

// Turns doubles into text: small fractions, engineering notation, and printf's fixed, E and
// alternate G forms. The append functions convert with std::to_chars into a local buffer, adjust
// the result to printf's spelling and pad it on the left; whatever they do not cover goes to
// snprintf through byPrintf. The engineering functions all end in sprintEng, which dble2eng points
// at a per-thread ring of buffers.
char* sprintFrac(double x, char* buffer) {
  if (std::fabs(x - 1.0) < 1e-10 || std::fabs(x + 1.0) < 1e-10) {
    std::sprintf(buffer, "  %+1.0f", x);
    return buffer;
  }
  // Denominators are tried upwards, so the first hit is already in lowest terms: 0.5 stops at d =
  // 2 with " 1/2". Whole numbers also stop at d = 2: 3.0 gives gi = 6, which 2 divides, hence "
  // +3".
  for (int d = 2; d <= 8; ++d) {
    const double dx = d * x;
    const double g = std::nearbyint(dx);
    // The bound on g keeps the cast to int in range; larger values fall through to the plain
    // decimal form.
    if ((dx - g) * (dx - g) < 1e-10 && std::fabs(g) < 1e9) {
      const int gi = static_cast<int>(g);
      if (gi % d != 0) std::sprintf(buffer, "%2d/%1d", gi, d);
      else std::sprintf(buffer, " %+3d", gi / d);
      return buffer;
    }
  }
  std::snprintf(buffer, 32, "%4.2f", x);
  return buffer;
}

int sprintEng(char* buffer, int precision, double x) {
  int p = precision < 0 ? 0 : (precision > 20 ? 20 : precision);
  double a = std::fabs(x);
  int direction, e, limit;
  double step;
  if (a >= 1.0) {
    direction = 1, e = 0, limit = 300, step = 0.001;
  } else {
    // Below one the scaling starts a step ahead: 0.00123 becomes 1.23 with e = 3, printed as
    // 1.230e-3.
    a *= 1000.0;
    direction = -1, e = 3, limit = 96, step = 1000.0;
  }
  while (e <= limit && (a >= 1000.0 || a < 1.0)) {
    a *= step;
    e += 3;
  }
  // A longer exponent costs a decimal, which keeps the total length the same: at precision 2,
  // 1.5e12 prints one decimal and e+12.
  if (e > 10) --p;
  if (e > 100 && direction == 1) --p;
  if (p < 0) p = 0;

  char text[96];
  if (e > limit && direction == 1) {
    std::snprintf(text, sizeof text, "%#*.*e", p + 10, p, x);
  } else if (e > limit && a < std::pow(10.0, -p)) {
    std::snprintf(text, sizeof text, "%6.1f%*s   ", 0.0, p, "");
  } else {
    const double signedA = x < 0 ? -a : a;
    int n = std::snprintf(text, sizeof text, "%#*.*f", p + 5, p, signedA);
    if (n < p + 5) n = p + 5;
    if (e == 0) std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "   ");
    else std::snprintf(text + n, sizeof text - static_cast<std::size_t>(n), "e%-+d", direction * e);
  }
  std::strcpy(buffer, text);
  return static_cast<int>(std::strlen(buffer));
}

char* dble2eng_t(char* buffer, int precision, double x) {
  sprintEng(buffer, precision, x);
  return buffer;
}

char* dble2eng(int precision, double x) {
  // Scratch of this thread's callers; not reentrant beyond the 29 calls the header promises.
  static thread_local char ring[30][32];
  // Starting at 29 makes the first call use slot 0.
  static thread_local int last = 29;
  last = (last + 1) % 30;
  return dble2eng_t(ring[last], precision, x);
}

namespace {

void padded(std::string& out, const char* text, std::size_t n, int width) {
  if (static_cast<int>(n) < width) out.append(static_cast<std::size_t>(width) - n, ' ');
  out.append(text, n);
}

// printf itself for what the conversions below do not cover (infinities, NaN, huge precisions).
void byPrintf(std::string& out, const char* format, int width, int precision, double x) {
  char b[512];
  const int n = std::snprintf(b, sizeof b, format, width, precision, x);
  if (n > 0) out.append(b, static_cast<std::size_t>(std::min<int>(n, sizeof b - 1)));
}

// Bounds the local buffers: the largest double has 309 integer digits, so sign, point and 40
// decimals come to 351 characters, within the 400 of appendFixed.
constexpr int kMaxPrecision = 40;

}  // namespace

void appendFixed(std::string& out, double x, int width, int precision, bool spaceSign) {
  char b[400];
  char* at = b;
  // signbit rather than x < 0, because negative zero gets its minus sign from to_chars and must
  // not get a blank as well.
  if (spaceSign && !std::signbit(x)) *at++ = ' ';
  const auto r = std::isfinite(x) && precision >= 0 && precision <= kMaxPrecision
                     ? std::to_chars(at, b + sizeof b, x, std::chars_format::fixed, precision)
                     : std::to_chars_result{nullptr, std::errc::value_too_large};
  if (r.ec != std::errc{}) return byPrintf(out, spaceSign ? "% *.*f" : "%*.*f", width, precision, x);
  padded(out, b, static_cast<std::size_t>(r.ptr - b), width);
}

void appendExp(std::string& out, double x, int width, int precision) {
  char b[128];
  const auto r = std::isfinite(x) && precision >= 0 && precision <= kMaxPrecision
                     ? std::to_chars(b, b + sizeof b, x, std::chars_format::scientific, precision)
                     : std::to_chars_result{nullptr, std::errc::value_too_large};
  if (r.ec != std::errc{}) return byPrintf(out, "%*.*E", width, precision, x);
  char* e = static_cast<char*>(std::memchr(b, 'e', static_cast<std::size_t>(r.ptr - b)));
  if (e) *e = 'E';
  padded(out, b, static_cast<std::size_t>(r.ptr - b), width);
}

void appendAltG(std::string& out, double x, int width, int precision) {
  // As in printf, G treats precision 0 as 1.
  const int p = precision == 0 ? 1 : precision;
  char b[400];
  // The exponent of the E form at p significant digits chooses the form; '#' keeps the point
  // and the trailing zeros.
  auto r = std::isfinite(x) && p <= kMaxPrecision
               ? std::to_chars(b, b + sizeof b, x, std::chars_format::scientific, p - 1)
               : std::to_chars_result{nullptr, std::errc::value_too_large};
  if (r.ec != std::errc{} || precision < 0) return byPrintf(out, "%#*.*G", width, precision, x);
  char* e = static_cast<char*>(std::memchr(b, 'e', static_cast<std::size_t>(r.ptr - b)));
  auto exponentOf = [](const char* text, const char* end) {
    const char* at = static_cast<const char*>(std::memchr(text, 'e', static_cast<std::size_t>(end - text)));
    int x = 0;
    // from_chars accepts a minus sign but not a plus, so the plus is stepped over.
    std::from_chars(at + 1 + (at[1] == '+'), end, x);  // the text has no terminator
    return x;
  };
  const int exponent = exponentOf(b, r.ptr);
  // A rounding that carries into the next power of ten (999.5 at 3 digits): glibc then keeps the
  // digits of the value's own exponent ("1.E+03"), which printf itself gives.
  char shortest[64];
  // The shortest round-trip text shows the value's own exponent: 999.5 gives 2, while rounding to
  // 3 digits gives 1.00e+03 and so 3.
  const auto s = std::to_chars(shortest, shortest + sizeof shortest, x, std::chars_format::scientific);
  if (x != 0 && exponentOf(shortest, s.ptr) != exponent) return byPrintf(out, "%#*.*G", width, precision, x);
  if (exponent < -4 || exponent >= p) {
    *e = 'E';
    if (p == 1) {  // "1E+05" -> "1.E+05"
      // Shifts the exponent part right by one to open a gap for the point.
      std::memmove(e + 1, e, static_cast<std::size_t>(r.ptr - e));
      *e = '.';
      ++r.ptr;
    }
  } else {
    // One byte of b is held back for the point added below: 123 at 3 digits gets no decimals and
    // becomes "123.".
    r = std::to_chars(b, b + sizeof b - 1, x, std::chars_format::fixed, p - 1 - exponent);
    if (p - 1 - exponent == 0) *r.ptr++ = '.';
  }
  padded(out, b, static_cast<std::size_t>(r.ptr - b), width);
}

}  // namespace qv::text
