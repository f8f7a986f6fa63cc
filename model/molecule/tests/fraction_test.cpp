// Exact formal charges: arithmetic, comparison and the text forms.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "qv/molecule/fraction.h"

using qv::molecule::CFraction;

using namespace qv;

namespace {

std::string text(const CFraction& f) {
  // Two signed 32-bit ints take up to 11 characters each; a slash and the terminator bring the
  // longest text to exactly 24.
  char t[24];
  f.PutToString(t);
  return t;
}

TEST(Fraction, ArithmeticStaysNormalised) {
  EXPECT_EQ(text(CFraction(1, 2) + CFraction(1, 3)), "5/6");
  EXPECT_EQ(text(CFraction(5, 6) - CFraction(1, 2)), "1/3");
  EXPECT_EQ(text(CFraction(-2, 4)), "-1/2");
  EXPECT_EQ(text(CFraction(3, -6)), "-1/2");
  EXPECT_EQ(text(CFraction(0, -7)), "0");
  EXPECT_EQ(text(CFraction(2, 1)), "2");
  EXPECT_EQ(text(CFraction(7, 2) % 1), "1/2");
  // The % result is what remains of the quotient once whole parts are dropped: 4/3 leaves 1/3, not
  // the integer remainder 1.
  EXPECT_EQ(text(CFraction(4, 1) % 3), "1/3");
  CFraction f(1, 3);
  EXPECT_EQ(text(f++), "1/3");
  EXPECT_EQ(text(f), "4/3");
  EXPECT_TRUE(CFraction(1, 2) < CFraction(2, 3));
  EXPECT_TRUE(CFraction(2, 4) == CFraction(1, 2));
  // A sum past int is refused and leaves the value as it was.
  CFraction big(INT_MAX, 1);
  EXPECT_FALSE(big.add(CFraction(1, 1)));
  EXPECT_EQ(big.numerator, INT_MAX);
  CFraction thirds(1, 3);
  EXPECT_TRUE(thirds.add(CFraction(1, 3)));
  EXPECT_TRUE(thirds.add(CFraction(1, 3)));
  EXPECT_EQ(text(thirds), "1");
}

TEST(Fraction, TextIsReadByItsCharacters) {
  // A minus counts only at the front: "-2/4" is negative and reduces to -1/2, while the dash
  // inside "3-4" is skipped and gives 34.
  struct Case {
    const char* in;
    bool ok;
    const char* value;
  } cases[] = {
      {"0.25", true, "1/4"}, {".5", true, "1/2"},  {"-1.5", true, "-3/2"}, {"2/3", true, "2/3"},
      {"7", true, "7"},      {"+1/2", true, "1/2"}, {"3-4", true, "34"},   {"abc", false, "0"},
      {"1/", false, "0"},    {"1/0", false, "0"},   {"99999999999", false, "0"}, {"-2/4", true, "-1/2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // Starting from 5/7 shows that a refused text resets the value to 0 instead of leaving the old
    // one.
    CFraction f(5, 7);
    EXPECT_EQ(f.GetFromString(c.in), c.ok);
    EXPECT_EQ(text(f), c.value);
  }
}

}  // namespace
