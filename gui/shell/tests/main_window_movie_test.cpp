// Recording the main view into a movie: 'MooV' starts, the title says so, a second 'MooV' writes
// the frames; a list closed under a recording asks whether to save it and drops the spool.
#include <gtest/gtest.h>

#include <QAction>
#include <QFileInfo>
#include <cmath>

#include "gui_test_main.h"
#include "qv/movie/mov_file.h"
#include "qv/movie/view_recorder.h"
#include "shell_fixture.h"

using qv::molecule::fourCC;
using qv::viewer::ViewedMolecule;
using qv::viewer::ViewerWidget;

using namespace qv;
using namespace qv::shell;
using namespace guitest;

namespace {

class MainWindowMovie : public Shell {
 protected:
  // One turn of the shown molecule, drawn at once.
  void turn() {
    ViewerWidget* v = app().mainWindow->view();
    ViewedMolecule* mv = v->view()->curView;
    ASSERT_NE(mv, nullptr);
    const float c = std::cos(0.1f), s = std::sin(0.1f);
    const float r[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
    gl::multMatrix(r, mv->state.rotation, mv->state.rotation);
    v->repaint();
    processEvents(5);
  }
  movie::ViewRecorder* recorder() { return app().mainWindow->recorder(); }
  QString menuText(const char* id) {
    app().mainWindow->updateCommands(true);
    return app().mainWindow->action(fourCC(id))->text();
  }
};

TEST_F(MainWindowMovie, TwoCommandsRecordTheTurningViewIntoAMovie) {
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(30);
  EXPECT_EQ(menuText("MooV"), "Start QuickTime Recording");
  ASSERT_EQ(QuorvelCommandHandler(fourCC("MooV")), 0);
  EXPECT_EQ(app().mainWindow->windowTitle(), "water [recording QuickTime Movie]");
  EXPECT_EQ(menuText("MooV"), "End QuickTime Recording\u2026");
  EXPECT_TRUE(status()->captureIndicator());
  for (int i = 0; i < 12 && recorder()->frames() < 10; ++i) turn();
  const int frames = recorder()->frames();
  ASSERT_GE(frames, 10);
  const std::string path = dir / "water.mov";
  ASSERT_EQ(ToggleMovieRecording(QString::fromStdString(path)), 0);
  EXPECT_EQ(app().mainWindow->windowTitle(), "water");
  EXPECT_FALSE(status()->captureIndicator());
  EXPECT_EQ(menuText("MooV"), "Start QuickTime Recording");
  movie::MovieInfo info;
  ASSERT_EQ(movie::readMovie(path, &info), 0);
  EXPECT_EQ(static_cast<int>(info.samples.size()), frames);
  const QSize px = app().mainWindow->view()->grabFramebuffer().size();
  EXPECT_EQ(info.width, px.width());
  EXPECT_EQ(info.height, px.height());
  const std::string bytes = qvtest::readFile(path);
  QImage first;
  ASSERT_TRUE(first.loadFromData(reinterpret_cast<const uchar*>(bytes.data() + info.samples[0].offset),
                                 int(info.samples[0].size), "JPEG"));
  EXPECT_EQ(first.size(), px);
  // The background of the view is in the frame: it is the view as shown.
  const QColor corner = first.pixelColor(2, 2);
  EXPECT_NEAR(corner.green(), 66, 8);
  EXPECT_NEAR(corner.red(), 0, 8);
}

TEST_F(MainWindowMovie, AListClosedUnderARecordingAsksAndKeepsNoFrames) {
  ASSERT_EQ(DoAEOpenDocuments({water}), 0);
  processEvents(30);
  EXPECT_EQ(menuText("MooV"), "Start QuickTime Recording");
  ASSERT_EQ(QuorvelCommandHandler(fourCC("MooV")), 0);
  turn();
  ASSERT_TRUE(recorder()->recording());
  // The list closes under the recording: asked, not saved.
  alerts().answers = {"Don't Save", "Don't Save"};
  ASSERT_EQ(CloseCurrentList(fourCC("clos")), 0);
  processEvents(30);
  EXPECT_TRUE(alerts().sawMessage("There is nothing left to record in your QuickTime Movie."));
  EXPECT_FALSE(recorder()->recording());
  EXPECT_FALSE(recorder()->hasFrames());
  // The spool folder in the runtime folder went with the frames.
  for (const auto& e : std::filesystem::directory_iterator(dir.path() / "rt"))
    EXPECT_NE(e.path().filename().string().rfind("movie-", 0), 0u) << e.path();
  EXPECT_EQ(app().mainWindow->windowTitle(), "Quorvel Kestrin Edition");
  EXPECT_EQ(menuText("MooV"), "QuickTime Recording\u2026");
  EXPECT_FALSE(app().mainWindow->action(fourCC("MooV"))->isEnabled());
}

}  // namespace
