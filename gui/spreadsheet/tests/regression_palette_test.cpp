// The regression palette over a sheet: choices, checks, texts and the plot box.
#include "qv/spreadsheet/regression_palette.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QTest>
#include <set>
#include <string>

#include "qv/sheet/sheet.h"
#include "qv/testing/screen_match.h"
#include "sheet_fixture.h"

namespace qv::spreadsheet {
namespace {

// Fixture with a palette over a small sheet in which y is exactly 2x + 1 and z is the square of
// the row number, so a fit of y on x has no error. The plot hooks keep their plots in a set
// instead of a plot window, and changes counts the palette's notices. The sheet is declared before
// the palette, so the palette, which is given a pointer to it, is destroyed first.
struct RegressionPaletteWindow : ::testing::Test {
  sheet::Sheet s;
  RegressionPalette palette;
  std::set<std::string> plots;  // x quantities with a plot of fitted values
  int changes = 0;
  void SetUp() override {
    addNamedRows(s, 5);
    s.addColumn("x", "=@row-1");
    s.addColumn("y", "=2*(@row-1)+1");
    s.addColumn("z", "=@row*@row");
    // Works out the formula columns before a test hands the sheet to the palette.
    s.update(nullptr);
    palette.setPlotHooks(
        [this](const std::string& observed, const std::string& fitted, bool add) {
          // Runs on adding and on removing, so both must name the fitted column of Fit1.
          EXPECT_EQ(fitted, "FitVals(Fit1)");
          if (add) plots.insert(observed);
          else plots.erase(observed);
        },
        [this](const std::string& observed) { return plots.count(observed) > 0; });
    palette.setChanged([this] { ++changes; });
  }
  // Setting the check state makes the list report a changed item, so the palette reacts as it
  // would to a click.
  void check(int row, bool on) {
    palette.usingTable()->item(row)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
  }
};

TEST_F(RegressionPaletteWindow, ChecksMakeAndRemoveTheRegression) {
  EXPECT_EQ(palette.windowTitle(), "Regression");
  palette.setSheet(&s);
  ASSERT_EQ(palette.dependentPopup()->count(), 3);
  palette.dependentPopup()->setCurrentIndex(1);  // y
  // The dependent column can't also be an independent one, so its row is disabled.
  EXPECT_FALSE(palette.usingTable()->item(1)->flags() & Qt::ItemIsEnabled);
  check(0, true);  // x
  ASSERT_NE(s.regression(), nullptr);
  EXPECT_EQ(s.regression()->label(), "Fit1");
  EXPECT_GE(s.findColumn("FitVals(Fit1)"), 1);
  EXPECT_EQ(palette.equationText()->text(), "Fit1(y) = 1 + 2(x)");
  // The points lie exactly on the line, so the error is 0 and R squared is 1 to all six decimals
  // shown.
  EXPECT_EQ(palette.rmsdText()->text(), "0.000000");
  EXPECT_EQ(palette.rSquaredText()->text(), "1.000000");
  // Only the check that made the regression is counted; choosing y with nothing checked gave no
  // notice.
  EXPECT_EQ(changes, 1);

  // The plot box adds and removes the fitted-against-observed plot.
  QTest::mouseClick(palette.plotBox(), Qt::LeftButton);
  // The plot is filed under the dependent column, y, since fitted values are drawn against the
  // observed ones.
  EXPECT_EQ(plots, std::set<std::string>{"y"});
  EXPECT_TRUE(palette.plotBox()->isChecked());
  QTest::mouseClick(palette.plotBox(), Qt::LeftButton);
  EXPECT_TRUE(plots.empty());
  EXPECT_FALSE(palette.plotBox()->isChecked());

  // Choosing a checked column as dependent unchecks it and refits on the rest.
  check(2, true);  // z
  EXPECT_EQ(s.regression()->independentCount(), 2);
  palette.dependentPopup()->setCurrentIndex(2);  // z
  EXPECT_EQ(palette.usingTable()->item(2)->checkState(), Qt::Unchecked);
  ASSERT_NE(s.regression(), nullptr);
  EXPECT_EQ(s.regression()->dependent(), "z");
  // Of the checked x and z only x is left, because z has become the dependent column.
  EXPECT_EQ(s.regression()->independents(), std::vector<std::string>{"x"});
  EXPECT_EQ(s.columnCount(), 5);  // one fitted column

  // Unchecking the last removes the regression, its column and the texts.
  check(0, false);
  EXPECT_EQ(s.regression(), nullptr);
  // findColumn() gives -1 for a missing column, so the fitted values went with the regression.
  EXPECT_EQ(s.findColumn("FitVals(Fit1)"), -1);
  EXPECT_EQ(palette.equationText()->text(), "");
  EXPECT_EQ(palette.rmsdText()->text(), "");
}

TEST_F(RegressionPaletteWindow, FollowsTheSheetAndShowsEmptyChoices) {
  sheet::Sheet empty;
  addNamedRows(empty, 2);
  palette.setSheet(&empty);
  ASSERT_EQ(palette.dependentPopup()->count(), 1);
  EXPECT_EQ(palette.dependentPopup()->itemText(0), "Empty");
  EXPECT_FALSE(palette.dependentPopup()->isEnabled());
  EXPECT_EQ(palette.usingTable()->count(), 0);
  // Another sheet with a regression: its dependent and independent columns are shown.
  sheet::rebuildRegression(s, "z", {"x"});
  // This regression was made without the palette, which has to take its choices from the sheet.
  palette.setSheet(&s);
  EXPECT_TRUE(palette.dependentPopup()->isEnabled());
  EXPECT_EQ(palette.dependentPopup()->currentText(), "z");
  EXPECT_EQ(palette.usingTable()->item(0)->checkState(), Qt::Checked);
  EXPECT_EQ(palette.usingTable()->item(1)->checkState(), Qt::Unchecked);
  EXPECT_FALSE(palette.usingTable()->item(2)->flags() & Qt::ItemIsEnabled);
  // Only the start is compared, because z is not linear in x and its coefficients are not the
  // point here.
  EXPECT_NE(palette.equationText()->text().toStdString().find("Fit1(z) = "), std::string::npos);
  palette.setSheet(nullptr);
  // With no sheet at all the popup has no items, not even the "Empty" one.
  EXPECT_EQ(palette.dependentPopup()->count(), 0);
}

// Stored pictures change only through tests/reference/sheet/update_screens.
TEST_F(RegressionPaletteWindow, LooksAsStored) {
  palette.setSheet(&s);
  palette.dependentPopup()->setCurrentIndex(1);
  check(0, true);
  // A fixed size keeps the grabbed picture comparable with the stored one.
  palette.resize(260, 320);
  palette.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&palette));
  static const qvtest::ScreenStore store{QV_SHEET_SCREENS, "QV_UPDATE_SHEET_SCREENS", qvtest::MissingScreen::fail,
                                         "tests/reference/sheet/update_screens"};
  EXPECT_TRUE(qvtest::matchesStoredScreen(palette.grab().toImage(), store, "regression_palette", 2.0));
}

}  // namespace
}  // namespace qv::spreadsheet
