// The kit view: drags turn, move, spin or scale the fragment by the modifier keys; a click (a
// drag within the pick tolerance) picks the attachment site.
#include "qv/builder/kit/kit_view.h"

#include <QCursor>
#include <QMouseEvent>
#include <algorithm>
#include <cstdlib>
#include <string>

#include "qv/builder/build_mode.h"
#include "qv/builder/nucleotides.h"
#include "qv/builder/peptides.h"
#include "qv/builder/units.h"
#include "qv/appcore/app_prefs.h"
#include "qv/appcore/colors.h"

using qv::viewer::MainGlobalTranslate;
using qv::viewer::MainRotate;
using qv::viewer::MainRotateObject;
using qv::viewer::MainScaleMainMouse;
using qv::viewer::MainTranslate;
using qv::viewer::MainZSpin;
using qv::viewer::PickResult;
using qv::viewer::Point;
using qv::viewer::ResetGLXPickState;
using qv::viewer::SetGLXBackgroundColor;
using qv::viewer::ViewedMolecule;
using qv::viewer::ViewerWidget;
using qv::viewer::clearAllMarked;
using qv::viewer::clearPickStack;
using qv::viewer::doStackAction;
using qv::viewer::element;
using qv::viewer::initScale;
using qv::viewer::kPickAtom;
using qv::viewer::pickMolecule;
using qv::viewer::setNearAndFar;
using qv::viewer::startMotion;
using qv::viewer::stopMotion;

using qv::molecule::CenterRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;
using qv::molecule::kCenterOpenValence;

namespace qv::builder::kit {

using namespace qv::viewer;

// The pair is tested before its single keys, otherwise 0x900 would give the spin cursor instead of
// scale. Shift counts only without command and option: 0x300 still gives spin.
int kitDragCursor(unsigned modifiers) {
  const bool command = modifiers & 0x100, option = modifiers & 0x800;
  if (command && option) return kCursorScale;
  if (command) return kCursorSpin;
  if (option) return kCursorTranslate;
  if (modifiers & 0x200) return kCursorShift;
  return kCursorRotate;
}

unsigned kitModifiers(Qt::KeyboardModifiers m) {
  unsigned out = 0;
  if (m & Qt::ControlModifier) out |= 0x100;
  if (m & Qt::ShiftModifier) out |= 0x200;
  if (m & Qt::AltModifier) out |= 0x800;
  if (m & Qt::MetaModifier) out |= 0x1000;
  return out;
}

namespace {

Qt::CursorShape shapeOf(int cursor) {
  switch (cursor) {
    case kCursorTranslate: return Qt::SizeAllCursor;
    case kCursorScale: return Qt::SizeVerCursor;
    case kCursorSpin: return Qt::SizeBDiagCursor;
    case kCursorShift: return Qt::CrossCursor;
    default: return Qt::OpenHandCursor;
  }
}

// The right button adds option, the middle one command and option.
unsigned withButtons(unsigned mods, Qt::MouseButtons buttons) {
  // The bits are added to those of the keys, so a plain right drag moves the fragment, a plain
  // middle drag scales it, and a right drag with Ctrl scales too.
  if (buttons & Qt::RightButton) mods |= 0x800;
  if (buttons & Qt::MiddleButton) mods |= 0x900;
  return mods;
}

// Point takes the vertical coordinate first, so y goes before x.
Point pointOf(const QMouseEvent* e) { return Point{short(e->position().y()), short(e->position().x())}; }

}  // namespace

// The three hooks share down_, moved_ and modifiers_: the press sets them, each move compares
// against them, and the release reads moved_ to tell a click from a drag. Without a current view
// the hooks do nothing.
KitView::KitView(QWidget* parent) : ViewerWidget(parent) {
  viewer::ViewerGLX* v = view();
  v->displayFlags = 3;  // build variants and bond orders
  SetGLXBackgroundColor(v, &appcore::colorSettings.array[appcore::kBackgroundBase + 1]);  // "Build"
  hooks.mousePress = [this](QMouseEvent* e) {
    viewer::ViewerGLX* v = view();
    if (!v->curView) return;
    moved_ = false;
    down_ = pointOf(e);
    modifiers_ = withButtons(kitModifiers(e->modifiers()), e->buttons());
    setDragCursor(modifiers_, true);
    startMotion(v, down_);
    if (v->gl) setNearAndFar(nullptr, v);
  };
  hooks.mouseMove = [this](QMouseEvent* e) {
    viewer::ViewerGLX* v = view();
    if (!v->curView || !v->gl || !(e->buttons() & (Qt::LeftButton | Qt::RightButton | Qt::MiddleButton)))
      return;
    const Point p = pointOf(e);
    // Keys and buttons are read again on every move, so pressing Alt in the middle of a turn
    // changes it to a translation, and the cursor follows.
    const unsigned mods = withButtons(kitModifiers(e->modifiers()), e->buttons());
    if (mods != modifiers_) setDragCursor(mods, true);
    modifiers_ = mods;
    const int tolerance =
        appcore::StoredMainPrefNum("pickmovementtolerance", appcore::MPreferences{}.pickmovementtolerance);
    // The distance is taken from the press point on each axis alone: with a tolerance of 3, an
    // offset of 3 is still a click and 4 starts the drag. Once set, moved_ stays set until the
    // next press, so dragging back to the start does not pick.
    if (std::abs(p.h - down_.h) > tolerance || std::abs(p.v - down_.v) > tolerance) moved_ = true;
    if (!moved_) return;
    v->detail = 1;
    const bool command = mods & 0x100, option = mods & 0x800, control = mods & 0x1000;
    if (command && option)
      MainScaleMainMouse(v, p);
    else if (command)
      MainZSpin(v, p);  // one fragment: its spin and the scene's are the same turn
    else if (option && control)
      MainGlobalTranslate(v, p);
    else if (option)
      MainTranslate(v, p);
    else if (control)
      MainRotate(v, p);
    else
      MainRotateObject(v, p);
  };
  hooks.mouseRelease = [this](QMouseEvent* e) {
    viewer::ViewerGLX* v = view();
    if (!v->curView) return;
    const MoleculeRecord* m = v->curView->molecule;
    if (!moved_ || !m || !m->mainStructure || m->mainStructure->centerCount == 0) {
      // FragPickEntity sets detail to 2 for its own use, so the earlier value is kept here and put
      // back.
      const int detail = v->detail;
      FragPickEntity(pointOf(e));
      v->detail = detail;
    }
    if (v->gl) stopMotion(v, 0);
    setDragCursor(0, true);
    update();
  };
}

// lastCursor_ starts at 0, which is none of the cursor numbers, so even an unforced first call
// sets the cursor.
void KitView::setDragCursor(unsigned modifiers, bool force) {
  const int c = kitDragCursor(modifiers);
  if (!force && c == lastCursor_) return;
  lastCursor_ = c;
  setCursor(QCursor(shapeOf(c)));
}

// The old view is dropped before anything else, with curView cleared ahead of the views it points
// into. The molecule is not copied: fragment() and site() return pointers into the caller's data,
// so it must stay alive while it is shown.
void KitView::showFragment(MoleculeRecord* m) {
  viewer::ViewerGLX* v = view();
  ResetGLXPickState(v);
  v->curView = nullptr;
  if (v->molecules) v->molecules->views.clear();
  if (!m || !m->mainStructure) {
    update();
    return;
  }
  ViewedMolecule* mv = viewer::addMoleculeView(v, m);
  v->curView = mv;
  mv->shown = 1;
  mv->needsProcedures = 1;
  // The first free valence is the site until the user clicks another.
  StructureRecord* s = m->mainStructure;
  for (int i = 0; i < s->centerCount; ++i)
    if (s->centers[i]->flags & kCenterOpenValence) {
      // The preselection takes the same route as a click, through currentPick and doStackAction,
      // so site() finds it on the pick stack. A fragment without a free valence gets no
      // preselected site.
      element e;
      e.kind = kPickAtom;
      e.object = s->centers[i];
      mv->currentPick = e;
      doStackAction(v, mv, &e);
      break;
    }
  v->globalTransX = v->globalTransY = v->globalTransZ = 0;
  // The scale shrinks with the fragment's diameter: radius 5 gives 0.09 of initScale. Radii below
  // 1 count as 1, giving 0.45, which keeps a lone atom from filling the view and avoids division
  // by zero.
  v->globalScale = 0.9f * initScale / (2 * std::max(mv->state.radius, 1.0f));
  if (v->gl) setNearAndFar(nullptr, v);
  if (isVisible()) update();
}

MoleculeRecord* KitView::fragment() const {
  const viewer::ViewerGLX* v = view();
  return v->curView ? v->curView->molecule : nullptr;
}

// Walks from the head of the stack and returns the first atom, passing over entries of other
// kinds.
CenterRecord* KitView::site() const {
  for (const element* e = view()->pickStackHead; e; e = e->next)
    if (e->kind == kPickAtom) return static_cast<CenterRecord*>(e->object);
  return nullptr;
}

// The old site is cleared before the new pick is tried, so a click on empty space leaves no site.
// Whatever kind is hit goes on the stack, and an atom is not tested for a free valence here.
int KitView::FragPickEntity(Point p) {
  viewer::ViewerGLX* v = view();
  ViewedMolecule* mv = v->curView;
  if (!mv) return 0;
  clearAllMarked(mv);
  clearPickStack(v);
  v->detail = 2;
  gl::GlApi* api = makeCurrentGl();
  if (!api) return 0;
  v->gl = api;
  // The result is copied while the GL context is still current; the code below works on that copy.
  const PickResult hit = *pickMolecule(mv, p, 0);
  doneCurrent();
  if (hit.status != 5 || !hit.object) {
    clearPickStack(v);
    clearAllMarked(mv);
    update();
    return 0;
  }
  element e;
  e.kind = hit.kind, e.object = hit.object, e.detail = hit.detail;
  mv->currentPick = e;
  doStackAction(v, mv, &e);
  update();
  return 1;
}

}  // namespace qv::builder::kit

// ---- the unit picture ------------------------------------------------------------------------------

namespace qv::builder::kit {

// Unlike the kit view, this one has no click tolerance and ignores modifier keys: any movement
// reported after a press turns the unit.
UnitPicture::UnitPicture(QWidget* parent) : ViewerWidget(parent) {
  viewer::ViewerGLX* v = view();
  v->displayFlags = 2;  // bond orders
  SetGLXBackgroundColor(v, &appcore::colorSettings.array[appcore::kBackgroundBase + 1]);
  hooks.mousePress = [this](QMouseEvent* e) {
    last_ = pointOf(e);
    startMotion(view(), last_);
  };
  hooks.mouseMove = [this](QMouseEvent* e) {
    if (view()->gl && view()->curView) MainRotate(view(), pointOf(e));
  };
  hooks.mouseRelease = [this](QMouseEvent*) {
    if (view()->gl) stopMotion(view(), 0);
  };
}

// The views refer to unit_, so they go before its data is freed. made_ is false when no unit was
// ever set up or initMolecule failed, and then there is nothing to free.
UnitPicture::~UnitPicture() {
  viewer::ViewerGLX* v = view();
  v->curView = nullptr;
  if (v->molecules) v->molecules->views.clear();
  if (made_) freeMoleculeData(&unit_);
}

// Each call throws away the previous unit and builds from an empty molecule, so the picture never
// accumulates atoms. The views are emptied first because they refer to the data about to be freed.
int UnitPicture::showUnit(const BuildContext& builder) {
  viewer::ViewerGLX* v = view();
  v->curView = nullptr;
  if (v->molecules) v->molecules->views.clear();
  if (made_) freeMoleculeData(&unit_);
  made_ = initMolecule(&unit_, 1) == 0;
  if (!made_) return 0;
  // The picture's unit has no services: building it records no undo step and raises no alert.
  const BuildModeRecord& bm = builder.mode;
  MoleculeRecord* m = &unit_;
  switch (bm.kitLevel) {
    case 1:
      if (bm.sybylUnit || bm.groupUnit || bm.ringUnit)
        addSybylAtom(m, nullptr, nullptr, bm.sybylUnit, bm.groupUnit, bm.ringUnit, &m->rotatableAtoms,
                     &m->rotatableLinks, &m->rotationBond);
      break;
    case 2: {
      const bool family = bm.groupUnit || bm.ringUnit || bm.ligandUnit;
      // A group, ring or ligand outranks the hybrid atom. addHybridAtom prefers the hybrid when
      // shape and element are both non-zero, so the shape is passed as 0: with hybridUnit 4,
      // elementNumber 6 and ringUnit 2, the ring is drawn.
      if (family || bm.elementNumber)
        addHybridAtom(m, nullptr, nullptr, family ? 0 : bm.hybridUnit, bm.elementNumber, bm.groupUnit, bm.ringUnit,
                      bm.ligandUnit, 0, &m->rotatableAtoms, &m->rotatableLinks, &m->rotationBond);
      break;
    }
    case 3:
      if (bm.aminoAcid)
        AddPeptide(builder.peptides, nullptr, m, nullptr, nullptr, bm.aminoAcid, bm.isomer,
                   &m->rotatableAtoms, &m->rotatableLinks, &m->rotationBond, 0);
      break;
    case 4:
      if (bm.nucleotideBase)
        addNucleotide(m, nullptr, nullptr, false, std::string(), bm.nucleotideBase, bm.nucleicForm, 1, bm.rise,
                      bm.twist);
      break;
    default:
      break;
  }
  noBondRotate(&m->rotatableAtoms, &m->rotatableLinks, &m->rotationBond);
  const int atoms = m->mainStructure->centerCount;
  // With no atoms curView stays null, so the picture is blank and dragging has no effect.
  if (atoms > 0) {
    loadVDWRadius(m->mainStructure);
    ViewedMolecule* mv = viewer::addMoleculeView(v, m);
    v->curView = mv;
    v->globalTransX = v->globalTransY = v->globalTransZ = 0;
    v->globalScale = 0.9f * initScale / (2 * std::max(mv->state.radius, 1.0f));
    if (v->gl) setNearAndFar(nullptr, v);
  }
  update();
  return atoms;
}

}  // namespace qv::builder::kit
