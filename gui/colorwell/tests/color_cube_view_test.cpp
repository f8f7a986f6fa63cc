// The colour well widget on a display: drops of our colour and of Qt's, the frame, the space key.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDropEvent>
#include <QMimeData>
#include <QProcess>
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
  ColorCubeView view(nullptr, fourCC("Colr"));
  view.commandSent = [&](uint32_t id) { commands.push_back(id); };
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
}

#ifdef QV_COLR_DRAG_SOURCE
// Drags from another process (qv_colr_drag_source) over the X server: the data reach the well
// only through the server's selection transfer. Our 6-byte colour is taken and announced; a
// payload of another size leaves the well as it was, with no command.
TEST(ColorWellView, AColourDraggedFromAnotherProcessIsTakenOnlyAtSixBytes) {
  if (QGuiApplication::platformName() != QLatin1String("xcb")) GTEST_SKIP() << "needs an X server";
  std::vector<uint32_t> commands;
  const RGBColor start{0x1000, 0x2000, 0x3000};
  struct Case {
    int bytes;
    int exitStatus;  // the source's view of the drag: 0 dropped and taken, 2 refused
    RGBColor after;
    size_t commands;
  } cases[] = {{4, 2, start, 0}, {8, 2, start, 0}, {6, 0, RGBColor{0xFFFF, 0x8000, 0}, 1}};
  for (const Case& c : cases) {
    // A window of its own per drag: Qt's X platform may drop the leave of a refused drag from a
    // source that exits at once, and would then take the next drag for a move of the last one.
    ColorCubeView view(nullptr, fourCC("Colr"));
    view.commandSent = [&](uint32_t id) { commands.push_back(id); };
    view.setGeometry(200, 150, 60, 60);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    ASSERT_EQ(ColorCubeSetColor(&view, start), 0);
    commands.clear();
    const QPoint at = view.mapToGlobal(QPoint(30, 30));
    QProcess source;
    source.start(QV_COLR_DRAG_SOURCE, {QString::number(view.winId()), QString::number(at.x()),
                                       QString::number(at.y()), QString::number(c.bytes)});
    ASSERT_TRUE(source.waitForStarted(5000)) << c.bytes;
    ASSERT_TRUE(QTest::qWaitFor([&] { return source.state() == QProcess::NotRunning; }, 30000)) << c.bytes;
    EXPECT_EQ(source.exitStatus(), QProcess::NormalExit) << c.bytes;
    EXPECT_EQ(source.exitCode(), c.exitStatus) << c.bytes;
    EXPECT_EQ(view.cube().color, c.after) << c.bytes;
    EXPECT_EQ(view.cube().dropHilite, 0) << c.bytes;
    ASSERT_EQ(commands.size(), c.commands) << c.bytes;
    if (c.commands) {
      EXPECT_EQ(commands[0], fourCC("Colr"));
    }
  }
}
#endif

}  // namespace
}  // namespace qv::colorwell
