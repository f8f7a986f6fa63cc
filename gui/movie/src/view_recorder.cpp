// The view's frames into the recording.
#include "qv/movie/view_recorder.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions>
#include <QOpenGLWidget>

namespace qv::movie {

ViewRecorder::ViewRecorder(QOpenGLWidget* view, CaptureHooks hooks, std::string tempRoot)
    : QObject(view), view_(view), hooks_(std::move(hooks)), tempRoot_(std::move(tempRoot)) {
  connect(view_, &QOpenGLWidget::frameSwapped, this, [this] { frameShown(); });
}

ViewRecorder::~ViewRecorder() { AbortQTCapture(rec_); }

int ViewRecorder::start() {
  const int status = StartQTCapture(rec_, hooks_, tempRoot_);
  if (status == 0) view_->update();
  return status;
}

void ViewRecorder::pause() {
  if (rec_) rec_->paused = 1;
  if (hooks_.indicator) hooks_.indicator(false);
}

int ViewRecorder::save(const std::string& name, const std::string& folder) {
  return EndQTCaptureToMovie(name, folder, rec_);
}

void ViewRecorder::abandon() { AbortQTCapture(rec_); }

void ViewRecorder::frameShown() {
  if (!recording()) return;
  // A multisampled framebuffer must be resolved before it can be read: the widget does that.
  if (view_->format().samples() > 1) {
    CaptureFrame(rec_, view_->grabFramebuffer());
    return;
  }
  // The frame just shown is still in the view's framebuffer. Reading it there as it lies (last
  // row first, bytes in OpenGL's order) spares drawing it again and converting it; the
  // compressor takes the rows in either order.
  const qreal dpr = view_->devicePixelRatioF();
  const int w = qRound(view_->width() * dpr), h = qRound(view_->height() * dpr);
  view_->makeCurrent();
  QOpenGLContext* context = QOpenGLContext::currentContext();
  if (!context) return;
  QOpenGLFunctions* gl = context->functions();
  CaptureFramePixels(rec_, w, h, PixelOrder::RGBX, true, [&](unsigned char* dst, long /*rows of w pixels*/) {
    while (gl->glGetError() != GL_NO_ERROR) {
    }
    gl->glPixelStorei(GL_PACK_ALIGNMENT, 4);
    gl->glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, dst);
    return gl->glGetError() == GL_NO_ERROR;
  });
  view_->doneCurrent();
}

}  // namespace qv::movie
