/*
 * Checks the texts that carry columns, rows and definitions between sheets, along with molecule
 * deletion, drag acceptance and the table given to other programs. Most tests build a small sheet
 * with addNamedRows, whose molecules are named M1, M2 and so on, then compare exact texts or
 * counts. Rules are evaluated too, so the expected values depend on the row numbers after each
 * change.
 */
#include "qv/sheet/clipboard.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "sheet_fixture.h"

using namespace qv::sheet;

namespace {
// Reads the titles in column 0 of the molecule rows, from the top down; custom rows are left out.
std::vector<std::string> names(Sheet& s) {
  std::vector<std::string> out;
  for (int r = 1; r <= s.moleculeCount(); ++r) out.push_back(s.cell(r, 0).title);
  return out;
}
}  // namespace

TEST(SheetClipboard, CopiesColumnsIntoAnotherSheetInOrderWithRules) {
  Sheet from, to;
  addNamedRows(from, 3);
  addNamedRows(to, 2);
  from.addColumn("E (kJ/mol)", "=@row*2");
  from.addColumn("Unused", "=1");
  from.addColumn("Twice E", "=\"E (kJ/mol)\"*2");
  // The selection is out of order and names column 3 twice; the text lists each column once, in
  // sheet order.
  const std::string text = copiedColumnsText(from, {3, 1, 3});
  EXPECT_EQ(text, "E (kJ/mol)~=@row*2~Twice E~=\"E (kJ/mol)\"*2~");
  EXPECT_EQ(pasteColumns(to, text), 2);
  ASSERT_EQ(to.columnCount(), 3);
  EXPECT_EQ(to.cell(0, 1).title, "E (kJ/mol)");
  EXPECT_EQ(to.cell(0, 2).rule, "=\"E (kJ/mol)\"*2");
  // Row 2 gives 2*2 = 4 in the first pasted column, and the second doubles it to 8, so the pasted
  // rule finds its column by title in the new sheet.
  EXPECT_EQ(to.cell(2, 2).value, "8.00000000");
  // Up to the first empty title; a damaged tail is no entry.
  EXPECT_EQ(readCopiedColumns("A~=1~~=2~B~=3~").size(), 1u);
  EXPECT_EQ(readCopiedColumns("A~=1~B~=3").size(), 1u);
  EXPECT_EQ(pasteColumns(to, ""), 0);
}

TEST(SheetClipboard, TextsStayWithinTheirLimitWholeEntriesOnly) {
  Sheet s;
  addNamedRows(s, 1);
  // Each long rule has 601 characters, so its entry takes 604 with the title and two separators. A
  // and B together would need 1208, while A and C need only 609. An entry that does not fit is
  // skipped whole, and later ones are still tried.
  const std::string rule = "=" + std::string(600, '1');
  s.addColumn("A", rule);
  s.addColumn("B", rule);
  s.addColumn("C", "=2");
  const std::string text = copiedColumnsText(s, {1, 2, 3});
  EXPECT_LE(text.size(), kClipboardTextLimit);
  EXPECT_EQ(readCopiedColumns(text).size(), 2u);  // A and C; B does not fit
  EXPECT_EQ(readCopiedColumns(text)[1].first, "C");
}

TEST(SheetClipboard, RowsTravelAsHandles) {
  Sheet s;
  addNamedRows(s, 4);
  s.addCustomRow("Totals", "=@sum");
  const std::string text = copiedRowsText(s, {4, 2, 5});  // the custom row has no molecule
  const std::vector<unsigned> handles = readCopiedRows(text);
  ASSERT_EQ(handles.size(), 2u);
  // Handles come out in sheet order, row 2 before row 4, whatever the order of the selection.
  EXPECT_EQ(handles[0], s.moleculeAt(2)->handle);
  EXPECT_EQ(handles[1], s.moleculeAt(4)->handle);
  char expected[32];
  std::snprintf(expected, sizeof expected, "%x~%x~", handles[0], handles[1]);
  EXPECT_EQ(text, expected);
  // Reading stops at the first field that is not hexadecimal, so the valid 3 after it is not
  // taken.
  EXPECT_EQ(readCopiedRows("1f~zz~3~").size(), 1u);
  EXPECT_TRUE(readCopiedRows("123456789~").empty());  // no handle is that long
}

TEST(SheetClipboard, DroppedColumnDefinitions) {
  Sheet s;
  addNamedRows(s, 2);
  const int c = addColumnDefinition(s, "\"Constraint(C1)\"=@row*1.5");
  ASSERT_EQ(c, 1);
  EXPECT_EQ(s.cell(0, c).title, "Constraint(C1)");
  // Row 2 gives 2*1.5 = 3, which shows that the new column is evaluated as soon as it is added.
  EXPECT_EQ(s.cell(2, c).value, "3.00000000");
  EXPECT_EQ(addColumnDefinition(s, "\"constraint(c1)\"=2"), -1);  // names a column already
  EXPECT_EQ(addColumnDefinition(s, "=2"), -1);
}

// A deletion must leave at least one writable molecule behind. With row 3 read-only, selecting 1
// and 2 leaves row 4 and is allowed, but selecting 1, 2 and 4 leaves only the read-only row and
// gives 0. Read-only and custom rows in a selection are not counted.
TEST(SheetClipboard, DeletesSelectedMoleculesButNeverAllOrReadOnlyOnes) {
  struct Case {
    std::vector<int> selected;
    std::vector<bool> writable;
    int deletable;
  } cases[] = {
      {{1, 3}, {true, true, true, true}, 2},
      {{1, 2, 3}, {true, true, true, true}, 3},     // all but one
      {{1, 2, 3, 4}, {true, true, true, true}, 0},  // all
      {{1, 2}, {true, true, false, true}, 2},
      {{1, 2, 4}, {true, true, false, true}, 0},    // every writable one
      {{3}, {true, true, false, true}, 0},          // only a read-only one
      {{}, {true, true, true, true}, 0},
      {{5}, {true, true, true, true}, 0},           // the custom row
  };
  for (const Case& c : cases) {
    Sheet s;
    addNamedRows(s, 4);
    s.addCustomRow("Totals", "=@sum");
    EXPECT_EQ(deletableRowCount(s, c.selected, c.writable), c.deletable);
  }

  Sheet s;
  addNamedRows(s, 4);
  s.addColumn("r", "=@row");
  s.currentMolecule = 3;  // M4
  // The flags count from 0 and the rows from 1, so the false at index 2 protects row 3.
  const std::vector<bool> writable{true, true, false, true};
  const auto gone = deleteMoleculeRows(s, {1, 3, 2}, writable);  // M3 is read-only
  ASSERT_EQ(gone.size(), 2u);
  EXPECT_EQ(gone[0]->name, "M2");  // from the bottom up
  EXPECT_EQ(names(s), (std::vector<std::string>{"M3", "M4"}));
  // M4 was current at index 3. With two rows above it gone it is at index 1, so the current
  // molecule follows the molecule and not the position.
  EXPECT_EQ(s.currentMolecule, 1);
  // M4 is now row 2, so its @row rule has to show 2 instead of 4.
  EXPECT_EQ(s.cell(2, 1).value, "2.00000000");
  EXPECT_EQ(s.undoMenuText(), "Undo Delete Molecules");
  ASSERT_TRUE(s.undo());
  EXPECT_EQ(names(s), (std::vector<std::string>{"M1", "M2", "M3", "M4"}));
  EXPECT_EQ(deleteMoleculeRows(s, {4}, {true, true, true, true}).size(), 1u);
  // The menu text is singular when one molecule was deleted.
  EXPECT_EQ(s.undoMenuText(), "Undo Delete Molecule");
}

// A drag from another window is taken only when its first item would add something here.
TEST(SheetClipboard, ADragFromElsewhereIsAcceptableOnlyWhenItAddsSomething) {
  Sheet s;
  addNamedRows(s, 2);
  s.addColumn("Energy", "=@energy");
  // Stands in for the lookup of living molecules: only handle 2a exists.
  const auto live = [](unsigned h) { return h == 0x2a; };
  const struct {
    const char* what;
    // The offer holds, in order, the rows text, the columns text, a definition line and the
    // add-items flag. One part that would add something is enough, as the last case shows with a
    // taken column and a live row.
    DragOffer offer;
    bool acceptable;
  } cases[] = {
      {"nothing we know", {}, false},
      {"add-items entries", {"", "", "", true}, true},
      {"a new column definition", {"", "", "\"Mulliken(C3)\"=@MULLIKEN(C3)", false}, true},
      {"a definition of a title we have (case ignored)", {"", "", "\"energy\"=@ENERGY*2", false}, false},
      {"a bare title we have", {"", "", "Energy=2", false}, false},
      {"a definition without a title", {"", "", "=2", false}, false},
      {"columns whose first is new", {"", "Dipole~=@dipole~Energy~=@energy~", "", false}, true},
      {"columns whose first we have", {"", "Energy~=@energy~Dipole~=@dipole~", "", false}, false},
      {"rows whose first molecule lives", {"2a~7~", "", "", false}, true},
      {"rows whose first molecule is gone", {"7~2a~", "", "", false}, false},
      {"a damaged rows text", {"zz~", "", "", false}, false},
      {"a taken column with a live row", {"2a~", "Energy~=1~", "", false}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(dropAcceptable(s, c.offer, live), c.acceptable) << c.what;
  // The same rows text was acceptable with the lookup; an empty function makes it fail.
  EXPECT_FALSE(dropAcceptable(s, {"2a~", "", "", false}, {}));  // without a way to tell, no row lives
}

// What other programs get: a tab-separated table with its header line, for a range, a column, a
// row or the whole sheet.
TEST(SheetClipboard, SelectionsCopyAsATableWithTheirHeader) {
  Sheet s;
  addNamedRows(s, 3);
  s.addColumn("Row", "=@row");
  s.addColumn("Twice", "=@row*2");
  s.addColumn("Note", "=1");
  s.recalculateAll();
  // Set after the recalculation, which would otherwise replace it with the result of the rule. The
  // table shows the tab as a blank.
  s.cell(2, 3).value = "a\tb";  // a value with a tab stays one field
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> cells;
    std::string table;
  };
  // Pairs are row and column, and a 0 selects the whole line: {0, 2} is column 2, {3, 0} is row 3
  // and {0, 0} is the sheet. The name column is added even when it was not selected, and cells
  // outside the grid give an empty text.
  const Case cases[] = {
      {"a range", {{1, 1}, {1, 2}, {2, 1}, {2, 2}},
       "Name\tRow\tTwice\nM1\t1.00000000\t2.00000000\nM2\t2.00000000\t4.00000000\n"},
      {"a column", {{0, 2}}, "Name\tTwice\nM1\t2.00000000\nM2\t4.00000000\nM3\t6.00000000\n"},
      {"a row", {{3, 0}}, "Name\tRow\tTwice\tNote\nM3\t3.00000000\t6.00000000\t1.00000000\n"},
      {"the sheet", {{0, 0}},
       "Name\tRow\tTwice\tNote\nM1\t1.00000000\t2.00000000\t1.00000000\nM2\t2.00000000\t4.00000000\ta b\n"
       "M3\t3.00000000\t6.00000000\t1.00000000\n"},
      {"nothing", {}, ""},
      {"outside", {{9, 9}}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(selectionTableText(s, c.cells), c.table) << c.what;
}
