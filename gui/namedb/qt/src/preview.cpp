// The 3D view of a database browser.
#include "qv/namedb/preview.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "qv/appcore/app_prefs.h"
#include "qv/appcore/color_edit.h"
#include "qv/appcore/colors.h"
#include "qv/appcore/view_input.h"
#include "qv/colorpalette/color_palette.h"
#include "qv/mainview/main_view.h"
#include "qv/prefs/prefs.h"

namespace qv::namedb {

namespace {
// Maps mouse, keyboard and timer events onto a small 3D molecule view that owns the molecule it
// shows. A caller takes the empty record from reset(), fills it and calls present(), which
// attaches a view and scales it; clear() detaches and frees it again. The mouse hooks sort a
// gesture into drag, click or long hold, while the timer tumbles the molecule under a preference
// shared by the browsers.
std::uint32_t keysOf(Qt::KeyboardModifiers m) {
  std::uint32_t out = 0;
  if (m & Qt::ControlModifier) out |= appcore::kCmdKey;
  if (m & Qt::ShiftModifier) out |= appcore::kShiftKey;
  if (m & Qt::AltModifier) out |= appcore::kOptionKey;
  if (m & Qt::MetaModifier) out |= appcore::kControlKey;
  return out;
}
}  // namespace

// Without a stored value the default of 1 applies, so tumbling starts switched on.
bool StoredTumble() { return appcore::StoredMainPrefNum(appcore::kBrowserTumbleKey, 1) != 0; }

void StoreTumble(bool on) {
  // Both browsers read the one key; only they write it.
  appcore::SetMainPrefNum(std::int32_t{on ? 1 : 0}, appcore::kBrowserTumbleKey);
  // Writes the change out now instead of leaving it to a later synchronisation.
  prefs::synchronize(prefs::kAppDomain);
}

MoleculePreview::MoleculePreview(int background, bool picks, QWidget* parent)
    : viewer::ViewerWidget(parent), picks_(picks) {
  viewer::ViewerGLX* v = view();
  v->displayFlags = 2;  // bond orders
  SetGLXBackgroundColor(v, &appcore::colorSettings.array[background]);
  timer_.setInterval(100);
  QObject::connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
  // Held still for 2 s without a drag: the contextual menu, once per gesture.
  hold_.setSingleShot(true);
  hold_.setInterval(2000);
  QObject::connect(&hold_, &QTimer::timeout, this, [this] {
    if (dragged_) return;
    // Set before the menu opens, because exec() runs its own event loop and the release that ends
    // the gesture must already find the flag.
    menuShown_ = true;
    openContextMenu(QCursor::pos());
  });
  // The base widget's hooks are kept and called from the new ones; replacing them outright would
  // lose its picking.
  auto press = hooks.mousePress;
  auto release = hooks.mouseRelease;
  hooks.mousePress = [this, press](QMouseEvent* e) {
    // Every press starts a new gesture: dragged_ means the tolerance was passed, moved_ that a
    // motion was applied, menuShown_ that the hold ended in the menu.
    dragged_ = menuShown_ = moved_ = false;
    press_ = e->position().toPoint();
    // The other buttons stand for Option and Command-Option, as in the main view.
    buttonKeys_ = e->button() == Qt::RightButton    ? appcore::kOptionKey
                  : e->button() == Qt::MiddleButton ? appcore::kOptionKey | appcore::kCmdKey
                                                    : 0u;
    setDragCursor(keysOf(e->modifiers()) | buttonKeys_, false);
    hold_.start();
    if (press) press(e);
  };
  hooks.mouseMove = [this](QMouseEvent* e) {
    const int tolerance =
        appcore::StoredMainPrefNum("pickmovementtolerance", appcore::MPreferences{}.pickmovementtolerance);
    const QPoint d = e->position().toPoint() - press_;
    // Passing the tolerance on either axis is enough. With a tolerance of 3, a shift of (3, 3) is
    // still a click and (4, 0) is a drag. The flag stays set even if the pointer comes back.
    if (std::abs(d.x()) > tolerance || std::abs(d.y()) > tolerance) {
      dragged_ = true;
      hold_.stop();
    }
    viewer::ViewerGLX* v = view();
    if (!v->gl) return;
    // Motion is applied below the tolerance too, so this flag and not dragged_ decides whether the
    // release has to stop a motion.
    moved_ = true;
    v->detail = 1;
    // The point takes the vertical coordinate first.
    const viewer::Point p{short(e->position().y()), short(e->position().x())};
    // The motion is chosen anew at each move, so pressing or letting go of a modifier in mid-drag
    // changes what the drag does.
    switch (appcore::motionFor(keysOf(e->modifiers()) | buttonKeys_)) {
      case appcore::Motion::rotateObject: MainRotateObject(v, p); break;
      case appcore::Motion::rotateScene: MainRotate(v, p); break;
      case appcore::Motion::translateObject: MainTranslate(v, p); break;
      case appcore::Motion::translateScene: MainGlobalTranslate(v, p); break;
      case appcore::Motion::spinObject:
      case appcore::Motion::spinScene: MainZSpin(v, p); break;
      case appcore::Motion::zoom: MainScaleMainMouse(v, p); break;
    }
  };
  hooks.mouseRelease = [this, release](QMouseEvent* e) {
    hold_.stop();
    if (moved_ && view()->gl) stopMotion(view(), 0);
    // A click picks where the view picks; a drag or the end of a menu gesture only settles.
    if (!dragged_ && picks_ && !menuShown_ && release) release(e);
    // Colour pickup does not depend on picks_, so a click serves the palette even in a preview
    // that does not select.
    if (!dragged_ && !menuShown_) pickUpColour(e->position().toPoint());
    // buttonKeys_ is left out here: the button is up, so just the keyboard decides the cursor.
    setDragCursor(keysOf(e->modifiers()), false);
    update();
  };
}

// Does nothing unless a colour palette is visible. The background name is sent with every pick;
// the kind needs status 5, and the element needs an atom as well.
void MoleculePreview::pickUpColour(QPoint at) {
  colorpalette::ColorPalette* palette = colorpalette::IsColorPaletteVisible();
  if (!palette) return;
  const viewer::PickResult r = pickAt(at.x(), at.y());
  appcore::PickedObject pick;
  pick.backgroundName = view()->background.name;
  if (r.status == 5) {
    pick.kind = r.kind;
    if (r.kind == viewer::kPickAtom && r.object)
      pick.element = static_cast<molecule::CenterRecord*>(r.object)->atomicNumber;
  }
  palette->pickupColor(pick);
}

// The widget tree holds them: every preview of every window.
std::vector<viewer::ViewerWidget*> LivePreviews() {
  std::vector<viewer::ViewerWidget*> out;
  auto take = [&out](QWidget* w) {
    if (auto* preview = dynamic_cast<MoleculePreview*>(w)) out.push_back(preview);
  };
  for (QWidget* top : QApplication::topLevelWidgets()) {
    // findChildren() searches all descendants but leaves out the widget itself, so the top-level
    // widget is tested separately.
    take(top);
    for (QWidget* w : top->findChildren<QWidget*>()) take(w);
  }
  return out;
}

// The tests run from the most specific to the least: Command with Option zooms, Command alone
// spins, Option alone translates. A right-button press counts as Option and so shows the translate
// cursor. An unchanged cursor is not set again unless force is given.
void MoleculePreview::setDragCursor(std::uint32_t keys, bool force) {
  using namespace appcore;
  const int id = (keys & kCmdKey) && (keys & kOptionKey) ? kCursorZoom
                 : (keys & kCmdKey)                       ? kCursorSpin
                 : (keys & kOptionKey)                    ? kCursorTranslate
                 : (keys & kShiftKey)                     ? kCursorSelectRect
                                                          : kCursorDefault;
  if (!force && id == cursorId_) return;
  cursorId_ = id;
  setCursor(mainview::cursorShapeFor(id));
}

void MoleculePreview::enterEvent(QEnterEvent* event) {
  viewer::ViewerWidget::enterEvent(event);
  // Forced, because the cached id says nothing about keys that changed while the pointer was
  // elsewhere.
  setDragCursor(keysOf(QGuiApplication::queryKeyboardModifiers()), true);
}

MoleculePreview::~MoleculePreview() { clear(); }

void MoleculePreview::clear() {
  viewer::ViewerGLX* v = view();
  // The views refer to molecule_, so they are dropped before its data is freed; made_ keeps the
  // data from being freed twice.
  v->curView = nullptr;
  if (v->molecules) v->molecules->views.clear();
  if (made_) molecule::freeMoleculeData(&molecule_);
  made_ = false;
  update();
}

// The record stays owned by the preview and is valid until the next clear() or reset(). Null means
// that it could not be initialised.
molecule::MoleculeRecord* MoleculePreview::reset() {
  clear();
  made_ = molecule::initMolecule(&molecule_, 1) == 0;
  return made_ ? &molecule_ : nullptr;
}

int MoleculePreview::atomCount() const {
  return made_ && molecule_.mainStructure ? molecule_.mainStructure->centerCount : 0;
}

int MoleculePreview::present() {
  viewer::ViewerGLX* v = view();
  v->curView = nullptr;
  if (v->molecules) v->molecules->views.clear();
  const int atoms = atomCount();
  if (atoms > 0) {
    viewer::ViewedMolecule* mv = viewer::addMoleculeView(v, &molecule_);
    v->curView = mv;
    v->globalTransX = v->globalTransY = v->globalTransZ = 0;
    // The scale falls with the molecule's diameter: a radius of 4 gives 0.9 / 8 = 0.1125 of
    // initScale. The floor of 1 keeps a single atom with a tiny radius from filling the view or
    // dividing by zero.
    v->globalScale = 0.9f * viewer::initScale / (2 * std::max(mv->state.radius, 1.0f));
    // Needs a GL context, which a widget that was not yet shown may lack.
    if (v->gl) setNearAndFar(nullptr, v);
  }
  update();
  return atoms;
}

void MoleculePreview::tick() {
  viewer::ViewerGLX* v = view();
  if (!isVisible() || !tumble_ || atomCount() == 0 || !v->curView) return;
  // The turn about the view's y axis comes after the molecule's own rotation.
  const float c = std::cos(-0.06f), s = std::sin(-0.06f);
  const float turn[16] = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, 0, 0, 0, 1};
  float* r = v->curView->state.rotation;
  float out[16];
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) {
      float sum = 0;
      // The matrices are stored by column, so this is turn times r. The product goes to a separate
      // array because each column of r is read four times before it may be overwritten.
      for (int k = 0; k < 4; ++k) sum += turn[k * 4 + row] * r[col * 4 + k];
      out[col * 4 + row] = sum;
    }
  std::copy(out, out + 16, r);
  repaint();
}

void MoleculePreview::toggleTurning() {
  tumble_ = !tumble_;
  StoreTumble(tumble_);
}

void MoleculePreview::openContextMenu(const QPoint& global) {
  QMenu menu(this);
  QAction* item = menu.addAction("Tumble");
  item->setCheckable(true);
  item->setChecked(tumble_);
  // exec() blocks until the menu closes and returns null when it is dismissed, which leaves the
  // setting as it was.
  if (menu.exec(global) == item) toggleTurning();
}

}  // namespace qv::namedb
