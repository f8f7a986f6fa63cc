/*
 * Does exact fraction arithmetic on two ints. Arithmetic and text parsing build a 64-bit numerator
 * and denominator and hand them to store, which makes the denominator positive, reduces to lowest
 * terms and writes the result back if both parts fit an int. When store returns false the target
 * keeps its former value, so a refused add or subtract leaves the left operand as it was.
 */
#include "qv/molecule/fraction.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

namespace qv::molecule {

namespace {

long long gcd64(long long a, long long b) {
  a = llabs(a), b = llabs(b);
  // A zero argument also gives 1, so the result is at least 1 and callers can divide by it.
  if (a <= 1 || b <= 1) return 1;
  while (b) {
    const long long t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// Normalises n/d into f; false when d is 0 or the result does not fit.
bool store(long long n, long long d, CFraction& f) {
  if (d == 0) return false;
  if (d < 0) n = -n, d = -d;
  // gcd64(0, 6) is 1 and would leave 0/6, so zero is brought to its single form 0/1 here.
  if (n == 0) d = 1;
  const long long g = gcd64(n, d);
  if (g > 1) n /= g, d /= g;
  if (n > INT_MAX || n < -INT_MAX || d > INT_MAX) return false;
  f.numerator = static_cast<int>(n);
  f.denominator = static_cast<int>(d);
  return true;
}

}  // namespace

CFraction::CFraction(int n, int d) : numerator(n), denominator(d) { Normalize(); }

CFraction& CFraction::operator=(int n) {
  numerator = n;
  denominator = 1;
  return *this;
}

int CFraction::GCF(int a, int b) { return static_cast<int>(gcd64(a, b)); }

long long CFraction::LCM(int a, int b) {
  const long long g = gcd64(a, b);
  // LCM(4, 6) has g = 2 and gives 2 * 2 * 3 = 12.
  return g * (a / g) * (b / g);
}

void CFraction::Normalize() {
  if (denominator == 0) {
    numerator = 0, denominator = 1;
    return;
  }
  store(numerator, denominator, *this);
}

bool CFraction::operator<(const CFraction& o) const {
  if (denominator == o.denominator) return numerator < o.numerator;
  // Cross-multiplying keeps the order because denominators are positive: 1/2 < 2/3 becomes 3 < 4.
  return static_cast<long long>(numerator) * o.denominator <
         static_cast<long long>(o.numerator) * denominator;
}

// 1/6 + 1/3 makes 9/18, which store reduces to 1/2.
bool CFraction::add(const CFraction& o) {
  const long long n =
      static_cast<long long>(numerator) * o.denominator + static_cast<long long>(o.numerator) * denominator;
  return store(n, static_cast<long long>(denominator) * o.denominator, *this);
}

bool CFraction::subtract(const CFraction& o) {
  const long long n =
      static_cast<long long>(numerator) * o.denominator - static_cast<long long>(o.numerator) * denominator;
  return store(n, static_cast<long long>(denominator) * o.denominator, *this);
}

// Divides by k and keeps the fractional part: 7/2 % 3 gives 7/6, then 1/6. A k of 0, or a quotient
// that does not fit, returns the value unchanged.
CFraction CFraction::operator%(int k) const {
  CFraction r = *this;
  if (k == 0 || !store(numerator, static_cast<long long>(denominator) * k, r)) return r;
  r.numerator %= r.denominator;
  return r;
}

void CFraction::PutToString(char* out) const {
  if (denominator == 1) std::snprintf(out, 24, "%d", numerator);
  else std::snprintf(out, 24, "%d/%d", numerator, denominator);
}

bool CFraction::GetFromString(const char* text) {
  // Cleared first, so a failed parse reads as 0/1.
  numerator = 0, denominator = 1;
  if (!text) return false;
  enum { kStart, kNumerator, kDenominator, kDecimals } state = kStart;
  bool negative = false, numDigits = false, denDigits = false;
  long long n = 0, d = 0;
  int places = 0;
  // Characters that match no branch are skipped, so "3 / 4" reads as 3/4.
  for (const char* p = text; *p; ++p) {
    const char c = *p;
    const bool digit = c >= '0' && c <= '9';
    if ((c == '+' || c == '-') && state == kStart && !numDigits) {
      negative = c == '-';
      state = kNumerator;
    } else if (digit) {
      if (state == kStart) state = kNumerator;
      if (state == kNumerator || state == kDecimals) {
        n = n * 10 + (c - '0');
        numDigits = true;
        if (state == kDecimals) ++places;
      } else {
        d = d * 10 + (c - '0');
        denDigits = true;
      }
      // Checking after each digit stops n and d long before they could overflow 64 bits.
      if (n > INT_MAX || d > INT_MAX || places > 9) return false;
    } else if (c == '/' && numDigits && state == kNumerator) {
      state = kDenominator;
    } else if (c == '.' && (state == kStart || state == kNumerator)) {
      state = kDecimals;
    }
  }
  if (negative) n = -n;
  if (state == kDenominator) return denDigits && store(n, d, *this);  // "1/0" fails as 0/1
  if (!numDigits) return false;
  if (state == kDecimals) {
    long long p10 = 1;
    for (int i = 0; i < places; ++i) p10 *= 10;
    // "-1.25" arrives as n = -125 with two places, so -125/100 becomes -5/4.
    return store(n, p10, *this);
  }
  return store(n, 1, *this);
}

}  // namespace qv::molecule
