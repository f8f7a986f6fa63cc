// The Qt view of the grid widget: painting, events, scroll bars and the cell editor.
#include "qv/grid/lw_view.h"

#include <QApplication>
#include <QImage>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

using qv::appcore::GridRecord;
using qv::appcore::LWActivate;
using qv::appcore::LWClick;
using qv::appcore::LWCursorShape;
using qv::appcore::LWDefScrollProc;
using qv::appcore::LWDispose;
using qv::appcore::LWEndBorderTrack;
using qv::appcore::LWEvent;
using qv::appcore::LWFontInfo;
using qv::appcore::LWHandle;
using qv::appcore::LWKey;
using qv::appcore::LWMakeSize;
using qv::appcore::LWNew;
using qv::appcore::LWPen;
using qv::appcore::LWPoint;
using qv::appcore::LWPort;
using qv::appcore::LWPrivateMouseWheelProc;
using qv::appcore::LWRGB;
using qv::appcore::LWRect;
using qv::appcore::LWResize;
using qv::appcore::LWScrollBar;
using qv::appcore::LWSetEditor;
using qv::appcore::LWTInfo;
using qv::appcore::LWTextEditor;
using qv::appcore::LWTrackBorder;
using qv::appcore::LWUpdate;
using qv::appcore::kLWCmdKey;
using qv::appcore::kLWColResizeCursor;
using qv::appcore::kLWControlKey;
using qv::appcore::kLWEditing;
using qv::appcore::kLWKeyDown;
using qv::appcore::kLWKeyEnd;
using qv::appcore::kLWKeyEnter;
using qv::appcore::kLWKeyFwdDelete;
using qv::appcore::kLWKeyHelp;
using qv::appcore::kLWKeyHome;
using qv::appcore::kLWKeyLeft;
using qv::appcore::kLWKeyPageDown;
using qv::appcore::kLWKeyPageUp;
using qv::appcore::kLWKeyReturn;
using qv::appcore::kLWKeyRight;
using qv::appcore::kLWKeyTab;
using qv::appcore::kLWKeyUp;
using qv::appcore::kLWOptionKey;
using qv::appcore::kLWPartDown;
using qv::appcore::kLWPartPageDown;
using qv::appcore::kLWPartPageUp;
using qv::appcore::kLWPartThumb;
using qv::appcore::kLWPartUp;
using qv::appcore::kLWRowResizeCursor;
using qv::appcore::kLWShiftKey;

namespace qv::grid {

namespace {

// Channels are 16 bits wide here, so 0xFFFF is full intensity and nothing is scaled down to 8 bits
// first. The fixed alpha makes every colour opaque.
QColor toQColor(LWRGB c) { return QColor(QRgba64::fromRgba64(c.red, c.green, c.blue, 0xFFFF)); }
// Built from a corner and a size, because QRect's two-point form counts the bottom right pixel as
// inside. A widget rectangle {0, 0, 200, 400}, in the order top, left, bottom, right, becomes 400
// wide and 200 high.
QRect toQRect(const LWRect& r) { return QRect(r.left, r.top, r.width(), r.height()); }

// The highlight of selected cells: background turns to this colour, text stays as it is.
const QColor kHighlight(0xB5, 0xD5, 0xFF);

uint32_t modifiersOf(Qt::KeyboardModifiers m) {
  uint32_t out = 0;
  if (m & Qt::ControlModifier) out |= kLWCmdKey;  // Command-click is Ctrl-click here
  if (m & Qt::ShiftModifier) out |= kLWShiftKey;
  if (m & Qt::AltModifier) out |= kLWOptionKey;
  if (m & Qt::MetaModifier) out |= kLWControlKey;
  return out;
}

// The one editor of the widget: a text control on the viewport that wraps at the cell width.
// It never takes the focus: the grid hands it the keys, so Return, Tab and arrows stay moves.
class QtCellEditor final : public LWTextEditor {
 public:
  // The viewport is the parent of the control and deletes it, so this class has no destructor for
  // it. With no frame, no bars and a margin of 1, an editor 78 pixels wide wraps its text at 76.
  explicit QtCellEditor(QWidget* viewport) : edit_(new QPlainTextEdit(viewport)) {
    edit_->setFocusPolicy(Qt::NoFocus);
    edit_->setFrameShape(QFrame::NoFrame);
    edit_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    edit_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    edit_->document()->setDocumentMargin(1);
    edit_->hide();
  }
  // The control is placed by the view rectangle alone; dest goes no further than the base class.
  void setRects(const LWRect& view, const LWRect& dest) override {
    LWTextEditor::setRects(view, dest);
    edit_->setGeometry(toQRect(view));
  }
  void activate(bool on) override {
    LWTextEditor::activate(on);
    edit_->setVisible(on);
  }
  void setText(const std::string& t) override { edit_->setPlainText(QString::fromStdString(t)); }
  std::string text() const override { return edit_->toPlainText().toStdString(); }
  void selectAll() override { edit_->selectAll(); }
  // A key the text control ignores (Escape, function keys) travels on to its parents, the grid
  // view among them, which must not hand it back.
  void key(char, int) override {
    // The arguments are unused: the whole Qt event is sent on, so the control also sees modifiers
    // and text outside ASCII. Without a pending event, that is outside keyPressEvent, nothing is
    // sent.
    if (!pending || sending) return;
    // sendEvent returns only after the key has travelled as far as it will go, so the flag covers
    // a trip back up to the grid view, where keyPressEvent tests it.
    sending = true;
    QCoreApplication::sendEvent(edit_, pending);
    sending = false;
  }
  // The control is a child widget and paints itself, so the port is not drawn into; this only
  // queues a repaint.
  void draw(LWPort&) override {
    if (active) edit_->update();
  }
  void setFont(const QFont& f) { edit_->setFont(f); }
  QPlainTextEdit* widget() const { return edit_; }
  QKeyEvent* pending = nullptr;  // the key being handed over
  bool sending = false;          // while the text control has it

 private:
  QPlainTextEdit* edit_;  // owned by the viewport
};

}  // namespace

// Measuring, drawing and the cell editor all take their font from here, which keeps measured
// widths equal to drawn ones. The face is a set of bits: 5 gives bold and underlined. A size of 0
// or less leaves the application font's own size.
QFont LWQtFont(const LWTInfo& style) {
  QFont f = QApplication::font();
  if (style.size > 0) f.setPixelSize(style.size);
  f.setBold(style.face & 0x1);
  f.setItalic(style.face & 0x2);
  f.setUnderline(style.face & 0x4);
  return f;
}

void LWQtPort::fillRect(const LWRect& r, LWRGB colour) { p_.fillRect(toQRect(r), toQColor(colour)); }

// Straight lines are filled as rectangles so that their pixels are exact. From h 10 to h 50 at v
// 20 with a 1 by 1 pen, the fill is 41 wide and 1 high; equal end points give one rectangle the
// size of the pen.
void LWQtPort::line(int h0, int v0, int h1, int v1, const LWPen& pen, LWRGB colour) {
  if (h0 == h1 || v0 == v1) {
    // The pen hangs below and to the right of the line, as in the widget's geometry.
    p_.fillRect(QRect(std::min(h0, h1), std::min(v0, v1), std::abs(h1 - h0) + pen.width, std::abs(v1 - v0) + pen.height),
                toQColor(colour));
    return;
  }
  // Only sloping lines get here. They use the pen's width alone, and the painter's own pen is put
  // back afterwards.
  p_.save();
  p_.setPen(QPen(toQColor(colour), pen.width));
  p_.drawLine(h0, v0, h1, v1);
  p_.restore();
}

void LWQtPort::textBox(const std::string& text, const LWRect& r, const LWTInfo& style, LWRGB colour, bool dimmed) {
  p_.save();
  // Intersecting keeps the clip that setClip put in place; replacing it would let text show
  // outside the area being redrawn. Lines that do not fit the height are cut off here.
  p_.setClipRect(toQRect(r), Qt::IntersectClip);
  p_.setFont(LWQtFont(style));
  p_.setPen(dimmed ? QColor(0x80, 0x80, 0x80) : toQColor(colour));
  p_.drawText(toQRect(r), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, QString::fromStdString(text));
  p_.restore();
}

void LWQtPort::invert(const LWRect& r) {
  p_.save();
  // Multiplying leaves black at 0 and turns white into the highlight itself, which is why text
  // stays readable under it. The mode must be restored, or later fills would blend too.
  p_.setCompositionMode(QPainter::CompositionMode_Multiply);
  p_.fillRect(toQRect(r), kHighlight);
  p_.restore();
}

// A rectangle replaces the clip before it instead of narrowing it, and null lifts clipping
// altogether.
void LWQtPort::setClip(const LWRect* r) {
  if (r) p_.setClipRect(toQRect(*r));
  else p_.setClipping(false);
}

// The cast also yields null when the record's context is some other kind of port, so callers must
// test the result before drawing.
QPainter* LWPainterOf(const GridRecord* lw) {
  auto* port = lw ? dynamic_cast<LWQtPort*>(lw->context) : nullptr;
  return port ? &port->painter() : nullptr;
}

// Letters and digits end up at 0; keyPressEvent passes them by character code instead.
int LWVirtualKey(int qtKey) {
  switch (qtKey) {
    case Qt::Key_Return: return kLWKeyReturn;
    case Qt::Key_Enter: return kLWKeyEnter;
    case Qt::Key_Tab: return kLWKeyTab;
    case Qt::Key_Left: return kLWKeyLeft;
    case Qt::Key_Right: return kLWKeyRight;
    case Qt::Key_Down: return kLWKeyDown;
    case Qt::Key_Up: return kLWKeyUp;
    case Qt::Key_Home: return kLWKeyHome;
    case Qt::Key_End: return kLWKeyEnd;
    case Qt::Key_PageUp: return kLWKeyPageUp;
    case Qt::Key_PageDown: return kLWKeyPageDown;
    case Qt::Key_Help: return kLWKeyHelp;
    case Qt::Key_Delete: return kLWKeyFwdDelete;
    case Qt::Key_Backspace: return 51;
    default: return 0;
  }
}

// The order of the members matters: they are destroyed from last to first, so the port goes before
// the painter it refers to, and the painter before the image it draws on.
struct LWHIView::Offscreen {
  QImage image;
  QPainter painter;
  std::unique_ptr<LWQtPort> port;
};

LWHIView::LWHIView(QWidget* parent) : QAbstractScrollArea(parent) {
  setFrameShape(QFrame::NoFrame);
  setFocusPolicy(Qt::StrongFocus);
  // Without tracking, Qt reports moves only while a button is down, and the cursor would not
  // change when the mouse merely passes over a border.
  viewport()->setMouseTracking(true);
  viewport()->setAutoFillBackground(false);
  // Qt sends actionTriggered after it has moved the slider position but before it takes that as
  // the value, so barAction can still correct the position.
  connect(horizontalScrollBar(), &QScrollBar::actionTriggered, this, [this](int a) { barAction(false, a); });
  connect(verticalScrollBar(), &QScrollBar::actionTriggered, this, [this](int a) { barAction(true, a); });
}

LWHIView* LWHIView::create(QWidget* parent, const LWHIViewInitRec& init) {
  auto* view = new LWHIView(parent);
  LWRect v = init.viewRect ? *init.viewRect : LWRect{0, 0, 200, 300};
  // Only the size of the given rectangle counts: {10, 20, 210, 420} becomes {0, 0, 200, 400}.
  v = LWRect{0, 0, v.height(), v.width()};  // the viewport is the cell area
  const int bar = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
  // lw_ is still null while LWNew runs, so invalidate and scrollBarChanged ignore calls that reach
  // the view during it.
  view->lw_ = LWNew(view, v, init.resizeProc, init.options, init.dimensions, init.cellSize, init.textStyle,
                    init.hScroll, init.vScroll, bar, init.templ, init.dragProc);
  if (!view->lw_) {
    delete view;
    return nullptr;
  }
  view->lw_->hostView = view;
  // The editor needs the finished grid for its font, and the grid takes ownership of it. The text
  // control inside stays with the viewport.
  auto editor = std::make_unique<QtCellEditor>(view->viewport());
  editor->setFont(LWQtFont(view->lw_->textStyle));
  LWSetEditor(view->lw_, std::move(editor));
  // The bars are either always there or never, so the viewport does not change size when rows or
  // columns come and go.
  view->setHorizontalScrollBarPolicy(init.hScroll ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  view->setVerticalScrollBarPolicy(init.vScroll ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
  // The bars are added outside the cell area: 400 by 200 with both bars and an extent of 15 makes
  // a view of 415 by 215.
  view->resize(v.width() + (init.vScroll ? bar : 0), v.height() + (init.hScroll ? bar : 0));
  // A first sync by hand, since scrollBarChanged does nothing before lw_ is set.
  for (LWScrollBar* b : {view->lw_->hScroll.get(), view->lw_->vScroll.get()})
    if (b) view->syncBar(*b);
  return view;
}

LWHIView::~LWHIView() {
  // lw_ is cleared before the grid is disposed of, so calls back into the view during LWDispose
  // find no grid and return. The viewport and the text control still exist then; they go with the
  // base class.
  LWHandle lw = lw_;
  lw_ = nullptr;
  LWDispose(lw);
}

QPlainTextEdit* LWHIView::editor() const {
  auto* e = lw_ ? dynamic_cast<QtCellEditor*>(lw_->te.get()) : nullptr;
  return e ? e->widget() : nullptr;
}

// The bounds are those of the whole view, scroll bars included. The right and bottom limits are
// outside: at width 400, x 399 hits and x 400 does not.
int LWHIView::hitTestPart(QPoint p) const { return rect().contains(p) ? 26 : 0; }

int LWHIView::setFocusPart(int part) {
  focusPart_ = part == 26 ? 26 : 0;
  return focusPart_;
}

void LWHIView::invalidate(const LWRect& r) {
  if (!lw_) return;
  // This only queues a repaint; drawing happens later in paintEvent, and Qt merges the rectangles
  // that gather until then.
  viewport()->update(toQRect(r));
}

void LWHIView::beep() {
  ++beeps_;
  QApplication::beep();
}

void LWHIView::setCursor(int id) {
  cursorId_ = id;
  Qt::CursorShape shape = Qt::ArrowCursor;
  if (id == kLWColResizeCursor) shape = Qt::SplitHCursor;
  else if (id == kLWRowResizeCursor) shape = Qt::SplitVCursor;
  else if (id == 1) shape = Qt::IBeamCursor;
  viewport()->setCursor(shape);
}

int LWHIView::textWidth(const std::string& text, const LWTInfo& style) {
  return QFontMetrics(LWQtFont(style)).horizontalAdvance(QString::fromStdString(text));
}

LWFontInfo LWHIView::fontInfo(const LWTInfo& style) {
  const QFontMetrics m(LWQtFont(style));
  LWFontInfo f;
  f.ascent = m.ascent();
  f.descent = m.descent();
  f.widMax = m.maxWidth();
  f.leading = m.leading();
  return f;
}

LWPort* LWHIView::beginOffscreen(const LWRect& v) {
  // An offscreen image is made only inside paintEvent, the one time there is a painter to copy it
  // to. A null result tells the caller to draw without one.
  if (!painting_ || v.empty()) return nullptr;
  off_ = std::make_unique<Offscreen>();
  const qreal dpr = devicePixelRatioF();
  // The image holds device pixels: 400 by 200 at a ratio of 2 is 800 by 400. With the ratio set on
  // it before the painter begins, drawing still uses the widget's coordinates.
  off_->image = QImage(QSize(v.width(), v.height()) * dpr, QImage::Format_ARGB32_Premultiplied);
  if (off_->image.isNull()) {
    off_.reset();
    return nullptr;  // the redraw goes straight to the window
  }
  off_->image.setDevicePixelRatio(dpr);
  // A new QImage has undefined contents, so it is filled before anything is drawn.
  off_->image.fill(Qt::white);
  off_->painter.begin(&off_->image);
  off_->port = std::make_unique<LWQtPort>(off_->painter, true);
  return off_->port.get();
}

void LWHIView::endOffscreen(LWPort* image, const LWRect& v) {
  // A port that did not come from the current beginOffscreen is ignored.
  if (!off_ || image != off_->port.get()) return;
  // The painter must finish before the image is copied and freed.
  off_->painter.end();
  if (painting_) painting_->drawImage(QPoint(v.left, v.top), off_->image);
  off_.reset();
}

void LWHIView::syncBar(LWScrollBar& bar) {
  QScrollBar* q = bar.vertical ? verticalScrollBar() : horizontalScrollBar();
  // While the flag is set barAction returns at once, so a change made here cannot come back as a
  // user's action.
  syncing_ = true;
  // A maximum below the minimum collapses the range to one value: 20 and 5 give 5 to 5. The range
  // is set before the value, because Qt clamps the value to the range in force.
  const int lo = std::min(bar.minimum, bar.maximum);
  q->setRange(lo, std::max(lo, bar.maximum));
  q->setPageStep(std::max(1, bar.viewSize));
  q->setValue(bar.value);
  q->setEnabled(bar.active);
  syncing_ = false;
}

void LWHIView::scrollBarChanged(LWScrollBar& bar) {
  if (!lw_) return;
  syncBar(bar);
}

void LWHIView::barAction(bool vertical, int action) {
  if (!lw_ || syncing_) return;
  LWScrollBar* bar = vertical ? lw_->vScroll.get() : lw_->hScroll.get();
  QScrollBar* q = vertical ? verticalScrollBar() : horizontalScrollBar();
  if (!bar) return;
  int part = 0;
  switch (action) {
    case QAbstractSlider::SliderSingleStepSub: part = kLWPartUp; break;
    case QAbstractSlider::SliderSingleStepAdd: part = kLWPartDown; break;
    case QAbstractSlider::SliderPageStepSub: part = kLWPartPageUp; break;
    case QAbstractSlider::SliderPageStepAdd: part = kLWPartPageDown; break;
    // Only a drag takes its position from Qt. The step and page actions leave the new value to the
    // widget, so Qt's own step size has no effect.
    case QAbstractSlider::SliderMove:
      part = kLWPartThumb;
      bar->value = q->sliderPosition();
      break;
    default: break;
  }
  // Other actions, such as a jump to either end, leave part at 0: nothing scrolls, and the slider
  // is put back below.
  if (part) LWDefScrollProc(bar, part);
  // The bar shows what the widget made of the action: whole rows and columns.
  q->setSliderPosition(bar->value);
}

void LWHIView::paintEvent(QPaintEvent*) {
  if (!lw_) return;
  QPainter p(viewport());
  LWQtPort port(p);
  // The pointer refers to a local painter, so it is set just for the update and cleared before
  // that painter goes.
  painting_ = &p;
  LWUpdate(port, lw_);
  painting_ = nullptr;
}

void LWHIView::press(QMouseEvent* e, int clicks) {
  if (!lw_ || e->button() != Qt::LeftButton) return;
  LWEvent ev;
  // Points are vertical first: a press at x 150, y 30 becomes {30, 150}.
  ev.where = LWPoint{static_cast<int>(e->position().y()), static_cast<int>(e->position().x())};
  ev.modifiers = modifiersOf(e->modifiers());
  ev.clickCount = clicks;
  LWClick(lw_, ev);
}

void LWHIView::mousePressEvent(QMouseEvent* e) {
  // Taking the focus first lets the grid become active before it handles the click.
  setFocus(Qt::MouseFocusReason);
  press(e, 1);
}

// Qt delivers press, release, double click, release, so the widget has already had a click with
// count 1 and the focus by now.
void LWHIView::mouseDoubleClickEvent(QMouseEvent* e) { press(e, 2); }

void LWHIView::mouseMoveEvent(QMouseEvent* e) {
  if (!lw_) return;
  const LWPoint p{static_cast<int>(e->position().y()), static_cast<int>(e->position().x())};
  // During a border drag moves go only to the tracking, and the cursor keeps the shape it had.
  if (lw_->borderTracking) {
    LWTrackBorder(lw_, p);
    return;
  }
  LWEvent ev;
  ev.where = p;
  const int shape = LWCursorShape(lw_, ev);
  // Over the cell being edited the cursor is left alone, as the text control lies there.
  if (!((lw_->options & kLWEditing) && lw_->editRect.contains(p))) setCursor(shape);
}

void LWHIView::mouseReleaseEvent(QMouseEvent* e) {
  if (lw_ && e->button() == Qt::LeftButton && lw_->borderTracking) LWEndBorderTrack(lw_);
}

void LWHIView::keyPressEvent(QKeyEvent* e) {
  if (!lw_) return;
  LWEvent ev;
  ev.keyCode = LWVirtualKey(e->key());
  const QString t = e->text();
  // Only a single ASCII character becomes a charCode. An accented letter gives 0 but still reaches
  // the editor whole through pending.
  ev.charCode = t.size() == 1 && t[0].unicode() < 0x80 ? static_cast<char>(t[0].unicode()) : 0;
  ev.modifiers = modifiersOf(e->modifiers());
  auto* editor = dynamic_cast<QtCellEditor*>(lw_->te.get());
  // The key is on its way back from the text control. Ignoring it sends it on to the view's
  // parents; handing it to LWKey again would loop.
  if (editor && editor->sending) {
    e->ignore();
    return;
  }
  // The event belongs to Qt and is valid only during this call, so the pointer is dropped as soon
  // as LWKey returns.
  if (editor) editor->pending = e;
  const bool handled = LWKey(lw_, ev);
  if (editor) editor->pending = nullptr;
  if (!handled) QAbstractScrollArea::keyPressEvent(e);
}

void LWHIView::wheelEvent(QWheelEvent* e) {
  if (!lw_) return;
  const QPoint d = e->angleDelta();
  LWEvent ev;
  // One event may carry both directions, and each goes to its own bar if there is one. Deltas are
  // passed on unrounded, so that small touchpad steps can add up.
  if (d.y() != 0 && lw_->vScroll) {
    ev.wheelAxis = 1;
    ev.wheelDelta = d.y();
    LWPrivateMouseWheelProc(ev, lw_->vScroll.get());
  }
  if (d.x() != 0 && lw_->hScroll) {
    ev.wheelAxis = 0;
    ev.wheelDelta = d.x();
    LWPrivateMouseWheelProc(ev, lw_->hScroll.get());
  }
  // Accepted even when nothing scrolled, so that an enclosing scroll area does not move instead.
  e->accept();
}

void LWHIView::resizeEvent(QResizeEvent* e) {
  QAbstractScrollArea::resizeEvent(e);
  if (!lw_) return;
  // The viewport's size is used, not the view's, because the scroll bars are no part of the cell
  // area. Height comes first.
  const QSize s = viewport()->size();
  LWResize(lw_, LWMakeSize(s.height(), s.width()));
}

void LWHIView::focusInEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusInEvent(e);
  // Activation follows the focus. The cell editor refuses the focus, so opening it does not make
  // the grid inactive.
  if (lw_) LWActivate(lw_, true);
}

void LWHIView::focusOutEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusOutEvent(e);
  if (lw_) LWActivate(lw_, false);
}

}  // namespace qv::grid
