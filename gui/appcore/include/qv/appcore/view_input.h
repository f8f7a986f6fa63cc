// Mouse and keys in the main 3D view: a press, the moves and the release as one state machine
// (no loop inside a handler), a one-second still mouse that offers the contextual pick menu,
// the drag motions by modifier keys, clicks that pick or build, the undo titles of a drag, the
// cursors, and the keys that step through molecules and lists. Qt-free: the view and the
// application are reached through MainViewEnv.
#pragma once

#include <cstdint>
#include <string>

#include "qv/appcore/codes.h"

namespace qv::appcore {

// Modifier bits of the events handed in.
enum : uint32_t { kCmdKey = 0x100, kShiftKey = 0x200, kOptionKey = 0x800, kControlKey = 0x1000 };
enum MouseButton { kPrimaryButton = 1, kSecondaryButton = 2, kTertiaryButton = 3 };

// Cursor numbers.
enum : int {
  kCursorDistance = 128, kCursorDefault = 130, kCursorTranslate = 134, kCursorDelete = 137, kCursorZoom = 138,
  kCursorSpin = 139, kCursorBuildSpace = 140, kCursorSelectRect = 141,
};

enum class Motion { rotateObject, rotateScene, translateObject, translateScene, spinObject, spinScene, zoom };

struct ViewPoint {
  int v = 0, h = 0;
};

// The motion of a drag with these keys.
Motion motionFor(uint32_t modifiers);

class MainViewEnv {
 public:
  virtual ~MainViewEnv() = default;
  virtual bool hasCurrentView() = 0;
  virtual molecule::OSType mode() = 0;
  virtual bool isBuildMode(molecule::OSType mode) = 0;
  virtual int movementTolerance() = 0;  // pixels
  virtual void setCursor(int id) = 0;
  // Press: the motion starts (near and far planes, the current molecule, no selection
  // rectangle, the molecule's motion state cleared).
  virtual void beginMotion(ViewPoint p) = 0;
  virtual void motion(Motion m, ViewPoint p) = 0;
  virtual void endMotion() = 0;
  virtual void clearMarksAndPicks() = 0;
  virtual void selectRect(ViewPoint anchor, ViewPoint p) = 0;
  virtual void finishSelectRect() {}
  // The contextual pick menu at the point; true when it took the click.
  virtual bool contextMenu(ViewPoint p) = 0;
  // A build mode's click: false when the builder refused it.
  virtual bool buildClick(ViewPoint p, uint32_t modifiers, bool doubleClick) = 0;
  virtual void pickClick(ViewPoint p, uint32_t modifiers, bool doubleClick) = 0;
  // What the drag did to the molecule: 1 a bond rotated, 2 a fragment moved, 0 nothing.
  virtual int motionState() = 0;
  virtual void recordUndo(const std::string& title) = 0;
  virtual void beep() = 0;
  // Keys.
  virtual void stepList(int direction) = 0;      // +1 next, -1 previous, wrapping
  virtual bool playButtonsActive() = 0;
  virtual bool animating() = 0;
  virtual void stepMolecule(int direction) = 0;  // nothing at either end
  virtual void setMode(molecule::OSType mode) = 0;
  virtual void cancelMinimiser() = 0;
  virtual void toggleStereo() = 0;
};

// Text keys the view knows (the first character of the typed text).
enum : int { kCharPageUp = 11, kCharPageDown = 12, kCharEscape = 27, kCharLeft = 28, kCharRight = 29 };
inline constexpr int kSpaceKeyCode = 49;

class MainViewInput {
 public:
  explicit MainViewInput(MainViewEnv& env) : env_(env) {}
  // Returns 0 when handled, else -9874 (not handled).
  int press(ViewPoint p, uint32_t modifiers, int button, int clickCount);
  void move(ViewPoint p, uint32_t modifiers);
  void modifiersChanged(uint32_t modifiers);
  // The still mouse's one-second wait ran out.
  void stillTimeout();
  void release(ViewPoint p);
  int textInput(int firstChar, uint32_t modifiers);
  int spaceBar(int keyCode, bool autoRepeat);
  int keyUp(int keyCode, uint32_t modifiers, bool autoRepeat);
  void setDragCursor(uint32_t modifiers, bool force);

  bool tracking() const { return tracking_; }
  bool moved() const { return moved_; }
  bool spaceDown() const { return spaceFlag_; }
  int lastCursor() const { return lastCursor_; }
  // Whether the still-mouse wait should run (the host's one-second timer).
  bool wantsStillTimer() const { return tracking_ && !moved_ && !clickTaken_; }

 private:
  uint32_t effective(uint32_t modifiers) const;
  MainViewEnv& env_;
  bool tracking_ = false, moved_ = false, clickTaken_ = false, rectStarted_ = false, rectShown_ = false;
  bool spaceFlag_ = false;
  bool spaceDownNow_ = false;  // the space bar is held (auto-repeat ignored)
  int lastCursor_ = -1;
  int button_ = kPrimaryButton;
  int clicks_ = 1;
  uint32_t mods_ = 0;
  ViewPoint anchor_;
};

}  // namespace qv::appcore
