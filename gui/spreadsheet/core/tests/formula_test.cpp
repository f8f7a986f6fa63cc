// The rule language: values and statuses of rules, definition lines, names, numbers.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <vector>

#include "qv/sheet/formula.h"
#include "sheet_fixture.h"

using qv::sheet::Sheet;

namespace {

struct Case {
  const char* rule;
  int status;
  const char* text;
};

TEST(SheetFormula, GrammarValuesAndStatuses) {
  Sheet sheet;
  addNamedRows(sheet, 3);
  const Case cases[] = {
      {"=1+2*3", 0, "7.00000000"},
      {"=(1+2)*3", 0, "9.00000000"},
      {"=2^3^2", 0, "64.0000000"},  // left to right, kept on purpose
      {"=-2^2", 0, "4.00000000"},   // the minus belongs to the primary
      {"=8/2/2", 0, "2.00000000"},
      {"=1<2<3", 0, "1.00000000"},
      {"=2==2&1", 0, "1.00000000"},
      {"=0|0", 0, "0.00000000"},
      {"=1", 0, "1.00000000"},
      {"=1/0", 9, "Huge!"},
      {"=0/0", 10, "Bad Number!"},
      {"=", 6, " "},
      {"", 6, " "},
      {"1+2", 1, "Bad formula"},
      {"=1+", 2, "Bad formula"},
      {"=1 2", 1, "Bad formula"},
      {"=3   ", 0, "3.00000000"},
      {"=1=2", 1, "Bad formula"},
      {"=1!2", 1, "Bad formula"},
      {"=1&&2", 1, "Bad formula"},
      {"=--3", 0, "3.00000000"},
      {"=--A", 1, "Bad formula"},
      {"=-(2+1)", 0, "-3.00000000"},
      {"=(", 2, "Bad formula"},
      {"=(1", 2, "Bad formula"},
      {"=(1]", 1, "Bad formula"},
      {"=@", 2, "Bad formula"},
      {"=@FOO(1)", 3, "Function?"},
      {"=@FOO", 2, "Bad formula"},
      {"=1<=1", 0, "1.00000000"},
      {"=2>=3", 0, "0.00000000"},
      {"=1!=1", 0, "0.00000000"},
      {"=0/0!=0/0", 0, "1.00000000"},  // comparisons with a not-a-number: only != holds
      {"=0/0==0/0", 0, "0.00000000"},
      {"=0/0&1", 0, "1.00000000"},  // a not-a-number counts as not 0
      {"=1e400", 9, "Huge!"},
      {"=12345678912", 0, "1.23456789e+10"},
      // Literals as strtod reads them in the "C" locale.
      {"=+5", 0, "5.00000000"},
      {"=+-5", 1, "Bad formula"},
      {"=.5", 0, "0.500000000"},
      {"=5.", 0, "5.00000000"},
      {"=2.5e-3*1000", 0, "2.50000000"},
      {"=1E3", 0, "1000.00000"},
      {"=0x10", 0, "16.0000000"},
      {"=1e", 1, "Bad formula"},
      {"=0.1+0.2", 0, "0.300000000"},
      {"=1e-400", 0, "0.00000000"},
      {"=NoSuchColumn", 5, "Label?"},
      {"=\"unterminated", 2, "Bad formula"},
      {"=@PI", 0, "3.14159265"},
      {"=@ROW", 0, "1.00000000"},
      {"=@COL", 0, "1.00000000"},
  };
  for (const Case& c : cases) {
    const Evaluated e = evaluate(sheet, c.rule);
    EXPECT_EQ(e.status, c.status) << c.rule;
    EXPECT_EQ(e.text, c.text) << c.rule;
  }
}

TEST(SheetFormula, DeepNestingIsRefusedNotOverflowed) {
  Sheet sheet;
  addNamedRows(sheet, 1);
  const std::string deep = "=" + std::string(100000, '(') + "1" + std::string(100000, ')');
  EXPECT_EQ(evaluate(sheet, deep).status, qv::sheet::kBadFormula);
  const std::string fine = "=" + std::string(400, '(') + "1" + std::string(400, ')');
  EXPECT_EQ(evaluate(sheet, fine).text, "1.00000000");
}

TEST(SheetFormula, NamesReachOtherColumnsAndCyclesAreCaught) {
  Sheet sheet;
  addNamedRows(sheet, 2);
  sheet.addColumn("A", "=B");
  sheet.addColumn("B", "=A");
  sheet.addColumn("Self", "=Self+1");
  sheet.addColumn("Total Energy", "=21");
  sheet.addColumn("Blank", "=");
  sheet.update(nullptr);
  EXPECT_EQ(sheet.cell(1, 1).value, "Recursive!");
  EXPECT_EQ(sheet.cell(1, 2).value, "Recursive!");
  EXPECT_EQ(sheet.cell(2, 3).value, "Recursive!");
  EXPECT_EQ(evaluate(sheet, "=\"Total Energy\"*2").text, "42.0000000");
  EXPECT_EQ(evaluate(sheet, "=\"total energy\"").text, "21.0000000");  // titles ignore case
  // A column whose rule is "=" shows blanks and counts as no rule from elsewhere.
  EXPECT_EQ(sheet.cell(1, 5).value, " ");
  EXPECT_EQ(evaluate(sheet, "=Blank").status, qv::sheet::kNoLabel);
  sheet.cell(2, 5).rule = "=5";
  EXPECT_EQ(evaluate(sheet, "=Blank", 2).text, "5.00000000");
}

// Counts the rules fetched for named columns: every evaluation of a referenced cell fetches one.
class CountingSheet : public Sheet {
 public:
  long fetched = 0;
  bool ruleByName(int row, std::string_view title, std::string& rule) override {
    ++fetched;
    return Sheet::ruleByName(row, title, rule);
  }
};

// Columns C1..Cn where each names the two before it: evaluated afresh at every use, the work
// grows like the Fibonacci numbers; a recalculation must stay linear in the cells (a cycle is
// gone round once before its cells are known, hence twice the cells at most).
TEST(SheetFormula, ARecalculationEvaluatesEveryNamedCellOnce) {
  constexpr int kColumns = 24, kRows = 3;
  struct Chain {
    const char* name;
    const char* first;  // C1's rule
    const char* shown;  // what C1..Cn show, or "" for the Fibonacci numbers
  } chains[] = {
      {"numbers", "=1", ""},
      {"a failure at the bottom", "=@ENERGY", "N/A"},  // rows without a molecule record
      {"a cycle through the whole chain", "=C24", "Recursive!"},
  };
  for (const Chain& chain : chains) {
    CountingSheet sheet;
    addNamedRows(sheet, kRows);
    sheet.addColumn("C1", chain.first);
    sheet.addColumn("C2", "=C1+1");
    for (int k = 3; k <= kColumns; ++k)
      sheet.addColumn("C" + std::to_string(k), "=C" + std::to_string(k - 1) + "+C" + std::to_string(k - 2));
    sheet.fetched = 0;
    sheet.recalculateAll();
    EXPECT_LE(sheet.fetched, 2 * kRows * kColumns) << chain.name;
    double a = 1, b = 2;  // C1, C2
    for (int k = 1; k <= kColumns; ++k) {
      const std::string expected = *chain.shown ? chain.shown : qv::sheet::printNumber(a);
      for (int r = 1; r <= kRows; ++r) ASSERT_EQ(sheet.cell(r, k).value, expected) << chain.name << " C" << k;
      const double next = a + b;
      a = b, b = next;
    }
  }
}

// Chains of named columns far deeper than a rule may nest: each column is read once a pass
// whichever way the chain runs, and every one shows its value, as a short chain's would.
TEST(SheetFormula, ChainsDeeperThanTheNestingLimitAreReadOnceAndKeepTheirValues) {
  constexpr int kColumns = 2000, kRows = 2;
  for (const bool rightward : {true, false}) {
    SCOPED_TRACE(rightward ? "each column names the next" : "each column names the one before");
    CountingSheet sheet;
    addNamedRows(sheet, kRows);
    for (int k = 1; k <= kColumns; ++k) {
      const int next = rightward ? k + 1 : k - 1;
      const bool last = rightward ? k == kColumns : k == 1;
      sheet.addColumn("C" + std::to_string(k), last ? "=@ROW" : "=C" + std::to_string(next) + "+1");
    }
    sheet.fetched = 0;
    sheet.recalculateAll();
    EXPECT_LE(sheet.fetched, 3 * kRows * kColumns);
    for (int r = 1; r <= kRows; ++r)
      for (int k = 1; k <= kColumns; ++k) {
        const int links = rightward ? kColumns - k : k - 1;
        ASSERT_EQ(sheet.cell(r, k).value, qv::sheet::printNumber(r + links)) << "row " << r << " C" << k;
      }
  }
  // Nesting within one rule is still refused past the limit, read on its own or through a chain.
  Sheet sheet;
  addNamedRows(sheet, 1);
  sheet.addColumn("Deep", "=" + std::string(600, '(') + "1" + std::string(600, ')'));
  sheet.addColumn("Above", "=Deep+1");
  sheet.recalculateAll();
  EXPECT_EQ(sheet.cell(1, 1).value, "Bad formula");
  EXPECT_EQ(sheet.cell(1, 2).value, "Bad formula");
}

TEST(SheetFormula, AggregatesOfNamedColumnsEvaluateEachRowOnce) {
  constexpr int kRows = 30;
  CountingSheet sheet;
  addNamedRows(sheet, kRows);
  sheet.addColumn("V", "=@ROW");
  sheet.addColumn("Share", "=V/@SUM(V)");
  const int totals = sheet.addCustomRow("Totals", "=@SUM");
  sheet.fetched = 0;
  sheet.recalculateAll();
  EXPECT_LE(sheet.fetched, 2 * (kRows + 1));
  EXPECT_EQ(sheet.cell(3, 2).value, qv::sheet::printNumber(3.0 / 465));
  EXPECT_EQ(sheet.cell(totals, 1).value, "465.000000");
  EXPECT_EQ(sheet.cell(totals, 2).value, "1.00000000");
}

// A kept value stands only for its row: what reads the evaluated cell's column, or a rule
// changed between passes, is computed again.
TEST(SheetFormula, KeptValuesStandForTheirRowOnly) {
  Sheet sheet;
  addNamedRows(sheet, 2);
  sheet.addColumn("A", "=@COL");
  sheet.addColumn("B", "=A");
  sheet.addColumn("C", "=A*10");
  sheet.addColumn("D", "=@ROW");
  sheet.addColumn("E", "=D+100");
  sheet.recalculateAll();
  EXPECT_EQ(sheet.cell(1, 1).value, "1.00000000");
  EXPECT_EQ(sheet.cell(1, 2).value, "2.00000000");
  EXPECT_EQ(sheet.cell(2, 3).value, "30.0000000");
  EXPECT_EQ(sheet.cell(2, 5).value, "102.000000");
  sheet.cell(0, 4).rule = "=@ROW*2";
  sheet.recalculateAll();
  EXPECT_EQ(sheet.cell(2, 5).value, "104.000000");
}

TEST(SheetFormula, DefinitionLines) {
  struct Line {
    const char* line;
    const char* title;
    const char* rule;
  };
  const Line lines[] = {
      {" \"E (au)\" = @ENERGY * 2", "E (au)", "=@ENERGY*2"},
      {"Energy=@energy", "Energy", "=@energy"},
      {"=@energy", "", "=@energy"},
      {"Total = \"E aq\" * 2", "Total", "=\"E aq\"*2"},  // a blank inside a quoted name stays
      {"say \\\"hi\\\" = 1", "say \"hi\"", "=1"},
      {"a\"b=1", "a_b", "=1"},
      {"\"open title", "open title", ""},
      {"NoRule", "NoRule", ""},
  };
  for (const Line& l : lines) {
    std::string title, rule;
    qv::sheet::splitDefinition(l.line, title, rule);
    EXPECT_EQ(title, l.title) << l.line;
    EXPECT_EQ(rule, l.rule) << l.line;
  }
  std::string title, rule;
  qv::sheet::splitDefinitionRaw("x = 1 + 2", title, rule);
  EXPECT_EQ(rule, "= 1 + 2");
  EXPECT_EQ(qv::sheet::doubleQuoteName("Energy_1"), "Energy_1");
  EXPECT_EQ(qv::sheet::doubleQuoteName("E aq"), "\"E aq\"");
  EXPECT_EQ(qv::sheet::doubleQuoteName("2x"), "\"2x\"");
  EXPECT_EQ(qv::sheet::singleQuoteName("E aq"), "'E aq'");
  EXPECT_EQ(qv::sheet::doubleQuoteName(""), "");
}

TEST(SheetFormula, NumbersIgnoreTheLocale) {
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  const std::string saved = old ? old : "C";
  // A locale with a decimal comma, when the machine has one; the rules read and print the same.
  if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") || std::setlocale(LC_NUMERIC, "fr_FR.UTF-8")) {
    Sheet sheet;
    addNamedRows(sheet, 1);
    EXPECT_EQ(evaluate(sheet, "=1.5*2").text, "3.00000000");
    std::setlocale(LC_NUMERIC, saved.c_str());
  }
  EXPECT_EQ(qv::sheet::printNumber(0.1), "0.100000000");
}

// Values print as the C library's "%#.9g" in the "C" locale prints them: at the ends of the fixed
// form, where rounding carries into another digit, signed zeros, subnormals, the largest values,
// and a spread of seeded values over the whole range.
TEST(SheetFormula, NumbersPrintAsTheCLibraryPrintsThem) {
  std::vector<double> values = {0.0,
                                -0.0,
                                1.0,
                                -1.0,
                                12.5,
                                0.1,
                                1e-4,
                                9.9999999949e-5,
                                9.99999999e-5,
                                1e-5,
                                0.00012345678951,
                                99999999.95,
                                999999999.4,
                                999999999.5,
                                123456789.0,
                                1e9,
                                -1e9,
                                9.999999995,
                                9.9999999949,
                                0.5,
                                2.5e-308,
                                4.9e-324,
                                1.7976931348623157e308,
                                -2.2250738585072014e-308,
                                1234.5678949999,
                                6.02214076e23,
                                -0.000099999999995};
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> mantissa(-10, 10);
  std::uniform_int_distribution<int> exponent(-12, 14);
  for (int i = 0; i < 20000; ++i) values.push_back(mantissa(rng) * std::pow(10.0, exponent(rng)));
  // Values that round exactly at the ninth digit.
  for (int i = 0; i < 2000; ++i)
    values.push_back((std::floor(mantissa(rng) * 1e8) + 0.5) * std::pow(10.0, exponent(rng) - 8));
  for (double v : values) {
    char expected[400];
    std::snprintf(expected, sizeof expected, "%#.9g", v);
    // The exponent form is "%.8e"; this C library drops the zeros when rounding carries into a
    // new digit there ("1.e+09" for 999999999.5), where the standard and Python keep them.
    if (std::strchr(expected, 'e')) std::snprintf(expected, sizeof expected, "%.8e", v);
    ASSERT_EQ(qv::sheet::printNumber(v), expected) << std::hexfloat << v;
  }
  EXPECT_EQ(qv::sheet::printNumber(999999999.5), "1.00000000e+09");
  EXPECT_EQ(qv::sheet::printNumber(99999999.95), "100000000.");
  EXPECT_EQ(qv::sheet::printNumber(-0.000099999999995), "-0.000100000000");
}

// The rules of a transcription of the grammar in Python, with their printed values and statuses.
TEST(SheetFormula, RandomRulesAgreeWithTheTranscription) {
  std::ifstream in(std::string(QV_SHEET_REFERENCE) + "/random_rules.tsv");
  ASSERT_TRUE(in) << "missing reference";
  Sheet sheet;
  addNamedRows(sheet, 3);
  // The columns the generator's names read.
  sheet.addColumn("A", "=2.5");
  sheet.addColumn("B", "=A*@ROW");
  sheet.addColumn("C", "=C");
  sheet.addColumn("D", "=");
  sheet.addColumn("E", "=1/(@ROW-2)");
  std::string line;
  int compared = 0;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string rule, status, text;
    std::getline(fields, rule, '\t');
    std::getline(fields, status, '\t');
    std::getline(fields, text, '\t');
    const Evaluated e = evaluate(sheet, rule, 2, 7, "T");
    EXPECT_EQ(e.status, std::stoi(status)) << rule;
    EXPECT_EQ(e.text, text) << rule;
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

}  // namespace
