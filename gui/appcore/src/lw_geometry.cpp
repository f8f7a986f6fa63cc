// The grid widget's geometry (rows and columns to pixels), drawing, scrolling by whole rows and
// columns, resizing and printing of a block of cells.
#include <algorithm>

#include "lw_internal.h"
#include "qv/molecule/codes.h"

namespace qv::appcore {

using namespace detail;

namespace detail {

// Title rows and columns stay put when the grid scrolls, so they pass whatever the range is; the
// other direction must still be in range. Relies on vis being up to date.
bool cellVisible(const GridRecord* lw, int row, int col) {
  const bool rowOk = row < lw->titleRows || (row >= lw->vis.top && row <= lw->vis.bottom);
  const bool colOk = col < lw->titleCols || (col >= lw->vis.left && col <= lw->vis.right);
  return rowOk && colOk;
}

LWRect cellRect(const GridRecord* lw, LWCell cell) {
  LWRect r;
  LWXlateCellRect(lw, viewOrigin(lw), cell, &r);
  return r;
}

bool sendCell(LWHandle lw, LWCell cell, const LWRect& r, const LWEvent* event, LWEditMessage msg) {
  CellInfoRec* info = LWGetCellData(lw, cell);
  // A cell without data or handler gives true with no call made.
  if (!info || !info->proc) return true;
  return info->proc(lw, cell, r, info, event, msg);
}

void redrawAll(LWHandle lw) { LWImage(lw); }

void drawCellNow(LWHandle lw, LWCell cell) {
  if (!LWValidCell(lw, cell)) return;
  // Without a port there is nothing to draw on, so the cell is marked for the window's next
  // update, which comes back with a port.
  if (!lw->context) {
    if (lw->window) lw->window->invalidate(cellRect(lw, cell));
    return;
  }
  sendCell(lw, cell, cellRect(lw, cell), nullptr, kLWDrawCell);
}

void beep(LWHandle lw) {
  if (lw->window) lw->window->beep();
}

}  // namespace detail

namespace {

// The last row (column) from first on that is at least partly inside an extent.
int lastVisible(const std::vector<int32_t>& offsets, int count, int first, int extent) {
  // offsets has count + 1 entries, entry k being where row k starts. With offsets {0, 20, 40, 60,
  // 80}, first 1 and extent 45 the limit is 65; row 3 ends at 80, past it, so 3 is the answer
  // though only 5 pixels show.
  if (count <= 0) return 0;
  if (first >= count) return count - 1;
  for (int k = first; k < count; ++k)
    if (offsets[k + 1] > offsets[first] + extent) return k;
  return count - 1;
}

int dataHeight(const GridRecord* lw) { return lw->viewRect.height() - titleHeight(lw); }
int dataWidth(const GridRecord* lw) { return lw->viewRect.width() - titleWidth(lw); }

void invalidateView(LWHandle lw) {
  if (lw->window) lw->window->invalidate(lw->viewRect);
}

// The bars lie outside viewRect, along its bottom and right edges, so they must be placed again
// whenever viewRect changes.
void placeBars(LWHandle lw) {
  const LWRect& v = lw->viewRect;
  if (lw->hScroll) lw->hScroll->bounds = LWRect{v.bottom, v.left, v.bottom + lw->scrollThickness, v.right};
  if (lw->vScroll) lw->vScroll->bounds = LWRect{v.top, v.right, v.bottom, v.right + lw->scrollThickness};
}

void barLimits(LWHandle lw, LWScrollBar* bar) {
  if (!bar) return;
  const bool vert = bar->vertical;
  const auto& off = vert ? lw->rowOffsets : lw->colOffsets;
  const int count = vert ? lw->rowCount : lw->colCount;
  const int titles = vert ? lw->titleRows : lw->titleCols;
  const int first = vert ? lw->firstRow : lw->firstCol;
  const int title = vert ? titleHeight(lw) : titleWidth(lw);
  // Bar values are offsets from the start of the table, titles included, so the lowest position is
  // the end of the titles and not 0.
  bar->minimum = title;
  bar->viewSize = (vert ? lw->viewRect.height() : lw->viewRect.width()) - title;
  const int total = off[count];
  const int over = total - bar->viewSize;
  if (over > 0) {
    bar->maximum = over;
    // The maximum is rounded up to a row or column edge, since scrolling goes by whole ones. With
    // a 20 pixel title, sixteen 30 pixel rows (total 500) and a data area of 200, over is 300; the
    // rows start at 20, 50 and so on, so the maximum is 320 and the last 180 pixels fit.
    for (int k = titles; k <= count; ++k)
      if (off[k] >= over) {
        bar->maximum = off[k];
        break;
      }
  } else {
    // Everything fits, yet the view may still be scrolled; the current offset then stays as the
    // maximum so the bar can lead back. Otherwise 0, which can lie below the minimum.
    bar->maximum = first > titles ? offsetAt(off, first) : 0;
  }
  LWCorrectScrollBar(lw, bar);
}

}  // namespace

// The range is inclusive and may end in a partly shown row or column. It follows from the first
// row and column, the offsets and viewRect, so it has to be computed again after a change to one
// of these.
void LWComputeVisData(const GridRecord* lw, LWVisRange* range) {
  if (!lw || !range) return;
  range->top = lw->firstRow;
  range->left = lw->firstCol;
  range->bottom = static_cast<int16_t>(lastVisible(lw->rowOffsets, lw->rowCount, lw->firstRow, dataHeight(lw)));
  range->right = static_cast<int16_t>(lastVisible(lw->colOffsets, lw->colCount, lw->firstCol, dataWidth(lw)));
}

// Turns a cell into pixels relative to origin, taking the scroll position into account. Indexes
// are held between 0 and the count; the count itself stands for one default-sized cell after the
// end.
void LWXlateCellRect(const GridRecord* lw, LWPoint origin, LWCell cell, LWRect* r) {
  if (!lw || !r) return;
  const int row = std::clamp(LWCellRow(cell), 0, std::max(0, lw->rowCount));
  const int col = std::clamp(LWCellCol(cell), 0, std::max(0, lw->colCount));
  // Rows and columns past the end stand at the end (the open grid's bands begin there).
  const int rowTop = lw->rowOffsets[std::min(row, lw->rowCount)];
  const int rowBot = row < lw->rowCount ? lw->rowOffsets[row + 1] : rowTop + lw->defRowHeight;
  const int colL = lw->colOffsets[std::min(col, lw->colCount)];
  const int colR = col < lw->colCount ? lw->colOffsets[col + 1] : colL + lw->defColWidth;
  // Moves the first scrolled row to just under the titles. With 20 pixel rows, one title row and
  // firstRow 5, the shift is 100 - 20 = 80, so row 5 lands at 20. Title rows get no shift.
  const int vshift = row >= lw->titleRows ? offsetAt(lw->rowOffsets, lw->firstRow) - titleHeight(lw) : 0;
  const int hshift = col >= lw->titleCols ? offsetAt(lw->colOffsets, lw->firstCol) - titleWidth(lw) : 0;
  r->top = origin.v + rowTop - vshift;
  r->bottom = origin.v + rowBot - vshift;
  r->left = origin.h + colL - hshift;
  r->right = origin.h + colR - hshift;
}

void LWAdjustHeaderRects(LWHandle lw) {
  if (!lw || !lw->header) return;
  const LWRect& v = lw->viewRect;
  const int H = titleHeight(lw), W = titleWidth(lw);
  LWHeaderRec& h = *lw->header;
  h.titleRowRect = lw->titleRows ? LWRect{v.top, v.left + W - 2, v.top + H, v.right} : LWRect{};
  h.titleColRect = lw->titleCols ? LWRect{v.top + H - 2, v.left, v.bottom, v.left + W} : LWRect{};
  // The corner stops 2 pixels short of the titles' ends, just where the row and column rectangles
  // begin, so the three meet without overlapping.
  h.cornerRect = (lw->titleRows && lw->titleCols) ? LWRect{v.top, v.left, v.top + H - 2, v.left + W - 2} : LWRect{};
}

// Draws the title cells for the given range, then the lines that set them off. The title cells
// draw themselves through their own handlers, like other cells.
void LWDrawTitles(LWHeaderRec* header, LWPoint o, LWCell topLeft, LWCell bottomRight) {
  if (!header || !header->owner) return;
  LWHandle lw = header->owner;
  if (!lw->context || lw->rowCount <= 0 || lw->colCount <= 0) return;
  LWPort& port = *lw->context;
  const int H = titleHeight(lw), W = titleWidth(lw);
  const int r0 = LWCellRow(topLeft), c0 = LWCellCol(topLeft);
  const int r1 = LWCellRow(bottomRight), c1 = LWCellCol(bottomRight);
  auto draw = [&](int row, int col) {
    LWRect r;
    LWXlateCellRect(lw, o, LWMakeCell(row, col), &r);
    sendCell(lw, LWMakeCell(row, col), r, nullptr, kLWDrawCell);
  };
  // The corner is a title both ways and is sent by itself, as the loops below cover only the range
  // passed in.
  if (lw->titleRows && lw->titleCols) draw(0, 0);
  if (lw->titleRows)
    for (int c = c0; c <= c1; ++c) draw(0, c);
  if (lw->titleCols)
    for (int r = r0; r <= r1; ++r) draw(r, 0);

  const LWPen& pen = header->titlePen;
  const LWRGB ink = header->textColour;
  const int viewW = lw->viewRect.width(), viewH = lw->viewRect.height();
  const int colsW = lw->colOffsets[c1 + 1] - lw->colOffsets[c0];
  const int rowsH = lw->rowOffsets[r1 + 1] - lw->rowOffsets[r0];
  if (lw->titleRows) {
    // The line ends with the last column drawn or at the view's edge, whichever comes first.
    const int len = std::min(viewW, W + colsW) - 1;
    port.line(o.h, o.v + H - 1, o.h + len, o.v + H - 1, pen, ink);
  }
  if (lw->titleCols) {
    const int len = std::min(viewH, H + rowsH) - 1;
    port.line(o.h + W - 1, o.v, o.h + W - 1, o.v + len, pen, ink);
    const bool rowsEndInside = H + rowsH < viewH;
    for (int r = r0; r <= r1; ++r) {
      // When the rows fill the view, the last divider would fall on or past its edge, so it is
      // left out. The column loop below does the same.
      if (r == r1 && !rowsEndInside) break;
      LWRect rc;
      LWXlateCellRect(lw, o, LWMakeCell(r, 0), &rc);
      port.line(o.h - 1, rc.bottom - 1, o.h - 1 + W, rc.bottom - 1, pen, ink);
    }
  }
  if (lw->titleRows) {
    const bool colsEndInside = W + colsW < viewW;
    for (int c = c0; c <= c1; ++c) {
      if (c == c1 && !colsEndInside) break;
      LWRect rc;
      LWXlateCellRect(lw, o, LWMakeCell(0, c), &rc);
      port.line(rc.right - 1, o.v - 1, rc.right - 1, o.v - 1 + H, pen, ink);
    }
  }
}

void LWDrawGridlines(LWHandle lw, LWCell topLeft, LWCell bottomRight, LWPoint o) {
  if (!lw || !lw->context || lw->rowCount <= 0 || lw->colCount <= 0) return;
  LWPort& port = *lw->context;
  const LWPen& pen = lw->gridPen;
  const LWRGB ink = lw->gridColour;
  const int H = titleHeight(lw), W = titleWidth(lw);
  const int x0 = o.h + W, y0 = o.v + H;
  const int r0 = LWCellRow(topLeft), c0 = LWCellCol(topLeft);
  const int r1 = LWCellRow(bottomRight), c1 = LWCellCol(bottomRight);
  const bool open = (lw->options & kLWOpenGrid) != 0;
  const int areaH = lw->viewRect.height() - H, areaW = lw->viewRect.width() - W;
  const int rowsH = lw->rowOffsets[r1 + 1] - lw->rowOffsets[r0];
  const int colsW = lw->colOffsets[c1 + 1] - lw->colOffsets[c0];
  // A closed grid ends its lines with the last cell; an open one runs them across the whole data
  // area.
  const int vlen = open ? areaH : std::min(areaH, rowsH);
  const int hlen = open ? areaW : std::min(areaW, colsW);
  int lastRight = x0, lastBottom = y0;
  for (int c = c0; c <= c1; ++c) {
    LWRect rc;
    // Only the right edge is used, so the row merely has to be a valid one to measure from; the
    // row loop does the same with the column.
    LWXlateCellRect(lw, o, LWMakeCell(std::max<int>(r0, lw->titleRows), c), &rc);
    // A line covers the last pixel of its cell, which is why the handlers' rectangles include it.
    port.line(rc.right - 1, y0, rc.right - 1, y0 + vlen - 1, pen, ink);
    lastRight = rc.right;
  }
  for (int r = r0; r <= r1; ++r) {
    LWRect rc;
    LWXlateCellRect(lw, o, LWMakeCell(r, std::max<int>(c0, lw->titleCols)), &rc);
    port.line(x0, rc.bottom - 1, x0 + hlen - 1, rc.bottom - 1, pen, ink);
    lastBottom = rc.bottom;
  }
  if (!open) return;
  // The open grid goes on past the table at the default sizes, within the drawn area.
  const int bottom = o.v + lw->viewRect.height(), right = o.h + lw->viewRect.width();
  // lastRight and lastBottom are now one past the final lines, where the empty part of the open
  // grid begins.
  if (lastBottom < bottom) port.line(x0, lastBottom, x0, bottom - 1, pen, ink);
  // Default-sized columns continue only when the table's last column is in the range. With
  // lastRight 300, width 60 and right edge 450, lines fall at 359 and 419. A width of 0 would
  // never end the loop, hence the test.
  if (lw->colCount - 1 == c1 && lw->defColWidth > 0)
    for (int x = lastRight + lw->defColWidth; x - 1 < right; x += lw->defColWidth)
      port.line(x - 1, o.v, x - 1, bottom - 1, pen, ink);
  if (lastRight < right) port.line(lastRight, y0, right - 1, y0, pen, ink);
  if (lw->rowCount - 1 == r1 && lw->defRowHeight > 0)
    for (int y = lastBottom + lw->defRowHeight; y - 1 < bottom; y += lw->defRowHeight)
      port.line(o.h, y - 1, right - 1, y - 1, pen, ink);
}

// Paints the whole grid when a port is set. Without one it only refreshes the visible range and
// asks the window for an update, which arrives through LWUpdate with a port.
void LWImage(LWHandle lw) {
  if (!lw) return;
  LWComputeVisData(lw, &lw->vis);
  if (!lw->context) {
    invalidateView(lw);
    return;
  }
  LWPort* windowPort = lw->context;
  LWPort* image = nullptr;
  // A null result is fine: painting then goes straight to the window's port.
  if ((lw->options & kLWOffscreen) && lw->window) image = lw->window->beginOffscreen(lw->viewRect);
  LWPoint o = viewOrigin(lw);
  LWRect area = lw->viewRect;
  if (image) {
    lw->offscreen = image;
    // Handlers that draw through the grid's context now reach the image, whose origin is 0, 0;
    // rectangles must be worked out from o and not from the window's origin.
    lw->context = image;
    o = LWPoint{0, 0};
    area = LWRect{0, 0, lw->viewRect.height(), lw->viewRect.width()};
  }
  LWPort& port = *lw->context;
  port.fillRect(area, lw->backColour);
  const bool cells = lw->rowCount > 0 && lw->colCount > 0;  // all rows or columns may be deleted
  const LWCell tl = LWMakeCell(lw->vis.top, lw->vis.left);
  const LWCell br = LWMakeCell(lw->vis.bottom, lw->vis.right);
  // The order matters: background, titles, grid lines, cells, then the frame, each over what came
  // before.
  if (cells && lw->header) LWDrawTitles(lw->header.get(), o, tl, br);
  if (cells && (lw->options & kLWGridLines)) LWDrawGridlines(lw, tl, br, o);
  for (int r = lw->vis.top; cells && r <= lw->vis.bottom && r < lw->rowCount; ++r)
    for (int c = lw->vis.left; c <= lw->vis.right && c < lw->colCount; ++c) {
      LWRect rc;
      LWXlateCellRect(lw, o, LWMakeCell(r, c), &rc);
      sendCell(lw, LWMakeCell(r, c), rc, nullptr, kLWDrawCell);
    }
  const LWPen one;
  port.line(area.left, area.top, area.left, area.bottom - 1, one, lw->textColour);
  port.line(area.left, area.top, area.right - 1, area.top, one, lw->textColour);
  // The right and bottom frame lines are drawn only on sides without a scroll bar.
  if (!lw->vScroll) port.line(area.right - 1, area.top, area.right - 1, area.bottom - 1, one, lw->textColour);
  if (!lw->hScroll) port.line(area.left, area.bottom - 1, area.right - 1, area.bottom - 1, one, lw->textColour);
  if (image) {
    // The window's port is put back before the image is handed over, so the edit message below
    // draws on the window.
    lw->context = windowPort;
    lw->offscreen = nullptr;
    lw->window->endOffscreen(image, lw->viewRect);
    // The finished image covers the cell being edited, so its handler is told to show the editor
    // again.
    if (lw->options & kLWEditing)
      sendCell(lw, LWMakeCell(lw->curRow, lw->curCol), lw->editRect, nullptr, kLWUpdateEdit);
  }
}

// The port is lent for this one pass: the earlier context comes back at the end, so later draws
// outside an update invalidate again.
void LWUpdate(LWPort& port, LWHandle lw) {
  if (!lw || (lw->window && !lw->window->windowVisible())) return;
  LWPort* saved = lw->context;
  lw->context = &port;
  port.setClip(&lw->viewRect);
  LWImage(lw);
  port.setClip(nullptr);
  lw->context = saved;
}

void LWDraw(LWHandle lw, LWCell cell) {
  if (!LWValidCell(lw, cell)) return;
  const int row = LWCellRow(cell), col = LWCellCol(cell);
  const bool rowVis = row >= lw->vis.top && row <= lw->vis.bottom;
  const bool colVis = col >= lw->vis.left && col <= lw->vis.right;
  // A cell passes if both its row and column are in the scrolled range, or if it is a title whose
  // other direction is.
  const bool ok = (rowVis && colVis) || (col < lw->titleCols && rowVis) || (row < lw->titleRows && colVis);
  if (!ok) return;
  // The lines come first so the cell is painted over them.
  if (lw->context && (lw->options & kLWGridLines))
    LWDrawGridlines(lw, LWMakeCell(lw->vis.top, lw->vis.left), LWMakeCell(lw->vis.bottom, lw->vis.right),
                    viewOrigin(lw));
  drawCellNow(lw, cell);
}

// The bars are shown and hidden together with drawing. Code that changes several things switches
// this off first, which also keeps LWScroll from invalidating halfway.
void LWSetDrawingMode(LWHandle lw, bool on) {
  if (!lw) return;
  if (on) lw->options |= kLWDrawingOn;
  else lw->options &= ~kLWDrawingOn;
  for (LWScrollBar* bar : {lw->hScroll.get(), lw->vScroll.get()})
    if (bar) {
      bar->visible = on;
      if (lw->window) lw->window->scrollBarChanged(*bar);
    }
}

// The grid owns the bar; the returned pointer is borrowed and ends when a new bar for the same
// direction replaces it. Only its place is set here, so LWAdjustScrollLimits must follow to give
// it a range.
LWScrollBar* LWMakeScrollbar(LWHandle lw, bool vertical) {
  if (!lw) return nullptr;
  auto bar = std::make_unique<LWScrollBar>();
  bar->owner = lw;
  bar->vertical = vertical;
  bar->visible = (lw->options & kLWDrawingOn) != 0;
  LWScrollBar* p = bar.get();
  (vertical ? lw->vScroll : lw->hScroll) = std::move(bar);
  placeBars(lw);
  return p;
}

void LWAdjustScrollLimits(LWHandle lw) {
  if (!lw) return;
  barLimits(lw, lw->hScroll.get());
  barLimits(lw, lw->vScroll.get());
}

// The bar follows the grid: its value is the offset of the first scrolled row or column, held to
// the maximum.
void LWCorrectScrollBar(LWHandle lw, LWScrollBar* bar) {
  if (!lw || !bar) return;
  const int v = bar->vertical ? offsetAt(lw->rowOffsets, lw->firstRow) : offsetAt(lw->colOffsets, lw->firstCol);
  bar->value = std::min(v, bar->maximum);
  if (lw->window) lw->window->scrollBarChanged(*bar);
}

// Brings the bar, the visible range and the selection into line with a scroll position already
// stored. It doesn't change firstRow or firstCol itself; the caller sets them beforehand.
void LWScroll(LWHandle lw, LWScrollBar* bar, int value) {
  if (!lw) return;
  LWAdjustScrollLimits(lw);
  if (bar) {
    // The maximum can be below the minimum when everything fits, and clamp needs its bounds in
    // order.
    bar->value = std::clamp(value, std::min(bar->minimum, bar->maximum), std::max(bar->minimum, bar->maximum));
    if (lw->window) lw->window->scrollBarChanged(*bar);
  }
  LWComputeVisData(lw, &lw->vis);
  LWAdjustSelectionRects(lw);
  if (lw->options & kLWDrawingOn) invalidateView(lw);
}

void LWHandleScroll(LWHandle lw, LWScrollBar* bar, int part) {
  if (!lw || !bar || (bar != lw->hScroll.get() && bar != lw->vScroll.get())) return;
  const bool vert = bar->vertical;
  const auto& off = vert ? lw->rowOffsets : lw->colOffsets;
  const int T = vert ? lw->titleRows : lw->titleCols;
  const int N = vert ? lw->rowCount : lw->colCount;
  const int L = vert ? lw->vis.top : lw->vis.left;
  const int Rt = vert ? lw->vis.bottom : lw->vis.right;
  const int D = vert ? dataHeight(lw) : dataWidth(lw);
  if (N <= T || L >= N) return;  // nothing past the titles to scroll
  int first = L;
  switch (part) {
    case kLWPartUp:
      if (L > T) first = L - 1;
      break;
    case kLWPartDown:
      // At the maximum the end of the table is already in view, so there is no step further.
      if (off[L] < bar->maximum) first = L + 1;
      break;
    case kLWPartPageUp: {
      // Finds the top row that leaves the present one as the last full row. With 20 pixel rows,
      // one title row, L 11 and D 100, t is 220 - 100 = 120; row 6 starts there, so first is 7 and
      // rows 7 to 11 fill the page.
      const int t = off[L] - D;
      if (bar->minimum >= t) {
        first = T;
      } else {
        first = T + 1;
        for (int k = L; k >= T + 1; --k)
          if (off[k] <= t) {
            first = k + 1;
            break;
          }
      }
      break;
    }
    case kLWPartPageDown: {
      // True when Rt starts exactly at the lower edge and so shows nothing; the last full row is
      // then Rt - 1. With 20 pixel rows, L 1 and D 100, Rt is 6 and the next page starts with row
      // 5. Otherwise Rt is cut off and becomes the first row.
      const bool atEdge = D == off[Rt] - off[L];
      // Asks whether what is left from Rt on is at least as long as the stretch from L to Rt. If
      // not, this is the last page, placed so that the table's end is in view.
      if (off[L] + off[N] - 2 * off[Rt] >= 0) {
        first = std::max(T, atEdge ? Rt - 1 : Rt);
      } else {
        int k = T;
        for (int j = N; j >= T; --j)
          if (off[j] <= off[N] - D) {
            k = j;
            break;
          }
        // k is the last row starting at or before the point one page from the end; one more row
        // makes the end fit whole. With 20 rows of 20 and D 110 that point is 290, k is 14 and
        // first is 15, leaving 100 pixels to show.
        first = atEdge ? k : k + 1;
      }
      break;
    }
    case kLWPartThumb: {
      // The bar already holds the dragged value. It snaps to an edge on the side of the present
      // row: with 20 pixel rows and L 5, value 130 gives row 6 and value 70 gives row 4.
      const int v = bar->value;
      if (v > off[L]) {
        for (int k = L; k < N; ++k)
          if (off[k] <= v) first = k;
      } else if (v < off[L]) {
        for (int k = T; k <= L; ++k)
          if (off[k] >= v) {
            first = k;
            break;
          }
      }
      break;
    }
    default:
      break;
  }
  first = std::clamp(first, T, std::max(T, N - 1));
  if (first == L) return;
  (vert ? lw->firstRow : lw->firstCol) = static_cast<int16_t>(first);
  // The new first row is stored by now, since LWScroll works out limits and range from it.
  LWScroll(lw, bar, std::min(bar->maximum, offsetAt(off, first)));
}

void LWMouseWheel(LWScrollBar* bar, int delta) {
  if (!bar || !bar->active || delta == 0 || !bar->owner) return;
  // Every 120 units make one step and the rest is kept for later events. Three turns of 50 reach
  // 150, which is one step with 30 left over.
  bar->wheelRest += delta;
  while (bar->wheelRest >= 120) {
    bar->wheelRest -= 120;
    LWHandleScroll(bar->owner, bar, kLWPartUp);
  }
  while (bar->wheelRest <= -120) {
    bar->wheelRest += 120;
    LWHandleScroll(bar->owner, bar, kLWPartDown);
  }
}

int LWPrivateMouseWheelProc(const LWEvent& event, LWScrollBar* bar) {
  constexpr int kNotHandled = molecule::kErrNotHandled;
  if (!bar || !bar->active || event.wheelDelta == 0) return kNotHandled;
  // Axis 0 belongs to a horizontal bar and axis 1 to a vertical one; other pairings are reported
  // as not handled so the event can go elsewhere.
  if ((event.wheelAxis == 0 && !bar->vertical) || (event.wheelAxis == 1 && bar->vertical)) {
    LWMouseWheel(bar, event.wheelDelta);
    return 0;
  }
  return kNotHandled;
}

void LWDefScrollProc(LWScrollBar* bar, int part) {
  if (!bar || !bar->owner) return;
  if ((part >= kLWPartUp && part <= kLWPartPageDown) || part == kLWPartThumb) LWHandleScroll(bar->owner, bar, part);
}

// Scrolls as little as whole rows and columns allow to bring a cell fully into view, and does
// nothing if it is there already.
void LWMakeCellVisibleScroll(LWHandle lw, LWCell cell) {
  if (!LWValidCell(lw, cell)) return;
  const int row = LWCellRow(cell), col = LWCellCol(cell);
  const int dataW = dataWidth(lw), dataH = dataHeight(lw);
  const int colW = LWColWidth(lw, col), rowH = LWRowHeight(lw, row);
  // Must come before cellVisible below, which reads the range.
  LWComputeVisData(lw, &lw->vis);
  const LWRect rc = cellRect(lw, cell);
  const LWRect data{lw->viewRect.top + titleHeight(lw), lw->viewRect.left + titleWidth(lw), lw->viewRect.bottom,
                    lw->viewRect.right};
  const bool inside = cellVisible(lw, row, col);
  if (inside) {
    // A cell larger than the data area can't be shown whole, so showing part of it is enough.
    if (colW > dataW || rowH > dataH) return;
    if (rc.top >= data.top && rc.bottom <= data.bottom && rc.left >= data.left && rc.right <= data.right) return;
  }
  int fc = lw->firstCol, fr = lw->firstRow;
  if (col >= lw->titleCols) {
    if (col < lw->vis.left || (!inside && colW > dataW)) {
      fc = col;
    } else {
      // Columns leave on the left until they make up for what sticks out on the right. With 70
      // pixels out and 50 pixel columns, two go. Stopping at col keeps the cell itself from being
      // scrolled away; a negative value means no move.
      const int out = rc.right - data.right;
      int gone = 0;
      while (gone < out && fc < col) gone += LWColWidth(lw, fc++);
    }
  }
  if (row >= lw->titleRows) {
    if (row < lw->vis.top || rowH > dataH) {
      fr = row;
    } else {
      const int out = rc.bottom - data.bottom;
      int gone = 0;
      while (gone < out && fr < row) gone += LWRowHeight(lw, fr++);
    }
  }
  // Drawing stays off until the position, limits, range and selection agree again; one
  // invalidation then covers it all.
  LWSetDrawingMode(lw, false);
  lw->firstCol = static_cast<int16_t>(fc);
  lw->firstRow = static_cast<int16_t>(fr);
  LWAdjustScrollLimits(lw);
  LWComputeVisData(lw, &lw->vis);
  LWAdjustSelectionRects(lw);
  LWSetDrawingMode(lw, true);
  invalidateView(lw);
}

// size is packed like a cell, with the height in the row half and the width in the column half.
void LWResize(LWHandle lw, int32_t size) {
  if (!lw) return;
  LWSetDrawingMode(lw, false);
  lw->viewRect.bottom = lw->viewRect.top + LWCellRow(size);
  lw->viewRect.right = lw->viewRect.left + LWCellCol(size);
  // Everything from here on is derived from viewRect, so the new size has to be in place first.
  placeBars(lw);
  LWAdjustScrollLimits(lw);
  LWAdjustHeaderRects(lw);
  LWComputeVisData(lw, &lw->vis);
  LWAdjustSelectionRects(lw);
  LWSetDrawingMode(lw, true);
  invalidateView(lw);
  // The small square where the two bars meet belongs to neither of them nor to the view, so it is
  // invalidated separately.
  if (lw->hScroll && lw->vScroll && lw->window)
    lw->window->invalidate(LWRect{lw->hScroll->bounds.top, lw->vScroll->bounds.left, lw->hScroll->bounds.bottom,
                                  lw->vScroll->bounds.right});
}

// Prints a block of cells by making the live grid look, for a moment, like a view that holds
// exactly this block at 0, 0, and then using the normal drawing code. The block's titles are
// printed with it.
void LWPrintCells(LWHandle lw, LWPort& port, LWCell topLeft, LWCell bottomRight) {
  if (!LWValidCell(lw, topLeft) || !LWValidCell(lw, bottomRight)) return;
  const int r0 = LWCellRow(topLeft), c0 = LWCellCol(topLeft);
  // A second corner above or left of the first is pulled level with it, so at least one cell is
  // printed.
  const int r1 = std::max(r0, LWCellRow(bottomRight)), c1 = std::max(c0, LWCellCol(bottomRight));
  const int16_t fr = lw->firstRow, fc = lw->firstCol;
  const uint32_t options = lw->options;
  const LWRect v = lw->viewRect;
  const LWVisRange vis = lw->vis;
  LWPort* saved = lw->context;

  // The cell positions are taken from the first row and column, so these have to point at the
  // block for it to land right after the titles.
  lw->firstRow = static_cast<int16_t>(r0);
  lw->firstCol = static_cast<int16_t>(c0);
  // The port is drawn on directly, and the lines must end with the block rather than run on past
  // it.
  lw->options &= ~(kLWOffscreen | kLWOpenGrid);
  // The title and grid line lengths are limited by viewRect, so it has to be as large as the block
  // and its titles.
  lw->viewRect = LWRect{0, 0, titleHeight(lw) + lw->rowOffsets[r1 + 1] - lw->rowOffsets[r0],
                        titleWidth(lw) + lw->colOffsets[c1 + 1] - lw->colOffsets[c0]};
  lw->vis = LWVisRange{static_cast<int16_t>(r0), static_cast<int16_t>(c0), static_cast<int16_t>(r1),
                       static_cast<int16_t>(c1)};
  lw->context = &port;
  const LWPoint o{0, 0};
  if (lw->header) LWDrawTitles(lw->header.get(), o, LWMakeCell(r0, c0), LWMakeCell(r1, c1));
  if (lw->options & kLWGridLines) LWDrawGridlines(lw, LWMakeCell(r0, c0), LWMakeCell(r1, c1), o);
  for (int r = r0; r <= r1; ++r)
    for (int c = c0; c <= c1; ++c) {
      LWRect rc;
      LWXlateCellRect(lw, o, LWMakeCell(r, c), &rc);
      sendCell(lw, LWMakeCell(r, c), rc, nullptr, kLWDrawCell);
    }

  // The screen uses the same record, so all six saved values go back; a return added above this
  // point would leave the window showing the printed block.
  lw->context = saved;
  lw->vis = vis;
  lw->viewRect = v;
  lw->options = options;
  lw->firstCol = fc;
  lw->firstRow = fr;
}

}  // namespace qv::appcore
