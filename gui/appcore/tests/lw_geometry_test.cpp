// Geometry, scrolling, drawing order and printing of the grid widget.
#include <gtest/gtest.h>

#include "lw_fixture.h"

namespace qv::appcore {
namespace {

using testing::FakeHost;
using testing::TextGrid;

struct RecordingPort : LWPort {
  void fillRect(const LWRect&, LWRGB) override { ++fills; }
  void line(int, int, int, int, const LWPen&, LWRGB) override { ++lines; }
  void textBox(const std::string& t, const LWRect& r, const LWTInfo&, LWRGB, bool) override {
    texts.push_back(t);
    rects.push_back(r);
  }
  void invert(const LWRect&) override { ++inverts; }
  void setClip(const LWRect*) override {}
  std::vector<std::string> texts;
  std::vector<LWRect> rects;
  int fills = 0, lines = 0, inverts = 0;
};

TEST(GridGeometry, PartlyShownRowsCountAsVisible) {
  struct Case {
    int viewHeight, bottom;
  } cases[] = {{99, 4}, {100, 5}, {101, 5}, {119, 5}, {120, 6}, {400, 10}};
  for (const Case& c : cases) {
    FakeHost host;
    TextGrid g(host, kLWTitleRow, 10, 2, LWRect{0, 0, c.viewHeight, 400});
    LWVisRange vis;
    LWComputeVisData(g.lw.get(), &vis);
    EXPECT_EQ(vis.top, 1);
    EXPECT_EQ(vis.bottom, c.bottom) << "view " << c.viewHeight;
  }
}

TEST(GridGeometry, TitleCellsShiftOnlyAlongTheirTitle) {
  FakeHost host;
  TextGrid g(host, kLWTitleRow, 5, 6, LWRect{10, 20, 110, 220});
  g.lw->firstCol = 2;
  LWRect r;
  LWXlateCellRect(g.lw.get(), LWPoint{10, 20}, LWMakeCell(0, 3), &r);
  EXPECT_EQ(r.top, 10);
  EXPECT_EQ(r.bottom, 30);
  EXPECT_EQ(r.left, 20 + 240 - 160);  // CO[3] less the shift CO[2] - W
  EXPECT_EQ(r.right, 20 + 320 - 160);
  g.lw->firstRow = 3;
  LWXlateCellRect(g.lw.get(), LWPoint{0, 0}, LWMakeCell(3, 3), &r);
  EXPECT_EQ(r.top, 20);  // the first visible row sits under the title row
  LWXlateCellRect(g.lw.get(), LWPoint{0, 0}, LWMakeCell(0, 3), &r);
  EXPECT_EQ(r.top, 0);
}

TEST(GridGeometry, ScrollBarRanges) {
  FakeHost host;
  // 21 rows of 20 (title included) in a view of 100: 420 - 80 = 340 is a row start.
  TextGrid tall(host, kLWTitleRow | kLWTitleColumn, 20, 2, LWRect{0, 0, 100, 400});
  EXPECT_EQ(tall.lw->vScroll->minimum, 20);
  EXPECT_EQ(tall.lw->vScroll->maximum, 340);
  EXPECT_EQ(tall.lw->vScroll->viewSize, 80);
  EXPECT_EQ(tall.lw->vScroll->value, 20);
  // Three columns of 80 in 400: nothing to scroll.
  EXPECT_EQ(tall.lw->hScroll->maximum, 0);
  EXPECT_EQ(tall.lw->hScroll->value, 0);
  // A height that leaves a remainder: the maximum is the next row start.
  LWAdjustRowHeight(tall.lw.get(), LWMakeCell(20, 0), 30);  // total 430, over 350
  EXPECT_EQ(tall.lw->vScroll->maximum, 360);
}

TEST(GridGeometry, ScrollingByBarParts) {
  struct Case {
    int startRow, part, firstRow;
  } cases[] = {
      {1, kLWPartUp, 1},         // at the top already
      {2, kLWPartUp, 1},
      {1, kLWPartDown, 2},
      {17, kLWPartDown, 17},     // RO[17] = 340 is the maximum
      {1, kLWPartPageDown, 4},   // rows 1..4 fill the data area exactly: row 5 starts at its edge
      {5, kLWPartPageUp, 1},
      {10, kLWPartPageUp, 7},    // row 10 stays, at the bottom
      {15, kLWPartPageDown, 17}, // the last page ends with the table
      {3, 99, 3},
  };
  for (const Case& c : cases) {
    FakeHost host;
    TextGrid g(host, kLWTitleRow | kLWTitleColumn, 20, 2, LWRect{0, 0, 100, 400});
    g.lw->firstRow = static_cast<int16_t>(c.startRow);
    LWComputeVisData(g.lw.get(), &g.lw->vis);
    LWAdjustScrollLimits(g.lw.get());
    LWHandleScroll(g.lw.get(), g.lw->vScroll.get(), c.part);
    EXPECT_EQ(g.lw->firstRow, c.firstRow) << "from " << c.startRow << " part " << c.part;
  }
  FakeHost host;
  TextGrid g(host, kLWTitleRow | kLWTitleColumn, 20, 2, LWRect{0, 0, 100, 400});
  LWComputeVisData(g.lw.get(), &g.lw->vis);
  g.lw->vScroll->value = 205;  // the thumb dragged into row 10
  LWHandleScroll(g.lw.get(), g.lw->vScroll.get(), kLWPartThumb);
  EXPECT_EQ(g.lw->firstRow, 10);
  EXPECT_EQ(g.lw->vScroll->value, 200);
  g.lw->vScroll->value = 95;  // and back, into row 4
  LWHandleScroll(g.lw.get(), g.lw->vScroll.get(), kLWPartThumb);
  EXPECT_EQ(g.lw->firstRow, 5);
  // A control that is not one of the widget's bars is ignored.
  LWScrollBar stranger;
  LWHandleScroll(g.lw.get(), &stranger, kLWPartDown);
  EXPECT_EQ(g.lw->firstRow, 5);
}

TEST(GridGeometry, TheWheelScrollsARowPerNotch) {
  FakeHost host;
  TextGrid g(host, kLWTitleRow | kLWTitleColumn, 20, 2, LWRect{0, 0, 100, 400});
  LWComputeVisData(g.lw.get(), &g.lw->vis);
  LWScrollBar* bar = g.lw->vScroll.get();
  LWEvent e;
  e.wheelAxis = 1;
  e.wheelDelta = -5;  // a touchpad's small turns add up to a notch
  for (int i = 0; i < 23; ++i) EXPECT_EQ(LWPrivateMouseWheelProc(e, bar), 0);
  EXPECT_EQ(g.lw->firstRow, 1);
  EXPECT_EQ(LWPrivateMouseWheelProc(e, bar), 0);
  EXPECT_EQ(g.lw->firstRow, 2);
  e.wheelDelta = -240;
  LWPrivateMouseWheelProc(e, bar);
  EXPECT_EQ(g.lw->firstRow, 4);
  e.wheelDelta = 120;
  LWPrivateMouseWheelProc(e, bar);
  EXPECT_EQ(g.lw->firstRow, 3);
  // The wrong axis, a zero delta or an inactive bar are not handled.
  e.wheelAxis = 0;
  EXPECT_EQ(LWPrivateMouseWheelProc(e, bar), -9874);
  e.wheelAxis = 1;
  e.wheelDelta = 0;
  EXPECT_EQ(LWPrivateMouseWheelProc(e, bar), -9874);
  bar->active = false;
  e.wheelDelta = -120;
  EXPECT_EQ(LWPrivateMouseWheelProc(e, bar), -9874);
  EXPECT_EQ(g.lw->firstRow, 3);
}

TEST(GridGeometry, MakingACellVisible) {
  FakeHost host;
  TextGrid g(host, kLWTitleRow | kLWTitleColumn | kLWDrawingOn, 20, 8, LWRect{0, 0, 100, 400});
  LWComputeVisData(g.lw.get(), &g.lw->vis);
  host.invalidated.clear();
  LWMakeCellVisibleScroll(g.lw.get(), LWMakeCell(2, 2));  // wholly visible: nothing at all
  EXPECT_TRUE(host.invalidated.empty());
  EXPECT_EQ(g.lw->firstRow, 1);
  LWMakeCellVisibleScroll(g.lw.get(), LWMakeCell(9, 2));  // rows leave at the top until row 9 fits
  EXPECT_EQ(g.lw->firstRow, 6);
  EXPECT_FALSE(host.invalidated.empty());
  EXPECT_TRUE(g.lw->options & kLWDrawingOn);
  LWMakeCellVisibleScroll(g.lw.get(), LWMakeCell(2, 6));  // above: it becomes the first row
  EXPECT_EQ(g.lw->firstRow, 2);
  EXPECT_EQ(g.lw->firstCol, 3);  // 80 wide columns leave until column 6 ends inside 400
  LWMakeCellVisibleScroll(g.lw.get(), LWMakeCell(0, 1));  // a title-row cell keeps the rows
  EXPECT_EQ(g.lw->firstRow, 2);
  EXPECT_EQ(g.lw->firstCol, 1);
}

TEST(GridGeometry, AFullRedrawDrawsTheVisibleCellsRowByRow) {
  FakeHost host;
  TextGrid g(host, kLWTitleRow | kLWGridLines, 10, 8, LWRect{0, 0, 60, 170});
  RecordingPort port;
  LWUpdate(port, g.lw.get());
  // Row 0 is the title row; row 3 starts at the bottom edge and columns 0-2 are partly inside.
  EXPECT_EQ(port.texts, (std::vector<std::string>{"r0c0", "r0c1", "r0c2", "r1c0", "r1c1", "r1c2", "r2c0", "r2c1",
                                                  "r2c2", "r3c0", "r3c1", "r3c2"}));
  EXPECT_GT(port.lines, 4);
  EXPECT_EQ(port.fills, 1);
  EXPECT_EQ(g.lw->context, nullptr);
}

TEST(GridGeometry, PrintingABlockLeavesTheWidgetAsItWas) {
  FakeHost host;
  const uint32_t opts = kLWTitleRow | kLWTitleColumn | kLWOffscreen | kLWOpenGrid | kLWGridLines;
  TextGrid g(host, opts, 20, 8, LWRect{5, 5, 105, 405});
  g.lw->firstRow = 3;
  g.lw->firstCol = 2;
  RecordingPort port;
  LWPrintCells(g.lw.get(), port, LWMakeCell(10, 4), LWMakeCell(11, 5));
  EXPECT_EQ(g.lw->firstRow, 3);
  EXPECT_EQ(g.lw->firstCol, 2);
  EXPECT_EQ(g.lw->options, opts);
  EXPECT_EQ(g.lw->viewRect.top, 5);
  EXPECT_EQ(g.lw->viewRect.right, 405);
  EXPECT_EQ(g.lw->context, nullptr);
  // Corner, title row and column of the block, then the block itself, placed from (0, 0).
  EXPECT_EQ(port.texts, (std::vector<std::string>{"r0c0", "r0c4", "r0c5", "r10c0", "r11c0", "r10c4", "r10c5",
                                                  "r11c4", "r11c5"}));
  EXPECT_EQ(port.rects[5].top, 20 + 1);  // text boxes stand one pixel inside the cell
  EXPECT_EQ(port.rects[5].left, 80 + 1);
  EXPECT_EQ(port.fills, 0);  // no background and no frame in print
}

TEST(GridGeometry, ResizingMovesTheBarsAndKeepsDrawingOn) {
  FakeHost host;
  TextGrid g(host, kLWTitleRow, 20, 8, LWRect{0, 0, 100, 400});
  LWResize(g.lw.get(), LWMakeSize(200, 300));
  EXPECT_EQ(g.lw->viewRect.bottom, 200);
  EXPECT_EQ(g.lw->viewRect.right, 300);
  EXPECT_EQ(g.lw->hScroll->bounds.top, 200);
  EXPECT_EQ(g.lw->vScroll->bounds.left, 300);
  EXPECT_EQ(g.lw->vScroll->bounds.bottom, 200);
  EXPECT_TRUE(g.lw->options & kLWDrawingOn);
  EXPECT_TRUE(g.lw->vScroll->visible);
  EXPECT_EQ(g.lw->vScroll->viewSize, 180);
}

TEST(GridGeometry, DeletingRowsBelowTheScrollPositionKeepsItInsideTheTable) {
  FakeHost host;
  TextGrid g(host, kLWTitleRow | kLWTitleColumn | kLWGridLines, 20, 8, LWRect{0, 0, 100, 400});
  g.lw->firstRow = 15;
  g.lw->firstCol = 6;
  LWComputeVisData(g.lw.get(), &g.lw->vis);
  ASSERT_EQ(LWDelRow(g.lw.get(), 12, 6), 12);  // 9 rows left
  ASSERT_EQ(LWDelCol(g.lw.get(), 5, 4), 5);    // 4 columns left
  EXPECT_EQ(g.lw->firstRow, 8);
  EXPECT_EQ(g.lw->firstCol, 3);
  RecordingPort port;
  LWUpdate(port, g.lw.get());
  EXPECT_EQ(port.texts.front(), "r0c0");
  EXPECT_LE(g.lw->vScroll->value, g.lw->vScroll->maximum);
  LWHandleScroll(g.lw.get(), g.lw->vScroll.get(), kLWPartPageUp);
  EXPECT_EQ(g.lw->firstRow, 5);
  // Every row and column gone: the titles stay counted, nothing is drawn but the background.
  ASSERT_EQ(LWDelRow(g.lw.get(), 99, 0), 9);
  ASSERT_EQ(LWDelCol(g.lw.get(), 99, 0), 4);
  RecordingPort empty;
  LWUpdate(empty, g.lw.get());
  EXPECT_TRUE(empty.texts.empty());
  EXPECT_EQ(empty.fills, 1);
  LWHandleScroll(g.lw.get(), g.lw->vScroll.get(), kLWPartDown);
  LWCell cell;
  LWGetCellClick(g.lw.get(), LWPoint{50, 50}, &cell);
  EXPECT_EQ(LWCellRow(cell), -1);
}

}  // namespace
}  // namespace qv::appcore
