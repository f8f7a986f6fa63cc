// The grid widget's interactive side: the current cell, the selected-cell list, commits and
// in-place editing, clicks, border drags, keys, cursors, idle and activation.
#include <algorithm>

#include "lw_internal.h"

namespace qv::appcore {

using namespace detail;

namespace {

bool sameCell(const LWCellListRec& e, LWCell c) { return e.row == LWCellRow(c) && e.col == LWCellCol(c); }

// A cell lacking either a procedure or data is never asked to commit or to edit, and so cannot
// refuse a commit.
bool hasProcAndRef(const CellInfoRec* c) { return c && c->proc && c->refCon; }

bool rowVisible(const GridRecord* lw, int row) {
  return row < lw->titleRows || (row >= lw->vis.top && row <= lw->vis.bottom);
}

// Tells whether a click lands on what is already current; under row selection another column of
// the same row counts too, so with (3, 1) current a click on (3, 4) is a repeat. Callers then keep
// the selected flag through the commit.
bool repeatsCurrent(const GridRecord* lw, LWCell clicked) {
  const LWCell cur = LWCurrentCell(lw);
  if (!LWValidCell(lw, cur)) return false;
  const CellInfoRec* c = &lw->cells[lw->curRow][lw->curCol];
  if (c->flags & kLWCellUnselectable) return false;
  if (clicked == cur) return true;
  return (lw->options & kLWRowSelection) && LWCellRow(clicked) == lw->curRow;
}

// Stores the cell unchecked, so an invalid one such as (-1, -1) can become current and means that
// there is none.
void setCurrent(LWHandle lw, LWCell c) {
  lw->curRow = static_cast<int16_t>(LWCellRow(c));
  lw->curCol = static_cast<int16_t>(LWCellCol(c));
}

// The title border under pt: the row (column) it resizes, or -1. Only with a header.
int borderUnder(const GridRecord* lw, LWPoint pt, bool rows) {
  if (!lw->header) return -1;
  const LWRect& v = lw->viewRect;
  const int H = titleHeight(lw), W = titleWidth(lw);
  if (rows) {
    if (!lw->titleCols || !lw->header->titleColRect.contains(pt)) return -1;
    const int from = lw->firstRow + ((lw->options & kLWNoRowResize) ? 1 : 0);
    // The border below the last row has index rowCount, which is still a valid offset index.
    const int to = std::min<int>(lw->vis.bottom + 1, lw->rowCount);
    for (int i = from; i <= to; ++i) {
      // Converts an offset to a window position below the titles. With the view at 0, titles 20
      // high, first row at offset 100 and border at 120, y is 0 + 20 + 120 - 100 - 1 = 39, and the
      // band is two pixels high.
      const int y = v.top + H + lw->rowOffsets[i] - offsetAt(lw->rowOffsets, lw->firstRow) - 1;
      const LWRect band{y, v.left - 1, y + 2, v.left + W - 1};
      // Border i closes row i - 1. The first border lies right under the title row, so it resizes
      // row 0 and not the row scrolled out of view just before firstRow.
      if (band.contains(pt)) return (i == from && lw->titleRows) ? 0 : i - 1;
    }
  } else {
    if (!lw->titleRows || !lw->header->titleRowRect.contains(pt)) return -1;
    const int from = lw->firstCol + ((lw->options & kLWNoColResize) ? 1 : 0);
    const int to = std::min<int>(lw->vis.right + 1, lw->colCount);
    for (int i = from; i <= to; ++i) {
      const int x = v.left + W + lw->colOffsets[i] - offsetAt(lw->colOffsets, lw->firstCol) - 1;
      const LWRect band{v.top - 1, x, v.top + H - 1, x + 2};
      if (band.contains(pt)) return (i == from && lw->titleCols) ? 0 : i - 1;
    }
  }
  return -1;
}

// Clears the selected flags of a row's title cells and visible cells, redrawing them.
void clearRowFlags(LWHandle lw, int row, bool wholeRow) {
  // Flags are cleared in hidden columns too when wholeRow is set, but drawing is limited to cells
  // in view.
  if (row < 0 || row >= lw->rowCount) return;
  const bool vis = rowVisible(lw, row);
  for (int c = 0; c < lw->colCount; ++c) {
    const bool colVis = c < lw->titleCols || (c >= lw->vis.left && c <= lw->vis.right);
    if (!colVis && !wholeRow) continue;
    lw->cells[row][c].flags &= ~kLWCellSelected;
    if (vis && colVis) drawCellNow(lw, LWMakeCell(row, c));
  }
}

}  // namespace

LWCell LWCurrentCell(const GridRecord* lw) { return lw ? LWMakeCell(lw->curRow, lw->curCol) : LWMakeCell(-1, -1); }

// Turns a point into a cell. The header rectangles are tested first because title cells do not
// scroll; what they do not settle is searched from the first visible row and column. A result of
// -1 means the point hit nothing, so callers have to check the cell with LWValidCell.
void LWGetCellClick(const GridRecord* lw, LWPoint pt, LWCell* cell) {
  if (!lw || !cell) return;
  int row = -1, col = -1;
  bool rowFixed = false, colFixed = false;
  if (lw->header) {
    if (lw->header->cornerRect.contains(pt)) {
      *cell = LWMakeCell(0, 0);
      return;
    }
    if (lw->header->titleRowRect.contains(pt)) row = 0, rowFixed = true;
    if (lw->header->titleColRect.contains(pt)) col = 0, colFixed = true;
  }
  // Adds the scrolled-off height so the point can be compared with rowOffsets. With the view top
  // at 10, titles 20 high and the first row at offset 120, a click at 50 gives 50 - 10 + 120 - 20
  // = 140, which is 20 into the scrolled part.
  const int y = pt.v - lw->viewRect.top +
                (lw->firstRow > lw->titleRows ? offsetAt(lw->rowOffsets, lw->firstRow) - titleHeight(lw) : 0);
  const int x = pt.h - lw->viewRect.left +
                (lw->firstCol > lw->titleCols ? offsetAt(lw->colOffsets, lw->firstCol) - titleWidth(lw) : 0);
  const bool open = (lw->options & kLWOpenGrid) != 0;
  // Both ends of a span are inclusive, so a point on a shared border goes to the lower index. An
  // open grid also numbers the space past the end in default sizes: with 3 rows ending at 60 and a
  // default of 20, 80 gives 3 and 81 gives 4. Such cells do not exist and fail LWValidCell.
  auto find = [open](const std::vector<int32_t>& off, int count, int first, int def, int at) {
    for (int k = first; k < count; ++k)
      if (off[k] <= at && at <= off[k + 1]) return k;
    const int end = off[count];
    if (open && at > end && def > 0) return count + (at - end - 1) / def;
    return -1;
  };
  if (!rowFixed) row = find(lw->rowOffsets, lw->rowCount, lw->firstRow, lw->defRowHeight, y);
  if (!colFixed) col = find(lw->colOffsets, lw->colCount, lw->firstCol, lw->defColWidth, x);
  *cell = LWMakeCell(row, col);
}

// Asks the current cell's procedure to place the editor; does nothing when there is no current
// cell.
void LWSetEditRects(LWHandle lw) {
  if (!lw) return;
  const LWCell cur = LWCurrentCell(lw);
  if (!LWValidCell(lw, cur)) return;
  sendCell(lw, cur, cellRect(lw, cur), nullptr, kLWSetEditRects);
}

// Called after row or column sizes change. editRect is refreshed here directly, so it is right
// even if the cell's procedure ignores kLWSetEditRects.
void LWAdjustSelectionRects(LWHandle lw) {
  if (!lw) return;
  const LWCell cur = LWCurrentCell(lw);
  if (LWValidCell(lw, cur)) lw->editRect = cellRect(lw, cur);
  if (lw->options & kLWEditing) LWSetEditRects(lw);
}

// Sets or clears the highlight and makes the cell current, but leaves the selected list to the
// caller. An invalid cell silently becomes current, which amounts to having none. A disabled or
// unselectable one becomes current with a beep and gets no highlight.
void LWSelectCell(LWHandle lw, LWCell cell, bool on) {
  if (!lw) return;
  if (!LWValidCell(lw, cell)) {
    setCurrent(lw, cell);
    return;
  }
  CellInfoRec* info = LWGetCellData(lw, cell);
  if (info->flags & (kLWCellDisabled | kLWCellUnselectable)) {
    setCurrent(lw, cell);
    beep(lw);
    return;
  }
  const int row = LWCellRow(cell);
  auto mark = [&](int c) {
    CellInfoRec& ci = lw->cells[row][c];
    if (on) ci.flags |= kLWCellSelected;
    else ci.flags &= ~kLWCellSelected;
    // Hidden cells get the flag without a message; they show it when they are next drawn.
    if (cellVisible(lw, row, c)) sendCell(lw, LWMakeCell(row, c), cellRect(lw, LWMakeCell(row, c)), nullptr, kLWHiliteCell);
  };
  if (lw->options & kLWRowSelection) {
    for (int c = 0; c < lw->colCount; ++c) mark(c);
  } else {
    mark(LWCellCol(cell));
  }
  setCurrent(lw, cell);
  // Must follow setCurrent, because it works on the current cell.
  LWSetEditRects(lw);
}

void LWActivateCell(LWHandle lw, LWCell cell) {
  LWSelectCell(lw, cell, true);
  LWEnterCell(lw, cell);
}

// Under row selection there is no single cell to enter, so nothing is sent.
void LWEnterCell(LWHandle lw, LWCell cell) {
  CellInfoRec* info = LWGetCellData(lw, cell);
  if (!info || (lw->options & kLWRowSelection)) return;
  if (info->flags & (kLWCellDisabled | kLWCellUnselectable | kLWCellNotEnterable)) return;
  sendCell(lw, cell, cellRect(lw, cell), nullptr, kLWEnterCell);
}

void LWClickCell(LWHandle lw, LWCell cell, const LWEvent* event, LWEditMessage message) {
  CellInfoRec* info = LWGetCellData(lw, cell);
  if (!info || (info->flags & (kLWCellDisabled | kLWCellUnselectable))) return;
  sendCell(lw, cell, cellRect(lw, cell), event, message);
}

// Returns false when a cell's procedure refuses the commit, and callers then give up the move. An
// invalid cell counts as committed, so having no current cell blocks nothing. Under row selection
// the cells are asked column by column, and flags are cleared only after the last one has agreed.
bool LWCommitSelectedCell(LWHandle lw, LWCell cell, bool deselect) {
  if (!LWValidCell(lw, cell)) return true;
  const int row = LWCellRow(cell);
  if (lw->options & kLWRowSelection) {
    for (int c = 0; c < lw->colCount; ++c) {
      const LWCell rc = LWMakeCell(row, c);
      if (hasProcAndRef(&lw->cells[row][c]) && !sendCell(lw, rc, cellRect(lw, rc), nullptr, kLWCommitCell))
        return false;
    }
    const bool vis = rowVisible(lw, row);
    for (int c = 0; c < lw->colCount; ++c) {
      if (c >= lw->titleCols && (c < lw->vis.left || c > lw->vis.right)) continue;
      if (deselect) lw->cells[row][c].flags &= ~kLWCellSelected;
      if (vis) drawCellNow(lw, LWMakeCell(row, c));
    }
    return true;
  }
  CellInfoRec* info = LWGetCellData(lw, cell);
  bool result = true;
  if (hasProcAndRef(info)) {
    result = sendCell(lw, cell, cellRect(lw, cell), nullptr, kLWCommitCell);
    if (!result) return false;
  }
  if (deselect) info->flags &= ~kLWCellSelected;
  if (cellVisible(lw, row, LWCellCol(cell))) {
    // kLWEndEdit has to come before the redraw: the default procedure copies the editor's text
    // into the record then, and once kLWEditing is clear the cell is drawn from the record.
    if ((lw->options & kLWEditing) && hasProcAndRef(info))
      sendCell(lw, cell, lw->editRect, nullptr, kLWEndEdit);
    lw->options &= ~kLWEditing;
    drawCellNow(lw, cell);
  }
  return result;
}

// Tests the given cell but sends the message to the current one, so callers select the cell first.
// LWSelectCell also sets up the edit rectangles.
void LWBeginTEEdit(LWHandle lw, LWCell cell) {
  if (!lw || !(lw->options & kLWEditable)) return;
  CellInfoRec* info = LWGetCellData(lw, cell);
  if (!info || (info->flags & kLWCellDisabled) || !hasProcAndRef(info)) return;
  sendCell(lw, LWCurrentCell(lw), lw->editRect, nullptr, kLWBeginEdit);
  // Set after the message, so a procedure handling kLWBeginEdit still sees kLWEditing clear.
  lw->options |= kLWEditing;
}

// The newest entry goes to the front, and no check is made for a cell already listed. The returned
// pointer survives further pushes, but not the removal of entries.
LWCellListRec* LWPushCellListRec(LWHandle lw, LWCell cell) {
  CellInfoRec* info = LWGetCellData(lw, cell);
  if (!info || (info->flags & (kLWCellDisabled | kLWCellUnselectable))) return nullptr;
  lw->selected.push_front(LWCellListRec{static_cast<int16_t>(LWCellRow(cell)), static_cast<int16_t>(LWCellCol(cell))});
  return &lw->selected.front();
}

// Takes the most recent entry. The cell's selected flag stays set, and (-1, -1) with a result of 0
// marks the end of the list.
int LWPopCellListRec(LWHandle lw, LWCell* cell) {
  if (!lw || lw->selected.empty()) {
    if (cell) *cell = LWMakeCell(-1, -1);
    return 0;
  }
  const LWCellListRec e = lw->selected.front();
  lw->selected.pop_front();
  if (cell) *cell = LWMakeCell(e.row, e.col);
  return 1;
}

// Removes duplicates of the entry too. It neither redraws the cell nor changes which one is
// current.
void LWDeselectCell(LWHandle lw, LWCell cell) {
  if (!lw) return;
  std::erase_if(lw->selected, [cell](const LWCellListRec& e) { return sameCell(e, cell); });
  if (CellInfoRec* info = LWGetCellData(lw, cell)) info->flags &= ~kLWCellSelected;
}

void LWDeselectAll(LWHandle lw) {
  if (!lw) return;
  lw->selected.clear();
  lw->curRow = lw->curCol = -1;
  for (auto& row : lw->cells)
    for (auto& c : row) c.flags &= ~kLWCellSelected;
}

// Empties the list completely, keep included; keep merely retains its flag. Callers push it again
// afterwards, which is how a repeated click still ends up with one entry.
void LWClearSelectedCellArray(LWHandle lw, LWCell keep) {
  if (!lw) return;
  std::deque<LWCellListRec> entries;
  entries.swap(lw->selected);
  for (const LWCellListRec& e : entries) {
    if (sameCell(e, keep)) continue;
    const LWCell c = LWMakeCell(e.row, e.col);
    if (!LWValidCell(lw, c)) continue;
    if (lw->options & kLWRowSelection) {
      // Rows out of view are cleared as well, so no stale flag shows when they scroll in.
      if (e.row != LWCellRow(keep)) clearRowFlags(lw, e.row, true);
    } else {
      lw->cells[e.row][e.col].flags &= ~kLWCellSelected;
      if (cellVisible(lw, e.row, e.col)) {
        // Cleared before drawing; otherwise the default procedure would draw the editor in place
        // of the text if this is the current cell.
        lw->options &= ~kLWEditing;
        drawCellNow(lw, c);
      }
    }
  }
}

// Offers a press on a listed cell to dragProc and passes on its result; 0 means that no drag took
// place.
int LWDraggingPrevSelectedCells(LWHandle lw, const LWEvent& event) {
  if (!lw || !lw->dragProc) return 0;
  for (const LWCellListRec& e : lw->selected) {
    if (cellRect(lw, LWMakeCell(e.row, e.col)).contains(event.where)) {
      const int result = lw->dragProc(lw, &event);
      if (lw->window) lw->window->setCursor(0);
      // Leaves the loop at once, as dragProc is handed the widget and may have changed the list
      // being walked.
      return result;
    }
  }
  return 0;
}

// Toggles one cell and keeps the others. The current cell is committed but not deselected, and a
// refusal stops the whole action.
void LWHandleCmdSelection(LWHandle lw, LWCell cell, const LWEvent& event) {
  if (!LWCommitSelectedCell(lw, LWCurrentCell(lw), false)) return;
  const bool listed = std::any_of(lw->selected.begin(), lw->selected.end(),
                                  [cell](const LWCellListRec& e) { return sameCell(e, cell); });
  if (listed) {
    std::erase_if(lw->selected, [cell](const LWCellListRec& e) { return sameCell(e, cell); });
    LWSelectCell(lw, cell, false);
    // LWSelectCell has just made the removed cell current, so the role moves to the newest
    // remaining entry. With B in front of A, toggling B off makes A current.
    if (lw->selected.empty()) setCurrent(lw, LWMakeCell(-1, -1));
    else setCurrent(lw, LWMakeCell(lw->selected.front().row, lw->selected.front().col));
    return;
  }
  LWActivateCell(lw, cell);
  LWClickCell(lw, cell, &event, kLWClickCell);
  LWPushCellListRec(lw, cell);
  // Repeated because the procedure called for the click may have moved the current cell.
  setCurrent(lw, cell);
}

// Returns true only for a double click. Title borders are tested before cells, since their bands
// overlap the title cells; a hit merely records the drag, which LWTrackBorder and LWEndBorderTrack
// carry on.
bool LWClick(LWHandle lw, const LWEvent& event) {
  if (!lw) return false;
  const LWPoint pt = event.where;
  for (bool rows : {true, false}) {
    const int index = borderUnder(lw, pt, rows);
    if (index < 0) continue;
    lw->borderTracking = 1;
    lw->drag = GridRecord::BorderDrag{rows, index, pt};
    return false;
  }
  lw->lastClick = pt;
  LWCell cell;
  LWGetCellClick(lw, pt, &cell);
  const bool cmd = (event.modifiers & kLWCmdKey) != 0;
  // Tried before the selection changes, so that several selected cells can be dragged together. A
  // nonzero result uses up the click.
  if (!cmd && lw->dragProc && LWDraggingPrevSelectedCells(lw, event) != 0) return false;
  // Worked out before the commit and the clearing below, which depend on it: a repeated click
  // keeps the highlight, any other removes it.
  const bool repeat = repeatsCurrent(lw, cell);
  bool result = false;
  if (!cmd) {
    if (!LWCommitSelectedCell(lw, LWCurrentCell(lw), !repeat)) return false;
    LWClearSelectedCellArray(lw, cell);
    if (repeat) {
      if (LWValidCell(lw, cell) && !(lw->options & kLWRowSelection) && (lw->options & kLWEditing)) {
        LWClickCell(lw, cell, &event, kLWEditClick);
      } else if (event.clickCount < 2) {
        LWEnterCell(lw, cell);
        LWClickCell(lw, cell, &event, kLWClickCell);
      } else {
        if (lw->options & kLWEditable) LWBeginTEEdit(lw, cell);
        else LWClickCell(lw, cell, &event, kLWDoubleClickCell);
        result = true;
      }
    } else {
      LWActivateCell(lw, cell);
      LWClickCell(lw, cell, &event, kLWClickCell);
    }
    LWPushCellListRec(lw, cell);
  } else {
    LWHandleCmdSelection(lw, cell, event);
  }
  // The clicked cell is listed by now, so a press on a newly selected cell can start a drag as
  // well.
  if (lw->dragProc) LWDraggingPrevSelectedCells(lw, event);
  return result;
}

// Follows the mouse during a border drag, keeping rows within 19 to 49 and columns within 6 to
// 399. A refused move does not update d.last, so later moves count from the last accepted point:
// from a height of 45 at 100, a move to 110 (55) is dropped and one to 103 gives 48.
void LWTrackBorder(LWHandle lw, LWPoint where) {
  if (!lw || !lw->borderTracking) return;
  auto& d = lw->drag;
  const int move = d.rows ? where.v - d.last.v : where.h - d.last.h;
  if (move == 0) return;
  auto& off = d.rows ? lw->rowOffsets : lw->colOffsets;
  const int count = d.rows ? lw->rowCount : lw->colCount;
  if (d.index < 0 || d.index >= count) return;
  const int size = off[d.index + 1] - off[d.index] + move;
  const bool ok = d.rows ? (size >= 19 && size <= 49) : (size >= 6 && size <= 399);
  if (!ok) return;
  for (int k = d.index + 1; k <= count; ++k) off[k] += move;
  d.last = where;
  LWAdjustSelectionRects(lw);
  LWAdjustHeaderRects(lw);
  LWImage(lw);
  LWAdjustScrollLimits(lw);
}

// resizeProc runs once, at the end of the drag, while borderTracking is still set.
void LWEndBorderTrack(LWHandle lw) {
  if (!lw || !lw->borderTracking) return;
  if (lw->resizeProc) lw->resizeProc(lw);
  lw->borderTracking = 0;
}

// The column step comes first: from (2, 3), steps 1 and 0 lead to (2, 4). A disabled target is not
// skipped over; the call beeps and stays.
void LWArrowKey(LWHandle lw, int colStep, int rowStep) {
  if (!lw) return;
  const LWCell target = LWMakeCell(lw->curRow + rowStep, lw->curCol + colStep);
  // Needed because stepping from an invalid cell can reach a valid one, such as from (-1, 2) down
  // to (0, 2).
  const bool curValid = LWValidCell(lw, LWCurrentCell(lw));
  const CellInfoRec* info = curValid ? LWGetCellData(lw, target) : nullptr;
  if (info && !(info->flags & (kLWCellDisabled | kLWCellUnselectable | kLWCellNotEnterable))) {
    LWCommitSelectedCell(lw, LWCurrentCell(lw), true);
    LWMakeCellVisibleScroll(lw, target);
    LWClearSelectedCellArray(lw, target);
    LWSelectCell(lw, target, true);
    LWEnterCell(lw, target);
    // Comes after LWSelectCell, since the edit starts in whichever cell is current.
    LWBeginTEEdit(lw, target);
    LWPushCellListRec(lw, target);
    return;
  }
  LWCommitSelectedCell(lw, LWCurrentCell(lw), false);
  beep(lw);
}

// Returns false for a missing cell or a refused commit. For a disabled cell it still returns true,
// though the cell is neither highlighted nor listed.
bool LWSelectAndMakeCellVisible(LWHandle lw, LWCell cell) {
  if (!LWValidCell(lw, cell)) return false;
  const bool repeat = repeatsCurrent(lw, cell);
  if (!LWCommitSelectedCell(lw, LWCurrentCell(lw), !repeat)) return false;
  LWClearSelectedCellArray(lw, cell);
  LWSelectCell(lw, cell, true);
  LWEnterCell(lw, cell);
  LWMakeCellVisibleScroll(lw, cell);
  LWPushCellListRec(lw, cell);
  setCurrent(lw, cell);
  return true;
}

// Returns true when the key was used up, even if it had no effect, and false when the caller may
// use it.
bool LWKey(LWHandle lw, const LWEvent& event) {
  if (!lw) return false;
  int key = event.keyCode;
  if (event.charCode == 3) key = kLWKeyEnter;
  const LWCell cur = LWCurrentCell(lw);
  switch (key) {
    case kLWKeyReturn:
    case kLWKeyEnter: {
      if (LWValidCell(lw, cur)) {
        // Scrolled into view first, because LWCommitSelectedCell ends an edit only in a visible
        // cell.
        LWMakeCellVisibleScroll(lw, cur);
        if (!LWCommitSelectedCell(lw, cur, true)) return true;
        LWClearSelectedCellArray(lw, cur);
      }
      LWCell target = LWMakeCell(lw->curRow + 1, lw->curCol);
      if (!LWValidCell(lw, cur) || !LWValidCell(lw, target)) {
        beep(lw);
        // At the last row the commit has already deselected the cell, so it is selected and opened
        // again: with 5 rows, Return in (4, 2) beeps and stays in (4, 2).
        target = cur;
        if (lw->curCol < 0) return true;
      }
      if (LWValidCell(lw, target)) {
        LWSelectCell(lw, target, true);
        LWEnterCell(lw, target);
        LWBeginTEEdit(lw, target);
        LWPushCellListRec(lw, target);
      }
      return true;
    }
    case kLWKeyTab:
    case kLWKeyRight:
      LWArrowKey(lw, 1, 0);
      return true;
    case kLWKeyLeft:
      LWArrowKey(lw, -1, 0);
      return true;
    case kLWKeyDown:
      LWArrowKey(lw, 0, 1);
      return true;
    case kLWKeyUp:
      LWArrowKey(lw, 0, -1);
      return true;
    case kLWKeyHome: {
      LWCell target;
      if (LWValidCell(lw, cur)) {
        // The edit in progress is kept, as every other move does, before the selection leaves it.
        if (!LWCommitSelectedCell(lw, cur, true)) return true;
        if (lw->firstCol != lw->titleCols) {
          lw->firstCol = lw->titleCols;
          LWScroll(lw, lw->hScroll.get(), 0);
        }
        // With a current cell, Home stays in its row and goes to the first column after the
        // titles; without one it goes to the first cell after the titles in both directions.
        target = LWMakeCell(lw->curRow, lw->titleCols);
        LWClearSelectedCellArray(lw, target);
      } else {
        if (lw->firstCol != lw->titleCols || lw->firstRow != lw->titleRows) {
          lw->firstCol = lw->titleCols;
          lw->firstRow = lw->titleRows;
          LWScroll(lw, lw->hScroll.get(), 0);
          LWScroll(lw, lw->vScroll.get(), 0);
        }
        target = LWMakeCell(lw->titleRows, lw->titleCols);
      }
      LWSelectCell(lw, target, true);
      LWEnterCell(lw, target);
      LWPushCellListRec(lw, target);
      LWBeginTEEdit(lw, target);
      return true;
    }
    case kLWKeyPageUp:
    case kLWKeyPageDown:
      // Paging moves the view and leaves the current cell alone. The key counts as handled even
      // without a vertical scrollbar.
      if (lw->vScroll) LWHandleScroll(lw, lw->vScroll.get(), key == kLWKeyPageUp ? kLWPartPageUp : kLWPartPageDown);
      return true;
    case kLWKeyHelp:
    case kLWKeyFwdDelete:
    case kLWKeyEnd:
      return true;
    default:
      // Other keys are text only while an edit is running.
      if ((lw->options & kLWEditing) && LWValidCell(lw, cur)) {
        LWMakeCellVisibleScroll(lw, cur);
        sendCell(lw, cur, lw->editRect, &event, kLWEditKey);
        return true;
      }
      return false;
  }
}

int LWCursorShape(LWHandle lw, const LWEvent& event) {
  if (!lw || (lw->window && !lw->window->windowVisible())) return 0;
  const LWCell cur = LWCurrentCell(lw);
  if ((lw->options & kLWEditing) && lw->editRect.contains(event.where)) {
    // Over the editor the cell's procedure sets the cursor itself, so 0 is returned here.
    sendCell(lw, cur, lw->editRect, &event, kLWEditCursor);
    return 0;
  }
  if (!lw->header) return 0;
  if (!(lw->options & kLWNoRowResize) && borderUnder(lw, event.where, true) >= 0) return kLWRowResizeCursor;
  if (!(lw->options & kLWNoColResize) && borderUnder(lw, event.where, false) >= 0) return kLWColResizeCursor;
  return 0;
}

void LWIdle(LWHandle lw, const LWEvent* event) {
  if (lw && (lw->options & kLWEditing)) sendCell(lw, LWCurrentCell(lw), lw->editRect, event, kLWIdleEdit);
}

void LWActivate(LWHandle lw, bool /*active*/) {
  if (!lw) return;
  sendCell(lw, LWCurrentCell(lw), lw->editRect, nullptr, kLWActivateEdit);
  for (const LWCellListRec& e : lw->selected) {
    // Under row selection an entry stands for its whole row, so the visible columns are redrawn,
    // stopping at colCount in case the visible range reaches further.
    if (lw->options & kLWRowSelection) {
      if (!rowVisible(lw, e.row)) continue;
      for (int c = lw->vis.left; c <= lw->vis.right && c < lw->colCount; ++c) LWDraw(lw, LWMakeCell(e.row, c));
    } else {
      LWDraw(lw, LWMakeCell(e.row, e.col));
    }
  }
}

}  // namespace qv::appcore
