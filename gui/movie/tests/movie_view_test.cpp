// Recording a real 3D view: a turning molecule becomes a movie of its frames; a resize discards.
#include <gtest/gtest.h>

#include <QApplication>
#include <cmath>

#include "qv/movie/view_recorder.h"
#include "qv/testing/temp_dir.h"
#include "qv/viewer/widget.h"
#include "viewer_fixture.h"

using qv::viewer::ViewedMolecule;
using qv::viewer::initScale;
using qv::viewer::kStyleBallSpoke;
using qv::viewer::setNearAndFar;

namespace qv::movie {
namespace {

// A shown widget with one benzene molecule, ready to be turned and recorded.
struct Scene {
  Scene() : mol(viewertest::loadFixture("benzene", kStyleBallSpoke)) {
    w.resize(240, 180);
    w.show();
    QApplication::processEvents();
    mv = viewer::addMoleculeView(w.view(), mol.molecule);
    // Dividing by the molecule's diameter makes the scale follow the size of the fixture.
    w.view()->globalScale = 0.9f * initScale / (2 * mv->state.radius);
    setNearAndFar(nullptr, w.view());
  }
  // One step of the turn about y, drawn and shown.
  void turn() {
    const float a = 0.1f;
    // A rotation by a radians about y. It is multiplied into the view's current rotation, so the
    // steps add up: ten calls turn the molecule by one radian.
    const float d[16] = {std::cos(a), 0, -std::sin(a), 0, 0, 1, 0, 0, std::sin(a), 0, std::cos(a), 0, 0, 0, 0, 1};
    gl::multMatrix(d, mv->state.rotation, mv->state.rotation);
    // repaint draws at once; handling the events then gives the frame's swap a chance to be
    // signalled, and that signal is what the recorder takes frames on.
    w.repaint();
    QApplication::processEvents();
  }
  // Declared before the widget so that it is destroyed after it: the widget's view shows this
  // molecule.
  viewertest::Loaded mol;
  viewer::ViewerWidget w;
  ViewedMolecule* mv = nullptr;
};

TEST(MovieView, FiftyFramesOfATurningMolecule) {
  qvtest::TempDir tmp;
  Scene s;
  std::vector<bool> indicator;
  CaptureHooks hooks;
  hooks.indicator = [&](bool on) { indicator.push_back(on); };
  // The recorder makes itself a child of the widget. Being declared after the scene, it is
  // destroyed first and leaves its parent; the other way round, the widget would delete an object
  // on the stack. The indicator list must outlive it too, as the hook refers to it.
  ViewRecorder rec(&s.w, hooks, tmp.path().string());
  ASSERT_EQ(rec.start(), 0);
  QApplication::processEvents();
  while (rec.frames() < 50) s.turn();
  rec.pause();
  s.turn();  // paused: not taken
  EXPECT_EQ(rec.frames(), 50);
  ASSERT_EQ(rec.save("turn.mov", tmp.path().string()), 0);
  MovieInfo info;
  ASSERT_EQ(readMovie(tmp / "turn.mov", &info), 0);
  ASSERT_EQ(info.samples.size(), 50u);
  // Taken from the framebuffer because the movie is measured in device pixels, which differ from
  // 240 by 180 on a scaled display.
  const QSize px = s.w.grabFramebuffer().size();
  EXPECT_EQ(info.width, px.width());
  EXPECT_EQ(info.height, px.height());
  const std::string file = qvtest::readFile(tmp.path() / "turn.mov");
  QImage first, last;
  ASSERT_TRUE(first.loadFromData(reinterpret_cast<const uchar*>(file.data() + info.samples[0].offset),
                                 int(info.samples[0].size), "JPEG"));
  ASSERT_TRUE(last.loadFromData(reinterpret_cast<const uchar*>(file.data() + info.samples[49].offset),
                                int(info.samples[49].size), "JPEG"));
  EXPECT_EQ(first.size(), px);
  EXPECT_NE(first, last);  // the molecule turned
  for (const SampleRef& r : info.samples) EXPECT_EQ(r.duration, 60u);
  // Only the first and last states are checked, because pause already turns the indicator off and
  // saving follows it.
  EXPECT_EQ(indicator.front(), true);
  EXPECT_EQ(indicator.back(), false);
}

// Mean difference of two pictures of one size, per channel.
double meanDifference(const QImage& a, const QImage& b) {
  // One common format, so that pixels are compared by colour whatever layout each picture came in.
  const QImage x = a.convertToFormat(QImage::Format_RGB32), y = b.convertToFormat(QImage::Format_RGB32);
  double sum = 0;
  for (int r = 0; r < x.height(); ++r)
    for (int c = 0; c < x.width(); ++c) {
      const QRgb p = x.pixel(c, r), q = y.pixel(c, r);
      sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
    }
  // Three channels per pixel, so the result runs from 0 for equal pictures to 255 for black
  // against white.
  return sum / (3.0 * x.width() * x.height());
}

// The frame recorded is the picture shown: right way up, colours in place.
TEST(MovieView, TheFrameRecordedIsThePictureShown) {
  qvtest::TempDir tmp;
  Scene s;
  for (int i = 0; i < 4; ++i) s.turn();  // off its symmetric start
  ViewRecorder rec(&s.w, {}, tmp.path().string());
  ASSERT_EQ(rec.start(), 0);
  // Repaints until a frame has been taken, but gives up after 100 tries, so a view that never
  // reports one fails the check below instead of hanging.
  for (int i = 0; i < 100 && rec.frames() == 0; ++i) {
    s.w.repaint();
    QApplication::processEvents();
  }
  rec.pause();
  ASSERT_GT(rec.frames(), 0);
  ASSERT_EQ(rec.save("still.mov", tmp.path().string()), 0);
  MovieInfo info;
  ASSERT_EQ(readMovie(tmp / "still.mov", &info), 0);
  const std::string file = qvtest::readFile(tmp.path() / "still.mov");
  QImage got;
  ASSERT_TRUE(got.loadFromData(reinterpret_cast<const uchar*>(file.data() + info.samples[0].offset),
                               int(info.samples[0].size), "JPEG"));
  // The scene has not turned since the recording, so this grab shows the same picture as the
  // recorded frame.
  const QImage shown = s.w.grabFramebuffer();
  ASSERT_EQ(got.size(), shown.size());
  const double same = meanDifference(got, shown);
  EXPECT_LT(same, 4.0);
  // A small difference alone could come from a mostly empty picture. The frame must also be three
  // times closer to the view than to its upside-down copy, and below, to one with red and blue
  // exchanged.
  EXPECT_LT(same * 3, meanDifference(got, shown.mirrored()));
  EXPECT_LT(same * 3, meanDifference(got, shown.rgbSwapped()));
}

TEST(MovieView, AResizeDiscardsTheRecordingWithOneAlert) {
  qvtest::TempDir tmp;
  Scene s;
  int alerts = 0;
  CaptureHooks hooks;
  hooks.alert = [&](const std::string&, const std::string&) { ++alerts; };
  ViewRecorder rec(&s.w, hooks, tmp.path().string());
  ASSERT_EQ(rec.start(), 0);
  for (int i = 0; i < 3; ++i) s.turn();
  ASSERT_GT(rec.frames(), 0);
  // Frames of the old size are already recorded, so the next one shown no longer matches them.
  s.w.resize(300, 200);
  // Several more frames are shown after the discard, to see that they neither raise a second alert
  // nor start a new recording.
  for (int i = 0; i < 3; ++i) s.turn();
  EXPECT_FALSE(rec.hasFrames());
  EXPECT_FALSE(rec.recording());
  EXPECT_EQ(alerts, 1);
}

}  // namespace
}  // namespace qv::movie
