// Frames per second of drawing an 800 x 600 view of a turning molecule with and without
// recording each frame, and the memory 2,000 recorded frames add (resident set, /proc).
#include <QGuiApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "qv/movie/capture.h"

namespace {

void drawFrame(QImage& img, int i) {
  img.fill(QColor(0, 66, 66));
  QPainter p(&img);
  p.setRenderHint(QPainter::Antialiasing);
  for (int k = 0; k < 60; ++k) {
    const double t = i * 0.05 + k * 0.37;
    const double x = 400 + 220 * std::cos(t) * std::sin(k * 0.7), y = 300 + 200 * std::sin(t + k);
    p.setBrush(QColor(50 + (k * 37) % 200, 100, 255 - (k * 23) % 200));
    p.drawEllipse(QPointF(x, y), 14, 14);
  }
}

long residentKb() {
  std::ifstream f("/proc/self/statm");
  long pages = 0, resident = 0;
  f >> pages >> resident;
  return resident * 4;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  const std::string tmp = argc > 1 ? argv[1] : "/tmp";
  constexpr int kFrames = 300;
  QImage img(800, 600, QImage::Format_RGB32);
  auto fps = [&](bool record) {
    std::unique_ptr<qv::movie::CaptureRec> rec;
    if (record) qv::movie::StartQTCapture(rec, {}, tmp);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < kFrames; ++i) {
      drawFrame(img, i);
      if (record) qv::movie::CaptureFrame(rec, img);
    }
    if (record) qv::movie::FlushQTCapture(rec);  // every frame in the spool
    const double f = kFrames / (t.nsecsElapsed() / 1e9);
    qv::movie::AbortQTCapture(rec);
    return f;
  };
  // Rounds taken in turn, the median of each kind: the machine's load changes from one to the next.
  std::vector<double> plains, recordings;
  for (int round = 0; round < 5; ++round) {
    plains.push_back(fps(false));
    recordings.push_back(fps(true));
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  const double plain = median(plains), recording = median(recordings);
  std::printf("five rounds each, medians:\n");
  std::printf("drawing %.1f fps\nrecording %.1f fps\nratio %.3f (goal >= 0.8)\n", plain, recording, recording / plain);
  // A view shown at the display's 60 frames a second pays the recording cost on top of each frame.
  const double cost = 1.0 / recording - 1.0 / plain;
  std::printf("recording cost %.2f ms a frame; at 60 fps the view keeps %.3f of its rate\n", cost * 1e3,
              (1.0 / (1.0 / 60 + cost)) / 60);

  std::unique_ptr<qv::movie::CaptureRec> rec;
  qv::movie::StartQTCapture(rec, {}, tmp);
  drawFrame(img, 0);
  qv::movie::CaptureFrame(rec, img);
  const long before = residentKb();
  for (int i = 1; i < 2000; ++i) {
    drawFrame(img, i);
    qv::movie::CaptureFrame(rec, img);
  }
  qv::movie::FlushQTCapture(rec);
  const long after = residentKb();
  std::printf("2000 frames: resident +%.1f MB (goal < 50 MB), spool %.1f MB\n", (after - before) / 1024.0,
              rec->spoolSize / 1048576.0);
  qv::movie::AbortQTCapture(rec);
  return 0;
}
