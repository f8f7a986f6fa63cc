// The main view's input: motions by keys and buttons, clicks within the tolerance, the still
// mouse, undo titles, cursors and keys.
#include <gtest/gtest.h>

#include <vector>

#include "qv/appcore/view_input.h"

using qv::molecule::OSType;
using qv::molecule::fourCC;

namespace qv::appcore {
namespace {

// Stands in for the view around MainViewInput. The public fields script its answers, and the calls
// are recorded for comparison: most as a word in log, in order, but motions, cursors, undo titles
// and beeps apart. A log of "begin", "end" can therefore go with any number of motions.
struct FakeEnv : MainViewEnv {
  bool hasCurrentView() override { return current; }
  OSType mode() override { return modeCode; }
  // In these two modes a click goes to buildClick instead of pickClick, and the space bar changes
  // the cursor.
  bool isBuildMode(OSType m) override { return m == fourCC("Addf") || m == fourCC("Bond"); }
  // The limit is inclusive: an offset of 3 is still a click and 4 is a drag. The distances in the
  // tests below are chosen around it.
  int movementTolerance() override { return 3; }
  void setCursor(int id) override { cursors.push_back(id); }
  void beginMotion(ViewPoint) override { log.push_back("begin"); }
  // Keeps the kind of motion only; the point is dropped.
  void motion(Motion m, ViewPoint) override { motions.push_back(m); }
  void endMotion() override { log.push_back("end"); }
  void clearMarksAndPicks() override { log.push_back("clear"); }
  void selectRect(ViewPoint, ViewPoint) override { log.push_back("rect"); }
  bool contextMenu(ViewPoint) override {
    log.push_back("menu");
    return menuTakes;
  }
  bool buildClick(ViewPoint, uint32_t, bool dbl) override {
    log.push_back(dbl ? "build2" : "build");
    return buildOk;
  }
  void pickClick(ViewPoint, uint32_t, bool dbl) override { log.push_back(dbl ? "pick2" : "pick"); }
  // Selects the undo title a drag leaves: 1 for a bond rotation, 2 for a fragment movement.
  int motionState() override { return state; }
  void recordUndo(const std::string& t) override { undo.push_back(t); }
  void beep() override { ++beeps; }
  void stepList(int d) override { log.push_back(d > 0 ? "list+" : "list-"); }
  bool playButtonsActive() override { return play; }
  bool animating() override { return anim; }
  void stepMolecule(int d) override { log.push_back(d > 0 ? "mol+" : "mol-"); }
  void setMode(OSType m) override { modeCode = m; }
  void cancelMinimiser() override { log.push_back("cancel"); }
  void toggleStereo() override { log.push_back("stereo"); }

  bool current = true, menuTakes = true, buildOk = true, play = true, anim = false;
  OSType modeCode = fourCC("View");
  int state = 0, beeps = 0;
  std::vector<std::string> log, undo;
  std::vector<Motion> motions;
  std::vector<int> cursors;
};

// Control turns the motion of an object into that of the scene, Option translates, Command spins,
// and the two together zoom, which is also what the tertiary button does without keys.
TEST(MainViewInput, DragMotionsByKeysAndButtons) {
  struct Case {
    uint32_t mods;
    int button;
    Motion motion;
    int cursor;
  } cases[] = {
      {0, kPrimaryButton, Motion::rotateObject, kCursorDefault},
      {kControlKey, kPrimaryButton, Motion::rotateScene, kCursorDefault},
      {kOptionKey, kPrimaryButton, Motion::translateObject, kCursorTranslate},
      {kOptionKey | kControlKey, kPrimaryButton, Motion::translateScene, kCursorTranslate},
      {kCmdKey, kPrimaryButton, Motion::spinObject, kCursorSpin},
      {kCmdKey | kControlKey, kPrimaryButton, Motion::spinScene, kCursorSpin},
      {kCmdKey | kOptionKey, kPrimaryButton, Motion::zoom, kCursorZoom},
      {0, kSecondaryButton, Motion::translateObject, kCursorTranslate},  // the secondary button is Option
      {kControlKey, kSecondaryButton, Motion::translateScene, kCursorTranslate},
      {0, kTertiaryButton, Motion::zoom, kCursorZoom},
  };
  for (const Case& c : cases) {
    FakeEnv env;
    MainViewInput in(env);
    in.press({100, 100}, c.mods, c.button, 1);
    // Points are given as vertical, then horizontal, so this is a step of 10 to the side, beyond
    // the tolerance. Both moves must give a motion, the one that first leaves the tolerance
    // included.
    in.move({100, 110}, c.mods);
    in.move({100, 120}, c.mods);
    in.release({100, 120});
    // Stops the test here on a wrong count, since the next line reads the first element.
    ASSERT_EQ(env.motions.size(), 2u);
    EXPECT_EQ(env.motions[0], c.motion) << c.mods << " button " << c.button;
    // The first cursor recorded belongs to the drag itself.
    EXPECT_EQ(env.cursors.front(), c.cursor);
    EXPECT_EQ(env.cursors.back(), kCursorDefault);  // the release sets the plain cursor
    EXPECT_EQ(env.log, (std::vector<std::string>{"begin", "end"}));  // a move is no click
  }
}

// The tolerance holds for each axis by itself: offsets of 3 and -3 are a click although the
// straight distance is about 4.2, while 4 and 0 are a drag. The click is delivered at the release,
// between "begin" and "end".
TEST(MainViewInput, ADragWithinTheToleranceIsAClick) {
  struct Case {
    OSType mode;
    int dh, dv, clicks;
    bool buildOk;
    std::vector<std::string> log;
    int beeps;
  } cases[] = {
      {fourCC("View"), 3, -3, 1, true, {"begin", "pick", "end"}, 0},
      {fourCC("View"), 4, 0, 1, true, {"begin", "end"}, 0},
      {fourCC("View"), 0, 0, 2, true, {"begin", "pick2", "end"}, 0},
      {fourCC("Addf"), 1, 1, 1, true, {"begin", "build", "end"}, 0},
      {fourCC("Addf"), 0, 0, 1, false, {"begin", "build", "end"}, 1},  // a refused build beeps
  };
  for (const Case& c : cases) {
    FakeEnv env;
    env.modeCode = c.mode;
    env.buildOk = c.buildOk;
    MainViewInput in(env);
    // The last argument is the click count; 2 reaches the environment as a double click and is
    // logged as "pick2".
    in.press({50, 50}, 0, kPrimaryButton, c.clicks);
    in.move({50 + c.dv, 50 + c.dh}, 0);
    in.release({50 + c.dv, 50 + c.dh});
    EXPECT_EQ(env.log, c.log) << c.dh << "," << c.dv;
    EXPECT_EQ(env.beeps, c.beeps);
  }
}

TEST(MainViewInput, AStillSecondOffersTheMenuAndNoPickFollows) {
  FakeEnv env;
  MainViewInput in(env);
  in.press({50, 50}, 0, kPrimaryButton, 1);
  EXPECT_TRUE(in.wantsStillTimer());
  in.move({51, 51}, 0);  // within the tolerance: still waiting
  // Called directly in place of a real timer, which the owner of the input is to run while
  // wantsStillTimer says so.
  in.stillTimeout();
  in.move({90, 90}, 0);  // the menu took the click: the drag is over
  // The release still ends the motion, so each "begin" has its "end" even when the menu took the
  // click.
  in.release({90, 90});
  EXPECT_EQ(env.log, (std::vector<std::string>{"begin", "menu", "end"}));
  EXPECT_TRUE(env.motions.empty());

  // A menu that did not take the click leaves the press to become a click; after a move the
  // wait no longer matters.
  FakeEnv env2;
  env2.menuTakes = false;
  MainViewInput in2(env2);
  in2.press({50, 50}, 0, kPrimaryButton, 1);
  in2.stillTimeout();
  in2.release({50, 50});
  EXPECT_EQ(env2.log, (std::vector<std::string>{"begin", "menu", "pick", "end"}));
  FakeEnv env3;
  MainViewInput in3(env3);
  in3.press({50, 50}, 0, kPrimaryButton, 1);
  in3.move({80, 80}, 0);
  EXPECT_FALSE(in3.wantsStillTimer());
  // A timeout that arrives late, after the drag has left the tolerance, must not open the menu:
  // the log has no "menu".
  in3.stillTimeout();
  in3.release({80, 80});
  EXPECT_EQ(env3.log, (std::vector<std::string>{"begin", "end"}));
}

// A Shift drag clears the old marks and picks once and then reports the rectangle for each move.
// Its release is no click, so no "pick" follows.
TEST(MainViewInput, ShiftDragsPickARectangleAndDragsLeaveUndoTitles) {
  FakeEnv env;
  MainViewInput in(env);
  in.press({10, 10}, kShiftKey, kPrimaryButton, 1);
  in.move({30, 30}, kShiftKey);
  in.move({40, 40}, kShiftKey);
  in.release({40, 40});
  EXPECT_EQ(env.log, (std::vector<std::string>{"begin", "clear", "rect", "rect", "end"}));
  EXPECT_EQ(env.cursors.front(), kCursorSelectRect);

  // The pairs deduce their second type as const char*, so two titles of different lengths fit in
  // one list.
  for (auto [state, title] : {std::pair{1, "Undo Bond Rotate"}, std::pair{2, "Undo Fragment Movement"}}) {
    FakeEnv e;
    e.state = state;
    MainViewInput i(e);
    i.press({10, 10}, 0, kPrimaryButton, 1);
    i.move({10, 40}, 0);
    i.release({10, 40});
    // One drag leaves exactly one undo entry.
    EXPECT_EQ(e.undo, std::vector<std::string>{title});
  }
}

// A result of 0 means that the key was taken, even if it had no effect, as with the left arrow
// during an animation; -9874 means that it was not. Escape leaves the measuring modes for View,
// but not Addf, and in Mnmz it only cancels the minimiser.
TEST(MainViewInput, KeysStepLeaveModesAndToggleStereo) {
  struct Case {
    OSType mode;
    int ch;
    uint32_t mods;
    bool play, anim;
    std::vector<std::string> log;
    OSType modeAfter;
    int result;
  } cases[] = {
      {fourCC("View"), kCharPageUp, 0, true, false, {"list-"}, fourCC("View"), 0},
      {fourCC("View"), kCharPageDown, 0, true, false, {"list+"}, fourCC("View"), 0},
      {fourCC("Dist"), kCharEscape, 0, true, false, {}, fourCC("View"), 0},
      {fourCC("Dihd"), '.', kCmdKey, true, false, {}, fourCC("View"), 0},  // Command-period is Escape
      {fourCC("Addf"), kCharEscape, 0, true, false, {}, fourCC("Addf"), 0},
      {fourCC("Mnmz"), kCharEscape, 0, true, false, {"cancel"}, fourCC("Mnmz"), 0},
      {fourCC("View"), kCharRight, 0, true, false, {"mol+"}, fourCC("View"), 0},
      {fourCC("View"), kCharLeft, 0, true, true, {}, fourCC("View"), 0},  // animating
      {fourCC("View"), kCharLeft, 0, false, false, {}, fourCC("View"), 0},
      {fourCC("View"), '3', 0, true, false, {"stereo"}, fourCC("View"), 0},
      {fourCC("View"), 'x', 0, true, false, {}, fourCC("View"), -9874},
  };
  for (const Case& c : cases) {
    FakeEnv env;
    env.modeCode = c.mode;
    env.play = c.play;
    env.anim = c.anim;
    MainViewInput in(env);
    EXPECT_EQ(in.textInput(c.ch, c.mods), c.result) << c.ch;
    EXPECT_EQ(env.log, c.log) << c.ch;
    EXPECT_EQ(env.modeCode, c.modeAfter) << c.ch;
  }
  // Without a current view even Page Up, which steps the list in the table above, is not taken.
  FakeEnv none;
  none.current = false;
  MainViewInput in(none);
  EXPECT_EQ(in.textInput(kCharPageUp, 0), -9874);
}

TEST(MainViewInput, TheSpaceBarHoldsTheBuildCursorUntilReleased) {
  FakeEnv env;
  env.modeCode = fourCC("Addf");
  MainViewInput in(env);
  EXPECT_EQ(in.spaceBar(kSpaceKeyCode, false), -9874);  // passed on after handling
  EXPECT_EQ(env.cursors.back(), kCursorBuildSpace);
  in.spaceBar(kSpaceKeyCode, true);       // auto-repeat
  in.keyUp(kSpaceKeyCode, 0, true);       // auto-repeat's release is not the real one
  EXPECT_TRUE(in.spaceDown());
  // Without the bar, Option would give the translate cursor here.
  in.press({5, 5}, kOptionKey, kPrimaryButton, 1);  // a press keeps 140 while the bar is down
  EXPECT_EQ(env.cursors.back(), kCursorBuildSpace);
  // A release otherwise sets the plain cursor; with the bar still down it must leave the build
  // cursor alone.
  in.release({5, 5});
  EXPECT_EQ(env.cursors.back(), kCursorBuildSpace);
  // Only this release, which is not marked as a repeat, ends the hold and brings the plain cursor
  // back.
  in.keyUp(kSpaceKeyCode, 0, false);
  EXPECT_FALSE(in.spaceDown());
  EXPECT_EQ(env.cursors.back(), kCursorDefault);
  // Outside a build mode the bar does nothing.
  FakeEnv view;
  MainViewInput in2(view);
  in2.spaceBar(kSpaceKeyCode, false);
  EXPECT_TRUE(view.cursors.empty());
}

// Keys do not weigh the same in each mode: Shift gives the selection cursor in View but leaves the
// delete cursor in Dele, while Command replaces the distance cursor in Dist.
TEST(MainViewInput, CursorsOfTheModes) {
  struct Case {
    OSType mode;
    uint32_t mods;
    int cursor;
  } cases[] = {{fourCC("Dele"), 0, kCursorDelete}, {fourCC("Dele"), kShiftKey, kCursorDelete},
               {fourCC("Dist"), 0, kCursorDistance}, {fourCC("View"), kShiftKey, kCursorSelectRect},
               {fourCC("Dist"), kCmdKey, kCursorSpin}};
  for (const Case& c : cases) {
    FakeEnv env;
    env.modeCode = c.mode;
    // A new input for each row, because it remembers the last cursor and would not set an equal
    // one again.
    MainViewInput in(env);
    in.setDragCursor(c.mods, false);
    EXPECT_EQ(env.cursors.back(), c.cursor);
    in.setDragCursor(c.mods, false);  // unchanged and not forced: not set again
    // Counts both calls: the second must not have reached the environment.
    EXPECT_EQ(env.cursors.size(), 1u);
  }
}

}  // namespace
}  // namespace qv::appcore
