// The grid widget as a Qt view: a scroll area whose viewport is the widget's cell area. It paints
// through a QPainter port, hands mouse, key and wheel events to the widget, keeps the scroll bars
// in step with it and edits cells in a text control that wraps at the cell width.
#pragma once

#include <QAbstractScrollArea>
#include <QPainter>
#include <functional>

#include "qv/appcore/lw.h"

class QPlainTextEdit;

namespace qv::grid {

// The twelve creation arguments of LWNew, in order (the view rectangle is the viewport's).
struct LWHIViewInitRec {
  appcore::LWHost* window = nullptr;  // ignored: the view is its own window
  const appcore::LWRect* viewRect = nullptr;
  appcore::LWResizeProc resizeProc = nullptr;
  uint32_t options = 0;
  int32_t dimensions = 0;
  int32_t cellSize = 0;
  const appcore::LWTInfo* textStyle = nullptr;
  bool hScroll = true;
  bool vScroll = true;
  int32_t thickness = 15;
  const appcore::CellInfoRec* templ = nullptr;
  appcore::LWDragProc dragProc = nullptr;
};

// A port over a QPainter: what cell procedures draw into while the view paints.
class LWQtPort final : public appcore::LWPort {
 public:
  explicit LWQtPort(QPainter& p, bool offscreen = false) : p_(p), offscreen_(offscreen) {}
  void fillRect(const appcore::LWRect& r, appcore::LWRGB colour) override;
  void line(int h0, int v0, int h1, int v1, const appcore::LWPen& pen, appcore::LWRGB colour) override;
  void textBox(const std::string& text, const appcore::LWRect& r, const appcore::LWTInfo& style, appcore::LWRGB colour, bool dimmed) override;
  void invert(const appcore::LWRect& r) override;
  void setClip(const appcore::LWRect* r) override;
  bool isOffscreen() const override { return offscreen_; }
  QPainter& painter() { return p_; }

 private:
  QPainter& p_;
  bool offscreen_;
};

// The painter of the port a cell procedure is drawing into, or null outside a paint.
QPainter* LWPainterOf(const appcore::GridRecord* lw);
QFont LWQtFont(const appcore::LWTInfo& style);

class LWHIView : public QAbstractScrollArea, public appcore::LWHost {
 public:
  // Null when the widget cannot be made (no row at all).
  static LWHIView* create(QWidget* parent, const LWHIViewInitRec& init);
  ~LWHIView() override;

  appcore::LWHandle grid() const { return lw_; }
  // 26 inside the view's bounds, 0 outside.
  int hitTestPart(QPoint p) const;
  // 26 when 26 is asked for, else 0; stored and returned.
  int setFocusPart(int part);
  int focusPart() const { return focusPart_; }
  int beepCount() const { return beeps_; }
  // The cursor number the widget asked for last (0 arrow, 1 I-beam, 2100, 2101).
  int cursorId() const { return cursorId_; }
  QPlainTextEdit* editor() const;

  // LWHost
  void invalidate(const appcore::LWRect& r) override;
  void beep() override;
  void setCursor(int id) override;
  int textWidth(const std::string& text, const appcore::LWTInfo& style) override;
  appcore::LWFontInfo fontInfo(const appcore::LWTInfo& style) override;
  appcore::LWPort* beginOffscreen(const appcore::LWRect& v) override;
  void endOffscreen(appcore::LWPort* image, const appcore::LWRect& v) override;
  void scrollBarChanged(appcore::LWScrollBar& bar) override;
  bool windowVisible() const override { return isVisible(); }

 protected:
  void paintEvent(QPaintEvent*) override;
  void mousePressEvent(QMouseEvent*) override;
  void mouseDoubleClickEvent(QMouseEvent*) override;
  void mouseMoveEvent(QMouseEvent*) override;
  void mouseReleaseEvent(QMouseEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void wheelEvent(QWheelEvent*) override;
  void resizeEvent(QResizeEvent*) override;
  void focusInEvent(QFocusEvent*) override;
  void focusOutEvent(QFocusEvent*) override;
  void scrollContentsBy(int, int) override {}

 private:
  explicit LWHIView(QWidget* parent);
  void barAction(bool vertical, int action);
  void syncBar(appcore::LWScrollBar& bar);
  void press(QMouseEvent* e, int clicks);

  appcore::LWHandle lw_ = nullptr;
  int focusPart_ = 0;
  int beeps_ = 0;
  int cursorId_ = 0;
  bool syncing_ = false;
  struct Offscreen;
  std::unique_ptr<Offscreen> off_;
  QPainter* painting_ = nullptr;
};

// Qt's key to the widget's virtual key code (0 for a key the widget does not name).
int LWVirtualKey(int qtKey);

}  // namespace qv::grid
