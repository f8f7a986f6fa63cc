/*
 * Paints a strip of smoke frames in memory and plays it in a frameless window that takes no input
 * or focus and closes itself. ShowDeletionPoof builds the strip, moves it into the window and
 * centres that window on the point. The window's timer advances a frame counter, and painting
 * shifts the strip left by that many window widths so that one frame shows.
 */
#include "qv/builder/kit/deletion_poof.h"

#include <QPaintEvent>
#include <QPainter>
#include <QTimer>
#include <cmath>

namespace qv::builder::kit {

namespace {

class PoofWindow final : public QWidget {
 public:
  PoofWindow(QImage image, QWidget* owner)
      : QWidget(owner, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowTransparentForInput |
                             Qt::WindowDoesNotAcceptFocus),
        image_(std::move(image)) {
    setObjectName("DeletionPoof");
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_DeleteOnClose);
    setFixedSize(image_.width() / kPoofFrames, image_.height());
    setProperty("frame", 0);
    auto* timer = new QTimer(this);
    timer->setInterval(kPoofFrameMs);
    connect(timer, &QTimer::timeout, this, [this] {
      // Frame 0 shows until the first tick and frames 1 to 4 follow; the fifth tick, about 335 ms
      // after the start, closes the window. Closing also deletes it, so a caller must not keep the
      // returned pointer past that.
      if (++frame_ >= kPoofFrames) {
        close();
        return;
      }
      setProperty("frame", frame_);
      repaint();
    });
    timer->start();
  }
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    // Each frame replaces the last: the window's pixels are cleared where the strip is placed.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
    p.drawImage(QPoint(-frame_ * width(), 0), image_);
  }

 private:
  QImage image_;
  int frame_ = 0;
};

}  // namespace

QImage DeletionPoofImage() {
  const int s = kPoofFrameSize;
  QImage strip(kPoofFrames * s, s, QImage::Format_ARGB32_Premultiplied);
  strip.fill(Qt::transparent);
  QPainter p(&strip);
  p.setRenderHint(QPainter::Antialiasing);
  // Five puffs round the middle, moving out and growing while they thin away.
  for (int k = 0; k < kPoofFrames; ++k) {
    const double cx = k * s + s / 2.0, cy = s / 2.0;
    // Frame 0 has spread 2.5, radius 4.5 and alpha 235; frame 4 has 10.5, 9.7 and 55. The last
    // puffs can thus reach 20.2 pixels from the centre of a 40-pixel frame, hence the clip.
    const double spread = 2.5 + 2.0 * k, radius = 4.5 + 1.3 * k;
    const int alpha = 235 - 45 * k;
    p.setClipRect(k * s, 0, s, s);  // a frame never reaches into the next
    for (int puff = 0; puff < 5; ++puff) {
      const double a = 2 * M_PI * puff / 5 + 0.3 * k;
      const QPointF c(cx + spread * std::cos(a), cy + spread * std::sin(a));
      QRadialGradient shade(c, radius);
      shade.setColorAt(0, QColor(250, 250, 250, alpha));
      shade.setColorAt(0.7, QColor(215, 215, 220, alpha));
      shade.setColorAt(1, QColor(160, 160, 170, 0));
      p.setPen(Qt::NoPen);
      p.setBrush(shade);
      p.drawEllipse(c, radius, radius);
    }
  }
  p.end();
  return strip;
}

QWidget* ShowDeletionPoof(QPoint globalCentre, QWidget* owner) {
  QImage image = DeletionPoofImage();
  if (image.isNull()) return nullptr;
  auto* w = new PoofWindow(std::move(image), owner);
  w->move(globalCentre - QPoint(w->width() / 2, w->height() / 2));
  w->show();
  return w;
}

}  // namespace qv::builder::kit
