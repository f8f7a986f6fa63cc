/*
 * Checks the order of a sheet's rows and columns: how two shown texts compare, how sorting by a
 * column moves the molecule rows, and where dragged rows and columns land. The cases build a small
 * sheet, reorder it and read titles or values back through the helpers. Custom rows must stay
 * below the molecules throughout, and whatever belongs to a row or column, such as its rule,
 * height or width, must travel with it.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qv/sheet/sheet.h"
#include "sheet_fixture.h"

using qv::sheet::Sheet;

namespace {

// Row 0 is the header, so molecules start at row 1, and stopping at moleculeCount leaves the
// custom rows out.
std::vector<std::string> names(const Sheet& s) {
  std::vector<std::string> out;
  for (int r = 1; r <= const_cast<Sheet&>(s).moleculeCount(); ++r) out.push_back(s.cell(r, 0).title);
  return out;
}

// Runs to rowCount, so unlike names it also returns the values of custom rows.
std::vector<std::string> column(const Sheet& s, int c) {
  std::vector<std::string> out;
  for (int r = 1; r < s.rowCount(); ++r) out.push_back(s.cell(r, c).value);
  return out;
}

// Shown texts set as they are (no rules), one per molecule row.
void fillShowing(Sheet& s, const std::vector<std::string>& texts) {
  addNamedRows(s, static_cast<int>(texts.size()));
  const int c = s.addColumn("v", "");
  for (size_t i = 0; i < texts.size(); ++i) s.cell(static_cast<int>(i) + 1, c).value = texts[i];
}

}  // namespace

TEST(SheetOrder, ComparesShownTexts) {
  struct Case {
    const char* a;
    const char* b;
    int order;
  } cases[] = {
      {"", "", 0},
      {"", "Pending", -1},
      {"Pending", "abc", -1},
      {"pending", "Label?", 0},       // failure texts are all equal, case ignored
      {"abc", "ABC", 0},
      {"abc", "2.50000000", -1},      // numbers after every text
      {"2.50000000", "10.0000000", -1},
      {"-3.00000000", "2.50000000", -1},
      {"1.5", "abc", -1},             // not a printed number: a text
      {"1.5", "1.00000000", -1},
      {"xyz", "1.5", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    EXPECT_EQ(qv::sheet::compareShownTexts(c.a, c.b), c.order);
    // Swapping the arguments must flip the sign, and the results must be exactly -1, 0 or 1.
    EXPECT_EQ(qv::sheet::compareShownTexts(c.b, c.a), -c.order);
  }
}

TEST(SheetOrder, SortsMoleculeRowsAndUndoes) {
  Sheet s;
  fillShowing(s, {"10.0000000", "", "Pending", "abc", "2.50000000", "1.5"});
  s.addCustomRow("Totals", "=@sum");
  // currentMolecule counts from 0 while rows count from 1, so M1 ending in row 6 gives 5 below.
  s.currentMolecule = 0;  // M1
  ASSERT_TRUE(s.sortByColumn(1, 1));
  // Ascending order is empty, Pending, the texts 1.5 and abc, then the numbers 2.5 and 10.
  EXPECT_EQ(names(s), (std::vector<std::string>{"M2", "M3", "M6", "M4", "M5", "M1"}));
  EXPECT_EQ(column(s, 1)[0], "");
  EXPECT_EQ(s.cell(s.rowCount() - 1, 0).title, "Totals");  // custom rows stay last
  EXPECT_EQ(s.currentMolecule, 5);                          // the current molecule followed
  EXPECT_EQ(s.undoMenuText(), "Undo Sort");
  ASSERT_TRUE(s.sortByColumn(1, -1));
  EXPECT_EQ(names(s), (std::vector<std::string>{"M1", "M5", "M4", "M6", "M3", "M2"}));
  EXPECT_FALSE(s.sortByColumn(7, 1));
  EXPECT_FALSE(s.sortByColumn(-1, 1));
  // The two refused sorts left the undo step alone: this still reverts the descending sort.
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(names(s), (std::vector<std::string>{"M2", "M3", "M6", "M4", "M5", "M1"}));
}

TEST(SheetOrder, RulesFollowTheirRows) {
  Sheet s;
  addNamedRows(s, 3);
  const int c = s.addColumn("x", "=");
  s.alterCell(1, c, "3");
  s.alterCell(2, c, "1");
  s.alterCell(3, c, "2");
  const int r = s.addColumn("row", "=@row");
  s.update(nullptr);
  ASSERT_TRUE(s.sortByColumn(c, 1));
  EXPECT_EQ(names(s), (std::vector<std::string>{"M2", "M3", "M1"}));
  EXPECT_EQ(column(s, c), (std::vector<std::string>{"1.00000000", "2.00000000", "3.00000000"}));
  // @row gives the new position: M2, now first, shows 1 here although it was second.
  EXPECT_EQ(column(s, r), (std::vector<std::string>{"1.00000000", "2.00000000", "3.00000000"}));
}

TEST(SheetOrder, MovesDraggedRowsAndColumns) {
  struct RowCase {
    // Rows land after row `drop` as numbered before the move, in sheet order whatever the order of
    // the list. Dropping 1 and 3 at 4 gives M2, M4, M1, M3, M5; a drop past the last molecule,
    // such as 9, means the end.
    int drop;
    std::vector<int> rows;
    std::vector<std::string> order;
  } rowCases[] = {
      {4, {1, 3}, {"M2", "M4", "M1", "M3", "M5"}},
      {0, {3, 1}, {"M1", "M3", "M2", "M4", "M5"}},
      {5, {2}, {"M1", "M3", "M4", "M5", "M2"}},
      {9, {1}, {"M2", "M3", "M4", "M5", "M1"}},
  };
  for (const RowCase& c : rowCases) {
    Sheet s;
    addNamedRows(s, 5);
    s.addCustomRow("Totals", "=@sum");
    s.rowHeights()[1] = 40;
    EXPECT_EQ(s.moveRows(c.drop, c.rows), static_cast<int>(c.rows.size()));
    EXPECT_EQ(names(s), c.order);
    EXPECT_EQ(s.cell(6, 0).title, "Totals");
    for (int r = 1; r <= 5; ++r)
      if (s.cell(r, 0).title == "M1") {
        EXPECT_EQ(s.rowHeights()[static_cast<size_t>(r)], 40);
      }
  }
  Sheet s;
  addNamedRows(s, 2);
  EXPECT_EQ(s.moveRows(1, {3, 7}), 0);  // no molecule rows among them

  struct ColumnCase {
    // Unlike rows, columns land before column `drop` as numbered before the move: 1 and 3 dropped
    // at 4 come just before D. A drop at 0 acts as 1, because the Name column stays first.
    int drop;
    std::vector<int> columns;
    std::vector<std::string> order;
  } columnCases[] = {
      {1, {3}, {"Name", "C", "A", "B", "D"}},
      {0, {3}, {"Name", "C", "A", "B", "D"}},
      {5, {1, 2}, {"Name", "C", "D", "A", "B"}},
      {4, {1, 3}, {"Name", "B", "A", "C", "D"}},
  };
  for (const ColumnCase& c : columnCases) {
    Sheet t;
    addNamedRows(t, 2);
    for (const char* title : {"A", "B", "C", "D"}) t.addColumn(title, "=@row*2");
    t.columnWidths()[3] = 120;
    EXPECT_EQ(t.moveColumns(c.drop, c.columns), static_cast<int>(c.columns.size()));
    std::vector<std::string> titles;
    for (int k = 0; k < t.columnCount(); ++k) titles.push_back(t.cell(0, k).value);
    EXPECT_EQ(titles, c.order);
    const int moved = t.findColumn("C");
    EXPECT_EQ(t.columnWidths()[static_cast<size_t>(moved)], 120);
    EXPECT_EQ(t.cell(2, moved).title, "C");
    EXPECT_EQ(t.cell(2, moved).value, "4.00000000");
  }
}
