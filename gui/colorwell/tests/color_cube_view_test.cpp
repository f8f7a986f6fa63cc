// The colour well widget on a display: drops of our colour and of Qt's, the frame, the space key.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QTest>

#include "qv/colorwell/color_cube.h"

namespace qv::colorwell {
namespace {

bool drop(ColorCubeView& view, const QMimeData& data) {
  QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&view, &enter);
  QDropEvent dropped(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(&view, &dropped);
  return enter.isAccepted() && dropped.isAccepted();
}

TEST(ColorWellView, DropsOfOurColourAndQtsAreTakenAndAnnounced) {
  std::vector<uint32_t> commands;
  SetColorCubeCommandSink([&](uint32_t id) { commands.push_back(id); });
  ColorCubeView view(nullptr, fourCC("Colr"));
  view.resize(60, 60);
  view.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
  EXPECT_EQ(ColorCubeSetColor(&view, RGBColor{0x1000, 0x2000, 0x3000}), 0);

  QMimeData ours;  // as another process's drag arrives: our 6-byte colour
  ours.setData(kColrMimeType, QByteArray("\xFF\xFF\x80\x00\x00\x00", 6));
  EXPECT_TRUE(drop(view, ours));
  EXPECT_EQ(view.cube().color, (RGBColor{0xFFFF, 0x8000, 0}));
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0], fourCC("Colr"));

  QMimeData shortOne;
  shortOne.setData(kColrMimeType, QByteArray("\x00\x00\x00\x00", 4));
  EXPECT_FALSE(drop(view, shortOne));
  EXPECT_EQ(view.cube().color, (RGBColor{0xFFFF, 0x8000, 0}));
  EXPECT_EQ(commands.size(), 1u);

  QMimeData qts;
  qts.setColorData(QColor(0, 0, 255));
  EXPECT_TRUE(drop(view, qts));
  EXPECT_EQ(view.cube().color, (RGBColor{0, 0, 0xFFFF}));
  EXPECT_EQ(commands.size(), 2u);

  const QImage shot = view.grab().toImage();
  EXPECT_EQ(shot.pixelColor(30, 30), QColor(0, 0, 255));
  EXPECT_EQ(shot.pixelColor(0, 30), QColor(0, 0, 0));  // the frame
  EXPECT_EQ(shot.pixelColor(59, 59), QColor(0, 0, 0));

  QTest::keyClick(&view, Qt::Key_Space);
  QTest::keyClick(&view, Qt::Key_A);
  EXPECT_EQ(view.clicks(), 1);
  SetColorCubeCommandSink(nullptr);
}

}  // namespace
}  // namespace qv::colorwell
