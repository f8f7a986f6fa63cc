// The colour well's data operations, drag scan and widget.
#include "qv/colorwell/color_cube.h"

#include <QColor>
#include <QDragEnterEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <cstring>

namespace qv::colorwell {

namespace {

// Moves one colour of three 16-bit channels between the well, tagged data requests and drags, in
// one common form: six bytes, high byte first. ColorCube does the work without knowing the widget
// and reports through its callbacks; ColorCubeView connects these to repainting, a click count and
// the owner's command. A drag is wrapped in MimeDrag, scanned once on entering and answered from
// memory at the drop, which works only while both carry the same drag id.
void packColor(const RGBColor& c, unsigned char out[6]) {
  const uint16_t v[3] = {c.red, c.green, c.blue};
  for (int i = 0; i < 3; ++i) {
    out[2 * i] = static_cast<unsigned char>(v[i] >> 8);
    out[2 * i + 1] = static_cast<unsigned char>(v[i] & 0xFF);
  }
}

// The inverse of packColor: the bytes 80 00 give 0x8000 on any machine, whatever its own byte
// order.
RGBColor unpackColor(const unsigned char in[6]) {
  auto ch = [&](int i) { return static_cast<uint16_t>((in[2 * i] << 8) | in[2 * i + 1]); };
  return RGBColor{ch(0), ch(1), ch(2)};
}

}  // namespace

// Works in two steps: a call without a buffer learns the size, a second call fetches the data. The
// size is reported even when the buffer is refused, so a caller can correct itself.
int ColorCube::GetData(uint32_t tag, int, int size, int* outSize, void* buffer) const {
  if (tag == kColrTag) {
    if (outSize) *outSize = 6;
    if (!buffer) return 0;
    if (size != 6) return kDataSizeMismatch;
    unsigned char b[6];
    packColor(color, b);
    std::memcpy(buffer, b, 6);
    return 0;
  }
  if (tag == kKindTag) {
    if (outSize) *outSize = 8;
    if (!buffer) return 0;
    if (size != 8) return kDataSizeMismatch;
    // Copied as two integers in the machine's own byte order, unlike the colour, which has a fixed
    // one.
    const uint32_t kind[2] = {kCubeKind, kCubeKind};
    std::memcpy(buffer, kind, 8);
    return 0;
  }
  return kEventNotHandled;
}

int ColorCube::SetData(uint32_t tag, int, int size, const void* data) {
  if (tag != kColrTag) return kEventNotHandled;
  // Comes before the size check, so a call without data succeeds whatever size it names, and
  // causes no redraw.
  if (!data) return 0;
  if (size != 6) return kDataSizeMismatch;
  color = unpackColor(static_cast<const unsigned char*>(data));
  // Asks for a redraw only. The command is kept for drops, so setting a colour from code does not
  // announce itself.
  if (onChange) onChange();
  return 0;
}

int ColorCube::GetRegion(int part, Rect* region) const {
  if (!region) return kInvalidPartCode;
  switch (part) {
    case kStructurePart:
    case kContentPart:
    case kButtonPart:
      *region = bounds;
      return 0;
    // The frame takes 5 on each side: bounds of 0, 0, 60, 80 give 5, 5, 55, 75.
    case kImageWellPart:
      *region = Rect{bounds.top + 5, bounds.left + 5, bounds.bottom - 5, bounds.right - 5};
      return 0;
    default:
      return kInvalidPartCode;
  }
}

int ColorCube::GetSizeConstraints(int* minWidth, int* minHeight) const {
  if (minWidth) *minWidth = 50;
  if (minHeight) *minHeight = 50;
  return 0;
}

int ColorCube::TextInput(char16_t firstUnit) {
  if (firstUnit != u' ') return kEventNotHandled;
  if (onClick) onClick(kButtonPart);
  return 0;
}

bool ColorCube::GetColorFromDrag(ColorDrag& drag, RGBColor* out) {
  // Id 0 marks a memo not yet filled, so it never counts as a match. A remembered refusal is
  // returned just like a remembered colour.
  if (drag.id() == memo_.id && memo_.id != 0) {
    if (out && memo_.found) *out = memo_.color;
    return memo_.found;
  }
  // Noted as not found before the scan starts, so each early return below leaves a refusal behind
  // for this drag.
  memo_ = DragMemo{drag.id(), false, {}};
  int items = 0;
  if (drag.countItems(&items) != 0) return false;
  // Items and flavours are numbered from 1, in this loop and in every ColorDrag.
  for (int i = 1; i <= items; ++i) {
    int flavors = 0;
    if (drag.countFlavors(i, &flavors) != 0) return false;
    for (int f = 1; f <= flavors; ++f) {
      uint32_t type = 0;
      int size = 0;
      // An error ends the whole scan, even if a good colour would follow; a flavour of the wrong
      // type or size is merely passed over.
      if (drag.flavor(i, f, &type, &size) != 0) return false;
      if (type != kColrTag || size != 6) continue;
      unsigned char b[6];
      if (drag.read(i, f, b, 6) != 0) return false;
      memo_.found = true;
      memo_.color = unpackColor(b);
      if (out) *out = memo_.color;
      return true;
    }
  }
  return false;
}

bool ColorCube::DragEnter(ColorDrag& drag) {
  // Only the yes or no matters here. The colour itself stays in the memo until the drop.
  dropHilite = GetColorFromDrag(drag, nullptr) ? 1 : 0;
  if (dropHilite && onChange) onChange();
  return dropHilite != 0;
}

bool ColorCube::DragLeave(ColorDrag& drag) {
  if (dropHilite) {
    if (onChange) onChange();
    dropHilite = 0;
  }
  return GetColorFromDrag(drag, nullptr);
}

int ColorCube::DragReceive(ColorDrag& drag) {
  RGBColor c;
  if (!GetColorFromDrag(drag, &c)) return kDragNotAccepted;
  color = c;
  dropHilite = 0;
  // Colour and highlight are already final here, so a command handler that reads the well sees the
  // new state.
  if (onChange) onChange();
  if (onCommand) onCommand();
  return 0;
}

// ---- the widget ----

namespace {

// One drag over Qt's data: one item whose flavours are its formats. Qt's colour type is offered
// as our 6-byte colour.
class MimeDrag final : public ColorDrag {
 public:
  // Borrows the data, which must outlive this object. Without data there are no items, so the scan
  // finds nothing.
  MimeDrag(const QMimeData* data, uint64_t id) : data_(data), id_(id) {
    if (data_) formats_ = data_->formats();
  }
  uint64_t id() const override { return id_; }
  int countItems(int* n) override {
    *n = data_ ? 1 : 0;
    return 0;
  }
  int countFlavors(int, int* n) override {
    *n = static_cast<int>(formats_.size());
    return 0;
  }
  // A valid Qt colour is announced with 6 bytes and an invalid one with 0, which the scan skips.
  // Other formats get type 0 and never match.
  int flavor(int, int index, uint32_t* type, int* size) override {
    const QString& f = formats_.at(index - 1);
    if (f == QLatin1String(kColrMimeType)) {
      *type = kColrTag;
      *size = static_cast<int>(data_->data(f).size());
    } else if (f == QLatin1String("application/x-color")) {
      *type = kColrTag;
      *size = data_->colorData().value<QColor>().isValid() ? 6 : 0;
    } else {
      *type = 0;
      *size = 0;
    }
    return 0;
  }
  int read(int, int index, void* buffer, int size) override {
    const QString& f = formats_.at(index - 1);
    if (size != 6) return kDataSizeMismatch;
    if (f == QLatin1String(kColrMimeType)) {
      // The data are fetched anew here, so their size is checked again before six bytes are
      // copied.
      const QByteArray b = data_->data(f);
      if (b.size() != 6) return kDataSizeMismatch;
      std::memcpy(buffer, b.constData(), 6);
      return 0;
    }
    // Reached for Qt's own colour type, the only other format announced as a colour. Full blue
    // becomes 0xFFFF in 16 bits.
    const QRgba64 c = data_->colorData().value<QColor>().rgba64();
    unsigned char out[6];
    packColor(RGBColor{c.red(), c.green(), c.blue()}, out);
    std::memcpy(buffer, out, 6);
    return 0;
  }

 private:
  const QMimeData* data_;
  QStringList formats_;
  uint64_t id_;
};

}  // namespace

ColorCubeView::ColorCubeView(QWidget* parent, uint32_t commandId) : QWidget(parent), commandId_(commandId) {
  setAcceptDrops(true);
  setFocusPolicy(Qt::StrongFocus);
  cube_.onChange = [this] { update(); };
  cube_.onClick = [this](int) { ++clicks_; };
  cube_.onCommand = [this] {
    if (commandSent) commandSent(commandId_);
  };
  setMinimumSize(50, 50);
}

void ColorCubeView::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Rect runs top, left, bottom, right, so the height comes before the width.
  cube_.bounds = Rect{0, 0, height(), width()};
}

void ColorCubeView::paintEvent(QPaintEvent*) {
  QPainter p(this);
  const RGBColor& c = cube_.color;
  p.fillRect(rect(), QColor(QRgba64::fromRgba64(c.red, c.green, c.blue, 0xFFFF)));
  p.setPen(QPen(Qt::black, 1));
  // The half-pixel offset puts the pen on the middle of the outermost pixels: at a width of 60 the
  // line runs from 0.5 to 59.5, colouring columns 0 and 59.
  p.drawRect(QRectF(0.5, 0.5, width() - 1, height() - 1));
}

void ColorCubeView::keyPressEvent(QKeyEvent* e) {
  const QString t = e->text();
  // Keys the well does not handle go on to QWidget, so they can still reach the parent.
  if (!t.isEmpty() && cube_.TextInput(static_cast<char16_t>(t.at(0).unicode())) == 0) return;
  QWidget::keyPressEvent(e);
}

void ColorCubeView::dragEnterEvent(QDragEnterEvent* e) {
  // Counting up before use keeps 0 free for the empty memo and stops one drag from being answered
  // with the colour of the last.
  dragId_ = ++lastDragId_;
  dragData_ = e->mimeData();
  MimeDrag drag(dragData_, dragId_);
  if (cube_.DragEnter(drag)) e->acceptProposedAction();
  else e->ignore();
}

void ColorCubeView::dragLeaveEvent(QDragLeaveEvent*) {
  MimeDrag drag(dragData_, dragId_);
  cube_.DragLeave(drag);
  dragData_ = nullptr;
}

void ColorCubeView::dropEvent(QDropEvent* e) {
  // A drop without a preceding enter (sent straight to the view) is a drag of its own.
  if (e->mimeData() != dragData_) dragId_ = ++lastDragId_;
  MimeDrag drag(e->mimeData(), dragId_);
  dragData_ = nullptr;
  if (cube_.DragReceive(drag) == 0) e->acceptProposedAction();
  else e->ignore();
}

int ColorCubeSetColor(ColorCubeView* view, RGBColor color) {
  if (!view) return -50;
  unsigned char b[6];
  packColor(color, b);
  return view->cube().SetData(kColrTag, 0, 6, b);
}

}  // namespace qv::colorwell
