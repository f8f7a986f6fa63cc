// The main window's 3D view input on Qt: a ViewerWidget's mouse and key hooks drive the
// MainViewInput state machine, a one-second single-shot timer stands for the still mouse, and
// cursor numbers become Qt cursor shapes.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "qv/appcore/view_input.h"
#include "qv/viewer/widget.h"

namespace qv::mainview {

// What the application supplies; an unset hook falls back to the viewer's own behaviour where
// it has one, else does nothing.
struct MainViewHooks {
  std::function<bool()> hasCurrentView;
  std::function<molecule::OSType()> mode;
  std::function<void(molecule::OSType)> setMode;
  std::function<int()> movementTolerance;
  std::function<void(appcore::Motion, appcore::ViewPoint)> motion;
  std::function<void(appcore::ViewPoint)> beginMotion;
  std::function<void()> endMotion;
  std::function<bool(appcore::ViewPoint)> contextMenu;
  std::function<bool(appcore::ViewPoint, uint32_t, bool)> buildClick;
  std::function<void(appcore::ViewPoint, uint32_t, bool)> pickClick;
  // After a pick the viewer made itself (a click with pickClick unset, or a selection rectangle),
  // for windows that follow picks.
  std::function<void()> picked;
  // A drag step with the space bar held in a build mode: about the rotation bond (a turn, or a
  // stretch with Option); true when it acted, and the scene then stays.
  std::function<bool(bool stretch, appcore::ViewPoint)> bondDrag;
  std::function<int()> motionState;
  std::function<void(const std::string&)> recordUndo;
  std::function<void(int)> stepList, stepMolecule;
  std::function<bool()> playButtonsActive, animating;
  std::function<void()> cancelMinimiser;
  // Shows a cursor shape (unset: the view's own cursor).
  std::function<void(Qt::CursorShape)> applyCursor;
};

// The Qt shape of a cursor number.
Qt::CursorShape cursorShapeFor(int id);

class MainViewController : public QObject, public appcore::MainViewEnv {
 public:
  // Installs itself on the view's hooks; lives as a child of the view.
  MainViewController(viewer::ViewerWidget* view, MainViewHooks hooks);
  appcore::MainViewInput& input() { return input_; }
  int cursorId() const { return input_.lastCursor(); }
  // The scene keeps turning after a drag that ended while moving (the view's tumble state);
  // the next press stops it.
  bool tumbling() const { return tumble_.isActive(); }
  static constexpr int kTumbleIntervalMs = 40;
  // A drag released later than this after its last move ended held still: no tumbling.
  static constexpr int kFlickMs = 150;

  // MainViewEnv
  bool hasCurrentView() override;
  molecule::OSType mode() override;
  bool isBuildMode(molecule::OSType mode) override;
  int movementTolerance() override;
  void setCursor(int id) override;
  void beginMotion(appcore::ViewPoint p) override;
  void motion(appcore::Motion m, appcore::ViewPoint p) override;
  void endMotion() override;
  void clearMarksAndPicks() override;
  void selectRect(appcore::ViewPoint anchor, appcore::ViewPoint p) override;
  void finishSelectRect() override;
  bool contextMenu(appcore::ViewPoint p) override;
  bool buildClick(appcore::ViewPoint p, uint32_t modifiers, bool doubleClick) override;
  void pickClick(appcore::ViewPoint p, uint32_t modifiers, bool doubleClick) override;
  int motionState() override;
  void recordUndo(const std::string& title) override;
  void beep() override;
  void stepList(int direction) override;
  bool playButtonsActive() override;
  bool animating() override;
  void stepMolecule(int direction) override;
  void setMode(molecule::OSType mode) override;
  void cancelMinimiser() override;
  void toggleStereo() override;

 private:
  void syncStillTimer();
  viewer::ViewerWidget* view_;
  MainViewHooks hooks_;
  appcore::MainViewInput input_;
  QTimer still_;
  QTimer tumble_;
  QElapsedTimer lastMove_;
};

// Qt's modifiers in the view's terms: Ctrl is Command, Alt Option, Meta Control.
uint32_t viewModifiers(Qt::KeyboardModifiers m);

}  // namespace qv::mainview
