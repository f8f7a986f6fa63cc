// Section index of the MMFF94 parameter file, its type sections and the X-type builder.
#include "qv/typing/param_file.h"

#include "qv/common/logical_files.h"
#include "qv/common/messages.h"
#include "qv/mm/x_defaults.h"
#include "qv/typing/rule_tables.h"
#include "qv/typing/type_labels.h"

#include <strings.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

using qv::common::jobPrintf;
using qv::common::logicalFilePath;
using qv::mm::genericVdw;

namespace qv::typing {

namespace {

// Powers of ten a double holds exactly.
constexpr double kExactTens[23] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                   1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The cast to unsigned turns characters below '0' into large values, so one comparison checks both
// ends of the range.
bool digit(char c) { return static_cast<unsigned char>(c - '0') <= 9; }

// Digits from p on into m (wrapping past 19 digits, which the callers refuse).
const char* takeDigits(const char* p, std::uint64_t& m) {
  // The end of the string also fails the digit test, so no length is needed.
  for (unsigned d; (d = static_cast<unsigned char>(*p - '0')) <= 9; ++p) m = 10 * m + d;
  return p;
}

// A plain decimal integer field ("-12", "7"): false when the field is anything else (a sign '+',
// a hexadecimal form, ten or more digits), which the library reads.
[[gnu::always_inline]] inline bool plainInt(const char* q, std::int32_t* v, const char** stop) {
  // The sign is stepped over by adding the bool, so first points at the digits in both cases.
  const bool minus = *q == '-';
  const char* first = q + minus;
  if (first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) return false;
  std::uint64_t m = 0;
  const char* p = takeDigits(first, m);
  // Nine digits give at most 999999999, which fits 32 bits, so the cast below cannot overflow. On
  // refusal v and stop are untouched.
  if (p == first || p - first > 9) return false;
  const auto n = static_cast<std::int32_t>(m);
  *v = minus ? -n : n;
  *stop = p;
  return true;
}

// A plain decimal real field ("-0.135", "1.5e-3", "12."): its digits as an integer and a power of
// ten. Where the integer is at most 2^53 and the power within 22, one division or multiplication
// of two exact doubles is the correctly rounded value, the one strtod gives; anything else (more
// digits, larger exponents, hexadecimal, inf, nan, a sign '+') is left to the library.
[[gnu::always_inline]] inline bool plainReal(const char* q, double* v, const char** stop) {
  const bool minus = *q == '-';
  const char* first = q + minus;
  if (first[0] == '0' && (first[1] == 'x' || first[1] == 'X')) return false;
  std::uint64_t m = 0;
  const char* p = takeDigits(first, m);
  std::ptrdiff_t digits = p - first, scale = 0;
  if (*p == '.') {
    const char* fraction = ++p;
    p = takeDigits(fraction, m);
    // Digits after the point carry on the same integer and lower the scale: "0.135" gives m = 135
    // and scale = -3, hence 135 / 1000.
    scale = fraction - p;
    digits += p - fraction;
  }
  // A lone point has no digits and is no number; beyond 19 digits m could have wrapped.
  if (digits == 0 || digits > 19) return false;
  if (*p == 'e' || *p == 'E') {
    const char* e = p + 1;
    const bool negative = *e == '-';
    if (*e == '-' || *e == '+') ++e;
    if (digit(*e)) {  // without digits the exponent is not part of the number
      std::uint64_t x = 0;
      const char* end = takeDigits(e, x);
      if (end - e > 4) return false;
      // The exponent adds to the scale of the fraction: "1.5e-3" has m = 15 and scale = -1 - 3 =
      // -4, hence 15 / 10000.
      scale += negative ? -static_cast<std::ptrdiff_t>(x) : static_cast<std::ptrdiff_t>(x);
      p = end;
    }
  }
  if (m > (std::uint64_t{1} << 53) || scale < -22 || scale > 22) return false;
  const double d = static_cast<double>(m);
  // Negative scales divide by a positive power, because a value such as 1e-3 has no exact double
  // and multiplying by it would round twice.
  const double r = scale < 0 ? d / kExactTens[-scale] : d * kExactTens[scale];
  *v = minus ? -r : r;
  *stop = p;
  return true;
}

// The position matters: a name at index k stands for section kind k + 1, so the order must agree
// with the SEC_ constants. The last slot is left out of the name search.
const char* const kSectionNames[kSectionKinds] = {"SYMB", "HDEF", "AROM", "DEF", "PROP", "BOND", "BNDK", "ANG",
                                                  "STBN", "DFSB", "OOP",  "TOR",  "VDW", "CHG",  "PBCI", ""};

// Finds the row where new rules can be appended; a table without an end marker yields its last
// row.
std::int32_t findEnd(const TypeRule* table, std::int32_t rows) {
  for (std::int32_t i = 0; i < rows; ++i)
    if (table[i].pattern[SW_ELEMENT] == kRowTableEnd) return i;
  return rows - 1;
}

// Tracks the highest type number seen, from which makeXtype numbers the types it adds.
void raiseLast(MmffTypeTable& table, std::int32_t type) {
  if (type > table.lastType) table.lastType = type;
}

// One blank-separated word of a line, in place.
struct Word {
  const char* s;
  std::size_t n;
  // Reading past the end gives 0, so callers can test a first character without checking the
  // length.
  char operator[](std::size_t i) const { return i < n ? s[i] : 0; }
  std::size_t size() const { return n; }
  const char* data() const { return s; }
  std::string str() const { return std::string(s, n); }
};

// The words of a line (at most 132 characters, so at most 66 words), without an allocation per
// word: the type sections are read at every start. Only the first count words are set.
constexpr std::size_t kMaxWords = 72;
struct Words {
  Word w[kMaxWords];  // not cleared: a line has a few words, the array room for the longest
  std::size_t count = 0;
  std::size_t size() const { return count; }
  const Word& operator[](std::size_t i) const { return w[i]; }
};

Words words(const char* line) {
  Words out;
  const char* p = line;
  // Words beyond the array's room are dropped.
  while (*p && out.count < kMaxWords) {
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r') ++p;
    if (!*p) break;
    const char* s = p;
    while (*p && *p != ' ' && *p != '\t' && *p != '\n' && *p != '\r') ++p;
    out.w[out.count++] = {s, static_cast<std::size_t>(p - s)};
  }
  return out;
}

// A word as its own C string, for the library conversions that read up to a terminator.
struct WordText {
  // Longer than the 132-character line buffer, so a word of such a line is not cut; a start beyond
  // the word gives an empty string.
  char c[136];
  WordText(const Word& w, std::size_t from = 0) {
    const std::size_t n = from < w.n ? std::min(w.n - from, sizeof c - 1) : 0;
    std::memcpy(c, w.s + from, n);
    c[n] = 0;
  }
};

// Succeeds if the whole word is an integer. Base 0 also admits hexadecimal and octal, which is why
// the short path refuses a leading zero: "010" must reach strtol and read as 8.
bool asInt(const Word& w, long* v) {
  // A decimal without a leading zero reads the same in every base strtol's base 0 takes.
  std::size_t i = w[0] == '-' ? 1 : 0;
  if (w.n > i && w.n - i <= 9 && digit(w[i]) && (w[i] != '0' || w.n - i == 1)) {
    long n = 0;
    for (; i < w.n && digit(w[i]); ++i) n = 10 * n + (w[i] - '0');
    // A word such as "12a" stops early here and goes on to strtol, whose end check then rejects
    // it.
    if (i == w.n) {
      *v = w[0] == '-' ? -n : n;
      return true;
    }
  }
  const WordText t(w);
  char* end = nullptr;
  *v = std::strtol(t.c, &end, 0);
  return end != t.c && *end == 0;
}

bool asReal(const Word& w, double* v) {
  const char* stop = nullptr;
  // The number must end where the word ends, else the library gets to judge the whole word.
  if (plainReal(w.s, v, &stop) && stop == w.s + w.n) return true;
  const WordText t(w);
  char* end = nullptr;
  *v = std::strtod(t.c, &end);
  return end != t.c && *end == 0;
}

int wordInt(const Word& w, std::size_t from) { return std::atoi(WordText(w, from).c); }

// A SYMB or HDEF rule line into rule; 0 or 6.
std::int32_t ruleLine(MmffTypeTable& table, const char* line, TypeRule* rule) {
  *rule = TypeRule{};
  const char* p = line;
  while (*p == ' ' || *p == '\t') ++p;
  // A line with nothing but blanks or a comment leaves an empty rule and is not an error.
  if (*p == 0 || *p == '\n' || *p == '#') return 0;
  const Words w = words(p);
  // Eight characters are kept; a name of that length has no terminator, so readers must bound it.
  std::memcpy(rule->name, w[0].data(), w[0].size() < 8 ? w[0].size() : 8);
  long ints[kMaxWords];
  std::size_t nInts = 0;
  std::size_t k = 1;
  for (; k < w.size(); ++k) {
    // A word like x5 gives the geometry code and ends the number list; what follows it is not
    // read.
    if (w[k][0] == 'x' && wordInt(w[k], 1) != 0) {
      rule->pattern[SW_GEOMETRY] = wordInt(w[k], 1);
      break;
    }
    long v;
    if (!asInt(w[k], &v)) break;
    ints[nInts++] = v;
  }
  // Type, element and partner count are required, while the bond groups after them may be missing
  // and then stay zero.
  if (nInts < 3) {
    jobPrintf("cannot parse template in template\n>> %s\n", line);
    return 6;
  }
  long type = ints[0];
  // A minus sign on the type number is a flag: it lowers the rule's priority to -1 and the type
  // itself is stored positive.
  if (type < 0) {
    rule->priority = -1;
    type = -type;
  }
  if (type > 299) {
    jobPrintf("Type number '%d' is too large. Max is %d\n>>%s\n", static_cast<int>(type), kMaxMerckTypes, line);
    return 6;
  }
  rule->type = static_cast<std::int32_t>(type);
  rule->pattern[SW_ELEMENT] = static_cast<std::int32_t>(ints[1]);
  rule->pattern[SW_COUNTED] = static_cast<std::int32_t>(ints[2]);
  // Pairs each bond group's count word with the number of code slots it has. The order is that of
  // the groups on the line.
  static constexpr int groups[6][2] = {{SW_NSINGLE, 9}, {SW_NDOUBLE, 4}, {SW_NTRIPLE, 2},
                                       {SW_NQUAD, 9},   {SW_NAROM, 4},   {SW_NLIGAND, 9}};
  std::size_t at = 3;
  for (const auto& g : groups) {
    if (at >= nInts) break;
    const long count = ints[at++];
    rule->pattern[g[0]] = static_cast<std::int32_t>(count);
    // Ligand codes go into the slots of the quadruple bonds, which have no separate room. That is
    // why a rule with both is refused below.
    const int codeBase = g[0] == SW_NLIGAND ? SW_QUAD : g[0] + 1;
    // A negative count is stored with its sign, but its size still tells how many codes to read,
    // up to the group's room.
    const long want = std::labs(count) < g[1] ? std::labs(count) : g[1];
    for (long c = 0; c < want && at < nInts; ++c) {
      const long code = ints[at++];
      // A zero closes the group early: after count 4 and the codes 6 and 0, the next number is
      // already the count of the following group.
      if (code == 0) break;
      rule->pattern[codeBase + c] = static_cast<std::int32_t>(code);
    }
  }
  if (rule->pattern[SW_NLIGAND] != 0 && rule->pattern[SW_NQUAD] != 0) {
    jobPrintf("  Type may not have quad-bonds && ligand bonds\n>> %s\n", line);
    return 6;
  }
  TypeProps& row = table.props[static_cast<std::size_t>(rule->type)];
  // The first rule that uses a type supplies its element, unless one is already set; a later PROP
  // line overwrites it.
  if (row.atomicNumber == 0) row.atomicNumber = rule->pattern[SW_ELEMENT];
  return 0;
}

// Refuses negative numbers as well, because the callers use the accepted number as an index into
// props.
bool typeTooLarge(long type, const char* line) {
  if (type < 299 && type >= 0) return false;
  jobPrintf("Type number '%d' is too large.  Max is %d\n>>%s\n", static_cast<int>(type), kMaxMerckTypes, line);
  return true;
}

// The first word is not examined; the type and its four equivalents are words two to six.
std::int32_t defLine(MmffTypeTable& table, const char* line) {
  const Words w = words(line);
  long v[5];
  bool ok = w.size() >= 6;
  for (int i = 0; ok && i < 5; ++i) ok = asInt(w[static_cast<std::size_t>(i) + 1], &v[i]);
  if (!ok) {
    jobPrintf("cannot parse template in DEF section\n>> %s\n", line);
    return 6;
  }
  if (typeTooLarge(v[0], line)) return 6;
  raiseLast(table, static_cast<std::int32_t>(v[0]));
  for (int i = 0; i < 4; ++i)
    table.props[static_cast<std::size_t>(v[0])].eq[i] = static_cast<std::int32_t>(v[i + 1]);
  return 0;
}

// Nine integers are required. After them may come a one-character charge code, a formal charge and
// an x value, in that order: "+ 1.0 x5" gives chargeCode 1, formalCharge 1 and xValue 5.
std::int32_t propLine(MmffTypeTable& table, const char* line) {
  const Words w = words(line);
  long v[9];
  bool ok = w.size() >= 9;
  for (int i = 0; ok && i < 9; ++i) ok = asInt(w[static_cast<std::size_t>(i)], &v[i]);
  if (!ok) {
    jobPrintf("cannot parse template PROP section\n>> %s\n", line);
    return 6;
  }
  if (typeTooLarge(v[0], line)) return 6;
  raiseLast(table, static_cast<std::int32_t>(v[0]));
  TypeProps& r = table.props[static_cast<std::size_t>(v[0])];
  r.atomicNumber = static_cast<std::int32_t>(v[1]);
  r.crd = static_cast<std::int32_t>(v[2]);
  r.val = static_cast<std::int32_t>(v[3]);
  r.pilp = static_cast<std::int32_t>(v[4]);
  r.mltb = static_cast<std::int32_t>(v[5]);
  r.arom = static_cast<std::int32_t>(v[6]);
  r.linear = static_cast<std::int32_t>(v[7]);
  r.sbmb = static_cast<std::int32_t>(v[8]);
  // The optional fields are cleared first, so a repeated line for a type keeps nothing of the
  // earlier one.
  r.chargeCode = 0;
  r.xValue = 0;
  r.formalCharge = 0;
  std::size_t k = 9;
  auto comment = [&](std::size_t i) { return i >= w.size() || w[i][0] == '!' || w[i][0] == '#'; };
  if (comment(k)) return 0;
  const Word& code = w[k];
  // Any one-character word here is taken as the code, so a charge without a code before it needs
  // more than one character.
  if (code.size() == 1) {
    switch (code[0]) {
      case '*': r.chargeCode = -33; ++k; break;
      case '+': r.chargeCode = 1; ++k; break;
      case '-': r.chargeCode = -1; ++k; break;
      default:
        if (code[0] >= '0' && code[0] <= '9') {
          ++k;  // a plain code 0
        } else {
          jobPrintf("cannot parse charge dative bond '%c' in PROP section\n>> %s\n", code[0], line);
          ++k;
        }
    }
  }
  if (comment(k)) return 0;
  double q;
  // An unreadable charge is reported but not fatal: the integer fields stand and the charge stays
  // 0.
  if (!asReal(w[k], &q)) {
    jobPrintf("cannot parse charge in PROP section\n>> %s\n", line);
    return 0;
  }
  r.formalCharge = q;
  ++k;
  if (k < w.size() && w[k][0] == 'x') r.xValue = wordInt(w[k], 1);
  return 0;
}

std::int32_t vdwLine(MmffTypeTable& table, const char* line) {
  const Words w = words(line);
  long t;
  double v[4];
  bool ok = w.size() >= 5 && asInt(w[0], &t);
  for (int i = 0; ok && i < 4; ++i) ok = asReal(w[static_cast<std::size_t>(i) + 1], &v[i]);
  if (!ok) {
    jobPrintf("cannot parse template in VDW section\n>> %s\n", line);
    return 6;
  }
  if (typeTooLarge(t, line)) return 6;
  raiseLast(table, static_cast<std::int32_t>(t));
  TypeProps& r = table.props[static_cast<std::size_t>(t)];
  r.alpha = v[0];
  r.N = v[1];
  r.A = v[2];
  r.G = v[3];
  // Keeps the first letter of the optional sixth word, or 0 without one.
  r.donorAcceptor = w.size() > 5 ? w[5][0] : 0;
  return 0;
}

std::int32_t pbciLine(MmffTypeTable& table, const char* line) {
  const Words w = words(line);
  long ignored, t;
  double p, f;
  // The leading number must be an integer, but its value is not used; the type is the second word.
  if (!(w.size() >= 4 && asInt(w[0], &ignored) && asInt(w[1], &t) && asReal(w[2], &p) && asReal(w[3], &f))) {
    jobPrintf("cannot parse template in PBCI section\n>> %s\n", line);
    return 6;
  }
  if (typeTooLarge(t, line)) return 6;
  raiseLast(table, static_cast<std::int32_t>(t));
  table.props[static_cast<std::size_t>(t)].pbci = p;
  table.props[static_cast<std::size_t>(t)].fcadj = f;
  return 0;
}

}  // namespace

// Reads one line of up to length - 2 characters, leaving room for a newline and the terminator. A
// longer line comes back in pieces over several calls; null means that nothing was left.
char* readParamLine(char* buffer, int length, std::FILE* file) {
  int n = 0;
  int c = 0;
  bool any = false;
  // One reader at a time (the fill lock): no stream lock per character.
  while (n < length - 2 && (c = getc_unlocked(file)) != EOF) {
    any = true;
    if (c == '\n' || c == '\f') break;
    if (c == '\r') {
      const int d = getc_unlocked(file);
      // A carriage return ends the line alone or with a newline after it; any other character
      // belongs to the next line and is put back.
      if (d != '\n' && d != EOF) std::ungetc(d, file);
      break;
    }
    buffer[n++] = static_cast<char>(c);
  }
  if (!any) {
    buffer[0] = 0;
    return nullptr;
  }
  // The newline is added even if the file's last line lacks one, but not to a piece that fills the
  // buffer.
  if (n < length - 2) buffer[n++] = '\n';
  buffer[n] = 0;
  return buffer;
}

// Gives the same lines as the stream version, but from the text in memory, and moves the cursor
// past what it returned. Positions saved from in.at therefore start a line.
char* readParamLine(char* buffer, int length, ParamCursor& in) {
  if (!in.text) {
    buffer[0] = 0;
    return nullptr;
  }
  const std::string& t = *in.text;
  // A length of 2 or less could take no characters, and a loop over the lines would then never
  // advance.
  if (in.at >= t.size() || length <= 2) {
    buffer[0] = 0;
    return nullptr;
  }
  // Pointers rather than indexing: the type pass runs over every line of the file.
  const char* p = t.data() + in.at;
  const char* limit = p + std::min<std::size_t>(t.size() - in.at, static_cast<std::size_t>(length - 2));
  const char* q = p;
  if (in.plainEnds) {
    // Searching for the newline alone is right just because plainEnds promises a text without
    // carriage returns and form feeds.
    const void* lf = std::memchr(p, '\n', static_cast<std::size_t>(limit - p));
    q = lf ? static_cast<const char*>(lf) : limit;
  } else {
    while (q < limit && *q != '\n' && *q != '\f' && *q != '\r') ++q;
  }
  const int n = static_cast<int>(q - p);
  std::memcpy(buffer, p, static_cast<std::size_t>(n));
  in.at += static_cast<std::size_t>(n);
  int end = n;
  // When the cap was hit first, nothing is skipped and the next call continues inside the same
  // line.
  if (q < limit) {  // a line end within the cap is taken with the line
    ++in.at;
    if (*q == '\r' && in.at < t.size() && t[in.at] == '\n') ++in.at;
  }
  if (end < length - 2) buffer[end++] = '\n';
  buffer[end] = 0;
  return buffer;
}

// The cursor borrows the file's text, so it must not outlive it. The saved position is the line
// after the section's $BEGIN.
ParamCursor sectionStart(const ParamFile& file, int kind, int s) {
  return {file.text.get(), static_cast<std::size_t>(file.positions[kind][s]), file.plainLineEnds};
}

bool hasPlainLineEnds(const std::string& text) {
  return std::memchr(text.data(), '\r', text.size()) == nullptr &&
         std::memchr(text.data(), '\f', text.size()) == nullptr;
}

// Reads from the stream's current position to its end. An empty stream gives an empty text; null
// is kept for a missing stream or a read error.
std::shared_ptr<const std::string> readWholeStream(std::FILE* in) {
  if (!in) return nullptr;
  auto text = std::make_shared<std::string>();
  // A regular file is read in one piece into a text of its size: growing the text chunk by chunk
  // copied it twice over and touched twice its pages.
  struct stat st {};
  const long at = std::ftell(in);
  if (at >= 0 && fstat(fileno(in), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > at) {
    text->resize(static_cast<std::size_t>(st.st_size - at));
    // The second resize cuts the text to what was really read, should the file turn out shorter
    // than its reported size.
    text->resize(std::fread(text->data(), 1, text->size(), in));
  }
  // Takes all of a pipe, and whatever a regular file has gained since its size was asked.
  char chunk[65536];
  std::size_t got = 0;
  while ((got = std::fread(chunk, 1, sizeof chunk, in)) > 0) text->append(chunk, got);
  if (std::ferror(in)) return nullptr;
  return text;
}

// Reads nInts integers and then nReals reals, and returns how many fields were read, or -1 for a
// line with nothing but blanks. Fields after the first one that fails keep their old values, so
// callers should check the count.
int scanNumbers(const char* line, std::int32_t* ints, int nInts, double* reals, int nReals, const char** end) {
  const char* p = line;
  int got = 0;
  // The C locale's blanks, without a library call per character (the program sets no locale).
  // Rows are padded with spaces: those are passed first, then any other blank.
  auto field = [&](auto convert) {
    for (;;) {
      while (*p == ' ') ++p;
      // One unsigned comparison covers tab, newline, vertical tab, form feed and carriage return,
      // which are consecutive codes.
      if (static_cast<unsigned char>(*p - '\t') > '\r' - '\t') break;
      ++p;
    }
    if (*p == 0) return got == 0 ? -1 : 0;
    char* stop = nullptr;
    convert(p, &stop);
    // A conversion that consumed nothing means text that is not a number; reading stops without
    // counting the field.
    if (stop == p) return 0;
    p = stop;
    ++got;
    return 1;
  };
  // The rows' fields are plain decimals, read here; a field of another form goes to from_chars
  // (which reads plain decimal fields several times faster than strtol/strtod, with the same
  // values), and a sign '+', a hexadecimal form or a value out of range to strtol/strtod.
  const char* lineEnd = nullptr;
  auto plain = [](const char* q) {
    const char* s = q + (*q == '-');  // from_chars reads "-0x1p3" as -0
    return *q != '+' && !(s[0] == '0' && (s[1] == 'x' || s[1] == 'X'));
  };
  int rc = 1;
  for (int k = 0; k < nInts && rc > 0; ++k)
    rc = field([&](const char* q, char** stop) {
      const char* fast = nullptr;
      if (plainInt(q, &ints[k], &fast)) {
        *stop = const_cast<char*>(fast);
        return;
      }
      // The line's length is found at most once, and just if some field needs the slower route.
      if (!lineEnd) lineEnd = q + std::strlen(q);
      std::int32_t v = 0;
      const auto r = std::from_chars(q, lineEnd, v);
      if (plain(q) && r.ec == std::errc{}) {
        ints[k] = v;
        *stop = const_cast<char*>(r.ptr);
      } else {
        ints[k] = static_cast<std::int32_t>(std::strtol(q, stop, 10));
      }
    });
  for (int k = 0; k < nReals && rc > 0; ++k)
    rc = field([&](const char* q, char** stop) {
      const char* fast = nullptr;
      if (plainReal(q, &reals[k], &fast)) {
        *stop = const_cast<char*>(fast);
        return;
      }
      if (!lineEnd) lineEnd = q + std::strlen(q);
      double v = 0;
      const auto r = std::from_chars(q, lineEnd, v);
      if (plain(q) && r.ec == std::errc{}) {
        reals[k] = v;
        *stop = const_cast<char*>(r.ptr);
      } else {
        reals[k] = std::strtod(q, stop);
      }
    });
  // Leaves the caller at the first character not read, such as a trailing comment.
  if (end) *end = p;
  return rc < 0 ? -1 : got;
}

// Empties what a parameter file added but keeps the built-in rules: an end marker on the first
// file row hides the rest. The first-row numbers stay, so the next read fills the same rows again.
void resetMerckTypes(MmffTypeTable& table) {
  for (TypeProps& r : table.props) r = TypeProps{};
  table.lastType = 0;
  table.lastTypeInFile = 0;
  MmffRuleTables& t = table.rules;
  if (t.firstFileRule >= 0)
    t.genTypeMap[static_cast<std::size_t>(t.firstFileRule)].pattern[SW_ELEMENT] = kRowTableEnd;
  if (t.firstFileHRule >= 0)
    t.hTypeMap[static_cast<std::size_t>(t.firstFileHRule)].pattern[SW_ELEMENT] = kRowTableEnd;
  t.numXtypes = 0;
  t.xTypeMap[0].pattern[SW_ELEMENT] = kRowTableEnd;
}

namespace {

// Whether the open file holds exactly text (mapped, not read: nothing is copied when it does).
bool fileHolds(int fd, std::string_view text) {
  struct stat st {};
  // Comparing sizes first avoids most mappings, and an empty text is excluded because a
  // zero-length mapping fails.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::size_t>(st.st_size) != text.size() ||
      text.empty())
    return false;
  void* map = mmap(nullptr, text.size(), PROT_READ, MAP_PRIVATE, fd, 0);
  if (map == MAP_FAILED) return false;
  const bool same = std::memcmp(map, text.data(), text.size()) == 0;
  munmap(map, text.size());
  return same;
}

// The build's tables stand for a read of the same bytes into tables that no file or X type has
// touched yet (a process's first load); later loads add to what is there and are read.
bool adoptBuilt(MmffTypeTable& table, std::FILE* stream, const BuiltTypeSections& built) {
  if (!std::all_of(table.props.begin(), table.props.end(), [](const TypeProps& r) { return r == TypeProps{}; }) ||
      !fileHolds(fileno(stream), built.text))
    return false;
  ParamFile* file = &table.file;
  // The load state belongs to the table, not to the file index, so it is carried over the
  // assignment.
  const std::int32_t state = file->loadState;
  *file = built.index;  // no text: the section readers take the built rows
  file->loadState = state;
  table.props = built.props;
  table.lastType = table.lastTypeInFile = built.lastType;
  MmffRuleTables& rules = table.rules;
  // The first file rows are noted here as in a real read, since resetMerckTypes relies on them.
  if (rules.firstFileRule < 0) rules.firstFileRule = findEnd(rules.genTypeMap.data(), kRuleTableRows);
  if (rules.firstFileHRule < 0) rules.firstFileHRule = findEnd(rules.hTypeMap.data(), kHydrogenRuleRows);
  return true;
}

}  // namespace

// Goes through the text once, noting where each section starts and parsing the type sections on
// the way. The other known sections are just indexed and counted, to be read later from the saved
// positions. Returns 0, 1 for an unknown solvent method, or 6 for a read or format error; rows
// parsed before an error stay in the table.
std::int32_t readMmffTypeSectionsFrom(MmffTypeTable& table, std::FILE* stream, TypeRule* general,
                                      TypeRule* hydrogen, std::uint32_t keyFlags, std::uint32_t optFlags,
                                      std::int32_t postSolvent) {
  ParamFile* file = &table.file;
  const std::int32_t state = file->loadState;
  *file = ParamFile{};
  file->loadState = state;
  file->text = readWholeStream(stream);
  if (!file->text) {
    jobPrintf("Error reading MMFF94 parameter file\n");
    return 6;
  }
  file->plainLineEnds = hasPlainLineEnds(*file->text);
  ParamCursor in{file->text.get(), 0, file->plainLineEnds};
  std::int32_t method = static_cast<std::int32_t>(optFlags & 7u);
  // A method of 0 in the flags means none was given there, so the postSolvent value decides.
  if (method == 0) method = postSolvent;
  const char* solvent = nullptr;
  switch (method) {
    case 0: solvent = "SASA_XX"; break;
    case 1: solvent = "SASA_FG"; break;
    case 2:
    case 3: solvent = "SASA_CT"; break;
    default: jobPrintf("Unknown solvent method %d\n", method); return 1;
  }
  MmffRuleTables& rules = table.rules;
  // Searched on the first read alone; later reads start at the same row and write over the earlier
  // file's rules.
  if (rules.firstFileRule < 0) rules.firstFileRule = findEnd(general, kRuleTableRows);
  if (rules.firstFileHRule < 0) rules.firstFileHRule = findEnd(hydrogen, kHydrogenRuleRows);
  std::int32_t nextGeneral = rules.firstFileRule, nextHydrogen = rules.firstFileHRule;
  const std::uint32_t level = keyFlags & 7u;
  char line[132];
  std::int32_t kind = 0;
  while (readParamLine(line, sizeof line, in)) {
    const char c = line[0];
    if (c == 0 || c == '\n' || c == '#' || c == '*') continue;
    if (c == '$') {
      if (strncasecmp(line, "$BEGIN", 6) == 0) {
        const Words w = words(line);
        const std::string name = w.size() > 1 ? w[1].str() : std::string();
        kind = 0;
        // Adding one keeps 0 free to mean that the reader is outside any section.
        for (int k = 0; k < kSectionKinds - 1; ++k)
          if (strcasecmp(name.c_str(), kSectionNames[k]) == 0) kind = k + 1;
        // Of the solvent sections just the one for the chosen method is indexed; the others fall
        // through and are skipped.
        if (kind == 0 && strcasecmp(name.c_str(), solvent) == 0) kind = SEC_SOLVENT;
        if (kind == 0) {
          if (level > 4 && strncasecmp(name.c_str(), "SASA_", 5) != 0)
            jobPrintf("unexpected section '%s' in params.MERK\n", name.c_str());
          // Minus one makes the loop pass over lines until the next $BEGIN or $END.
          kind = -1;  // skipped
          continue;
        }
        if (file->sectionCount[kind] >= kSectionsPerKind) {
          jobPrintf("Too many (%d) seperate '%s' sections\n", kSectionsPerKind, name.c_str());
        } else {
          // The $BEGIN line has already been consumed, so the cursor stands on the section's first
          // line.
          file->positions[kind][file->sectionCount[kind]++] = static_cast<long>(in.at);
        }
      } else if (strncasecmp(line, "$END", 4) == 0) {
        kind = 0;
      } else if (strncasecmp(line, "$EXTEND", 7) == 0) {
        // What follows $EXTEND is read only when this key bit is set.
        if (!(keyFlags & 0x800000u)) return 0;
      }
      continue;
    }
    if (kind < 0) continue;
    file->lineCount[kind] += 1;
    std::int32_t rc = 0;
    switch (kind) {
      case SEC_SYMB:
        // The limit leaves one row free for the end marker that is written after the new rule.
        if (nextGeneral >= 399) {
          jobPrintf("Too many general atomic types (%d)\n", kRuleTableRows);
          jobPrintf(">> %s\n", line);
          return 6;
        }
        // The next row becomes the end marker before the line is parsed, so the table stays
        // terminated even if parsing fails.
        general[nextGeneral + 1] = TypeRule{};
        general[nextGeneral + 1].pattern[SW_ELEMENT] = kRowTableEnd;
        rc = ruleLine(table, line, &general[nextGeneral]);
        ++nextGeneral;
        break;
      case SEC_HDEF:
        if (nextHydrogen >= 49) {
          jobPrintf("Too many general hydrogen types (%d)\n", kHydrogenRuleRows);
          jobPrintf(">> %s\n", line);
          return 6;
        }
        hydrogen[nextHydrogen + 1] = TypeRule{};
        hydrogen[nextHydrogen + 1].pattern[SW_ELEMENT] = kRowTableEnd;
        rc = ruleLine(table, line, &hydrogen[nextHydrogen]);
        ++nextHydrogen;
        break;
      case SEC_DEF: rc = defLine(table, line); break;
      case SEC_PROP: rc = propLine(table, line); break;
      case SEC_VDW: rc = vdwLine(table, line); break;
      case SEC_PBCI: rc = pbciLine(table, line); break;
      default: break;
    }
    if (rc) return rc;
  }
  table.lastTypeInFile = table.lastType;
  return 0;
}

std::int32_t readMmffTypeSections(MmffTypeTable& table, TypeRule* general, TypeRule* hydrogen,
                                  std::uint32_t keyFlags, std::uint32_t optFlags, std::int32_t postSolvent,
                                  const BuiltTypeSections* built) {
  std::int32_t method = static_cast<std::int32_t>(optFlags & 7u);
  if (method == 0) method = postSolvent;
  // Checked before the file is opened, so that the built sections are not adopted for an unknown
  // method either.
  if (method < 0 || method > 3) {
    jobPrintf("Unknown solvent method %d\n", method);
    return 1;
  }
  char path[2048] = {};
  std::int32_t length = 0;
  logicalFilePath("MMFF94", path, &length, 0, 0);
  std::FILE* in = std::fopen(path, "rb");
  if (!in) {
    // Saved at once, because a later library call may change errno.
    const int e = errno;
    jobPrintf(" Error opening parameter file '%s' (%d) '%s'\n", path, e, std::strerror(e));
  } else if ((keyFlags & 7u) > 5) {
    jobPrintf("  Reading '%s' for MMFF94 parameters\n", path);
  }
  if (!in) {
    jobPrintf("Error opening MMFF94 parameter file\n");
    return 6;
  }
  // The rule tables passed are the table's own (as every caller passes them) when built is given.
  const std::int32_t rc = built && general == table.rules.genTypeMap.data() &&
                                  hydrogen == table.rules.hTypeMap.data() && adoptBuilt(table, in, *built)
                              ? 0
                              : readMmffTypeSectionsFrom(table, in, general, hydrogen, keyFlags, optFlags, postSolvent);
  std::fclose(in);
  return rc;
}

// Makes a new type from the atom's own surroundings: the signature becomes the rule's pattern,
// with partner numbers replaced by elements so that it can match other atoms, and generic
// parameters fill the property row. At the limit it warns, clears the atom's rule and returns a
// null rule.
void makeXtype(MmffTypeTable& table, AtomSignature* sig, std::int32_t atom, const double* coords,
               const TypeRule** outRule, std::int32_t* outType, TypeRule* xRules, std::int32_t* xCount,
               std::int32_t maxX) {
  AtomSignature& a = sig[atom];
  if (table.lastType > 300 || *xCount >= maxX) {
    jobPrintf("WARNING: Maximum number of Forcefield types have been used\n");
    jobPrintf("         %d maximum types, %d maximum x-types\n", kMaxMerckTypes, maxX);
    *outRule = nullptr;
    *outType = table.lastType;
    a.rule = nullptr;
    return;
  }
  TypeRule& r = xRules[*xCount];
  // The row after the new one is turned into the end marker, so xRules needs one row more than
  // maxX.
  xRules[*xCount + 1] = TypeRule{};
  xRules[*xCount + 1].pattern[SW_ELEMENT] = kRowTableEnd;
  // Numbers follow the highest one in use, or start at 101 when no type has been read.
  const std::int32_t type = table.lastType == 0 ? 101 : table.lastType + 1;
  table.lastType = type;
  r = TypeRule{};
  r.type = type;
  std::memcpy(r.pattern, a.w, sizeof r.pattern);
  double vectors[3 * 40];
  std::int32_t nv = 0;
  std::int32_t orderSum = 0, mltb = 0;
  const double* x = coords + 3 * atom;
  auto take = [&](int countWord, int first, int order) {
    const std::int32_t n = a.w[countWord];
    for (std::int32_t k = 0; k < n; ++k) {
      const std::int32_t p = a.w[first + k];
      r.pattern[first + k] = sig[p - 1].element();
      // Directions beyond the array's 40 are left out of the geometry, but the partner still
      // enters the pattern and the order sum.
      if (nv < 40) {
        for (int c = 0; c < 3; ++c) vectors[3 * nv + c] = coords[3 * (p - 1) + c] - x[c];
        ++nv;
      }
      orderSum += order;
    }
    // The calls run in rising bond order, so the highest multiplicity present is the one that
    // remains.
    if (n > 0 && order >= 2) mltb = order;
  };
  take(SW_NSINGLE, SW_SINGLE, 1);
  take(SW_NDOUBLE, SW_DOUBLE, 2);
  take(SW_NTRIPLE, SW_TRIPLE, 3);
  // Quadruple and ligand partners share the same slots, so at most one of the two groups is read;
  // ligand bonds add nothing to the order sum.
  if (a.nQuad() > 0) take(SW_NQUAD, SW_QUAD, 4);
  else if (a.nLigand() > 0) take(SW_NLIGAND, SW_QUAD, 0);
  if (a.nArom() > 0) {
    take(SW_NAROM, SW_AROM, 0);
    orderSum += a.nArom() / 2;
    mltb = 2;
  }
  const std::int32_t code = geometryHint(nv, vectors);
  r.pattern[SW_GEOMETRY] = code;
  char label[16] = {};
  if (code == 7 && a.element() == 0) std::strcpy(label, "Lig_");
  else
    xTypeName(code, a.element(), label);
  std::memcpy(r.name, label, 8);
  TypeProps& p = table.props[static_cast<std::size_t>(type)];
  p = TypeProps{};
  // The first three equivalents point to the type itself, as no parameter row can exist for a type
  // made at run time.
  p.eq[0] = p.eq[1] = p.eq[2] = type;
  p.atomicNumber = a.element();
  p.crd = a.counted();
  p.val = orderSum;
  p.mltb = mltb;
  p.arom = a.nArom() > 0;
  p.linear = code == 2;
  p.sbmb = (a.nSingle() > 0 && (a.nDouble() > 0 || a.nTriple() > 0 || a.nQuad() > 0 || a.nArom() > 0));
  p.chargeCode = a.nLigand() > 0 ? 1 : 0;
  double R = 0, eps = 0;
  const std::int32_t z = a.element(), cls = 0;
  genericVdw(&z, &z, &cls, &cls, &R, &eps);
  // With alpha 1 the MMFF94 radius A * alpha^(1/4) is A itself, so the generic radius can be
  // stored unchanged.
  p.alpha = 1.0;
  p.N = 2.5;
  p.A = R;
  // Solves the MMFF94 well-depth formula, eps = 181.16 G^2 alpha^2 / (2 sqrt(alpha / N) R^6), for
  // G, so that two atoms of this type get back the generic depth eps.
  p.G = std::sqrt(2 * eps * std::pow(R, 6) * std::sqrt(1 / p.N) / 181.16);
  p.donorAcceptor = '-';
  // assignFormalCharges reads this code: the value 5 selects the centres whose bonds it may
  // rewrite.
  p.xValue = code;
  // The atom points into xRules, so the array must not be moved while signatures are in use.
  a.rule = &r;
  *outRule = &r;
  *outType = type;
  *xCount += 1;
}

}  // namespace qv::typing
