// The main view's input installed on a ViewerWidget.
#include "qv/mainview/main_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "qv/appcore/modes.h"

using qv::appcore::Motion;
using qv::appcore::ViewPoint;
using qv::appcore::kCharEscape;
using qv::appcore::kCharLeft;
using qv::appcore::kCharPageDown;
using qv::appcore::kCharPageUp;
using qv::appcore::kCharRight;
using qv::appcore::kCmdKey;
using qv::appcore::kControlKey;
using qv::appcore::kCursorBuildSpace;
using qv::appcore::kCursorDelete;
using qv::appcore::kCursorDistance;
using qv::appcore::kCursorSelectRect;
using qv::appcore::kCursorSpin;
using qv::appcore::kCursorTranslate;
using qv::appcore::kCursorZoom;
using qv::appcore::kOptionKey;
using qv::appcore::kPrimaryButton;
using qv::appcore::kSecondaryButton;
using qv::appcore::kShiftKey;
using qv::appcore::kSpaceKeyCode;
using qv::appcore::kTertiaryButton;
using qv::viewer::KillAnts;
using qv::viewer::MainGlobalTranslate;
using qv::viewer::MainRotate;
using qv::viewer::MainRotateObject;
using qv::viewer::MainScaleMainMouse;
using qv::viewer::MainTranslate;
using qv::viewer::MainZSpin;
using qv::viewer::Point;
using qv::viewer::ProcessPickedEntity;
using qv::viewer::Rect;
using qv::viewer::ScheduleAnts;
using qv::viewer::TumbleStep;
using qv::viewer::ViewerWidget;
using qv::viewer::clearAllMarked;
using qv::viewer::clearPickStack;
using qv::viewer::element;
using qv::viewer::pickEntity;
using qv::viewer::pickFromAntBox;
using qv::viewer::setNearAndFar;
using qv::viewer::startMotion;
using qv::viewer::stopMotion;
using qv::viewer::switchStereoMode;
using qv::molecule::OSType;
using qv::molecule::fourCC;

namespace qv::mainview {

namespace {

// Both types put the vertical coordinate first, which is why the mouse handlers build a ViewPoint
// from y and then x. The values are narrowed to short.
Point toPoint(ViewPoint p) { return Point{short(p.v), short(p.h)}; }

// Any button other than right or middle counts as the primary one.
int buttonOf(Qt::MouseButton b) {
  if (b == Qt::RightButton) return kSecondaryButton;
  if (b == Qt::MiddleButton) return kTertiaryButton;
  return kPrimaryButton;
}

}  // namespace

// The bits add up: Ctrl with Shift gives kCmdKey | kShiftKey. Qt modifiers not tested here, such
// as the keypad's, are dropped.
uint32_t viewModifiers(Qt::KeyboardModifiers m) {
  uint32_t out = 0;
  if (m & Qt::ControlModifier) out |= kCmdKey;
  if (m & Qt::ShiftModifier) out |= kShiftKey;
  if (m & Qt::AltModifier) out |= kOptionKey;
  if (m & Qt::MetaModifier) out |= kControlKey;
  return out;
}

// view_ and hooks_ are declared ahead of input_, so both are set before MainViewInput receives
// *this as its environment; keep that order in the class.
MainViewController::MainViewController(ViewerWidget* view, MainViewHooks hooks)
    : QObject(view), view_(view), hooks_(std::move(hooks)), input_(*this) {
  still_.setSingleShot(true);
  still_.setInterval(1000);
  connect(&still_, &QTimer::timeout, this, [this] {
    input_.stillTimeout();
    syncStillTimer();
  });
  tumble_.setInterval(kTumbleIntervalMs);
  // The timer runs until TumbleStep returns 0, and each tick requests a repaint, the last one
  // included.
  connect(&tumble_, &QTimer::timeout, this, [this] {
    if (!TumbleStep(view_->view())) tumble_.stop();
    view_->update();
  });
  view_->hooks.mousePress = [this](QMouseEvent* e) {
    // Both the timer and the view's tumble value are cleared before the press is handled, so a
    // turn left from an earlier drag cannot restart on this release.
    tumble_.stop();
    view_->view()->tumble = 0;
    view_->setFocus(Qt::MouseFocusReason);
    const ViewPoint p{int(e->position().y()), int(e->position().x())};
    input_.press(p, viewModifiers(e->modifiers()), buttonOf(e->button()),
                 e->type() == QEvent::MouseButtonDblClick ? 2 : 1);
    // Started for every press, then stopped at once by syncStillTimer if the press left the input
    // with no use for it.
    still_.start();
    syncStillTimer();
  };
  view_->hooks.mouseMove = [this](QMouseEvent* e) {
    if (!input_.tracking()) return;
    // Read before move(), which can change it. While the drag has not yet counted as moved, each
    // move event restarts the one-second wait; after that the wait is no longer restarted.
    const bool wasMoved = input_.moved();
    input_.move(ViewPoint{int(e->position().y()), int(e->position().x())}, viewModifiers(e->modifiers()));
    if (!wasMoved && !input_.moved()) still_.start();  // any movement restarts the still wait
    // Started after move() returns, so the time spent handling the step does not count against
    // kFlickMs.
    lastMove_.start();
    syncStillTimer();
  };
  view_->hooks.mouseRelease = [this](QMouseEvent* e) {
    still_.stop();
    // Worked out before release() ends the drag. A drag let go 100 ms after its last step is a
    // flick, one let go after 200 ms is not. moved() is needed as well because lastMove_ keeps its
    // value from earlier drags.
    const bool flick = input_.moved() && lastMove_.isValid() && lastMove_.elapsed() < kFlickMs;
    input_.release(ViewPoint{int(e->position().y()), int(e->position().x())});
    viewer::ViewerGLX* v = view_->view();
    // The timer starts only if the view still has a tumble value after release(); without a flick
    // it is cleared first and the scene stops.
    if (!flick) v->tumble = 0;
    if (v->tumble) tumble_.start();
  };
  view_->hooks.key = [this](QKeyEvent* e, bool down) {
    const uint32_t mods = viewModifiers(e->modifiers());
    // Modifier keys are passed on for press and release alike, and so is the space bar below;
    // other keys act on the press only.
    if (e->key() == Qt::Key_Shift || e->key() == Qt::Key_Control || e->key() == Qt::Key_Alt ||
        e->key() == Qt::Key_Meta) {
      input_.modifiersChanged(mods);
      return;
    }
    if (e->key() == Qt::Key_Space) {
      if (down) input_.spaceBar(kSpaceKeyCode, e->isAutoRepeat());
      else input_.keyUp(kSpaceKeyCode, mods, e->isAutoRepeat());
      return;
    }
    if (!down) return;
    int c = 0;
    switch (e->key()) {
      case Qt::Key_PageUp: c = kCharPageUp; break;
      case Qt::Key_PageDown: c = kCharPageDown; break;
      case Qt::Key_Escape: c = kCharEscape; break;
      case Qt::Key_Left: c = kCharLeft; break;
      case Qt::Key_Right: c = kCharRight; break;
      default: {
        const QString t = e->text();
        // Only the first UTF-16 unit of the text is used. A period key that delivers no text still
        // counts as a period.
        c = t.isEmpty() ? (e->key() == Qt::Key_Period ? '.' : 0) : t.at(0).unicode();
      }
    }
    // An ignored event goes on to the parent widget, so keys the input does not take remain
    // available there.
    if (c == 0 || input_.textInput(c, mods) != 0) e->ignore();
  };
}

// Only ever stops the timer; starting it is left to the press and move handlers.
void MainViewController::syncStillTimer() {
  if (!input_.wantsStillTimer()) still_.stop();
}

bool MainViewController::hasCurrentView() {
  return hooks_.hasCurrentView ? hooks_.hasCurrentView() : view_->view()->curView != nullptr;
}
OSType MainViewController::mode() { return hooks_.mode ? hooks_.mode() : fourCC("View"); }
bool MainViewController::isBuildMode(OSType m) { return appcore::IsBuildModeCode(m); }
int MainViewController::movementTolerance() { return hooks_.movementTolerance ? hooks_.movementTolerance() : 3; }

Qt::CursorShape cursorShapeFor(int id) {
  switch (id) {
    case kCursorDistance: return Qt::CrossCursor;
    case kCursorTranslate: return Qt::SizeAllCursor;
    case kCursorDelete: return Qt::ForbiddenCursor;
    case kCursorZoom: return Qt::SizeVerCursor;
    case kCursorSpin: return Qt::ClosedHandCursor;
    case kCursorBuildSpace: return Qt::OpenHandCursor;
    case kCursorSelectRect: return Qt::CrossCursor;
    default: return Qt::ArrowCursor;
  }
}

void MainViewController::setCursor(int id) {
  if (hooks_.applyCursor) hooks_.applyCursor(cursorShapeFor(id));
  else view_->setCursor(cursorShapeFor(id));
}

// A set hook replaces the whole default, including the clipping planes and the selection box
// anchor. The default allows for a view without a curView.
void MainViewController::beginMotion(ViewPoint p) {
  if (hooks_.beginMotion) return hooks_.beginMotion(p);
  viewer::ViewerGLX* v = view_->view();
  startMotion(v, toPoint(p));
  if (v->curView) setNearAndFar(v->curView, v);
  KillAnts(v);
  v->antsAnchor = toPoint(p);
}

void MainViewController::motion(Motion m, ViewPoint p) {
  // The bond drag gets the first chance, and only for object rotation or translation with the
  // space bar down; translation is the stretch. If it returns false, the step goes on as an
  // ordinary motion.
  if (input_.spaceDown() && hooks_.bondDrag && (m == Motion::rotateObject || m == Motion::translateObject) &&
      hooks_.bondDrag(m == Motion::translateObject, p))
    return;
  if (hooks_.motion) return hooks_.motion(m, p);
  viewer::ViewerGLX* v = view_->view();
  if (!v->gl) return;
  v->detail = 1;
  const Point q = toPoint(p);
  switch (m) {
    case Motion::rotateObject: MainRotateObject(v, q); break;
    case Motion::rotateScene: MainRotate(v, q); break;
    case Motion::translateObject: MainTranslate(v, q); break;
    case Motion::translateScene: MainGlobalTranslate(v, q); break;
    // Both spins end in the same call, so the default does not tell object from scene here.
    case Motion::spinObject:
    case Motion::spinScene: MainZSpin(v, q); break;
    case Motion::zoom: MainScaleMainMouse(v, q); break;
  }
}

void MainViewController::endMotion() {
  if (hooks_.endMotion) return hooks_.endMotion();
  stopMotion(view_->view(), 0);
  view_->update();
}

// The pick stack is cleared even when there is no current view whose marks could be cleared.
void MainViewController::clearMarksAndPicks() {
  viewer::ViewerGLX* v = view_->view();
  if (v->curView) clearAllMarked(v->curView);
  clearPickStack(v);
}

void MainViewController::selectRect(ViewPoint anchor, ViewPoint p) {
  viewer::ViewerGLX* v = view_->view();
  v->antsAnchor = toPoint(anchor);
  // Sorted into top, left, bottom, right, so the drag may go in any direction: from v 50, h 80 to
  // v 20, h 100 gives 20, 80, 50, 100.
  v->antsRect = Rect{short(std::min(anchor.v, p.v)), short(std::min(anchor.h, p.h)), short(std::max(anchor.v, p.v)),
                     short(std::max(anchor.h, p.h))};
  v->antsShown = 1;
  // Picking needs the GL context to be current; if that fails, the rectangle is still updated and
  // the pick is left out.
  if (v->gl && view_->makeCurrentGl()) {
    pickFromAntBox(v);
    view_->doneCurrent();
  }
  view_->update();
}

void MainViewController::finishSelectRect() {
  ScheduleAnts(view_->view());
  view_->update();
  // Announced once when the rectangle is finished, not for each step of selectRect.
  if (hooks_.picked) hooks_.picked();
}

bool MainViewController::contextMenu(ViewPoint p) { return hooks_.contextMenu && hooks_.contextMenu(p); }

bool MainViewController::buildClick(ViewPoint p, uint32_t modifiers, bool doubleClick) {
  return hooks_.buildClick ? hooks_.buildClick(p, modifiers, doubleClick) : false;
}

void MainViewController::pickClick(ViewPoint p, uint32_t modifiers, bool doubleClick) {
  // With this hook set, the application does the picking itself and picked is not called.
  if (hooks_.pickClick) return hooks_.pickClick(p, modifiers, doubleClick);
  viewer::ViewerGLX* v = view_->view();
  if (!v->gl || !view_->makeCurrentGl()) return;
  // Kept and put back after the pick, so a click leaves the view's detail level as it was.
  const int quality = v->detail;
  element picked;
  pickEntity(v, toPoint(p), static_cast<int>(modifiers), &picked);
  ProcessPickedEntity(v, toPoint(p), static_cast<int>(modifiers), &picked, doubleClick ? 1 : 0);
  v->detail = quality;
  // The context is released before picked runs, so that hook must make it current itself if it
  // wants to use GL.
  view_->doneCurrent();
  view_->update();
  if (hooks_.picked) hooks_.picked();
}

int MainViewController::motionState() { return hooks_.motionState ? hooks_.motionState() : 0; }
void MainViewController::recordUndo(const std::string& title) {
  if (hooks_.recordUndo) hooks_.recordUndo(title);
}
void MainViewController::beep() { QApplication::beep(); }
void MainViewController::stepList(int d) {
  if (hooks_.stepList) hooks_.stepList(d);
}
// The test before the call matters: calling an empty std::function throws. An unset hook therefore
// counts as false, here and in animating().
bool MainViewController::playButtonsActive() { return hooks_.playButtonsActive && hooks_.playButtonsActive(); }
bool MainViewController::animating() { return hooks_.animating && hooks_.animating(); }
void MainViewController::stepMolecule(int d) {
  if (hooks_.stepMolecule) hooks_.stepMolecule(d);
}
void MainViewController::setMode(OSType m) {
  if (hooks_.setMode) hooks_.setMode(m);
}
void MainViewController::cancelMinimiser() {
  if (hooks_.cancelMinimiser) hooks_.cancelMinimiser();
}
void MainViewController::toggleStereo() {
  switchStereoMode(view_->view());
  view_->update();
}

}  // namespace qv::mainview
