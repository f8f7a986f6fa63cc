// The formula grammar: precedence, literals, result texts, limits, and the two builds.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "locale_scope.h"
#include "qv/formula/formula.h"

using namespace qv;
using qv::formula::BD_formula;
using qv::formula::BDformulaParse2;
using qv::formula::evaluateFormula;
using qv::formula::FormulaResult;
using qv::formula::formulaResultText;
using qv::formula::FormulaVariant;
using qv::formula::kResultTextSize;

namespace {

using Case = formula_test::FormulaCase;

// Values printed with Python's '%#.9g' (tests/reference/formula/formula_values.py style).
const Case kGrammar[] = {
    {"=1+2*3", "7.00000000", 0},
    {"1+2*3", "7.00000000", 0},
    {"=8-3-2", "3.00000000", 0},
    {"=2^3^2", "64.0000000", 0},
    {"=2^(3^2)", "512.000000", 0},
    {"=-2^2", "4.00000000", 0},
    {"=2^-1", "0.500000000", 0},
    {"=1<2<3", "1.00000000", 0},
    {"=3>2>1", "0.00000000", 0},
    {"=1+1==2", "1.00000000", 0},
    {"=2==2==2", "0.00000000", 0},
    {"=1!=2", "1.00000000", 0},
    {"=2<=2", "1.00000000", 0},
    {"=1>=2", "0.00000000", 0},
    {"=1&0|1", "1.00000000", 0},
    {"=0|1&0", "0.00000000", 0},
    {"=1=2", "Bad formula", 1},
    {"=1!2", "Bad formula", 1},
    {"=1<>2", "Bad formula", 1},
    {"=1)", "Bad formula", 1},
    {"=(1]", "Bad formula", 1},
    {"=1==", "Bad formula", 2},
    {"=1+", "Bad formula", 2},
    {"=(1", "Bad formula", 2},
    {"=-", "Bad formula", 2},
    {"=@", "Bad formula", 2},
    {"=1 + 2", "Bad formula", 1},
    {" 1+2", "Bad formula", 1},
    {"", " ", 6},
    {"=", " ", 6},
    {"==", "Bad formula", 1},
    {"=1/(1/0)", "0.00000000", 0},
    {"=+5", "5.00000000", 0},
    {"=--5", "5.00000000", 0},
    {"=--(5)", "Bad formula", 1},
    {"=+(5)", "Bad formula", 1},
    {"=.", "Bad formula", 1},
    {"=+", "Bad formula", 2},
    {"=ABC", "Label?", 5},
    {"=A_1", "Label?", 5},
    {"=\"a label, with blanks\"", "Label?", 5},
    {"=\"open", "Bad formula", 2},
    {"=ABC+", "Label?", 5},
    {"=0&@NOSUCH(1)", "Function?", 3},
    {"=1e5", "100000.000", 0},
    {"=1/3", "0.333333333", 0},
    {"=1234567890", "1.23456789e+09", 0},
    {"=123456789", "123456789.", 0},
    {"=-1.5e-300*1e-10", "-1.50000000e-310", 0},
    {"=2.5", "2.50000000", 0},
    {"=0x10", "16.0000000", 0},
};

// Parameterised by locale name, since both reading literals such as 2.5 and printing results could
// pick up a decimal comma.
class Grammar : public ::testing::TestWithParam<const char*> {};

TEST_P(Grammar, TableGivesTextAndCodeInBothBuilds) {
  formula_test::LocaleScope scope(GetParam());
  if (!scope.ok()) GTEST_SKIP() << GetParam() << " is missing; scripts/bootstrap generates it";
  // The helper also demands a value of 0 wherever the code is not 0, so rows with infinite or NaN
  // values cannot go in this table.
  formula_test::expectFormulaTable(kGrammar);
}

// Codes 9 and 10 are reported together with the computed value, unlike the failures in the table
// above. The test calls BDformulaParse2 directly to look at the caller's own buffer and double.
TEST_P(Grammar, ValuesOutsideTheFiniteRangeAreReportedButKept) {
  formula_test::LocaleScope scope(GetParam());
  if (!scope.ok()) GTEST_SKIP() << GetParam() << " is missing; scripts/bootstrap generates it";
  // Adds the expected value to the usual formula, text and code.
  struct Special {
    const char* formula;
    const char* text;
    int code;
    double value;
  };
  const double inf = std::numeric_limits<double>::infinity();
  // Infinity is reached by division, by an overflowing literal and by the word inf after a sign.
  // The last row is NaN because a negative base has no real power for the non-integer exponent
  // 1/3.
  const Special cases[] = {{"=1/0", "Huge!", 9, inf},       {"=-1/0", "Huge!", 9, -inf},
                           {"=1e400", "Huge!", 9, inf},     {"=+inf", "Huge!", 9, inf},
                           {"=(-8)^(1/3)", "Bad Number!", 10, NAN}};
  for (const Special& c : cases) {
    char text[kResultTextSize] = {};
    // 12.0 matches no expected value, so a call that leaves the output untouched is caught.
    double value = 12.0;
    EXPECT_EQ(BDformulaParse2(c.formula, text, nullptr, &value, nullptr), c.code) << c.formula;
    EXPECT_STREQ(text, c.text) << c.formula;
    // NaN compares unequal even to itself, so an equality check could not pass here.
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(value)) << c.formula;
    } else {
      EXPECT_EQ(value, c.value) << c.formula;
    }
  }
  double value = 1.0;
  char text[kResultTextSize] = {};
  EXPECT_EQ(BDformulaParse2("=0/0", text, nullptr, &value, nullptr), 10);
  EXPECT_STREQ(text, "Bad Number!");
  EXPECT_TRUE(std::isnan(value));
}

INSTANTIATE_TEST_SUITE_P(Locales, Grammar, ::testing::ValuesIn(formula_test::kFormulaLocales));

// Only the Application build keeps the sign of a negated zero; the other two print a plain 0.
TEST(GrammarBuilds, PrefixMinusOfZeroDiffersBetweenBuilds) {
  EXPECT_EQ(evaluateFormula("=-0", nullptr, FormulaVariant::Mechanics).text, "0.00000000");
  EXPECT_EQ(evaluateFormula("=-0", nullptr, FormulaVariant::Properties).text, "0.00000000");
  const FormulaResult app = evaluateFormula("=-0", nullptr, FormulaVariant::Application);
  EXPECT_EQ(app.text, "-0.00000000");
  // -0.0 == 0.0 holds, so comparing values would miss the difference; the sign bit shows it.
  EXPECT_TRUE(std::signbit(app.value));
  EXPECT_EQ(evaluateFormula("=-3", nullptr, FormulaVariant::Application).text, "-3.00000000");
}

TEST(GrammarLimits, PlainFormulaIsCutAfter1022Characters) {
  // Two characters plus 510 times "+1" make exactly 1022, with the value 11 + 510 = 521. If the
  // "+X" behind them were read, the label would give code 5 instead.
  std::string whole = "11";
  while (whole.size() < 1022) whole += "+1";  // 1022 characters: 11 and 510 ones
  EXPECT_EQ(evaluateFormula(whole + "+X", nullptr).text, "521.000000");  // "+X" is cut off
  // One character plus 510 pairs make 1021, so the cut falls between "+" and "X". What remains
  // ends in an operator, which is code 2, as for "=1+".
  std::string odd = "1";
  while (odd.size() < 1021) odd += "+1";  // 1021 characters
  EXPECT_EQ(evaluateFormula(odd + "+X", nullptr).code, 2);  // the cut keeps the 1022nd "+"
  // With the leading "=" the whole text counts.
  EXPECT_EQ(evaluateFormula("=" + odd + "+X", nullptr).code, 5);
}

// The quotes do not count toward the limit: the quoted label of 1023 characters is accepted
// although it takes up 1025. One more letter changes code 5 to 1 in both spellings.
TEST(GrammarLimits, LabelsUpTo1023CharactersAreRead) {
  const std::string longest(1023, 'A');
  EXPECT_EQ(evaluateFormula("=" + longest, nullptr).code, 5);
  EXPECT_EQ(evaluateFormula("=\"" + longest + "\"", nullptr).code, 5);
  EXPECT_EQ(evaluateFormula("=" + longest + "A", nullptr).code, 1);
  EXPECT_EQ(evaluateFormula("=\"" + longest + "A\"", nullptr).code, 1);
}

TEST(GrammarLimits, NestingBeyond200IsRefusedWithoutRunningOffTheStack) {
  // Repeats the opening text depth times and closes it with as many parentheses: depth 2 with "("
  // and "2" gives "=((2))". The opening text must therefore contain exactly one "(".
  auto nested = [](int depth, const char* open, const char* inner) {
    std::string s = "=";
    for (int i = 0; i < depth; ++i) s += open;
    s += inner;
    s += std::string(static_cast<std::size_t>(depth), ')');
    return s;
  };
  EXPECT_EQ(evaluateFormula(nested(200, "(", "2"), nullptr).text, "2.00000000");
  EXPECT_EQ(evaluateFormula(nested(201, "(", "2"), nullptr).code, 1);
  // Function arguments count toward the same limit of 200 as plain parentheses.
  EXPECT_EQ(evaluateFormula(nested(200, "@ABS(", "-2"), nullptr).text, "2.00000000");
  EXPECT_EQ(evaluateFormula(nested(201, "@ABS(", "-2"), nullptr).code, 1);
  // The refusal has to come while descending, at the first level past the limit. Recursing through
  // all 200000 levels before checking could exhaust the stack.
  EXPECT_EQ(evaluateFormula(nested(200000, "(", "2"), nullptr).code, 1);
  EXPECT_EQ(evaluateFormula(nested(200000, "@LUMO(", "2"), nullptr).code, 1);
}

// A failed formula must leave nothing behind that changes the next one, so the same text is
// evaluated before and after a failure and has to give an identical text and value.
TEST(GrammarEntry, SharedEvaluatorServesRepeatedCallsAlike) {
  const FormulaResult first = evaluateFormula("=2*(3+4)", nullptr);
  EXPECT_EQ(evaluateFormula("=1+", nullptr).code, 2);  // a failure in between leaves it usable
  const FormulaResult second = evaluateFormula("=2*(3+4)", nullptr);
  EXPECT_EQ(first.text, "14.0000000");
  EXPECT_EQ(second.text, first.text);
  EXPECT_EQ(second.value, first.value);
}

// A caller may ask for the status alone. A null formula counts as an empty one, code 6.
TEST(GrammarEntry, NullResultBufferAndValueAreTolerated) {
  EXPECT_EQ(BDformulaParse2("=1+1", nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(BDformulaParse2(nullptr, nullptr, nullptr, nullptr, nullptr), 6);
}

TEST(GrammarEntry, ResultTextsOfEveryCode) {
  const char* expected[] = {nullptr,   "Bad formula", "Bad formula", "Function?", "Pending",
                            "Label?",  " ",           "Recursive!",  "Domain!",   "Huge!",
                            "Bad Number!", "Failed!", "Not Displayed", "N/A"};
  // Texts exist for codes 1 to 13. Success has none, and neither has 14, the first code past the
  // end.
  for (int code = 0; code <= 13; ++code) {
    if (expected[code] == nullptr) {
      EXPECT_EQ(formulaResultText(code), nullptr);
    } else {
      EXPECT_STREQ(formulaResultText(code), expected[code]) << code;
    }
  }
  EXPECT_EQ(formulaResultText(14), nullptr);
}

// A text is refused while an equal one is anywhere on the stack, not just on top: A is still below
// B when it is pushed again.
TEST(GrammarStack, RepeatedTextIsRecursive) {
  BD_formula fx(nullptr, FormulaVariant::Mechanics);
  EXPECT_EQ(fx.pushFormulaStack("A"), 0);
  EXPECT_EQ(fx.pushFormulaStack("B"), 0);
  EXPECT_EQ(fx.pushFormulaStack("A"), 7);
  // The refused A was not added, so this removes B. Had it been added, the pop would take that A,
  // and pushing B next would return 7.
  fx.popFormulaStack();  // B
  EXPECT_EQ(fx.pushFormulaStack("B"), 0);
  fx.clearFormulaStack();
  fx.popFormulaStack();  // harmless on an empty stack
  // A was on the stack before the clear, so accepting it again shows that the stack was emptied.
  EXPECT_EQ(fx.pushFormulaStack("A"), 0);
}

// evaluateFormula also takes "1+2*3" without the sign, but a sub-formula lacking it is refused
// with code 1.
TEST(GrammarStack, SubFormulaNeedsTheLeadingEquals) {
  BD_formula fx(nullptr, FormulaVariant::Mechanics);
  double v = 5.0;
  EXPECT_EQ(fx.subFormulaParse("1+1", &v), 1);
  EXPECT_EQ(fx.subFormulaParse("=1+1", &v), 0);
  EXPECT_EQ(v, 2.0);
}

}  // namespace
