// The main view's input state machine.
#include "qv/appcore/view_input.h"

#include <cstdlib>

#include "qv/molecule/codes.h"

using qv::molecule::OSType;
using qv::molecule::fourCC;

namespace qv::appcore {

namespace {
constexpr int kNotHandled = molecule::kErrNotHandled;
}

// The Command-Option pair must be tested first, or either single-key test would catch it. Control
// switches from object to scene for the other motions but has no effect on zoom.
Motion motionFor(uint32_t m) {
  const bool cmd = m & kCmdKey, opt = m & kOptionKey, ctl = m & kControlKey;
  if (cmd && opt) return Motion::zoom;
  if (cmd) return ctl ? Motion::spinScene : Motion::spinObject;
  if (opt) return ctl ? Motion::translateScene : Motion::translateObject;
  return ctl ? Motion::rotateScene : Motion::rotateObject;
}

// Depends on button_, so press() stores the button before it calls this.
uint32_t MainViewInput::effective(uint32_t modifiers) const {
  // Many window managers take Alt-drag: the other buttons stand for Option and Command-Option.
  if (button_ == kSecondaryButton) return modifiers | kOptionKey;
  if (button_ == kTertiaryButton) return modifiers | kOptionKey | kCmdKey;
  return modifiers;
}

// The order of the tests is the priority: a held space in a build mode beats all modifiers, and
// Shift gives the selection cursor except in "Dele" mode. Without force the cursor is set only
// when it changes; force sets it again even if the id is the same.
void MainViewInput::setDragCursor(uint32_t m, bool force) {
  const OSType mode = env_.mode();
  spaceFlag_ = false;
  int id;
  if (spaceDownNow_ && env_.isBuildMode(mode)) {
    id = kCursorBuildSpace;
    spaceFlag_ = true;
  } else if ((m & kCmdKey) && (m & kOptionKey)) {
    id = kCursorZoom;
  } else if (m & kCmdKey) {
    id = kCursorSpin;
  } else if (m & kOptionKey) {
    id = kCursorTranslate;
  } else if ((m & kShiftKey) && mode != fourCC("Dele")) {
    id = kCursorSelectRect;
  } else if (mode == fourCC("Dele")) {
    id = kCursorDelete;
  } else if (mode == fourCC("Dist")) {
    id = kCursorDistance;
  } else {
    id = kCursorDefault;
  }
  if (force || id != lastCursor_) {
    lastCursor_ = id;
    env_.setCursor(id);
  }
}

int MainViewInput::press(ViewPoint p, uint32_t modifiers, int button, int clickCount) {
  if (!env_.hasCurrentView()) return 0;
  tracking_ = true;
  moved_ = clickTaken_ = rectStarted_ = rectShown_ = false;
  button_ = button;
  clicks_ = clickCount;
  mods_ = effective(modifiers);
  anchor_ = p;
  setDragCursor(mods_, true);
  env_.beginMotion(p);
  return 0;
}

void MainViewInput::move(ViewPoint p, uint32_t modifiers) {
  if (!tracking_ || clickTaken_) return;
  const uint32_t m = effective(modifiers);
  if (m != mods_) {
    mods_ = m;
    setDragCursor(m, true);
  }
  const int tol = env_.movementTolerance();
  // The tolerance applies only until it is first exceeded. With a tolerance of 3, a shift of 3 in
  // both directions is still a click, while 4 in either starts a drag; after that, coming back to
  // the anchor does not make it a click again.
  if (!moved_ && std::abs(p.h - anchor_.h) <= tol && std::abs(p.v - anchor_.v) <= tol) return;
  moved_ = true;
  setDragCursor(m, false);
  if ((m & kShiftKey) && env_.mode() != fourCC("Dele")) {
    // Old marks and picks are cleared once per drag, when the rectangle starts; later moves only
    // resize it from the anchor.
    if (!rectStarted_) {
      env_.clearMarksAndPicks();
      rectStarted_ = true;
    }
    env_.selectRect(anchor_, p);
    rectShown_ = true;
    return;
  }
  env_.motion(motionFor(m), p);
}

void MainViewInput::modifiersChanged(uint32_t modifiers) {
  if (!tracking_) return;
  mods_ = effective(modifiers);
  setDragCursor(mods_, true);
}

void MainViewInput::stillTimeout() {
  if (!wantsStillTimer()) return;
  if (env_.contextMenu(anchor_)) {
    clickTaken_ = true;  // the menu took the click: no pick follows
    tracking_ = false;
    env_.endMotion();
    setDragCursor(0, true);
  }
}

// The release point is ignored: a click counts at the anchor, with the latest modifiers. Rectangle
// and undo are dealt with before endMotion() closes the drag, and clearing tracking_ first makes a
// second release do nothing.
void MainViewInput::release(ViewPoint) {
  if (!tracking_) return;
  tracking_ = false;
  if (rectShown_) env_.finishSelectRect();
  switch (env_.motionState()) {
    case 1:
      env_.recordUndo("Undo Bond Rotate");
      break;
    case 2:
      env_.recordUndo("Undo Fragment Movement");
      break;
    default:
      break;
  }
  if (!moved_) {
    const OSType mode = env_.mode();
    if (env_.isBuildMode(mode)) {
      if (!env_.buildClick(anchor_, mods_, clicks_ > 1)) env_.beep();
    } else {
      env_.pickClick(anchor_, mods_, clicks_ > 1);
    }
  }
  env_.endMotion();
  setDragCursor(0, true);
}

int MainViewInput::textInput(int c, uint32_t modifiers) {
  if (!env_.hasCurrentView()) return kNotHandled;
  if (c == '.' && (modifiers & kCmdKey)) c = kCharEscape;
  switch (c) {
    case kCharPageUp:
      env_.stepList(-1);
      return 0;
    case kCharPageDown:
      env_.stepList(1);
      return 0;
    case kCharEscape: {
      const OSType mode = env_.mode();
      static constexpr OSType kMeasuring[] = {fourCC("Angl"), fourCC("Dflg"), fourCC("Dfpl"),
                                              fourCC("Dfpt"), fourCC("Dihd"), fourCC("Dist")};
      for (OSType m : kMeasuring)
        if (mode == m) env_.setMode(fourCC("View"));
      // Tests the mode read on entry, so the switch to "View" above has no bearing here.
      if (mode == fourCC("Mnmz")) env_.cancelMinimiser();
      return 0;
    }
    case kCharLeft:
    case kCharRight:
      // The arrow keys count as handled even when nothing can be stepped.
      if (env_.playButtonsActive() && !env_.animating()) env_.stepMolecule(c == kCharLeft ? -1 : 1);
      return 0;
    case '3':
      env_.toggleStereo();
      return 0;
    default:
      return kNotHandled;
  }
}

// Reports the key as not handled even after changing the cursor, so the space still reaches
// whoever comes next.
int MainViewInput::spaceBar(int keyCode, bool autoRepeat) {
  if (keyCode != kSpaceKeyCode || autoRepeat) return kNotHandled;
  if (env_.hasCurrentView() && env_.isBuildMode(env_.mode())) {
    spaceDownNow_ = true;
    spaceFlag_ = true;
    lastCursor_ = kCursorBuildSpace;
    env_.setCursor(kCursorBuildSpace);
  }
  return kNotHandled;  // passed on
}

int MainViewInput::keyUp(int keyCode, uint32_t modifiers, bool autoRepeat) {
  if (autoRepeat) return kNotHandled;
  // Must be cleared before setDragCursor() runs, which would otherwise choose the build-space
  // cursor again. This happens in any mode, so a space released after a mode change does not stay
  // marked as held.
  if (keyCode == kSpaceKeyCode) spaceDownNow_ = false;
  if (spaceFlag_ && keyCode == kSpaceKeyCode) {
    spaceFlag_ = false;
    setDragCursor(modifiers, true);
  }
  return kNotHandled;
}

}  // namespace qv::appcore
