// Centres and bounds of molecules, near and far planes of a view, fitting the scene, and window
// points mapped into a molecule.
#include <algorithm>
#include <cmath>

#include "qv/appcore/matrix4.h"
#include "qv/viewer/glx.h"

using qv::molecule::CenterRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::PointRecord;
using qv::molecule::StructureRecord;

namespace qv::viewer {

namespace {
// The placement is column-major with its translation in 12 to 14. The coordinates come by value,
// so out may be the array they were read from.
void placed(const ViewedMolecule* mv, double x, double y, double z, double out[3]) {
  const float* m = mv->placement;
  out[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
  out[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
  out[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
}

// How far an atom's drawing reaches from its centre. Under a ribbon the style is ignored and the
// van der Waals radius counts; a molecule without an owning view uses the default preferences.
double styleRadius(const ViewedMolecule* mv, const CenterRecord* a, int style) {
  static constexpr ViewerPrefs kDefaults{};
  const ViewerPrefs& p = mv->owner ? mv->owner->prefs : kDefaults;
  if (ribbonsShown(mv)) return a->vdwRadius;
  switch (style) {
    case kStyleTube: return p.tubeRadius;
    case kStyleBallSpoke: return p.ballSpokeRatio * a->vdwRadius;
    case kStyleSpaceFill: return a->vdwRadius;
    default: return 0.145;
  }
}

// S R applied to a vector, with R column-major.
void scaledRotate(const GLXView& s, const double d[3], double out[3]) {
  for (int r = 0; r < 3; ++r) out[r] = s.scale * (s.rotation[r] * d[0] + s.rotation[4 + r] * d[1] + s.rotation[8 + r] * d[2]);
}
}  // namespace

// Moves the structure's centre to the mean of its atoms and points, shifts the view translation to
// hold the picture still, then measures the radius. encompassingSphere reads that radius, so call
// this first after atoms, styles or the placement change.
void RecalcBoundingSphere(ViewedMolecule* mv) {
  MoleculeRecord* m = mv->molecule;
  if (!m || !m->mainStructure) return;
  StructureRecord* s = m->mainStructure;
  const double old[3] = {s->sphereCenter[0], s->sphereCenter[1], s->sphereCenter[2]};
  double c[3] = {0, 0, 0};
  int n = 0;
  for (int i = 0; i < s->centerCount; ++i, ++n) c[0] += s->centers[i]->x, c[1] += s->centers[i]->y, c[2] += s->centers[i]->z;
  for (int i = 0; i < m->pointCount; ++i, ++n) c[0] += m->points[i]->x, c[1] += m->points[i]->y, c[2] += m->points[i]->z;
  // With neither atoms nor points the mean stays at the origin, and the centre becomes the
  // placement's translation.
  if (n) c[0] /= n, c[1] /= n, c[2] /= n;
  placed(mv, c[0], c[1], c[2], s->sphereCenter);
  if (s->centerCount) {
    const double d[3] = {old[0] - s->sphereCenter[0], old[1] - s->sphereCenter[1], old[2] - s->sphereCenter[2]};
    double t[3];
    scaledRotate(mv->state, d, t);
    // The picture is trans + S R (p - centre), so a new centre needs trans + S R (new - old).
    // Unrotated at scale 1, a centre going from x = 0 to x = 1 gives d = -1, and trans grows by 1.
    for (int k = 0; k < 3; ++k) mv->state.trans[k] -= float(t[k]);
  }
  // Bounding radius: the farthest atom extent from the mean of the atoms, and every point.
  double r = 0;
  double mean[3] = {0, 0, 0};
  for (int i = 0; i < s->centerCount; ++i) mean[0] += s->centers[i]->x, mean[1] += s->centers[i]->y, mean[2] += s->centers[i]->z;
  if (s->centerCount) {
    for (double& x : mean) x /= s->centerCount;
    placed(mv, mean[0], mean[1], mean[2], mean);
  }
  for (int i = 0; i < s->centerCount; ++i) {
    const CenterRecord* a = s->centers[i];
    const int style = GetCenterModel(a);
    // Hidden atoms take no room, except under a ribbon, which spans them.
    if (style == kStyleHidden && !ribbonsShown(mv)) continue;
    double p[3];
    placed(mv, a->x, a->y, a->z, p);
    const double d = std::sqrt((p[0] - mean[0]) * (p[0] - mean[0]) + (p[1] - mean[1]) * (p[1] - mean[1]) + (p[2] - mean[2]) * (p[2] - mean[2]));
    // The drawn radius is added so that the sphere encloses the atom's surface and not just its
    // centre.
    r = std::max(r, d + styleRadius(mv, a, style));
  }
  for (int i = 0; i < m->pointCount; ++i) {
    const PointRecord* p = m->points[i];
    const double d[3] = {p->x - s->sphereCenter[0], p->y - s->sphereCenter[1], p->z - s->sphereCenter[2]};
    r = std::max(r, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
  }
  // A margin of 2 percent; the radius is 0 when nothing was measured.
  s->sphereRadius = 1.02 * r;
}

namespace {
// The mean of the atoms and points in placed coordinates, as the structure's centre.
void storeCenter(ViewedMolecule* mv) {
  MoleculeRecord* m = mv->molecule;
  StructureRecord* s = m->mainStructure;
  double c[3] = {0, 0, 0};
  int n = 0;
  for (int i = 0; i < s->centerCount; ++i, ++n) c[0] += s->centers[i]->x, c[1] += s->centers[i]->y, c[2] += s->centers[i]->z;
  for (int i = 0; i < m->pointCount; ++i, ++n) c[0] += m->points[i]->x, c[1] += m->points[i]->y, c[2] += m->points[i]->z;
  if (n) c[0] /= n, c[1] /= n, c[2] /= n;
  placed(mv, c[0], c[1], c[2], s->sphereCenter);
}
}  // namespace

// Recentres without measuring the radius again.
void updateCenterMolecule(ViewedMolecule* mv) {
  if (!mv->molecule || !mv->molecule->mainStructure) return;
  StructureRecord* s = mv->molecule->mainStructure;
  // Copied before storeCenter overwrites it; CenterUndoMolecule needs the former centre.
  const double old[3] = {s->sphereCenter[0], s->sphereCenter[1], s->sphereCenter[2]};
  storeCenter(mv);
  // Without atoms the new centre is kept but the translation is not compensated, as in
  // RecalcBoundingSphere.
  if (s->centerCount == 0) return;
  CenterUndoMolecule(mv, old);
}

// Expects the structure to hold its new centre already and c to be the former one; changes only
// the translation. Calling it twice for one move would shift the picture.
void CenterUndoMolecule(ViewedMolecule* mv, const double c[3]) {
  if (!mv->molecule || !mv->molecule->mainStructure) return;
  const double* centre = mv->molecule->mainStructure->sphereCenter;
  const double d[3] = {c[0] - centre[0], c[1] - centre[1], c[2] - centre[2]};
  double t[3];
  scaledRotate(mv->state, d, t);
  for (int k = 0; k < 3; ++k) mv->state.trans[k] -= float(t[k]);
}

// The counterpart of CenterUndoMolecule for a centre not yet stored: c is the new centre, and it
// is written to the structure last, after the old one has been used.
void adjustMoleculeCenter(ViewedMolecule* mv, const double c[3]) {
  if (!mv->molecule || !mv->molecule->mainStructure) return;
  double* centre = mv->molecule->mainStructure->sphereCenter;
  // translate(t) . scale(S) . R . translate(c - old): same picture about the new centre.
  const float S = mv->state.scale;
  const float* R = mv->state.rotation;
  const double d[3] = {c[0] - centre[0], c[1] - centre[1], c[2] - centre[2]};
  float m[16];
  for (int col = 0; col < 3; ++col)
    for (int r = 0; r < 3; ++r) m[col * 4 + r] = S * R[col * 4 + r];
  double t[3];
  scaledRotate(mv->state, d, t);
  for (int r = 0; r < 3; ++r) m[12 + r] = mv->state.trans[r] + float(t[r]);
  // The rows of a rotation have length 1, so the first row of S R has length S, and dividing by it
  // below gives the rotation back.
  const float scale = std::sqrt(m[0] * m[0] + m[4] * m[4] + m[8] * m[8]);
  // Nothing has been written yet, so a zero or NaN scale leaves both the state and the centre as
  // they were.
  if (!(scale > 0)) return;
  mv->state.scale = scale;
  for (int r = 0; r < 3; ++r) mv->state.trans[r] = m[12 + r];
  for (int col = 0; col < 3; ++col)
    for (int r = 0; r < 3; ++r) mv->state.rotation[col * 4 + r] = m[col * 4 + r] / scale;
  for (int k = 0; k < 3; ++k) centre[k] = c[k];
}

// The view radius is the largest of the atoms' sphere, the shown surfaces and the dipole arrow,
// each widened by 2 percent. setNearAndFar and SetBoundsForScene read it, so run this before them.
// A sphereRadius of 10 gives at least 10.2.
void encompassingSphere(ViewedMolecule* mv) {
  if (!mv->molecule || !mv->molecule->mainStructure) return;
  float r = float(1.02 * mv->molecule->mainStructure->sphereRadius);
  for (auto& s : mv->surfaces)
    if (s->shown) r = std::max(r, 1.02f * s->radius);
  r = std::max(r, 1.02f * dipoleReach(mv));
  mv->state.radius = r;
}

// Distance from the structure's centre to the farther end of the dipole arrow, plus the width of
// its head; 0 when no arrow is drawn, which drops out of the maximum in encompassingSphere. A
// vector of length 4 centred there, with a rigid placement, gives 2 + 0.0938 * 2 = 2.1876.
float dipoleReach(const ViewedMolecule* mv) {
  const ViewerDipole& d = mv->dipole;
  double c[3];
  if (!d.on || !dipoleDrawn(d) || !chargeWeightedCenter(mv->molecule, c)) return 0;
  // The arrow stands about the centre of all the atoms, hidden ones too; its head is as wide as
  // 0.0938 of its half-length.
  const double half = 0.5 * std::sqrt(d.vector[0] * d.vector[0] + d.vector[1] * d.vector[1] + d.vector[2] * d.vector[2]);
  const double* centre = mv->molecule->mainStructure->sphereCenter;
  double reach = 0;
  for (const double sign : {-0.5, 0.5}) {
    double p[3];
    placed(mv, c[0] + sign * d.vector[0], c[1] + sign * d.vector[1], c[2] + sign * d.vector[2], p);
    reach = std::max(reach, std::sqrt((p[0] - centre[0]) * (p[0] - centre[0]) + (p[1] - centre[1]) * (p[1] - centre[1]) +
                                      (p[2] - centre[2]) * (p[2] - centre[2])));
  }
  return float(reach + 0.0938 * half);
}

// Fits the depth range to one molecule, or to the whole list when given is null. A sphere at depth
// z with scaled radius rho spans E - G (z + rho) to E - G (z - rho): with E = 10, G = 1, z = 0 and
// rho = 5, that is 5 to 15.
void setNearAndFar(ViewedMolecule* given, ViewerGLX* v) {
  const float E = v->eyeDistance, G = v->globalScale, gz = v->globalTransZ;
  // The range kept when there is no list, or when the given molecule belongs to another view or
  // has no radius. For the whole list it is the least range, which molecules can only widen.
  float n = E - 3.9f, f = E + 3.9f;
  if (v->molecules) {
    if (given) {
      if (given->owner == v && given->state.radius > 0) {
        const float z = given->state.trans[2] + gz, rho = given->state.radius * given->state.scale;
        n = E - G * (z + rho), f = E - G * (z - rho);
      }
    } else {
      for (auto& mv : v->molecules->views) {
        // A molecule without a radius is left out together with its boxes and slices.
        if (!mv->molecule || mv->state.radius <= 0) continue;
        const float z = mv->state.trans[2] + gz, rho = mv->state.radius * mv->state.scale;
        n = std::min(n, E - G * (z + rho));
        f = std::max(f, E - G * (z - rho));
        for (const VolumeBound& box : mv->volumes)
          if (box.enabled) {
            // AdjustGLXForBoxBounds widens the planes stored in the view, so the running values go
            // in first and are read back after; otherwise what was gathered so far would be lost.
            v->zNear = n, v->zFar = f;
            AdjustGLXForBoxBounds(&box, v, mv.get());
            n = v->zNear, f = v->zFar;
          }
        for (auto& sl : mv->slices) {
          const float o = std::sqrt(sl->state.trans[0] * sl->state.trans[0] + sl->state.trans[1] * sl->state.trans[1] +
                                    sl->state.trans[2] * sl->state.trans[2]);
          // Takes 3 times the slice's scale as its reach and its whole offset as depth, so the
          // range holds whichever way the offset points.
          n = std::min(n, E - G * (3 * sl->state.scale + o + gz));
          f = std::max(f, E - G * (gz - o - 3 * sl->state.scale));
        }
      }
    }
  }
  if (!v->orthographic) {
    // A perspective frustum needs a near plane in front of the eye.
    n = std::max(n, 0.1f), f = std::max(f, 0.1f);
  } else if (n < 0) {
    // In an orthographic view the eye moves back instead, which leaves the size of the picture
    // alone. With n = -2, f = 20 and E = 10, the result is n = 0, f = 22 and E = 12, and the new
    // distance stays in the view.
    v->eyeDistance += -n;
    f += -n;
    n = 0;
  }
  v->zNear = n, v->zFar = f;
}

// Only widens the view's planes, so they must hold valid values on entry. The reach is the box's
// diagonal plus its centre's distance from the molecule's centre, which covers the box in any
// rotation. Returns that distance, 0 without a main structure.
float AdjustGLXForBoxBounds(const VolumeBound* b, ViewerGLX* v, ViewedMolecule* mv) {
  const float dx = b->x1 - b->x0, dy = b->y1 - b->y0, dz = b->z1 - b->z0;
  const float d = std::sqrt(dx * dx + dy * dy + dz * dz);
  float c = 0;
  if (mv->molecule && mv->molecule->mainStructure) {
    const double* m = mv->molecule->mainStructure->sphereCenter;
    const double ex = (b->x0 + b->x1) / 2.0 - m[0], ey = (b->y0 + b->y1) / 2.0 - m[1], ez = (b->z0 + b->z1) / 2.0 - m[2];
    c = float(std::sqrt(ex * ex + ey * ey + ez * ez));
  }
  const float E = v->eyeDistance, G = v->globalScale, o = (d + c) * mv->state.scale;
  const float z = mv->state.trans[2] + v->globalTransZ;
  v->zNear = std::min(v->zNear, E - G * (z + o));
  v->zFar = std::max(v->zFar, E - G * (z - o));
  return c;
}

// Makes box 0 the cube around the bounding sphere, so the centre and radius must be current.
// Whether the box is enabled is left as it was.
void MakeBoundaryBox(ViewedMolecule* mv) {
  if (!mv->molecule || !mv->molecule->mainStructure) return;
  const StructureRecord* s = mv->molecule->mainStructure;
  const float r = float(s->sphereRadius);
  VolumeBound& b = mv->volumes[0];
  b.x0 = float(s->sphereCenter[0]) - r, b.x1 = float(s->sphereCenter[0]) + r;
  b.y0 = float(s->sphereCenter[1]) - r, b.y1 = float(s->sphereCenter[1]) + r;
  b.z0 = float(s->sphereCenter[2]) - r, b.z1 = float(s->sphereCenter[2]) + r;
}

// The mean over all atoms and points of the list, each weighing the same, so a molecule of 300
// atoms counts three times as much as one of 100. The origin when there are none.
void findMoleculeListCenter(const ViewerGLX* v, double out[3]) {
  out[0] = out[1] = out[2] = 0;
  if (!v->molecules) return;
  long n = 0;
  for (const auto& mv : v->molecules->views) {
    const MoleculeRecord* m = mv->molecule;
    if (!m || !m->mainStructure) continue;
    const StructureRecord* s = m->mainStructure;
    auto addPlaced = [&](double x, double y, double z) {
      double p[3];
      placed(mv.get(), x, y, z, p);
      out[0] += p[0], out[1] += p[1], out[2] += p[2];
      ++n;
    };
    for (int i = 0; i < s->centerCount; ++i) addPlaced(s->centers[i]->x, s->centers[i]->y, s->centers[i]->z);
    for (int i = 0; i < m->pointCount; ++i) addPlaced(m->points[i]->x, m->points[i]->y, m->points[i]->z);
  }
  if (n) out[0] /= double(n), out[1] /= double(n), out[2] /= double(n);
}

// Gives every molecule of the list the same centre, so that they turn about one point. Needs a
// current molecule with a main structure; otherwise nothing changes.
void centerListMolecule(ViewerGLX* v) {
  if (!v->molecules || !v->curView || !v->curView->molecule || !v->curView->molecule->mainStructure) return;
  const double* cur = v->curView->molecule->mainStructure->sphereCenter;
  // A copy, because the loop overwrites the current molecule's centre through the same record.
  const double c0[3] = {cur[0], cur[1], cur[2]};
  double cl[3];
  findMoleculeListCenter(v, cl);
  for (auto& mv : v->molecules->views) {
    if (!mv->molecule || !mv->molecule->mainStructure) continue;
    double* c = mv->molecule->mainStructure->sphereCenter;
    c[0] = cl[0], c[1] = cl[1], c[2] = cl[2];
    // The current molecule's picture stays where it was.
    const double d[3] = {c0[0] - cl[0], c0[1] - cl[1], c0[2] - cl[2]};
    double t[3];
    scaledRotate(mv->state, d, t);
    // The same shift of centre goes through each molecule's own scale and rotation, since
    // translations are applied after those.
    for (int k = 0; k < 3; ++k) mv->state.trans[k] -= float(t[k]);
  }
}

// Shrinks the global scale when the molecules' circles overrun the view; it does not enlarge a
// scene that already fits. The radii must be up to date.
void SetBoundsForScene(ViewerGLX* v) {
  if (!v->molecules || v->molecules->views.empty()) return;
  float xmax = -1e30f, xmin = 1e30f, ymax = -1e30f, ymin = 1e30f;
  for (auto& mv : v->molecules->views) mv->state.visited = 0;
  for (auto& mv : v->molecules->views) {
    if (mv->state.visited) continue;
    mv->state.visited = 1;
    const float rho = mv->state.radius, tx = mv->state.trans[0], ty = mv->state.trans[1];
    xmax = std::max(xmax, tx + rho), xmin = std::min(xmin, tx - rho);
    ymax = std::max(ymax, ty + rho), ymin = std::min(ymin, ty - rho);
  }
  for (auto& mv : v->molecules->views) mv->state.visited = 0;
  // Twice the farthest reach from the view's axis, not the plain extent, because scaling keeps the
  // axis in the middle: x from -1 to 3 gives W = 6.
  const float W = 2 * std::max(std::fabs(xmax), std::fabs(xmin)), H = 2 * std::max(std::fabs(ymax), std::fabs(ymin));
  const float a = v->aspect;
  // The extents of the view state's own box: the shorter side spans initScale, the longer one
  // initScale / a when wide and initScale * a when tall.
  const float X = a < 1 ? initScale / a : initScale, Y = a < 1 ? initScale : initScale * a;
  float G = v->globalScale;
  bool changed = false;
  // The aspect is height over width. A scene flatter than the window is limited by its width,
  // otherwise by its height.
  if (W > 0 && H > 0 && a > H / W) {
    // The new scale fills 0.9 of the side: X = 4, W = 8 and G = 1 give G = 0.45, and the scene
    // then spans 3.6.
    if (W > X / G) G = 0.9f * X / W, changed = true;
  } else if (H > 0) {
    if (H > Y / G) G = 0.9f * Y / H, changed = true;
  }
  if (changed) {
    v->globalScale = G;
    // The depth range depends on the global scale, so it is worked out again for the whole list.
    setNearAndFar(nullptr, v);
  }
  InvalGLXView(v);
}

// Maps a window point, y from the top, to the view plane at z = 0 and back through the inverse of
// the molecule's transform. In a view 200 wide spanning -2 to 2, h = 50 gives x = -1. False for a
// view without size or a transform that can't be inverted, with out left alone.
bool Set2Dto3DPoint(ViewerGLX* v, const ViewedMolecule* mv, short h, short vv, double out[3]) {
  if (v->width <= 0 || v->height <= 0) return false;
  const float x = v->orthoLeft + (float(h) / float(v->width)) * (v->orthoRight - v->orthoLeft);
  const float y = v->orthoTop + (float(vv) / float(v->height)) * (v->orthoBottom - v->orthoTop);
  float t[16];
  moleculeTransform(v, mv, t, false);
  float inv[16];
  if (appcore::invert4(t, inv) != 0) return false;
  for (float f : inv)
    if (!std::isfinite(f)) return false;
  // z is 0, so the inverse's third column drops out.
  for (int r = 0; r < 3; ++r) out[r] = inv[r] * x + inv[4 + r] * y + inv[12 + r];
  return true;
}

}  // namespace qv::viewer
