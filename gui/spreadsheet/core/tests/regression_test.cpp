/*
 * Checks the least-squares regression, first on its own and then as part of a sheet. The
 * standalone tests hand value vectors to setValues, call fit and compare coefficients, statistics
 * and status codes with reference values or exact lines. Others write the regression as a text
 * block and read it back, with labels drawn from a shared pool. The sheet tests give the
 * regression to a sheet, which then supplies the values from its columns, shows the fitted values
 * in a column and keeps the terms in step with renaming, deletion and undo.
 */
#include "qv/sheet/regression.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>

#include "qv/molecule/labels.h"
#include "qv/sheet/sheet.h"
#include "molecule_fixture.h"
#include "sheet_fixture.h"

using qv::sheet::Regression;

namespace {

// Infinity marks a missing value; a row that has one is left out of the fit.
constexpr double kMissing = std::numeric_limits<double>::infinity();

const std::vector<double> kY = {12.5, 3.25, 7.75, 0.0, 15.125, 9.5, 4.0, 11.375};
const std::vector<double> kX1 = {0.5, -0.25, 0.125, -0.875, 0.75, 0.375, -0.5, 0.625};
const std::vector<double> kX2 = {2.1, 1.35, 3.05, 0.8, 2.45, 1.9, 1.15, 3.3};
const std::vector<double> kX3 = {210.5, 198.25, 205.0, 190.75, 215.5, 207.25, 195.0, 212.0};
// Zeros and negative errors are in here on purpose: the weighted case then also covers absolute
// values and the replacement of zeros, here by 0.25, the smallest non-zero size.
const std::vector<double> kErr = {0.5, 0.0, 1.5, -2.0, 0.75, 0.0, 1.0, -0.25};

// The coefficients start with the intercept, followed by one for each independent column in the
// order added.
struct Expected {
  std::vector<double> coefficients, errors;
  double r2 = 0, rmsd = 0;
};

// Reads one fit per line: a name, the coefficients, a bar, their errors, a bar, then r2 and rmsd.
// Blank lines and lines starting with # are skipped. A file that cannot be opened gives an empty
// map, which the caller's size check catches.
std::map<std::string, Expected> readReference() {
  std::map<std::string, Expected> out;
  std::ifstream in(QV_SHEET_REFERENCE "/regression_values.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    std::string name, word;
    s >> name;
    Expected e;
    int part = 0;
    while (s >> word) {
      if (word == "|") {
        ++part;
        continue;
      }
      const double v = std::stod(word);
      // After the second bar the first number goes to r2 and the next to rmsd. An r2 of 0 means
      // not read yet, so the file's r2 values must not be 0.
      if (part == 0) e.coefficients.push_back(v);
      else if (part == 1) e.errors.push_back(v);
      else if (e.r2 == 0) e.r2 = v;
      else e.rmsd = v;
    }
    out[name] = e;
  }
  return out;
}

// Takes the first `terms` of the three columns, so terms must be from 1 to 3. Names and value
// columns must keep the same order, since they are matched by position.
void setUp(Regression& r, int terms, bool weighted) {
  r.setDependent("y");
  const char* names[] = {"x1", "x2", "x3"};
  for (int i = 0; i < terms; ++i) r.addIndependent(names[i]);
  if (weighted) r.setError("err");
  std::vector<std::vector<double>> x = {kX1, kX2, kX3};
  x.resize(static_cast<size_t>(terms));
  // An empty error vector goes with a regression that has no error column.
  r.setValues(kY, x, weighted ? kErr : std::vector<double>{});
}

}  // namespace

TEST(Regression, AgreesWithScipyAndNumpy) {
  const auto ref = readReference();
  ASSERT_EQ(ref.size(), 4u);
  struct Case {
    const char* name;
    int terms;
    bool weighted;
  } cases[] = {{"simple", 1, false}, {"two", 2, false}, {"three", 3, false}, {"weighted", 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Regression r(nullptr, "");
    setUp(r, c.terms, c.weighted);
    ASSERT_EQ(r.fit(), 0);
    const Expected& e = ref.at(c.name);
    // Must hold before the loop, which indexes both vectors by the reference's size.
    ASSERT_EQ(r.coefficients().size(), e.coefficients.size());
    for (size_t i = 0; i < e.coefficients.size(); ++i) {
      // The tolerance is relative above 1 and absolute below: a coefficient of 200 may differ by
      // 2e-8, one of 0.01 by 1e-10.
      const double scale = std::max(1.0, std::fabs(e.coefficients[i]));
      EXPECT_NEAR(r.coefficients()[i], e.coefficients[i], 1e-10 * scale);
      EXPECT_NEAR(r.coefficientErrors()[i], e.errors[i], 1e-10 * std::max(1.0, e.errors[i]));
    }
    double r2 = 0, rmsd = 0;
    ASSERT_EQ(r.rSquared(r2), 0);
    ASSERT_EQ(r.rmsd(rmsd), 0);
    EXPECT_NEAR(r2, e.r2, 1e-10);
    EXPECT_NEAR(rmsd, e.rmsd, 1e-10);
    // All eight rows count in the weighted case too, so an error of 0 does not drop its row.
    EXPECT_EQ(r.usedRowCount(), 8);
  }
}

TEST(Regression, ExactLineAndDegreesOfFreedom) {
  Regression line(nullptr, "Fit1");
  line.setDependent("y");
  line.addIndependent("x");
  line.setValues({1, 3, 5, 7, 9}, {{0, 1, 2, 3, 4}});
  ASSERT_EQ(line.fit(), 0);
  EXPECT_NEAR(line.coefficients()[0], 1, 1e-12);
  EXPECT_NEAR(line.coefficients()[1], 2, 1e-12);
  // Starting from -1 shows that both calls really write their result.
  double rmsd = -1, r2 = -1;
  line.rmsd(rmsd), line.rSquared(r2);
  EXPECT_NEAR(rmsd, 0, 1e-12);
  EXPECT_NEAR(r2, 1, 1e-12);
  EXPECT_EQ(line.equation(), "Fit1(y) = 1 + 2(x)");

  // Two columns over three rows: n = k + 1.
  Regression few(nullptr, "");
  few.setDependent("y");
  few.addIndependent("a");
  few.addIndependent("b");
  // Three coefficients, the intercept included, pass through three points exactly, which leaves no
  // degree of freedom for the errors.
  few.setValues({1, 2, 4}, {{1, 2, 3}, {0, 1, 5}});
  EXPECT_EQ(few.fit(), qv::sheet::kDegreesOfFreedom);
  EXPECT_STREQ(qv::sheet::statusText(few.fit()), "DOF!");
  double v = 0;
  EXPECT_NE(few.rmsd(v), 0);
  // A failed statistic returns a non-zero status and also sets its output to infinity.
  EXPECT_TRUE(std::isinf(v));
  // Five rows fit.
  few.setValues({1, 2, 4, 3, 7}, {{1, 2, 3, 4, 5}, {0, 1, 5, 2, 2}});
  // Five rows leave two degrees of freedom; the same object recovers from its failed fit once it
  // has new values.
  EXPECT_EQ(few.fit(), 0);

  // No independent column.
  Regression none(nullptr, "");
  none.setDependent("y");
  EXPECT_EQ(none.fit(), qv::sheet::kDomain);
}

TEST(Regression, ErrorsWeighAsTheirAbsoluteValuesWithZeroAsTheSmallest) {
  auto fitWith = [](std::vector<double> errors) {
    Regression r(nullptr, "");
    r.setDependent("y");
    r.addIndependent("x");
    r.setError("e");
    r.setValues({1.0, 2.5, 2.0, 4.5}, {{0, 1, 2, 3}}, errors);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this lambda must return
    // the coefficients.
    EXPECT_EQ(r.fit(), 0);
    return r.coefficients();
  };
  // The 0 counts as 2, the smallest non-zero size, and -4 as 4, so this must equal the fit with 2,
  // 2, 4, 2.
  const auto a = fitWith({0, 2, -4, 2});
  const auto b = fitWith({2, 2, 4, 2});
  const auto unweighted = fitWith({0, 0, 0, 0});  // no non-zero error: all weights 1
  const auto ones = fitWith({1, 1, 1, 1});
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_DOUBLE_EQ(a[i], b[i]);
    EXPECT_DOUBLE_EQ(unweighted[i], ones[i]);
  }
  EXPECT_GT(std::fabs(a[1] - ones[1]), 1e-6);  // the weights do matter
}

TEST(Regression, SingularSystemsAndMissingValues) {
  // x2 = 2 x1 + 1: collinear with the intercept.
  Regression r(nullptr, "");
  r.setDependent("y");
  r.addIndependent("x1");
  r.addIndependent("x2");
  // With x1 = 1 the second column is 3, with x1 = 5 it is 11, so it adds nothing to the intercept
  // and x1 and there is no unique solution.
  r.setValues({1, 2, 2, 5, 4}, {{1, 2, 3, 4, 5}, {3, 5, 7, 9, 11}});
  EXPECT_EQ(r.fit(), qv::sheet::kUndefined);
  EXPECT_STREQ(qv::sheet::statusText(qv::sheet::kUndefined), "Undefined!");
  double v = 0;
  // A fitted value asked for after a failed fit returns the fit's own status.
  EXPECT_EQ(r.fittedValue(1, v), qv::sheet::kUndefined);
  EXPECT_NE(r.rSquared(v), 0);
  // A constant column with the intercept.
  r.setValues({1, 2, 2, 5, 4}, {{1, 2, 3, 4, 5}, {7, 7, 7, 7, 7}});
  // The column of sevens is seven times the intercept's column of ones.
  EXPECT_EQ(r.fit(), qv::sheet::kUndefined);

  // A row without its dependent value is left out; its fitted value is empty.
  Regression m(nullptr, "");
  m.setDependent("y");
  m.addIndependent("x");
  // The four rows left lie on y = 1 + 2x. Rows count from 1, so row 4 has x = 3 and the fitted
  // value 7.
  m.setValues({1, kMissing, 5, 7, 9}, {{0, 1, 2, 3, 4}});
  ASSERT_EQ(m.fit(), 0);
  EXPECT_EQ(m.usedRowCount(), 4);
  EXPECT_EQ(m.fittedValue(2, v), qv::sheet::kEmptyRule);
  ASSERT_EQ(m.fittedValue(4, v), 0);
  EXPECT_NEAR(v, 7, 1e-12);
}

TEST(Regression, TextBlockRoundTripsAndLabelsStayUnique) {
  qv::molecule::LabelPool pool{};
  ASSERT_TRUE(qv::molecule::addFreeLabelList(&pool, 0));
  {
    // The enclosing block destroys r and back at its end, which returns Fit1 and Fit2 to the pool.
    Regression r(&pool, "");
    EXPECT_EQ(r.label(), "Fit1");
    r.setDependent("E (kJ/mol)");
    r.setError("sigma");
    r.addIndependent("Dipole (debye)");
    r.addIndependent("CPK Area (\xC3\x85\xC2\xB2)");
    r.addIndependent("x3");
    const std::string text = r.text();
    EXPECT_EQ(text,
              "BEGIN_REGRESSION\n\"\"Label\"=Fit1\"\n\"\"Dependent\"=E (kJ/mol)\"\n\"\"Error\"=sigma\"\n"
              "\"\"Independent\"=Dipole (debye)\"\n\"\"Independent\"=CPK Area (\xC3\x85\xC2\xB2)\"\n"
              "\"\"Independent\"=x3\"\nEND_REGRESSION\n");
    // Read back while Fit1 is taken: the next label of the stem.
    Regression back(&pool, "");
    EXPECT_EQ(back.label(), "Fit2");
    const std::string full = text + "BEGIN_PLOT_DEFINITION\n";
    // readText starts after the BEGIN_REGRESSION line, which the caller has already passed, and
    // leaves pos just behind the END_REGRESSION line so that the next block can be read from
    // there.
    size_t pos = text.find('\n') + 1;
    ASSERT_EQ(back.readText(full, pos), 0);
    EXPECT_EQ(full.substr(pos), "BEGIN_PLOT_DEFINITION\n");
    EXPECT_EQ(back.label(), "Fit2");
    EXPECT_EQ(back.dependent(), "E (kJ/mol)");
    EXPECT_EQ(back.error(), "sigma");
    EXPECT_EQ(back.independents(), r.independents());
    // The label lines differ, Fit1 against Fit2, so the comparison starts at the Dependent line;
    // the 3 covers the line break and two quotes before the word.
    EXPECT_EQ(back.text().substr(back.text().find("Dependent") - 3), text.substr(text.find("Dependent") - 3));
    // The title of the regression's own fitted column counts as a term as well, and case is
    // ignored.
    EXPECT_TRUE(back.isTerm("fitvals(fit2)"));
    EXPECT_TRUE(back.isTerm("X3"));
    EXPECT_FALSE(back.isTerm("x4"));
    back.renameTerm("e (kj/mol)", "E (eV)");
    EXPECT_EQ(back.dependent(), "E (eV)");
  }
  // Released labels are handed out again.
  Regression again(&pool, "");
  EXPECT_EQ(again.label(), "Fit1");
  qv::molecule::freeFreeLabelList(&pool);
}

// The block keeps every title on one line, however long: read back whole.
TEST(Regression, LongTermTitlesComeBackWhole) {
  qv::molecule::LabelPool pool{};
  ASSERT_TRUE(qv::molecule::addFreeLabelList(&pool, 0));
  {
    const std::string dependent(1100, 'E'), independent(2000, 'x');
    Regression r(&pool, "");
    r.setDependent(dependent);
    r.addIndependent(independent);
    const std::string text = r.text();
    Regression back(&pool, "");
    size_t pos = text.find('\n') + 1;
    ASSERT_EQ(back.readText(text, pos), 0);
    EXPECT_EQ(back.dependent(), dependent);
    EXPECT_EQ(back.independents(), r.independents());
  }
  qv::molecule::freeFreeLabelList(&pool);
}

TEST(Regression, FitsSheetColumnsThroughTheRules) {
  // Declared before the sheet, and so destroyed after it, because the rows point to these records.
  TestMolecule mols[5];
  qv::sheet::Sheet sheet;
  for (int i = 0; i < 5; ++i) {
    buildEthanethiol(mols[i]);
    mols[i].energy(-477.5 + 0.25 * i);
    qv::sheet::RowMolecule m;
    m.record = &mols[i].m;
    m.name = "C" + std::to_string(i + 1);
    sheet.addMolecule(m);
  }
  const int x = sheet.addColumn("x", "=@energy");
  const int y = sheet.addColumn("y", "=");
  for (int r = 1; r <= 5; ++r)
    if (r != 3) {
      // Types y = 2x + 1 into every row but the third: row 1 has x = -477.5 and gets -954, row 5
      // has x = -476.5 and gets -952. Row 3 has no dependent value and must drop out of the fit.
      ASSERT_TRUE(sheet.alterCell(r, y, qv::sheet::printNumber(2 * (-477.5 + 0.25 * (r - 1)) + 1)));
    }
  (void)x;
  auto reg = std::make_unique<Regression>(nullptr, "Fit1");
  reg->setDependent("y");
  reg->addIndependent("x");
  // The sheet takes ownership and reg is empty afterwards, so later lines go through
  // sheet.regression().
  sheet.setRegression(std::move(reg));
  const int fitted = sheet.addColumn(sheet.regression()->fittedTitle(), sheet.regression()->fittedRule());
  sheet.update(nullptr);
  EXPECT_EQ(sheet.cell(0, fitted).title, "FitVals(Fit1)");
  EXPECT_EQ(sheet.cell(1, fitted).value, "-954.000000");
  EXPECT_STREQ(sheet.cell(3, fitted).value.c_str(), qv::sheet::statusText(qv::sheet::kEmptyRule));  // left out
  EXPECT_EQ(sheet.cell(5, fitted).value, "-952.000000");
  EXPECT_EQ(sheet.regression()->usedRowCount(), 4);
  EXPECT_NEAR(sheet.regression()->coefficients()[1], 2, 1e-9);
  double v = 0;
  // Labels are matched without regard to case; an unknown one gives kNoLabel.
  EXPECT_EQ(sheet.fittedValue("fit1", 2, v), 0);
  EXPECT_EQ(sheet.fittedValue("Fit9", 2, v), qv::sheet::kNoLabel);
  // Replacing the regression removes the old fitted column.
  sheet.setRegression(std::make_unique<Regression>(nullptr, "Fit2"));
  EXPECT_EQ(sheet.findColumn("FitVals(Fit1)"), -1);
}

TEST(Regression, FollowsTheSheetsColumnsAndUndo) {
  qv::sheet::Sheet sheet;
  addNamedRows(sheet, 4);
  const int x = sheet.addColumn("x", "=@row");
  const int y = sheet.addColumn("y", "=@row*3+1");
  sheet.update(nullptr);
  auto reg = std::make_unique<Regression>(nullptr, "Fit1");
  reg->setDependent("y");
  reg->addIndependent("x");
  sheet.setRegression(std::move(reg));
  double v = 0;
  // The sheet makes the fit when a value is asked for; no fit is called here. Row 2 has y = 2*3 +
  // 1 = 7.
  ASSERT_EQ(sheet.fittedValue("Fit1", 2, v), 0);
  EXPECT_NEAR(v, 7, 1e-12);

  // Renaming the dependent column renames the term; the next use refits.
  ASSERT_TRUE(sheet.alterCell(0, y, "Energy=@row*2"));
  EXPECT_EQ(sheet.regression()->dependent(), "Energy");
  ASSERT_EQ(sheet.fittedValue("Fit1", 2, v), 0);
  EXPECT_NEAR(v, 4, 1e-12);

  // The undo text keeps the block; undoing the deletion of a term column brings both back.
  EXPECT_NE(sheet.saveText().find("BEGIN_REGRESSION\n\"\"Label\"=Fit1\"\n\"\"Dependent\"=Energy\"\n"),
            std::string::npos);
  ASSERT_TRUE(sheet.alterCell(0, x, ""));
  // Without its only independent column the regression cannot stand, so it goes with the column.
  EXPECT_EQ(sheet.regression(), nullptr);
  ASSERT_TRUE(sheet.undo());
  ASSERT_NE(sheet.regression(), nullptr);
  EXPECT_EQ(sheet.regression()->independents(), std::vector<std::string>{"x"});
  ASSERT_EQ(sheet.fittedValue("Fit1", 3, v), 0);
  EXPECT_NEAR(v, 6, 1e-12);
}

TEST(Regression, PaletteChoicesAndRebuilding) {
  qv::molecule::LabelPool pool{};
  ASSERT_TRUE(qv::molecule::addFreeLabelList(&pool, 0));
  {
    qv::sheet::Sheet sheet;
    // Set before the first rebuild, which takes the regression's label from this pool.
    sheet.labelPool = &pool;
    addNamedRows(sheet, 5);
    // With the Name column alone there is nothing to choose, and the list holds the single word
    // Empty.
    EXPECT_EQ(qv::sheet::regressionColumnChoices(sheet), std::vector<std::string>{"Empty"});
    sheet.addColumn("x", "=@row");
    sheet.addColumn("y", "=@row*2-1");
    sheet.addColumn("z", "=@row*@row");
    ASSERT_EQ(qv::sheet::rebuildRegression(sheet, "y", {"x"}), 0);
    ASSERT_NE(sheet.regression(), nullptr);
    EXPECT_EQ(sheet.regression()->label(), "Fit1");
    const int fitted = sheet.findColumn("FitVals(Fit1)");
    ASSERT_GE(fitted, 1);
    EXPECT_EQ(sheet.cell(0, fitted).rule, "=@fitval(Fit1)");
    // The fitted column is in the sheet by now but is not offered as a choice.
    EXPECT_EQ(qv::sheet::regressionColumnChoices(sheet), (std::vector<std::string>{"x", "y", "z"}));
    const auto texts = qv::sheet::regressionTexts(sheet.regression());
    EXPECT_EQ(texts.equation, "Fit1(y) = -1 + 2(x)");
    EXPECT_EQ(texts.rmsd, "0.000000");
    EXPECT_EQ(texts.rSquared, "1.000000");
    // Replacing reuses the label and leaves one fitted column.
    ASSERT_EQ(qv::sheet::rebuildRegression(sheet, "y", {"x", "z", "y"}), 0);
    EXPECT_EQ(sheet.regression()->label(), "Fit1");
    // Three names were given, but y is the dependent column and is dropped from the independent
    // ones.
    EXPECT_EQ(sheet.regression()->independentCount(), 2);
    // Name, x, y, z and one fitted column; a leftover from the first fit would make it 6.
    EXPECT_EQ(sheet.columnCount(), 5);
    // A fit that cannot be made shows its status and no statistics.
    ASSERT_EQ(qv::sheet::rebuildRegression(sheet, "z", {"x", "y"}), qv::sheet::kUndefined);
    double v = 0;
    EXPECT_EQ(sheet.fittedValue("Fit1", 2, v), qv::sheet::kUndefined);
    const auto failed = qv::sheet::regressionTexts(sheet.regression());
    EXPECT_EQ(failed.rmsd, "");
    EXPECT_EQ(failed.rSquared, "");
    EXPECT_EQ(failed.equation, "");
    // No independent column: no regression, no fitted column.
    ASSERT_EQ(qv::sheet::rebuildRegression(sheet, "y", {}), 0);
    EXPECT_EQ(sheet.regression(), nullptr);
    EXPECT_EQ(sheet.findColumn("FitVals(Fit1)"), -1);
    EXPECT_EQ(qv::sheet::regressionTexts(nullptr).equation, "");
  }
  qv::molecule::freeFreeLabelList(&pool);
}
