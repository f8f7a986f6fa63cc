// The colour well: a small view that shows one colour in a framed square and takes a colour
// dropped on it, announcing the change as a command. ColorCube holds its data operations and the
// drag scan without Qt; ColorCubeView is the widget.
#pragma once

#include <QWidget>
#include <cstdint>
#include <functional>

class QMimeData;

namespace qv::colorwell {

struct RGBColor {
  uint16_t red = 0, green = 0, blue = 0;
  bool operator==(const RGBColor&) const = default;
};

constexpr uint32_t fourCC(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
         uint32_t(uint8_t(s[3]));
}
inline constexpr uint32_t kColrTag = fourCC("colr");
inline constexpr uint32_t kKindTag = fourCC("kind");
inline constexpr uint32_t kCubeKind = fourCC("cCub");
inline constexpr int kDataSizeMismatch = -30591;
inline constexpr int kEventNotHandled = -9874;
inline constexpr int kInvalidPartCode = -30588;
inline constexpr int kDragNotAccepted = -1857;
inline constexpr int kButtonPart = 10, kImageWellPart = 26, kStructurePart = -1, kContentPart = -2;

struct Rect {
  int top = 0, left = 0, bottom = 0, right = 0;
};

// A drag as the well scans it: items, each with typed flavours. Statuses: 0 or an error.
class ColorDrag {
 public:
  virtual ~ColorDrag() = default;
  virtual uint64_t id() const = 0;  // one value per drag, never reused for the same well
  virtual int countItems(int* n) = 0;
  virtual int countFlavors(int item, int* n) = 0;
  virtual int flavor(int item, int index, uint32_t* type, int* size) = 0;
  virtual int read(int item, int index, void* buffer, int size) = 0;
};

// The colour-well record and its data operations.
class ColorCube {
 public:
  RGBColor color;  // black until set
  int32_t dropHilite = 0;
  Rect bounds;

  int GetData(uint32_t tag, int part, int size, int* outSize, void* buffer) const;
  // Stores the colour (redraw through onChange); no data changes nothing.
  int SetData(uint32_t tag, int part, int size, const void* data);
  int GetRegion(int part, Rect* region) const;
  int GetSizeConstraints(int* minWidth, int* minHeight) const;
  // A space simulates a click on the button part; 0, else -9874.
  int TextInput(char16_t firstUnit);
  bool DragEnter(ColorDrag& drag);
  bool DragLeave(ColorDrag& drag);
  int DragReceive(ColorDrag& drag);

  std::function<void()> onChange;      // redraw
  std::function<void(int)> onClick;    // a simulated click on a part
  std::function<void()> onCommand;     // the colour-changed command

  // The colour of a drag: the first 'colr' flavour of 6 bytes, remembered for the last drag asked.
  bool GetColorFromDrag(ColorDrag& drag, RGBColor* out);

 private:
  struct DragMemo {
    uint64_t id = 0;
    bool found = false;
    RGBColor color;
  } memo_;
};

// The MIME type of our 6-byte colour (three big-endian 16-bit channels); Qt's own
// "application/x-color" is taken as well.
inline constexpr const char* kColrMimeType = "application/x-quorvel-colr";

class ColorCubeView : public QWidget {
 public:
  explicit ColorCubeView(QWidget* parent = nullptr, uint32_t commandId = 0);
  ColorCube& cube() { return cube_; }
  uint32_t commandId() const { return commandId_; }
  void setCommandId(uint32_t id) { commandId_ = id; }
  int clicks() const { return clicks_; }
  QSize minimumSizeHint() const override { return QSize(50, 50); }
  // Where the well's command goes when a colour is dropped on it (the owner's handler); unset: nowhere.
  std::function<void(uint32_t command)> commandSent;

 protected:
  void paintEvent(QPaintEvent*) override;
  void keyPressEvent(QKeyEvent*) override;
  void dragEnterEvent(QDragEnterEvent*) override;
  void dragLeaveEvent(QDragLeaveEvent*) override;
  void dropEvent(QDropEvent*) override;
  void resizeEvent(QResizeEvent*) override;

 private:
  ColorCube cube_;
  uint32_t commandId_;
  int clicks_ = 0;
  uint64_t dragId_ = 0;
  uint64_t lastDragId_ = 0;  // the drags this well has seen
  const QMimeData* dragData_ = nullptr;
};

// Sets the colour through the view's data; the data status.
int ColorCubeSetColor(ColorCubeView* view, RGBColor color);

}  // namespace qv::colorwell
