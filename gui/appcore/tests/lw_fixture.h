// A window stand-in and a recording cell procedure for the grid widget's tests.
#pragma once

#include <string>
#include <vector>

#include "qv/appcore/lw.h"

namespace qv::appcore::testing {

// Stands in for the window of a grid widget and records what the widget asks of it. A TextGrid
// builds a widget on such a host and gives its cells a procedure that logs each message before
// passing most of them on. The log and the commit answer are globals shared by all grids in the
// test program, and constructing a TextGrid resets both. The host is passed by reference and must
// outlive the grid.
struct FakeHost : LWHost {
  void invalidate(const LWRect& r) override { invalidated.push_back(r); }
  void beep() override { ++beeps; }
  void setCursor(int id) override { cursor = id; }
  std::vector<LWRect> invalidated;
  int beeps = 0;
  int cursor = -1;
};

// Every message a cell procedure got, with the answer to commits set per test.
struct Call {
  int row, col;
  LWEditMessage msg;
};
inline std::vector<Call> g_calls;
inline bool g_commitAnswer = true;

inline bool RecordingProc(GridRecord* lw, LWCell cell, const LWRect& r, CellInfoRec* info, const LWEvent* ev,
                          LWEditMessage msg) {
  g_calls.push_back(Call{LWCellRow(cell), LWCellCol(cell), msg});
  // Commits are answered here and never reach the default procedure, so a test can refuse one by
  // setting the flag to false.
  if (msg == kLWCommitCell) return g_commitAnswer;
  return LWDefaultCellProc(lw, cell, r, info, ev, msg);
}

inline int countMsg(LWEditMessage m) {
  int n = 0;
  for (const Call& c : g_calls) n += c.msg == m;
  return n;
}
inline bool got(int row, int col, LWEditMessage m) {
  for (const Call& c : g_calls)
    if (c.row == row && c.col == col && c.msg == m) return true;
  return false;
}

// A widget whose every cell holds a text record and the recording procedure.
struct TextGrid {
  TextGrid(FakeHost& host, uint32_t options, int rows, int cols, LWRect view = {0, 0, 100, 400},
           int height = 20, int width = 80) {
    CellInfoRec t;
    t.proc = RecordingProc;
    lw.reset(LWNew(&host, view, nullptr, options, LWMakeSize(rows, cols), LWMakeSize(height, width), nullptr,
                   true, true, 15, &t, nullptr));
    // Sized from the widget's own counts, which include title rows and columns and so can exceed
    // the numbers asked for. The vector must not grow after this, because the cells are given the
    // addresses of its elements.
    texts.resize(static_cast<size_t>(lw->rowCount) * static_cast<size_t>(lw->colCount));
    for (int r = 0; r < lw->rowCount; ++r)
      for (int c = 0; c < lw->colCount; ++c) {
        // Records lie row by row: with 3 columns, row 2 column 1 is element 2 x 3 + 1 = 7.
        LWTextRec& t2 = texts[static_cast<size_t>(r) * static_cast<size_t>(lw->colCount) + static_cast<size_t>(c)];
        t2.text = "r" + std::to_string(r) + "c" + std::to_string(c);
        LWSetCellRefCon(lw.get(), LWMakeCell(r, c), &t2);
      }
    // Cleared last, so messages sent while the grid was being set up do not count in a test.
    g_calls.clear();
    g_commitAnswer = true;
  }
  LWPtr lw;
  std::vector<LWTextRec> texts;
};

inline LWEvent clickAt(int v, int h, int count = 1, uint32_t mods = 0) {
  LWEvent e;
  // Vertical comes first, as in the widget's points and sizes; swapped arguments would compile and
  // hit another cell.
  e.where = LWPoint{v, h};
  e.clickCount = count;
  e.modifiers = mods;
  return e;
}
inline LWEvent keyEvent(int code, char ch = 0) {
  LWEvent e;
  e.keyCode = code;
  e.charCode = ch;
  return e;
}

}  // namespace qv::appcore::testing
