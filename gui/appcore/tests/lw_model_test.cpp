// Records, rows and columns, sizes and cell access of the grid widget.
#include <gtest/gtest.h>

#include "lw_fixture.h"

namespace qv::appcore {
namespace {

using testing::FakeHost;
using testing::TextGrid;

// Checks how the grid record keeps its counts, sizes, offsets and cells in step as rows and
// columns come and go, then how a typed edit reaches the owner's text. Tests build a small widget
// on a fake host declared first, so the host outlives the widget, change it through the LW
// functions and read the record's fields directly. This helper and the next list the sizes through
// the accessors, while the tests compare the running offsets separately, so a change that updated
// one view and not the other would show.
std::vector<int> heights(const GridRecord* lw) {
  std::vector<int> h;
  for (int r = 0; r < lw->rowCount; ++r) h.push_back(LWRowHeight(lw, r));
  return h;
}
std::vector<int> widths(const GridRecord* lw) {
  std::vector<int> w;
  for (int c = 0; c < lw->colCount; ++c) w.push_back(LWColWidth(lw, c));
  return w;
}

TEST(GridModel, TitlesAddARowAndAColumnAndScrollingStartsPastThem) {
  FakeHost host;
  // The sizes are given vertical first: 3 rows by 4 columns of data, in cells 20 high and 80 wide.
  // The two title flags then raise the counts to 4 and 5.
  LWPtr lw(LWNew(&host, LWRect{0, 0, 100, 300}, nullptr, kLWTitleRow | kLWTitleColumn, LWMakeSize(3, 4),
                 LWMakeSize(20, 80), nullptr, true, true, 15, nullptr, nullptr));
  ASSERT_TRUE(lw);
  EXPECT_EQ(lw->rowCount, 4);
  EXPECT_EQ(lw->colCount, 5);
  // Offsets hold one entry more than there are rows: entry r is the top of row r and the last is
  // the total, here 4 * 20 = 80.
  EXPECT_EQ(lw->rowOffsets, (std::vector<int32_t>{0, 20, 40, 60, 80}));
  EXPECT_EQ(lw->colOffsets, (std::vector<int32_t>{0, 80, 160, 240, 320, 400}));
  EXPECT_EQ(lw->titleRows, 1);
  EXPECT_EQ(lw->titleCols, 1);
  EXPECT_EQ(lw->firstRow, 1);
  EXPECT_EQ(lw->firstCol, 1);
  // -1 stands for no current cell; a new widget starts without a selection.
  EXPECT_EQ(lw->curRow, -1);
  EXPECT_EQ(lw->gridColour.red, 0x8000);
  EXPECT_EQ(LWGetCellData(lw.get(), LWMakeCell(2, 2))->kind, 0x6E756C6Cu);  // 'null'
  EXPECT_EQ(LWGetCellData(lw.get(), LWMakeCell(2, 2))->proc, &LWDefaultCellProc);
}

TEST(GridModel, AWidgetNeedsARowOrATitleRow) {
  FakeHost host;
  // A title column adds no row, so zero data rows leave nothing to show and creation returns null.
  EXPECT_EQ(LWNew(&host, LWRect{0, 0, 100, 300}, nullptr, kLWTitleColumn, LWMakeSize(0, 4), LWMakeSize(20, 80),
                  nullptr, false, false, 15, nullptr, nullptr),
            nullptr);
  LWPtr titled(LWNew(&host, LWRect{0, 0, 100, 300}, nullptr, kLWTitleRow, LWMakeSize(0, 0), LWMakeSize(20, 80),
                     nullptr, false, false, 15, nullptr, nullptr));
  ASSERT_TRUE(titled);
  EXPECT_EQ(titled->rowCount, 1);
  EXPECT_EQ(titled->colCount, 1);  // no column at all gets one
}

TEST(GridModel, InsertedRowsAndColumnsTakeDefaultsAndTheOthersKeepTheirSizes) {
  FakeHost host;
  TextGrid g(host, 0, 3, 3);
  LWAdjustRowHeight(g.lw.get(), LWMakeCell(1, 0), 30);
  LWAdjustRowHeight(g.lw.get(), LWMakeCell(2, 0), 25);
  // The old heights are 20, 30 and 25. Row 0 already has the default height, so this list reads
  // the same whether the new rows land before or after it; the column case below tells the two
  // apart.
  EXPECT_EQ(LWAddRow(g.lw.get(), 2, 0, nullptr), 2);
  EXPECT_EQ(heights(g.lw.get()), (std::vector<int>{20, 20, 20, 30, 25}));
  EXPECT_EQ(g.lw->rowOffsets.back(), 115);
  // Appending: an index past the end, or a negative one.
  EXPECT_EQ(LWAddRow(g.lw.get(), 1, 99, nullptr), 1);
  EXPECT_EQ(LWAddRow(g.lw.get(), 1, -1, nullptr), 1);
  // The five rows plus the two single appends.
  EXPECT_EQ(heights(g.lw.get()).size(), 7u);
  EXPECT_EQ(LWAddRow(g.lw.get(), 0, 0, nullptr), 0);

  FakeHost host2;
  LWPtr lw(LWNew(&host2, LWRect{0, 0, 100, 300}, nullptr, 0, LWMakeSize(2, 3), LWMakeSize(20, 40), nullptr, false,
                 false, 15, nullptr, nullptr));
  // Three different widths make the place of the new column visible. Adding at index 1 gives 50,
  // 60, 40, 70, so the new column follows column 1 and becomes column 2.
  LWAdjustColWidth(lw.get(), LWMakeCell(0, 0), 50);
  LWAdjustColWidth(lw.get(), LWMakeCell(0, 1), 60);
  LWAdjustColWidth(lw.get(), LWMakeCell(0, 2), 70);
  // Just an address to recognise; its value is not read.
  int marker = 0;
  LWSetCellRefCon(lw.get(), LWMakeCell(1, 2), &marker);
  EXPECT_EQ(LWAddCol(lw.get(), 1, 1, nullptr), 1);
  EXPECT_EQ(widths(lw.get()), (std::vector<int>{50, 60, 40, 70}));
  EXPECT_EQ(LWGetCellRefCon(lw.get(), LWMakeCell(1, 3)), &marker);  // cells after the insertion move right
  EXPECT_EQ(LWGetCellRefCon(lw.get(), LWMakeCell(1, 2)), nullptr);
  EXPECT_EQ(LWAddCol(lw.get(), -3, 0, nullptr), 0);
}

TEST(GridModel, DeletingRowsAndColumnsStopsAtTheEndAndClearsTheSelection) {
  FakeHost host;
  TextGrid g(host, 0, 4, 3);
  // The heights are now 20, 30, 20, 40, so the two rows left after the deletion can be told from
  // the two removed.
  LWAdjustRowHeight(g.lw.get(), LWMakeCell(1, 0), 30);
  LWAdjustRowHeight(g.lw.get(), LWMakeCell(3, 0), 40);
  LWSelectAndMakeCellVisible(g.lw.get(), LWMakeCell(1, 1));
  ASSERT_EQ(g.lw->curRow, 1);
  // Five rows are asked for from row 2, but two exist there; the return value is the number really
  // removed.
  EXPECT_EQ(LWDelRow(g.lw.get(), 5, 2), 2);
  EXPECT_EQ(g.lw->rowCount, 2);
  EXPECT_EQ(heights(g.lw.get()), (std::vector<int>{20, 30}));
  // The selected cell (1, 1) lies outside the deleted rows, yet the selection is dropped: current
  // cell, list and cell flag must all be cleared together.
  EXPECT_EQ(g.lw->curRow, -1);
  EXPECT_EQ(g.lw->curCol, -1);
  EXPECT_TRUE(g.lw->selected.empty());
  EXPECT_EQ(LWGetCellData(g.lw.get(), LWMakeCell(1, 1))->flags & kLWCellSelected, 0u);

  struct Case {
    int count, first, removed;
  } cases[] = {{0, 0, 0}, {-1, 0, 0}, {1, -1, 0}, {1, 3, 0}, {1, 1, 1}, {9, 1, 2}, {9, 0, 3}};
  for (const Case& c : cases) {
    TextGrid h(host, 0, 2, 3);
    EXPECT_EQ(LWDelCol(h.lw.get(), c.count, c.first), c.removed) << c.count << " from " << c.first;
    EXPECT_EQ(h.lw->colCount, 3 - c.removed);
    EXPECT_EQ(static_cast<int>(h.lw->colOffsets.size()), h.lw->colCount + 1);
  }
  TextGrid k(host, 0, 2, 3);
  ASSERT_EQ(LWDelCol(k.lw.get(), 1, 0), 1);
  // The fixture's texts name the cell they were made for. With column 0 gone, the reference from
  // (1, 1) is found at (1, 0), so references move with their cells.
  EXPECT_EQ(static_cast<LWTextRec*>(LWGetCellRefCon(k.lw.get(), LWMakeCell(1, 0)))->text, "r1c1");
}

TEST(GridModel, RowHeightsAndColumnWidthsHaveLimits) {
  struct Case {
    bool row;
    int size;
    bool taken;
  } cases[] = {{true, 18, false}, {true, 19, true},   {true, 49, true},  {true, 50, false},
               {false, 5, false}, {false, 6, true}, {false, 1000, true}};
  for (const Case& c : cases) {
    FakeHost host;
    TextGrid g(host, 0, 3, 3);
    if (c.row) {
      LWAdjustRowHeight(g.lw.get(), LWMakeCell(1, 0), c.size);
      EXPECT_EQ(LWRowHeight(g.lw.get(), 1), c.taken ? c.size : 20) << c.size;
      // The other two rows stay at 20 each, so 40 is the fixed part of the total.
      EXPECT_EQ(g.lw->rowOffsets.back(), 40 + (c.taken ? c.size : 20));
    } else {
      LWAdjustColWidth(g.lw.get(), LWMakeCell(0, 1), c.size);
      EXPECT_EQ(LWColWidth(g.lw.get(), 1), c.taken ? c.size : 80) << c.size;
      EXPECT_EQ(g.lw->colOffsets.back(), 160 + (c.taken ? c.size : 80));
    }
  }
}

TEST(GridModel, InvalidCellsGiveNothing) {
  FakeHost host;
  TextGrid g(host, 0, 3, 4);
  // Indexes count from 0, so row 3 and column 4 are the first ones past the end of this 3 by 4
  // grid.
  const LWCell bad[] = {LWMakeCell(-1, 0), LWMakeCell(0, 4), LWMakeCell(3, 0),
                        static_cast<LWCell>(0x00008001)};  // column with its sign bit set
  for (LWCell c : bad) {
    EXPECT_EQ(LWGetCellData(g.lw.get(), c), nullptr) << std::hex << c;
    EXPECT_EQ(LWGetCellRefCon(g.lw.get(), c), nullptr);
    LWSetCellRefCon(g.lw.get(), c, &host);  // ignored
  }
  // The last valid corner still answers, so the checks above do not pass merely because every
  // lookup fails.
  EXPECT_NE(LWGetCellData(g.lw.get(), LWMakeCell(2, 3)), nullptr);
}

TEST(GridModel, ColumnsAddedToARowlessWidgetAreCoveredByOffsets) {
  FakeHost host;
  TextGrid g(host, 0, 2, 2);
  // Removing both rows also takes the old columns out of account: adding three columns afterwards
  // gives three, not five, and brings back one row to hold their cells.
  ASSERT_EQ(LWDelRow(g.lw.get(), 2, 0), 2);
  EXPECT_EQ(LWAddCol(g.lw.get(), 3, 0, nullptr), 3);
  EXPECT_EQ(g.lw->rowCount, 1);
  EXPECT_EQ(g.lw->colCount, 3);
  EXPECT_EQ(g.lw->colOffsets, (std::vector<int32_t>{0, 80, 160, 240}));
  EXPECT_EQ(g.lw->cells[0].size(), 3u);
}

TEST(GridModel, TheDefaultProcedureStoresTypedTextOnlyWhenModified) {
  FakeHost host;
  TextGrid g(host, kLWEditable, 2, 2);
  LWHandle lw = g.lw.get();
  ASSERT_TRUE(LWSelectAndMakeCellVisible(lw, LWMakeCell(0, 1)));
  LWBeginTEEdit(lw, LWMakeCell(0, 1));
  // The editing state is one bit of the options word, so it is tested with a mask.
  ASSERT_TRUE(lw->options & kLWEditing);
  EXPECT_EQ(lw->te->text(), "r0c1");
  EXPECT_EQ(lw->te->selEnd, 4);  // the whole text is selected
  // Ending the edit without a key leaves the record alone.
  lw->te->setText("changed behind our back");
  ASSERT_TRUE(LWCommitSelectedCell(lw, LWMakeCell(0, 1), false));
  EXPECT_EQ(g.texts[1].text, "r0c1");
  // Beginning again loads the stored text and selects it, so the first key replaces it; otherwise
  // the result would be "r0c12.5".
  LWBeginTEEdit(lw, LWMakeCell(0, 1));
  for (char ch : std::string("2.5")) EXPECT_TRUE(LWKey(lw, testing::keyEvent(0, ch)));
  // Typing through LWKey sets the modified flag, which setText above did not; the commit stores
  // the text only with that flag set.
  EXPECT_TRUE(LWGetCellData(lw, LWMakeCell(0, 1))->flags & kLWCellModified);
  ASSERT_TRUE(LWCommitSelectedCell(lw, LWMakeCell(0, 1), true));
  EXPECT_EQ(g.texts[1].text, "2.5");
  EXPECT_FALSE(lw->options & kLWEditing);
}

}  // namespace
}  // namespace qv::appcore
