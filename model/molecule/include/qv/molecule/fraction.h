// Exact fractions for formal charges: always normalised (positive denominator, no common factor,
// zero as 0/1). Arithmetic runs in 64 bits and refuses a result that does not fit an int.
#pragma once

namespace qv::molecule {

class CFraction {
 public:
  int numerator;
  int denominator;

  CFraction() = default;  // trivial, so records holding one can be zeroed and pooled
  CFraction(int n, int d);
  CFraction& operator=(int n);
  bool operator==(const CFraction& o) const {
    return numerator == o.numerator && denominator == o.denominator;
  }
  bool operator!=(const CFraction& o) const { return !(*this == o); }
  bool operator<(const CFraction& o) const;
  bool operator>(const CFraction& o) const { return o < *this; }
  // false (value unchanged) when the result would not fit.
  bool add(const CFraction& o);
  bool subtract(const CFraction& o);
  CFraction& operator+=(const CFraction& o) {
    add(o);
    return *this;
  }
  CFraction& operator-=(const CFraction& o) {
    subtract(o);
    return *this;
  }
  CFraction operator+(const CFraction& o) const {
    CFraction r = *this;
    return r += o;
  }
  CFraction operator-(const CFraction& o) const {
    CFraction r = *this;
    return r -= o;
  }
  CFraction& operator++() { return *this += CFraction(1, 1); }
  CFraction& operator--() { return *this -= CFraction(1, 1); }
  CFraction operator++(int) {
    CFraction before = *this;
    ++*this;
    return before;
  }
  CFraction operator--(int) {
    CFraction before = *this;
    --*this;
    return before;
  }
  // The fraction divided by k, then its numerator taken modulo the denominator (7/2 % 1 = 1/2).
  CFraction operator%(int k) const;
  void Normalize();
  static int GCF(int a, int b);
  static long long LCM(int a, int b);
  // "2" for 2/1, "-2/3"; out needs room for 24 characters.
  void PutToString(char* out) const;
  // Signs, digits, "." and "/" are read, anything else ignored. false, with the value 0/1, for a
  // text without digits, a "/" without a denominator, a zero denominator or a value past int.
  bool GetFromString(const char* text);
};

}  // namespace qv::molecule
