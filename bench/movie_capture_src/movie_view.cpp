// Frames per second of an 800 x 600 OpenGL view of a turning molecule shown on screen, with and
// without its recorder taking every frame shown (run on an X server: bench/movie_capture).
#include <QApplication>
#include <QElapsedTimer>
#include <QOpenGLWidget>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "qv/movie/view_recorder.h"

namespace {

class Balls : public QOpenGLWidget {
 public:
  int step = 0;
  int draws = 0;  // paintGL calls

 protected:
  void paintGL() override {
    ++draws;
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 66, 66));
    p.setRenderHint(QPainter::Antialiasing);
    for (int k = 0; k < 60; ++k) {
      const double t = step * 0.05 + k * 0.37;
      const double x = 400 + 220 * std::cos(t) * std::sin(k * 0.7), y = 300 + 200 * std::sin(t + k);
      p.setBrush(QColor(50 + (k * 37) % 200, 100, 255 - (k * 23) % 200));
      p.drawEllipse(QPointF(x, y), 14, 14);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const std::string tmp = argc > 1 ? argv[1] : "/tmp";
  constexpr int kFrames = 300;
  Balls view;
  view.resize(800, 600);
  view.show();
  for (int i = 0; i < 20; ++i) {
    view.repaint();
    app.processEvents();
  }
  auto fps = [&](qv::movie::ViewRecorder* rec) {
    if (rec) rec->start();
    view.draws = 0;
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kFrames; ++i) {
      view.step = i;
      view.repaint();
      app.processEvents();
    }
    const double f = kFrames / (t.nsecsElapsed() / 1e9);
    std::printf("%s: %d frames shown, %d drawn, %.1f fps\n", rec ? "recording" : "plain", kFrames, view.draws, f);
    return f;
  };
  // Rounds taken in turn, the median of each kind: the machine's load changes from one to the next.
  std::vector<double> plains, recordings;
  qv::movie::ViewRecorder rec(&view, {}, tmp);
  int frames = 0;
  for (int round = 0; round < 3; ++round) {
    plains.push_back(fps(nullptr));
    recordings.push_back(fps(&rec));
    frames = rec.frames();
    rec.abandon();
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double plain = median(plains), recording = median(recordings);
  std::printf("three rounds each, medians:\n");
  std::printf("view shown %.1f fps\nview recorded %.1f fps (%d frames taken)\nratio %.3f (goal >= 0.8)\n", plain,
              recording, frames, recording / plain);
  return 0;
}
