// The spreadsheet window over a list's molecules and the spectra window over the current
// molecule's frequencies, with the normal-mode animation its boxes switch.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "qv/absorption/absorption_tables.h"
#include "qv/display/model_display.h"
#include "qv/documents/list_doc.h"
#include "qv/documents/moldoc.h"
#include "qv/documents/properties.h"
#include "qv/e2e/e2e.h"
#include "qv/find/find_dialog.h"
#include "qv/grid/lw_view.h"
#include "qv/labelpalette/label_palette.h"
#include "qv/plot/band_plots.h"
#include "qv/plot/plot_add_dialog.h"
#include "qv/plot/plot_draw.h"
#include "qv/plot/plot_panes.h"
#include "qv/plot/plot_shapes.h"
#include "qv/plot/plot_yaxis_table.h"
#include "qv/plot/plots.h"
#include "qv/qtgui/controls.h"
#include "qv/sheet/clipboard.h"
#include "qv/sheet/ready_items.h"
#include "qv/sheet/regression.h"
#include "qv/sheet/sheet.h"
#include "qv/shell/kit_wiring.h"
#include "qv/shell/ribbons.h"
#include "qv/shell/sheet_windows.h"
#include "qv/spreadsheet/prop_palette.h"
#include "qv/spreadsheet/regression_palette.h"
#include "qv/testing/screen_match.h"
#include "qv/textbuf/stringbuf.h"
#include "qv/viewer/glx.h"
#include "shell_fixture.h"
// After the fixture, whose document records are the shell's.
#include "qv/molecule/lists.h"

using qv::molecule::MoleculeList;
using qv::molecule::MoleculeRecord;
using qv::molecule::fourCC;
using qv::molecule::kListGlobalModel;
using qv::plot::PlotAddDialog;
using qv::plot::PlotAddDialogOpen;
using qv::plot::PlotVectorName;
using qv::plot::PlotYAxisDBTable;
using qv::plot::kPlotYCheck;

using qv::viewer::ViewerWidget;

using namespace qv;
using namespace qv::shell;
using namespace guitest;
namespace e2e = qv::e2e;

namespace {

// The atoms of the frame the view shows in the molecule's place (the molecule's own without one).
std::vector<AtomRec> shownAtoms(const MoleculeRecord* m) {
  const MoleculeList* f = m ? m->frameList : nullptr;
  if (!f || f->currentIndex < 0 || f->currentIndex >= f->moleculeCount) return atomsOf(m);
  return atomsOf(f->molecules[f->currentIndex]);
}

void declareValues(MoleculeRecord* m, const char* name, const std::vector<double>& v, int rows, int cols) {
  auto* a = static_cast<double*>(std::malloc(v.size() * sizeof(double)));
  std::memcpy(a, v.data(), v.size() * sizeof(double));
  propDeclareValue(documents::molProps(m), name, rows, cols, a);
}
void declareStrings(MoleculeRecord* m, const char* name, const std::vector<std::string>& v) {
  auto** a = static_cast<char**>(std::malloc(v.size() * sizeof(char*)));
  for (size_t i = 0; i < v.size(); ++i) a[i] = strdup(v[i].c_str());
  propDeclareString(documents::molProps(m), name, static_cast<int>(v.size()), 1, a);
}

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class SheetWindows : public Shell {
 protected:
  bool enabled(const char* id) {
    app().mainWindow->updateCommands(false);
    return app().mainWindow->action(fourCC(id))->isEnabled();
  }
  SheetWindow* sheet() { return app().current ? spreadsheetOf(app().current->list.record()) : nullptr; }
  std::vector<std::string> column(int col) {
    std::vector<std::string> out;
    for (int r = 0; r < sheet()->rows(); ++r) out.push_back(sheet()->cellText(r, col));
    return out;
  }
  void doubleClickCell(int row, int col) {
    QWidget* vp = sheet()->view()->viewport();
    const QPoint at(110 * col + 40, 20 * row + 10);
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                           QEvent::MouseButtonRelease}) {
      const Qt::MouseButtons held = t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
      QMouseEvent e(t, QPointF(at), vp->mapToGlobal(QPointF(at)), Qt::LeftButton, held, Qt::NoModifier);
      QApplication::sendEvent(vp, &e);
    }
  }
  // The three-molecule list opened with these columns and custom rows, its spreadsheet shown
  // unless asked not to.
  ListEntry* openThree(std::vector<documents::SheetCell> columns,
                       std::vector<documents::SheetCell> customRows = {}, bool show = true) {
    if (DoAEOpenDocuments({three}) != 0) return nullptr;
    processEvents(30);
    ListEntry* e = app().current;
    e->list.docs().sheet.columnTitles = std::move(columns);
    e->list.docs().sheet.calcLabels = std::move(customRows);
    if (show && ShowSpreadsheet() != 0) return nullptr;
    if (show) processEvents(20);
    return e;
  }
  // A click on a cell (selecting it; the edit field follows).
  void clickCell(int row, int col) {
    QWidget* vp = sheet()->view()->viewport();
    const QPoint at(110 * col + 60, 20 * row + 10);
    for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
      QMouseEvent ev(t, QPointF(at), vp->mapToGlobal(QPointF(at)), Qt::LeftButton,
                     t == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
      QApplication::sendEvent(vp, &ev);
    }
    processEvents(10);
  }
  // Types a name into a name cell and commits it with Return.
  void typeName(int row, const char* text) {
    doubleClickCell(row, 0);
    ASSERT_TRUE(sheet()->view()->grid()->options & appcore::kLWEditing);
    QTest::keyClicks(sheet()->view(), text);
    QTest::keyClick(sheet()->view(), Qt::Key_Return);
    processEvents(20);
  }
};

TEST_F(SheetWindows, TheSpreadsheetShowsTheListsNamesAndRulesAndFollowsTheList) {
  ASSERT_EQ(DoAEOpenDocuments({three}), 0);
  processEvents(30);
  ListEntry* e = app().current;
  e->list.docs().sheet.columnTitles = {{"Energy", "=@ENERGY"}, {"Twice", "=2*Energy"}};
  e->list.document(1)->ruleCells = {{"Energy", "=-40.2"}};
  ASSERT_TRUE(enabled("Sprd"));
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Sprd")), 0);
  processEvents(20);
  ASSERT_NE(sheet(), nullptr);
  EXPECT_TRUE(sheet()->isVisible());
  EXPECT_EQ(sheet()->windowTitle(), "three Spreadsheet");
  EXPECT_EQ(column(0), (std::vector<std::string>{"Name", "ammonia", "methane", "water"}));
  // A molecule's own rule stands in for the column's; the cells show the values of their rules
  // (no energy yet: pending).
  EXPECT_EQ(column(1), (std::vector<std::string>{"Energy", "Pending", "-40.2000000", "Pending"}));
  EXPECT_EQ(column(2), (std::vector<std::string>{"Twice", "Pending", "-80.4000000", "Pending"}));
  // Rule cells can be typed over.
  EXPECT_FALSE(appcore::LWGetCellData(sheet()->view()->grid(), appcore::LWMakeCell(1, 1))->flags & appcore::kLWCellDisabled);

  // Rows follow molecules added to and removed from the list.
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Nmol")), 0);
  processEvents(20);
  EXPECT_EQ(column(0), (std::vector<std::string>{"Name", "ammonia", "methane", "water", "Untitled"}));
  e->list.remove(1);
  processEvents(20);
  EXPECT_EQ(column(0), (std::vector<std::string>{"Name", "ammonia", "water", "Untitled"}));

  // The command again raises the same window; closing the list closes it.
  QPointer<SheetWindow> w = sheet();
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Sprd")), 0);
  EXPECT_EQ(sheet(), w.data());
  alerts().answers = {"Don't Save"};
  MoleculeList* record = e->list.record();
  CloseCurrentList(fourCC("clos"));
  processEvents(20);
  EXPECT_TRUE(w.isNull());
  EXPECT_EQ(spreadsheetOf(record), nullptr);
}

// Spreadsheet text: a line per row, titles first, the cells as shown with a tab between them;
// a list whose window was never opened gives what the window would show.
TEST_F(SheetWindows, TheSpreadsheetExportsAsTabSeparatedText) {
  ASSERT_EQ(DoAEOpenDocuments({three}), 0);
  processEvents(30);
  ListEntry* e = app().current;
  e->list.docs().sheet.columnTitles = {{"Energy", "=@ENERGY"}, {"Note", ""}};
  e->list.document(1)->ruleCells = {{"Energy", "=-40.2"}};
  EXPECT_TRUE(enabled("Stab"));
  const std::string expected =
      "Name\tEnergy\tNote\nammonia\tPending\t\nmethane\t-40.2000000\t\nwater\tPending\t\n";
  ASSERT_EQ(sheet(), nullptr);
  const std::string folder = dir.path().string();
  ASSERT_EQ(ExportSpreadsheetData(e->list.record(), "closed.txt", folder), 0);
  EXPECT_EQ(readText(dir / "closed.txt"), expected);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Sprd")), 0);
  processEvents(20);
  ASSERT_NE(sheet(), nullptr);
  ASSERT_EQ(ExportSpreadsheetData(e->list.record(), "open.txt", folder), 0);
  EXPECT_EQ(readText(dir / "open.txt"), expected);
  EXPECT_NE(ExportSpreadsheetData(e->list.record(), "x.txt", folder + "/missing"), 0);
}

// A second list's spreadsheet opens cascaded over the first's, the same size.
// Typing rules: a committed rule is evaluated and undoable ("Undo Typing"), the display button
// shows formulas and values, Find looks through what is shown, and a click right of the last
// title adds a column that an empty title takes away again.
TEST_F(SheetWindows, TypedRulesAreEvaluatedShownAsFormulasFoundAndUndone) {
  ListEntry* e = openThree({{"K", "=2"}});
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(column(1), (std::vector<std::string>{"K", "2.00000000", "2.00000000", "2.00000000"}));

  auto type = [&](int row, int col, const char* text) {
    doubleClickCell(row, col);
    ASSERT_TRUE(sheet()->view()->grid()->options & appcore::kLWEditing);
    QTest::keyClick(sheet()->view(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(sheet()->view(), text);
    QTest::keyClick(sheet()->view(), Qt::Key_Return);
    processEvents(20);
  };
  type(2, 1, "=@ROW*10");
  EXPECT_EQ(column(1), (std::vector<std::string>{"K", "2.00000000", "20.0000000", "2.00000000"}));
  ASSERT_EQ(e->list.document(1)->ruleCells.size(), 1u);
  EXPECT_EQ(e->list.document(1)->ruleCells[0].rule, "=@ROW*10");
  EXPECT_STREQ(e->list.record()->undoText, "Undo Typing");
  // The molecule file keeps it in its cells section, and a list read again shows it.
  EXPECT_EQ(e->list.document(1)->cells, "\"\"K\"=@ROW*10\"\nENDCELLS\n");
  const std::string kept = dir / "kept.qlst";
  ASSERT_EQ(writeListPackage(e->list, kept), 0);
  EXPECT_NE(readText(kept + "/methane.qmol").find("BEGINCELLS\n\"\"K\"=@ROW*10\"\nENDCELLS\n"), std::string::npos);
  // Editing the cell again starts from its rule.
  EXPECT_EQ(sheet()->editText(2, 1), "=@ROW*10");

  // Formulas and values.
  sheet()->displayButton()->click();
  processEvents(10);
  EXPECT_EQ(sheet()->displayButton()->text(), "=?");
  EXPECT_EQ(column(1), (std::vector<std::string>{"\"K\"=2", "", "=@ROW*10", ""}));
  sheet()->displayButton()->click();
  processEvents(10);
  EXPECT_EQ(sheet()->displayButton()->text(), "f(x)");
  EXPECT_EQ(sheet()->cellText(2, 1), "20.0000000");

  // Find goes through the values shown.
  sheet()->activateWindow();
  QApplication::setActiveWindow(sheet());
  processEvents(10);
  find::FindDialog d(sheet());
  d.textField()->setText("20.0");
  d.command(find::fourCC("Find"));
  EXPECT_EQ(find::FindContext().result, 0);
  EXPECT_EQ(find::FindContext().row, 2);

  // Undo and redo of the typing.
  ASSERT_EQ(molecule::UndoList(e->list.record()), 0);
  processEvents(20);
  EXPECT_EQ(column(1), (std::vector<std::string>{"K", "2.00000000", "2.00000000", "2.00000000"}));
  EXPECT_TRUE(e->list.document(1)->ruleCells.empty());
  EXPECT_STREQ(e->list.record()->undoText, "Redo Typing");

  // A click right of the last title: a new column, its title in editing; an empty title removes it.
  QWidget* vp = sheet()->view()->viewport();
  const QPoint right(110 * 2 + 30, 10);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(right), vp->mapToGlobal(QPointF(right)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(vp, &press);
  processEvents(20);
  ASSERT_EQ(sheet()->columns(), 3);
  EXPECT_TRUE(sheet()->view()->grid()->options & appcore::kLWEditing);
  EXPECT_EQ(appcore::LWCurrentCell(sheet()->view()->grid()), appcore::LWMakeCell(0, 2));
  QTest::keyClick(sheet()->view(), Qt::Key_Return);
  processEvents(20);
  EXPECT_EQ(sheet()->columns(), 2);
  EXPECT_EQ(e->list.docs().sheet.columnTitles.size(), 1u);

  // A title and rule typed into a new column; a rule without its title is refused with the alert.
  vp = sheet()->view()->viewport();  // a column more or less is a new grid
  QApplication::sendEvent(vp, &press);
  processEvents(20);
  ASSERT_EQ(sheet()->columns(), 3);
  QTest::keyClicks(sheet()->view(), "Twice=2*K");
  QTest::keyClick(sheet()->view(), Qt::Key_Return);
  processEvents(20);
  EXPECT_EQ(column(2), (std::vector<std::string>{"Twice", "4.00000000", "4.00000000", "4.00000000"}));
  alerts().clear();
  type(0, 2, "=3*K");
  EXPECT_TRUE(alerts().sawMessage("Row/column formulas should be in the form <descriptive legend>=<formula equation>."));
  EXPECT_TRUE(alerts().sawExplanation("The descriptive legend is missing."));
  EXPECT_EQ(e->list.docs().sheet.columnTitles[1].name, "Twice");

  // Below the last row in the name column: a custom row, here the totals of every column.
  vp = sheet()->view()->viewport();
  const QPoint below(40, 20 * 4 + 10);
  QMouseEvent under(QEvent::MouseButtonPress, QPointF(below), vp->mapToGlobal(QPointF(below)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(vp, &under);
  processEvents(20);
  ASSERT_EQ(sheet()->rows(), 5);
  EXPECT_EQ(appcore::LWCurrentCell(sheet()->view()->grid()), appcore::LWMakeCell(4, 0));
  QTest::keyClicks(sheet()->view(), "Totals=@SUM");
  QTest::keyClick(sheet()->view(), Qt::Key_Return);
  processEvents(20);
  EXPECT_EQ(sheet()->cellText(4, 0), "Totals");
  EXPECT_EQ(sheet()->cellText(4, 1), "6.00000000");
  EXPECT_EQ(sheet()->cellText(4, 2), "18.0000000");  // the refused header kept its rule =3*K
  ASSERT_EQ(e->list.docs().sheet.calcLabels.size(), 1u);
  EXPECT_EQ(e->list.docs().sheet.calcLabels[0].rule, "=@SUM");
}

// The contextual menu: delete a column or a custom row (undoable), show formulas or values; the
// corner and a molecule's name offer no deletion.
TEST_F(SheetWindows, TheContextualMenuDeletesColumnsAndCustomRowsAndTogglesTheDisplay) {
  ListEntry* e = openThree({{"A", "=1"}, {"B", "=2"}}, {{"Totals", "=@SUM"}});
  ASSERT_NE(e, nullptr);
  auto texts = [](QMenu* menu) {
    std::vector<std::string> out;
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) out.push_back(a->text().toStdString());
    delete menu;
    return out;
  };
  EXPECT_EQ(texts(sheet()->contextMenu(0, 0)), (std::vector<std::string>{"Show Formulas", "Add Row"}));
  EXPECT_EQ(texts(sheet()->contextMenu(1, 0)), (std::vector<std::string>{"Show Formulas", "Add Row"}));
  EXPECT_EQ(texts(sheet()->contextMenu(4, 0)),
            (std::vector<std::string>{"Delete row \"Totals\"", "Show Formulas", "Add Row"}));
  EXPECT_EQ(texts(sheet()->contextMenu(2, 1)), (std::vector<std::string>{"Show Formulas", "Add Column"}));
  QMenu* menu = sheet()->contextMenu(0, 1);
  ASSERT_EQ(texts(sheet()->contextMenu(0, 1)),
            (std::vector<std::string>{"Delete column \"A\"", "Sort by column \"A\"", "Show Formulas", "Add Column"}));
  menu->actions().front()->trigger();
  delete menu;
  processEvents(20);
  EXPECT_EQ(column(1), (std::vector<std::string>{"B", "2.00000000", "2.00000000", "2.00000000", "6.00000000"}));
  EXPECT_STREQ(e->list.record()->undoText, "Undo Delete Column");
  menu = sheet()->contextMenu(4, 0);
  menu->actions().front()->trigger();
  delete menu;
  processEvents(20);
  EXPECT_EQ(sheet()->rows(), 4);
  EXPECT_TRUE(e->list.docs().sheet.calcLabels.empty());
  ASSERT_EQ(molecule::UndoList(e->list.record()), 0);
  processEvents(20);
  EXPECT_EQ(sheet()->rows(), 5);
  EXPECT_EQ(sheet()->cellText(4, 0), "Totals");
  menu = sheet()->contextMenu(1, 1);
  for (QAction* a : menu->actions())
    if (a->text() == "Show Formulas") a->trigger();
  delete menu;
  processEvents(20);
  EXPECT_EQ(sheet()->cellText(0, 1), "\"B\"=2");
  EXPECT_EQ(texts(sheet()->contextMenu(1, 1)), (std::vector<std::string>{"Show Values", "Add Column"}));
}

// Within 8 in every channel on at least 99.5 % of the pixels of the stored image (as the viewer's
// pictures are compared); QV_UPDATE_SHEET_SHOTS=1 stores the image instead.
::testing::AssertionResult matchesStoredImage(const QImage& shot, const std::string& name) {
  return qvtest::matchesStoredPicture(shot, {std::string(QV_SHEET_SHOTS), "QV_UPDATE_SHEET_SHOTS", qvtest::MissingScreen::fail, nullptr}, name);
}

// The ten columns of a list's results with Totals and Averages, as the window draws them.
TEST_F(SheetWindows, TheTenColumnSheetLooksAsStored) {
  ASSERT_EQ(DoAEOpenDocuments({three}), 0);
  processEvents(30);
  ListEntry* e = app().current;
  const double energies[] = {-55.87220, -39.97688, -75.58555};
  for (int i = 0; i < 3; ++i) {
    MoleculeRecord* m = e->list.molecule(i);
    molecule::NewEnergy(m)->energy = energies[i];
    declareValues(m, "E_HOMO", {-0.40 - 0.03 * i}, 1, 1);
    declareValues(m, "E_LUMO", {0.26 + 0.01 * i}, 1, 1);
    declareValues(m, "CPKAREA", {41.5 - 2 * i}, 1, 1);
    declareValues(m, "CPKVOLUME", {22.8 - i}, 1, 1);
    declareValues(m, "LogP_GC", {-0.38 + 0.2 * i}, 1, 1);
  }
  e->list.docs().sheet.columnTitles = {
      {"E (kcal/mol)", "=@ENERGY*@HART2KCAL"}, {"rel. E", "=(@ENERGY-@REF(\"water\",@ENERGY))*@HART2KCAL"},
      {"E HOMO (eV)", "=@HOMO*@HART2EV"},       {"E LUMO (eV)", "=@LUMO*@HART2EV"},
      {"Dipole", "=@DIPOLE"},                   {"Weight", "=@WEIGHT"},
      {"CPK Area", "=@CPKAREA"},                {"CPK Volume", "=@CPKVOLUME"},
      {"LogP", "=@PROP(LogP_GC)"},              {"Boltzmann", "=@BOLTZDIST(298.15)"}};
  e->list.docs().sheet.calcLabels = {{"Totals", "=@SUM"}, {"Averages", "=@AVG"}};
  ASSERT_EQ(ShowSpreadsheet(), 0);
  processEvents(20);
  ASSERT_NE(sheet(), nullptr);
  EXPECT_EQ(sheet()->cellText(4, 0), "Totals");
  EXPECT_EQ(sheet()->cellText(3, 2), "0.00000000");
  EXPECT_EQ(sheet()->cellText(1, 5), "Pending");  // no dipole
  // Plots take a column's numbers from the sheet: a missing value where a cell has no number.
  plot::PlotVector v;
  plot::PlotVectorInit(&v);
  ASSERT_EQ(textbuf::SetQVString(&v.name, "CPK Area"), 0);
  plot::PlotVectorLoadData(&v, e->list.record());
  ASSERT_EQ(v.count, 3);
  EXPECT_EQ(v.values[0], 41.5);
  EXPECT_EQ(v.values[2], 37.5);
  ASSERT_EQ(textbuf::SetQVString(&v.name, "Dipole"), 0);
  plot::PlotVectorLoadData(&v, e->list.record());
  ASSERT_EQ(v.count, 3);
  EXPECT_TRUE(std::isinf(v.values[1]));
  plot::PlotVectorDispose(&v);
  sheet()->resize(1240, 200);
  processEvents(20);
  EXPECT_TRUE(matchesStoredImage(sheet()->grab().toImage().convertToFormat(QImage::Format_RGB32), "ten_columns"));
}

TEST_F(SheetWindows, ASecondListsSpreadsheetCascadesOverTheFirst) {
  ASSERT_EQ(DoAEOpenDocuments({three}), 0);
  processEvents(30);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Sprd")), 0);
  processEvents(20);
  SheetWindow* first = sheet();
  ASSERT_NE(first, nullptr);
  first->move(100, 100);
  processEvents(20);
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(30);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Sprd")), 0);
  processEvents(20);
  SheetWindow* second = sheet();
  ASSERT_NE(second, first);
  EXPECT_EQ(second->geometry().topLeft() - first->geometry().topLeft(), QPoint(qtgui::kCascadeOffset, qtgui::kCascadeOffset));
  EXPECT_EQ(second->size(), first->size());
}

TEST_F(SheetWindows, ANameCellRenamesItsMoleculeAndTheRulesThatNameIt) {
  ASSERT_EQ(DoAEOpenDocuments({three}), 0);
  processEvents(30);
  ListEntry* e = app().current;
  e->list.docs().sheet.columnTitles = {{"Twice", "=2*ammonia.Energy"}};
  e->list.document(2)->ruleCells = {{"Twice", "=ammonia.Energy+1"}};
  e->list.clearChanged();
  ASSERT_EQ(ShowSpreadsheet(), 0);
  processEvents(20);

  // The window keeps an edit under way while the main window refreshes.
  grid::LWHIView* before = sheet()->view();
  doubleClickCell(2, 0);
  app().mainWindow->refresh();
  processEvents(20);
  EXPECT_EQ(sheet()->view(), before);
  EXPECT_TRUE(sheet()->view()->grid()->options & appcore::kLWEditing);
  QTest::keyClick(sheet()->view(), Qt::Key_Escape);

  typeName(1, "azane");
  EXPECT_EQ(moleculeName(e->list.molecule(0)), "azane");
  EXPECT_TRUE(e->list.changed(0));
  EXPECT_TRUE(e->list.anyChanged());
  EXPECT_EQ(e->list.docs().sheet.columnTitles[0].rule, "=2*azane.Energy");
  EXPECT_EQ(e->list.document(2)->ruleCells[0].rule, "=azane.Energy+1");
  EXPECT_EQ(column(0), (std::vector<std::string>{"Name", "azane", "methane", "water"}));

  // Names the package and its sheet go by must stay unique and on one line: refused with the
  // alert sound, the molecule keeps its name and the cell its edit.
  for (const char* refused : {"methane", "wa\"ter"}) {
    const int beeps = sheet()->view()->beepCount();
    typeName(3, refused);
    EXPECT_EQ(moleculeName(e->list.molecule(2)), "water") << refused;
    EXPECT_EQ(sheet()->view()->beepCount(), beeps + 1) << refused;
    EXPECT_TRUE(sheet()->view()->grid()->options & appcore::kLWEditing) << refused;
    EXPECT_EQ(appcore::LWCurrentCell(sheet()->view()->grid()), appcore::LWMakeCell(3, 0)) << refused;
    // Escape leaves the edit as it is; the name typed over it again is taken.
    QTest::keyClick(sheet()->view(), Qt::Key_Escape);
    QTest::keyClick(sheet()->view(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(sheet()->view(), "water");
    QTest::keyClick(sheet()->view(), Qt::Key_Return);
    processEvents(10);
    EXPECT_EQ(moleculeName(e->list.molecule(2)), "water") << refused;
    EXPECT_FALSE(appcore::LWGetCellData(sheet()->view()->grid(), appcore::LWMakeCell(3, 0))->flags & appcore::kLWCellModified);
  }
}

TEST_F(SheetWindows, ASavedListOpensWithItsSpreadsheetWhenItWasShown) {
  ASSERT_EQ(DoAEOpenDocuments({three}), 0);
  processEvents(30);
  const std::string saved = dir / "again.qlst";
  struct Step {
    bool show;
    const char* line;
  } steps[] = {{true, "VISIBLE=YES"}, {false, "VISIBLE=NO"}};
  for (const Step& st : steps) {
    if (st.show) ASSERT_EQ(ShowSpreadsheet(), 0);
    else sheet()->close();  // by the user
    processEvents(20);
    ASSERT_EQ(writeListPackage(app().current->list, saved), 0);
    EXPECT_NE(e2e::readFile(std::filesystem::path(saved) / "sheet").find(st.line), std::string::npos) << st.line;
  }
  ASSERT_EQ(ShowSpreadsheet(), 0);
  ASSERT_EQ(writeListPackage(app().current->list, saved), 0);
  alerts().answers = {"Don't Save"};
  CloseCurrentList(fourCC("clos"));
  processEvents(20);
  ASSERT_EQ(DoAEOpenDocuments({saved}), 0);
  processEvents(30);
  ASSERT_NE(sheet(), nullptr);
  EXPECT_TRUE(sheet()->isVisible());
  EXPECT_EQ(sheet()->windowTitle(), "again Spreadsheet");
  EXPECT_EQ(column(0), (std::vector<std::string>{"Name", "ammonia", "methane", "water"}));
}

TEST_F(SheetWindows, TheListsUndoStateCarriesTheColumnTitles) {
  ASSERT_EQ(DoAEOpenDocuments({three}), 0);
  processEvents(30);
  ListEntry* e = app().current;
  e->list.docs().sheet.columnTitles = {{"Energy", "=ENERGY"}, {"Dipole", ""}};
  molecule::saveUndoList(e->list.record());
  molecule::ListChange(e->list.record(), "Undo Add Column");
  e->list.docs().sheet.columnTitles.push_back({"Extra", "=1"});
  ASSERT_EQ(molecule::UndoList(e->list.record()), 0);
  ASSERT_EQ(e->list.docs().sheet.columnTitles.size(), 2u);
  EXPECT_EQ(e->list.docs().sheet.columnTitles[0].name, "Energy");
  EXPECT_EQ(e->list.docs().sheet.columnTitles[0].rule, "=ENERGY");
  EXPECT_EQ(e->list.docs().sheet.columnTitles[1].name, "Dipole");
  // Every molecule stays in the list.
  EXPECT_EQ(e->list.count(), 3);
}

// The edit field at the top follows the selected cell; Commit applies it ("Undo Typing"),
// Cancel and Escape bring back the cell's text, and the sort button waits for a column title.
TEST_F(SheetWindows, TheEditFieldCommitsOrCancelsTheSelectedCell) {
  ListEntry* e = openThree({{"K", "=2"}}, {}, false);
  ASSERT_NE(e, nullptr);
  e->list.document(0)->ruleCells = {{"K", "=7"}};
  ASSERT_EQ(ShowSpreadsheet(), 0);
  processEvents(20);
  SheetWindow* w = sheet();
  auto click = [&](int row, int col) { clickCell(row, col); };
  EXPECT_FALSE(w->editField()->isEnabled());
  EXPECT_FALSE(w->sortButton()->isEnabled());
  click(1, 1);
  EXPECT_TRUE(w->editField()->isEnabled());
  EXPECT_EQ(w->editField()->text(), "=7");  // a data cell's own rule
  EXPECT_FALSE(w->sortButton()->isEnabled());
  click(0, 1);
  EXPECT_EQ(w->editField()->text(), "K");  // while values are shown, the title
  EXPECT_TRUE(w->sortButton()->isEnabled());
  click(0, 0);
  EXPECT_FALSE(w->editField()->isEnabled());  // the corner is no title

  // Typed and committed.
  click(2, 1);
  QTest::keyClicks(w->editField(), "=@ROW*10");
  EXPECT_TRUE(w->commitButton()->isEnabled());
  w->commitButton()->click();
  processEvents(20);
  EXPECT_EQ(column(1), (std::vector<std::string>{"K", "7.00000000", "20.0000000", "2.00000000"}));
  EXPECT_STREQ(e->list.record()->undoText, "Undo Typing");
  EXPECT_TRUE(w->editField()->text().isEmpty());
  EXPECT_FALSE(w->editField()->isEnabled());

  // Typed and taken back: the cell keeps its rule, the field shows it again.
  for (bool escape : {false, true}) {
    click(3, 1);
    w->editField()->setFocus();
    QTest::keyClicks(w->editField(), "=99");
    if (escape) QTest::keyClick(w->editField(), Qt::Key_Escape);
    else w->cancelButton()->click();
    processEvents(10);
    EXPECT_EQ(w->editField()->text().toStdString(), w->editText(3, 1)) << escape;
    EXPECT_EQ(w->cellText(3, 1), "2.00000000") << escape;
  }
  // A refused text stays in the field for the user to mend.
  click(0, 1);
  w->editField()->selectAll();
  QTest::keyClicks(w->editField(), "=3");
  EXPECT_FALSE(w->commitEditField());
  EXPECT_EQ(w->editField()->text(), "=3");
  EXPECT_EQ(e->list.docs().sheet.columnTitles[0].name, "K");
}

// Sorting by a column reorders the list itself (the rows are its molecules); the list's undo,
// the sheet's text, puts the molecules back in their order with their own rules.
TEST_F(SheetWindows, SortingAColumnReordersTheListAndUndoRestoresItsOrder) {
  ASSERT_EQ(DoAEOpenDocuments({three}), 0);
  processEvents(30);
  ListEntry* e = app().current;
  e->list.docs().sheet.columnTitles = {{"E", "=0"}, {"Note", ""}};
  e->list.document(0)->ruleCells = {{"E", "=3"}};
  e->list.document(1)->ruleCells = {{"E", "=10"}, {"Note", "=1"}};
  e->list.document(2)->ruleCells = {{"E", "=2.5"}};
  e->list.setCurrent(2);  // water
  ASSERT_EQ(ShowSpreadsheet(), 0);
  processEvents(20);
  auto names = [&] {
    std::vector<std::string> out;
    for (int i = 0; i < e->list.count(); ++i) out.push_back(moleculeName(e->list.molecule(i)));
    return out;
  };
  using Names = std::vector<std::string>;
  ASSERT_TRUE(sheet()->sortByColumn(1, 1));
  processEvents(20);
  EXPECT_EQ(names(), (Names{"water", "ammonia", "methane"}));
  EXPECT_EQ(column(0), (Names{"Name", "water", "ammonia", "methane"}));
  EXPECT_EQ(column(1), (Names{"E", "2.50000000", "3.00000000", "10.0000000"}));
  EXPECT_EQ(moleculeName(e->list.molecule(e->list.current())), "water");  // the current molecule stays
  EXPECT_EQ(e->list.record()->molecules[0], e->list.molecule(0));        // the model's list follows
  EXPECT_EQ(e->list.document(2)->ruleCells.size(), 2u);                  // methane's rules went with it
  EXPECT_STREQ(e->list.record()->undoText, "Undo Sort");

  // Descending from the contextual menu of the column title.
  QMenu* menu = sheet()->contextMenu(0, 1);
  ASSERT_NE(menu, nullptr);
  QMenu* sort = nullptr;
  for (QAction* a : menu->actions())
    if (a->text() == "Sort by column \"E\"") sort = a->menu();
  ASSERT_NE(sort, nullptr);
  sort->actions()[1]->trigger();
  delete menu;
  processEvents(20);
  EXPECT_EQ(names(), (Names{"methane", "ammonia", "water"}));

  ASSERT_EQ(molecule::UndoList(e->list.record()), 0);
  processEvents(20);
  EXPECT_EQ(names(), (Names{"water", "ammonia", "methane"}));
  EXPECT_EQ(column(1), (Names{"E", "2.50000000", "3.00000000", "10.0000000"}));
  EXPECT_STREQ(e->list.record()->undoText, "Redo Sort");
  ASSERT_EQ(molecule::UndoList(e->list.record()), 0);
  processEvents(20);
  EXPECT_EQ(names(), (Names{"methane", "ammonia", "water"}));
  // The list saved in its new order opens in it.
  const std::string kept = dir / "sorted.qlst";
  ASSERT_EQ(writeListPackage(e->list, kept), 0);
  EXPECT_NE(readText(kept + "/sheet").find("methane"), std::string::npos);
}

// The list's undo state is the sheet's text: custom rows with their own cell rules, molecules by
// handle. A molecule set aside comes back with the undo; a damaged text changes nothing.
TEST_F(SheetWindows, TheSheetsTextIsTheListsUndoState) {
  ListEntry* e = openThree({{"A", "=1"}, {"B", "=2"}}, {{"Totals", "=@SUM"}});
  ASSERT_NE(e, nullptr);
  // A custom row's own rule is kept beside its row rule.
  ASSERT_TRUE(sheet()->commitCell(4, 2, "=@AVG"));
  processEvents(20);
  EXPECT_EQ(sheet()->cellText(4, 1), "3.00000000");
  EXPECT_EQ(sheet()->cellText(4, 2), "2.00000000");
  ASSERT_EQ(e->list.docs().sheet.calcLabelCells.size(), 1u);
  ASSERT_EQ(e->list.docs().sheet.calcLabelCells[0].size(), 1u);
  EXPECT_EQ(e->list.docs().sheet.calcLabelCells[0][0].rule, "=@AVG");
  const std::string text = SheetUndoText(e);
  // 3 molecules, 5 rows and 3 columns; the custom row: height, 0, 00000000, legend, rule, cells.
  EXPECT_EQ(text.substr(0, 2), "3~");
  EXPECT_NE(text.find("\n5~3~\n"), std::string::npos);
  EXPECT_NE(text.find("~0~00000000~Totals~=@SUM~~=@AVG~\n"), std::string::npos);

  // Out of the list and back by the undo.
  molecule::saveUndoList(e->list.record());
  MoleculeRecord* methane = e->list.molecule(1);
  e->list.setAside(1);
  molecule::ListChange(e->list.record(), "Undo Delete Molecule");
  processEvents(20);
  EXPECT_EQ(column(0), (std::vector<std::string>{"Name", "ammonia", "water", "Totals"}));
  ASSERT_EQ(molecule::UndoList(e->list.record()), 0);
  processEvents(20);
  EXPECT_EQ(column(0), (std::vector<std::string>{"Name", "ammonia", "methane", "water", "Totals"}));
  EXPECT_EQ(e->list.molecule(1), methane);
  EXPECT_EQ(sheet()->cellText(4, 2), "2.00000000");
  ASSERT_EQ(molecule::UndoList(e->list.record()), 0);  // redo
  processEvents(20);
  EXPECT_EQ(e->list.count(), 2);
  EXPECT_EQ(e->list.asideCount(), 1);

  const auto columns = e->list.docs().sheet.columnTitles.size();
  for (const char* damaged : {"", "garbage", "2~ffffff~\n4~3~\n", "2~1~\nx~3~\n22~~~\n"}) {
    EXPECT_FALSE(ReadSheetUndoText(e, damaged)) << damaged;
    EXPECT_EQ(e->list.count(), 2) << damaged;
    EXPECT_EQ(e->list.docs().sheet.columnTitles.size(), columns) << damaged;
  }
}

// A custom row's own rule is saved with the list and comes back beside its row rule.
TEST_F(SheetWindows, ACustomRowsOwnRuleIsSavedWithTheList) {
  ListEntry* e = openThree({{"A", "=@ROW"}, {"B", "=2*@ROW"}}, {{"Totals", "=@SUM"}, {"Top", "=@MAX"}});
  ASSERT_NE(e, nullptr);
  ASSERT_TRUE(sheet()->commitCell(4, 1, "=@AVG"));
  ASSERT_TRUE(sheet()->commitCell(5, 2, "=@MIN"));
  processEvents(20);
  const std::vector<std::string> totals{"Totals", "2.00000000", "12.0000000"},
      top{"Top", "3.00000000", "2.00000000"};
  auto row = [&](int r) {
    return std::vector<std::string>{sheet()->cellText(r, 0), sheet()->cellText(r, 1),
                                    sheet()->cellText(r, 2)};
  };
  ASSERT_EQ(row(4), totals);
  ASSERT_EQ(row(5), top);
  const std::string saved = dir / "rules.qlst";
  ASSERT_EQ(writeListPackage(e->list, saved), 0);
  EXPECT_NE(e2e::readFile(std::filesystem::path(saved) / "sheet")
                .find("BEGIN_CALC_RULES\nROW 1\n\"\"A\"=@AVG\"\nROW 2\n\"\"B\"=@MIN\"\nEND_CALC_RULES\n"),
            std::string::npos);
  alerts().answers = {"Don't Save"};
  CloseCurrentList(fourCC("clos"));
  processEvents(20);
  ASSERT_EQ(DoAEOpenDocuments({saved}), 0);
  processEvents(30);
  ASSERT_EQ(ShowSpreadsheet(), 0);
  processEvents(20);
  EXPECT_EQ(row(4), totals);
  EXPECT_EQ(row(5), top);
  EXPECT_EQ(sheet()->editText(4, 1), "=@AVG");
}

// The pointer's cursor: the I-beam over the edit field only while it takes typing, the column
// resize cursor over a title's border, the arrow elsewhere and once the pointer left the grid;
// a grid remade or resized under a still pointer asks again.
TEST_F(SheetWindows, TheCursorFollowsTheEditFieldAndTheTitlesBorders) {
  ListEntry* e = openThree({{"A", "=1"}, {"B", "=2"}});
  ASSERT_NE(e, nullptr);
  SheetWindow* w = sheet();
  EXPECT_EQ(w->editField()->cursor().shape(), Qt::ArrowCursor);
  clickCell(1, 1);
  EXPECT_TRUE(w->editField()->isEnabled());
  EXPECT_EQ(w->editField()->cursor().shape(), Qt::IBeamCursor);
  w->editField()->setText("=5");
  ASSERT_TRUE(w->commitEditField());
  EXPECT_EQ(w->editField()->cursor().shape(), Qt::ArrowCursor);

  QWidget* vp = w->view()->viewport();
  const int border =
      appcore::LWColWidth(w->view()->grid(), 0) + appcore::LWColWidth(w->view()->grid(), 1) - 1;
  auto move = [&](QPoint at) {
    vp = w->view()->viewport();  // the grid is remade below
    QMouseEvent ev(QEvent::MouseMove, QPointF(at), vp->mapToGlobal(QPointF(at)), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(vp, &ev);
  };
  const struct {
    QPoint at;
    int cursor;
  } places[] = {{{border, 10}, appcore::kLWColResizeCursor},
                {{border - 20, 10}, 0},
                {{border, 30}, 0},
                {{border + 1, 10}, appcore::kLWColResizeCursor},
                {{border + 2, 10}, 0}};
  for (const auto& p : places) {
    move(p.at);
    EXPECT_EQ(w->view()->cursorId(), p.cursor) << p.at.x() << "," << p.at.y();
  }
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(vp, &leave);
  EXPECT_EQ(w->view()->cursorId(), 0);

  // The pointer held still on the border while a column is added (a new grid), then the window
  // grows away from a pointer left outside it.
  QCursor::setPos(vp->mapToGlobal(QPoint(border, 10)));
  processEvents(10);
  if (vp->mapFromGlobal(QCursor::pos()) != QPoint(border, 10))
    GTEST_SKIP() << "the display does not move the pointer";
  e->list.docs().sheet.columnTitles.push_back({"C", "=3"});
  w->rebuild();
  processEvents(20);
  EXPECT_EQ(w->view()->cursorId(), appcore::kLWColResizeCursor);
  QCursor::setPos(w->mapToGlobal(QPoint(-50, -50)));
  processEvents(10);
  move(QPoint(border, 10));
  w->resize(w->width() + 40, w->height() + 20);
  processEvents(20);
  EXPECT_EQ(w->view()->cursorId(), 0);
}

// Name cells: the show box selects the molecule, or shows and hides it while the list shows
// several (never the last one shown); the icon tells a read-only molecule.
TEST_F(SheetWindows, NameCellsShowBoxesAndIcons) {
  ASSERT_EQ(DoAEOpenDocuments({three}), 0);
  processEvents(30);
  ListEntry* e = app().current;
  e->list.document(2)->readOnly = true;
  ASSERT_EQ(ShowSpreadsheet(), 0);
  processEvents(20);
  SheetWindow* w = sheet();
  EXPECT_EQ(w->nameCellIcon(1), 206);
  EXPECT_EQ(w->nameCellIcon(3), 207);
  EXPECT_EQ(w->nameCellIcon(0), 0);
  // One molecule shown: a click in row 2's box makes methane current.
  QWidget* vp = w->view()->viewport();
  const QPoint box(8, 20 * 2 + 10);
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(box), vp->mapToGlobal(QPointF(box)), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(vp, &press);
  processEvents(10);
  EXPECT_EQ(e->list.current(), 1);
  EXPECT_FALSE(w->view()->grid()->options & appcore::kLWEditing);

  // Several shown: boxes hide and show, the last one shown stays.
  e->list.setMultiple(true);
  ASSERT_TRUE(w->clickShowBox(1));
  ASSERT_TRUE(w->clickShowBox(2));
  EXPECT_FALSE(e->list.molecule(0)->multipleShown);
  EXPECT_FALSE(e->list.molecule(1)->multipleShown);
  EXPECT_EQ(e->list.current(), 2);  // the current one went: a shown one takes its place
  EXPECT_FALSE(w->clickShowBox(3));
  EXPECT_TRUE(e->list.molecule(2)->multipleShown);
  ASSERT_TRUE(w->clickShowBox(1));
  EXPECT_TRUE(e->list.molecule(0)->multipleShown);
  // A read-only molecule's name cannot be edited from the field.
  w->editField()->setText("x");
  appcore::LWSelectAndMakeCellVisible(w->view()->grid(), appcore::LWMakeCell(3, 0));
  w->cancelEditField();
  EXPECT_FALSE(w->editField()->isEnabled());
}

// Ready-made columns and rows from the contextual menu and the add-items dialog, each undoable.
TEST_F(SheetWindows, ReadyMadeItemsAddColumnsAndRows) {
  ListEntry* e = openThree({{"K", "=1"}});
  ASSERT_NE(e, nullptr);
  auto texts = [](QMenu* menu) {
    std::vector<std::string> out;
    for (QAction* a : menu->actions())
      if (!a->isSeparator()) out.push_back(a->text().toStdString() + (a->isEnabled() ? "" : " (off)"));
    return out;
  };
  auto submenu = [](QMenu* menu, const char* title) -> QMenu* {
    for (QAction* a : menu->actions())
      if (a->text() == title) return a->menu();
    return nullptr;
  };
  QMenu* menu = sheet()->contextMenu(3, 0);
  ASSERT_NE(submenu(menu, "Add Row"), nullptr);
  EXPECT_EQ(texts(submenu(menu, "Add Row")), (std::vector<std::string>{"Totals", "Averages"}));
  delete menu;
  app().aux.sheets.units.setEnergy(2);
  menu = sheet()->contextMenu(3, 1);
  QMenu* cols = submenu(menu, "Add Column");
  ASSERT_NE(cols, nullptr);
  const std::vector<std::string> items = texts(cols);
  ASSERT_EQ(items.size(), 11u);
  EXPECT_EQ(items[0], "E (kJ/mol)");
  EXPECT_EQ(items[2], "rel. E (to water)");
  EXPECT_EQ(items[9], "Molecular Weight (amu) ");
  delete menu;
  menu = sheet()->contextMenu(0, 1);  // the header row: row 1's molecule
  EXPECT_EQ(texts(submenu(menu, "Add Column"))[3], "rel. E aq (to ammonia)");
  delete menu;
  EXPECT_EQ(sheet()->addReadyItem(2, 3), 2);
  processEvents(20);
  EXPECT_STREQ(e->list.record()->undoText, "Undo Add Column");
  ASSERT_EQ(e->list.docs().sheet.columnTitles.size(), 2u);
  EXPECT_EQ(e->list.docs().sheet.columnTitles[1].name, "rel. E (kJ/mol)");
  EXPECT_NE(e->list.docs().sheet.columnTitles[1].rule.find("water"), std::string::npos);
  EXPECT_EQ(sheet()->addReadyItem(11, 1), 4);
  processEvents(20);
  EXPECT_STREQ(e->list.record()->undoText, "Undo Add Row");
  EXPECT_EQ(sheet()->cellText(4, 0), "Totals");
  menu = sheet()->contextMenu(4, 1);  // a custom row: no molecule to refer to
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(texts(submenu(menu, "Add Column"))[2], "rel. E (off)");
  delete menu;
  ASSERT_EQ(molecule::UndoList(e->list.record()), 0);
  processEvents(20);
  EXPECT_EQ(sheet()->rows(), 4);
  EXPECT_EQ(sheet()->columns(), 3);

  // The add button's dialog: its entries dragged onto the sheet, in the units chosen there.
  sheet()->addButton()->click();
  processEvents(10);
  ReadyItemsDialog* d = readyItemsDialog();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->windowTitle(), "Add Column");
  ASSERT_EQ(d->items()->count(), 13);
  d->energyUnits()->setCurrentIndex(3);
  d->lengthUnits()->setCurrentIndex(1);
  EXPECT_EQ(app().aux.sheets.units.energy, 3);
  QModelIndexList chosen{d->items()->model()->index(5, 0), d->items()->model()->index(8, 0)};
  std::unique_ptr<QMimeData> data(d->items()->model()->mimeData(chosen));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->data(sheet::kMimeReadyItems).toStdString(), "5~8~");
  appcore::LWSelectAndMakeCellVisible(sheet()->view()->grid(), appcore::LWMakeCell(2, 1));
  QWidget* vp = sheet()->view()->viewport();
  QDragEnterEvent enter(QPoint(60, 30), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(vp, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(60, 30), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(vp, &drop);
  processEvents(20);
  ASSERT_EQ(e->list.docs().sheet.columnTitles.size(), 4u);
  EXPECT_EQ(e->list.docs().sheet.columnTitles[2].name, "E HOMO (eV)");
  EXPECT_EQ(e->list.docs().sheet.columnTitles[2].rule, "=@homo*@hart2ev");
  EXPECT_EQ(e->list.docs().sheet.columnTitles[3].name, "CPK Volume (nm\u00B3)");
  EXPECT_EQ(e->list.docs().sheet.columnTitles[3].rule, "=@cpkvolume*0.001");
  EXPECT_STREQ(e->list.record()->undoText, "Undo Drag");
  app().aux.sheets.units.setEnergy(2);
  app().aux.sheets.units.setLength(0);
  d->close();
}

// Each ready-made column dropped onto the sheet remakes its grid: the next drag finds a drop
// highlight in the new grid, not in the one the first drop replaced.
TEST_F(SheetWindows, ReadyMadeColumnsDraggedOneAfterAnother) {
  ListEntry* e = openThree({{"K", "=1"}});
  ASSERT_NE(e, nullptr);
  sheet()->addButton()->click();
  processEvents(10);
  ReadyItemsDialog* d = readyItemsDialog();
  ASSERT_NE(d, nullptr);
  d->energyUnits()->setCurrentIndex(3);
  d->lengthUnits()->setCurrentIndex(1);
  const std::string added[] = {"E HOMO (eV)", "CPK Volume (nm\u00B3)"};
  const int items[] = {5, 8};
  for (int k = 0; k < 2; ++k) {
    std::unique_ptr<QMimeData> data(d->items()->model()->mimeData({d->items()->model()->index(items[k], 0)}));
    ASSERT_NE(data, nullptr);
    QWidget* vp = sheet()->view()->viewport();
    QDragEnterEvent enter(QPoint(60, 30), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &enter);
    ASSERT_TRUE(enter.isAccepted()) << k;
    EXPECT_TRUE(sheet()->dropHighlighted()) << k;
    // The highlight is a frame of the grid now shown.
    const QList<QFrame*> frames = vp->findChildren<QFrame*>(Qt::FindDirectChildrenOnly);
    EXPECT_TRUE(std::any_of(frames.begin(), frames.end(), [](QFrame* f) { return !f->isHidden(); })) << k;
    QDropEvent drop(QPointF(60, 30), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &drop);
    processEvents(20);
    EXPECT_FALSE(sheet()->dropHighlighted()) << k;
    ASSERT_EQ(e->list.docs().sheet.columnTitles.size(), 2u + static_cast<size_t>(k)) << k;
    EXPECT_EQ(e->list.docs().sheet.columnTitles.back().name, added[k]);
  }
  app().aux.sheets.units.setEnergy(2);
  app().aux.sheets.units.setLength(0);
  d->close();
}

namespace {

// Header cells selected as a click and command-clicks do it.
void selectHeaders(SheetWindow* w, const std::vector<std::pair<int, int>>& cells) {
  appcore::LWHandle lw = w->view()->grid();
  appcore::LWDeselectAll(lw);
  bool first = true;
  for (auto [row, col] : cells) {
    appcore::LWEvent ev;
    ev.modifiers = first ? 0u : static_cast<uint32_t>(appcore::kLWCmdKey);
    if (first) appcore::LWSelectAndMakeCellVisible(lw, appcore::LWMakeCell(row, col));
    else appcore::LWHandleCmdSelection(lw, appcore::LWMakeCell(row, col), ev);
    first = false;
  }
}

std::vector<std::string> namesOf(ListEntry* e) {
  std::vector<std::string> out;
  for (int i = 0; i < e->list.count(); ++i) out.push_back(moleculeName(e->list.molecule(i)));
  return out;
}

}  // namespace

// Copied columns go into another list's sheet with their rules, in order; copied rows become
// clones in the other list. Each paste is undone as one step.
TEST_F(SheetWindows, CopiedColumnsAndRowsPasteIntoAnotherList) {
  ASSERT_EQ(DoAEOpenDocuments({three}), 0);
  processEvents(30);
  ListEntry* first = app().current;
  first->list.docs().sheet.columnTitles = {{"A", "=@ROW"}, {"Skip", "=0"}, {"Twice", "=2*A"}};
  ASSERT_EQ(ShowSpreadsheet(), 0);
  processEvents(20);
  SheetWindow* from = sheet();
  selectHeaders(from, {{0, 3}, {0, 1}});
  EXPECT_EQ(from->selectedHeaders(false), (std::vector<int>{1, 3}));
  ASSERT_TRUE(from->copySelection());
  // Other programs get the columns as a table with their header.
  const QString table = QGuiApplication::clipboard()->mimeData()->text();
  EXPECT_TRUE(table.startsWith("Name\tA\tTwice\nammonia\t1.00000000\t2.00000000\n")) << table.toStdString();

  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(30);
  ListEntry* second = app().current;
  ASSERT_NE(second, first);
  ASSERT_EQ(ShowSpreadsheet(), 0);
  processEvents(20);
  SheetWindow* to = sheet();
  ASSERT_NE(to, from);
  EXPECT_EQ(to->pasteClipboard(), 2);
  processEvents(20);
  ASSERT_EQ(second->list.docs().sheet.columnTitles.size(), 2u);
  EXPECT_EQ(second->list.docs().sheet.columnTitles[0].name, "A");
  EXPECT_EQ(second->list.docs().sheet.columnTitles[1].rule, "=2*A");
  EXPECT_EQ(to->cellText(1, 2), "2.00000000");
  EXPECT_STREQ(second->list.record()->undoText, "Undo Paste");

  // Rows: clones of ammonia and water, under names the list does not have.
  selectHeaders(from, {{1, 0}, {3, 0}});
  ASSERT_TRUE(from->copySelection());
  EXPECT_EQ(to->pasteClipboard(), 2);
  processEvents(20);
  ASSERT_EQ(second->list.count(), 3);
  EXPECT_EQ(namesOf(second)[1], "ammonia");
  EXPECT_NE(namesOf(second)[2], "water");
  EXPECT_NE(second->list.molecule(1), first->list.molecule(0));
  EXPECT_EQ(atomCount(second->list.molecule(1)), atomCount(first->list.molecule(0)));
  EXPECT_EQ(first->list.count(), 3);  // the source keeps its molecules
  ASSERT_EQ(molecule::UndoList(second->list.record()), 0);
  processEvents(20);
  EXPECT_EQ(second->list.count(), 1);
  EXPECT_EQ(to->rows(), 2);

  // A handle that names no live molecule is skipped; a plain text waits in the edit field.
  auto* data = new QMimeData;
  data->setData("application/x-qv-sheet-rows", "ffffff~");
  data->setText("=42");
  QGuiApplication::clipboard()->setMimeData(data);
  appcore::LWSelectAndMakeCellVisible(to->view()->grid(), appcore::LWMakeCell(1, 1));
  to->cancelEditField();
  EXPECT_EQ(to->pasteClipboard(), 0);
  EXPECT_EQ(to->editField()->text(), "=42");
  EXPECT_EQ(second->list.count(), 1);
}

// Cut and clear: own rules fall back to the column's, selected columns, custom rows and
// molecules go, and one undo ("Undo Cut") brings everything back.
TEST_F(SheetWindows, CutAndClearTakeTheSelection) {
  ListEntry* e = openThree({{"A", "=1"}, {"B", "=2"}}, {{"Totals", "=@SUM"}}, false);
  ASSERT_NE(e, nullptr);
  e->list.document(1)->ruleCells = {{"A", "=5"}};
  ASSERT_EQ(ShowSpreadsheet(), 0);
  processEvents(20);
  selectHeaders(sheet(), {{2, 1}});
  ASSERT_TRUE(sheet()->cutClear(false));
  processEvents(20);
  EXPECT_EQ(sheet()->cellText(2, 1), "1.00000000");
  EXPECT_TRUE(e->list.document(1)->ruleCells.empty());
  EXPECT_STREQ(e->list.record()->undoText, "Undo Cut");

  selectHeaders(sheet(), {{0, 2}, {3, 0}, {4, 0}});
  ASSERT_TRUE(sheet()->cutClear(true));
  processEvents(20);
  EXPECT_EQ(namesOf(e), (std::vector<std::string>{"ammonia", "methane"}));
  EXPECT_EQ(sheet()->columns(), 2);
  EXPECT_EQ(sheet()->rows(), 3);
  const QMimeData* copied = QGuiApplication::clipboard()->mimeData();
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->data(sheet::kMimeColumns).toStdString(), "B~=2~");
  ASSERT_EQ(molecule::UndoList(e->list.record()), 0);
  processEvents(20);
  EXPECT_EQ(namesOf(e), (std::vector<std::string>{"ammonia", "methane", "water"}));
  EXPECT_EQ(column(0), (std::vector<std::string>{"Name", "ammonia", "methane", "water", "Totals"}));
  EXPECT_EQ(sheet()->cellText(0, 2), "B");
  // Every molecule selected: the molecules stay, the rest goes.
  selectHeaders(sheet(), {{1, 0}, {2, 0}, {3, 0}, {0, 1}});
  ASSERT_TRUE(sheet()->cutClear(false));
  processEvents(20);
  EXPECT_EQ(e->list.count(), 3);
  EXPECT_EQ(sheet()->cellText(0, 1), "B");
}

// Delete Molecule takes the selected rows' molecules out of the list and its undo brings them
// back; it needs a selection that leaves a writable molecule.
TEST_F(SheetWindows, DeleteMoleculeTakesTheSelectedRows) {
  ListEntry* e = openThree({{"N", "=@ROW"}});
  ASSERT_NE(e, nullptr);
  EXPECT_FALSE(enabled("Dmol"));
  selectHeaders(sheet(), {{1, 0}, {2, 0}, {3, 0}});
  EXPECT_FALSE(enabled("Dmol"));  // every writable molecule
  selectHeaders(sheet(), {{1, 0}, {0, 1}});
  EXPECT_TRUE(enabled("Dmol"));
  app().mainWindow->updateCommands(true);
  EXPECT_EQ(app().mainWindow->action(fourCC("Dmol"))->text(), "Delete Molecule");
  selectHeaders(sheet(), {{3, 0}, {1, 0}, {2, 1}});
  EXPECT_TRUE(enabled("Dmol"));
  app().mainWindow->updateCommands(true);
  EXPECT_EQ(app().mainWindow->action(fourCC("Dmol"))->text(), "Delete Molecules");
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Dmol")), 0);
  processEvents(20);
  EXPECT_EQ(namesOf(e), (std::vector<std::string>{"methane"}));
  EXPECT_EQ(column(0), (std::vector<std::string>{"Name", "methane"}));
  EXPECT_EQ(column(1), (std::vector<std::string>{"N", "1.00000000"}));
  EXPECT_STREQ(e->list.record()->undoText, "Undo Delete Molecules");
  ASSERT_EQ(molecule::UndoList(e->list.record()), 0);
  processEvents(20);
  EXPECT_EQ(namesOf(e), (std::vector<std::string>{"ammonia", "methane", "water"}));
  // A read-only molecule stays; the writable ones cannot all go.
  e->list.document(0)->readOnly = true;
  processEvents(20);
  selectHeaders(sheet(), {{1, 0}, {2, 0}});
  EXPECT_EQ(sheet()->deletableRows(), 1);
  ASSERT_TRUE(sheet()->deleteSelectedMolecules());
  processEvents(20);
  EXPECT_EQ(namesOf(e), (std::vector<std::string>{"ammonia", "water"}));
  EXPECT_STREQ(e->list.record()->undoText, "Undo Delete Molecule");
  selectHeaders(sheet(), {{2, 0}});
  EXPECT_EQ(sheet()->deletableRows(), 0);
}

// Dragged rows and columns move within their sheet ("Undo Drag") and are copied onto another.
TEST_F(SheetWindows, DraggedRowsAndColumnsMoveWithinASheetAndCopyOntoAnother) {
  ListEntry* e = openThree({{"A", "=1"}, {"B", "=2"}, {"C", "=3"}});
  ASSERT_NE(e, nullptr);
  SheetWindow* w = sheet();
  auto cellPoint = [](int row, int col) { return QPoint(110 * col + 60, 20 * row + 10); };
  // Rows 1 and 3 dropped on the header row go to the top, in their order.
  selectHeaders(w, {{1, 0}, {3, 0}});
  w->armDrag(1, 0);
  std::unique_ptr<QMimeData> rows(w->selectionData());
  ASSERT_TRUE(w->dropData(rows.get(), cellPoint(0, 0), true, false));
  processEvents(20);
  EXPECT_EQ(namesOf(e), (std::vector<std::string>{"ammonia", "water", "methane"}));
  EXPECT_STREQ(e->list.record()->undoText, "Undo Drag");
  // Dropped where they started: nothing moves.
  selectHeaders(w, {{2, 0}});
  w->armDrag(2, 0);
  rows.reset(w->selectionData());
  EXPECT_FALSE(w->dropData(rows.get(), cellPoint(2, 0), true, false));
  ASSERT_EQ(molecule::UndoList(e->list.record()), 0);
  processEvents(20);
  EXPECT_EQ(namesOf(e), (std::vector<std::string>{"ammonia", "methane", "water"}));

  // Column 3 dropped on column 1 lands before it.
  selectHeaders(w, {{0, 3}});
  w->armDrag(0, 3);
  std::unique_ptr<QMimeData> columns(w->selectionData());
  ASSERT_TRUE(w->dropData(columns.get(), cellPoint(0, 1), true, false));
  processEvents(20);
  EXPECT_EQ(sheet()->cellText(0, 1), "C");
  EXPECT_EQ(e->list.docs().sheet.columnTitles[1].name, "A");

  // Onto another list's sheet, through the drop event: the columns are copied.
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(30);
  ListEntry* other = app().current;
  ASSERT_EQ(ShowSpreadsheet(), 0);
  processEvents(20);
  QWidget* vp = sheet()->view()->viewport();
  QDragEnterEvent enter(cellPoint(1, 1), Qt::CopyAction, columns.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(vp, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(cellPoint(1, 1)), Qt::CopyAction, columns.get(), Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(vp, &drop);
  processEvents(20);
  ASSERT_EQ(other->list.docs().sheet.columnTitles.size(), 1u);
  EXPECT_EQ(other->list.docs().sheet.columnTitles[0].rule, "=3");
  EXPECT_STREQ(other->list.record()->undoText, "Undo Drag");

  // A column definition from the status bar or a pane (its text ends with a NUL) adds its column
  // once; a title the sheet has already is refused.
  for (int attempt = 0; attempt < 2; ++attempt) {
    QMimeData definition;
    definition.setData(sheet::kMimeColumnDefinition, QByteArray("\"Twice C\"=2*C", 14));
    ASSERT_EQ(sheet::kMimeColumnDefinition, std::string(StatusBar::kFormulaMime));
    EXPECT_EQ(sheet()->dropData(&definition, cellPoint(1, 1), false, false), attempt == 0) << attempt;
    processEvents(20);
  }
  ASSERT_EQ(other->list.docs().sheet.columnTitles.size(), 2u);
  EXPECT_EQ(other->list.docs().sheet.columnTitles[1].name, "Twice C");
  EXPECT_EQ(sheet()->cellText(1, 2), "6.00000000");
}

// A drag from another sheet or a pane is taken on entering only when its first item would add
// something: a column the sheet lacks, a molecule that still lives.
TEST_F(SheetWindows, ADragEnteringFromElsewhereIsTakenOnlyWhenItAddsSomething) {
  ASSERT_EQ(DoAEOpenDocuments({three}), 0);
  processEvents(30);
  app().current->list.docs().sheet.columnTitles = {{"A", "=1"}, {"B", "=2"}};
  ASSERT_EQ(ShowSpreadsheet(), 0);
  processEvents(20);
  SheetWindow* from = sheet();
  selectHeaders(from, {{0, 1}});
  std::unique_ptr<QMimeData> columnA(from->selectionData());
  selectHeaders(from, {{0, 2}});
  std::unique_ptr<QMimeData> columnB(from->selectionData());
  selectHeaders(from, {{1, 0}});
  std::unique_ptr<QMimeData> row(from->selectionData());
  QMimeData gone;
  gone.setData(sheet::kMimeRows, QByteArray("7fffffff~"));
  QMimeData takenDefinition, newDefinition;
  takenDefinition.setData(sheet::kMimeColumnDefinition, QByteArray("\"a\"=@ROW", 9));
  newDefinition.setData(sheet::kMimeColumnDefinition, QByteArray("\"Length(C1)\"=@LENGTH(C1)", 25));

  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(30);
  app().current->list.docs().sheet.columnTitles = {{"A", "=5"}};
  ASSERT_EQ(ShowSpreadsheet(), 0);
  processEvents(20);
  ASSERT_NE(sheet(), from);
  QWidget* vp = sheet()->view()->viewport();
  const struct {
    const char* what;
    const QMimeData* data;
    bool taken;
  } cases[] = {{"a column it has", columnA.get(), false},
               {"a column it lacks", columnB.get(), true},
               {"a molecule that lives", row.get(), true},
               {"a molecule that is gone", &gone, false},
               {"a definition of a title it has", &takenDefinition, false},
               {"a definition of a new title", &newDefinition, true}};
  for (const auto& c : cases) {
    QDragEnterEvent enter(QPoint(60, 30), Qt::CopyAction, c.data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(vp, &enter);
    EXPECT_EQ(enter.isAccepted(), c.taken) << c.what;
    EXPECT_EQ(sheet()->dropHighlighted(), c.taken) << c.what;
    QDragLeaveEvent leave;
    QApplication::sendEvent(vp, &leave);
    EXPECT_FALSE(sheet()->dropHighlighted()) << c.what;
  }
  // Within its own sheet a drag is always taken.
  EXPECT_TRUE(from->acceptsDrag(columnA.get(), true));
  EXPECT_FALSE(sheet()->acceptsDrag(columnA.get(), false));
}

// 'Rgrs' opens the regression palette on the list's sheet; the regression stays with the sheet
// as its window remakes it, and goes with the undo.
TEST_F(SheetWindows, TheRegressionCommandOpensThePaletteOnTheSheet) {
  ASSERT_EQ(DoAEOpenDocuments({three}), 0);
  processEvents(30);
  ListEntry* e = app().current;
  e->list.docs().sheet.columnTitles = {{"x", "=@ROW"}, {"y", "=2*x+1"}, {"z", "=x*x"}};
  EXPECT_TRUE(enabled("Rgrs"));
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Rgrs")), 0);
  processEvents(20);
  spreadsheet::RegressionPalette* p = regressionPaletteWindow();
  ASSERT_NE(p, nullptr);
  ASSERT_NE(sheet(), nullptr);
  EXPECT_EQ(p->sheet(), sheet()->model());
  molecule::saveUndoList(e->list.record());
  molecule::ListChange(e->list.record(), "Undo Regression");
  p->dependentPopup()->setCurrentIndex(1);  // y
  p->usingTable()->item(0)->setCheckState(Qt::Checked);
  processEvents(20);
  EXPECT_EQ(p->equationText()->text(), "Fit1(y) = 1 + 2(x)");
  // The window made its sheet again; the palette follows it and the fit is still there.
  EXPECT_EQ(p->sheet(), sheet()->model());
  ASSERT_NE(sheet()->model()->regression(), nullptr);
  EXPECT_EQ(sheet()->cellText(0, 4), "FitVals(Fit1)");
  EXPECT_EQ(sheet()->cellText(2, 4), "5.00000000");
  // The plot box adds the plot of fitted against observed values, which the view draws with the
  // sheet's numbers.
  const QImage before = app().mainWindow->view()->grabFramebuffer();
  p->plotBox()->click();
  processEvents(10);
  plot::NPlot* made = plot::PlotFindXAxisByName(e->list.record(), "y");
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(app().mainWindow->view()->view()->displayFlags & qv::viewer::kDisplayPlots);
  const QImage after = app().mainWindow->view()->grabFramebuffer();
  EXPECT_FALSE(made->dirty);
  ASSERT_EQ(made->curveCount, 1);
  const plot::PlotVector& x = made->xAxis->data;
  const plot::PlotVector& fitted = made->curves[0]->axis->data;
  ASSERT_EQ(x.count, 3);
  ASSERT_EQ(fitted.count, 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_DOUBLE_EQ(x.values[i], 2 * (i + 1) + 1);
    EXPECT_NEAR(fitted.values[i], 2 * (i + 1) + 1, 1e-9);
  }
  EXPECT_NE(before, after);
  // Points and their least-squares line, which follow the sheet when its values change.
  EXPECT_EQ(made->curves[0]->fitKind, plot::kFitLinear);
  EXPECT_EQ(plot::PlotCurveLine(made, made->curves[0]).size(), 1u);
  for (documents::SheetCell& c : e->list.docs().sheet.columnTitles)
    if (c.name == "y") c.rule = "=3*x+1";
  RefreshSheetWindows();
  processEvents(20);
  app().mainWindow->view()->grabFramebuffer();
  EXPECT_FALSE(made->dirty);
  ASSERT_EQ(made->xAxis->data.count, 3);
  for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(made->xAxis->data.values[i], 3 * (i + 1) + 1) << i;
  p->plotBox()->click();
  processEvents(10);
  EXPECT_EQ(plot::PlotFindXAxisByName(e->list.record(), "y"), nullptr);
  ASSERT_EQ(molecule::UndoList(e->list.record()), 0);
  processEvents(20);
  EXPECT_EQ(sheet()->model()->regression(), nullptr);
  EXPECT_EQ(sheet()->columns(), 4);
  p->close();
}

// The plot of fitted against observed values is one plot: choosing it again, or changing the
// regression under it, updates that plot instead of adding another over it.
TEST_F(SheetWindows, TheFittedAgainstObservedPlotIsNeverStacked) {
  ASSERT_EQ(DoAEOpenDocuments({three}), 0);
  processEvents(30);
  ListEntry* e = app().current;
  e->list.docs().sheet.columnTitles = {{"x", "=@ROW"}, {"y", "=2*x+1"}, {"z", "=x*x"}};
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Rgrs")), 0);
  processEvents(20);
  spreadsheet::RegressionPalette* p = regressionPaletteWindow();
  ASSERT_NE(p, nullptr);
  MoleculeList* list = e->list.record();
  p->dependentPopup()->setCurrentIndex(1);  // y
  p->usingTable()->item(0)->setCheckState(Qt::Checked);
  processEvents(20);
  p->plotBox()->click();
  processEvents(10);
  ASSERT_EQ(list->plotCount, 1);
  auto onePlotOf = [&](const char* observed) {
    EXPECT_EQ(list->plotCount, 1);
    if (list->plotCount != 1) return;
    EXPECT_STREQ(plot::PlotVectorName(&list->plots[0]->xAxis->data), observed);
    ASSERT_EQ(list->plots[0]->curveCount, 1);
    EXPECT_STREQ(plot::PlotVectorName(&list->plots[0]->curves[0]->axis->data),
                 sheet()->model()->regression()->fittedTitle().c_str());
    EXPECT_TRUE(p->plotBox()->isChecked());
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    const char* observed;
  };
  const Step steps[] = {
      {"another independent column", [&] { p->usingTable()->item(2)->setCheckState(Qt::Checked); }, "y"},
      {"another dependent column", [&] { p->dependentPopup()->setCurrentIndex(2); }, "z"},
      {"the box turned off and on", [&] { p->plotBox()->click(); processEvents(10); p->plotBox()->click(); }, "z"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.act();
    processEvents(20);
    app().mainWindow->view()->grabFramebuffer();
    onePlotOf(step.observed);
  }
  p->plotBox()->click();
  processEvents(10);
  EXPECT_EQ(list->plotCount, 0);
  p->close();
}

TEST_F(SheetWindows, ThePlotCommandAddsAPlotOfTheSheetsColumnsToTheList) {
  ASSERT_EQ(DoAEOpenDocuments({three}), 0);
  processEvents(30);
  ListEntry* e = app().current;
  e->list.docs().sheet.columnTitles = {{"Energy", "=ENERGY"}};
  EXPECT_FALSE(enabled("Plot"));  // one data column: nothing to plot it against
  e->list.docs().sheet.columnTitles.push_back({"Dipole", ""});
  ASSERT_TRUE(enabled("Plot"));
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Plot")), 0);
  processEvents(20);
  PlotAddDialog* d = PlotAddDialogOpen();
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->xAxisPopup()->count(), 3);
  EXPECT_EQ(d->xAxisPopup()->currentText(), "Molecule");
  PlotYAxisDBTable* t = d->table();
  ASSERT_GE(t->rowOf("Dipole"), 0);
  t->model()->setData(t->model()->index(t->rowOf("Dipole"), kPlotYCheck), Qt::Checked, Qt::CheckStateRole);
  MoleculeList* record = e->list.record();
  ASSERT_EQ(record->plotCount, 1);
  EXPECT_STREQ(PlotVectorName(&record->plots[0]->xAxis->data), "Molecule");
  EXPECT_STREQ(PlotVectorName(&record->plots[0]->curves[0]->axis->data), "Dipole");
  QTest::mouseClick(d->okButton(), Qt::LeftButton);
  processEvents(20);
  EXPECT_EQ(PlotAddDialogOpen(), nullptr);
  EXPECT_EQ(record->plotCount, 1);
  // The plot goes with the list into its package.
  const std::string pkg = dir / "plotted.qlst";
  ASSERT_EQ(writeListPackage(e->list, pkg), 0);
  EXPECT_NE(readText(pkg + "/sheet").find("\"\"Y_Axis\"=Dipole\"\n"), std::string::npos);

  // Deleting the column of its only curve (an empty title) deletes the plot.
  ASSERT_EQ(ShowSpreadsheet(), 0);
  processEvents(20);
  ASSERT_TRUE(sheet()->commitCell(0, 2, ""));
  processEvents(20);
  EXPECT_EQ(sheet()->columns(), 2);
  EXPECT_EQ(record->plotCount, 0);
}

// The plot pane's y-axis table offers the sheet's columns as they are: a column added or
// taken away in the spreadsheet shows in the table at once.
TEST_F(SheetWindows, ThePlotPanesTableFollowsTheSheetsColumns) {
  ListEntry* e = openThree({{"Energy", "=@ROW"}, {"Dipole", "=2"}});
  ASSERT_NE(e, nullptr);
  MoleculeList* record = e->list.record();
  plot::NPlot* p = plot::PlotAdd(record);
  ASSERT_NE(p, nullptr);
  textbuf::SetQVString(&p->xAxis->data.name, "Energy");
  molecule::MoleculeViewRecord* v = plot::PlotCurrentMoleculeView();
  ASSERT_NE(v, nullptr);
  v->pickedKind = plot::kPlotPane;
  v->pickedObject = p;
  ASSERT_EQ(ShowProperties(), 0);
  processEvents(10);
  spreadsheet::setPropPane(currentMolecule(), plot::kPlotPane);
  auto* table = dynamic_cast<plot::PlotYAxisDBTable*>(
      qtgui::GetControlByRefID(spreadsheet::propPaletteRecord().window, plot::kPlotPaneTable));
  ASSERT_NE(table, nullptr);
  auto names = [&] {
    std::vector<std::string> out;
    for (const plot::PlotYAxisTableRec& r : table->model()->rows) out.push_back(r.name.toStdString());
    return out;
  };
  ASSERT_EQ(names(), (std::vector<std::string>{"Energy", "Dipole"}));
  ASSERT_TRUE(sheet()->commitCell(0, 2, "Moment"));  // renamed
  processEvents(20);
  EXPECT_EQ(names(), (std::vector<std::string>{"Energy", "Moment"}));
  EXPECT_GE(sheet()->addReadyItem(5, 1), 0);  // a ready-made column
  processEvents(20);
  EXPECT_EQ(names().size(), 3u);
  EXPECT_EQ(names()[2], e->list.docs().sheet.columnTitles[2].name);
  ASSERT_TRUE(sheet()->commitCell(0, 2, ""));  // deleted
  processEvents(20);
  EXPECT_EQ(names(), (std::vector<std::string>{"Energy", e->list.docs().sheet.columnTitles[1].name}));
  spreadsheet::DisposePropPalette();
}

// A hand-made property archive on water: three modes, one imaginary, no intensities, and a
// displacement per atom for every mode.
MoleculeRecord* waterWithModes(bool shortFrequencies = false) {
  MoleculeRecord* m = currentMolecule();
  if (!m) return nullptr;
  propDeleteAll(documents::molProps(m));
  if (shortFrequencies) declareValues(m, "FREQ_VAL", {-123.456, 1650.0}, 2, 1);
  else declareValues(m, "FREQ_VAL", {-123.456, 1650.0, 3800.004}, 3, 1);
  declareStrings(m, "FREQ_LAB", {"B2", "A1", "A1"});
  declareValues(m, "FREQ_MODES",
                {0, 0, 0.07, 0, 0.4, -0.55, 0, -0.4, -0.55,  // each row: the 3 atoms' x y z
                 0, 0, -0.07, 0, 0.55, 0.4, 0, -0.55, 0.4,
                 0, 0.07, 0, 0, -0.55, -0.4, 0, -0.55, 0.4},
                3, 9);
  return m;
}

TEST_F(SheetWindows, TheSpectraTableShowsTheModesAndItsBoxesSwingTheMoleculeInTheView) {
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(30);
  EXPECT_FALSE(enabled("Spct"));  // no frequencies yet
  EXPECT_FALSE(enabled("Vibr"));
  MoleculeRecord* m = waterWithModes();
  ASSERT_NE(m, nullptr);
  const std::vector<AtomRec> rest = atomsOf(m);
  EXPECT_TRUE(enabled("Spct"));
  EXPECT_TRUE(enabled("Vibr"));
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Vibr")), 0);
  processEvents(20);
  SpectraWindow* w = spectraWindow();
  ASSERT_NE(w, nullptr);
  spectra::SpectraIRModel* rows = w->infrared()->model();
  ASSERT_EQ(rows->rowCount(), 3);
  struct Row {
    const char *frequency, *label, *intensity;
  } expected[] = {{"(i)123.46", "B2", "<unavailable>"}, {"1650.00", "A1", "<unavailable>"},
                  {"3800.00", "A1", "<unavailable>"}};
  for (int r = 0; r < 3; ++r) {
    EXPECT_EQ(rows->data(rows->index(r, spectra::kIRFrequency), Qt::DisplayRole).toString(), expected[r].frequency);
    EXPECT_EQ(rows->data(rows->index(r, spectra::kIRLabel), Qt::DisplayRole).toString(), expected[r].label);
    EXPECT_EQ(rows->data(rows->index(r, spectra::kIRIntensity), Qt::DisplayRole).toString(), expected[r].intensity);
  }
  EXPECT_FALSE(w->ultraviolet()->isVisible());  // no UV/visible records

  // The box of mode 2 starts its animation: frames displaced along the mode are shown in the
  // molecule's place, one after another; the molecule's own atoms stay.
  ASSERT_TRUE(rows->setData(rows->index(1, spectra::kIRCheck), Qt::Checked, Qt::CheckStateRole));
  EXPECT_EQ(vibratingMolecule(), m);
  EXPECT_EQ(m->vibrationMode, 1);
  EXPECT_EQ(rows->data(rows->index(1, spectra::kIRCheck), Qt::CheckStateRole).toInt(), Qt::Checked);
  ASSERT_NE(m->frameList, nullptr);
  EXPECT_EQ(m->frameList->moleculeCount, 11);  // a new molecule's frame count
  EXPECT_EQ(vibrationFrame(), 0);
  StepVibration();
  EXPECT_EQ(vibrationFrame(), 1);
  EXPECT_EQ(atomsOf(m)[1].y, rest[1].y);
  const std::vector<AtomRec> swung = shownAtoms(m);
  ASSERT_EQ(swung.size(), rest.size());
  const double dy = swung[1].y - rest[1].y, dz = swung[1].z - rest[1].z;
  EXPECT_GT(std::abs(dy) + std::abs(dz), 1e-4);
  EXPECT_NEAR(dy * 0.4 - dz * 0.55, 0.0, 1e-9);  // along the mode's (0.55, 0.4) for that atom
  EXPECT_TRUE(currentChanged());  // the mode shown is saved with the molecule

  // A double click on another mode's row moves the animation there.
  w->infrared()->selectionModel()->clearSelection();
  const QModelIndex third = w->infrared()->proxy()->mapFromSource(rows->index(2, spectra::kIRFrequency));
  w->infrared()->selectionModel()->select(third, QItemSelectionModel::Select | QItemSelectionModel::Rows);
  const QRect cell = w->infrared()->visualRect(third);
  QTest::mouseDClick(w->infrared()->viewport(), Qt::LeftButton, {}, cell.center());
  processEvents(10);
  EXPECT_EQ(m->vibrationMode, 2);
  EXPECT_EQ(vibratingMolecule(), m);

  // Its box again stops it: the frames go and the molecule is shown as it stands.
  ASSERT_TRUE(rows->setData(rows->index(2, spectra::kIRCheck), Qt::Unchecked, Qt::CheckStateRole));
  EXPECT_EQ(vibratingMolecule(), nullptr);
  EXPECT_EQ(m->frameList, nullptr);
  const std::vector<AtomRec> back = atomsOf(m);
  for (size_t i = 0; i < rest.size(); ++i) {
    EXPECT_EQ(back[i].x, rest[i].x);
    EXPECT_EQ(back[i].y, rest[i].y);
    EXPECT_EQ(back[i].z, rest[i].z);
  }
}

// The frames-list button: the animated mode's frames become a new untitled list, each frame a
// molecule document of its own to compute as it stands; the molecule stops swinging.
TEST_F(SheetWindows, TheFramesListButtonMakesANewListOfTheAnimatedFrames) {
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(30);
  MoleculeRecord* m = waterWithModes();
  ASSERT_NE(m, nullptr);
  ListEntry* own = app().current;
  currentMolDoc()->setup.keywords = "OPT HF 3-21G FREQ PRINTFREQ";
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Vibr")), 0);
  processEvents(20);
  SpectraWindow* w = spectraWindow();
  ASSERT_NE(w, nullptr);
  ASSERT_TRUE(w->framesListButton()->isEnabled());
  // Nothing animates yet: a beep, no list.
  w->framesListButton()->click();
  EXPECT_EQ(app().lists.size(), 1u);
  spectra::SpectraIRModel* rows = w->infrared()->model();
  ASSERT_TRUE(rows->setData(rows->index(1, spectra::kIRCheck), Qt::Checked, Qt::CheckStateRole));
  ASSERT_NE(m->frameList, nullptr);
  std::vector<std::string> names;
  for (int i = 0; i < m->frameList->moleculeCount; ++i) names.push_back(moleculeName(m->frameList->molecules[i]));
  const std::vector<AtomRec> middle = atomsOf(m->frameList->molecules[5]);
  w->framesListButton()->click();
  processEvents(20);
  EXPECT_EQ(vibratingMolecule(), nullptr);
  EXPECT_EQ(m->frameList, nullptr);
  ASSERT_EQ(app().lists.size(), 2u);
  ListEntry* made = app().current;
  ASSERT_NE(made, own);
  ASSERT_EQ(made->list.count(), 11);
  for (int i = 0; i < 11; ++i) {
    EXPECT_EQ(moleculeName(made->list.molecule(i)), names[static_cast<size_t>(i)]);
    ASSERT_NE(made->list.document(i), nullptr);
    // An energy's task word, and no frequency job: the frame is a geometry of its own.
    EXPECT_EQ(made->list.document(i)->setup.keywords, "SOPT HF 3-21G PRINTFREQ");
    EXPECT_EQ(made->list.document(i)->archiveState, -99);
    EXPECT_TRUE(made->list.changed(i));
  }
  // The middle frame is the molecule at rest, the others swing apart.
  const std::vector<AtomRec> rest = atomsOf(m), mid = atomsOf(made->list.molecule(5));
  ASSERT_EQ(mid.size(), rest.size());
  for (size_t i = 0; i < rest.size(); ++i) {
    EXPECT_NEAR(mid[i].y, middle[i].y, 1e-5);
    EXPECT_NEAR(mid[i].y, rest[i].y, 1e-5);
  }
  EXPECT_GT(std::abs(atomsOf(made->list.molecule(0))[1].y - rest[1].y), 1e-3);
  EXPECT_EQ(own->list.document(0)->setup.keywords, "OPT HF 3-21G FREQ PRINTFREQ");  // the source keeps its job
}

TEST_F(SheetWindows, AShortFrequencyRecordShowsOnlyItsRowsAndLeavingTheViewModeStopsTheAnimation) {
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(30);
  MoleculeRecord* m = waterWithModes(true);
  ASSERT_NE(m, nullptr);
  const std::vector<AtomRec> rest = atomsOf(m);
  ASSERT_EQ(ShowSpectra(), 0);
  spectra::SpectraIRModel* rows = spectraWindow()->infrared()->model();
  EXPECT_EQ(rows->rowCount(), 2);
  std::vector<double> values;
  std::vector<std::string> labels;
  ASSERT_TRUE(MoleculeFrequencies(m, values, labels));
  EXPECT_EQ(values.size(), 2u);
  EXPECT_EQ(labels.size(), 2u);

  ASSERT_TRUE(rows->setData(rows->index(0, spectra::kIRCheck), Qt::Checked, Qt::CheckStateRole));
  StepVibration();
  EXPECT_NE(shownAtoms(m)[0].z, rest[0].z);
  switchMainMode(fourCC("Dist"));
  app().mainWindow->refresh();
  EXPECT_EQ(vibratingMolecule(), nullptr);
  EXPECT_EQ(shownAtoms(m)[0].z, rest[0].z);
}

// The stop button is active exactly while the molecule shown animates a mode, however the
// animation started or ended, and a click stops it.
TEST_F(SheetWindows, TheStopButtonFollowsTheAnimationAndStopsIt) {
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(30);
  MoleculeRecord* m = waterWithModes();
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(ShowSpectra(), 0);
  SpectraWindow* w = spectraWindow();
  QPushButton* stop = w->stopAnimationButton();
  spectra::SpectraIRModel* rows = w->infrared()->model();
  EXPECT_FALSE(stop->isEnabled());
  ASSERT_TRUE(rows->setData(rows->index(1, spectra::kIRCheck), Qt::Checked, Qt::CheckStateRole));
  EXPECT_TRUE(stop->isEnabled());
  stop->click();
  EXPECT_EQ(vibratingMolecule(), nullptr);
  EXPECT_EQ(m->frameList, nullptr);
  EXPECT_EQ(m->vibrationMode, -1);
  EXPECT_EQ(rows->data(rows->index(1, spectra::kIRCheck), Qt::CheckStateRole).toInt(), Qt::Unchecked);
  EXPECT_FALSE(stop->isEnabled());
  // Started by a new frame count on a running animation, stopped by leaving the view mode.
  ASSERT_TRUE(rows->setData(rows->index(0, spectra::kIRCheck), Qt::Checked, Qt::CheckStateRole));
  w->frameCountField()->setText("5");
  QTest::keyClick(w->frameCountField(), Qt::Key_Return);
  EXPECT_EQ(m->frameList ? m->frameList->moleculeCount : 0, 5);
  EXPECT_TRUE(stop->isEnabled());
  switchMainMode(fourCC("Dist"));
  app().mainWindow->refresh();
  EXPECT_EQ(vibratingMolecule(), nullptr);
  EXPECT_FALSE(stop->isEnabled());
}

// The frames of a swinging molecule carry its charges: their labels read the molecule's values,
// not "Pending".
TEST_F(SheetWindows, SwingingFramesShowTheMoleculesChargeLabels) {
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(30);
  MoleculeRecord* m = waterWithModes();
  ASSERT_NE(m, nullptr);
  const double mulliken[] = {-0.73, 0.37, 0.37};  // O, H, H
  ASSERT_EQ(m->mainStructure->centerCount, 3);
  for (int i = 0; i < 3; ++i) documents::addChargeProperty(m->mainStructure->centers[i], mulliken[i], 1);
  ASSERT_EQ(ShowSpectra(), 0);
  spectra::SpectraIRModel* rows = spectraWindow()->infrared()->model();
  ASSERT_TRUE(rows->setData(rows->index(1, spectra::kIRCheck), Qt::Checked, Qt::CheckStateRole));
  const std::vector<MoleculeRecord*> frames = vibrationFramesOf(m);
  ASSERT_FALSE(frames.empty());
  const char* expected[] = {"-0.73", "0.37", "0.37"};
  for (MoleculeRecord* f : frames) {
    ASSERT_EQ(f->mainStructure->centerCount, 3);
    for (int i = 0; i < 3; ++i) {
      std::string text;
      ASSERT_TRUE(viewer::labelTextFor(f->mainStructure->centers[i], 5, text));  // Mulliken labels
      EXPECT_EQ(text, expected[i]) << "atom " << i;
      ASSERT_TRUE(viewer::labelTextFor(f->mainStructure->centers[i], 4, text));  // none stored
      EXPECT_EQ(text, "Pending");
    }
  }
}

// A model command on the swinging molecule reaches its frames, so the view keeps showing the
// style chosen while it animates.
TEST_F(SheetWindows, AModelCommandStylesTheSwingingFrames) {
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(30);
  MoleculeRecord* m = waterWithModes();
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(ShowSpectra(), 0);
  spectra::SpectraIRModel* rows = spectraWindow()->infrared()->model();
  ASSERT_TRUE(rows->setData(rows->index(1, spectra::kIRCheck), Qt::Checked, Qt::CheckStateRole));
  ASSERT_NE(m->frameList, nullptr);
  const int before = m->mainStructure->display.model;
  ASSERT_EQ(QuorvelCommandHandler(fourCC(before == display::kTube ? "Wire" : "Tube")), 0);
  const int after = m->mainStructure->display.model;
  ASSERT_NE(after, before);
  for (MoleculeRecord* f : vibrationFramesOf(m)) EXPECT_EQ(f->mainStructure->display.model, after);
  EXPECT_EQ(vibratingMolecule(), m);  // the command does not stop the animation
}

// The spreadsheet in front is searched by Find: its cells, then Find Next from the match on.
TEST_F(SheetWindows, FindSearchesTheSpreadsheetInFront) {
  ASSERT_EQ(DoAEOpenDocuments({three}), 0);
  processEvents(30);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Sprd")), 0);
  processEvents(20);
  ASSERT_NE(sheet(), nullptr);
  sheet()->activateWindow();
  QApplication::setActiveWindow(sheet());
  processEvents(20);
  EXPECT_TRUE(currentCommandState().findCanFind);
  find::FindDialog d(sheet());
  d.textField()->setText("ETHANE");  // case ignored by default
  d.command(find::fourCC("Find"));
  EXPECT_EQ(find::FindContext().result, 0);
  EXPECT_EQ(find::FindContext().row, 2);  // methane's row, after the title row and ammonia
  EXPECT_TRUE(currentCommandState().findCanFindNext);
  EXPECT_NE(find::FindDialogFindNext(), 0);  // no second cell holds it
  EXPECT_FALSE(currentCommandState().findCanFindNext);
}

// The palette's amplitude and frame count: Return stores what was typed, an animation started
// from the table stores them as shown ("%.2f", "%i"), and a running animation takes a new value.
TEST_F(SheetWindows, TheAmplitudeAndFrameFieldsShapeTheAnimation) {
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(30);
  ASSERT_EQ(ShowSpectra(), 0);
  SpectraWindow* w = spectraWindow();
  EXPECT_EQ(w->amplitudeField()->text(), "");  // no modes yet
  EXPECT_FALSE(w->amplitudeField()->isEnabled());
  MoleculeRecord* m = waterWithModes();
  ASSERT_EQ(ShowSpectra(), 0);
  EXPECT_EQ(w->amplitudeField()->text(), "0.50");  // a new molecule's
  EXPECT_EQ(w->frameCountField()->text(), "11");
  auto enter = [](QLineEdit* f, const char* text) {
    f->setText(text);
    QTest::keyClick(f, Qt::Key_Return);
  };
  enter(w->amplitudeField(), "0.256");
  EXPECT_FLOAT_EQ(m->vibrationAmplitude, 0.256f);
  EXPECT_EQ(w->amplitudeField()->selectedText(), "0.256");
  enter(w->frameCountField(), "5");
  EXPECT_EQ(m->vibrationFrames, 5);

  spectra::SpectraIRModel* rows = w->infrared()->model();
  ASSERT_TRUE(rows->setData(rows->index(2, spectra::kIRCheck), Qt::Checked, Qt::CheckStateRole));
  EXPECT_FLOAT_EQ(m->vibrationAmplitude, 0.26f);
  EXPECT_EQ(w->amplitudeField()->text(), "0.26");
  ASSERT_NE(m->frameList, nullptr);
  EXPECT_EQ(m->frameList->moleculeCount, 5);
  // Frame 0 is displaced by +A/2 x the mode's vector: (0, 0.07, 0) for the oxygen.
  const double oy = atomsOf(m)[0].y;
  EXPECT_NEAR(atomsOf(m->frameList->molecules[0])[0].y - oy, 0.26 / 2 * 0.07, 1e-6);

  enter(w->frameCountField(), "7");
  EXPECT_EQ(vibratingMolecule(), m);
  EXPECT_EQ(m->vibrationMode, 2);
  ASSERT_NE(m->frameList, nullptr);
  EXPECT_EQ(m->frameList->moleculeCount, 7);
  enter(w->amplitudeField(), "1");
  EXPECT_NEAR(atomsOf(m->frameList->molecules[0])[0].y - oy, 1.0 / 2 * 0.07, 1e-6);
  // The view draws the frame shown in the molecule's place: the first one displaced, the middle
  // one (of seven) where the molecule is.
  auto picture = [] {
    app().mainWindow->view()->repaint();
    return app().mainWindow->view()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  };
  const QImage first = picture();
  for (int i = 0; i < 3; ++i) StepVibration();
  ASSERT_EQ(vibrationFrame(), 3);
  const QImage middle = picture();
  EXPECT_NE(first, middle);
  m->frameList->currentIndex = -1;  // no frame: the molecule itself
  EXPECT_EQ(picture(), middle);
  m->frameList->currentIndex = 3;
  ASSERT_TRUE(rows->setData(rows->index(2, spectra::kIRCheck), Qt::Unchecked, Qt::CheckStateRole));
  EXPECT_EQ(m->frameList, nullptr);
}

TEST_F(SheetWindows, AFrequencyJobsArchiveFillsTheTableAndItsModesSwingTheAtoms) {
  // Water at psi4's HF/3-21G geometry through the ab initio back end (Hessian) and the property
  // step; the archive is read into the list molecule's document as a finished job's is.
  e2e::JobDir job = e2e::makeJobDir("backend/property/tests/fixtures/water.qmol_Fld");
  std::filesystem::remove(job.path / "archive");
  const std::string molecule =
      "water\n0 1\nO 0.0 0.0 0.1985468\nH 0.0 1.4748632 -0.8792734\nH 0.0 -1.4748632 -0.8792734\nENDCART\n";
  e2e::RunOptions o;
  o.args = {(job.path / "input").string()};
  o.env = e2e::isolatedHome(job.root.path());
  o.timeout = std::chrono::seconds(120);
  e2e::writeFile(job.path / "input", "RHF 3-21G FREQ UNITS=AU\n" + molecule + "ENDJOB\n");
  const e2e::RunResult scf = e2e::run(e2e::backendPath("qv_abinitio"), o);
  ASSERT_EQ(scf.exitStatus, 0) << scf.out;
  e2e::writeFile(job.path / "input", "RHF 3-21G FREQ UNITS=AU\n" + molecule + "BEGINPROP\nTHERMO\nENDPROP\nENDJOB\n");
  std::filesystem::remove(job.path / "output");
  const e2e::RunResult prop = e2e::run(e2e::backendPath("qv_property"), o);
  ASSERT_EQ(prop.exitStatus, 0) << prop.out;
  const std::string proparc = e2e::readFile(job.path / "proparc");

  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(30);
  documents::MolDoc* doc = currentMolDoc();
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(documents::loadProparcText(*doc, proparc), 0);
  ASSERT_TRUE(enabled("Spct"));
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Spct")), 0);
  spectra::SpectraIRModel* rows = spectraWindow()->infrared()->model();
  ASSERT_EQ(rows->rowCount(), 3);
  // psi4 1.3.2 SCF/3-21G water (tests/reference/property/psi4_frequencies.py): 1799.150239,
  // 3812.097096, 3945.533386 cm-1; within a wavenumber, as the property tests hold ours.
  const double psi4[3] = {1799.150239, 3812.097096, 3945.533386};
  const char* symmetry[3] = {"A1", "A1", "B2"};
  for (int r = 0; r < 3; ++r) {
    const QString f = rows->data(rows->index(r, spectra::kIRFrequency), Qt::DisplayRole).toString();
    EXPECT_NEAR(f.toDouble(), psi4[r], 1.0) << r;
    EXPECT_EQ(f.size() - f.indexOf('.'), 3) << f.toStdString();  // two decimals
    EXPECT_NE(rows->data(rows->index(r, spectra::kIRLabel), Qt::DisplayRole).toString().indexOf(symmetry[r]), -1) << r;
  }

  // The bend swings the hydrogens in the molecule's plane (x = 0) and the oxygen along the axis.
  MoleculeRecord* m = currentMolecule();
  const std::vector<AtomRec> rest = atomsOf(m);
  ASSERT_TRUE(rows->setData(rows->index(0, spectra::kIRCheck), Qt::Checked, Qt::CheckStateRole));
  ASSERT_EQ(vibratingMolecule(), m);
  StepVibration();
  const std::vector<AtomRec> swung = shownAtoms(m);
  EXPECT_GT(std::abs(swung[1].y - rest[1].y) + std::abs(swung[1].z - rest[1].z), 1e-3);
  for (size_t i = 0; i < rest.size(); ++i) EXPECT_NEAR(swung[i].x, rest[i].x, 1e-6) << i;
  ASSERT_TRUE(rows->setData(rows->index(0, spectra::kIRCheck), Qt::Unchecked, Qt::CheckStateRole));
  EXPECT_EQ(shownAtoms(m)[1].y, rest[1].y);
}

// Tri-alanine as RDKit 2022.09.3 writes it (MolFromSequence("AAA"), embedded with seed 7, no H).
const char* const kTriAlanine =
    "ATOM      1  N   ALA A   1       3.445   1.656   1.091  1.00  0.00           N  \n"
    "ATOM      2  CA  ALA A   1       3.769   0.491   0.323  1.00  0.00           C  \n"
    "ATOM      3  C   ALA A   1       2.546  -0.252  -0.147  1.00  0.00           C  \n"
    "ATOM      4  O   ALA A   1       2.742  -1.207  -0.896  1.00  0.00           O  \n"
    "ATOM      5  CB  ALA A   1       4.845  -0.338   0.885  1.00  0.00           C  \n"
    "ATOM      6  N   ALA A   2       1.243   0.137   0.233  1.00  0.00           N  \n"
    "ATOM      7  CA  ALA A   2       0.095  -0.421  -0.394  1.00  0.00           C  \n"
    "ATOM      8  C   ALA A   2      -1.175  -0.374   0.265  1.00  0.00           C  \n"
    "ATOM      9  O   ALA A   2      -1.406  -0.397   1.498  1.00  0.00           O  \n"
    "ATOM     10  CB  ALA A   2       0.278  -1.740  -1.075  1.00  0.00           C  \n"
    "ATOM     11  N   ALA A   3      -2.341  -0.253  -0.548  1.00  0.00           N  \n"
    "ATOM     12  CA  ALA A   3      -3.684  -0.181  -0.000  1.00  0.00           C  \n"
    "ATOM     13  C   ALA A   3      -4.158   1.180  -0.332  1.00  0.00           C  \n"
    "ATOM     14  O   ALA A   3      -5.104   1.446  -1.086  1.00  0.00           O  \n"
    "ATOM     15  CB  ALA A   3      -3.843  -0.561   1.413  1.00  0.00           C  \n"
    "ATOM     16  OXT ALA A   3      -3.452   2.249   0.257  1.00  0.00           O  \n"
    "END\n";

class Ribbons : public SheetWindows {
 protected:
  ViewerWidget* viewer() { return app().mainWindow->view(); }
  bool checked(const char* id) {
    app().mainWindow->updateCommands(true);
    return app().mainWindow->action(fourCC(id))->isChecked();
  }
  int viewRibbons(const MoleculeRecord* m) {
    for (auto& mv : viewer()->view()->molecules->views)
      if (mv->molecule == m) return mv->ribbons;
    return -1;
  }
  std::vector<unsigned> words(const MoleculeRecord* m) {
    std::vector<unsigned> out;
    for (int i = 0; i < m->residueCount; ++i) out.push_back(m->residues[i]->ribbonDisplay);
    return out;
  }
  // Water's list with copies of the peptide after it, the first of them current.
  void openPeptides(const std::string& pdb, int copies) {
    ASSERT_EQ(DoAEOpenDocuments({water}), 0);
    processEvents(30);
    for (int i = 0; i < copies; ++i) ASSERT_EQ(readMoleculeInto(app().current->list, pdb), 0);
    setCurrentMolecule(app().current, 1);
    app().mainWindow->refresh();
    processEvents(30);
  }
  QImage picture() {
    viewer()->repaint();
    return viewer()->grabFramebuffer().convertToFormat(QImage::Format_RGB32);
  }
};

TEST_F(Ribbons, TheRibbonsCommandShowsTheBandAndOpensThePalettesRibbonsPane) {
  const std::string pdb = dir / "ala3.pdb";
  e2e::writeFile(pdb, kTriAlanine);
  openPeptides(pdb, 1);
  MoleculeRecord* m = currentMolecule();
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(m->residueCount, 3);
  ASSERT_GE(m->peptideCount, 2);
  m->residues[1]->ribbonDisplay = 4u << 16;  // a residue's own colouring stays its own
  m->mainStructure->display.modelOptions = 2 << 16;  // by secondary structure, hidden
  display::ChangeListRibbons(app().current->list.record(), m, 0, false);  // fitted as a commit fits
  processEvents(20);
  app().current->list.clearChanged();
  labelpalette::LabelPalette::SetLabelPaletteNibDefaultPane(appcore::kLabelsPane);
  EXPECT_TRUE(enabled("Ribn"));
  EXPECT_FALSE(checked("Ribn"));
  const QImage before = picture();

  ASSERT_EQ(QuorvelCommandHandler(fourCC("Ribn")), 0);
  processEvents(20);
  EXPECT_TRUE(checked("Ribn"));
  EXPECT_EQ(static_cast<unsigned>(m->mainStructure->display.modelOptions), (2u << 16) | 1u);
  EXPECT_EQ(words(m), (std::vector<unsigned>{0u, 4u << 16, 0u}));
  EXPECT_EQ(viewRibbons(m), 1);
  EXPECT_TRUE(currentChanged());
  EXPECT_EQ(labelpalette::LabelPalette::defaultPane(), appcore::kRibbonsPane);
  EXPECT_NE(picture(), before);  // the band is drawn

  ASSERT_EQ(QuorvelCommandHandler(fourCC("Ribn")), 0);
  processEvents(20);
  EXPECT_FALSE(checked("Ribn"));
  EXPECT_EQ(static_cast<unsigned>(m->mainStructure->display.modelOptions), 2u << 16);
  EXPECT_EQ(viewRibbons(m), 0);
  EXPECT_EQ(picture(), before);

  // With the palette open on its labels pane, the command brings its ribbons pane forward.
  labelpalette::LabelPalette::SetLabelPaletteNibDefaultPane(appcore::kLabelsPane);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Labl")), 0);
  ASSERT_NE(labelpalette::LabelPalette::open(), nullptr);
  ASSERT_EQ(QuorvelCommandHandler(fourCC("Ribn")), 0);
  processEvents(20);
  EXPECT_EQ(labelpalette::LabelPalette::open()->tabs()->currentIndex(), appcore::kRibbonsPane);
  EXPECT_TRUE(checked("Ribn"));
  labelpalette::LabelPalette::open()->close();
  processEvents(20);
}

TEST_F(Ribbons, OnlyTheCurrentMoleculeChangesUnlessTheListIsInGlobalModelMode) {
  const std::string pdb = dir / "ala3.pdb";
  e2e::writeFile(pdb, kTriAlanine);
  openPeptides(pdb, 2);
  ListEntry* e = app().current;
  MoleculeRecord* first = e->list.molecule(1);
  MoleculeRecord* second = e->list.molecule(2);
  struct Case {
    bool global;
    bool firstShows, secondShows;
  } cases[] = {{false, true, false}, {true, true, true}};
  for (const Case& c : cases) {
    display::ChangeListRibbons(e->list.record(), first, 0, false);
    e->list.record()->globalFlags = c.global ? kListGlobalModel : 0u;
    display::ChangeListRibbons(e->list.record(), first, 0, false);
    display::ChangeListRibbons(e->list.record(), second, 0, false);
    display::ChangeListRibbons(e->list.record(), first, 2, true);
    EXPECT_EQ(MoleculeShowsRibbons(first), c.firstShows) << c.global;
    EXPECT_EQ(MoleculeShowsRibbons(second), c.secondShows) << c.global;
    EXPECT_EQ(static_cast<unsigned>(first->mainStructure->display.modelOptions), (2u << 16) | 1u) << c.global;
  }
  e->list.record()->globalFlags = 0;
}

}  // namespace

// The spectrum buttons add their plot once, in the view mode, and stay inactive while the plot
// exists, the data are missing or the structure was edited after the job.
TEST_F(SheetWindows, TheSpectrumButtonsAddTheirPlotsOnce) {
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(30);
  MoleculeRecord* m = waterWithModes();
  ASSERT_NE(m, nullptr);
  declareValues(m, "IR_INTENS", {0.5, 60.2, 12.0}, 3, 1);
  declareValues(m, "NMR_SHIFTS_6", {20.00, 20.01, 20.015, 130.0}, 4, 1);
  ASSERT_EQ(ShowSpectra(), 0);
  SpectraWindow* w = spectraWindow();
  w->follow(true);
  MoleculeList* list = app().current->list.record();
  EXPECT_TRUE(w->irPlotButton()->isEnabled());
  EXPECT_FALSE(w->uvPlotButton()->isEnabled());  // no UV/visible records
  EXPECT_TRUE(w->carbonPlotButton()->isEnabled());
  EXPECT_FALSE(w->protonPlotButton()->isEnabled());

  switchMainMode(fourCC("Dist"));
  w->irPlotButton()->click();
  EXPECT_EQ(app().mode, fourCC("View"));
  ASSERT_EQ(list->plotCount, 1);
  EXPECT_TRUE(qv::plot::HasIRPlot(list));
  EXPECT_FALSE(w->irPlotButton()->isEnabled());
  w->follow(true);
  EXPECT_FALSE(w->irPlotButton()->isEnabled());

  w->carbonPlotButton()->click();
  ASSERT_EQ(list->plotCount, 2);
  EXPECT_DOUBLE_EQ(qv::plot::GetPlotAxisTo(list->plots[1]->curves[0]->axis), 3.2);

  qv::plot::PlotDelete(list->plots[0]);
  w->follow(true);
  EXPECT_TRUE(w->irPlotButton()->isEnabled());
  m->changeFlags |= 0x1;
  w->follow(true);
  EXPECT_FALSE(w->irPlotButton()->isEnabled());
  // The view draws the list's plots.
  EXPECT_TRUE(app().mainWindow->view()->view()->displayFlags & qv::viewer::kDisplayPlots);
}

namespace {

// The first and last rows of a picture that hold pixels unlike the background (-1 without).
std::pair<int, int> drawnRows(const QImage& img, const QImage* without = nullptr) {
  const QRgb background = img.pixel(0, 0);
  int first = -1, last = -1;
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if (without ? img.pixel(x, y) != without->pixel(x, y) : img.pixel(x, y) != background) {
        if (first < 0) first = y;
        last = y;
        break;
      }
  return {first, last};
}

}  // namespace

namespace {

// The first and last columns of a picture that hold pixels unlike the background, or unlike
// another picture (-1 without).
std::pair<int, int> drawnColumns(const QImage& img, const QImage* without = nullptr) {
  const QRgb background = img.pixel(0, 0);
  int first = -1, last = -1;
  for (int x = 0; x < img.width(); ++x)
    for (int y = 0; y < img.height(); ++y)
      if (without ? img.pixel(x, y) != without->pixel(x, y) : img.pixel(x, y) != background) {
        if (first < 0) first = x;
        last = x;
        break;
      }
  return {first, last};
}

}  // namespace

// A plot of the sheet's values, from the Plot command or the regression palette, stands beside
// the molecule as a spectrum stands below it: the molecule makes room left of it, all of it still
// in view, and has the whole view again once the plot goes.
TEST_F(SheetWindows, APlotOfSheetValuesLeavesTheMoleculeClear) {
  enum class Way { plotCommand, regression };
  const std::pair<const char*, Way> ways[] = {{"the Plot command", Way::plotCommand}, {"the regression palette", Way::regression}};
  for (const auto& [what, way] : ways) {
    SCOPED_TRACE(what);
    ASSERT_EQ(DoAEOpenDocuments({three}), 0);
    processEvents(30);
    ListEntry* e = app().current;
    e->list.docs().sheet.columnTitles = {{"x", "=@ROW"}, {"y", "=2*x+1"}, {"z", "=x*x"}};
    MoleculeList* list = e->list.record();
    spreadsheet::RegressionPalette* p = nullptr;
    if (way == Way::plotCommand) {
      ASSERT_EQ(QuorvelCommandHandler(fourCC("Plot")), 0);
      processEvents(20);
      PlotAddDialog* d = PlotAddDialogOpen();
      ASSERT_NE(d, nullptr);
      PlotYAxisDBTable* t = d->table();
      ASSERT_GE(t->rowOf("z"), 0);
      t->model()->setData(t->model()->index(t->rowOf("z"), kPlotYCheck), Qt::Checked, Qt::CheckStateRole);
      QTest::mouseClick(d->okButton(), Qt::LeftButton);
    } else {
      ASSERT_EQ(QuorvelCommandHandler(fourCC("Rgrs")), 0);
      processEvents(20);
      p = regressionPaletteWindow();
      ASSERT_NE(p, nullptr);
      p->dependentPopup()->setCurrentIndex(1);  // y
      p->usingTable()->item(0)->setCheckState(Qt::Checked);
      processEvents(20);
      p->plotBox()->click();
    }
    processEvents(20);
    ASSERT_EQ(list->plotCount, 1);
    ViewerWidget* view = app().mainWindow->view();
    viewer::ViewerGLX* v = view->view();
    for (const char* when : {"added", "fitted again"}) {
      SCOPED_TRACE(when);
      if (std::strcmp(when, "added") != 0) {
        ASSERT_EQ(QuorvelCommandHandler(fourCC("Cntr")), 0);
      }
      v->displayFlags &= ~viewer::kDisplayPlots;
      view->repaint();
      const QImage molecule = view->grabFramebuffer();
      v->displayFlags |= viewer::kDisplayPlots;
      view->repaint();
      const QImage both = view->grabFramebuffer();
      const auto [left, right] = drawnColumns(molecule);
      const auto [plotLeft, plotRight] = drawnColumns(both, &molecule);
      const auto [top, bottom] = drawnRows(molecule);
      ASSERT_GE(left, 0);
      ASSERT_GE(plotLeft, 0);
      EXPECT_GT(left, 0) << "the molecule reaches the left edge";
      EXPECT_LT(right, plotLeft) << "the molecule runs into the plot";
      EXPECT_LT(plotRight, both.width() - 1) << "the plot runs off the right edge";
      EXPECT_GT(top, 0);
      EXPECT_LT(bottom, molecule.height() - 1);
    }
    if (way == Way::regression) {
      p->plotBox()->click();
      processEvents(20);
      EXPECT_EQ(list->plotCount, 0);
      EXPECT_EQ(v->globalTransX, 0.0f) << "room is still kept for it";
      p->close();
    }
    alerts().answers = {"Don't Save"};
    ASSERT_EQ(CloseCurrentList(fourCC("clos")), 0);
    processEvents(20);
  }
}

// A spectrum added from its button stands below the molecule in the view: the molecule, fitted to
// the window when it opened, makes room above it, all of it still in view.
TEST_F(SheetWindows, ASpectrumAddedFromItsButtonLeavesTheMoleculeClear) {
  struct Case {
    const char* what;
    QPushButton* (SpectraWindow::*button)() const;
  };
  const Case cases[] = {{"infrared", &SpectraWindow::irPlotButton}, {"carbon NMR", &SpectraWindow::carbonPlotButton}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(DoAEOpenDocuments({water}), 0);
    processEvents(30);
    MoleculeRecord* m = waterWithModes();
    ASSERT_NE(m, nullptr);
    declareValues(m, "IR_INTENS", {0.5, 60.2, 12.0}, 3, 1);
    declareValues(m, "NMR_SHIFTS_6", {20.0, 128.0}, 2, 1);
    ASSERT_EQ(ShowSpectra(), 0);
    SpectraWindow* w = spectraWindow();
    w->follow(true);
    (w->*c.button)()->click();
    ASSERT_EQ(app().current->list.record()->plotCount, 1);
    ViewerWidget* view = app().mainWindow->view();
    viewer::ViewerGLX* v = view->view();
    // Just added, and fitted again as when the list is shown anew ('Cntr').
    for (const char* when : {"added", "fitted again"}) {
      SCOPED_TRACE(when);
      if (std::strcmp(when, "added") != 0) {
        ASSERT_EQ(QuorvelCommandHandler(fourCC("Cntr")), 0);
      }
      v->displayFlags &= ~viewer::kDisplayPlots;
      view->repaint();
      const QImage molecule = view->grabFramebuffer();
      v->displayFlags |= viewer::kDisplayPlots;
      view->repaint();
      const QImage both = view->grabFramebuffer();
      const auto [top, bottom] = drawnRows(molecule);
      const auto [plotTop, plotBottom] = drawnRows(both, &molecule);
      ASSERT_GE(top, 0);
      ASSERT_GE(plotTop, 0);
      EXPECT_GT(top, 0) << "the molecule reaches the top edge";
      EXPECT_LT(bottom, plotTop) << "the molecule runs into the spectrum";
      EXPECT_LT(plotBottom, both.height() - 1) << "the spectrum runs off the bottom";
    }
    w->close();
    alerts().answers = {"Don't Save"};
    ASSERT_EQ(CloseCurrentList(fourCC("clos")), 0);
    alerts().clear();
  }
}

// The whole sheet is selected by a click on its corner or by Select All, and copies as a table
// with its header (the corner took no click, and Select All selected the molecule's atoms).
TEST_F(SheetWindows, TheCornerAndSelectAllSelectTheWholeSheetForCopying) {
  ListEntry* e = openThree({{"A", "=@ROW"}, {"Twice", "=2*A"}});
  ASSERT_NE(e, nullptr);
  const QString whole = "Name\tA\tTwice\nammonia\t1.00000000\t2.00000000\nmethane\t2.00000000\t4.00000000\n"
                        "water\t3.00000000\t6.00000000\n";
  struct Case {
    const char* what;
    std::function<void()> select;
  };
  const Case cases[] = {
      {"a click on the corner", [&] { clickCell(0, 0); }},
      {"Select All", [&] { QTest::keySequence(sheet()->view(), QKeySequence::SelectAll); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    clickCell(2, 1);  // one cell first: what copies then is that cell alone
    QGuiApplication::clipboard()->clear();
    c.select();
    processEvents(20);
    ASSERT_TRUE(sheet()->copySelection());
    EXPECT_EQ(QGuiApplication::clipboard()->mimeData()->text(), whole);
  }
}

namespace {

// A click at p in the main view, as the mouse gives it.
void clickView(QPoint p) {
  ViewerWidget* view = app().mainWindow->view();
  for (QEvent::Type t : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease}) {
    QMouseEvent e(t, QPointF(p), view->mapToGlobal(QPointF(p)), Qt::LeftButton,
                  t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view, &e);
  }
  processEvents(20);
}

// A view point over the list's plot (its frame or a curve), scanned row by row.
bool plotPoint(QPoint* out) {
  ViewerWidget* view = app().mainWindow->view();
  view->repaint();
  for (int y = 4; y < view->height(); y += 4)
    for (int x = 4; x < view->width(); x += 4)
      if (const viewer::PickResult r = view->pickAt(x, y);
          r.status == 5 && (r.kind == viewer::kPickPlot || r.kind == viewer::kPickCurve)) {
        *out = QPoint(x, y);
        return true;
      }
  return false;
}

}  // namespace

// A spectrum once shown is put away again: picked and cleared from the Edit menu or with the
// Delete key, or clicked in the delete mode. The molecule stays as it was, the list has a change
// to save, the molecule has the whole view again and the spectrum can be added once more.
TEST_F(SheetWindows, AShownSpectrumIsPutAwayAndCanBeAddedAgain) {
  enum class Way { clearItem, deleteKey, deleteMode };
  struct Case {
    const char* what;
    Way way;
  };
  const Case cases[] = {{"Edit > Clear", Way::clearItem}, {"the Delete key", Way::deleteKey}, {"the delete mode", Way::deleteMode}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(DoAEOpenDocuments({water}), 0);
    processEvents(30);
    MoleculeRecord* m = waterWithModes();
    ASSERT_NE(m, nullptr);
    declareValues(m, "IR_INTENS", {0.5, 60.2, 12.0}, 3, 1);
    ASSERT_EQ(ShowSpectra(), 0);
    SpectraWindow* w = spectraWindow();
    w->follow(true);
    w->irPlotButton()->click();
    MoleculeList* list = app().current->list.record();
    ASSERT_EQ(list->plotCount, 1);
    ASSERT_FALSE(w->irPlotButton()->isEnabled());
    app().current->list.clearChanged();
    ASSERT_NE(app().mainWindow->view()->view()->globalTransY, 0.0f) << "the molecule makes room for it";
    if (c.way == Way::deleteMode) {
      ASSERT_TRUE(chooseFromMenu("Dele"));
    }
    QPoint p;
    ASSERT_TRUE(plotPoint(&p));
    clickView(p);
    if (c.way == Way::clearItem) {
      EXPECT_TRUE(chooseFromMenu("clea"));
    } else if (c.way == Way::deleteKey) {
      QAction* clear = app().mainWindow->action(fourCC("clea"));
      ASSERT_TRUE(clear->shortcut().matches(QKeySequence(Qt::Key_Delete)) == QKeySequence::ExactMatch);
      app().mainWindow->activateWindow();
      QApplication::setActiveWindow(app().mainWindow);
      app().mainWindow->view()->setFocus();
      processEvents(10);
      QTest::keyClick(app().mainWindow->view(), Qt::Key_Delete);
      processEvents(20);
    }
    EXPECT_EQ(list->plotCount, 0);
    EXPECT_EQ(atomCount(m), 3);
    EXPECT_TRUE(app().current->list.anyChanged());
    EXPECT_EQ(app().mainWindow->view()->view()->globalTransY, 0.0f) << "room is still kept for it";
    EXPECT_TRUE(w->irPlotButton()->isEnabled());
    w->irPlotButton()->click();
    EXPECT_EQ(list->plotCount, 1);
    w->close();
    switchMainMode(fourCC("View"));
    alerts().answers = {"Don't Save"};
    ASSERT_EQ(CloseCurrentList(fourCC("clos")), 0);
    alerts().clear();
  }
}
