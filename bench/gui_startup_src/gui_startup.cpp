// One start of a window up to its first paint, then an immediate exit: "--app" the application's
// main window and palette (preferences read, kinds registered), "--bare" a plain QOpenGLWidget
// window of the same size. bench/gui_startup times both from the outside.
#include <unistd.h>

#include <QApplication>
#include <QOpenGLWidget>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "qv/shell/app.h"
#include "qv/shell/windows.h"

using qv::shell::DoAEOpenApplication;
using qv::shell::InitializeApplication;
using qv::shell::app;

namespace {

// Ends the process at the first paint of the watched widget.
class FirstPaint : public QObject {
 public:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Paint) QTimer::singleShot(0, [] { std::fflush(stdout), ::_exit(0); });
    return false;
  }
};

class BareGL : public QOpenGLWidget {
 protected:
  void paintGL() override { QTimer::singleShot(0, [] { std::fflush(stdout), ::_exit(0); }); }
};

}  // namespace

int main(int argc, char** argv) {
  const bool bare = argc > 1 && std::strcmp(argv[1], "--bare") == 0;
  QApplication qapp(argc, argv);
  FirstPaint watch;
  if (bare) {
    auto* w = new BareGL;
    w->resize(800, 600);
    w->show();
  } else {
    if (InitializeApplication()) return 1;
    QTimer::singleShot(0, [&watch] {
      DoAEOpenApplication();
      app().mainWindow->view()->installEventFilter(&watch);
    });
  }
  return QApplication::exec();
}
