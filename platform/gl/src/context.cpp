/*
 * Hosts the legacy GL drawing in two places: a widget whose GL and input events go to hooks, and
 * an offscreen framebuffer whose picture is grabbed as an image. Both ask makeContextGl for a
 * GlApi and treat null as failure, and both take the default surface format, so
 * prepareGlApplication has to run first. An offscreen capture goes begin, draw, grab, end. The
 * rest turns fonts into one-bit glyphs for glBitmap and measures text.
 */
#include "qv/gl/context.h"

#include <QCoreApplication>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QOffscreenSurface>
#include <QOpenGLContext>
#include <QOpenGLFramebufferObject>
#include <QPainter>
#include <QSurfaceFormat>
#include <QWheelEvent>

namespace qv::gl {

namespace {
// Stays set until it is changed again; while set, both initializeGL and OffscreenGl::begin fail
// without trying for a GlApi.
bool gFailNext = false;
}

void injectContextFailure(bool fail) { gFailNext = fail; }
bool contextFailureInjected() { return gFailNext; }

// Call before the application object is constructed, since Qt reads the sharing attribute at that
// point. Sharing lets an offscreen context use the lists and textures of the views.
void prepareGlApplication() {
  QSurfaceFormat f;
  f.setRenderableType(QSurfaceFormat::OpenGL);
  f.setProfile(QSurfaceFormat::CompatibilityProfile);
  f.setVersion(2, 1);
  f.setDepthBufferSize(24);
  f.setSwapInterval(1);
  QSurfaceFormat::setDefaultFormat(f);
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

GlViewWidget::GlViewWidget(QWidget* parent) : QOpenGLWidget(parent) {
  setFocusPolicy(Qt::StrongFocus);
  setMouseTracking(false);
}

GlViewWidget::~GlViewWidget() {
  if (api_) makeCurrent();
  api_.reset();
}

// Null until initializeGL has succeeded, so callers must check the result before drawing outside
// paintGL.
GlApi* GlViewWidget::makeCurrentGl() {
  if (!api_) return nullptr;
  makeCurrent();
  return api_.get();
}

void GlViewWidget::initializeGL() {
  if (!gFailNext) api_ = makeContextGl(context());
  if (!api_) {
    failed_ = true;
    if (hooks.contextFailed) hooks.contextFailed();
    return;
  }
  if (hooks.initialize) hooks.initialize(*api_);
}

void GlViewWidget::paintGL() {
  if (!api_) {
    // A blank view: whatever the context is, nothing of ours is drawn.
    return;
  }
  if (hooks.paint) hooks.paint(*api_);
  // The scene clears with alpha 0; on screen the view is opaque, so the window never shows
  // through it when Qt composes the widget.
  api_->ColorMask(false, false, false, true);
  api_->ClearColor(0, 0, 0, 1);
  api_->Clear(GL_COLOR_BUFFER_BIT);
  // Put the mask back, or the next frame's clear and drawing would reach alpha alone.
  api_->ColorMask(true, true, true, true);
}

void GlViewWidget::resizeGL(int w, int h) {
  if (hooks.resize) hooks.resize(w, h);
}

void GlViewWidget::mousePressEvent(QMouseEvent* e) {
  if (hooks.mousePress) hooks.mousePress(e);
}
void GlViewWidget::mouseMoveEvent(QMouseEvent* e) {
  if (hooks.mouseMove) hooks.mouseMove(e);
}
void GlViewWidget::mouseReleaseEvent(QMouseEvent* e) {
  if (hooks.mouseRelease) hooks.mouseRelease(e);
}
void GlViewWidget::wheelEvent(QWheelEvent* e) {
  const int n = wheelNotches(e->angleDelta().y(), wheelRest_);
  if (n && hooks.wheel) hooks.wheel(n);
  e->accept();
}
// An ignored key event travels on to the parent widget; without a hook the view must not swallow
// it.
void GlViewWidget::keyPressEvent(QKeyEvent* e) {
  if (hooks.key) hooks.key(e, true);
  else
    e->ignore();
}
void GlViewWidget::keyReleaseEvent(QKeyEvent* e) {
  if (hooks.key) hooks.key(e, false);
  else
    e->ignore();
}

// Qt reports 120 per wheel step, and fine-grained devices send less. The remainder carries over in
// rest: deltas 50, 50, 50 give 0, 0, then 150 / 120 = 1 with 30 left. Division truncates toward
// zero, so -130 gives -1 and leaves -10.
int wheelNotches(int angleDelta, int& rest) {
  rest += angleDelta;
  const int n = rest / 120;
  rest -= n * 120;
  return n;
}

OffscreenGl::OffscreenGl() = default;
OffscreenGl::~OffscreenGl() { end(); }

bool OffscreenGl::begin(int width, int height) {
  end();
  if (gFailNext || width < 1 || height < 1) return false;
  surface_ = std::make_unique<QOffscreenSurface>();
  surface_->setFormat(QSurfaceFormat::defaultFormat());
  surface_->create();
  context_ = std::make_unique<QOpenGLContext>();
  context_->setFormat(QSurfaceFormat::defaultFormat());
  // Sharing is fixed when the context is created, so it must be set before create().
  if (QOpenGLContext* share = QOpenGLContext::globalShareContext()) context_->setShareContext(share);
  if (!context_->create() || !context_->makeCurrent(surface_.get())) {
    end();
    return false;
  }
  QOpenGLFramebufferObjectFormat ff;
  ff.setAttachment(QOpenGLFramebufferObject::Depth);
  fbo_ = std::make_unique<QOpenGLFramebufferObject>(width, height, ff);
  if (!fbo_->isValid() || !fbo_->bind()) {
    end();
    return false;
  }
  api_ = makeContextGl(context_.get());
  if (!api_) {
    end();
    return false;
  }
  return true;
}

QImage OffscreenGl::grab() {
  if (!fbo_) return {};
  QImage img = fbo_->toImage(true);  // top row first
  // The scene clears with alpha 0: take the colour channels as they are, not over black.
  if (img.format() == QImage::Format_ARGB32_Premultiplied || img.format() == QImage::Format_ARGB32) {
    img.reinterpretAsFormat(QImage::Format_RGB32);
    return img;
  }
  if (img.format() == QImage::Format_RGBA8888_Premultiplied || img.format() == QImage::Format_RGBA8888)
    img.reinterpretAsFormat(QImage::Format_RGBX8888);
  return img.convertToFormat(QImage::Format_RGB32);
}

// Copes with a half-built state, as begin calls it on failure. The framebuffer needs its context
// current to be deleted, and the context goes before the surface it was current on.
void OffscreenGl::end() {
  if (context_ && surface_) context_->makeCurrent(surface_.get());
  api_.reset();
  if (fbo_) fbo_->release();
  fbo_.reset();
  if (context_) context_->doneCurrent();
  context_.reset();
  surface_.reset();
}

namespace {
QFont makeFont(const std::string& family, int pixelSize, bool bold) {
  QFont f(QString::fromStdString(family));
  f.setPixelSize(pixelSize > 0 ? pixelSize : 12);
  f.setBold(bold);
  f.setStyleStrategy(QFont::NoAntialias);
  return f;
}
}  // namespace

std::vector<GlyphBitmap> makeGlyphBitmaps(const std::string& family, int pixelSize, bool bold) {
  std::vector<GlyphBitmap> out(256);
  // Glyphs need the platform's fonts, which only a GUI application has.
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return out;
  const QFont font = makeFont(family, pixelSize, bold);
  const QFontMetrics fm(font);
  const int h = fm.height(), descent = fm.descent();
  for (int c = 0; c < 256; ++c) {
    GlyphBitmap& g = out[size_t(c)];
    const QChar ch = QChar::fromLatin1(char(c));
    g.advance = float(fm.horizontalAdvance(ch));
    if (c < 32 || (c >= 127 && c < 160)) {
      g.advance = 0;
      continue;
    }
    // A zero-width QImage is null and could not be painted on.
    const int w = std::max(1, fm.horizontalAdvance(ch));
    QImage img(w, h, QImage::Format_ARGB32);
    img.fill(Qt::transparent);
    {
      QPainter p(&img);
      p.setFont(font);
      p.setPen(Qt::white);
      p.drawText(0, h - descent, QString(ch));
    }
    g.width = w;
    g.height = h;
    g.xorig = 0;
    g.yorig = float(descent);
    const int rowBytes = (w + 7) / 8;
    g.bits.assign(size_t(rowBytes * h), 0);
    // glBitmap wants the bottom row first and the leftmost pixel in the high bit. With w = 10 and
    // h = 10 a row takes 2 bytes, so pixel (9, 0) lands in byte 9 * 2 + 1 = 19 under mask 0x40.
    // Rows are padded to bytes only, which calls for an unpack alignment of 1.
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (qAlpha(img.pixel(x, y)) > 127) g.bits[size_t((h - 1 - y) * rowBytes + x / 8)] |= static_cast<unsigned char>(0x80 >> (x % 8));
  }
  return out;
}

int textWidth(const std::string& family, int pixelSize, bool bold, const std::string& latin1) {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return pixelSize * int(latin1.size());
  const QFontMetrics fm(makeFont(family, pixelSize, bold));
  return fm.horizontalAdvance(QString::fromLatin1(latin1.data(), qsizetype(latin1.size())));
}

}  // namespace qv::gl
