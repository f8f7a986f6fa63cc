// Word routines of the input deck: word boundaries, integer and real words with the symbolic
// values, and the option words of the keyword lines.
#include "io_fixture.h"

#include <functional>

using qv::io::OptionWord;
using qv::io::SymbolicValue;
using qv::io::blkword;
using qv::io::findch;
using qv::io::kOptionWordCapacity;
using qv::io::nxtword;
using qv::io::symbolicValues;
using qv::io::symval;
using qv::io::ucdeck;
using qv::io::wordint;
using qv::io::wordreal;

using namespace qv;

using iotest::IoTest;
using iotest::stopOf;

namespace {

struct Word {
  std::string word;
  std::int32_t col, eol;
};

std::vector<Word> allWords(bool blanksOnly, const std::string& line) {
  std::vector<Word> w;
  std::int32_t col = 1;
  for (int i = 0; i < 20; ++i) {
    std::int32_t n = 0, eol = 0;
    std::string word;
    if (blanksOnly) blkword(line, col, n, word, eol);
    else nxtword(line, col, n, word, eol);
    if (n == 0) break;
    EXPECT_EQ(static_cast<std::size_t>(n), word.size());
    w.push_back({word, col, eol});
    if (eol == 1) break;
  }
  return w;
}

TEST_F(IoTest, WordsEndAtBlanksCommasAndCarriageReturns) {
  auto w = allWords(false, "OPT,RHF  6-31G*");
  ASSERT_EQ(w.size(), 3u);
  EXPECT_EQ(w[0].word, "OPT");
  EXPECT_EQ(w[0].col, 4);
  EXPECT_EQ(w[1].word, "RHF");
  EXPECT_EQ(w[2].word, "6-31G*");
  auto b = allWords(true, "OPT,RHF  6-31G*");
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].word, "OPT,RHF");
  // A carriage return ends a word and comes back as a word of its own.
  auto cr = allWords(false, "OPT\r");
  ASSERT_EQ(cr.size(), 2u);
  EXPECT_EQ(cr[0].word, "OPT");
  EXPECT_EQ(cr[1].word, "\r");
  // A word ending exactly at column 80 sets the end-of-line flag and resets the column.
  std::string line(78, ' ');
  line += "AB";
  auto end = allWords(false, line);
  ASSERT_EQ(end.size(), 1u);
  EXPECT_EQ(end[0].word, "AB");
  EXPECT_EQ(end[0].eol, 1);
  EXPECT_EQ(end[0].col, 1);
  // Past column 80 and on a blank line there is no word.
  std::int32_t col = 81, n = 5, eol = 0;
  std::string word = "x";
  nxtword("ABC", col, n, word, eol);
  EXPECT_EQ(n, 0);
  EXPECT_EQ(eol, 1);
  EXPECT_EQ(col, 81);
  EXPECT_TRUE(allWords(false, std::string(80, ' ')).empty());
  EXPECT_EQ(findch(5, "ABCDE", 'D'), 4);
  EXPECT_EQ(findch(3, "ABCDE", 'D'), -1);
}

TEST_F(IoTest, DeckLinesAreUpperCasedWithTabsAsBlanks) {
  std::vector<std::string> d = {"opt\trhf 6-31g* é", "title x"};
  ucdeck(1, d);
  EXPECT_EQ(d[0], "OPT RHF 6-31G* é");
  EXPECT_EQ(d[1], "title x");
}

TEST_F(IoTest, IntegerAndRealWords) {
  EXPECT_EQ(wordint("  "), 0);
  EXPECT_EQ(wordint("-42       "), -42);
  EXPECT_EQ(wordint("+7"), 7);
  EXPECT_DOUBLE_EQ(wordreal(5, "TETRA"), 109.47122192382812);
  EXPECT_DOUBLE_EQ(wordreal(4, "C4-H"), 1.090000033378601);
  EXPECT_DOUBLE_EQ(wordreal(3, "H-H"), 0.7400000095367432);
  EXPECT_DOUBLE_EQ(wordreal(2, "1."), 1.0);
  EXPECT_DOUBLE_EQ(wordreal(2, "12"), 12.0);
  EXPECT_DOUBLE_EQ(wordreal(6, "1.0E-3"), 1.0e-3);
  EXPECT_DOUBLE_EQ(wordreal(4, "1.D2"), 100.0);
  EXPECT_DOUBLE_EQ(wordreal(5, "-0.25"), -0.25);
  EXPECT_DOUBLE_EQ(wordreal(5, "TRANS"), 180.0);
  double v = 0;
  std::int32_t nf = 0;
  symval("RX      ", v, nf);
  EXPECT_EQ(nf, 0);
  EXPECT_DOUBLE_EQ(v, 1.0);
  symval("NOPE    ", v, nf);
  EXPECT_EQ(nf, 1);
  // Every name of the table is found with its own value.
  for (const SymbolicValue& s : symbolicValues) {
    symval(s.name, v, nf);
    EXPECT_EQ(nf, 0) << s.name;
    EXPECT_EQ(v, static_cast<double>(static_cast<float>(s.value))) << s.name;
  }
}

TEST_F(IoTest, BadNumberWordsStopWithTheirMessages) {
  const struct {
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {[] { wordreal(6, "TETRA1"); }, "\n  Error while attempting to convert \"TETRA1\" to an integer\n\n"},
      {[] { wordint("12345678901"); }, "\n  String \"12345678901\" is too long for integer conversion\n\n"},
      {[] { wordint("1A"); }, "\n  Error while attempting to convert \"1A\" to an integer\n\n"},
      {[] { wordint("9999999999"); }, "\n  Error while attempting to convert \"9999999999\" to an integer\n\n"},
      {[] { wordreal(4, "1.5X"); }, "\n  Error while attempting to convert \"1.5X\" to a floating point number \n\n"},
      {[] { wordreal(21, "1.0000000000000000000"); }, "to a floating point number"},
      // Not a number: refused as a real, not as an integer that could not be read.
      {[] { wordreal(3, "NAN"); }, "\n  Error while attempting to convert \"NAN\" to a floating point number \n\n"},
      {[] { wordreal(4, "-INF"); }, "\n  Error while attempting to convert \"-INF\" to a floating point number \n\n"},
      {[] { wordreal(8, "INFINITY"); }, "\n  Error while attempting to convert \"INFINITY\" to a floating point number \n\n"},
      {[] { wordreal(3, "nan"); }, "\n  Error while attempting to convert \"nan\" to a floating point number \n\n"},
  };
  for (const auto& c : cases) {
    iotest::captured().clear();
    EXPECT_EQ(stopOf(c.call).status, 1) << c.message;
    EXPECT_NE(out().find(c.message), std::string::npos) << out();
  }
}

std::vector<OptionWord> options(const std::vector<std::string>& lines, std::int32_t& count, std::int32_t& line) {
  static std::vector<std::string> deck;
  deck = iotest::deckOf(lines);
  std::vector<OptionWord> w;
  line = 1;
  rdopts(deck, static_cast<std::int32_t>(deck.size()), line, kOptionWordCapacity, count, w);
  return w;
}

std::string trim(const std::string& s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  return s.substr(0, n);
}

TEST_F(IoTest, OptionWordsOfTheKeywordLines) {
  std::int32_t count = 0, line = 0;
  for (const char* form : {"MAXCYCLE=50", "MAXCYCLE= 50", "MAXCYCLE =50", "MAXCYCLE = 50"}) {
    auto w = options({form, "title"}, count, line);
    ASSERT_EQ(count, 1) << form;
    EXPECT_EQ(w[0].key, "MAXCYCLE            ");
    EXPECT_EQ(w[0].value, "50                  ");
    EXPECT_EQ(line, 2);
  }
  // "C" continues the keyword input on the next line and is an option word itself.
  auto w = options({"C GRADIENT=2", "OPT", "title"}, count, line);
  ASSERT_EQ(count, 3);
  EXPECT_EQ(trim(w[0].key), "C");
  EXPECT_EQ(trim(w[1].key), "GRADIENT");
  EXPECT_EQ(trim(w[1].value), "2");
  EXPECT_EQ(trim(w[2].key), "OPT");
  EXPECT_EQ(line, 3);
  // A line whose first word runs into column 80 continues; a word there is never taken.
  const std::string tail = std::string(76, ' ') + "ABCD";
  w = options({tail, "OPT", "title"}, count, line);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(trim(w[0].key), "OPT");
  EXPECT_EQ(line, 3);
  w = options({"RHF" + tail.substr(3), "title"}, count, line);
  ASSERT_EQ(count, 1);
  EXPECT_EQ(trim(w[0].key), "RHF");
  EXPECT_EQ(line, 2);
  // Long keywords and values are cut to 20 characters.
  w = options({"ABCDEFGHIJKLMNOPQRSTUVWXYZ=12345678901234567890123", "t"}, count, line);
  EXPECT_EQ(w[0].key, "ABCDEFGHIJKLMNOPQRST");
  EXPECT_EQ(w[0].value, "12345678901234567890");
  // An empty deck gives no words.
  std::vector<std::string> none;
  std::vector<OptionWord> ww;
  line = 1;
  rdopts(none, 0, line, 30, count, ww);
  EXPECT_EQ(count, 0);
}

TEST_F(IoTest, KeywordLinesThatStop) {
  std::int32_t count = 0, line = 0;
  EXPECT_EQ(stopOf([&] { options({"MAXCYCLE =", "t"}, count, line); }).status, 1);
  EXPECT_NE(out().find("\n  Unable to find value for keywordMAXCYCLE\n\n"), std::string::npos) << out();
  iotest::captured().clear();
  EXPECT_EQ(stopOf([&] { options({"OPT DAMP=", "t"}, count, line); }).status, 1);
  EXPECT_NE(out().find("Unable to find value for keywordDAMP    \n"), std::string::npos) << out();
  iotest::captured().clear();
  EXPECT_EQ(stopOf([&] { options({"C OPT", "C RHF"}, count, line); }).status, 1);
  EXPECT_EQ(out(), "\n  Unable to locate end of keyword input\n\n");
  // The option words have room for 30; more stop rather than overrun.
  std::string many;
  for (int i = 0; i < 16; ++i) many += "A B ";
  iotest::captured().clear();
  EXPECT_EQ(stopOf([&] { options({many, "t"}, count, line); }).status, 1);
  EXPECT_NE(out().find("Too many keywords"), std::string::npos);
}

}  // namespace
