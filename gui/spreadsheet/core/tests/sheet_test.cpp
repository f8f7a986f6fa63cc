// The sheet model: rows and columns, evaluation marks, display modes, typed edits and their
// undo, the sheet text and the export.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "qv/sheet/list_sheet.h"
#include "qv/sheet/sheet.h"
#include "sheet_fixture.h"

using qv::sheet::Sheet;

namespace {

TEST(SheetModel, MoleculeRowsStayBeforeCustomRows) {
  Sheet sheet;
  addNamedRows(sheet, 3);
  sheet.addColumn("E", "=@ROW");
  const int totals = sheet.addCustomRow("Totals", "=@SUM");
  EXPECT_EQ(totals, 4);
  qv::sheet::RowMolecule fourth;
  fourth.name = "M4";
  EXPECT_EQ(sheet.addMolecule(fourth), 4);
  EXPECT_EQ(sheet.cell(5, 0).title, "Totals");
  sheet.update(nullptr);
  EXPECT_EQ(sheet.cell(5, 1).value, "10.0000000");
  // A custom row given as one text splits off its legend.
  const int averages = sheet.addCustomRow("", "Averages=@AVG");
  EXPECT_EQ(sheet.cell(averages, 0).title, "Averages");
  EXPECT_EQ(sheet.cell(averages, 0).rule, "=@AVG");
  EXPECT_EQ(sheet.findColumn("  e "), 1);
  EXPECT_EQ(sheet.findColumn("F"), -1);
}

TEST(SheetModel, OwnRulesAndPlainWords) {
  Sheet sheet;
  addNamedRows(sheet, 2);
  sheet.addColumn("E", "=1");
  sheet.addColumn("W", "word");
  sheet.cell(1, 1).rule = "hello";
  sheet.update(nullptr);
  EXPECT_EQ(sheet.cell(1, 1).value, "hello");  // shows as typed, tried again at every update
  EXPECT_TRUE(sheet.cell(1, 1).flags & qv::sheet::kNeedsEvaluation);
  EXPECT_EQ(sheet.cell(1, 2).value, "Bad formula");
  // The named column's rule for another row is that row's own rule when it has one.
  sheet.cell(2, 1).rule = "=7";
  std::string rule;
  ASSERT_TRUE(sheet.ruleByName(2, "E", rule));
  EXPECT_EQ(rule, "=7");
  ASSERT_TRUE(sheet.ruleByName(1, "e", rule));
  EXPECT_EQ(rule, "hello");
}

TEST(SheetModel, AtomicCellsFollowTheirMolecule) {
  Sheet sheet;
  addNamedRows(sheet, 2);
  sheet.addColumn("K", "=3");
  sheet.addColumn("R", "=K*@ROW");
  sheet.update(nullptr);
  EXPECT_TRUE(sheet.cell(1, 1).flags & qv::sheet::kOwnMoleculeOnly);
  EXPECT_FALSE(sheet.cell(1, 2).flags & qv::sheet::kOwnMoleculeOnly);
  EXPECT_EQ(sheet.cell(2, 2).value, "6.00000000");
}

// A recalculation shows in every cell what the cell's rule computes on its own, also where the
// aggregates of custom rows read values the same pass has just computed: columns of one title,
// @COL, own rules that aggregate their own column, a cycle and a row that fails.
TEST(SheetModel, ARecalculationShowsWhatEachRuleComputesOnItsOwn) {
  Sheet sheet;
  addNamedRows(sheet, 4);
  sheet.addColumn("A", "=@ROW*1.5");
  sheet.addColumn("B", "=A+@COL");
  sheet.addColumn("A", "=@COL*10+@ROW");  // a second A: names reach the first
  sheet.addColumn("C", "=D");
  sheet.addColumn("D", "=C");           // a cycle
  sheet.addColumn("E", "=1/(@ROW-2)");  // row 2 fails
  sheet.addColumn("F", "=@SUM(B)");
  sheet.addCustomRow("Totals", "=@SUM");
  sheet.addCustomRow("Spread", "=@STDEV");
  sheet.addCustomRow("Biggest", "=@MAX(A*2)");
  sheet.cell(2, 2).rule = "=@AVG";  // a molecule's own rule over its own column
  sheet.cell(5, 3).rule = "=@MIN";
  sheet.recalculateAll();
  for (int r = 1; r < sheet.rowCount(); ++r)
    for (int c = 1; c < sheet.columnCount(); ++c) {
      const qv::sheet::Cell& cell = sheet.cell(r, c);
      const std::string& rule = !cell.rule.empty()        ? cell.rule
                                : cell.molecule || r <= 4 ? sheet.cell(0, c).rule
                                                          : sheet.cell(r, 0).rule;
      EXPECT_EQ(cell.value, evaluate(sheet, rule, r, c, sheet.cell(0, c).title).text)
          << r << "," << c << " " << rule;
    }
  EXPECT_EQ(sheet.cell(5, 1).value, "15.0000000");
  EXPECT_EQ(sheet.cell(5, 4).value, "Recursive!");
  EXPECT_EQ(sheet.cell(5, 3).value, "1.50000000");  // the first A's values, not its own column's
  EXPECT_EQ(sheet.cell(5, 6).value, "Huge!");
}

TEST(SheetEdits, TypedTextsByKindOfCell) {
  Sheet sheet;
  addNamedRows(sheet, 2);
  sheet.addColumn("A", "=1");
  sheet.addColumn("B", "=2");
  sheet.addColumn("C", "=3");
  const int totals = sheet.addCustomRow("Totals", "=@SUM");
  sheet.update(nullptr);

  ASSERT_TRUE(sheet.alterCell(1, 1, "12.5"));
  EXPECT_EQ(sheet.cell(1, 1).rule, "=12.5");
  EXPECT_EQ(sheet.cell(1, 1).value, "12.5000000");
  EXPECT_EQ(sheet.editText(1, 1), "=12.5");
  EXPECT_EQ(sheet.undoMenuText(), "Undo Typing");

  ASSERT_TRUE(sheet.alterCell(0, 2, "Energy=@row * 2"));
  EXPECT_EQ(sheet.cell(0, 2).title, "Energy");
  EXPECT_EQ(sheet.cell(0, 2).rule, "=@row*2");
  EXPECT_EQ(sheet.cell(2, 2).title, "Energy");
  EXPECT_EQ(sheet.cell(2, 2).value, "4.00000000");

  // A header rule without its legend: refused with the alert, the rule still stored.
  EXPECT_FALSE(sheet.alterCell(0, 3, "=@ROW"));
  EXPECT_EQ(sheet.alert(), "Row/column formulas should be in the form <descriptive legend>=<formula equation>.");
  EXPECT_EQ(sheet.alertDetail(), "The descriptive legend is missing.");
  EXPECT_EQ(sheet.cell(0, 3).rule, "=@ROW");
  EXPECT_EQ(sheet.cell(0, 3).value, "=@ROW");
  EXPECT_EQ(sheet.cell(0, 3).title, "C");

  // Names: a blank or a quote is refused, another name renames.
  EXPECT_FALSE(sheet.alterCell(2, 0, ""));
  EXPECT_FALSE(sheet.alterCell(2, 0, "a\"b"));
  ASSERT_TRUE(sheet.alterCell(2, 0, "water"));
  EXPECT_EQ(sheet.moleculeAt(2)->name, "water");

  // An empty header deletes its column or custom row.
  ASSERT_TRUE(sheet.alterCell(0, 3, ""));
  EXPECT_EQ(sheet.columnCount(), 3);
  ASSERT_TRUE(sheet.alterCell(totals, 0, ""));
  EXPECT_EQ(sheet.rowCount(), 3);

  // An empty text in a data cell clears its value and keeps its rule.
  ASSERT_TRUE(sheet.alterCell(1, 1, ""));
  EXPECT_EQ(sheet.cell(1, 1).rule, "=12.5");
}

TEST(SheetEdits, UndoRestoresAndRedoes) {
  Sheet sheet;
  addNamedRows(sheet, 2);
  sheet.addColumn("A", "=1");
  EXPECT_EQ(sheet.undoMenuText(), "Can't Undo");
  ASSERT_TRUE(sheet.alterCell(0, 1, ""));  // deletes the column
  EXPECT_EQ(sheet.columnCount(), 1);
  ASSERT_TRUE(sheet.undo());
  EXPECT_EQ(sheet.columnCount(), 2);
  EXPECT_EQ(sheet.cell(0, 1).title, "A");
  EXPECT_EQ(sheet.cell(2, 1).value, "1.00000000");
  EXPECT_EQ(sheet.undoMenuText(), "Redo Typing");
  ASSERT_TRUE(sheet.undo());
  EXPECT_EQ(sheet.columnCount(), 1);
  EXPECT_EQ(sheet.undoMenuText(), "Undo Typing");
}

TEST(SheetModes, FormulasAndValues) {
  Sheet sheet;
  addNamedRows(sheet, 1);
  sheet.addColumn("E (au)", "=@energy");
  sheet.addColumn("K", "=2");
  sheet.cell(1, 2).rule = "=5";
  sheet.update(nullptr);
  sheet.toggleDisplayMode();
  EXPECT_TRUE(sheet.showsFormulas());
  EXPECT_EQ(sheet.cell(0, 1).value, "\"E (au)\"=@energy");
  EXPECT_EQ(sheet.cell(1, 2).value, "=5");
  EXPECT_EQ(sheet.cell(1, 1).value, "");
  EXPECT_EQ(sheet.cell(0, 0).value, "Name");
  EXPECT_EQ(sheet.exportText(), "Name\t\"E (au)\"=@energy\t\"K\"=2\n\"M1\"\t\t=5\n");
  sheet.toggleDisplayMode();
  EXPECT_EQ(sheet.cell(1, 2).value, "5.00000000");
  EXPECT_EQ(sheet.exportText(), "Name\tE (au)\tK\nM1\tN/A\t5.00000000\n");
  // Find goes row by row through what is shown.
  int row = -1, column = -1;
  ASSERT_TRUE(sheet.find("5.0", false, row, column));
  EXPECT_EQ(row, 1);
  EXPECT_EQ(column, 2);
  EXPECT_FALSE(sheet.find("5.0", false, row, column));
  row = column = -1;
  EXPECT_TRUE(sheet.find("e (AU)", true, row, column));
  EXPECT_EQ(column, 1);
}

TEST(SheetText, TwoMoleculesAndTotals) {
  Sheet sheet;
  addNamedRows(sheet, 2);
  sheet.addColumn("A", "=@ROW");
  sheet.addColumn("B", "=A*2");
  const int totals = sheet.addCustomRow("Totals", "=@sum");
  sheet.cell(totals, 1).rule = "=100";
  sheet.cell(1, 2).rule = "=9";
  sheet.update(nullptr);
  const std::string text = sheet.saveText();
  std::istringstream lines(text);
  std::string l1, l2, l3, l4, l5, l6;
  std::getline(lines, l1), std::getline(lines, l2), std::getline(lines, l3);
  std::getline(lines, l4), std::getline(lines, l5), std::getline(lines, l6);
  char handle[16];
  std::snprintf(handle, sizeof handle, "%x", sheet.moleculeAt(1)->handle);
  EXPECT_EQ(l1, "2~" + std::string(handle) + "~");
  EXPECT_EQ(l2, "4~3~");
  EXPECT_EQ(l3, "22~Molecule~~80~A~=@ROW~80~B~=A*2~80~");
  EXPECT_EQ(l4, "22~0~" + std::string(handle) + "~~=9~");
  EXPECT_EQ(l6, "22~0~00000000~Totals~=@sum~=100~~");

  // Round trip into a changed sheet: the row rule and the cell's own rule stay apart.
  ASSERT_TRUE(sheet.alterCell(0, 2, ""));
  ASSERT_TRUE(sheet.readText(text));
  EXPECT_EQ(sheet.saveText(), text);
  EXPECT_EQ(sheet.cell(totals, 0).rule, "=@sum");
  EXPECT_EQ(sheet.cell(totals, 1).rule, "=100");
  EXPECT_EQ(sheet.cell(totals, 1).value, "100.000000");
  EXPECT_EQ(sheet.cell(totals, 2).value, "13.0000000");  // row 1 own 9, row 2 2*2
}

// The list hands the sheet its molecules' identities; a molecule it names none for gets one of
// the sheet's own that no row has, so the sheet's text puts every row back with its molecule.
TEST(SheetText, AMoleculeWithoutAnIdentityGetsOneNoOtherRowHas) {
  const std::vector<unsigned> cases[] = {{1, 0}, {5, 0, 2, 0}, {0, 0, 0}, {3, 1, 0}};
  for (const std::vector<unsigned>& given : cases) {
    SCOPED_TRACE(::testing::PrintToString(given));
    Sheet sheet;
    for (size_t i = 0; i < given.size(); ++i) {
      qv::sheet::RowMolecule m;
      m.name = "M" + std::to_string(i + 1);
      m.handle = given[i];
      sheet.addMolecule(m);
    }
    std::vector<unsigned> handles;
    for (int r = 1; r <= sheet.moleculeCount(); ++r) {
      const unsigned h = sheet.moleculeAt(r)->handle;
      EXPECT_NE(h, 0u) << r;
      EXPECT_EQ(std::count(handles.begin(), handles.end(), h), 0) << r;
      if (given[size_t(r - 1)]) {
        EXPECT_EQ(h, given[size_t(r - 1)]) << r;
      }
      handles.push_back(h);
    }
    ASSERT_TRUE(sheet.readText(sheet.saveText()));
    for (int r = 1; r <= sheet.moleculeCount(); ++r) EXPECT_EQ(sheet.moleculeAt(r)->name, "M" + std::to_string(r));
  }
}

TEST(SheetText, DamagedTextsChangeNothing) {
  Sheet sheet;
  addNamedRows(sheet, 2);
  sheet.addColumn("A", "=1");
  sheet.update(nullptr);
  const std::string good = sheet.saveText();
  std::string lastField = good;
  lastField.pop_back();
  lastField.pop_back();  // the last row loses its last "~"
  const std::string damaged[] = {
      "",
      "0~1~\n1~1~\n22~Molecule~~80~\n",
      "2~ffffff~\n" + good.substr(good.find('\n') + 1),  // no such molecule
      good.substr(0, good.find('\n') + 1) + "1~2~\n" + good.substr(good.find('\n', good.find('\n') + 1) + 1),
      good.substr(0, good.rfind('\n', good.size() - 2) + 1),  // a row missing
      lastField,
      "garbage",
  };
  for (const std::string& t : damaged) {
    EXPECT_FALSE(sheet.readText(t)) << t;
    EXPECT_EQ(sheet.saveText(), good);
  }
}

TEST(SheetText, DefinitionLinesAndCellFiles) {
  EXPECT_EQ(qv::sheet::definitionLine("E", "=@energy"), "\"\"E\"=@energy\"\n");
  std::string title, rule;
  ASSERT_TRUE(qv::sheet::readDefinitionLine("  \"\"E (au)\"=@ENERGY * 2\" \n", title, rule));
  EXPECT_EQ(title, "E (au)");
  EXPECT_EQ(rule, "=@ENERGY*2");
  EXPECT_FALSE(qv::sheet::readDefinitionLine("E=@energy", title, rule));
  const std::string withMarker =
      "BEGIN_CELL_DEFINITIONS\n\"\"A\"=1\"\n\"\"B\"=2\"\nEND_CELL_DEFINITIONS\n\"\"C\"=3\"\n";
  const std::string without = "\"\"A\"=1\"\nnot a line\n\"\"B\"=2\"\n";
  EXPECT_EQ(qv::sheet::readCellDefinitions(withMarker).size(), 2u);
  const auto cells = qv::sheet::readCellDefinitions(without);
  ASSERT_EQ(cells.size(), 2u);
  EXPECT_EQ(cells[1].first, "B");
  EXPECT_EQ(cells[1].second, "=2");
}

TEST(SheetText, ExportFile) {
  Sheet sheet;
  addNamedRows(sheet, 1);
  sheet.addColumn("A", "=1");
  sheet.update(nullptr);
  const std::string path = ::testing::TempDir() + "sheet_export.txt";
  ASSERT_EQ(sheet.exportFile(path), 0);
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  EXPECT_EQ(s.str(), "Name\tA\nM1\t1.00000000\n");
  std::remove(path.c_str());
  EXPECT_NE(sheet.exportFile("/nonexistent-dir/x.txt"), 0);
}

}  // namespace

namespace {

// Own rules of a molecule document: a compound document's rule cells, else its cells section;
// written back into both.
TEST(SheetText, OwnRulesOfAMoleculeDocument) {
  qv::documents::MolDoc d;
  d.cells = "\"\"E\"=@ENERGY*2\"\n\"\"G\"=1\"\nENDCELLS\n";
  auto own = qv::sheet::ownRulesOf(d);
  ASSERT_EQ(own.size(), 2u);
  EXPECT_EQ(own[0].name, "E");
  EXPECT_EQ(own[0].rule, "=@ENERGY*2");
  own.pop_back();
  EXPECT_TRUE(qv::sheet::setOwnRules(d, own));
  EXPECT_EQ(d.cells, "\"\"E\"=@ENERGY*2\"\nENDCELLS\n");
  EXPECT_FALSE(qv::sheet::setOwnRules(d, own));
  EXPECT_TRUE(qv::sheet::setOwnRules(d, {}));
  EXPECT_EQ(d.cells, "");
  EXPECT_TRUE(qv::sheet::ownRulesOf(d).empty());
}

}  // namespace
