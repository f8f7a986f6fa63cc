// Single-field output editing with the rounding and layout gfortran uses: digits come from the
// correctly rounded decimal expansion of the binary value (printf), so ties round to even.
#include "qv/fortio/fortio.h"

#include "formatters_internal.h"

#include <cmath>
#include <cstdlib>
#include <vector>

namespace qv::fortio {
namespace detail {

// Turns one value into the text of one output field. The real formatters split off the sign, take
// rounded digits from snprintf and lay them out; in a narrow field they first give up an optional
// leading zero, then print asterisks. formatGeneral and formatListReal choose between fixed and
// exponent layout by the decimal exponent that significantDigits reports after rounding. Width 0
// asks for a field without padding. Nothing here keeps state, and fmtI to fmtG at the end only
// forward to the detail functions.
std::string stars(int w) { return std::string(static_cast<std::size_t>(std::max(w, 0)), '*'); }

// Text that is too long turns into asterisks and is never cut, so a wrong number cannot pass for a
// right one. A width of 0 or less returns the text as it is.
std::string rightJustify(const std::string& s, int w) {
  if (w <= 0) return s;
  if (static_cast<int>(s.size()) > w) return stars(w);
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

// Expects a finite value without sign, because the first printed character is taken as a digit.
// The exponent is read after rounding, so a carry is already in it: 9.96 with n = 2 prints as
// 1.0e+01 and gives digits "10" with exp10 = 2.
Digits significantDigits(double av, int n) {
  Digits out;
  if (n < 1) n = 1;
  // Printf's e+00 would make exp10 1 for zero; zero is kept at 0 instead.
  if (av == 0.0) {
    out.digits.assign(static_cast<std::size_t>(n), '0');
    out.exp10 = 0;
    return out;
  }
  std::vector<char> buf(static_cast<std::size_t>(n) + 40);
  std::snprintf(buf.data(), buf.size(), "%.*e", n - 1, av);
  const char* p = buf.data();
  out.digits.push_back(p[0]);
  const char* q = p + 1;
  // With n = 1 printf writes no point, and q already stands on the 'e'.
  if (*q == '.') {
    ++q;
    while (*q >= '0' && *q <= '9') out.digits.push_back(*q++);
  }
  // Printf has one digit before the point, while Digits counts from 0.ddd, hence the added 1.
  if (*q == 'e') out.exp10 = std::atoi(q + 1) + 1;
  return out;
}

std::string nonFinite(double v, int w) {
  if (std::isnan(v)) return w == 0 ? std::string("NaN") : (w < 3 ? stars(w) : rightJustify("NaN", w));
  bool neg = std::signbit(v);
  if (w == 0) return neg ? "-Inf" : "Inf";
  // The long word needs 8 columns, or 9 with a minus. At width 8 positive infinity is spelled out
  // while the negative one prints as -Inf.
  std::string name = (w >= (neg ? 9 : 8)) ? "Infinity" : "Inf";
  if (neg) name = "-" + name;
  if (static_cast<int>(name.size()) > w) return stars(w);
  return rightJustify(name, w);
}

// |v| * 10^k with d decimals, as printf rounds it, without the leading zero of a pure fraction
// removed. Shifting the decimal point in the text keeps the scaled value exact.
static std::string fixedDigits(double av, int d, int k) {
  auto print = [](double x, int decimals) {
    // The first call only measures: a large double can have over 300 digits before the point.
    int len = std::snprintf(nullptr, 0, "%.*f", decimals, x);
    std::vector<char> buf(static_cast<std::size_t>(len > 0 ? len : 0) + 1);
    std::snprintf(buf.data(), buf.size(), "%.*f", decimals, x);
    return std::string(buf.data());
  };
  if (k == 0) return print(av, d);
  // Printf takes no negative precision as a digit count, so here the value itself is scaled, and
  // the product is rounded before printing.
  if (d + k < 0) return print(av * std::pow(10.0, k), d);
  // Printing d + k decimals and then moving the point by k leaves exactly d. For 1.5 with d = 2, k
  // = 1: "1.500" becomes digits "1500", split after 2 as "15.00".
  std::string s = print(av, d + k);
  std::size_t point = s.find('.');
  std::string digits = s;
  int intLen = static_cast<int>(s.size());
  if (point != std::string::npos) {
    digits.erase(point, 1);
    intLen = static_cast<int>(point);
  }
  int newInt = intLen + k;
  if (newInt <= 0) {
    // A negative k can move the point past the first digit. For 12.5 with d = 3, k = -2: "125" has
    // newInt 0, gets one zero in front and gives "0.125".
    digits.insert(0, static_cast<std::size_t>(1 - newInt), '0');
    newInt = 1;
  }
  std::string ip = digits.substr(0, static_cast<std::size_t>(newInt));
  std::string fp = digits.substr(static_cast<std::size_t>(newInt));
  // A positive k can pull zeros before the point: 0.05 with d = 1, k = 1 splits into "00" and "5",
  // and must print as "0.5".
  std::size_t nz = ip.find_first_not_of('0');
  ip = (nz == std::string::npos) ? "0" : ip.substr(nz);
  return d > 0 ? ip + "." + fp : ip + ".";
}

std::string formatFixed(double v, int w, int d, int k) {
  if (!std::isfinite(v)) return nonFinite(v, w);
  if (d < 0 || w < 0) return stars(w);
  // The sign bit, not a comparison with zero, decides: negative zero keeps its minus, and -0.001
  // with two decimals prints as -0.00.
  bool neg = std::signbit(v);
  std::string s = fixedDigits(std::fabs(v), d, k);
  // Printf leaves out the point when there are no decimals, but an F field must show it.
  if (d == 0 && s.back() != '.') s += '.';
  std::string sign = neg ? "-" : "";
  // A leading zero before the point is optional when there are decimals.
  bool optionalZero = d > 0 && s.size() > 1 && s[0] == '0' && s[1] == '.';
  std::string full = sign + s;
  // 0.5 with d = 1 prints as "0.5" in three columns and as ".5" in two; width 0 takes the short
  // form at once.
  std::string shortForm = optionalZero ? sign + s.substr(1) : full;
  if (w == 0) return shortForm;
  if (static_cast<int>(full.size()) <= w) return rightJustify(full, w);
  if (static_cast<int>(shortForm.size()) <= w) return rightJustify(shortForm, w);
  return stars(w);
}

// The scale k sets how many digits stand before the point, and the exponent drops by k to make up
// for it. 1234.5 with d = 4, k = 1 takes five digits "12345" with exp10 = 4 and prints 1.2345E+03.
std::string formatExponent(double v, int w, int d, int k, int e, char letter, int sigOverride) {
  if (!std::isfinite(v)) return nonFinite(v, w);
  if (d < 0 || w < 0) return stars(w);
  int n = sigOverride > 0 ? sigOverride : (k <= 0 ? d + k : d + 1);
  // Outside -d < k <= d + 1 there would be no significant digit left, or more places before the
  // point than digits to fill them.
  if (sigOverride <= 0 && (k <= -d || k > d + 1)) return stars(w);
  bool neg = std::signbit(v);
  double av = std::fabs(v);
  Digits dg = significantDigits(av, n);
  // Zero shows exponent 0 whatever the scale.
  int ex = av == 0.0 ? 0 : dg.exp10 - k;
  std::string ip, fp;
  if (k <= 0) {
    fp = std::string(static_cast<std::size_t>(-k), '0') + dg.digits;
  } else {
    ip = dg.digits.substr(0, static_cast<std::size_t>(k));
    fp = dg.digits.substr(static_cast<std::size_t>(k));
  }
  int aex = std::abs(ex);
  char esign = ex < 0 ? '-' : '+';
  std::string expo;
  std::string ed = std::to_string(aex);
  if (w == 0 && e == 0) {
    expo = std::string(1, letter) + esign + ed;
  } else if (e == 0) {
    // The exponent part stays four columns wide: two digits follow the letter and sign, as in
    // E+05, while three digits push the letter out, as in +100.
    if (aex <= 99)
      expo = std::string(1, letter) + esign + (aex < 10 ? "0" : "") + ed;
    else if (aex <= 999)
      expo = std::string(1, esign) + ed;
    else
      return stars(w);
  } else {
    // An exponent that does not fit the requested e digits spoils the whole field; a shorter one
    // is filled with zeros, so 5 with e = 3 gives E+005.
    if (static_cast<int>(ed.size()) > e) return stars(w);
    expo = std::string(1, letter) + esign + std::string(static_cast<std::size_t>(e) - ed.size(), '0') + ed;
  }
  std::string sign = neg ? "-" : "";
  std::string shortForm = sign + ip + "." + fp + expo;
  std::string full = (k <= 0) ? sign + "0." + fp + expo : shortForm;
  if (w == 0) return full;
  if (static_cast<int>(full.size()) <= w) return rightJustify(full, w);
  if (static_cast<int>(shortForm.size()) <= w) return rightJustify(shortForm, w);
  return stars(w);
}

// The choice of form rests on the rounded value. With w = 10 and d = 3, 9.996 rounds to 10.0 and
// stays fixed, while 999.6 rounds to 1000, gets exp10 = 4 and goes to the exponent form.
std::string formatGeneral(double v, int w, int d, int k, int e) {
  if (!std::isfinite(v)) return nonFinite(v, w);
  if (w == 0) {
    // G0.d: the field of a wide Gw.d without its blanks.
    std::string s = formatGeneral(v, 60, d, k, e);
    std::size_t a = s.find_first_not_of(' '), b = s.find_last_not_of(' ');
    return a == std::string::npos ? s : s.substr(a, b - a + 1);
  }
  // The fixed form ends in blanks where the exponent would stand, so both forms line up in a
  // column: letter, sign and e digits, or four places by default.
  int n = e == 0 ? 4 : e + 2;
  std::string blanks(static_cast<std::size_t>(n), ' ');
  if (w - n < 1) return stars(w);  // narrower fields hold neither form
  // Zero has no leading digit to count from, so it is treated apart and gets d - 1 decimals.
  if (v == 0.0) {
    std::string f = formatFixed(v, w - n, std::max(d - 1, 0), 0);
    return f.find('*') != std::string::npos ? stars(w) : f + blanks;
  }
  if (d > 0) {
    Digits dg = significantDigits(std::fabs(v), d);
    if (dg.exp10 >= 0 && dg.exp10 <= d) {
      // The decimals are what is left of d after the integer digits: 12.34 with d = 4 gets two.
      // The scale k is not applied in this form.
      std::string f = formatFixed(v, w - n, d - dg.exp10, 0);
      // A failed inner field is only w - n asterisks wide; the full width must be starred.
      return f.find('*') != std::string::npos ? stars(w) : f + blanks;
    }
  }
  return formatExponent(v, w, d, k, e, 'E', 0);
}

std::string formatInteger(std::int64_t v, int w, int m, bool hasM) {
  if (hasM && m == 0 && v == 0) return std::string(static_cast<std::size_t>(std::max(w, 0)), ' ');
  // Negating in unsigned arithmetic also works for the smallest 64-bit value, whose magnitude does
  // not fit the signed type.
  std::uint64_t mag = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  std::string digits = std::to_string(mag);
  // The minimum m counts digits without the sign: -7 with m = 3 gives -007.
  if (m > static_cast<int>(digits.size())) digits.insert(0, static_cast<std::size_t>(m) - digits.size(), '0');
  if (v < 0) digits.insert(0, 1, '-');
  if (w == 0) return digits;
  return rightJustify(digits, w);
}

std::string withPlus(const std::string& s, int w) {
  if (s.find('*') != std::string::npos) return s;
  // The clamp handles a field of blanks only, where npos would make substr throw.
  std::string body = s.substr(std::min(s.find_first_not_of(' '), s.size()));
  std::string plus = "+" + body;
  if (w == 0) return plus;
  if (static_cast<int>(plus.size()) <= w) return rightJustify(plus, w);
  // "+.5" for "+0.5": the sign takes the zero's place (in place, since g++ 12 at -O3 warns
  // falsely of overlapping copies on "+" + substr).
  if (body.rfind("0.", 0) == 0) {
    std::string shorter = body;
    shorter[0] = '+';
    return rightJustify(shorter, w);
  }
  return stars(w);
}

std::string formatListReal(double v) {
  // gfortran's free form of a double: F20.x plus five blanks while 17 significant digits fit
  // before 10^17, else 1PE25.16E3.
  if (!std::isfinite(v)) return nonFinite(v, 25);
  if (v == 0.0) return formatFixed(v, 20, 16, 0) + "     ";
  Digits dg = significantDigits(std::fabs(v), 17);
  // At most 17 digits, a point, a leading zero and a sign make 20 columns, so the fixed form fits.
  // 1.5 has exp10 = 1 and gets 16 decimals; 0.05 has exp10 = -1 and takes the exponent form.
  if (dg.exp10 >= 0 && dg.exp10 <= 17) return formatFixed(v, 20, 17 - dg.exp10, 0) + "     ";
  return formatExponent(v, 25, 16, 1, 3, 'E', 17);
}

}  // namespace detail

// Here m = 0 means plain Iw, so a zero prints as 0 and not as blanks.
std::string fmtI(std::int64_t v, int w, int m) { return detail::formatInteger(v, w, m, m > 0); }
std::string fmtF(double v, int w, int d, int scale) { return detail::formatFixed(v, w, d, scale); }
std::string fmtE(double v, int w, int d, int scale, int e, char letter) {
  return detail::formatExponent(v, w, d, scale, e, letter, 0);
}
std::string fmtD(double v, int w, int d, int scale) { return detail::formatExponent(v, w, d, scale, 0, 'D', 0); }
std::string fmtG(double v, int w, int d, int scale, int e) { return detail::formatGeneral(v, w, d, scale, e); }
std::string fmtL(bool v, int w) { return detail::rightJustify(v ? "T" : "F", std::max(w, 1)); }
// A negative width takes the text at its own length. Otherwise a narrow field keeps the leftmost
// characters and a wide one pads on the left: "abc" gives "ab" at 2 and "  abc" at 5.
std::string fmtA(std::string_view s, int w) {
  if (w < 0 || static_cast<std::size_t>(w) == s.size()) return std::string(s);
  if (static_cast<std::size_t>(w) < s.size()) return std::string(s.substr(0, static_cast<std::size_t>(w)));
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + std::string(s);
}

}  // namespace qv::fortio
