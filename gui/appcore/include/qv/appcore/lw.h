// The grid widget: rows and columns of individually sized cells with an optional title row and
// title column, scrolling by whole rows and columns, selection, in-place editing, border drags,
// keys, drawing and printing. Qt-free: it draws through an LWPort and reaches its window through
// an LWHost; what a cell shows and holds is up to its cell procedure.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace qv::appcore {

// A cell value: row in the high 16 bits, column in the low 16 bits.
using LWCell = int32_t;
constexpr LWCell LWMakeCell(int row, int col) {
  return static_cast<LWCell>((static_cast<uint32_t>(static_cast<uint16_t>(row)) << 16) |
                             static_cast<uint16_t>(col));
}
constexpr int LWCellRow(LWCell c) { return static_cast<int16_t>(static_cast<uint32_t>(c) >> 16); }
constexpr int LWCellCol(LWCell c) { return static_cast<int16_t>(static_cast<uint32_t>(c) & 0xFFFF); }
// Sizes are packed the same way: height (or rows) high, width (or columns) low.
constexpr int32_t LWMakeSize(int high, int low) { return LWMakeCell(high, low); }

struct LWPoint {
  int v = 0, h = 0;
};
struct LWRect {
  int top = 0, left = 0, bottom = 0, right = 0;
  int height() const { return bottom - top; }
  int width() const { return right - left; }
  bool empty() const { return bottom <= top || right <= left; }
  bool contains(LWPoint p) const { return p.v >= top && p.v < bottom && p.h >= left && p.h < right; }
};
struct LWRGB {
  uint16_t red = 0, green = 0, blue = 0;
};
struct LWPen {
  int width = 1, height = 1;
};
struct LWTInfo {
  int16_t font = 0, size = 12, mode = 0;
  uint8_t face = 0;
};
struct LWFontInfo {
  int ascent = 10, descent = 3, widMax = 12, leading = 1;
};

struct GridRecord;
struct CellInfoRec;

// Cell flags.
enum : uint32_t {
  kLWCellSelected = 0x1,
  kLWCellModified = 0x2,
  kLWCellDisabled = 0x4,
  kLWCellUnselectable = 0x8,
  kLWCellNotEnterable = 0x10,
};

// Option and state bits of the flag word.
enum : uint32_t {
  kLWDrawingOn = 0x1,
  kLWGridLines = 0x2,
  kLWEditing = 0x4,
  kLWTitleColumn = 0x8,
  kLWNoRowResize = 0x10,
  kLWTitleRow = 0x20,
  kLWNoColResize = 0x40,
  kLWOffscreen = 0x80,
  kLWRowSelection = 0x100,
  kLWEditable = 0x200,
  kLWOpenGrid = 0x400,
};

enum LWEditMessage : int {
  kLWDrawCell = 0,
  kLWHiliteCell = 1,
  kLWClickCell = 2,
  kLWDoubleClickCell = 3,
  kLWCommitCell = 4,
  kLWBeginEdit = 5,
  kLWEndEdit = 6,
  kLWEnterCell = 7,
  kLWSetEditRects = 8,
  kLWEditClick = 9,
  kLWEditKey = 10,
  kLWUpdateEdit = 11,
  kLWEditCursor = 12,
  kLWActivateEdit = 13,
  kLWDeactivateEdit = 14,
  kLWIdleEdit = 15,
};

// Modifier bits and virtual key codes of the events the host hands in (the host maps its
// toolkit's Ctrl to the command key).
enum : uint32_t { kLWCmdKey = 0x100, kLWShiftKey = 0x200, kLWOptionKey = 0x800, kLWControlKey = 0x1000 };
enum : int {
  kLWKeyReturn = 36, kLWKeyTab = 48, kLWKeyEnter = 76, kLWKeyHelp = 114, kLWKeyHome = 115,
  kLWKeyPageUp = 116, kLWKeyFwdDelete = 117, kLWKeyEnd = 119, kLWKeyPageDown = 121,
  kLWKeyLeft = 123, kLWKeyRight = 124, kLWKeyDown = 125, kLWKeyUp = 126,
};
// Scroll-bar parts.
enum : int { kLWPartUp = 20, kLWPartDown = 21, kLWPartPageUp = 22, kLWPartPageDown = 23, kLWPartThumb = 129 };
// Cursor numbers the owner turns into shapes.
enum : int { kLWColResizeCursor = 2100, kLWRowResizeCursor = 2101 };

struct LWEvent {
  LWPoint where;  // window (port) coordinates
  uint32_t modifiers = 0;
  int clickCount = 1;
  int keyCode = 0;
  char charCode = 0;
  int wheelAxis = 1;  // 0 horizontal, 1 vertical
  int wheelDelta = 0;
};

// Where the widget draws: a painter while the host paints, or the invalidating stand-in.
class LWPort {
 public:
  virtual ~LWPort() = default;
  virtual void fillRect(const LWRect& r, LWRGB colour) = 0;
  // A line of the pen's thickness from (h0, v0) to (h1, v1), both ends included.
  virtual void line(int h0, int v0, int h1, int v1, const LWPen& pen, LWRGB colour) = 0;
  virtual void textBox(const std::string& text, const LWRect& r, const LWTInfo& style, LWRGB colour,
                       bool dimmed) = 0;
  virtual void invert(const LWRect& r) = 0;
  virtual void setClip(const LWRect* r) = 0;  // null: no clip
  // The editor of the cell being edited, drawn in its place.
  virtual void drawEditor(const LWRect&) {}
  virtual bool isOffscreen() const { return false; }
};

// The window side: redisplay, sounds, cursors, text measuring and the offscreen image.
class LWHost {
 public:
  virtual ~LWHost() = default;
  virtual void invalidate(const LWRect& r) = 0;
  virtual void beep() {}
  virtual void setCursor(int /*id*/) {}
  virtual int textWidth(const std::string& text, const LWTInfo& style) {
    return static_cast<int>(text.size()) * (style.size > 0 ? style.size * 7 / 12 : 7);
  }
  virtual LWFontInfo fontInfo(const LWTInfo& style) {
    LWFontInfo f;
    f.ascent = style.size * 10 / 12;
    f.descent = style.size / 4;
    return f;
  }
  // A full redraw with kLWOffscreen: a port over a fresh image of the view's size, or null when
  // none can be made (the redraw then goes to the window's port).
  virtual LWPort* beginOffscreen(const LWRect& /*v*/) { return nullptr; }
  // Copies the image to the window's port at V and disposes of it.
  virtual void endOffscreen(LWPort* /*image*/, const LWRect& /*v*/) {}
  virtual void scrollBarChanged(struct LWScrollBar&) {}
  virtual bool windowVisible() const { return true; }
};

// The one in-place editor of a widget. The default keeps the text in memory; the host's wraps a
// text control at the cell width.
class LWTextEditor {
 public:
  virtual ~LWTextEditor() = default;
  virtual void setRects(const LWRect& view, const LWRect& dest) {
    viewRect = view;
    destRect = dest;
  }
  virtual void activate(bool on) { active = on; }
  virtual void setText(const std::string& t) { buffer = t; }
  virtual std::string text() const { return buffer; }
  virtual void selectAll() { selStart = 0, selEnd = static_cast<int>(buffer.size()); }
  virtual void click(LWPoint, bool /*extend*/) {}
  virtual void key(char c, int keyCode);
  virtual void draw(LWPort& port) { port.drawEditor(viewRect); }
  virtual void idle() {}
  LWRect viewRect{-50, -50, 0, 0}, destRect{-50, -50, 0, 0};
  bool active = false;
  std::string buffer;
  int selStart = 0, selEnd = 0;
};

using LWCellProc = bool (*)(GridRecord* lw, LWCell cell, const LWRect& rect, CellInfoRec* info,
                            const LWEvent* event, LWEditMessage message);

struct CellInfoRec {
  void* refCon = nullptr;  // the owner's; never freed by the widget
  uint32_t flags = 0;
  uint32_t kind = 0;
  LWCellProc proc = nullptr;
};

// The default cell procedure's reference: the cell's text.
struct LWTextRec {
  std::string text;
};

struct LWHeaderRec {
  GridRecord* owner = nullptr;
  LWRect titleColRect, titleRowRect, cornerRect;
  LWRGB textColour, backColour;
  LWPen titlePen;
  LWFontInfo fontInfo;
  LWTInfo textStyle;
};

struct LWCellListRec {
  int16_t row = -1, col = -1;
};

struct LWScrollBar {
  GridRecord* owner = nullptr;  // the 'LwPt' property
  bool vertical = false;
  int value = 0, minimum = 0, maximum = 0, viewSize = 0;
  bool visible = false, active = true;
  LWRect bounds;
  int wheelRest = 0;  // wheel units short of a whole notch
};

struct LWVisRange {
  int16_t top = 0, left = 0, bottom = 0, right = 0;
};

using LWResizeProc = void (*)(GridRecord*);
using LWDragProc = int (*)(GridRecord*, const LWEvent*);

struct GridRecord {
  LWHost* window = nullptr;
  LWPort* offscreen = nullptr;
  LWPort* context = nullptr;  // the port drawn into; null outside a paint
  void* hostView = nullptr;
  LWResizeProc resizeProc = nullptr;
  LWRect viewRect;
  int16_t firstRow = 0, firstCol = 0;
  int16_t titleRows = 0, titleCols = 0;
  std::unique_ptr<LWHeaderRec> header;
  int32_t rowCount = 0;
  std::vector<int32_t> rowOffsets;
  int32_t colCount = 0;
  std::vector<int32_t> colOffsets;
  LWVisRange vis;
  int16_t defRowHeight = 0, defColWidth = 0;
  std::vector<std::vector<CellInfoRec>> cells;
  uint32_t options = 0;
  std::unique_ptr<LWScrollBar> hScroll, vScroll;
  int32_t scrollThickness = 0;
  std::unique_ptr<LWTextEditor> te;
  LWPen cellPen, gridPen;
  LWRGB gridColour{0x8000, 0x8000, 0x8000};
  LWRGB textColour{0, 0, 0};
  LWRGB backColour{0xFFFF, 0xFFFF, 0xFFFF};
  LWFontInfo fontInfo;
  LWTInfo textStyle;
  LWPoint lastClick{-1, -1};
  LWRect editRect{0, 0, 0, 0};
  int16_t curRow = -1, curCol = -1;
  std::deque<LWCellListRec> selected;  // newest first
  LWDragProc dragProc = nullptr;
  int32_t borderTracking = 0;
  void* ownerRef = nullptr;

  // A border drag in progress (the host feeds it moves until the release).
  struct BorderDrag {
    bool rows = true;
    int index = -1;
    LWPoint last;
  } drag;
};
using LWHandle = GridRecord*;

// ---- structure, cells ----
LWHandle LWNew(LWHost* window, const LWRect& view, LWResizeProc resize, uint32_t options,
               int32_t dims, int32_t cellSize, const LWTInfo* style, bool hScroll, bool vScroll,
               int32_t thickness, const CellInfoRec* templ, LWDragProc drag);
void LWDispose(LWHandle lw);
int LWAddRow(LWHandle lw, int count, int after, const CellInfoRec* templ);
int LWAddCol(LWHandle lw, int count, int after, const CellInfoRec* templ);
int LWDelRow(LWHandle lw, int count, int first);
int LWDelCol(LWHandle lw, int count, int first);
void LWAdjustRowHeight(LWHandle lw, LWCell cell, int height);
void LWAdjustColWidth(LWHandle lw, LWCell cell, int width);
bool LWValidCell(const GridRecord* lw, LWCell cell);
CellInfoRec* LWGetCellData(LWHandle lw, LWCell cell);
void* LWGetCellRefCon(LWHandle lw, LWCell cell);
void LWSetCellRefCon(LWHandle lw, LWCell cell, void* ref);
void LWSetTInfo(LWHandle lw, const LWTInfo* style);
void LWGetTInfo(const GridRecord* lw, LWTInfo* style);
void LWSetGridAttrs(LWHandle lw, const LWPen& pen, LWRGB colour);
int LWGetTextWidth(LWHandle lw, const std::string& text, bool titleStyle);
bool LWDefaultCellProc(GridRecord* lw, LWCell cell, const LWRect& rect, CellInfoRec* info,
                       const LWEvent* event, LWEditMessage message);
// Replaces the widget's editor (the host's text control); null keeps the current one.
void LWSetEditor(LWHandle lw, std::unique_ptr<LWTextEditor> editor);
int LWRowHeight(const GridRecord* lw, int row);
int LWColWidth(const GridRecord* lw, int col);

// ---- geometry, drawing, scrolling, printing ----
void LWComputeVisData(const GridRecord* lw, LWVisRange* range);
void LWXlateCellRect(const GridRecord* lw, LWPoint origin, LWCell cell, LWRect* r);
void LWAdjustHeaderRects(LWHandle lw);
void LWDraw(LWHandle lw, LWCell cell);
void LWImage(LWHandle lw);
// The host's paint: draws everything into port (clip V), then the scroll bars are the host's.
void LWUpdate(LWPort& port, LWHandle lw);
void LWDrawTitles(LWHeaderRec* header, LWPoint origin, LWCell topLeft, LWCell bottomRight);
void LWDrawGridlines(LWHandle lw, LWCell topLeft, LWCell bottomRight, LWPoint origin);
void LWSetDrawingMode(LWHandle lw, bool on);
LWScrollBar* LWMakeScrollbar(LWHandle lw, bool vertical);
void LWAdjustScrollLimits(LWHandle lw);
void LWCorrectScrollBar(LWHandle lw, LWScrollBar* bar);
void LWScroll(LWHandle lw, LWScrollBar* bar, int value);
void LWHandleScroll(LWHandle lw, LWScrollBar* bar, int part);
// A wheel turn on a bar: one row or column per notch of 120 units, smaller turns summed.
void LWMouseWheel(LWScrollBar* bar, int delta);
// Wheel event on a bar: 0 when handled, -9874 when not.
int LWPrivateMouseWheelProc(const LWEvent& event, LWScrollBar* bar);
void LWDefScrollProc(LWScrollBar* bar, int part);
void LWMakeCellVisibleScroll(LWHandle lw, LWCell cell);
void LWResize(LWHandle lw, int32_t size);
void LWPrintCells(LWHandle lw, LWPort& port, LWCell topLeft, LWCell bottomRight);

// ---- selection, editing, keys, mouse ----
bool LWClick(LWHandle lw, const LWEvent& event);
// A border drag started by LWClick: each mouse movement, then the release.
void LWTrackBorder(LWHandle lw, LWPoint where);
void LWEndBorderTrack(LWHandle lw);
bool LWKey(LWHandle lw, const LWEvent& event);
void LWGetCellClick(const GridRecord* lw, LWPoint pt, LWCell* cell);
void LWSelectCell(LWHandle lw, LWCell cell, bool on);
void LWActivateCell(LWHandle lw, LWCell cell);
void LWEnterCell(LWHandle lw, LWCell cell);
void LWClickCell(LWHandle lw, LWCell cell, const LWEvent* event, LWEditMessage message);
bool LWCommitSelectedCell(LWHandle lw, LWCell cell, bool deselect);
void LWBeginTEEdit(LWHandle lw, LWCell cell);
void LWSetEditRects(LWHandle lw);
void LWAdjustSelectionRects(LWHandle lw);
void LWArrowKey(LWHandle lw, int colStep, int rowStep);
bool LWSelectAndMakeCellVisible(LWHandle lw, LWCell cell);
void LWHandleCmdSelection(LWHandle lw, LWCell cell, const LWEvent& event);
int LWDraggingPrevSelectedCells(LWHandle lw, const LWEvent& event);
LWCellListRec* LWPushCellListRec(LWHandle lw, LWCell cell);
int LWPopCellListRec(LWHandle lw, LWCell* cell);
void LWDeselectCell(LWHandle lw, LWCell cell);
void LWDeselectAll(LWHandle lw);
void LWClearSelectedCellArray(LWHandle lw, LWCell keep);
int LWCursorShape(LWHandle lw, const LWEvent& event);
void LWIdle(LWHandle lw, const LWEvent* event);
void LWActivate(LWHandle lw, bool active);
LWCell LWCurrentCell(const GridRecord* lw);

// Owned grid: disposes of the widget with its scope.
struct LWDeleter {
  void operator()(GridRecord* lw) const { LWDispose(lw); }
};
using LWPtr = std::unique_ptr<GridRecord, LWDeleter>;

}  // namespace qv::appcore
