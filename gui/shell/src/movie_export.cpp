// Movie recording of the main view: the 'MooV' command's two steps and the recorder's hooks.
#include <QFileDialog>
#include <QFileInfo>

#include "qv/fe/app.h"
#include "qv/fe/windows.h"
#include "qv/movie/view_recorder.h"
#include "qv/posix/posix.h"
#include "qv/qtgui/alerts.h"

namespace qv::inline fe {


movie::ViewRecorder* makeViewRecorder(ViewerWidget* view) {
  movie::CaptureHooks hooks;
  hooks.alert = [](const std::string& message, const std::string& explanation) {
    NewCenteredAlert(kCautionAlert, message, explanation);
  };
  hooks.indicator = [](bool on) {
    if (!app().mainWindow) return;
    app().mainWindow->statusBarWidget()->setCaptureIndicator(on);
    app().mainWindow->updateTitle();
  };
  std::string root;
  if (qv::posix::runtimeDirectory(root) != 0) root = "/tmp";
  return new movie::ViewRecorder(view, std::move(hooks), root);
}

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
  return r->save(info.fileName().toStdString(), info.absolutePath().toStdString());
}

void MovieHasNothingLeftToRecord() {
  MainWindow* w = app().mainWindow;
  if (!w || !w->recorder() || !w->recorder()->recording()) return;
  const int answer = NewCenteredAlert(kCautionAlert, "There is nothing left to record in your QuickTime Movie.",
                                      "Would you like to save it now?", "Save", "Don't Save");
  if (answer == 1) ToggleMovieRecording();
  else w->recorder()->abandon();
  w->statusBarWidget()->setCaptureIndicator(false);
  w->updateTitle();
}

}  // namespace qv::inline fe
