// Selection, commits, editing, clicks, border drags and keys of the grid widget.
#include <gtest/gtest.h>

#include "lw_fixture.h"

namespace qv::appcore {
namespace {

using testing::clickAt;
using testing::FakeHost;
using testing::g_calls;
using testing::got;
using testing::keyEvent;
using testing::TextGrid;

constexpr uint32_t kTitles = kLWTitleRow | kLWTitleColumn;
LWEvent inCell(int row, int col, int count = 1, uint32_t mods = 0) {
  return clickAt(20 * row + 10, 80 * col + 40, count, mods);
}
bool selectedFlag(LWHandle lw, int r, int c) { return LWGetCellData(lw, LWMakeCell(r, c))->flags & kLWCellSelected; }

TEST(GridSelection, HitTestsFollowScrollingTitlesAndTheOpenGrid) {
  FakeHost host;
  TextGrid g(host, kTitles | kLWOpenGrid, 9, 4, LWRect{0, 0, 300, 400});
  struct Case {
    int v, h, row, col;
  } cases[] = {
      {5, 5, 0, 0},        // the corner
      {30, 5, 1, 0},       // title column
      {5, 100, 0, 1},      // title row
      {40, 100, 1, 1},     // a shared edge belongs to the upper row
      {41, 100, 2, 1},
      {230, 100, 11, 1},   // rows end at 200: the first band below is the row count, the next + 1
      {210, 100, 10, 1},
      {40, 430, 1, 5},     // columns end at 400 (the view is wider in this case? no: past the end)
  };
  for (const Case& c : cases) {
    LWCell cell;
    LWGetCellClick(g.lw.get(), LWPoint{c.v, c.h}, &cell);
    EXPECT_EQ(LWCellRow(cell), c.row) << c.v << "," << c.h;
    EXPECT_EQ(LWCellCol(cell), c.col) << c.v << "," << c.h;
  }
  g.lw->firstRow = 4;  // scrolled by three rows of 20
  LWCell cell;
  LWGetCellClick(g.lw.get(), LWPoint{30, 100}, &cell);
  EXPECT_EQ(LWCellRow(cell), 4);
  // Without the open grid a point past the end finds nothing.
  TextGrid closed(host, kTitles, 9, 4, LWRect{0, 0, 300, 400});
  LWGetCellClick(closed.lw.get(), LWPoint{230, 100}, &cell);
  EXPECT_EQ(LWCellRow(cell), -1);
}

TEST(GridSelection, ClicksSelectEnterAndRepeat) {
  FakeHost host;
  TextGrid g(host, kTitles, 3, 4);
  LWHandle lw = g.lw.get();
  EXPECT_FALSE(LWClick(lw, inCell(1, 1)));
  EXPECT_TRUE(got(1, 1, kLWEnterCell));
  EXPECT_TRUE(got(1, 1, kLWClickCell));
  EXPECT_TRUE(selectedFlag(lw, 1, 1));
  EXPECT_EQ(LWCurrentCell(lw), LWMakeCell(1, 1));
  EXPECT_EQ(lw->selected.size(), 1u);
  EXPECT_EQ(lw->editRect.top, 20);
  EXPECT_EQ(lw->editRect.left, 80);

  // Another cell: the current one is committed and deselected.
  g_calls.clear();
  EXPECT_FALSE(LWClick(lw, inCell(2, 3)));
  EXPECT_TRUE(got(1, 1, kLWCommitCell));
  EXPECT_FALSE(selectedFlag(lw, 1, 1));
  EXPECT_TRUE(selectedFlag(lw, 2, 3));
  EXPECT_EQ(lw->selected.size(), 1u);

  // Single and double click on the current cell of a widget that is not editable.
  g_calls.clear();
  EXPECT_FALSE(LWClick(lw, inCell(2, 3)));
  EXPECT_TRUE(got(2, 3, kLWEnterCell));
  EXPECT_TRUE(got(2, 3, kLWClickCell));
  EXPECT_TRUE(selectedFlag(lw, 2, 3));
  g_calls.clear();
  EXPECT_TRUE(LWClick(lw, inCell(2, 3, 2)));
  EXPECT_TRUE(got(2, 3, kLWDoubleClickCell));
  EXPECT_FALSE(lw->options & kLWEditing);
}

TEST(GridSelection, ADoubleClickEditsAndASingleClickInTheEditorCommitsFirst) {
  FakeHost host;
  TextGrid g(host, kTitles | kLWEditable, 3, 4);
  LWHandle lw = g.lw.get();
  LWClick(lw, inCell(1, 2));
  g_calls.clear();
  EXPECT_TRUE(LWClick(lw, inCell(1, 2, 2)));
  EXPECT_TRUE(got(1, 2, kLWBeginEdit));
  EXPECT_FALSE(got(1, 2, kLWDoubleClickCell));
  ASSERT_TRUE(lw->options & kLWEditing);
  g_calls.clear();
  EXPECT_FALSE(LWClick(lw, inCell(1, 2)));
  EXPECT_TRUE(got(1, 2, kLWEndEdit));
  EXPECT_TRUE(got(1, 2, kLWClickCell));
  EXPECT_FALSE(got(1, 2, kLWEditClick));
  EXPECT_FALSE(lw->options & kLWEditing);
}

TEST(GridSelection, CommandClicksToggleACellInTheList) {
  FakeHost host;
  TextGrid g(host, kTitles, 3, 4);
  LWHandle lw = g.lw.get();
  LWClick(lw, inCell(1, 1));
  LWClick(lw, inCell(2, 2, 1, kLWCmdKey));
  EXPECT_TRUE(selectedFlag(lw, 1, 1));
  EXPECT_TRUE(selectedFlag(lw, 2, 2));
  EXPECT_EQ(lw->selected.size(), 2u);
  EXPECT_EQ(LWCurrentCell(lw), LWMakeCell(2, 2));
  LWClick(lw, inCell(2, 2, 1, kLWCmdKey));
  EXPECT_FALSE(selectedFlag(lw, 2, 2));
  EXPECT_EQ(lw->selected.size(), 1u);
  EXPECT_EQ(LWCurrentCell(lw), LWMakeCell(1, 1));  // the newest remaining entry
  LWClick(lw, inCell(2, 2, 1, kLWCmdKey));
  EXPECT_TRUE(selectedFlag(lw, 2, 2));
  EXPECT_EQ(lw->selected.size(), 2u);
  // Removing the last one leaves no current cell.
  LWClick(lw, inCell(2, 2, 1, kLWCmdKey));
  LWClick(lw, inCell(1, 1, 1, kLWCmdKey));
  EXPECT_TRUE(lw->selected.empty());
  EXPECT_EQ(lw->curRow, -1);
}

TEST(GridSelection, ARefusedCommitKeepsTheSelectionExceptForArrows) {
  FakeHost host;
  TextGrid g(host, kTitles | kLWEditable, 3, 4);
  LWHandle lw = g.lw.get();
  LWClick(lw, inCell(1, 1));
  testing::g_commitAnswer = false;
  struct Step {
    const char* what;
    bool (*run)(LWHandle);
  } steps[] = {
      {"click", [](LWHandle w) { return LWClick(w, inCell(2, 2)); }},
      {"command-click", [](LWHandle w) { return LWClick(w, inCell(2, 2, 1, kLWCmdKey)); }},
      {"return", [](LWHandle w) { return LWKey(w, keyEvent(kLWKeyReturn)); }},
      {"select", [](LWHandle w) { return LWSelectAndMakeCellVisible(w, LWMakeCell(3, 3)); }},
  };
  for (const Step& s : steps) {
    s.run(lw);
    EXPECT_EQ(LWCurrentCell(lw), LWMakeCell(1, 1)) << s.what;
    EXPECT_TRUE(selectedFlag(lw, 1, 1)) << s.what;
    EXPECT_FALSE(selectedFlag(lw, 2, 2)) << s.what;
    EXPECT_EQ(lw->selected.size(), 1u) << s.what;
  }
  EXPECT_TRUE(LWKey(lw, keyEvent(kLWKeyDown)));  // arrows go on regardless
  EXPECT_EQ(LWCurrentCell(lw), LWMakeCell(2, 1));
}

TEST(GridSelection, ReturnMovesDownAndStaysOnTheLastRow) {
  FakeHost host;
  TextGrid g(host, kTitles | kLWEditable, 3, 4);
  LWHandle lw = g.lw.get();
  EXPECT_TRUE(LWKey(lw, keyEvent(kLWKeyReturn)));  // no current cell
  EXPECT_EQ(host.beeps, 1);
  EXPECT_EQ(lw->curRow, -1);
  EXPECT_TRUE(lw->selected.empty());

  LWSelectAndMakeCellVisible(lw, LWMakeCell(2, 1));
  EXPECT_TRUE(LWKey(lw, keyEvent(kLWKeyEnter)));
  EXPECT_EQ(LWCurrentCell(lw), LWMakeCell(3, 1));
  EXPECT_TRUE(lw->options & kLWEditing);
  EXPECT_FALSE(selectedFlag(lw, 2, 1));
  g_calls.clear();
  EXPECT_TRUE(LWKey(lw, keyEvent(0, 3)));  // character 3 is the keypad Enter
  EXPECT_EQ(host.beeps, 2);
  EXPECT_EQ(LWCurrentCell(lw), LWMakeCell(3, 1));
  EXPECT_TRUE(selectedFlag(lw, 3, 1));
  EXPECT_TRUE(got(3, 1, kLWBeginEdit));  // edited again
}

TEST(GridSelection, ArrowsStopAtTheEdgesAndAtCellsThatCannotBeEntered) {
  FakeHost host;
  TextGrid g(host, kTitles, 3, 4);
  LWHandle lw = g.lw.get();
  LWGetCellData(lw, LWMakeCell(2, 2))->flags |= kLWCellNotEnterable;
  LWSelectAndMakeCellVisible(lw, LWMakeCell(1, 3));
  struct Step {
    int key;
    int row, col, beeps;
  } steps[] = {
      {kLWKeyRight, 1, 4, 0}, {kLWKeyTab, 1, 4, 1}, {kLWKeyUp, 0, 4, 1},  // the title row can be entered
      {kLWKeyUp, 0, 4, 2},    {kLWKeyDown, 1, 4, 2}, {kLWKeyLeft, 1, 3, 2}, {kLWKeyLeft, 1, 2, 2},
      {kLWKeyDown, 1, 2, 3},  // (2, 2) is not enterable
  };
  for (const Step& s : steps) {
    EXPECT_TRUE(LWKey(lw, keyEvent(s.key)));
    EXPECT_EQ(LWCurrentCell(lw), LWMakeCell(s.row, s.col)) << s.key;
    EXPECT_EQ(host.beeps, s.beeps) << s.key;
    EXPECT_TRUE(selectedFlag(lw, s.row, s.col));
  }
  EXPECT_FALSE(LWKey(lw, keyEvent(0, 'x')));  // not editing: not handled
  EXPECT_TRUE(LWKey(lw, keyEvent(kLWKeyEnd)));
}

TEST(GridSelection, HomeGoesToTheFirstDataColumnAndCommitsTheEdit) {
  FakeHost host;
  TextGrid g(host, kTitles | kLWEditable, 3, 9, LWRect{0, 0, 100, 400});
  LWHandle lw = g.lw.get();
  LWSelectAndMakeCellVisible(lw, LWMakeCell(2, 8));
  ASSERT_GT(lw->firstCol, 1);
  LWBeginTEEdit(lw, LWMakeCell(2, 8));
  LWKey(lw, keyEvent(0, 'Q'));
  EXPECT_TRUE(LWKey(lw, keyEvent(kLWKeyHome)));
  EXPECT_EQ(g.texts[2 * 10 + 8].text, "Q");  // typed text is kept
  EXPECT_EQ(LWCurrentCell(lw), LWMakeCell(2, 1));
  EXPECT_EQ(lw->firstCol, 1);
  EXPECT_EQ(lw->hScroll->value, lw->hScroll->minimum);
  EXPECT_TRUE(lw->options & kLWEditing);
  EXPECT_FALSE(selectedFlag(lw, 2, 8));
}

TEST(GridSelection, BorderDragsKeepSizesInsideTheirLimits) {
  struct Case {
    bool rows;
    int move, size;
  } cases[] = {{true, -2, 20}, {true, -1, 19}, {true, 29, 49}, {true, 30, 20},
               {false, -75, 80}, {false, -74, 6}, {false, 319, 399}, {false, 320, 80}};
  for (const Case& c : cases) {
    FakeHost host;
    TextGrid g(host, kTitles, 3, 4);
    LWHandle lw = g.lw.get();
    int resized = 0;
    lw->ownerRef = &resized;
    lw->resizeProc = [](GridRecord* w) { ++*static_cast<int*>(w->ownerRef); };
    // Row 1's lower border is the top of row 2 (y = 40 - 1); column 1's right border x = 160 - 1.
    const LWPoint start = c.rows ? LWPoint{39, 40} : LWPoint{10, 159};
    EXPECT_FALSE(LWClick(lw, clickAt(start.v, start.h)));
    ASSERT_EQ(lw->borderTracking, 1);
    LWTrackBorder(lw, c.rows ? LWPoint{start.v + c.move, start.h} : LWPoint{start.v, start.h + c.move});
    LWEndBorderTrack(lw);
    EXPECT_EQ(lw->borderTracking, 0);
    EXPECT_EQ(resized, 1);
    EXPECT_EQ(c.rows ? LWRowHeight(lw, 1) : LWColWidth(lw, 1), c.size) << c.move;
    EXPECT_TRUE(lw->selected.empty());  // a border drag selects nothing
  }
  // The first border of the title column resizes the title row.
  FakeHost host;
  TextGrid g(host, kTitles, 3, 4);
  LWClick(g.lw.get(), clickAt(19, 40));
  LWTrackBorder(g.lw.get(), LWPoint{24, 40});
  LWEndBorderTrack(g.lw.get());
  EXPECT_EQ(LWRowHeight(g.lw.get(), 0), 25);
  EXPECT_EQ(LWCursorShape(g.lw.get(), clickAt(44, 40)), kLWRowResizeCursor);
  EXPECT_EQ(LWCursorShape(g.lw.get(), clickAt(10, 239)), kLWColResizeCursor);
  EXPECT_EQ(LWCursorShape(g.lw.get(), clickAt(60, 200)), 0);
}

TEST(GridSelection, RowSelectionMarksWholeRowsAndClearsListedRowsOutOfView) {
  FakeHost host;
  TextGrid g(host, kLWRowSelection, 30, 3, LWRect{0, 0, 100, 400});
  LWHandle lw = g.lw.get();
  LWComputeVisData(lw, &lw->vis);
  LWClick(lw, clickAt(10, 40));
  for (int c = 0; c < 3; ++c) EXPECT_TRUE(selectedFlag(lw, 0, c));
  EXPECT_FALSE(got(0, 0, kLWEnterCell));  // rows are not entered
  LWClick(lw, clickAt(30, 40, 1, kLWCmdKey));
  // Scroll row 0 out of view, then select another row: row 0's flags go too.
  lw->firstRow = 10;
  LWComputeVisData(lw, &lw->vis);
  LWSelectAndMakeCellVisible(lw, LWMakeCell(12, 1));
  for (int r : {0, 1})
    for (int c = 0; c < 3; ++c) EXPECT_FALSE(selectedFlag(lw, r, c)) << r << "," << c;
  EXPECT_TRUE(selectedFlag(lw, 12, 0));
  EXPECT_EQ(lw->selected.size(), 1u);
}

TEST(GridSelection, ClearingTheListKeepsTheKeptCellSelected) {
  FakeHost host;
  TextGrid g(host, kTitles, 3, 4);
  LWHandle lw = g.lw.get();
  LWClick(lw, inCell(1, 1));
  LWClick(lw, inCell(2, 2, 1, kLWCmdKey));
  LWClearSelectedCellArray(lw, LWMakeCell(1, 1));
  EXPECT_TRUE(lw->selected.empty());
  EXPECT_TRUE(selectedFlag(lw, 1, 1));
  EXPECT_FALSE(selectedFlag(lw, 2, 2));
  LWCell c;
  EXPECT_EQ(LWPopCellListRec(lw, &c), 0);
  EXPECT_EQ(c, LWMakeCell(-1, -1));
  // Disabled cells are neither listed nor selected, and sound the alert.
  LWGetCellData(lw, LWMakeCell(3, 3))->flags |= kLWCellDisabled;
  EXPECT_EQ(LWPushCellListRec(lw, LWMakeCell(3, 3)), nullptr);
  LWSelectCell(lw, LWMakeCell(3, 3), true);
  EXPECT_FALSE(selectedFlag(lw, 3, 3));
  EXPECT_EQ(host.beeps, 1);
}

TEST(GridSelection, AClickOnASelectedCellCanStartADrag) {
  FakeHost host;
  TextGrid g(host, kTitles, 3, 4);
  LWHandle lw = g.lw.get();
  static int drags;
  drags = 0;
  lw->dragProc = [](GridRecord*, const LWEvent*) {
    ++drags;
    return 1;
  };
  LWClick(lw, inCell(1, 1));
  EXPECT_EQ(drags, 1);  // the click that selected it may drag it at once (result unused)
  EXPECT_TRUE(selectedFlag(lw, 1, 1));
  g_calls.clear();
  EXPECT_FALSE(LWClick(lw, inCell(1, 1)));
  EXPECT_EQ(drags, 2);
  EXPECT_FALSE(got(1, 1, kLWClickCell));  // the drag took the click
  EXPECT_EQ(host.cursor, 0);
}

}  // namespace
}  // namespace qv::appcore
