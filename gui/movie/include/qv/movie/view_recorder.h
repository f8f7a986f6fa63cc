// Recording what a 3D view shows: after each frame the view puts on screen, its framebuffer is
// read back and taken as the next frame of the recording.
#pragma once

#include <QObject>
#include <memory>
#include <string>

#include "qv/movie/capture.h"

class QOpenGLWidget;

namespace qv::movie {

class ViewRecorder : public QObject {
 public:
  ViewRecorder(QOpenGLWidget* view, CaptureHooks hooks, std::string tempRoot);
  ~ViewRecorder() override;
  // Starts a recording (the view is redrawn so the first frame comes at once). 0 or a status.
  int start();
  // No more frames are taken; the frames so far stay until saved or abandoned.
  void pause();
  bool recording() const { return rec_ && !rec_->paused; }
  bool hasFrames() const { return rec_ && rec_->count > 0; }
  int frames() const { return rec_ ? rec_->count : 0; }
  int save(const std::string& name, const std::string& folder);
  void abandon();

 private:
  void frameShown();
  QOpenGLWidget* view_;
  CaptureHooks hooks_;
  std::string tempRoot_;
  std::unique_ptr<CaptureRec> rec_;
};

}  // namespace qv::movie
