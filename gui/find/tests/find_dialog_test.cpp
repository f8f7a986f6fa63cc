// The find dialog on output and grid windows: the not-found indicator, Find Next and its
// enabling, the ignore-case preference.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QVBoxLayout>
#include <cstdlib>

#include "qv/find/find_dialog.h"
#include "qv/grid/lw_view.h"
#include "qv/jobwin/output_window.h"
#include "qv/prefs/prefs.h"
#include "qv/testing/temp_dir.h"

using qv::jobwin::FindContextRec;

namespace qv::find {
namespace {

// Declared first in the tests that use it, so it outlives their dialogs, which read and write the
// preferences.
struct Prefs {
  Prefs() {
    ::setenv("QUORVEL_PREFS_DIR", dir.path().c_str(), 1);
    prefs::resetCache();
    // The context is shared by the whole program, so an earlier test's text, positions or result
    // would otherwise carry over.
    FindContext() = FindContextRec{};
  }
  ~Prefs() {
    ::unsetenv("QUORVEL_PREFS_DIR");
    prefs::resetCache();
  }
  qvtest::TempDir dir;
};

// An output-like window: a text view.
std::unique_ptr<QWidget> outputWindow(const QString& text) {
  auto w = std::make_unique<QWidget>();
  auto* view = new QPlainTextEdit(w.get());
  view->setPlainText(text);
  (new QVBoxLayout(w.get()))->addWidget(view);
  // No search is given, so the built-in text search runs and finds the view as a child of the
  // window.
  SetFindKind(w.get(), kOutputKind);
  return w;
}

TEST(FindDialog, IgnoreCaseStartsOnAndIsStored) {
  Prefs p;
  auto out = outputWindow("x");
  FindDialog d(out.get());
  EXPECT_TRUE(d.ignoreCase()->isChecked());
  prefs::resetCache();
  // Nothing had been stored in the new folder, so this "yes" was written by opening the dialog.
  EXPECT_EQ(prefs::getString(prefs::kAppDomain, "IgnoreCaseForFind").value_or(""), "yes");
  // setChecked sends toggled when the state changes, which runs the dialog's 'Icas' command.
  d.ignoreCase()->setChecked(false);
  EXPECT_FALSE(FindContext().ignoreCase);
  prefs::resetCache();
  EXPECT_EQ(prefs::getString(prefs::kAppDomain, "IgnoreCaseForFind").value_or(""), "no");
}

TEST(FindDialog, OutputWindowsFindAndFindNextGoesOn) {
  Prefs p;
  auto out = outputWindow("SCF Energy -76.01\nsecond scf energy -76.02\nno more\n");
  out->show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(out.get()));
  FindDialog d(out.get());
  d.show();
  d.textField()->setText("zzz");
  d.command(fourCC("Find"));
  EXPECT_TRUE(d.isVisible());
  EXPECT_TRUE(d.notFound()->isVisible());
  EXPECT_FALSE(FindDialogCanFindNext(out.get()));  // a failed search
  // A real key press is needed, because setText would not hide the label.
  QTest::keyClick(d.textField(), Qt::Key_Backspace);
  EXPECT_FALSE(d.notFound()->isVisible());  // typing hides the indicator

  d.textField()->setText("scf energy");
  // Searches from the top again, so the failed search before it has no effect on where this one
  // begins.
  d.command(fourCC("Find"));
  EXPECT_FALSE(d.isVisible());
  auto* view = out->findChild<QPlainTextEdit*>();
  EXPECT_EQ(view->textCursor().selectedText(), "SCF Energy");
  EXPECT_TRUE(FindDialogCanFindNext(out.get()));
  // Goes on from the end of the first match and finds the lower-case one in the second line.
  EXPECT_EQ(FindDialogFindNext(), 0);
  EXPECT_EQ(view->textCursor().selectedText(), "scf energy");
  // The search does not wrap to the first match. Its failure also turns Find Next off, as the next
  // line checks.
  EXPECT_NE(FindDialogFindNext(), 0);
  EXPECT_FALSE(FindDialogCanFindNext(out.get()));
}

TEST(FindDialog, FindNextIsOffBeforeAMoleculeWindowAndAfterTheTargetCloses) {
  Prefs p;
  auto out = outputWindow("alpha beta alpha");
  FindDialog d(out.get());
  d.textField()->setText("alpha");
  d.command(fourCC("Find"));
  ASSERT_EQ(FindContext().result, 0);
  QWidget molecule;  // not searchable
  // Answers false before the context is touched, so the output window is still the target on the
  // next line.
  EXPECT_FALSE(FindDialogCanFindNext(&molecule));
  EXPECT_TRUE(FindDialogCanFindNext(out.get()));
  out.reset();  // the target closes
  // The QPointer clears itself when the widget is destroyed.
  EXPECT_EQ(FindContext().window, nullptr);
  EXPECT_NE(FindDialogFindNext(), 0);
  EXPECT_FALSE(FindDialogCanFindNext(&molecule));

  // A dialog opened before a window that is not searchable records no target.
  FindDialog none(&molecule);
  none.show();
  none.textField()->setText("alpha");
  // With no target the search fails at once, although the text is not empty.
  none.command(fourCC("Find"));
  EXPECT_TRUE(none.isVisible());
  EXPECT_TRUE(none.notFound()->isVisible());
}

TEST(FindDialog, GridWindowsFindCellTexts) {
  Prefs p;
  appcore::LWRect v{0, 0, 200, 400};
  grid::LWHIViewInitRec init;
  init.viewRect = &v;
  init.options = appcore::kLWTitleRow;
  init.dimensions = appcore::LWMakeSize(30, 3);
  init.cellSize = appcore::LWMakeSize(20, 80);
  std::unique_ptr<grid::LWHIView> sheet(grid::LWHIView::create(nullptr, init));
  // One record for each cell: 30 rows and the title row, times 3 columns. The cells hold plain
  // pointers into this vector, so it must not grow while the grid is in use.
  std::vector<appcore::LWTextRec> texts(31 * 3);
  for (int r = 0; r < 31; ++r)
    for (int c = 0; c < 3; ++c) {
      // The two hits lie at (3, 1) and (25, 2). They are in different rows and columns, so the
      // search has to cross row ends.
      texts[size_t(r * 3 + c)].text = (r == 25 && c == 2) || (r == 3 && c == 1) ? "Benzene" : "water";
      appcore::LWSetCellRefCon(sheet->grid(), appcore::LWMakeCell(r, c), &texts[size_t(r * 3 + c)]);
    }
  SetFindKind(sheet.get(), kSheetKind);
  FindDialog d(sheet.get());
  // Lower case matches "Benzene" because the new preference folder starts with case ignored.
  d.textField()->setText("benz");
  d.command(fourCC("Find"));
  EXPECT_EQ(FindContext().result, 0);
  EXPECT_EQ(appcore::LWCurrentCell(sheet->grid()), appcore::LWMakeCell(3, 1));
  // Resumes at (3, 2), the cell after the first hit.
  EXPECT_EQ(FindDialogFindNext(), 0);
  EXPECT_EQ(appcore::LWCurrentCell(sheet->grid()), appcore::LWMakeCell(25, 2));
  // The view is 200 high with rows of 20, so row 25 cannot be visible without scrolling.
  EXPECT_GT(sheet->grid()->firstRow, 1);  // scrolled to show it
  // Resumes past the last column of row 25, so it moves on to row 26 and reaches the end without a
  // hit.
  EXPECT_NE(FindDialogFindNext(), 0);
}

TEST(FindDialog, TheJobOutputWindowIsSearchable) {
  // SetFindKind is not called here: the window is recognised by its class name alone.
  jobwin::OutputWindow w([](jobwin::OutputChoice, std::string&) { return std::string(); }, false);
  EXPECT_EQ(FindKindOf(&w), kOutputKind);
  QWidget plain;
  EXPECT_EQ(FindKindOf(&plain), 0u);
}

}  // namespace
}  // namespace qv::find
