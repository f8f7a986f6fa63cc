// OpenGL contexts of the application on Qt: the default surface format (compatibility profile,
// contexts that share lists), one QOpenGLWidget per view, off-screen contexts for captures, and
// bitmap fonts made from the platform's glyphs.
#pragma once

#include <QImage>
#include <QOpenGLWidget>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "qv/gl/gl_api.h"

class QOffscreenSurface;
class QOpenGLContext;
class QOpenGLFramebufferObject;

namespace qv::gl {

// Call before the application object: compatibility profile, depth buffer, and contexts that
// share display lists with the global share context.
void prepareGlApplication();

// Tests make the next context creation fail (a view then stays blank).
void injectContextFailure(bool fail);
bool contextFailureInjected();

// What a view hands on; each hook may be empty.
struct GlViewHooks {
  std::function<void(GlApi&)> initialize;  // once, context current
  std::function<void(GlApi&)> paint;       // context current; Qt swaps afterwards
  std::function<void(int, int)> resize;    // device pixels
  std::function<void()> contextFailed;     // no usable context: the view stays blank
  std::function<void(QMouseEvent*)> mousePress, mouseMove, mouseRelease;
  std::function<void(int notches)> wheel;  // vertical notches, up positive
  std::function<void(QKeyEvent*, bool down)> key;
};

class GlViewWidget : public QOpenGLWidget {
 public:
  explicit GlViewWidget(QWidget* parent = nullptr);
  ~GlViewWidget() override;
  GlViewHooks hooks;
  // The view's functions with its context current (null without a usable context). For work
  // outside paintGL, such as picking.
  GlApi* makeCurrentGl();
  GlApi* api() const { return api_.get(); }
  bool failed() const { return failed_; }

 protected:
  void initializeGL() override;
  void paintGL() override;
  void resizeGL(int w, int h) override;
  void mousePressEvent(QMouseEvent* e) override;
  void mouseMoveEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void wheelEvent(QWheelEvent* e) override;
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;

 private:
  std::unique_ptr<GlApi> api_;
  bool failed_ = false;
  int wheelRest_ = 0;
};

// Qt's wheel deltas come in eighths of a degree, 120 a notch; partial steps accumulate in rest.
int wheelNotches(int angleDelta, int& rest);

// A context on an off-screen surface that shares lists with the views, drawing into a frame
// buffer object of the given size.
class OffscreenGl {
 public:
  OffscreenGl();
  ~OffscreenGl();
  // False when no context or frame buffer could be made.
  bool begin(int width, int height);
  GlApi* api() const { return api_.get(); }
  // The frame buffer's pixels (top row first).
  QImage grab();
  void end();

 private:
  std::unique_ptr<QOffscreenSurface> surface_;
  std::unique_ptr<QOpenGLContext> context_;
  std::unique_ptr<QOpenGLFramebufferObject> fbo_;
  std::unique_ptr<GlApi> api_;
};

// One glyph of a bitmap font: rows bottom first, each row padded to whole bytes, MSB leftmost.
struct GlyphBitmap {
  int width = 0, height = 0;
  float xorig = 0, yorig = 0, advance = 0;
  std::vector<unsigned char> bits;
};
// The 256 Latin-1 glyphs of a font as glBitmap data; advance widths from QFontMetrics.
std::vector<GlyphBitmap> makeGlyphBitmaps(const std::string& family, int pixelSize, bool bold);
// Width of a Latin-1 text in pixels in that font.
int textWidth(const std::string& family, int pixelSize, bool bold, const std::string& latin1);

}  // namespace qv::gl
