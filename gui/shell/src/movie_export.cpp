// Movie recording of the main view: the 'MooV' command's two steps and the recorder's hooks.
#include <QFileDialog>
#include <QApplication>
#include <QFileInfo>
#include <QTimer>

#include "qv/shell/app.h"
#include "qv/shell/windows.h"
#include "qv/movie/view_recorder.h"
#include "qv/posix/posix.h"
#include "qv/qtgui/alerts.h"

using qv::molecule::fourCC;
using qv::molecule::kErrNotHandled;
using qv::qtgui::NewCenteredAlert;
using qv::qtgui::kCautionAlert;
using qv::qtgui::kStopAlert;
using qv::viewer::ViewerWidget;

namespace qv::shell {


// The recorder comes from plain new, so whoever calls this takes charge of deleting it. Both hooks
// look things up when they run and hold no window pointer of their own.
movie::ViewRecorder* makeViewRecorder(ViewerWidget* view) {
  movie::CaptureHooks hooks;
  hooks.alert = [](const std::string& message, const std::string& explanation) {
    NewCenteredAlert(kCautionAlert, message, explanation);
  };
  hooks.indicator = [](bool on) {
    // A recorder can report a change when no main window exists, and then there is no status bar
    // or title to update.
    if (!app().mainWindow) return;
    app().mainWindow->statusBarWidget()->setCaptureIndicator(on);
    app().mainWindow->updateTitle();
  };
  std::string root;
  // Frames go under the user's runtime directory, with /tmp as the fallback when none can be had.
  if (qv::posix::runtimeDirectory(root) != 0) root = "/tmp";
  return new movie::ViewRecorder(view, std::move(hooks), root);
}

// One command serves both steps. When nothing is recording it starts and ignores the path;
// otherwise it pauses and saves, either straight to the path or through the export dialog.
int ToggleMovieRecording(const QString& path) {
  MainWindow* w = app().mainWindow;
  if (!w || !w->recorder()) return kErrNotHandled;
  movie::ViewRecorder* r = w->recorder();
  if (!r->recording()) {
    const int st = r->start();
    if (st != 0)
      NewCenteredAlert(kStopAlert, "The QuickTime recording could not be started.",
                       "Error " + std::to_string(st) + " while preparing its frames.");
    w->updateTitle();
    return st;
  }
  r->pause();
  w->updateTitle();
  // Where it goes is asked by the export dialog; a cancel there drops the frames.
  if (path.isEmpty()) return ExportCommand(fourCC("MooV"));
  const QFileInfo info(path);
  // A path of "/home/u/spin.mov" is split into the name "spin.mov" and the folder "/home/u".
  return r->save(info.fileName().toStdString(), info.absolutePath().toStdString());
}

void MovieHasNothingLeftToRecord() {
  MainWindow* w = app().mainWindow;
  if (!w || !w->recorder() || !w->recorder()->recording()) return;
  const int answer = NewCenteredAlert(kCautionAlert, "There is nothing left to record in your QuickTime Movie.",
                                      "Would you like to save it now?", "Save", "Don't Save");
  // The recorder is still recording here, so the toggle takes its second branch: pause, then the
  // export dialog.
  if (answer == 1) ToggleMovieRecording();
  else w->recorder()->abandon();
  w->statusBarWidget()->setCaptureIndicator(false);
  w->updateTitle();
}

void MovieViewResized() {
  MainWindow* w = app().mainWindow;
  if (!w) return;
  // Frames of another size cannot go into the same movie: the recording is dropped, and the user
  // is told once, when the resizing has stopped.
  MainWindow::ResizeWatch& watch = w->movieResize;
  if (w->recorder() && w->recorder()->recording()) {
    w->recorder()->abandon();
    w->statusBarWidget()->setCaptureIndicator(false);
    w->updateTitle();
    // The flag outlives the recording. Later resize events of the same drag find nothing
    // recording, yet must still push the alert back.
    watch.discarded = true;
  }
  if (!watch.discarded) return;
  if (!watch.settle) {
    watch.settle = new QTimer(w);
    watch.settle->setSingleShot(true);
    watch.settle->setInterval(300);
    QObject::connect(watch.settle, &QTimer::timeout, w, [w] {
      // Cleared before the alert opens, so a resize arriving while it is up does not start the
      // timer for a second one.
      w->movieResize.discarded = false;
      NewCenteredAlert(kCautionAlert, "Your QuickTime Movie recording in progress was discarded.",
                       "The window must remain the same size while recording a movie.");
    });
  }
  // Starting a running timer restarts it. With resize events every 50 ms the alert waits until 300
  // ms after the last of them.
  watch.settle->start();
}

}  // namespace qv::shell
