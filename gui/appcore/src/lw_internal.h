// Helpers shared by the grid widget's sources.
#pragma once

#include <algorithm>

#include "qv/appcore/lw.h"

namespace qv::appcore::detail {

// Outside a paint, drawing turns into redisplay requests of the host.
class InvalidatingPort final : public LWPort {
 public:
  explicit InvalidatingPort(LWHost* host) : host_(host) {}
  void fillRect(const LWRect& r, LWRGB) override { inval(r); }
  void line(int h0, int v0, int h1, int v1, const LWPen& pen, LWRGB) override {
    inval(LWRect{std::min(v0, v1), std::min(h0, h1), std::max(v0, v1) + pen.height,
                 std::max(h0, h1) + pen.width});
  }
  void textBox(const std::string&, const LWRect& r, const LWTInfo&, LWRGB, bool) override { inval(r); }
  void invert(const LWRect& r) override { inval(r); }
  void setClip(const LWRect*) override {}
  void drawEditor(const LWRect& r) override { inval(r); }

 private:
  void inval(const LWRect& r) {
    if (host_) host_->invalidate(r);
  }
  LWHost* host_;
};

inline bool flagged(const CellInfoRec* c, uint32_t bits) { return c && (c->flags & bits) != 0; }
inline LWPoint viewOrigin(const GridRecord* lw) { return LWPoint{lw->viewRect.top, lw->viewRect.left}; }
// An offset by index, the last one for an index past the end (a widget whose rows or columns
// were all deleted keeps its title counts and scroll position).
inline int32_t offsetAt(const std::vector<int32_t>& off, int k) {
  if (off.empty()) return 0;
  return off[static_cast<size_t>(std::clamp<int>(k, 0, static_cast<int>(off.size()) - 1))];
}
inline int titleHeight(const GridRecord* lw) { return offsetAt(lw->rowOffsets, lw->titleRows); }
inline int titleWidth(const GridRecord* lw) { return offsetAt(lw->colOffsets, lw->titleCols); }
// A title cell, or a cell inside the visible range, for the row and the column alike.
bool cellVisible(const GridRecord* lw, int row, int col);
LWRect cellRect(const GridRecord* lw, LWCell cell);
// Sends a message to the cell's procedure through the current port.
bool sendCell(LWHandle lw, LWCell cell, const LWRect& r, const LWEvent* event, LWEditMessage msg);
void redrawAll(LWHandle lw);
void drawCellNow(LWHandle lw, LWCell cell);
void beep(LWHandle lw);

}  // namespace qv::appcore::detail
