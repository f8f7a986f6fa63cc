// The main view's input on a real view: buttons and modifiers, the still second, keys.
#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

#include "qv/mainview/main_view.h"

using qv::appcore::Motion;
using qv::appcore::ViewPoint;
using qv::appcore::kCursorBuildSpace;
using qv::appcore::kCursorDefault;
using qv::molecule::MoleculeRecord;
using qv::viewer::ViewerWidget;
using qv::molecule::OSType;
using qv::molecule::fourCC;

namespace qv::mainview {
namespace {

// Gives each test a shown view with a controller whose hooks record what the input led to. The
// lambdas capture this, so a Fixture must stay where it was built: a moved one would leave the
// hooks writing to the old object.
struct Fixture {
  Fixture() {
    MainViewHooks h;
    h.hasCurrentView = [] { return true; };
    h.mode = [this] { return mode; };
    // Writes the same field that the mode hook reads, so a mode change made by a key is visible
    // both to the controller and to the test.
    h.setMode = [this](OSType m) { mode = m; };
    // The tests' distances hang on this 3: a drag by (2, -2) has to count as a click, one by (30,
    // 10) as a motion.
    h.movementTolerance = [] { return 3; };
    h.beginMotion = [this](ViewPoint) { log.push_back("begin"); };
    // Motions go to a list of their own, so that log holds just the order of the begin, click,
    // menu, list and end calls.
    h.motion = [this](Motion m, ViewPoint) { motions.push_back(m); };
    h.endMotion = [this] { log.push_back("end"); };
    h.contextMenu = [this](ViewPoint) {
      log.push_back("menu");
      return true;
    };
    h.pickClick = [this](ViewPoint, uint32_t, bool) { log.push_back("pick"); };
    h.buildClick = [this](ViewPoint, uint32_t, bool) {
      log.push_back("build");
      return true;
    };
    h.stepList = [this](int d) { log.push_back(d > 0 ? "list+" : "list-"); };
    // Recorded: the shape the view would show.
    h.applyCursor = [this](Qt::CursorShape s) { shape = s; };
    view = std::make_unique<ViewerWidget>();
    view->resize(300, 200);
    controller = new MainViewController(view.get(), h);
    view->show();
    QApplication::processEvents();
  }
  // Delivers one mouse event synchronously, so its effects can be checked on the next line. For a
  // move, b is the button held down: Qt reports NoButton as a move's own button and the held one
  // in buttons(). For a release, the button that went up is no longer among those held.
  void mouse(QEvent::Type t, QPoint p, Qt::MouseButton b, Qt::KeyboardModifiers mods = {}) {
    const Qt::MouseButtons held = t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(b);
    QMouseEvent e(t, QPointF(p), view->mapToGlobal(QPointF(p)), t == QEvent::MouseMove ? Qt::NoButton : b, held, mods);
    QApplication::sendEvent(view.get(), &e);
  }
  std::unique_ptr<ViewerWidget> view;
  MainViewController* controller = nullptr;
  OSType mode = fourCC("View");
  std::vector<std::string> log;
  std::vector<Motion> motions;
  // Starts at a shape that no test expects, so a shape check can pass only after applyCursor has
  // run.
  Qt::CursorShape shape = Qt::BlankCursor;
};

TEST(MainView, ButtonsAndModifiersChooseTheMotion) {
  struct Case {
    Qt::MouseButton button;
    Qt::KeyboardModifiers mods;
    Motion motion;
  } cases[] = {{Qt::LeftButton, {}, Motion::rotateObject},
               {Qt::LeftButton, Qt::MetaModifier, Motion::rotateScene},
               {Qt::LeftButton, Qt::AltModifier, Motion::translateObject},
               {Qt::RightButton, {}, Motion::translateObject},
               {Qt::LeftButton, Qt::ControlModifier, Motion::spinObject},
               {Qt::LeftButton, Qt::ControlModifier | Qt::AltModifier, Motion::zoom}};
  for (const Case& c : cases) {
    // A new fixture for each case, so the counts and the log start empty.
    Fixture f;
    f.mouse(QEvent::MouseButtonPress, {50, 50}, c.button, c.mods);
    f.mouse(QEvent::MouseMove, {80, 60}, c.button, c.mods);
    f.mouse(QEvent::MouseButtonRelease, {80, 60}, c.button, c.mods);
    // Asserted, not expected: an empty list ends the test here, before the index below reads past
    // it.
    ASSERT_EQ(f.motions.size(), 1u);
    EXPECT_EQ(f.motions[0], c.motion);
    // The absence of "pick" matters as much as the order: a drag past the tolerance must not also
    // act as a click.
    EXPECT_EQ(f.log, (std::vector<std::string>{"begin", "end"}));
  }
}

TEST(MainView, AShortDragIsAClickAndAStillSecondIsTheMenu) {
  Fixture f;
  f.mouse(QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton);
  f.mouse(QEvent::MouseMove, {52, 48}, Qt::LeftButton);
  f.mouse(QEvent::MouseButtonRelease, {52, 48}, Qt::LeftButton);
  // The pick is reported on release, before the motion is ended.
  EXPECT_EQ(f.log, (std::vector<std::string>{"begin", "pick", "end"}));
  f.log.clear();
  f.mouse(QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton);
  // Waits with the event loop running, so that a timer can fire; a plain sleep would hold it back.
  // The release that follows then adds only "end", because the menu has taken the place of the
  // click.
  QTest::qWait(1200);
  f.mouse(QEvent::MouseButtonRelease, {50, 50}, Qt::LeftButton);
  EXPECT_EQ(f.log, (std::vector<std::string>{"begin", "menu", "end"}));
}

TEST(MainView, KeysAndTheSpaceBar) {
  Fixture f;
  f.view->setFocus();
  f.mode = fourCC("Dist");
  QTest::keyClick(f.view.get(), Qt::Key_Escape);
  EXPECT_EQ(f.mode, fourCC("View"));
  QTest::keyClick(f.view.get(), Qt::Key_PageDown);
  QTest::keyClick(f.view.get(), Qt::Key_PageUp);
  // Also shows that Escape logged nothing, since the log has not been cleared since the start.
  EXPECT_EQ(f.log, (std::vector<std::string>{"list+", "list-"}));
  f.mode = fourCC("Addf");
  QTest::keyPress(f.view.get(), Qt::Key_Space);
  // Built by hand to set the last argument, which marks the event as auto-repeat. A held space bar
  // sends such events, and they must leave the build cursor as the first press set it.
  QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, " ", true);
  QApplication::sendEvent(f.view.get(), &repeat);
  EXPECT_EQ(f.controller->cursorId(), kCursorBuildSpace);
  EXPECT_EQ(f.shape, Qt::OpenHandCursor);
  f.mouse(QEvent::MouseButtonPress, {50, 50}, Qt::LeftButton);
  f.mouse(QEvent::MouseButtonRelease, {50, 50}, Qt::LeftButton);
  EXPECT_EQ(f.controller->cursorId(), kCursorBuildSpace);  // held through a build click
  QTest::keyRelease(f.view.get(), Qt::Key_Space);
  EXPECT_EQ(f.controller->cursorId(), kCursorDefault);
  EXPECT_EQ(f.shape, Qt::ArrowCursor);
  EXPECT_EQ(f.log.back(), "end");
}

// A flick of the scene keeps it turning by the last increment until the next press; a drag that
// ends held still, or an object turn, does not tumble.
TEST(MainView, AFlickedSceneTumblesUntilTheNextPress) {
  struct Case {
    Qt::KeyboardModifiers mods;
    int waitBeforeRelease;
    bool tumbles;
  } cases[] = {{Qt::MetaModifier, 0, true},
               {Qt::MetaModifier, 2 * MainViewController::kFlickMs, false},
               {{}, 0, false}};
  for (const Case& c : cases) {
    auto view = std::make_unique<ViewerWidget>();
    view->resize(300, 200);
    // With no hooks set nothing is recorded, so this test reads the rotation matrix of a real
    // molecule view instead.
    auto* controller = new MainViewController(view.get(), MainViewHooks{});
    view->show();
    QApplication::processEvents();
    MoleculeRecord m{};
    initMolecule(&m, 1);
    insertAtom(&m, "C", 6, 0, 0, 0, 0, 0);
    insertAtom(&m, "C", 6, 0, 0, 1.5, 0, 0);
    viewer::ViewerGLX* v = view->view();
    // Switched on in all three cases, so the two that must not tumble are decided by the release
    // or the motion and not by this preference.
    v->prefs.tumble = 1;
    v->curView = viewer::addMoleculeView(v, &m);
    // Seen in its own axes, so that screen and molecule directions coincide.
    for (int i = 0; i < 16; ++i) v->curView->state.rotation[i] = i % 5 == 0 ? 1.0f : 0.0f;
    // Like Fixture::mouse, but with the left button and the modifiers of the current case.
    auto send = [&](QEvent::Type t, QPoint p) {
      QMouseEvent e(t, QPointF(p), view->mapToGlobal(QPointF(p)), t == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton,
                    t == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, c.mods);
      QApplication::sendEvent(view.get(), &e);
    };
    send(QEvent::MouseButtonPress, {100, 100});
    // Two equal steps of 10 pixels to the right, so the release has a last increment to carry on
    // with.
    send(QEvent::MouseMove, {110, 100});
    send(QEvent::MouseMove, {120, 100});
    // Copied before the wait, so a turn during the wait would show up in the comparison as well.
    const std::vector<float> dragged(v->curView->state.rotation, v->curView->state.rotation + 16);
    if (c.waitBeforeRelease) QTest::qWait(c.waitBeforeRelease);
    send(QEvent::MouseButtonRelease, {120, 100});
    EXPECT_EQ(controller->tumbling(), c.tumbles);
    QTest::qWait(4 * MainViewController::kTumbleIntervalMs);
    const std::vector<float> after(v->curView->state.rotation, v->curView->state.rotation + 16);
    // From the identity, a turn by an angle a about the vertical makes the first three entries cos
    // a, 0 and -sin a. At 0.1 radian entry 2 is about -0.0998, and it keeps falling while the
    // total stays under a quarter turn.
    if (c.tumbles) {
      // Still turning about the vertical screen axis, the way the drag went: x swings towards -z.
      EXPECT_LT(after[2], dragged[2] - 1e-3f);
      EXPECT_NEAR(after[1], 0, 1e-5);
      send(QEvent::MouseButtonPress, {50, 50});
      EXPECT_FALSE(controller->tumbling());
      EXPECT_EQ(v->tumble, 0);
      const std::vector<float> stopped(v->curView->state.rotation, v->curView->state.rotation + 16);
      QTest::qWait(3 * MainViewController::kTumbleIntervalMs);
      // Exact equality is right here: once stopped, nothing may write to the matrix at all.
      EXPECT_EQ(std::vector<float>(v->curView->state.rotation, v->curView->state.rotation + 16), stopped);
      send(QEvent::MouseButtonRelease, {50, 50});
      EXPECT_FALSE(controller->tumbling());  // a click does not restart it
    } else {
      EXPECT_EQ(after, dragged);
    }
    // The view was given the address of m, so it is destroyed before the molecule's data are
    // freed. The checks in this loop are all EXPECT, so a failing one still reaches this clean-up.
    view.reset();
    freeMoleculeData(&m);
  }
}

}  // namespace
}  // namespace qv::mainview
