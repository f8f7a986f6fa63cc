// The puff of smoke after a deletion: its five frames, and the window that shows them in turn
// where the click was and then goes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPointer>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "qv/builder/kit/deletion_poof.h"

using namespace qv::builder::kit;

namespace {

// The densest smoke of frame k of the strip.
int opacity(const QImage& strip, int k) {
  int most = 0;
  for (int y = 0; y < kPoofFrameSize; ++y)
    for (int x = k * kPoofFrameSize; x < (k + 1) * kPoofFrameSize; ++x) most = std::max(most, qAlpha(strip.pixel(x, y)));
  return most;
}

TEST(DeletionPoof, FiveFramesOfSmokeThatThinsAway) {
  const QImage strip = DeletionPoofImage();
  ASSERT_EQ(strip.size(), QSize(kPoofFrames * kPoofFrameSize, kPoofFrameSize));
  EXPECT_EQ(strip, DeletionPoofImage());  // drawn the same every time
  if (const char* dir = std::getenv("QV_KIT_SHOTS")) strip.save(QString("%1/deletion-poof.png").arg(dir));
  int last = -1;
  for (int k = 0; k < kPoofFrames; ++k) {
    const int o = opacity(strip, k);
    EXPECT_GT(o, 0) << k;
    if (last >= 0) {
      EXPECT_LT(o, last) << k;
    }
    last = o;
    // Nothing reaches the frame's corners: the frames do not run into each other.
    EXPECT_EQ(qAlpha(strip.pixel(k * kPoofFrameSize, 0)), 0) << k;
    EXPECT_EQ(qAlpha(strip.pixel((k + 1) * kPoofFrameSize - 1, kPoofFrameSize - 1)), 0) << k;
  }
  // The smoke spreads: the last frame reaches farther from the middle than the first.
  auto reach = [&](int k) {
    int far = 0;
    for (int x = 0; x < kPoofFrameSize; ++x)
      if (qAlpha(strip.pixel(k * kPoofFrameSize + x, kPoofFrameSize / 2)) > 0) far = std::max(far, std::abs(x - kPoofFrameSize / 2));
    return far;
  };
  EXPECT_GT(reach(kPoofFrames - 1), reach(0));
}

TEST(DeletionPoof, TheWindowStandsOnThePointStepsThroughTheFramesAndGoes) {
  const QPoint at(300, 200);
  QPointer<QWidget> w = ShowDeletionPoof(at);
  ASSERT_FALSE(w.isNull());
  EXPECT_EQ(w->objectName(), "DeletionPoof");
  EXPECT_TRUE(w->isVisible());
  EXPECT_EQ(w->size(), QSize(kPoofFrameSize, kPoofFrameSize));
  EXPECT_EQ(w->pos(), at - QPoint(kPoofFrameSize / 2, kPoofFrameSize / 2));
  EXPECT_EQ(w->property("frame").toInt(), 0);
  std::vector<int> seen{0};
  QElapsedTimer clock;
  clock.start();
  while (w && clock.elapsed() < 5000) {
    QApplication::processEvents(QEventLoop::AllEvents, 10);
    if (w && w->property("frame").toInt() != seen.back()) seen.push_back(w->property("frame").toInt());
  }
  EXPECT_TRUE(w.isNull()) << "still shown after 5 s";
  EXPECT_GE(clock.elapsed(), (kPoofFrames - 1) * kPoofFrameMs);
  EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4}));
}

}  // namespace
