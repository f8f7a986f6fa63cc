// The grid view on a real display: mouse, keys, the cell editor, the wheel, border drags,
// printing and screenshots.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTest>
#include <cstdlib>
#include <memory>

#include "qv/grid/lw_view.h"
#include "qv/testing/screen_match.h"

using qv::appcore::LWColWidth;
using qv::appcore::LWCurrentCell;
using qv::appcore::LWGetCellData;
using qv::appcore::LWHandle;
using qv::appcore::LWMakeCell;
using qv::appcore::LWMakeSize;
using qv::appcore::LWPrintCells;
using qv::appcore::LWRect;
using qv::appcore::LWRowHeight;
using qv::appcore::LWSetCellRefCon;
using qv::appcore::LWSetDrawingMode;
using qv::appcore::LWTextRec;
using qv::appcore::kLWCellSelected;
using qv::appcore::kLWColResizeCursor;
using qv::appcore::kLWEditable;
using qv::appcore::kLWEditing;
using qv::appcore::kLWRowResizeCursor;
using qv::appcore::kLWRowSelection;
using qv::appcore::kLWTitleColumn;
using qv::appcore::kLWTitleRow;

namespace qv::grid {
namespace {

// A view of text cells "r<row>c<col>" owned by the fixture.
struct Grid {
  Grid(uint32_t options, int rows, int cols, int height = 20, int width = 80, LWRect v = {0, 0, 200, 400}) {
    LWHIViewInitRec init;
    init.viewRect = &v;
    init.options = options;
    init.dimensions = LWMakeSize(rows, cols);
    init.cellSize = LWMakeSize(height, width);
    view.reset(LWHIView::create(nullptr, init));
    LWHandle lw = view->grid();
    // Sized from the widget's own counts, which include the title row and column: 3 by 4 with both
    // titles makes 4 by 5. The vector must not grow after this, because the cells keep pointers to
    // its elements.
    texts.resize(static_cast<size_t>(lw->rowCount) * static_cast<size_t>(lw->colCount));
    for (int r = 0; r < lw->rowCount; ++r)
      for (int c = 0; c < lw->colCount; ++c) {
        LWTextRec& t = texts[static_cast<size_t>(r * lw->colCount + c)];
        t.text = (r == 0 && (options & kLWTitleRow)) ? "Title " + std::to_string(c)
                                                       : "r" + std::to_string(r) + "c" + std::to_string(c);
        LWSetCellRefCon(lw, LWMakeCell(r, c), &t);
      }
    LWSetDrawingMode(lw, true);
    view->show();
    // Waits until the window is really on screen, so the tests do not send events to a view that
    // has not been shown.
    EXPECT_TRUE(QTest::qWaitForWindowExposed(view.get()));
  }
  LWHandle lw() const { return view->grid(); }
  QWidget* vp() const { return view->viewport(); }
  std::unique_ptr<LWHIView> view;
  std::vector<LWTextRec> texts;
};

void mouse(QWidget* w, QEvent::Type type, QPoint at, Qt::KeyboardModifiers mods = {}) {
  // Every move is sent with the left button held. The view does not look at the buttons of a move,
  // so the same helper serves for hovering and for dragging.
  const Qt::MouseButton b = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
  const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(type, QPointF(at), w->mapToGlobal(QPointF(at)), b, held, mods);
  QApplication::sendEvent(w, &e);
}
void click(QWidget* w, QPoint at, Qt::KeyboardModifiers mods = {}) {
  mouse(w, QEvent::MouseButtonPress, at, mods);
  mouse(w, QEvent::MouseButtonRelease, at, mods);
}
// The same four events that Qt sends for a real double click, so the first click selects the cell
// before the second opens it.
void doubleClick(QWidget* w, QPoint at) {
  click(w, at);
  mouse(w, QEvent::MouseButtonDblClick, at);
  mouse(w, QEvent::MouseButtonRelease, at);
}
// The middle of a cell 80 wide and 20 high while nothing is scrolled. Titles count as row 0 and
// column 0, so cell (2, 3) is at x 280, y 50.
QPoint cellPoint(int row, int col) { return QPoint(80 * col + 40, 20 * row + 10); }
bool isSelected(LWHandle lw, int r, int c) { return LWGetCellData(lw, LWMakeCell(r, c))->flags & kLWCellSelected; }

::testing::AssertionResult matchesScreen(const QImage& shot, const std::string& name) {
  return qvtest::matchesStoredScreen(shot, {QV_SCREENS_DIR}, name, 2.0);
}

TEST(GridView, ClicksCommandClicksAndDoubleClicks) {
  Grid g(kLWTitleRow | kLWTitleColumn, 6, 4);
  click(g.vp(), cellPoint(1, 1));
  EXPECT_EQ(LWCurrentCell(g.lw()), LWMakeCell(1, 1));
  EXPECT_TRUE(isSelected(g.lw(), 1, 1));
  // The control modifier stands for the command key: the first such click adds the cell to the
  // selection, and the second takes it out again and makes (1, 1) current once more.
  click(g.vp(), cellPoint(2, 3), Qt::ControlModifier);
  EXPECT_TRUE(isSelected(g.lw(), 1, 1));
  EXPECT_TRUE(isSelected(g.lw(), 2, 3));
  click(g.vp(), cellPoint(2, 3), Qt::ControlModifier);
  EXPECT_FALSE(isSelected(g.lw(), 2, 3));
  EXPECT_EQ(LWCurrentCell(g.lw()), LWMakeCell(1, 1));
  // A plain click drops the earlier selection and leaves just the clicked cell.
  click(g.vp(), cellPoint(3, 2));
  EXPECT_FALSE(isSelected(g.lw(), 1, 1));
  EXPECT_EQ(g.lw()->selected.size(), 1u);
  // Without the editable option a double click edits nothing.
  doubleClick(g.vp(), cellPoint(3, 2));
  EXPECT_FALSE(g.lw()->options & kLWEditing);
  EXPECT_FALSE(g.view->editor()->isVisible());
}

TEST(GridView, TheEditorTakesTypedTextAndReturnStoresIt) {
  Grid g(kLWTitleRow | kLWTitleColumn | kLWEditable, 3, 4);
  doubleClick(g.vp(), cellPoint(2, 2));
  ASSERT_TRUE(g.lw()->options & kLWEditing);
  QPlainTextEdit* ed = g.view->editor();
  ASSERT_TRUE(ed->isVisible());
  EXPECT_EQ(ed->toPlainText(), "r2c2");
  // Cell (2, 2) starts at x 160, y 40 and is 80 by 20; one pixel off each side leaves 78 by 18.
  EXPECT_EQ(ed->geometry(), QRect(161, 41, 78, 18));  // the cell, one pixel in
  EXPECT_EQ(ed->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  // The keys go to the view, not to the text control, so this covers the whole way through LWKey
  // and back into the editor.
  QTest::keyClicks(g.view.get(), "4.25");  // replaces the selected text
  EXPECT_EQ(ed->toPlainText(), "4.25");
  QTest::keyClick(g.view.get(), Qt::Key_Return);
  // Each row has 5 texts, the title column and 4 more, so cell (2, 2) is element 12.
  EXPECT_EQ(g.texts[2 * 5 + 2].text, "4.25");
  EXPECT_EQ(LWCurrentCell(g.lw()), LWMakeCell(3, 2));
  EXPECT_EQ(ed->toPlainText(), "r3c2");  // editing goes on one row down
  // Return on the last row sounds the alert and keeps the cell.
  QTest::keyClick(g.view.get(), Qt::Key_Return);
  EXPECT_EQ(g.view->beepCount(), 1);
  EXPECT_EQ(LWCurrentCell(g.lw()), LWMakeCell(3, 2));
  EXPECT_TRUE(g.lw()->options & kLWEditing);
}

TEST(GridView, KeysTheEditorIgnoresAreNotHandedBackToIt) {
  // Escape and F2 go unused by the text control and travel on to the grid view, its parent.
  Grid g(kLWTitleRow | kLWTitleColumn | kLWEditable, 3, 4);
  doubleClick(g.vp(), cellPoint(1, 1));
  ASSERT_TRUE(g.lw()->options & kLWEditing);
  // Each key must come to rest after one trip. If the view handed it back to the editor, the two
  // would call each other without end.
  for (Qt::Key k : {Qt::Key_Escape, Qt::Key_F2}) QTest::keyClick(g.view.get(), k);
  QTest::keyClicks(g.view.get(), "7");
  // The cell's text was still selected after the ignored keys, so the typed digit replaces it
  // instead of being added.
  EXPECT_EQ(g.view->editor()->toPlainText(), "7");
  QTest::keyClick(g.view.get(), Qt::Key_Return);
  EXPECT_EQ(g.texts[1 * 5 + 1].text, "7");
}

TEST(GridView, ArrowsPastTheEdgeBeepOnce) {
  Grid g(kLWTitleRow | kLWTitleColumn, 3, 4);
  click(g.vp(), cellPoint(3, 3));
  struct Step {
    Qt::Key key;
    int row, col, beeps;
  } steps[] = {{Qt::Key_Down, 3, 3, 1}, {Qt::Key_Right, 3, 4, 1}, {Qt::Key_Right, 3, 4, 2},
               {Qt::Key_Tab, 3, 4, 3},  {Qt::Key_Up, 2, 4, 3},    {Qt::Key_Left, 2, 3, 3}};
  for (const Step& s : steps) {
    QTest::keyClick(g.view.get(), s.key);
    EXPECT_EQ(LWCurrentCell(g.lw()), LWMakeCell(s.row, s.col)) << s.key;
    EXPECT_EQ(g.view->beepCount(), s.beeps) << s.key;
  }
}

TEST(GridView, BorderDragsOnTheTitles) {
  struct Case {
    bool rows;
    // Each size is the one expected after the drag. A move within the limits is added to the old
    // size, 20 + 29 = 49 or 80 - 74 = 6; one pixel further, at 30 or -75, the old size stays.
    int move, size;
  } cases[] = {{true, -2, 20},    {true, -1, 19},    {true, 29, 49},     {true, 30, 20},
               {false, -75, 80},  {false, -74, 6},   {false, 319, 399},  {false, 320, 80}};
  for (const Case& c : cases) {
    // A new grid for each case, so that one drag does not change the start of the next. The view
    // is 600 wide because the longest drag ends at x 479.
    Grid g(kLWTitleRow | kLWTitleColumn, 3, 4, 20, 80, LWRect{0, 0, 200, 600});
    // Row 1 covers y 20 to 39 and column 1 covers x 80 to 159, so both drags start on the last
    // pixel before the border.
    const QPoint start = c.rows ? QPoint(40, 39) : QPoint(159, 10);
    const QPoint end = c.rows ? start + QPoint(0, c.move) : start + QPoint(c.move, 0);
    // The hover comes before the press, so the cursor is checked while no drag is under way.
    mouse(g.vp(), QEvent::MouseMove, start);
    EXPECT_EQ(g.view->cursorId(), c.rows ? kLWRowResizeCursor : kLWColResizeCursor);
    mouse(g.vp(), QEvent::MouseButtonPress, start);
    mouse(g.vp(), QEvent::MouseMove, end);
    mouse(g.vp(), QEvent::MouseButtonRelease, end);
    EXPECT_EQ(g.lw()->borderTracking, 0);
    EXPECT_EQ(c.rows ? LWRowHeight(g.lw(), 1) : LWColWidth(g.lw(), 1), c.size) << c.move;
  }
}

TEST(GridView, TheWheelAndTheBarScrollWholeRows) {
  Grid g(kLWTitleRow | kLWTitleColumn, 40, 3);
  QScrollBar* bar = g.view->verticalScrollBar();
  // The bar counts in pixels and starts below the title row, which is 20 high and does not scroll.
  EXPECT_EQ(bar->minimum(), 20);
  auto wheel = [&](int dy) {
    QWheelEvent e(QPointF(100, 100), g.vp()->mapToGlobal(QPointF(100, 100)), QPoint(), QPoint(0, dy), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(g.vp(), &e);
  };
  // Four times -30 is -120, one notch of a common mouse wheel, and moves the first row from 1 to
  // 2. Two notches at once then move it to 4, at pixel 4 * 20 = 80.
  for (int i = 0; i < 4; ++i) wheel(-30);  // a touchpad's four small steps make one notch
  EXPECT_EQ(g.lw()->firstRow, 2);
  wheel(-240);
  EXPECT_EQ(g.lw()->firstRow, 4);
  EXPECT_EQ(bar->value(), 80);
  // Goes through barAction like a click on the arrow: one row back, from 80 to 60.
  bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
  EXPECT_EQ(g.lw()->firstRow, 3);
  EXPECT_EQ(bar->value(), 60);
  QTest::keyClick(g.view.get(), Qt::Key_PageDown);
  EXPECT_GT(g.lw()->firstRow, 3);
  // How far a page goes is left open; the bar only has to stand exactly at the start of the first
  // row.
  EXPECT_EQ(bar->value(), g.lw()->rowOffsets[g.lw()->firstRow]);
}

TEST(GridView, ABlockPrintsIntoAnyPainterAndTheWidgetStaysPut) {
  Grid g(0x4AA, 30, 10);
  // Scrolled away from the start, so that a print that failed to put the position back would show.
  g.lw()->firstRow = 5;
  g.lw()->firstCol = 3;
  const uint32_t options = g.lw()->options;
  const LWRect v = g.lw()->viewRect;
  QImage page(400, 200, QImage::Format_RGB32);
  page.fill(Qt::white);
  {
    QPainter p(&page);
    LWQtPort port(p);
    LWPrintCells(g.lw(), port, LWMakeCell(10, 2), LWMakeCell(12, 3));
  }
  EXPECT_EQ(g.lw()->firstRow, 5);
  EXPECT_EQ(g.lw()->firstCol, 3);
  EXPECT_EQ(g.lw()->options, options);
  EXPECT_EQ(g.lw()->viewRect.bottom, v.bottom);
  EXPECT_EQ(g.lw()->viewRect.right, v.right);
  // Something was drawn inside the block (titles 20 + 3 rows, 80 + 2 columns), nothing beyond.
  auto inked = [&](int x0, int y0, int x1, int y1) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        if (page.pixel(x, y) != qRgb(255, 255, 255)) return true;
    return false;
  };
  // The block is 80 + 2 * 80 = 240 wide and 20 + 3 * 20 = 80 high. The checks for blank paper
  // start 5 pixels further out, which leaves room for border lines that hang over the edge.
  EXPECT_TRUE(inked(0, 0, 240, 80));
  EXPECT_FALSE(inked(245, 0, 400, 200));
  EXPECT_FALSE(inked(0, 85, 400, 200));
}

TEST(GridView, Screenshots) {
  Grid list(kLWRowSelection, 12, 3, 20, 110, LWRect{0, 0, 180, 330});
  // There are no titles here, so with rows 20 high y 50 is row 2 and y 90 is row 4.
  click(list.vp(), QPoint(50, 50));
  click(list.vp(), QPoint(50, 90), Qt::ControlModifier);
  QApplication::processEvents();
  EXPECT_TRUE(isSelected(list.lw(), 2, 0));
  // The click was in column 0, so a selected cell in column 2 shows that the whole row was taken.
  EXPECT_TRUE(isSelected(list.lw(), 4, 2));
  EXPECT_TRUE(matchesScreen(list.view->grab().toImage(), "grid_row_selection"));

  Grid sheet(0x4AA, 4, 3, 20, 80, LWRect{0, 0, 200, 420});
  click(sheet.vp(), cellPoint(2, 2));
  QApplication::processEvents();
  EXPECT_TRUE(matchesScreen(sheet.view->grab().toImage(), "grid_open_sheet"));
}

TEST(GridView, HitTestAndFocusParts) {
  Grid g(0, 3, 3);
  EXPECT_EQ(g.view->hitTestPart(QPoint(5, 5)), 26);
  EXPECT_EQ(g.view->hitTestPart(QPoint(-1, 5)), 0);
  // The first x past the right edge is already outside.
  EXPECT_EQ(g.view->hitTestPart(QPoint(g.view->width(), 5)), 0);
  // Any part other than 26 is stored as 0, so the earlier value is not kept.
  EXPECT_EQ(g.view->setFocusPart(5), 0);
  EXPECT_EQ(g.view->setFocusPart(26), 26);
  EXPECT_EQ(g.view->focusPart(), 26);
  LWHIViewInitRec none;  // no row at all
  none.dimensions = LWMakeSize(0, 3);
  // No view rectangle is given either, so create falls back on its default size and fails only for
  // want of a row.
  EXPECT_EQ(LWHIView::create(nullptr, none), nullptr);
}

}  // namespace
}  // namespace qv::grid
