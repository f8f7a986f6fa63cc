// Turning, moving, spinning and zooming the scene or one molecule with the mouse and the wheel.
#include <algorithm>
#include <cmath>

#include "qv/viewer/glx.h"

using qv::molecule::CenterRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;

namespace qv::viewer {

namespace {
// Turns mouse and wheel input into changes of view state. startMotion stores the pointer; the drag
// handlers take the step since then, store the new position, change rotations, translations or
// scales, and call setNearAndFar before redraw. What moves depends on what is active: moving
// fragments (atom coordinates), a slice (its own matrix), a plot (callbacks) or the views' states.
// Scene turns leave spinMatrix and tumble behind, from which TumbleStep repeats the last turn.
// Matrices are column-major, with translation in elements 12 to 14.
void redraw(ViewerGLX* v) {
  if (v->host) v->host->drawNow();
}

// Averages the views' translations into c, the shared centre handed to orientGlobal. With
// shownOnly, hidden views are left out of both the sum and the divisor; if no view counts, c stays
// zero.
void meanTranslation(ViewerGLX* v, bool shownOnly, float c[3]) {
  c[0] = c[1] = c[2] = 0;
  int n = 0;
  for (auto& mv : v->molecules->views) {
    if (shownOnly && !mv->shown) continue;
    for (int k = 0; k < 3; ++k) c[k] += mv->state.trans[k];
    ++n;
  }
  if (n)
    for (int k = 0; k < 3; ++k) c[k] /= float(n);
}

void rotZ(float degrees, float m[16]) {
  const float a = float(degrees * M_PI / 180), c = std::cos(a), s = std::sin(a);
  const float r[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  std::copy(r, r + 16, m);
}

// With delta on the left, the turn acts in screen axes whichever way the molecule already faces.
// The result is written over the matrix being read.
void multRotation(GLXView& s, const float delta[16]) { gl::multMatrix(delta, s.rotation, s.rotation); }

// A list that starts with the main structure means the whole molecule moves, so it does not count
// as a fragment selection; nor does an empty list.
bool movingFragments(const MoleculeRecord* m) {
  return m && m->movingFragments && m->movingFragments[0] && m->movingFragments[0] != m->mainStructure;
}

// Atoms of the moving fragments turned by angle about axis (molecule coordinates) through their centre.
void rotateFragments(ViewedMolecule* mv, const float axis[3], float angle) {
  MoleculeRecord* m = mv->molecule;
  // One unweighted mean over the atoms of all listed fragments, so several fragments turn together
  // as one body.
  double c[3] = {0, 0, 0};
  int n = 0;
  for (StructureRecord** f = m->movingFragments; *f; ++f)
    for (int i = 0; i < (*f)->centerCount; ++i, ++n) c[0] += (*f)->centers[i]->x, c[1] += (*f)->centers[i]->y, c[2] += (*f)->centers[i]->z;
  if (!n) return;
  for (double& x : c) x /= n;
  // The screen axis in molecule coordinates: the transpose of the view rotation.
  const float* R = mv->state.rotation;
  double k[3];
  for (int r = 0; r < 3; ++r) k[r] = R[r * 4] * axis[0] + R[r * 4 + 1] * axis[1] + R[r * 4 + 2] * axis[2];
  // The formula below needs a unit axis; any other length would distort the fragment. A zero axis
  // has no direction, so nothing turns.
  const double kl = std::sqrt(k[0] * k[0] + k[1] * k[1] + k[2] * k[2]);
  if (kl == 0) return;
  for (double& x : k) x /= kl;
  const double co = std::cos(angle), si = std::sin(angle);
  for (StructureRecord** f = m->movingFragments; *f; ++f) {
    for (int i = 0; i < (*f)->centerCount; ++i) {
      CenterRecord* a = (*f)->centers[i];
      const double p[3] = {a->x - c[0], a->y - c[1], a->z - c[2]};
      // Rodrigues' formula: d is the part of p along the axis and x is the axis crossed with p.
      // For k = (0,0,1), p = (1,0,0) and a quarter turn, d = 0 and x = (0,1,0), so p goes to
      // (0,1,0).
      const double d = k[0] * p[0] + k[1] * p[1] + k[2] * p[2];
      const double x[3] = {k[1] * p[2] - k[2] * p[1], k[2] * p[0] - k[0] * p[2], k[0] * p[1] - k[1] * p[0]};
      a->x = c[0] + p[0] * co + x[0] * si + k[0] * d * (1 - co);
      a->y = c[1] + p[1] * co + x[1] * si + k[1] * d * (1 - co);
      a->z = c[2] + p[2] * co + x[2] * si + k[2] * d * (1 - co);
    }
    // Links are reoriented only once every atom of this fragment has moved, so none is worked out
    // from a half-turned pair.
    for (int i = 0; i < (*f)->linkCount; ++i) orientLink((*f)->links[i]);
  }
}
// The pane's object is looked up among the view's slices, so a slice that is gone counts as no
// slice. paneSlice can return null and relies on this test having passed.
bool slicePane(const ViewedMolecule* mv) {
  return mv && mv->paneKind == kPickSlice && pickedSlice(mv, mv->paneObject);
}
bool plotPane(const ViewedMolecule* mv) { return mv && (mv->paneKind & (kPickPlot | kPickCurve | kPickCurvePoint)); }
ViewerSlice* paneSlice(ViewedMolecule* mv) { return pickedSlice(mv, mv->paneObject); }

// A turn delta given in screen axes, as the same turn in the molecule's frame: R^T delta R.
void toMoleculeFrame(const float R[16], const float delta[16], float out[16]) {
  float rt[16], t[16];
  for (int i = 0; i < 16; ++i) rt[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  // The transpose undoes R only because R is a pure rotation, so R must carry no scale.
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) rt[c * 4 + r] = R[r * 4 + c];
  float r3[16];
  for (int i = 0; i < 16; ++i) r3[i] = (i % 5 == 0) ? 1.0f : 0.0f;
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) r3[c * 4 + r] = R[c * 4 + r];
  gl::multMatrix(rt, delta, t);
  gl::multMatrix(t, r3, out);
}

// A slice turns about its own origin as the screen shows it; its translation stays.
void sliceRotate(ViewedMolecule* mv, ViewerSlice* sl, const float delta[16]) {
  float m[16], turned[16];
  toMoleculeFrame(mv->state.rotation, delta, m);
  // A slice is drawn inside the molecule's frame, as R S. Turning it on screen gives delta R S = R
  // (R^T delta R) S, so m belongs on the left of the slice's own matrix.
  gl::multMatrix(m, sl->state.rotation, turned);
  // The product has also turned elements 12 to 14; copying those would swing the slice about the
  // molecule's origin.
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) sl->state.rotation[c * 4 + r] = turned[c * 4 + r];
  if (sl->moved) sl->moved(sl);
}

// A slice moved by a screen delta (scene units), into the molecule's frame.
void sliceTranslate(ViewedMolecule* mv, ViewerSlice* sl, float dx, float dy) {
  const float* R = mv->state.rotation;
  const float s = mv->state.scale;
  for (int r = 0; r < 3; ++r) {
    // The transposed rotation takes the screen step into molecule axes, and the division cancels
    // the molecule's scale. With no rotation and scale 2, dx = 1 moves the slice by 0.5.
    const float d = (R[r * 4] * dx + R[r * 4 + 1] * dy) / s;
    sl->state.rotation[12 + r] += d;
    // trans repeats elements 12 to 14 of the matrix, so both must change together.
    sl->state.trans[r] = sl->state.rotation[12 + r];
  }
  if (sl->moved) sl->moved(sl);
}

// The scale is held both in the 3x3 part and in state.scale, so both take the factor. Elements 12
// to 14 are left alone, which makes the slice grow about its own origin.
void sliceScale(ViewerSlice* sl, double factor) {
  for (int c = 0; c < 3; ++c)
    for (int r = 0; r < 3; ++r) sl->state.rotation[c * 4 + r] *= float(factor);
  sl->state.scale *= float(factor);
  if (sl->moved) sl->moved(sl);
}

// The object turn of MainRotateObject and MainSpinObject: fragments (angle about the screen axis),
// the slice pane, a coupled list or the current molecule (the delta).
void turnObject(ViewerGLX* v, ViewedMolecule* mv, const float d[16], const float axis[3], float angle) {
  // Fragments return before spinMatrix is written, because their turn changes atom coordinates and
  // not a view matrix.
  if (movingFragments(mv->molecule)) {
    rotateFragments(mv, axis, angle);
    return;
  }
  std::copy(d, d + 16, v->spinMatrix);
  if (slicePane(mv)) {
    sliceRotate(mv, paneSlice(mv), d);
  } else if (v->molecules->coupled) {
    float c[3];
    meanTranslation(v, true, c);
    for (auto& other : v->molecules->views) orientGlobal(c, &other->state, d);
  } else {
    multRotation(mv->state, d);
  }
}
}  // namespace

// Keeps the list in one of two states: the main structure alone, with every moveState 0, or the
// chosen fragments, with the others see-through. Null or the main structure restores the first
// state; another fragment is added, at most once.
void setMovingFragment(MoleculeRecord* m, StructureRecord* f) {
  if (!m || !m->movingFragments || m->movingFragmentsCapacity < 2) return;
  StructureRecord** list = m->movingFragments;
  if (!f || f == m->mainStructure) {
    list[0] = m->mainStructure, list[1] = nullptr;
    for (StructureRecord* g = m->fragments; g; g = g->nextFragment) g->moveState = 0;
    return;
  }
  // The first chosen fragment leaves whole-molecule mode: the list is emptied and all fragments
  // become see-through, then f is set back to 0 below. Later choices skip this, so earlier ones
  // keep their state.
  if (list[0] == m->mainStructure) {
    list[0] = nullptr;
    for (StructureRecord* g = m->fragments; g; g = g->nextFragment) g->moveState = kFragmentSeeThrough;
  }
  // n stops at f or at the terminator. With capacity 4, fragments fit at n = 0, 1 and 2; at n = 3
  // there would be no slot left for the null.
  int n = 0;
  while (list[n] && list[n] != f) ++n;
  if (!list[n]) {
    // The list keeps its terminator; a full list takes no more.
    if (n + 1 >= m->movingFragmentsCapacity) return;
    list[n] = f, list[n + 1] = nullptr;
  }
  f->moveState = 0;
}

// While the main structure is the list's only entry, this returns 1 for it, although
// movingFragments says no.
int isMovingFragment(const MoleculeRecord* m, const StructureRecord* f) {
  if (!m || !m->movingFragments || !f) return 0;
  for (StructureRecord** g = m->movingFragments; *g; ++g)
    if (*g == f) return 1;
  return 0;
}

// Limits one step to between half and double. A wheel step of -150 gives 1 - 1.5 = -0.5, which
// would mirror the scene; it becomes 0.5.
double clampZoomFactor(double f) { return std::clamp(f, 0.5, 2.0); }

// Must run when a drag begins, or its first step is measured from where the last one ended.
void startMotion(ViewerGLX* v, Point p) { v->lastMouseV = p.v, v->lastMouseH = p.h; }

void stopMotion(ViewerGLX* v, int twice) {
  if (v->curView) {
    RecalcBoundingSphere(v->curView);
    encompassingSphere(v->curView);
  }
  setNearAndFar(nullptr, v);
  // The drag is over: molecules of other lists are drawn at full detail again.
  v->movingGlobally = 0;
  v->detail = 2;
  redraw(v);
  if (twice && !v->antsShown) redraw(v);
}

// Makes a pixel step into a turn of 0.01 radian per pixel, with an axis in the screen plane at
// right angles to the drag. For dh = 3 and dv = 4, L = 5, th = 0.05 and the axis is (0.8, -0.6,
// 0). A zero step returns false with the outputs untouched, which also avoids dividing by L = 0.
bool trackballDelta(int dh, int dv, float d[16], float* angle, float axis[3]) {
  if (dh == 0 && dv == 0) return false;
  const float L = std::sqrt(float(dh * dh + dv * dv)), th = 0.01f * L;
  const float ax = float(dv) / L, ay = float(-dh) / L, c = std::cos(th), s = std::sin(th);
  for (int i = 0; i < 16; ++i) d[i] = i % 5 == 0 ? 1.0f : 0.0f;
  d[0] = (1 - c) * ax * ax + c;
  d[1] = d[4] = (1 - c) * ax * ay;
  d[2] = ay * s;
  d[5] = (1 - c) * ay * ay + c;
  d[6] = -ax * s;
  d[8] = -ay * s;
  d[9] = ax * s;
  d[10] = c;
  if (angle) *angle = th;
  if (axis) axis[0] = ax, axis[1] = ay, axis[2] = 0;
  return true;
}

void MainRotate(ViewerGLX* v, Point p) {
  float d[16];
  // The vertical step is last minus current, so moving towards smaller v is positive. A zero step
  // clears tumble, so a drag that comes to rest leaves no spin behind.
  if (!v->molecules || !trackballDelta(p.h - v->lastMouseH, v->lastMouseV - p.v, d, nullptr, nullptr)) {
    v->tumble = 0;
    return;
  }
  v->lastMouseV = p.v, v->lastMouseH = p.h;
  std::copy(d, d + 16, v->spinMatrix);
  v->movingGlobally = 1;
  if (v->prefs.globalRotateMolecule) {
    for (auto& mv : v->molecules->views) multRotation(mv->state, d);
    // tumble says both whether and how to go on. With the preference at 1 it is 2 here and 4 in
    // the other branch, which TumbleStep tells apart by comparing with 2; at 0 nothing goes on.
    v->tumble = 2 * v->prefs.tumble;
  } else {
    float c[3];
    meanTranslation(v, true, c);
    for (auto& mv : v->molecules->views) orientGlobal(c, &mv->state, d);
    v->tumble = 4 * v->prefs.tumble;
  }
  setNearAndFar(nullptr, v);
  redraw(v);
}

void MainRotateObject(ViewerGLX* v, Point p) {
  ViewedMolecule* mv = v->curView;
  float d[16], angle, axis[3];
  if (!mv || !mv->molecule || !trackballDelta(p.h - v->lastMouseH, v->lastMouseV - p.v, d, &angle, axis)) {
    v->tumble = 0;
    return;
  }
  v->lastMouseV = p.v, v->lastMouseH = p.h;
  v->tumble = 0;
  turnObject(v, mv, d, axis, angle);
  setNearAndFar(nullptr, v);
  redraw(v);
}

void MainSpinObject(ViewerGLX* v, Point p) {
  ViewedMolecule* mv = v->curView;
  if (!mv || !mv->molecule || !v->molecules || p.v == v->lastMouseV) {
    v->tumble = 0;
    return;
  }
  // Only vertical movement counts. 100 pixels towards smaller v give 1 radian, which fragments
  // take as it is, while rotZ gets it as about 57.3 degrees.
  const float angle = -0.01f * float(p.v - v->lastMouseV), axis[3] = {0, 0, 1};
  v->lastMouseV = p.v, v->lastMouseH = p.h;
  v->tumble = 0;
  float d[16];
  rotZ(float(angle * 180 / M_PI), d);
  turnObject(v, mv, d, axis, angle);
  setNearAndFar(nullptr, v);
  redraw(v);
}

// Repeats the turn held in spinMatrix, so a scene turn must have come first. False means nothing
// was turned or drawn.
bool TumbleStep(ViewerGLX* v) {
  if (!v->tumble || !v->molecules || v->molecules->views.empty()) return false;
  if (v->tumble <= 2) {
    for (auto& mv : v->molecules->views) multRotation(mv->state, v->spinMatrix);
  } else {
    float c[3];
    meanTranslation(v, true, c);
    for (auto& mv : v->molecules->views) orientGlobal(c, &mv->state, v->spinMatrix);
  }
  setNearAndFar(nullptr, v);
  redraw(v);
  return true;
}

void MainZSpin(ViewerGLX* v, Point p) {
  if (!v->molecules || p.v == v->lastMouseV) {
    v->tumble = 0;
    return;
  }
  v->movingGlobally = 1;
  rotZ(-float(p.v - v->lastMouseV), v->spinMatrix);
  v->lastMouseV = p.v, v->lastMouseH = p.h;
  if (v->prefs.globalRotateMolecule) {
    for (auto& mv : v->molecules->views) multRotation(mv->state, v->spinMatrix);
    v->tumble = 2 * v->prefs.tumble;
  } else {
    float c[3];
    meanTranslation(v, false, c);
    for (auto& mv : v->molecules->views) orientGlobal(c, &mv->state, v->spinMatrix);
    v->tumble = 4 * v->prefs.tumble;
  }
  setNearAndFar(nullptr, v);
  redraw(v);
}

// Converts a pixel step, in place, to scene units at depth z. In the orthographic case depth plays
// no part: with a divisor of 1000 and globalScale 2, 10 pixels become 0.005 * initScale.
void GetDeltaFactors(float* dx, float* dy, ViewerGLX* v, float z) {
  if (v->orthographic) {
    const float f = initScale / float(v->aspect >= 1 ? v->width : v->height);
    *dx *= f, *dy *= f;
  } else {
    // In perspective a pixel covers more the further the object is from the eye. The floor keeps
    // the factor positive at or behind the eye, where a drag would otherwise stall or reverse.
    const float f = std::max((v->eyeDistance - v->globalTransZ - z) * v->pixelSize, 0.005f);
    *dx *= f, *dy *= f;
  }
  *dx /= v->globalScale, *dy /= v->globalScale;
}

void MainGlobalTranslate(ViewerGLX* v, Point p) {
  const int dh = p.h - v->lastMouseH, dv = v->lastMouseV - p.v;
  if (!v->molecules || (dh == 0 && dv == 0)) {
    v->tumble = 0;
    return;
  }
  v->lastMouseV = p.v, v->lastMouseH = p.h;
  if (v->molecules->coupled) {
    for (auto& mv : v->molecules->views) {
      // Starts from the raw pixels for each molecule, since GetDeltaFactors overwrites its
      // arguments and each depth has its own factor.
      float dx = float(dh), dy = float(dv);
      GetDeltaFactors(&dx, &dy, v, mv->state.trans[2]);
      mv->state.trans[0] += dx, mv->state.trans[1] += dy;
    }
  } else if (v->curView) {
    // An uncoupled list moves the current molecule once.
    float dx = float(dh), dy = float(dv);
    GetDeltaFactors(&dx, &dy, v, v->curView->state.trans[2]);
    v->curView->state.trans[0] += dx, v->curView->state.trans[1] += dy;
  }
  v->movingGlobally = 1;
  setNearAndFar(nullptr, v);
  redraw(v);
  v->tumble = 0;
}

// Moves the first target that applies: plot, slice, fragments, all molecules of a coupled list, or
// the current one. Testing coupled earlier would drag whole molecules while a slice or fragment is
// selected.
void MainTranslate(ViewerGLX* v, Point p) {
  ViewedMolecule* mv = v->curView;
  const int dh = p.h - v->lastMouseH, dv = v->lastMouseV - p.v;
  if (!mv || !mv->molecule || (dh == 0 && dv == 0)) {
    v->tumble = 0;
    return;
  }
  v->lastMouseV = p.v, v->lastMouseH = p.h;
  float dx = float(dh), dy = float(dv);
  GetDeltaFactors(&dx, &dy, v, mv->state.trans[2]);
  if (plotPane(mv)) {
    if (v->molecules->plotTranslate) v->molecules->plotTranslate(mv, 0.1f * float(dh), 0.1f * float(dv));
  } else if (slicePane(mv)) {
    sliceTranslate(mv, paneSlice(mv), dx, dy);
  } else if (movingFragments(mv->molecule)) {
    // Divided by the global scale once (in GetDeltaFactors): the fragment stays under the cursor.
    const float* R = mv->state.rotation;
    const float s = mv->state.scale;
    double m[3];
    for (int r = 0; r < 3; ++r) m[r] = (R[r * 4] * dx + R[r * 4 + 1] * dy) / s;
    for (StructureRecord** f = mv->molecule->movingFragments; *f; ++f) {
      for (int i = 0; i < (*f)->centerCount; ++i) (*f)->centers[i]->x += m[0], (*f)->centers[i]->y += m[1], (*f)->centers[i]->z += m[2];
      for (int i = 0; i < (*f)->linkCount; ++i) orientLink((*f)->links[i]);
    }
    RecalcBoundingSphere(mv);
    // Assigned after RecalcBoundingSphere so that this radius is the one that stands.
    mv->state.radius = float(3 * mv->molecule->mainStructure->sphereRadius);
  } else if (v->molecules->coupled) {
    for (auto& other : v->molecules->views) {
      float ox = float(dh), oy = float(dv);
      GetDeltaFactors(&ox, &oy, v, other->state.trans[2]);
      other->state.trans[0] += ox, other->state.trans[1] += oy;
    }
  } else {
    mv->state.trans[0] += dx, mv->state.trans[1] += dy;
  }
  setNearAndFar(nullptr, v);
  redraw(v);
  v->tumble = 0;
}

void MainScaleScene(ViewerGLX* v, double factor) {
  factor = clampZoomFactor(factor);
  v->movingGlobally = 1;
  v->globalScale *= float(factor);
  setNearAndFar(nullptr, v);
  redraw(v);
}

void MainScaleObject(ViewerGLX* v, ViewedMolecule* mv, double factor) {
  factor = clampZoomFactor(factor);
  if (slicePane(mv)) {
    sliceScale(paneSlice(mv), factor);
  } else if (plotPane(mv)) {
    if (v->molecules && v->molecules->plotScale) v->molecules->plotScale(mv, factor);
  } else {
    // Dividing the translation by the factor keeps its product with the scale. Scale 2 and
    // globalTransX 3 with factor 1.5 become 3 and 2, still 6.
    v->globalTransX /= float(factor), v->globalTransY /= float(factor), v->globalTransZ /= float(factor);
    v->globalScale *= float(factor);
  }
  setNearAndFar(nullptr, v);
  redraw(v);
}

void MainScaleMainMouse(ViewerGLX* v, Point p) {
  if (p.v == v->lastMouseV) return;
  const double factor = 1 + 0.001 * (v->lastMouseV - p.v);
  // Several molecules are scaled as a scene, unless an active slice or plot takes the zoom for
  // itself.
  if (!v->molecules || v->molecules->views.size() < 2 || slicePane(v->curView) || plotPane(v->curView))
    MainScaleObject(v, v->curView, factor);
  else
    MainScaleScene(v, factor);
  v->lastMouseV = p.v, v->lastMouseH = p.h;
  v->tumble = 0;
}

void MainScaleMainWheel(ViewerGLX* v, long notches) {
  // One percent per notch: 5 notches give 1.05, and -60 give 0.4, which the clamp raises to 0.5.
  const double factor = 1 + 0.01 * double(notches);
  if (v->molecules && v->molecules->views.size() > 1 && !slicePane(v->curView) && !plotPane(v->curView))
    MainScaleScene(v, factor);
  else
    MainScaleObject(v, v->curView, factor);
  v->tumble = 0;
}

}  // namespace qv::viewer
