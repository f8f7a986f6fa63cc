// The grid widget's records: creation and disposal, rows and columns, sizes, cell access and the
// default cell procedure.
#include <algorithm>
#include <new>

#include "lw_internal.h"
#include "qv/appcore/debug_log.h"

namespace qv::appcore {

using namespace detail;

namespace {

constexpr uint32_t kNullKind = 0x6E756C6C;  // 'null'

// Stands in for the caller's template in LWAddRow and LWAddCol, so a cell added without one still
// has a procedure to receive messages.
CellInfoRec defaultTemplate() {
  CellInfoRec c;
  c.kind = kNullKind;
  c.proc = LWDefaultCellProc;
  return c;
}

}  // namespace

// Typing over a selection replaces it. With "abcd" and positions 1 to 3 selected, 'x' first erases
// "bc" and collapses the selection to 1, then is inserted there, leaving "axd" with the caret at
// 2.
void LWTextEditor::key(char c, int keyCode) {
  if (selEnd > selStart) {
    buffer.erase(static_cast<size_t>(selStart), static_cast<size_t>(selEnd - selStart));
    selEnd = selStart;
  }
  if (c == '\b' || keyCode == 51) {
    if (selStart > 0) {
      buffer.erase(static_cast<size_t>(selStart - 1), 1);
      selEnd = --selStart;
    }
    return;
  }
  // The cast matters where char is signed: bytes from 0x80 up would compare as negative and be
  // dropped along with the control characters.
  if (static_cast<unsigned char>(c) < 0x20) return;
  buffer.insert(static_cast<size_t>(selStart), 1, c);
  selEnd = ++selStart;
}

// Guards the unchecked indexing of lw->cells elsewhere. The pair (-1, -1), used for "no current
// cell", fails here, so callers can pass the current cell on without testing it first.
bool LWValidCell(const GridRecord* lw, LWCell cell) {
  if (!lw) return false;
  const int r = LWCellRow(cell), c = LWCellCol(cell);
  return r >= 0 && c >= 0 && r < lw->rowCount && c < lw->colCount;
}

// Heights are not stored; they are differences of running offsets. rowOffsets has rowCount + 1
// entries, so row + 1 is valid for the last row too: offsets 0, 20, 45 give row 1 a height of 25.
int LWRowHeight(const GridRecord* lw, int row) {
  if (!lw || row < 0 || row >= lw->rowCount) return 0;
  return lw->rowOffsets[row + 1] - lw->rowOffsets[row];
}

int LWColWidth(const GridRecord* lw, int col) {
  if (!lw || col < 0 || col >= lw->colCount) return 0;
  return lw->colOffsets[col + 1] - lw->colOffsets[col];
}

// Builds a complete widget or returns null. The record gets its own try block so that a later
// allocation failure can dispose of the half-built widget. Columns are laid out before rows
// because LWAddRow sizes new rows by colCount. With no rows asked for and no title row the call
// fails, whereas zero columns become one.
LWHandle LWNew(LWHost* window, const LWRect& view, LWResizeProc resize, uint32_t options,
               int32_t dims, int32_t cellSize, const LWTInfo* style, bool hScroll, bool vScroll,
               int32_t thickness, const CellInfoRec* templ, LWDragProc drag) {
  GridRecord* lw = nullptr;
  try {
    lw = new GridRecord;
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  try {
    lw->window = window;
    lw->viewRect = view;
    lw->resizeProc = resize;
    lw->dragProc = drag;
    lw->options = options;
    // cellSize packs two numbers like a cell does: the row half is the default height, the column
    // half the default width. dims below is read the same way.
    lw->defRowHeight = static_cast<int16_t>(LWCellRow(cellSize));
    lw->defColWidth = static_cast<int16_t>(LWCellCol(cellSize));
    lw->textStyle = style ? *style : LWTInfo{};
    if (window) lw->fontInfo = window->fontInfo(lw->textStyle);
    if (options & (kLWTitleRow | kLWTitleColumn)) {
      lw->header = std::make_unique<LWHeaderRec>();
      lw->header->owner = lw;
      lw->header->textColour = lw->textColour;
      lw->header->backColour = lw->backColour;
      lw->header->titlePen = LWPen{2, 2};
      lw->header->fontInfo = lw->fontInfo;
      lw->header->textStyle = lw->textStyle;
      // Title rows and columns come on top of dims: 3 rows by 2 columns with both title options
      // makes a grid of 4 by 3, and scrolling starts at row 1, column 1.
      if (options & kLWTitleColumn) lw->titleCols = 1;
      if (options & kLWTitleRow) lw->titleRows = 1;
    }
    lw->firstRow = lw->titleRows;
    lw->firstCol = lw->titleCols;
    lw->scrollThickness = thickness;
    if (hScroll) LWMakeScrollbar(lw, false);
    if (vScroll) LWMakeScrollbar(lw, true);
    lw->te = std::make_unique<LWTextEditor>();
    // Keeps the editor above and left of the origin until a kLWSetEditRects message places it over
    // a cell.
    lw->te->setRects(LWRect{-50, -50, 0, 0}, LWRect{-50, -50, 0, 0});

    int cols = std::max(0, LWCellCol(dims)) + lw->titleCols;
    const int rows = std::max(0, LWCellRow(dims)) + lw->titleRows;
    if (cols == 0) cols = 1;
    lw->colCount = cols;
    lw->colOffsets.assign(static_cast<size_t>(cols) + 1, 0);
    for (int c = 1; c <= cols; ++c) lw->colOffsets[c] = lw->colOffsets[c - 1] + lw->defColWidth;
    lw->rowOffsets.assign(1, 0);
    const uint32_t drawing = lw->options & kLWDrawingOn;
    lw->options &= ~kLWDrawingOn;  // nothing to show before the widget is complete
    if (rows == 0 || LWAddRow(lw, rows, -1, templ) != rows) {
      LWDispose(lw);
      return nullptr;
    }
    lw->options |= drawing;
    LWComputeVisData(lw, &lw->vis);
    LWAdjustScrollLimits(lw);
    LWAdjustHeaderRects(lw);
    lw->gridPen = lw->cellPen;
  } catch (const std::bad_alloc&) {
    LWDispose(lw);
    return nullptr;
  }
  return lw;
}

void LWDispose(LWHandle lw) { delete lw; }

// Inserts rows below the row given by after, or at the end when after is no existing row. Returns
// count, or 0 if nothing was added. With 4 rows, after 1 and count 2, the new rows are 2 and 3,
// and old row 2 becomes row 4 (4 - 2 = 2 in the copy loop).
int LWAddRow(LWHandle lw, int count, int after, const CellInfoRec* templ) {
  if (!lw || count <= 0) return 0;
  const CellInfoRec t = templ ? *templ : defaultTemplate();
  try {
    std::vector<int32_t> colOffsets = lw->colOffsets;
    int colCount = lw->colCount;
    if (colCount <= 0) {
      colCount = 1;
      colOffsets = {0, lw->defColWidth};
    }
    const int at = (after >= 0 && after < lw->rowCount) ? after + 1 : lw->rowCount;
    std::vector<std::vector<CellInfoRec>> cells;
    cells.reserve(static_cast<size_t>(lw->rowCount) + static_cast<size_t>(count));
    std::vector<int32_t> heights;
    heights.reserve(static_cast<size_t>(lw->rowCount) + static_cast<size_t>(count));
    for (int r = 0; r < lw->rowCount + count; ++r) {
      if (r >= at && r < at + count) {
        cells.emplace_back(static_cast<size_t>(colCount), t);
        heights.push_back(lw->defRowHeight);
      } else {
        const int old = r < at ? r : r - count;
        cells.push_back(std::move(lw->cells[old]));
        heights.push_back(LWRowHeight(lw, old));
      }
    }
    std::vector<int32_t> offsets(heights.size() + 1, 0);
    for (size_t i = 0; i < heights.size(); ++i) offsets[i + 1] = offsets[i] + heights[i];
    // Installed only now because LWRowHeight, used in the loop above, reads the old offsets and
    // the old rowCount.
    lw->cells = std::move(cells);
    lw->rowOffsets = std::move(offsets);
    lw->rowCount += count;
    lw->colCount = colCount;
    lw->colOffsets = std::move(colOffsets);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  LWAdjustScrollLimits(lw);
  if (lw->options & kLWDrawingOn) redrawAll(lw);
  return count;
}

// The column counterpart of LWAddRow. Existing rows are copied, not moved, so when memory runs out
// while widening them the widget keeps its old cells and offsets.
int LWAddCol(LWHandle lw, int count, int after, const CellInfoRec* templ) {
  if (!lw || count <= 0) return 0;
  const CellInfoRec t = templ ? *templ : defaultTemplate();
  try {
    if (lw->rowCount == 0) {
      // No row to widen: the widget starts over with these columns and one row.
      std::vector<int32_t> offsets(static_cast<size_t>(count) + 1, 0);
      for (int c = 1; c <= count; ++c) offsets[c] = offsets[c - 1] + lw->defColWidth;
      lw->colOffsets = std::move(offsets);
      lw->colCount = count;
      // LWAddRow adjusts the scroll limits and redraws by itself, which is why this branch returns
      // early. It needs the new colCount and offsets in place first.
      LWAddRow(lw, 1, -1, &t);
      return count;
    }
    const int at = (after >= 0 && after < lw->colCount) ? after + 1 : lw->colCount;
    std::vector<std::vector<CellInfoRec>> cells(static_cast<size_t>(lw->rowCount));
    for (int r = 0; r < lw->rowCount; ++r) {
      auto& row = cells[r];
      const auto& old = lw->cells[r];
      row.reserve(old.size() + static_cast<size_t>(count));
      row.insert(row.end(), old.begin(), old.begin() + at);
      row.insert(row.end(), static_cast<size_t>(count), t);
      row.insert(row.end(), old.begin() + at, old.end());
    }
    std::vector<int32_t> offsets(static_cast<size_t>(lw->colCount + count) + 1, 0);
    // Rebuilds the offsets from widths. Columns of 80 and 120 with one of default width 60
    // inserted after column 0 give offsets 0, 80, 140, 260.
    for (int c = 0; c < lw->colCount + count; ++c) {
      int w;
      if (c < at) w = LWColWidth(lw, c);
      else if (c < at + count) w = lw->defColWidth;
      else w = LWColWidth(lw, c - count);
      offsets[c + 1] = offsets[c] + w;
    }
    lw->cells = std::move(cells);
    lw->colOffsets = std::move(offsets);
    lw->colCount += count;
  } catch (const std::bad_alloc&) {
    return 0;
  }
  LWAdjustScrollLimits(lw);
  if (lw->options & kLWDrawingOn) redrawAll(lw);
  return count;
}

// Returns the number of rows removed, which can be less than count: from row 8 of 10, a count of 5
// removes 2. The remaining heights are collected before anything changes, since they are derived
// from the old offsets.
int LWDelRow(LWHandle lw, int count, int first) {
  if (!lw || count <= 0 || first < 0 || first >= lw->rowCount) return 0;
  const int n = std::min(count, lw->rowCount - first);
  std::vector<int32_t> heights;
  for (int r = 0; r < lw->rowCount; ++r)
    if (r < first || r >= first + n) heights.push_back(LWRowHeight(lw, r));
  lw->cells.erase(lw->cells.begin() + first, lw->cells.begin() + first + n);
  lw->rowCount -= n;
  lw->rowOffsets.assign(static_cast<size_t>(lw->rowCount) + 1, 0);
  for (int r = 0; r < lw->rowCount; ++r) lw->rowOffsets[r + 1] = lw->rowOffsets[r] + heights[r];
  // A first visible row past the new end would be read from offsets that are gone.
  lw->firstRow = static_cast<int16_t>(std::clamp<int>(lw->firstRow, lw->titleRows, std::max<int>(lw->titleRows, lw->rowCount - 1)));
  LWAdjustScrollLimits(lw);
  if (lw->options & kLWDrawingOn) redrawAll(lw);
  // The current cell and the selected list hold row numbers, which may now mean other rows or
  // none, so the selection is dropped as a whole.
  LWDeselectAll(lw);
  return n;
}

int LWDelCol(LWHandle lw, int count, int first) {
  if (!lw || count <= 0 || first < 0 || first >= lw->colCount) return 0;
  const int n = std::min(count, lw->colCount - first);
  std::vector<int32_t> widths;
  for (int c = 0; c < lw->colCount; ++c)
    if (c < first || c >= first + n) widths.push_back(LWColWidth(lw, c));
  // Shortens the rows together with colCount; cell access checks a column against colCount and
  // then indexes the row directly.
  for (auto& row : lw->cells) row.erase(row.begin() + first, row.begin() + first + n);
  lw->colCount -= n;
  lw->colOffsets.assign(static_cast<size_t>(lw->colCount) + 1, 0);
  for (int c = 0; c < lw->colCount; ++c) lw->colOffsets[c + 1] = lw->colOffsets[c] + widths[c];
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not allow. With one title column and no columns left, both bounds are 1.
  lw->firstCol = static_cast<int16_t>(std::clamp<int>(lw->firstCol, lw->titleCols, std::max<int>(lw->titleCols, lw->colCount - 1)));
  LWAdjustScrollLimits(lw);
  if (lw->options & kLWDrawingOn) redrawAll(lw);
  LWDeselectAll(lw);
  return n;
}

// Heights outside 19 to 49 are ignored, not clamped. Otherwise the offsets below the row shift by
// the difference: 0, 20, 40, 60 with row 1 set to 30 becomes 0, 20, 50, 70. Unlike adding and
// deleting, this makes no redrawAll call.
void LWAdjustRowHeight(LWHandle lw, LWCell cell, int height) {
  const int row = LWCellRow(cell);
  if (!lw || row < 0 || row >= lw->rowCount) return;
  const int delta = height - LWRowHeight(lw, row);
  if (delta == 0 || height < 19 || height > 49) return;
  for (int r = row + 1; r <= lw->rowCount; ++r) lw->rowOffsets[r] += delta;
  LWAdjustSelectionRects(lw);
  LWAdjustHeaderRects(lw);
  LWAdjustScrollLimits(lw);
}

// Works like LWAdjustRowHeight with a minimum of 6 and no maximum, whereas dragging a border in
// LWTrackBorder stops at 399.
void LWAdjustColWidth(LWHandle lw, LWCell cell, int width) {
  const int col = LWCellCol(cell);
  if (!lw || col < 0 || col >= lw->colCount) return;
  const int delta = width - LWColWidth(lw, col);
  if (delta == 0 || width < 6) return;
  for (int c = col + 1; c <= lw->colCount; ++c) lw->colOffsets[c] += delta;
  LWAdjustSelectionRects(lw);
  LWAdjustHeaderRects(lw);
  LWAdjustScrollLimits(lw);
}

// The pointer leads into the widget's own vectors, so it must not be kept across calls that add or
// delete rows or columns.
CellInfoRec* LWGetCellData(LWHandle lw, LWCell cell) {
  if (!LWValidCell(lw, cell)) return nullptr;
  return &lw->cells[LWCellRow(cell)][LWCellCol(cell)];
}

void* LWGetCellRefCon(LWHandle lw, LWCell cell) {
  CellInfoRec* c = LWGetCellData(lw, cell);
  return c ? c->refCon : nullptr;
}

// Replaces the pointer without freeing the old one or redrawing the cell; both are up to the
// caller.
void LWSetCellRefCon(LWHandle lw, LWCell cell, void* ref) {
  if (CellInfoRec* c = LWGetCellData(lw, cell)) c->refCon = ref;
}

// A null style restores the defaults. The header keeps its own copy of the style, made in LWNew,
// and is not changed here.
void LWSetTInfo(LWHandle lw, const LWTInfo* style) {
  if (!lw) return;
  lw->textStyle = style ? *style : LWTInfo{};
  if (lw->window) lw->fontInfo = lw->window->fontInfo(lw->textStyle);
}

void LWGetTInfo(const GridRecord* lw, LWTInfo* style) {
  if (lw && style) *style = lw->textStyle;
}

void LWSetGridAttrs(LWHandle lw, const LWPen& pen, LWRGB colour) {
  if (!lw) return;
  lw->gridPen = pen;
  lw->gridColour = colour;
}

// Adds the width of one "W" as a margin: text of 40 with a "W" of 11 gives 51. Without a header,
// titleStyle has no effect.
int LWGetTextWidth(LWHandle lw, const std::string& text, bool titleStyle) {
  if (!lw || !lw->window) return 0;
  const LWTInfo& style = (titleStyle && lw->header) ? lw->header->textStyle : lw->textStyle;
  return lw->window->textWidth(text, style) + lw->window->textWidth("W", style);
}

// Takes ownership and destroys the previous editor. A null editor is ignored, so the widget is not
// left without one. The new editor gets its rectangles from the next kLWSetEditRects.
void LWSetEditor(LWHandle lw, std::unique_ptr<LWTextEditor> editor) {
  if (lw && editor) lw->te = std::move(editor);
}

// Handles text cells, whose refCon must be null or point to an LWTextRec, because it is cast
// without a check. It returns true for any message, including those it ignores such as
// kLWCommitCell, so it never refuses a commit.
bool LWDefaultCellProc(GridRecord* lw, LWCell cell, const LWRect& rect, CellInfoRec* info,
                       const LWEvent* event, LWEditMessage message) {
  if (!lw || !info) return true;
  const int row = LWCellRow(cell), col = LWCellCol(cell);
  LWRect r = rect;
  r.top += 1;
  r.left += 1;
  // Cells before the first scrolled row or column, such as titles, are inset on all four sides:
  // {0, 0, 20, 80} becomes {1, 1, 19, 79} instead of {1, 1, 20, 80}.
  if (row < lw->firstRow || col < lw->firstCol) {
    r.bottom -= 1;
    r.right -= 1;
  }
  InvalidatingPort deferred(lw->window);
  // Without a context the reference is bound to the local adapter, so it must not be kept beyond
  // this call.
  LWPort& port = lw->context ? *lw->context : static_cast<LWPort&>(deferred);
  auto* text = static_cast<LWTextRec*>(info->refCon);
  const bool editing = (lw->options & kLWEditing) != 0;
  switch (message) {
    case kLWDrawCell:
      // During an edit the record still holds the old text, so the current cell is drawn by the
      // editor and not from text->text.
      if (editing && row == lw->curRow && col == lw->curCol) {
        log_msg("are we trying to draw the text in a GWorld?");
        // An offscreen redraw leaves the editor out; it is drawn after the copy to the window.
        if (!port.isOffscreen() && lw->te) lw->te->draw(port);
        break;
      }
      if (!text) {
        port.fillRect(r, lw->backColour);
      } else {
        port.textBox(text->text, r, lw->textStyle, lw->textColour,
                     (info->flags & kLWCellDisabled) != 0);
      }
      if (info->flags & kLWCellSelected) port.invert(r);
      break;
    case kLWHiliteCell:
      port.invert(r);
      break;
    case kLWBeginEdit:
      if (!text || !lw->te) break;
      // Places the editor before it is activated, filled and drawn, so that it appears over the
      // cell from the start.
      LWDefaultCellProc(lw, cell, rect, info, event, kLWSetEditRects);
      lw->te->activate(true);
      port.fillRect(r, lw->backColour);
      lw->te->setText(text->text);
      lw->te->draw(port);
      lw->te->selectAll();
      break;
    case kLWEndEdit:
      if (!text || !lw->te) break;
      lw->te->activate(false);
      // The flag is set by kLWEditKey; without it the record's text is left as it was.
      if (info->flags & kLWCellModified) text->text = lw->te->text();
      break;
    case kLWSetEditRects: {
      if (!lw->te) break;
      // Uses the current cell, not the cell argument, so the current cell must be set before this
      // message or kLWBeginEdit is sent.
      lw->editRect = cellRect(lw, LWMakeCell(lw->curRow, lw->curCol));
      LWRect v = lw->editRect;
      v.top += 1, v.left += 1, v.bottom -= 1, v.right -= 1;
      // The second rectangle differs only in its low bottom edge, which leaves long text room
      // beyond the cell's height.
      LWRect d = v;
      d.bottom = 32767;
      lw->te->setRects(v, d);
      break;
    }
    case kLWEditClick:
      if (text && lw->te && event) lw->te->click(event->where, false);
      break;
    case kLWEditKey:
      if (!text || !lw->te || !event) break;
      info->flags |= kLWCellModified;
      lw->te->key(event->charCode, event->keyCode);
      port.drawEditor(lw->editRect);
      break;
    case kLWUpdateEdit:
      if (editing && lw->te) lw->te->draw(port);
      break;
    case kLWEditCursor:
      if (lw->window) lw->window->setCursor(1);  // the I-beam
      break;
    case kLWActivateEdit:
    case kLWDeactivateEdit:
      if (editing && lw->te) lw->te->activate(message == kLWActivateEdit);
      break;
    case kLWIdleEdit:
      if (editing && lw->te && lw->window && lw->window->windowVisible()) lw->te->idle();
      break;
    default:
      break;
  }
  return true;
}

}  // namespace qv::appcore
