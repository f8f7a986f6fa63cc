// The rule language: definition lines, tokens, the grammar and the evaluation of one cell. The
// functions behind "@" are in functions.cpp; both share the evaluation record of eval.h.
#include "qv/sheet/formula.h"

#include <locale.h>
#include <strings.h>
#include <algorithm>
#include <cctype>
#include <charconv>
#include <clocale>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "eval.h"

namespace qv::sheet {

namespace {

constexpr const char* kStatusTexts[kStatusCount] = {
    "",           "Bad formula",  "Bad formula", "Function?",     "Pending",   "Label?",
    " ",          "Recursive!",   "Domain!",     "Huge!",         "Bad Number!", "Failed!",
    "Not Displayed", "N/A",       "Under Construction", "Undefined!", "Truncated", "DOF!",
    "Type Conflict!", "Element?", "MemSpace Err"};

// The "C" numeric locale, made once (main thread).
locale_t cLocale() {
  static locale_t l = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(nullptr));
  return l;
}

bool isAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool isIdentChar(char c) { return isAsciiLetter(c) || (c >= '0' && c <= '9') || c == '_'; }
bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n'; }

// A quoted title: up to the closing quote, a backslash before a quote standing for the quote.
size_t readQuoted(std::string_view s, size_t i, std::string& out) {
  out.clear();
  ++i;
  while (i < s.size() && s[i] != '"') {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '"') {
      out += '"';
      i += 2;
      continue;
    }
    out += s[i++];
  }
  if (i < s.size()) ++i;  // the closing quote; an unterminated one took the rest
  return i;
}

// A bare title: up to the first "=", trailing blanks dropped, a quote turned into "_" and a
// backslash-quote pair into a quote.
size_t readBare(std::string_view s, size_t i, std::string& out) {
  out.clear();
  while (i < s.size() && s[i] != '=') {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == '"') {
      out += '"';
      i += 2;
      continue;
    }
    out += s[i] == '"' ? '_' : s[i];
    ++i;
  }
  while (!out.empty() && isBlank(out.back())) out.pop_back();
  return i;
}

}  // namespace

const char* statusText(int status) {
  return status >= 0 && status < kStatusCount ? kStatusTexts[status] : kStatusTexts[1];
}

int statusOfText(std::string_view text) {
  for (int i = 1; i < kStatusCount; ++i)
    if (text == kStatusTexts[i]) return i;
  return -1;
}

namespace {

// The nine significant digits of a > 0 and its decimal exponent after rounding, by one scaling
// with an exact power of ten; false where the scaled value lies too near a rounding boundary
// to decide in double arithmetic, or out of the range the powers cover.
bool nineDigits(double a, char digits[9], int& exponent) {
  static constexpr double kPow10[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6, 1e7,
                                      1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14};
  // The binary exponent gives the decimal one or one less; the loop below corrects it.
  int binary = 0;
  std::frexp(a, &binary);
  int x = static_cast<int>(std::floor((binary - 1) * 0.30102999566398120));
  for (int tries = 0; tries < 3; ++tries) {
    if (x < -6 || x > 14) return false;
    // Exact powers: the scaled value is the correctly rounded product or quotient, within
    // 1.2e-7 of the true one below 1e9.
    const double m = x <= 8 ? a * kPow10[8 - x] : a / kPow10[x - 8];
    if (m < 1e8) {
      --x;
      continue;
    }
    if (m >= 1e9) {
      ++x;
      continue;
    }
    const double whole = std::floor(m), part = m - whole;
    if (std::fabs(part - 0.5) < 1e-6) return false;
    uint32_t n = static_cast<uint32_t>(whole) + (part > 0.5 ? 1 : 0);
    if (n == 1000000000u) n = 100000000u, ++x;  // rounding carried into a new digit
    // Two digits a step.
    static constexpr char kPairs[] =
        "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
        "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
        "8081828384858687888990919293949596979899";
    for (int k = 7; k >= 1; k -= 2) {
      const uint32_t pair = n % 100;
      n /= 100;
      digits[k] = kPairs[2 * pair], digits[k + 1] = kPairs[2 * pair + 1];
    }
    digits[0] = static_cast<char>('0' + n);
    exponent = x;
    return true;
  }
  return false;
}

}  // namespace

std::string printNumber(double value) {
  char buffer[400];
  if (!std::isfinite(value)) {
    locale_t old = uselocale(cLocale());
    std::snprintf(buffer, sizeof buffer, "%#.9g", value);
    uselocale(old);
    return buffer;
  }
  // "%#.9g" without printf: the exponent X of the value rounded to nine digits picks the form,
  // fixed with 8 - X decimals for -4 <= X < 9, else the exponent form with eight; "#" keeps
  // the trailing zeros and the point. Both forms round at the ninth significant digit (where
  // they would not, the rounding carried into a power of ten, the same digits either way), so
  // the fixed form is the exponent form's nine digits with the point moved. to_chars rounds as
  // printf does in the "C" locale.
  const bool negative = std::signbit(value);
  char digits[9];
  int exponent = 0;
  if (value == 0) {
    std::memset(digits, '0', 9);
  } else if (!nineDigits(std::fabs(value), digits, exponent)) {
    const std::to_chars_result e =
        std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific, 8);
    const char* mark = std::find(buffer, e.ptr, 'e');
    std::from_chars(mark + (mark[1] == '+' ? 2 : 1), e.ptr, exponent);
    if (exponent < -4 || exponent >= 9) return std::string(buffer, e.ptr);
    const char* d = buffer + (negative ? 1 : 0);  // "d.dddddddd"
    digits[0] = d[0];
    std::memcpy(digits + 1, d + 2, 8);
  }
  char out[32];
  char* o = out;
  if (negative) *o++ = '-';
  if (exponent < -4 || exponent >= 9) {
    // Only nineDigits gets here, with |exponent| below 100.
    *o++ = digits[0], *o++ = '.';
    std::memcpy(o, digits + 1, 8), o += 8;
    *o++ = 'e', *o++ = exponent < 0 ? '-' : '+';
    const int a = exponent < 0 ? -exponent : exponent;
    *o++ = static_cast<char>('0' + a / 10), *o++ = static_cast<char>('0' + a % 10);
  } else if (exponent < 0) {
    *o++ = '0', *o++ = '.';
    for (int k = -1; k > exponent; --k) *o++ = '0';
    std::memcpy(o, digits, 9), o += 9;
  } else {
    std::memcpy(o, digits, static_cast<size_t>(exponent) + 1), o += exponent + 1;
    *o++ = '.';
    std::memcpy(o, digits + exponent + 1, static_cast<size_t>(8 - exponent)), o += 8 - exponent;
  }
  return std::string(out, o);
}

double readNumber(const char* text, char** end) { return strtod_l(text, end, cLocale()); }

long readInteger(const char* text, char** end) {
  locale_t old = uselocale(cLocale());
  long v = std::strtol(text, end, 10);
  uselocale(old);
  return v;
}

void splitDefinitionRaw(std::string_view line, std::string& title, std::string& rule) {
  size_t i = 0;
  while (i < line.size() && isBlank(line[i])) ++i;
  i = (i < line.size() && line[i] == '"') ? readQuoted(line, i, title) : readBare(line, i, title);
  while (i < line.size() && isBlank(line[i])) ++i;
  if (i < line.size() && line[i] == '=')
    rule.assign(line.substr(i));
  else
    rule.clear();
}

size_t splitDefinition(std::string_view line, std::string& title, std::string& rule) {
  std::string raw;
  splitDefinitionRaw(line, title, raw);
  rule.clear();
  bool quoted = false;
  for (char c : raw) {
    if (c == '"') quoted = !quoted;
    if (c == ' ' && !quoted) continue;
    rule += c;
  }
  return raw.size();
}

namespace {
bool plainIdentifier(std::string_view name) {
  if (name.empty() || !isAsciiLetter(name[0])) return false;
  for (char c : name)
    if (!isIdentChar(c)) return false;
  return true;
}
}  // namespace

std::string doubleQuoteName(std::string_view name) {
  if (name.empty() || plainIdentifier(name)) return std::string(name);
  return "\"" + std::string(name) + "\"";
}

std::string singleQuoteName(std::string_view name) {
  if (name.empty() || plainIdentifier(name)) return std::string(name);
  return "'" + std::string(name) + "'";
}

// ---- tokens -------------------------------------------------------------------------------

int Eval::stringLiteral(std::string& out) {
  out.clear();
  const char* start = p;
  if (isAsciiLetter(*p)) {
    while (isIdentChar(*p)) ++p;
    out.assign(start, p);
    return kOk;
  }
  if (*p == '"') {
    ++p, ++start;
    while (*p && *p != '"') ++p;
    out.assign(start, p);
    if (!*p) return kEndOfText;
    ++p;
    return kOk;
  }
  return kBadFormula;
}

int Eval::symbol(std::string& out) {
  out.clear();
  if (isAsciiLetter(*p)) {
    while (isIdentChar(*p)) out += *p++;
    return kOk;
  }
  if (*p == '"') {
    ++p;
    while (*p && *p != '"') {
      if (*p == '\\') {
        if (p[1] == '"' || p[1] == '\\') {
          out += p[1];
          p += 2;
          continue;
        }
        return p[1] ? kBadFormula : kEndOfText;
      }
      out += *p++;
    }
    if (!*p) return kEndOfText;
    ++p;
    return kOk;
  }
  return kBadFormula;
}

int Eval::numericLiteral(double& value) {
  // Plain decimals (the usual literals) through from_chars, which rounds as strtod does; what
  // it leaves followed by a letter, a digit or a point (hexadecimal, infinities) goes to strtod.
  {
    const bool plus = *p == '+';
    const char* q = p + (plus ? 1 : 0);
    const char* digit = q + (!plus && *q == '-' ? 1 : 0);
    double v = 0;
    const std::from_chars_result r = (std::isdigit(static_cast<unsigned char>(*digit)) || *digit == '.')
                                         ? std::from_chars(q, q + std::strlen(q), v)
                                         : std::from_chars_result{q, std::errc::invalid_argument};
    if (r.ec == std::errc() && !std::isalnum(static_cast<unsigned char>(*r.ptr)) && *r.ptr != '.') {
      value = v;
      p = r.ptr;
      return kOk;
    }
  }
  char* end = nullptr;
  double v = readNumber(p, &end);
  if (end == p) {
    if (*p == '+' || *p == '-') ++p;
    return *p ? kBadFormula : kEndOfText;
  }
  value = v;
  p = end;
  return kOk;
}

int Eval::integerLiteral(long& value) {
  char* end = nullptr;
  long v = readInteger(p, &end);
  if (end == p) {
    if (*p == '+' || *p == '-') ++p;
    return *p ? kBadFormula : kEndOfText;
  }
  value = v;
  p = end;
  return kOk;
}

int Eval::expect(char c) {
  if (!*p) return kEndOfText;
  if (*p != c) return kBadFormula;
  ++p;
  return kOk;
}

int Eval::openParen() {
  if (int st = expect('(')) return st;
  return *p ? kOk : kEndOfText;
}

int Eval::func1Arg(double& value) {
  if (int st = openParen()) return st;
  if (int st = expression(value)) return st;
  return expect(')');
}

// ---- grammar --------------------------------------------------------------------------------

int Eval::primary(double& value) {
  const char c = *p;
  if (c == '@') {
    ++p;
    if (!*p) return kEndOfText;
    return functionCall(value);
  }
  if (c && std::strchr(".-+0123456789", c)) return numericLiteral(value);
  if (isAsciiLetter(c) || c == '"') {
    std::string name;
    if (int st = stringLiteral(name)) return st;
    return columnValue(name, value);
  }
  if (c == '(') {
    ++p;
    if (!*p) return kEndOfText;
    if (int st = expression(value)) return st;
    return expect(')');
  }
  return kBadFormula;
}

int Eval::unary(double& value) {
  if (*p != '-') return primary(value);
  ++p;
  if (!*p) return kEndOfText;
  int st = primary(value);
  value = -value;
  return st;
}

int Eval::power(double& value) {
  if (int st = unary(value)) return st;
  while (*p == '^') {
    ++p;
    if (!*p) return kEndOfText;
    double right = 0;
    if (int st = unary(right)) return st;
    value = std::pow(value, right);  // left to right on purpose: 2^3^2 is 64
  }
  return kOk;
}

int Eval::multiplicative(double& value) {
  if (int st = power(value)) return st;
  while (*p == '*' || *p == '/') {
    const char op = *p++;
    if (!*p) return kEndOfText;
    double right = 0;
    if (int st = power(right)) return st;
    value = op == '*' ? value * right : value / right;  // infinities are caught when printed
  }
  return kOk;
}

int Eval::additive(double& value) {
  if (int st = multiplicative(value)) return st;
  while (*p == '+' || *p == '-') {
    const char op = *p++;
    if (!*p) return kEndOfText;
    double right = 0;
    if (int st = multiplicative(right)) return st;
    value = op == '+' ? value + right : value - right;
  }
  return kOk;
}

int Eval::relational(double& value) {
  if (int st = additive(value)) return st;
  while (*p == '<' || *p == '>') {
    const char op = *p++;
    const bool orEqual = *p == '=';
    if (orEqual) ++p;
    if (!*p) return kEndOfText;
    double right = 0;
    if (int st = additive(right)) return st;
    bool r = op == '<' ? (orEqual ? value <= right : value < right) : (orEqual ? value >= right : value > right);
    value = r ? 1 : 0;
  }
  return kOk;
}

int Eval::equality(double& value) {
  if (int st = relational(value)) return st;
  while (*p == '=' || *p == '!') {
    const char op = *p;
    if (p[1] != '=') return kBadFormula;
    p += 2;
    if (!*p) return kEndOfText;
    double right = 0;
    if (int st = relational(right)) return st;
    value = (op == '=' ? value == right : value != right) ? 1 : 0;
  }
  return kOk;
}

int Eval::conjunction(double& value) {
  if (int st = equality(value)) return st;
  while (*p == '&') {
    ++p;
    if (!*p) return kEndOfText;
    double right = 0;
    if (int st = equality(right)) return st;
    value = (value != 0 && right != 0) ? 1 : 0;
  }
  return kOk;
}

int Eval::expression(double& value) {
  struct Open {
    int& depth;
    ~Open() { --depth; }
  } open{++depth};
  if (depth > kMaxNesting) {
    if (mayDefer && !stack.empty() && starts.back() > 0) {
      deferred = true, deferRow = row, deferTitle = stack.back();
      return kDeferred;
    }
    dependsOnContext();  // refused for how deep the reading already was, not for the rule alone
    return kBadFormula;
  }
  if (int st = conjunction(value)) return st;
  while (*p == '|') {
    ++p;
    if (!*p) return kEndOfText;
    double right = 0;
    if (int st = conjunction(right)) return st;
    value = (value != 0 || right != 0) ? 1 : 0;
  }
  return kOk;
}

int Eval::rule(const std::string& text, double& value) {
  value = 0;
  p = text.c_str();
  if (text.empty() || text == "=") return kEmptyRule;
  // A NUL byte would end the text early and leave the rest unread, as if it were not there.
  if (text[0] != '=' || text.find('\0') != std::string::npos) return kBadFormula;
  ++p;
  if (int st = expression(value)) return st;
  while (*p == ' ') ++p;
  return *p ? kBadFormula : kOk;
}

int Eval::columnValue(const std::string& title, double& value) {
  atomic = false;
  for (size_t i = 0; i < stack.size(); ++i)
    if (stack[i] == title) {
      reach = std::min(reach, static_cast<int>(i));
      return kRecursive;
    }
  int st = kNoLabel;
  if (source.keptColumnValue(row, title, st, value)) return st;
  const int position = static_cast<int>(stack.size());
  const int outerReach = reach;
  reach = kUntouched;
  stack.push_back(title);
  starts.push_back(depth);
  std::string text;
  if (source.ruleByName(row, title, text)) {
    const char* saved = p;
    st = rule(text, value);
    p = saved;
  }
  stack.pop_back();
  starts.pop_back();
  // What met only titles pushed within this evaluation is the same from any cell of the row:
  // kept, so a title named again (chains of columns, aggregates) is not evaluated again. A
  // reading cut short to defer a title below it is no value.
  if (reach >= position && !deferred) source.keepColumnValue(row, title, st, value);
  reach = std::min(outerReach, reach);
  return deferred ? kDeferred : st;
}

void Eval::enterRow(int r) {
  row = r;
  molecule = source.moleculeAt(r);
}

namespace {

// One reading from the top (a cell's rule, or a title's value in a row), with the titles it
// defers read from the top first, deepest first, each once: a chain of any length costs its
// cells once. A title deferred again (its value could not be kept) is read as it stands.
template <class Read>
int fromTheTop(FormulaSource& source, Read read) {
  std::vector<std::pair<int, std::string>> work, tried;
  for (;;) {
    Eval e(source);
    int st = 0;
    if (work.empty()) {
      st = read(e);
    } else {
      double value = 0;
      e.enterRow(work.back().first);
      e.column = 0;
      e.columnValue(work.back().second, value);
    }
    if (e.deferred) {
      std::pair<int, std::string> next{e.deferRow, e.deferTitle};
      if (std::find(tried.begin(), tried.end(), next) == tried.end()) {
        tried.push_back(next);
        work.push_back(std::move(next));
        continue;
      }
    }
    if (work.empty()) {
      if (!e.deferred) return st;
      Eval plain(source);
      plain.mayDefer = false;
      return read(plain);
    }
    work.pop_back();  // kept now, or as kept as it can be
  }
}

}  // namespace

int formulaParse(FormulaSource& source, int row, int column, std::string_view title,
                 const std::string& ruleText, std::string& text, bool* atomic, double* number) {
  double value = 0;
  bool readAtomic = false;
  const int st = fromTheTop(source, [&](Eval& e) {
    e.row = row;
    e.column = column;
    e.molecule = source.moleculeAt(row);
    e.columnTitle.assign(title);
    value = 0;
    const int s = e.rule(ruleText, value);
    readAtomic = e.atomic;
    return s;
  });
  int result = st;
  if (result == kOk) {
    text = printNumber(value);
    if (text.find("nan") != std::string::npos) result = kBadNumber;
    else if (text.find("inf") != std::string::npos) result = kHuge;
  }
  if (result != kOk) text = statusText(result);
  if (atomic) *atomic = result == kOk && readAtomic;
  if (number) *number = value;
  return result;
}

int columnValue(FormulaSource& source, int row, std::string_view title, double& value) {
  return fromTheTop(source, [&](Eval& e) {
    e.enterRow(row);
    e.column = 0;
    return e.columnValue(std::string(title), value);
  });
}

}  // namespace qv::sheet
