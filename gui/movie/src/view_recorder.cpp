// The view's frames into the recording.
#include "qv/movie/view_recorder.h"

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
  // The frame just shown, read back from the view's framebuffer (top row first).
  CaptureFrame(rec_, view_->grabFramebuffer());
}

}  // namespace qv::movie
