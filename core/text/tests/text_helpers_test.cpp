// Text and number helpers: line ends, squeezed names, fractions, engineering notation, tokens,
// patterns and quoting.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <cstring>
#include <string>
#include <vector>

#include "qv/text/text_helpers.h"

using namespace qv;
using namespace qv::text;

namespace {

// Checks the text helpers against literal expected texts, and the append functions against the C
// library's own snprintf over chosen and pseudo-random values. readLines runs gFGETS over an
// in-memory stream until it returns null, and also checks that this last call leaves the buffer
// empty. The remaining tests mostly loop over small tables of input and expected text, so a new
// case is usually one more table entry.
std::vector<std::string> readLines(const std::string& bytes, int capacity) {
  std::FILE* f = fmemopen(const_cast<char*>(bytes.data()), bytes.size(), "r");
  std::vector<std::string> lines;
  std::vector<char> buf(static_cast<std::size_t>(capacity));
  while (gFGETS(buf.data(), capacity, f) != nullptr) lines.emplace_back(buf.data());
  EXPECT_STREQ(buf.data(), "");
  std::fclose(f);
  return lines;
}

TEST(TextLines, EveryLineEndGivesOneLineFeed) {
  // The four ends are CR-LF, CR, FF and end of file; the last line gets a line feed although the
  // input has none.
  EXPECT_EQ(readLines("a\r\nb\rc\fd", 80), (std::vector<std::string>{"a\n", "b\n", "c\n", "d\n"}));
  // An empty line comes back as a lone line feed, which keeps it distinct from end of file.
  EXPECT_EQ(readLines("\n\nx\n", 80), (std::vector<std::string>{"\n", "\n", "x\n"}));
  EXPECT_TRUE(readLines("", 80).empty());
}

TEST(TextLines, LongLinesComeInPieces) {
  // capacity 6: four characters per piece; a line that ends right at the limit keeps its end.
  EXPECT_EQ(readLines("abcdefghij\n", 6), (std::vector<std::string>{"abcd", "efgh", "ij\n"}));
  // The CR-LF follows the fourth character directly. Unless both bytes were consumed with that
  // piece, an extra empty line would appear before xy.
  EXPECT_EQ(readLines("abcd\r\nxy", 6), (std::vector<std::string>{"abcd\n", "xy\n"}));
}

TEST(NameFields, SqueezeKeepsHeadAndTail) {
  char field[16];
  // The '#' fill makes stray writes visible: the character after the squeezed name must still be
  // '#', which also proves that no terminator was written.
  std::memset(field, '#', sizeof field);
  strcpysqz(field, "abcdefghijkl", 5);
  EXPECT_EQ(std::string(field, 6), "ab~kl#");  // exactly five characters, no terminator
  std::memset(field, '#', sizeof field);
  strcpysqz(field, "abcdefghijkl", 6);
  EXPECT_EQ(std::string(field, 7), "abc~kl#");
  strcpysqz(field, "abcd", 5);
  EXPECT_STREQ(field, "abcd");
}

TEST(NameFields, TrailingBlanksComeOffAndNothingElse) {
  // Input and output are std::string so that the last case can carry an embedded NUL; its explicit
  // lengths 4 and 3 count that NUL.
  const struct {
    std::string in, out;
  } cases[] = {{"C1 ", "C1"},   {"OPT     ", "OPT"}, {"   ", ""},     {"", ""},
               {" A B ", " A B"}, {"X\t ", "X\t"},   {"Y", "Y"},     {std::string("Z \0 ", 4), std::string("Z \0", 3)}};
  for (const auto& c : cases) EXPECT_EQ(qv::text::trimTrailingBlanks(c.in), c.out) << '[' << c.in << ']';
}

TEST(NameFields, QuoteEscapesAndReportsCuts) {
  char buf[64];
  EXPECT_EQ(ovQuoteStr("a\"b\\c", buf, '"', sizeof buf), 0);
  EXPECT_STREQ(buf, "\"a\\\"b\\\\c\"");
  // Capacity 6 leaves four positions before the closing quote and terminator: the opening quote
  // and abc fill them, so d is cut.
  EXPECT_EQ(ovQuoteStr("abcdefgh", buf, '\'', 6), 1);
  EXPECT_STREQ(buf, "'abc'");
  EXPECT_EQ(ovQuoteStr("abc", buf, '\'', 6), 0);  // capacity - 2 positions: quote and three characters
  EXPECT_STREQ(buf, "'abc'");
  // After the opening quote and a, two positions are used; the escape pair would make four where
  // only three are allowed, so no lone backslash is left behind.
  EXPECT_EQ(ovQuoteStr("a\"", buf, '"', 5), 1);  // the escaped quote does not fit
  EXPECT_STREQ(buf, "\"a\"");
}

TEST(NumberFormat, Fractions) {
  struct Case { double x; const char* text; };
  // 0.1 has no denominator up to 8 and shows the decimal fallback, while 1/7 is found only at d =
  // 7.
  const Case cases[] = {{0.5, " 1/2"}, {3.0, "  +3"}, {-1.0, "  -1"}, {1.0, "  +1"},
                        {0.1, "0.10"}, {-0.25, "-1/4"}, {2.0 / 3.0, " 2/3"}, {1.0 / 7.0, " 1/7"}};
  char buf[32];
  for (const Case& c : cases) EXPECT_STREQ(sprintFrac(c.x, buf), c.text) << c.x;
}

TEST(NumberFormat, EngineeringNotation) {
  struct Case { int p; double x; const char* text; };
  // The cases cover scaling up and down, the blank exponent for 5.0, zero, a sign, a two-digit
  // exponent that costs a decimal, and 1e305, which lies beyond the scaling limit and uses the
  // ordinary e form.
  const Case cases[] = {
      {3, 12345.678, "  12.346e+3"}, {3, 0.00123, "   1.230e-3"}, {3, 5.0, "   5.000   "},
      {3, 0.0, "   0.0     "},       {3, -2.5e-7, "-250.000e-9"}, {2, 1.5e12, "   1.5e+12"},
      {3, 1e305, "   1.0e+305"},
  };
  char buf[64];
  for (const Case& c : cases) {
    int n = sprintEng(buf, c.p, c.x);
    EXPECT_STREQ(buf, c.text) << c.x;
    EXPECT_EQ(n, static_cast<int>(std::strlen(c.text)));
  }
}

TEST(NumberFormat, RingBuffersStayValidFor29Calls) {
  char* first = dble2eng(3, 1.0);
  std::string kept = first;
  // These calls fill the other 29 slots, so the first text must still be intact.
  for (int i = 0; i < 29; ++i) dble2eng(3, 2.0 + i);
  EXPECT_EQ(std::string(first), kept);
  dble2eng(3, 99.0);  // the thirtieth call reuses the first buffer
  EXPECT_NE(std::string(first), kept);
}

TEST(KeyTokens, TokensAndQuotedValues) {
  char token[64], value[64];
  const char* line = "  opt title=\"a \\\" b\" mem='x y'";
  const char* p = nextKeyToken(line, token, value, sizeof token);
  EXPECT_STREQ(token, "OPT");
  EXPECT_STREQ(value, "");
  p = nextKeyToken(p, token, value, sizeof token);
  // The token keeps its quotes and backslashes, and only the part outside the quotes is
  // upper-cased; the value has both removed.
  EXPECT_STREQ(token, "TITLE=\"a \\\" b\"");
  EXPECT_STREQ(value, "a \" b");
  p = nextKeyToken(p, token, value, sizeof token);
  EXPECT_STREQ(token, "MEM='x y'");
  EXPECT_STREQ(value, "x y");
  // Only the line's terminator is left at p, so there is no further token.
  EXPECT_EQ(nextKeyToken(p, token, value, sizeof token), nullptr);
  // A token longer than the capacity is cut, never overrun.
  p = nextKeyToken("ABCDEFGHIJ K", token, value, 5);
  EXPECT_STREQ(token, "ABCD");
  // The cut token's tail was skipped, so p stands at the blank before K and not inside the long
  // word.
  nextKeyToken(p, token, value, 5);
  EXPECT_STREQ(token, "K");
}

TEST(KeyTokens, PatternMatch) {
  struct Case { const char* pattern; const char* word; int match; };
  const Case cases[] = {
      {"OPT|FREQ*", "opt", 1},  {"OPT|FREQ*", "FREQUENCY", 1}, {"OPT|FREQ*", "FREQ", 0},
      {"B?S", "BAS", 1},        {"B?S", "BS", 0},              {"opt", "OPT", 0},
      {"OPT", "OPTS", 0},       {"A|B|C", "c", 1},             {"A|B|C", "D", 0},
  };
  for (const Case& c : cases) EXPECT_EQ(tokcmp(c.pattern, c.word), c.match) << c.pattern << " " << c.word;
}

}  // namespace

// The archive writers' number conversions give printf's text exactly: round-half-even ties that
// a double holds exactly, the E/fixed switch of %#G at a rounding that carries into the next
// power of ten, negative zero, and doubles of every magnitude.
TEST(NumberFormats, GivePrintfsTextByteForByte) {
  // The printf string produces the expected text, while width, precision and kind drive the
  // function under test, so the two descriptions in each row must agree.
  struct Format {
    const char* printf;
    int width, precision;
    char kind;  // 'f', ' ' (space sign), 'E', 'G'
  };
  const Format formats[] = {{"%14.7f", 14, 7, 'f'},   {"%23.14f", 23, 14, 'f'},   {"%19.10f", 19, 10, 'f'},
                            {"%10.2f", 10, 2, 'f'},   {"%8.4f", 8, 4, 'f'},       {"%.0f", 0, 0, 'f'},
                            {"% 15.7f", 15, 7, ' '},  {"%19.10E", 19, 10, 'E'},   {"%.0E", 0, 0, 'E'},
                            {"%#15.8G", 15, 8, 'G'},  {"%#17.10G", 17, 10, 'G'},  {"%#.1G", 0, 1, 'G'},
                            {"%#.0G", 0, 0, 'G'},     {"%#.3G", 0, 3, 'G'}};
  // Chosen for edge cases: 0.5, 1.5 and 2.5 are ties at no decimals, 0.125 is one at two decimals,
  // and 999.5 carries to 1000 at three digits.
  std::vector<double> values = {0.0,       -0.0,       0.125,      2.5,        0.5,         1.5,       -2.5,
                                99999995.0, 9.99999995, 999.5,      0.0001,     0.00009999995, 1e-5,    123.0,
                                1e300,     -1e-300,    5e-324,     1.7976931348623157e308, 0.09, 999000.0,
                                -123456.789, 1.0 / 3.0, 2.0 / 3.0,  6.02214076e23, 9.5,  99.95, 9.96, 0.000099999,
                                -9.9999999996, 99999.999999999};
  // The fixed seed makes the run repeatable, so a failing value turns up again.
  std::mt19937_64 random(20261231);
  std::uniform_real_distribution<double> mantissa(-10.0, 10.0);
  std::uniform_int_distribution<int> exponent(-12, 12);
  for (int i = 0; i < 20000; ++i) values.push_back(mantissa(random) * std::pow(10.0, exponent(random)));
  // A whole number over 8 is exact in binary, so an odd numerator ends in a 5 at the third decimal
  // and is a true tie for the two-decimal format.
  for (int i = 0; i < 2000; ++i) values.push_back(std::nearbyint(mantissa(random) * 1e4) / 8.0);  // exact ties
  for (const Format& f : formats)
    for (const double x : values) {
      char want[512];
      std::snprintf(want, sizeof want, f.printf, x);
      std::string got;
      if (f.kind == 'f' || f.kind == ' ') qv::text::appendFixed(got, x, f.width, f.precision, f.kind == ' ');
      if (f.kind == 'E') qv::text::appendExp(got, x, f.width, f.precision);
      if (f.kind == 'G') qv::text::appendAltG(got, x, f.width, f.precision);
      // Stops at the first mismatch instead of reporting thousands, and prints the value in
      // hexadecimal so that it can be reproduced exactly.
      ASSERT_EQ(got, want) << f.printf << " of " << std::hexfloat << x;
    }
}
