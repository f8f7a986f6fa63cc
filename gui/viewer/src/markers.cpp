// Constraint markers (the NOE spring among them), frozen-atom marks, peptide ribbons, surfaces
// and slices with their contours.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "qv/molecule/arrows.h"
#include "qv/viewer/glx.h"

using qv::molecule::arrowHeadRim;
using qv::molecule::CenterRecord;
using qv::molecule::ConstraintRecord;
using qv::molecule::kCenterFrozen;
using qv::molecule::kConstraintAngle;
using qv::molecule::kConstraintDihedral;
using qv::molecule::kConstraintNoe;
using qv::molecule::MoleculeRecord;
using qv::molecule::NucleotideRecord;
using qv::molecule::PeptideRecord;
using qv::molecule::PlaneRecord;
using qv::molecule::PointRecord;
using qv::molecule::ResidueRecord;
using qv::molecule::StructureRecord;
using qv::molecule::TransitionRecord;

namespace qv::viewer {

namespace {
void colour(ViewerGLX* v, const unsigned char c[3]) { v->glProcs.C3ub(v, c[0], c[1], c[2]); }
using V3 = std::array<double, 3>;
V3 at(const CenterRecord* a) { return {a->x, a->y, a->z}; }
V3 sub(const V3& a, const V3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 add(const V3& a, const V3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V3 mul(const V3& a, double k) { return {a[0] * k, a[1] * k, a[2] * k}; }
double dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V3 cross(const V3& a, const V3& b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
double norm(const V3& a) { return std::sqrt(dot(a, a)); }
// The unit vector, or false for a (near) zero one.
bool unit(V3& a) {
  const double l = norm(a);
  // Written as a negated comparison so that a NaN length is refused too. On failure a is left
  // unchanged.
  if (!(l > 1e-12)) return false;
  a = mul(a, 1 / l);
  return true;
}
void vertex(ViewerGLX* v, const V3& p) { v->glProcs.V3d(v, p[0], p[1], p[2]); }
void segment(ViewerGLX* v, const V3& a, const V3& b) {
  v->glProcs.Begin(v, GL_LINE_STRIP);
  vertex(v, a);
  vertex(v, b);
  v->glProcs.End(v);
}
// Loads a frame whose axes are x, y, z (unit, orthogonal) into the current matrix.
void multFrame(ViewerGLX* v, const V3& x, const V3& y, const V3& z) {
  // Column-major: the axes are the first three columns, so a local point (0, 0, 1) lands on z.
  const float m[16] = {float(x[0]), float(x[1]), float(x[2]), 0, float(y[0]), float(y[1]), float(y[2]), 0,
                       float(z[0]), float(z[1]), float(z[2]), 0, 0, 0, 0, 1};
  v->glProcs.MultMatrixf(v, m);
}
// A frame with z along d (unit): x is any perpendicular.
void multFrameZ(ViewerGLX* v, const V3& d) {
  // The helper axis must not be nearly parallel to d, or nothing would be left after d's share is
  // removed. The x axis serves unless d's own x component is 0.9 or more in size.
  V3 x = std::fabs(d[0]) < 0.9 ? V3{1, 0, 0} : V3{0, 1, 0};
  x = sub(x, mul(d, dot(x, d)));
  unit(x);
  // cross(d, x) as y makes the frame right-handed.
  multFrame(v, x, cross(d, x), d);
}
// A darker shade of the same colour by integer arithmetic: 255 becomes 170.
void twoThirds(ViewerGLX* v, const unsigned char c[3]) {
  v->glProcs.C3ub(v, (unsigned char)(c[0] * 2 / 3), (unsigned char)(c[1] * 2 / 3),
                  (unsigned char)(c[2] * 2 / 3));
}
void filledDisk(ViewerGLX* v, float r) {
  v->glProcs.Begin(v, GL_TRIANGLE_FAN);
  v->glProcs.V3f(v, 0, 0, 0);
  // One step more than there are slices, with the index wrapped, so the last rim vertex equals the
  // first exactly and the fan closes without a gap.
  for (int k = 0; k <= kArcSlices; ++k) {
    const double a = 2 * M_PI * (k % kArcSlices) / kArcSlices;
    v->glProcs.V3f(v, float(r * std::cos(a)), float(r * std::sin(a)), 0);
  }
  v->glProcs.End(v);
}
void arcs(ViewerGLX* v, const float* radii, int n, double sweep) {
  for (int i = 0; i < n; ++i) {
    const auto pts = markerArc(radii[i], sweep);
    v->glProcs.Begin(v, GL_LINE_STRIP);
    // The points come as a flat list with three floats each.
    for (size_t k = 0; k + 2 < pts.size(); k += 3) v->glProcs.V3fv(v, &pts[k]);
    v->glProcs.End(v);
  }
}
}  // namespace

std::vector<float> noeSpringStrip(float c) {
  // 100 steps along x from -0.4, each a band 0.1 long, turning 0.2221 rad a step.
  std::vector<float> out;
  out.reserve(100 * 2 * 9);
  double x = -0.4, th = 0;
  // Each vertex is six floats, normal first and then position, which is the layout
  // OGLDrawNOE1Constraint steps through. The normals point at the axis and have length c. The last
  // band ends near x = 0.393 after about three and a half turns, so the spring is nearly centred
  // on 0.
  for (int i = 0; i < 100; ++i) {
    const float cy = float(c * std::cos(th)), cz = float(c * std::sin(th));
    for (float px : {float(x), float(x + 0.1)}) out.insert(out.end(), {-0.0f, -cy, -cz, px, cy, cz});
    x += 0.007;
    th += 0.2221;
  }
  return out;
}

std::vector<float> markerArc(float radius, double sweep) {
  // From the x axis towards y by sweep radians, in the x-y plane.
  std::vector<float> out;
  // Yields kArcSlices + 1 points, both ends included. A quarter turn ends at (0, radius, 0), and a
  // negative sweep runs the other way round.
  for (int k = 0; k <= kArcSlices; ++k) {
    const double a = sweep * k / kArcSlices;
    out.insert(out.end(), {float(radius * std::cos(a)), float(radius * std::sin(a)), 0.0f});
  }
  return out;
}

void OGLDrawDistanceConstraint(ViewerGLX* v, ConstraintRecord* c, const unsigned char col[3]) {
  CenterRecord* a = c->constraintAtoms[0];
  CenterRecord* b = c->constraintAtoms[1];
  if (!a || !b) return;
  GLXLights(v, 0);
  colour(v, col);
  segment(v, at(a), at(b));
  V3 d = sub(at(a), at(b));
  // Atoms at the same place give no direction for the fins, so the marker ends with the line. The
  // return comes before PushMatrix and leaves the matrix stack balanced.
  if (!unit(d)) return;
  v->glProcs.PushMatrix(v);
  const V3 mid = mul(add(at(a), at(b)), 0.5);
  v->glProcs.Translated(v, mid[0], mid[1], mid[2]);
  multFrameZ(v, d);
  // Three fins about the axis, 120 degrees apart.
  for (int f = 0; f < 3; ++f) {
    const double ang = f * 2 * M_PI / 3, cs = std::cos(ang), sn = std::sin(ang);
    // Each fin is a rectangle from 0.03 to 0.2 off the axis and 0.21 long. The second one, at 120
    // degrees, has its outer edge at about (-0.1, 0.173).
    v->glProcs.Begin(v, GL_TRIANGLE_STRIP);
    v->glProcs.V3d(v, 0.03 * cs, 0.03 * sn, 0.105);
    v->glProcs.V3d(v, 0.03 * cs, 0.03 * sn, -0.105);
    v->glProcs.V3d(v, 0.2 * cs, 0.2 * sn, 0.105);
    v->glProcs.V3d(v, 0.2 * cs, 0.2 * sn, -0.105);
    v->glProcs.End(v);
  }
  v->glProcs.PopMatrix(v);
}

void OGLDrawAngleConstraint(ViewerGLX* v, ConstraintRecord* c, const unsigned char col[3]) {
  CenterRecord* p1 = c->constraintAtoms[0];
  CenterRecord* p2 = c->constraintAtoms[1];
  CenterRecord* p3 = c->constraintAtoms[2];
  if (!p1 || !p2 || !p3) return;
  V3 u = sub(at(p1), at(p2)), w = sub(at(p3), at(p2));
  // Starting 0.1 outside the atom as it is drawn in its present style keeps the disk and the arcs
  // from vanishing inside it.
  const float r = OGLGetCenterDrawnRadius(v, p2, GetCenterModel(p2), 0) + 0.1f;
  GLXLights(v, 0);
  v->glProcs.PushMatrix(v);
  v->glProcs.Translated(v, p2->x, p2->y, p2->z);
  colour(v, col);
  // unit normalises in place and reports success, so an arm of zero length is left out below while
  // the other one is still drawn.
  const bool su = unit(u), sw = unit(w);
  V3 n = cross(u, w);
  if (su) segment(v, {0, 0, 0}, mul(u, r + 0.17));
  if (sw) segment(v, {0, 0, 0}, mul(w, r + 0.17));
  // Collinear arms leave no plane to draw the arc in.
  if (su && sw && unit(n)) {
    // A short axis through the vertex, perpendicular to the plane of the angle. n has unit length
    // here because the condition above normalised it.
    segment(v, mul(n, r), mul(n, -r));
    // With the first arm as x and cross(n, u) as y, the second arm lies on the positive y side, so
    // an arc swept by the angle ends on it. Arms along x and y give n = z and an arc of 90
    // degrees.
    multFrame(v, u, cross(n, u), n);
    // Rounding can push the product slightly past 1, for which acos returns NaN.
    const double angle = std::acos(std::clamp(dot(u, w), -1.0, 1.0));
    const float radii[3] = {r + 0.12f, r + 0.14f, r + 0.16f};
    arcs(v, radii, 3, angle);
    twoThirds(v, col);
    filledDisk(v, r);
  }
  v->glProcs.PopMatrix(v);
}

void OGLDrawDihedralConstraint(ViewerGLX* v, ConstraintRecord* c, const unsigned char col[3]) {
  CenterRecord* const* q = c->constraintAtoms;
  if (!q[0] || !q[1] || !q[2] || !q[3]) return;
  V3 r = sub(at(q[1]), at(q[2]));
  if (!unit(r)) return;
  V3 s = sub(at(q[1]), at(q[0])), t = sub(at(q[2]), at(q[3]));
  // Removing the part along the axis and turning the sign leaves the direction from the central
  // axis out to the first atom; the next line does the same for the last atom. The angle between
  // the two is the dihedral seen along the axis.
  s = mul(sub(s, mul(r, dot(s, r))), -1);
  t = mul(sub(t, mul(r, dot(t, r))), -1);
  const bool ss = unit(s), st = unit(t);
  const V3 m = mul(add(at(q[1]), at(q[2])), 0.5);
  GLXLights(v, 0);
  colour(v, col);
  segment(v, at(q[1]), at(q[2]));
  // These slanted lines run from a point 0.2 out on each arm to the far end of the central bond.
  if (ss) segment(v, add(m, mul(s, 0.2)), at(q[2]));
  if (st) segment(v, add(m, mul(t, 0.2)), at(q[1]));
  v->glProcs.PushMatrix(v);
  v->glProcs.Translated(v, m[0], m[1], m[2]);
  if (ss) segment(v, {0, 0, 0}, mul(s, 0.4));
  if (st) segment(v, {0, 0, 0}, mul(t, 0.4));
  // An end atom on the central axis leaves its arm, and so the angle, undefined.
  if (ss && st) {
    // s, cross(r, s) and r form a right-handed frame with the bond as z, so the arc is drawn
    // around the bond starting at the first arm.
    const V3 y = cross(r, s);
    multFrame(v, s, y, r);
    // The arc runs from the first arm to the last, however the dihedral's sign is read.
    const double sweep = std::atan2(dot(t, y), dot(t, s));
    const float radii[3] = {0.3f, 0.32f, 0.34f};
    arcs(v, radii, 3, sweep);
    twoThirds(v, col);
    filledDisk(v, 0.08f);
  }
  v->glProcs.PopMatrix(v);
}

void OGLDrawNOE1Constraint(ViewerGLX* v, ConstraintRecord* c, const unsigned char col[3]) {
  CenterRecord* a = c->constraintAtoms[0];
  CenterRecord* b = c->constraintAtoms[1];
  if (!a || !b) return;
  GLXLights(v, 0);
  colour(v, col);
  segment(v, at(a), at(b));
  V3 d = sub(at(a), at(b));
  // Taken before unit reduces d to length 1, because the comparison with the target needs the real
  // distance.
  const double distance = norm(d);
  if (!unit(d)) return;
  // Any perpendicular will do for the spring. The cross product with z vanishes when the atoms lie
  // along z, and x then takes its place.
  V3 y = cross(d, {0, 0, 1});
  if (!unit(y)) {
    y = cross(d, {1, 0, 0});
    unit(y);
  }
  v->glProcs.PushMatrix(v);
  const V3 mid = mul(add(at(a), at(b)), 0.5);
  v->glProcs.Translated(v, mid[0], mid[1], mid[2]);
  multFrame(v, d, y, cross(d, y));
  // A stretched spring (beyond its target) is turned by 45 degrees so it shows at a glance.
  if (distance > c->value) {
    // The turn is about the local z axis, so the spring's own axis swings off the line between the
    // atoms and does not merely spin on it.
    const float cs = std::cos(0.785f), sn = std::sin(0.785f);
    const float r[16] = {cs, sn, 0, 0, -sn, cs, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    v->glProcs.MultMatrixf(v, r);
  }
  GLXLights(v, 1);
  // The open band shows its inside as well as its outside, so both faces have to be lit.
  twoSideLights(v);
  // The extra 0.08 keeps the spring outside a bond drawn as a tube.
  const auto strip = noeSpringStrip(v->tubeRadius + 0.08f);
  v->glProcs.Begin(v, GL_TRIANGLE_STRIP);
  for (size_t i = 0; i + 5 < strip.size(); i += 6) {
    v->glProcs.N3fv(v, &strip[i]);
    v->glProcs.V3fv(v, &strip[i + 3]);
  }
  v->glProcs.End(v);
  // Lights off and one-sided lighting are put back here, so that what is drawn next does not
  // inherit the spring's settings.
  GLXLights(v, 0);
  oneSideLights(v);
  v->glProcs.PopMatrix(v);
}

// Draws a constraint with its pick names: the kind, the object and an empty detail. The drawing
// routines push no names of their own and may return early, so the three pops match in each case.
void OGLPickConstraint(ViewerGLX* v, ConstraintRecord* c, const unsigned char col[3]) {
  // The kind is in the low byte, whereas the NOE mark is tested as a bit of the whole value. A NOE
  // constraint is therefore drawn as a spring but named as a distance.
  const int kind = c->constraintKind & 0xFF;
  const int name = kind == kConstraintAngle ? kPickAngle : kind == kConstraintDihedral ? kPickDihedral : kPickDistance;
  v->glProcs.PushName(v, unsigned(name));
  v->glProcs.PushName(v, pickName(v, name, c));
  v->glProcs.PushName(v, 0);
  if (kind == kConstraintAngle) OGLDrawAngleConstraint(v, c, col);
  else if (kind == kConstraintDihedral) OGLDrawDihedralConstraint(v, c, col);
  else if (c->constraintKind & kConstraintNoe) OGLDrawNOE1Constraint(v, c, col);
  else OGLDrawDistanceConstraint(v, c, col);
  v->glProcs.PopName(v);
  v->glProcs.PopName(v);
  v->glProcs.PopName(v);
}

void OGLDrawFrozens(ViewerGLX* v, MoleculeRecord* m) {
  // A mark hanging below each frozen atom on the screen, growing with the zoom.
  float mv[16];
  // The matrix has to be read before the identity replaces it. The marks are then placed by hand
  // in eye coordinates, so they hang straight down however the molecule is turned.
  v->gl->GetFloatv(GL_MODELVIEW_MATRIX, mv);
  v->glProcs.PushMatrix(v);
  v->glProcs.LoadIdentityMatrix(v);
  v->glProcs.C3ub(v, 237, 95, 237);
  v->glProcs.LineWidth(v, float(2 * v->lineScale));
  // The length of the matrix's first row is the zoom as long as the scale is the same on all axes.
  // It is applied to each mark in place of the replaced matrix.
  const float scale = std::sqrt(mv[0] * mv[0] + mv[4] * mv[4] + mv[8] * mv[8]);
  StructureRecord* s = m->mainStructure;
  for (int i = 0; i < s->centerCount; ++i) {
    const CenterRecord* a = s->centers[i];
    const int style = GetCenterModel(a);
    if (!(a->flags & kCenterFrozen) || style == kStyleHidden) continue;
    // The mark is offset by the radius at which the atom is drawn, so that its bars start below
    // the atom. The floor of 0.15 covers balls with a small ratio or radius.
    const float r = style == kStyleBallSpoke ? std::max(v->ballSpokeRatio * a->vdwRadius, 0.15f)
                    : style == kStyleSpaceFill ? a->vdwRadius
                    : style == kStyleTube      ? v->tubeRadius
                                               : 0.125f;
    GLXLights(v, 0);
    v->glProcs.PushMatrix(v);
    const double x = a->x, y = a->y, z = a->z;
    v->glProcs.Translate(v, float(mv[0] * x + mv[4] * y + mv[8] * z + mv[12]), float(mv[1] * x + mv[5] * y + mv[9] * z + mv[13]),
                         float(mv[2] * x + mv[6] * y + mv[10] * z + mv[14]));
    v->glProcs.Scale(v, scale, scale, scale);
    v->glProcs.Begin(v, GL_LINES);
    v->glProcs.V3f(v, 0, 0, 0);
    v->glProcs.V3f(v, 0, -0.5f - r, 0);
    const float half[4] = {0.2f, 0.15f, 0.1f, 0.05f};
    // Four bars that get shorter downwards. For r = 0.125 they lie at -0.225, -0.325, -0.425 and
    // -0.525, and the stem ends at -0.625.
    for (int k = 0; k < 4; ++k) {
      const float yb = -(0.1f * float(k + 1) + r);
      v->glProcs.V3f(v, -half[k], yb, 0);
      v->glProcs.V3f(v, half[k], yb, 0);
    }
    v->glProcs.End(v);
    v->glProcs.PopMatrix(v);
  }
  v->glProcs.LineWidth(v, float(v->lineScale));
  v->glProcs.PopMatrix(v);
}

// Draws each point as a star under its own pick name, yellowish when picked. The names are pushed
// and popped within one pass of the loop, so the stack is balanced between points.
void GLXDrawPoints(ViewerGLX* v, MoleculeRecord* m) {
  GLXLights(v, 0);
  for (int i = 0; i < m->pointCount; ++i) {
    const PointRecord* p = m->points[i];
    if (p->picked) v->glProcs.C3ub(v, 160, 160, 0);
    else v->glProcs.C3ub(v, 237, 95, 237);
    v->glProcs.PushName(v, pickName(v, kPickPoint, m->points[i]));
    v->glProcs.PushName(v, 0);
    star(v, float(p->x), float(p->y), float(p->z));
    v->glProcs.PopName(v);
    v->glProcs.PopName(v);
  }
}

void GLXDrawPlanes(ViewerGLX* v, MoleculeRecord* m) {
  for (int i = 0; i < m->planeCount; ++i) {
    const PlaneRecord* p = m->planes[i];
    GLXLights(v, 0);
    if (p->picked) v->glProcs.C3ub(v, 160, 160, 0);
    else v->glProcs.C3ub(v, 237, 95, 237);
    v->glProcs.PushName(v, kPickPlane);
    v->glProcs.PushName(v, pickName(v, kPickPlane, m->planes[i]));
    v->glProcs.PushName(v, 0);
    v->glProcs.PushMatrix(v);
    v->glProcs.Translated(v, p->x, p->y, p->z);
    // The disk and its outline are drawn in the plane's own frame, set by the position above and
    // this orientation.
    v->glProcs.MultMatrixf(v, p->orientation);
    drawFilledCircle(v, 0.25f);
    drawCircle(v, 0.25f);
    v->glProcs.PopMatrix(v);
    // Anchor atoms are in molecule coordinates, so these lines have to come after the plane's
    // frame is popped. They still carry the plane's pick name.
    for (int k = 0; k < p->anchorCount; ++k) {
      if (!p->anchors[k]) continue;
      segment(v, at(p->anchors[k]), {p->x, p->y, p->z});
    }
    v->glProcs.PopName(v);
    v->glProcs.PopName(v);
    v->glProcs.PopName(v);
  }
}

// Averages the atom positions weighted by atomic number: a carbon at x = 0 and an oxygen at x =
// 1.4 give 8 * 1.4 / 14 = 0.8. Centers with number 0 or below are skipped. out is zeroed first, so
// OGLDrawDipole can ignore a false return and gets the origin.
bool chargeWeightedCenter(const MoleculeRecord* m, double out[3]) {
  out[0] = out[1] = out[2] = 0;
  const StructureRecord* s = m ? m->mainStructure : nullptr;
  if (!s) return false;
  double sum = 0, acc[3] = {0, 0, 0};
  for (int i = 0; i < s->centerCount; ++i) {
    const CenterRecord* a = s->centers[i];
    if (a->atomicNumber <= 0) continue;
    sum += a->atomicNumber;
    acc[0] += a->atomicNumber * a->x, acc[1] += a->atomicNumber * a->y, acc[2] += a->atomicNumber * a->z;
  }
  if (sum <= 0) return false;
  for (int k = 0; k < 3; ++k) out[k] = acc[k] / sum;
  return true;
}

void setViewerDipole(ViewerDipole* d, const double vec[3]) {
  for (int k = 0; k < 3; ++k) d->vector[k] = vec[k];
  V3 w = {-vec[0], -vec[1], -vec[2]};
  const double len = norm(w);
  // A vanishing vector has no direction, so the matrix becomes the identity. OGLDrawDipole does
  // not draw such a dipole, as dipoleDrawn refuses it.
  if (!unit(w)) {
    const float id[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::copy(id, id + 16, d->matrix);
    return;
  }
  // The local z axis runs from the tip to the tail, so it points against the vector; the arrow
  // is two units long in its own frame.
  V3 x = std::fabs(w[0]) < 0.9 ? V3{1, 0, 0} : V3{0, 1, 0};
  x = sub(x, mul(w, dot(x, w)));
  unit(x);
  const V3 y = cross(w, x);
  // The local arrow runs from z = 1 to z = -1, so half the length as scale makes it as long as the
  // vector. For (0, 0, 2), w is (0, 0, -1) and h is 1, which puts the tip at z = 1 and the tail at
  // z = -1: the arrow is centred on the origin of its frame.
  const double h = len / 2;
  const float m[16] = {float(h * x[0]), float(h * x[1]), float(h * x[2]), 0, float(h * y[0]), float(h * y[1]), float(h * y[2]), 0,
                       float(h * w[0]), float(h * w[1]), float(h * w[2]), 0, 0, 0, 0, 1};
  std::copy(m, m + 16, d->matrix);
}

bool dipoleDrawn(const ViewerDipole& d) {
  // The limit applies to each component on its own, not to the length, so (0.009, 0.009, 0.009) is
  // not drawn.
  return std::fabs(d.vector[0]) > 0.01 || std::fabs(d.vector[1]) > 0.01 || std::fabs(d.vector[2]) > 0.01;
}

void OGLDrawDipole(ViewerGLX* v, ViewedMolecule* mv) {
  const ViewerDipole& d = mv->dipole;
  if (!dipoleDrawn(d)) return;
  double c[3];
  chargeWeightedCenter(mv->molecule, c);
  v->glProcs.PushMatrix(v);
  v->glProcs.Translated(v, c[0], c[1], c[2]);
  v->glProcs.MultMatrixf(v, d.matrix);
  v->glProcs.C3ub(v, 200, 200, 0);
  // The star marks the tail, at local z = 1; the head is built at the other end.
  star(v, 0, 0, 1);
  v->glProcs.Begin(v, GL_LINE_STRIP);
  v->glProcs.V3f(v, 0, 0, 1);
  v->glProcs.V3f(v, 0, 0, -1);
  v->glProcs.End(v);
  // The head takes up the last 0.3125 of the shaft, so its base ring lies at z = -0.6875. Since
  // the frame is scaled with the dipole, the head grows along with it.
  constexpr float arrowH = 0.3125f, ringZ = -1 + arrowH;
  const auto rim = arrowHeadRim();
  v->glProcs.C3ub(v, 160, 160, 0);
  // First the flat base of the head in a darker shade, then the cone from the tip. Both use the
  // same rim moved to ringZ, so they meet without a gap.
  v->glProcs.Begin(v, GL_TRIANGLE_FAN);
  v->glProcs.V3f(v, 0, 0, ringZ);
  for (const auto& p : rim) v->glProcs.V3f(v, float(p[0]), float(p[1]), ringZ);
  v->glProcs.End(v);
  v->glProcs.C3ub(v, 200, 200, 0);
  v->glProcs.Begin(v, GL_TRIANGLE_FAN);
  v->glProcs.V3f(v, 0, 0, -1);
  for (const auto& p : rim) v->glProcs.V3f(v, float(p[0]), float(p[1]), ringZ);
  v->glProcs.End(v);
  v->glProcs.PopMatrix(v);
}

namespace {
// The pointer's two bitmaps (bottom row first, 4 bytes a row): a square sight with four ticks,
// and its outline one pixel thicker with a centre dot.
struct PointerBitmaps {
  unsigned char sight[128] = {}, outline[128] = {};
  // constexpr, so both bitmaps are worked out during compilation and nothing has to be built
  // before the first draw.
  constexpr PointerBitmaps() {
    auto set = [](unsigned char* b, int x, int y) {
      // The leftmost pixel of each byte is its highest bit, the order glBitmap expects by default.
      // Pixel x = 9 goes to byte 1 of its row with mask 0x40.
      if (x >= 0 && x < 32 && y >= 0 && y < 32) b[y * 4 + x / 8] |= (unsigned char)(0x80 >> (x % 8));
    };
    auto sightPixel = [](int x, int y) {
      const bool square = (x >= 9 && x <= 22 && (y == 9 || y == 22)) || (y >= 9 && y <= 22 && (x == 9 || x == 22));
      const bool ticks = (x == 15 && (y < 6 || y > 25)) || (y == 16 && (x < 6 || x > 25));
      return square || ticks;
    };
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        if (sightPixel(x, y)) set(sight, x, y);
        // A pixel belongs to the outline if any of the 3 by 3 pixels around it belongs to the
        // sight, which thickens each stroke by one pixel on every side.
        bool near = false;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) near = near || sightPixel(x + dx, y + dy);
        if (near || (x >= 14 && x <= 16 && y >= 15 && y <= 17)) set(outline, x, y);
      }
  }
};
constexpr PointerBitmaps kPointerBitmaps;
}  // namespace

void OGLDrawPointer(ViewerGLX* v, const ViewerEvalPoint& e) {
  float p[3], q[3];
  GLXTransform(v, e.point, p);
  GLXTransform(v, e.normalPoint, q);
  // The normal's point is nearer only where the surface faces the viewer.
  if (!(q[2] < p[2])) return;
  const PointerBitmaps& b = kPointerBitmaps;
  // The pointer is drawn over everything already in the picture, so geometry in front of it cannot
  // cut into it.
  v->gl->Disable(GL_DEPTH_TEST);
  v->glProcs.C3ub(v, 0, 0, 0);
  // GL takes the colour of a bitmap from the moment the raster position is set, so the colour has
  // to be chosen before this call.
  v->glProcs.RasterPos3f(v, e.point[0], e.point[1], e.point[2]);
  // The offset of 15, 16 puts the middle of the sight on the point. Drawing also moves the raster
  // position by 32 pixels each way, which is why it is set afresh for the second bitmap.
  v->gl->Bitmap(32, 32, 15, 16, 32, 32, b.outline);
  v->glProcs.C3ub(v, 153, 153, 0);
  // The sight goes on top of its own black outline, which keeps it visible on light and dark
  // surfaces alike.
  v->glProcs.RasterPos3f(v, e.point[0], e.point[1], e.point[2]);
  v->gl->Bitmap(32, 32, 15, 16, 32, 32, b.sight);
  v->gl->Enable(GL_DEPTH_TEST);
}

namespace {
// One element of a box under its own name (with an empty detail, as every hit carries one).
template <class Draw>
void namedBoxPart(ViewerGLX* v, unsigned name, Draw draw) {
  v->glProcs.PushName(v, name);
  v->glProcs.PushName(v, 0);
  draw();
  v->glProcs.PopName(v);
  v->glProcs.PopName(v);
}
}  // namespace

void drawCornerVolume(ViewerGLX* v, int marked) {
  // The corners of a small tetrahedron with legs of 0.2, set 0.01 off the box corner. Corner 1 is
  // the one nearest the box corner.
  const float p[4][3] = {{0.21f, 0.01f, 0.01f}, {0.01f, 0.01f, 0.01f}, {0.01f, 0.21f, 0.01f}, {0.01f, 0.01f, 0.21f}};
  const unsigned char light = marked ? 245 : 119, dark = marked ? 160 : 34;
  auto strip = [&](std::initializer_list<int> corners) {
    v->glProcs.Begin(v, GL_TRIANGLE_STRIP);
    for (int k : corners) v->glProcs.V3fv(v, p[k]);
    v->glProcs.End(v);
  };
  // The three faces along the box's edges light, the slanted one dark.
  v->glProcs.C3ub(v, light, light, marked ? 85 : light);
  // Four indices make two faces, 0 1 2 and 1 2 3; the next strip adds the third face that meets at
  // corner 1.
  strip({0, 1, 2, 3});
  strip({0, 1, 3});
  v->glProcs.C3ub(v, dark, dark, marked ? 0 : dark);
  strip({0, 2, 3});
}

void drawSidesVolume(ViewerGLX* v, const VolumeBound& b) {
  // The sides are drawn slightly inside the box so that they do not compete in depth with its
  // edges.
  const float d = 0.015f;
  const float x[2] = {b.x0 + d, b.x1 - d}, y[2] = {b.y0 + d, b.y1 - d}, z[2] = {b.z0 + d, b.z1 - d};
  auto V = [&](int ix, int iy, int iz) { v->glProcs.V3f(v, x[ix], y[iy], z[iz]); };
  v->gl->PolygonStipple(tpat(8));
  v->gl->Enable(GL_POLYGON_STIPPLE);
  // Each row lists the corners of one side as 0 or 1 per axis, in the zigzag order that a strip of
  // two triangles needs.
  const int sides[6][4][3] = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0, 0, 1}, {1, 0, 1}, {0, 1, 1}, {1, 1, 1}},
                              {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {1, 0, 1}}, {{0, 1, 0}, {1, 1, 0}, {0, 1, 1}, {1, 1, 1}},
                              {{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}}, {{1, 0, 0}, {1, 1, 0}, {1, 0, 1}, {1, 1, 1}}};
  for (const auto& side : sides) {
    v->glProcs.Begin(v, GL_TRIANGLE_STRIP);
    for (const auto& c : side) V(c[0], c[1], c[2]);
    v->glProcs.End(v);
  }
  v->gl->Disable(GL_POLYGON_STIPPLE);
}

void drawBoundVolume(ViewerGLX* v, const VolumeBound& b) {
  const float x[2] = {b.x0, b.x1}, y[2] = {b.y0, b.y1}, z[2] = {b.z0, b.z1};
  GLXLights(v, 0);
  // Edges and sides in the inverse of the background.
  auto byte = [](float f) { return int(std::lround(std::clamp(f, 0.0f, 1.0f) * 255)); };
  const unsigned char inverse[3] = {(unsigned char)(255 - byte(v->backgroundRGB[0])),
                                    (unsigned char)(255 - byte(v->backgroundRGB[1])),
                                    (unsigned char)(255 - byte(v->backgroundRGB[2]))};
  // Corners 1 to 8 (1 + 4 ix + 2 iy + iz), each glyph pointing into the box.
  for (int ix = 0; ix < 2; ++ix)
    for (int iy = 0; iy < 2; ++iy)
      for (int iz = 0; iz < 2; ++iz) {
        // The corner at high x, low y and high z gets 1 + 4 + 0 + 1 = 6. cornerMarked counts from
        // 0, hence the n - 1 below.
        const int n = 1 + 4 * ix + 2 * iy + iz;
        namedBoxPart(v, unsigned(n), [&] {
          v->glProcs.PushMatrix(v);
          v->glProcs.Translate(v, x[ix], y[iy], z[iz]);
          // drawCornerVolume builds the glyph towards positive x, y and z. Mirroring the axes on
          // which the corner lies at the high end turns it into the box.
          v->glProcs.Scale(v, ix ? -1.0f : 1.0f, iy ? -1.0f : 1.0f, iz ? -1.0f : 1.0f);
          drawCornerVolume(v, b.cornerMarked[n - 1]);
          v->glProcs.PopMatrix(v);
        });
      }
  // Edges along x (names 9 to 12), y (13 to 16) and z (17 to 20).
  unsigned name = 9;
  // name runs on through all three axes, so the order of these loops fixes the edge names: the y
  // edge at i = 0, j = 1 is 14. A mark applies to all four edges of its axis.
  for (int axis = 0; axis < 3; ++axis) {
    if (b.edgeMarked[axis]) v->glProcs.C3ub(v, 255, 0, 0);
    else v->glProcs.C3ub(v, inverse[0], inverse[1], inverse[2]);
    for (int i = 0; i < 2; ++i)
      for (int j = 0; j < 2; ++j)
        namedBoxPart(v, name++, [&] {
          v->glProcs.Begin(v, GL_LINES);
          if (axis == 0) v->glProcs.V3f(v, x[0], y[i], z[j]), v->glProcs.V3f(v, x[1], y[i], z[j]);
          if (axis == 1) v->glProcs.V3f(v, x[i], y[0], z[j]), v->glProcs.V3f(v, x[i], y[1], z[j]);
          if (axis == 2) v->glProcs.V3f(v, x[i], y[j], z[0]), v->glProcs.V3f(v, x[i], y[j], z[1]);
          v->glProcs.End(v);
        });
  }
  // The sides (21), drawn only with the view's "boxSides" preference; the name is there either
  // way.
  namedBoxPart(v, 21, [&] {
    v->glProcs.C3ub(v, inverse[0], inverse[1], inverse[2]);
    if (v->prefs.boxSides) drawSidesVolume(v, b);
  });
}

void OGLDrawTransitionArrowHead(ViewerGLX* v, const double end[3], const double direction[3]) {
  v->glProcs.PushMatrix(v);
  v->glProcs.Translated(v, end[0], end[1], end[2]);
  V3 d = {direction[0], direction[1], direction[2]};
  // The head is built along local z, with its point at the origin and its base further out. A zero
  // direction leaves it along the z axis of the current frame.
  if (unit(d)) multFrameZ(v, d);
  GLXLights(v, 1);
  const auto rim = arrowHeadRim();
  // This fan closes the base, centred 0.2 behind the point; the second fan is the cone itself,
  // starting at the point.
  v->glProcs.Begin(v, GL_TRIANGLE_FAN);
  v->gl->Normal3f(0, 0, 1);
  v->glProcs.V3f(v, 0, 0, 0.2f);
  for (const auto& p : rim) v->glProcs.V3f(v, float(p[0]), float(p[1]), float(p[2]));
  v->glProcs.End(v);
  v->glProcs.Begin(v, GL_TRIANGLE_FAN);
  v->gl->Normal3f(0, 0, -1);
  v->glProcs.V3f(v, 0, 0, 0);
  for (const auto& p : rim) {
    const double l = std::hypot(p[0], p[1]);
    // Normals pointing straight out from the axis make the cone look round, although it is built
    // from flat triangles.
    v->gl->Normal3f(float(p[0] / l), float(p[1] / l), 0);
    v->glProcs.V3f(v, float(p[0]), float(p[1]), float(p[2]));
  }
  v->glProcs.End(v);
  v->glProcs.PopMatrix(v);
}

void OGLDrawTransitions(ViewerGLX* v, ViewedMolecule* mv) {
  MoleculeRecord* m = mv->molecule;
  // Each finished transition is drawn as a curved arrow: a Hermite curve from the source to just
  // short of the target, with a cone in the remaining gap. Those that are not complete, or lack a
  // first atom at either end, are passed over.
  for (TransitionRecord* t = m->transitions; t; t = t->next) {
    if (t->complete != 1 || !t->source1 || !t->dest1) continue;
    v->glProcs.PushName(v, unsigned(kPickTransition));
    v->glProcs.PushName(v, pickName(v, kPickTransition, t));
    v->glProcs.PushName(v, 0);  // every hit carries a detail
    GLXLights(v, 0);
    v->gl->CallList(t->marked ? v->highlightMaterial : v->transitionMaterial);
    if (t->marked) v->glProcs.C3ub(v, 160, 160, 0);
    else v->glProcs.C3ub(v, 50, 50, 200);
    const bool sourceBond = t->sourceKind != 1 && t->source2;
    // A source or target given by two atoms is represented by the midpoint between them.
    const V3 p0 = t->source2 ? mul(add(at(t->source1), at(t->source2)), 0.5) : at(t->source1);
    V3 p1 = t->dest2 ? mul(add(at(t->dest1), at(t->dest2)), 0.5) : at(t->dest1);
    V3 e = sub(p1, p0);
    // The distance sets how far the curve bulges. The limits keep a short arrow visibly curved and
    // a long one from swinging out: ends 10 apart still use 3.
    const double d = std::clamp(norm(e), 0.5, 3.0);
    unit(e);
    V3 t0;
    const int madeUp = sourceBond ? GetLinkConnection(t->source1, t->source2, e, t0) : GetCenterConnection(t->source1, e, t0);
    if (madeUp) {
      // A non-zero result has its direction mirrored about the line to the target, or reversed
      // when it hardly points that way. With e = (1, 0, 0) and t0 = (0.6, 0.8, 0), k is 0.6 and t0
      // becomes (0.6, -0.8, 0): the same advance on the other side.
      const double k = dot(t0, e);
      t0 = k >= 0.02 ? sub(mul(e, 2 * k), t0) : mul(t0, -1);
    }
    t0 = mul(t0, d);
    const V3 back = mul(e, -1);
    // The target decides how the arrow comes in: towards an atom, towards a bond, or else towards
    // the gap between two atoms that need not be bonded.
    const bool atomEnd = t->destKind == 1 && !t->dest2, bondEnd = t->destKind == 8 && t->dest2;
    V3 n;
    float r = 0;
    if (atomEnd) {
      GetCenterConnection(t->dest1, back, n);
      r = OGLGetCenterDrawnRadius(v, t->dest1, GetCenterModel(t->dest1), t->dest1->pickMark ? 1 : 0);
      // The curve stops 0.2 outside the atom's drawn surface, which leaves just enough room for
      // the cone.
      p1 = add(p1, mul(n, r + 0.2));
    } else {
      if (bondEnd) GetLinkConnection(t->dest1, t->dest2, back, n);
      else GetGapConnection(t->dest1, t->dest2 ? t->dest2 : t->dest1, back, n);
      p1 = add(p1, mul(n, 0.2));
    }
    // n points away from the target, so the curve has to arrive along -n for the cone to continue
    // it smoothly.
    const V3 t1 = mul(n, -d);
    v->glProcs.LineWidth(v, float(2 * v->lineScale));
    v->glProcs.Begin(v, GL_LINE_STRIP);
    // Twenty-one samples of the Hermite curve, from p0 at w = 0 to p1 at w = 1. Halfway the
    // weights are 0.5 for each end point, 0.125 for t0 and -0.125 for t1.
    for (int i = 0; i <= 20; ++i) {
      const double w = 0.05 * i, w2 = w * w, w3 = w2 * w;
      vertex(v, add(add(mul(p0, 2 * w3 - 3 * w2 + 1), mul(t0, w3 - 2 * w2 + w)), add(mul(p1, -2 * w3 + 3 * w2), mul(t1, w3 - w2))));
    }
    v->glProcs.End(v);
    v->glProcs.LineWidth(v, float(v->lineScale));
    // The same place as the end of the curve but without the 0.2, so the cone spans exactly from
    // the curve to the target.
    const V3 tip = atomEnd ? add(at(t->dest1), mul(n, r)) : mul(add(at(t->dest1), at(t->dest2 ? t->dest2 : t->dest1)), 0.5);
    // The cone's base lies back along the connection direction, where the curve ends.
    const double tipd[3] = {tip[0], tip[1], tip[2]}, dir[3] = {n[0], n[1], n[2]};
    OGLDrawTransitionArrowHead(v, tipd, dir);
    GLXLights(v, 0);
    v->glProcs.PopName(v);
    v->glProcs.PopName(v);
    v->glProcs.PopName(v);
  }
}

// Draws the part of a residue's ribbon between two of its 16 cross-sections, numbered 0 to 15.
// Pieces that share a number, such as 0 to 3 and 3 to 12, meet without a gap. K holds the two edge
// points at each end and T the tangents there, which must point out of the patch.
void DrawRibbonPatch(ViewerGLX* v, const double K[4][3], const double T[4][3], int first, int last) {
  // Cubic across the residue (u), linear across the ribbon (v): the net of the evaluator rows
  // (K0, K1), (K0 - 0.33 T0, K1 - 0.33 T1), (K2 - 0.33 T2, K3 - 0.33 T3), (K2, K3).
  V3 net[4][2];
  for (int k = 0; k < 3; ++k) {
    net[0][0][k] = K[0][k], net[0][1][k] = K[1][k];
    // Control points a third of the way along the tangents give the cubic those end tangents. The
    // sign is minus because the tangents point outwards and the control points belong inside.
    net[1][0][k] = K[0][k] - 0.33 * T[0][k], net[1][1][k] = K[1][k] - 0.33 * T[1][k];
    net[2][0][k] = K[2][k] - 0.33 * T[2][k], net[2][1][k] = K[3][k] - 0.33 * T[3][k];
    net[3][0][k] = K[2][k], net[3][1][k] = K[3][k];
  }
  const V3 k0 = {K[0][0], K[0][1], K[0][2]}, k1 = {K[1][0], K[1][1], K[1][2]}, k2 = {K[2][0], K[2][1], K[2][2]},
           k3 = {K[3][0], K[3][1], K[3][2]};
  auto tv = [&](int i) { return V3{T[i][0], T[i][1], T[i][2]}; };
  // The factors change places at the far end because the tangents there point the opposite way.
  // Both ends thus get normals on the same side of the ribbon.
  const V3 n[2][2] = {{cross(sub(k0, k1), tv(0)), cross(sub(k0, k1), tv(1))}, {cross(tv(2), sub(k2, k3)), cross(tv(3), sub(k2, k3))}};
  first = std::clamp(first, 0, 15), last = std::clamp(last, 0, 15);
  v->gl->Begin(GL_QUAD_STRIP);
  for (int i = first; i <= last; ++i) {
    const double u = i / 15.0, w = 1 - u;
    // The cubic Bernstein weights, which add up to 1: u = 0 gives the first row of the net and u =
    // 1 the last.
    const double b[4] = {w * w * w, 3 * u * w * w, 3 * u * u * w, u * u * u};
    for (int j = 0; j < 2; ++j) {
      V3 p{0, 0, 0};
      for (int r = 0; r < 4; ++r) p = add(p, mul(net[r][j], b[r]));
      // The blended normal is not brought to unit length; GL_NORMALIZE, enabled in SetupOpenGL,
      // takes care of that.
      const V3 normal = add(mul(n[0][j], w), mul(n[1][j], u));
      v->gl->Normal3f(float(normal[0]), float(normal[1]), float(normal[2]));
      v->gl->Vertex3f(float(p[0]), float(p[1]), float(p[2]));
    }
  }
  v->gl->End();
}

int NucleotideGetRibbonCenter(const NucleotideRecord* n, double out[3]) {
  // The ribbon passes through the phosphorus, or through atomO5 where there is none. If both are
  // absent the result is 0 and out is left untouched, so callers have to test it.
  const CenterRecord* a = n ? (n->atomP ? n->atomP : n->atomO5) : nullptr;
  if (!a) return 0;
  out[0] = a->x, out[1] = a->y, out[2] = a->z;
  return 1;
}

namespace {
// The material of a residue's ribbon: highlighted when selected, else by its colouring.
void residueMaterial(ViewerGLX* v, const ResidueRecord* r, int code, bool nucleotide) {
  if (!r) {
    v->gl->CallList(v->ribbonMaterial);
    return;
  }
  // Selection comes before any colouring, so a picked residue stands out whatever scheme is in
  // use.
  if (r->picked) {
    v->gl->CallList(v->highlightMaterial);
    return;
  }
  // The residue's own colouring, else its structure's.
  const unsigned how = GetResDisplayModel(r) & 0xFFFF0000u;
  // An index outside its table falls back to the plain ribbon material. This also covers a residue
  // without a chain, which is passed as -1.
  auto pick = [&](const unsigned* table, int n, int i) { v->gl->CallList(i >= 0 && i < n ? table[i] : v->ribbonMaterial); };
  // The bits are tested in this order, and the first one found decides when more than one is set.
  if (how & 0x80000) {
    if (nucleotide) pick(v->nucleotideMaterials, 6, code);
    else pick(v->peptideMaterials, 21, code);
  } else if (how & 0x20000) {
    pick(v->secStructMaterials, 4, r->secondaryStructure);
  } else if (how & 0x40000) {
    pick(v->chainMaterials, 27, r->chain ? r->chain->number : -1);
  } else {
    v->gl->CallList(v->ribbonMaterial);
  }
}
V3 unitOf(V3 a) {
  unit(a);
  return a;
}
int structureOf(const PeptideRecord* p) { return p && p->residue ? p->residue->secondaryStructure : 0; }
}  // namespace

bool ribbonsShown(const ViewedMolecule* mv) {
  const StructureRecord* s = mv && mv->molecule ? mv->molecule->mainStructure : nullptr;
  // Either the view's own switch or any of the low 16 bits of the structure's model options turns
  // ribbons on.
  return mv && (mv->ribbons || (s && (static_cast<unsigned>(s->display.modelOptions) & 0xFFFFu)));
}

FontDescRec moleculeLabelFont(const ViewerGLX* v, const MoleculeRecord* m) {
  FontDescRec f = v->labelFont;
  // The molecule's font counts only as a whole: without a name or with a size of 0 the view's
  // label font is used unchanged.
  if (m && m->labelFontName[0] && m->labelSize > 0) {
    // The name is a fixed array that may be filled to the end without a terminator, so its length
    // has to be limited.
    f.name.assign(m->labelFontName, strnlen(m->labelFontName, sizeof m->labelFontName));
    f.size = m->labelSize;
  }
  return f;
}

// Draws one patch per residue, from the midpoint between its alpha carbon and the previous one to
// the midpoint towards the next. The C=O directions of the two peptide links give the width
// direction, so neighbouring residues compute the same edge at their common midpoint and the
// ribbon is continuous.
int OGLDrawPeptideRibbons(ViewerGLX* v, ViewedMolecule* mv) {
  MoleculeRecord* m = mv->molecule;
  GLXLights(v, 1);
  twoSideLights(v);
  v->glProcs.PushName(v, kPickResidue);
  for (int i = 0; m && i < m->peptideCount; ++i) {
    PeptideRecord* P = m->peptides[i];
    if (!P || !IsValidPeptide(P)) continue;
    PeptideRecord* prev = GetNitrogenNeighbor(P);
    PeptideRecord* next = GetCarbonNeighbor(P);
    // An end of the chain is fine, but a neighbour that exists and is incomplete cannot supply the
    // atoms read below.
    if ((prev && !IsValidPeptide(prev)) || (next && !IsValidPeptide(next))) continue;
    CenterRecord* cValence = GetCarbonValence(P);
    CenterRecord* nValence = GetNitrogenValence(P);
    residueMaterial(v, P->residue, P->code, false);
    const V3 N = at(P->atomN), CA = at(P->atomCA), C = at(P->atomC), O = at(P->atomO);
    V3 prevCA, prevC, prevO, nextCA;
    if (prev) {
      prevCA = at(prev->atomCA), prevC = at(prev->atomC), prevO = at(prev->atomO);
    } else {
      // At the start of a chain the missing neighbour is invented: 3 units beyond N in the
      // direction from CA to N, with an oxygen placed as in this residue. The other end is
      // extended in the same way below.
      prevCA = prevC = add(N, mul(unitOf(sub(N, CA)), 3));
      prevO = add(prevC, unitOf(sub(O, C)));
    }
    if (next) nextCA = at(next->atomCA);
    else nextCA = add(C, mul(unitOf(sub(C, CA)), 3));
    const V3 a = unitOf(sub(nextCA, CA)), b = unitOf(sub(prevCA, CA));
    V3 h = unitOf(sub(prevO, prevC)), l = unitOf(sub(O, C));
    const V3 g = unitOf(cross(h, b)), k = unitOf(cross(l, a));
    V3 mid0 = mul(add(CA, prevCA), 0.5), mid1 = mul(add(CA, nextCA), 0.5);
    // Half-widths: wide where two helix residues meet (shifted outwards), narrow into coils.
    const int ss = structureOf(P);
    // Absent neighbour 0.4, helix next to helix 1.5 with a shift, value 2 on either side full
    // width, all other pairs 0.5. The rule gives the same width when the two residues change
    // places; otherwise the patches on either side of a midpoint would not fit together.
    auto widen = [&](const PeptideRecord* other, V3& half, V3& edge, const V3& shift) {
      if (!other) {
        half = mul(half, 0.4);
        return;
      }
      const int os = structureOf(other);
      if (os == 1) {
        if (ss == 1) {
          half = mul(half, 1.5);
          edge = add(edge, shift);
        } else if (ss != 2) {
          half = mul(half, 0.5);
        }
      } else if (os != 2 && ss != 2) {
        half = mul(half, 0.5);
      }
    };
    widen(prev, h, mid0, g);
    // The next residue computes its g from the same C=O and the reversed chain direction, which is
    // exactly -k. Both patches therefore move their common edge by the same amount.
    widen(next, l, mid1, mul(k, -1));
    double K[4][3], T[4][3];
    const V3 k0 = add(mid0, h), k1 = sub(mid0, h);
    // The far edge keeps the ribbon from twisting over.
    const bool flip = dot(l, h) < 0;
    const V3 k2 = flip ? sub(mid1, l) : add(mid1, l), k3 = flip ? add(mid1, l) : sub(mid1, l);
    // Each tangent is as long as the distance between the ends of its edge, so the bend keeps its
    // proportions for short and long patches.
    const double dA = norm(sub(k0, k2)), dB = norm(sub(k1, k3));
    const V3 corners[4] = {k0, k1, k2, k3}, tangents[4] = {mul(b, dA), mul(b, dB), mul(a, dA), mul(a, dB)};
    for (int c = 0; c < 4; ++c)
      for (int q = 0; q < 3; ++q) K[c][q] = corners[c][q], T[c][q] = tangents[c][q];
    v->glProcs.PushName(v, pickName(v, kPickResidue, P->residue));
    v->glProcs.PushName(v, 0);
    const bool selected = P->residue && P->residue->picked;
    if (!selected && (nValence || cValence)) {
      // Chain termini with an open valence show it in its colour, and name it there.
      DrawRibbonPatch(v, K, T, nValence ? 3 : 0, cValence ? 12 : 15);
      v->gl->CallList(v->valenceMaterial);
      if (nValence) {
        // This replaces the empty detail with the atom's name, so a hit on the end piece reports
        // the atom and one on the rest the residue.
        v->glProcs.LoadName(v, pickName(v, kPickAtom, nValence));
        DrawRibbonPatch(v, K, T, 0, 3);
      }
      if (cValence) {
        v->glProcs.LoadName(v, pickName(v, kPickAtom, cValence));
        DrawRibbonPatch(v, K, T, 12, 15);
      }
    } else {
      DrawRibbonPatch(v, K, T, 0, 15);
    }
    v->glProcs.PopName(v);
    v->glProcs.PopName(v);
  }
  v->glProcs.PopName(v);
  oneSideLights(v);
  return GLXLights(v, 0);
}

// Draws a patch per nucleotide between its own ribbon center and that of the next one, or the O3
// atom at the end of the strand. The width direction comes from the backbone and the line from the
// base ring to it, so the flat side follows the bases.
int OGLDrawNucleotideRibbons(ViewerGLX* v, ViewedMolecule* mv) {
  MoleculeRecord* m = mv->molecule;
  GLXLights(v, 1);
  twoSideLights(v);
  v->glProcs.PushName(v, kPickResidue);
  for (int i = 0; m && i < m->nucleotideCount; ++i) {
    NucleotideRecord* Q = m->nucleotides[i];
    if (!Q) continue;
    NucleotideRecord* next = GetOxygenNeighbor(Q);
    NucleotideRecord* next2 = next ? GetOxygenNeighbor(next) : nullptr;
    NucleotideRecord* prev = GetPhosphorusNeighbor(Q);
    residueMaterial(v, Q->residue, Q->code, true);
    double c[3], r[3];
    // The loop is left here and at the missing O3 before any name is pushed for this nucleotide,
    // so the name stack stays balanced.
    if (!NucleotideGetRibbonCenter(Q, c) || !NucleotideGetRingCenter(Q, r)) continue;
    const V3 cv = {c[0], c[1], c[2]};
    // From the ring out to the backbone. The cross products with the chain directions below turn
    // it into the width direction at this end; w2 does the same at the other.
    const V3 w = unitOf(sub(cv, {r[0], r[1], r[2]}));
    V3 S, w2 = w;
    double t[3], t2[3];
    if (next && NucleotideGetRibbonCenter(next, t)) {
      S = {t[0], t[1], t[2]};
      if (NucleotideGetRingCenter(next, t2)) w2 = unitOf(sub(S, {t2[0], t2[1], t2[2]}));
    } else {
      if (!Q->atomO3) continue;
      S = at(Q->atomO3);
    }
    V3 E;
    double bw;
    // E is the point before this one on the strand and gives the chain direction at cv. With no
    // previous nucleotide cv itself is used and the ribbon narrows to a half-width of 0.5.
    if (prev && NucleotideGetRibbonCenter(prev, t)) E = {t[0], t[1], t[2]}, bw = 1.5;
    else if (prev) E = cv, bw = 1.5;
    else E = cv, bw = 0.5;
    const V3 p = unitOf(sub(E, S));
    const V3 V1 = mul(unitOf(cross(p, w)), bw);
    V3 F;
    // F lies one step beyond S where the strand goes on that far; otherwise the next O3 or S
    // itself has to serve.
    if (next2) F = NucleotideGetRibbonCenter(next2, t) ? V3{t[0], t[1], t[2]} : S;
    else F = next && next->atomO3 ? at(next->atomO3) : S;
    const V3 pp = unitOf(sub(F, cv));
    const V3 V2 = mul(unitOf(cross(pp, w2)), next ? 1.5 : 0.5);
    // pp runs forwards along the strand and p backwards, so V2 and V1 point to opposite sides.
    // Pairing S + V2 with cv - V1 keeps the edges from crossing.
    const V3 corners[4] = {add(S, V2), sub(S, V2), sub(cv, V1), add(cv, V1)};
    const double dA = norm(sub(corners[0], corners[2])), dB = norm(sub(corners[1], corners[3]));
    // pp leads out of the patch beyond S and p beyond cv, which is the outward direction
    // DrawRibbonPatch expects.
    const V3 tangents[4] = {mul(pp, dA), mul(pp, dB), mul(p, dA), mul(p, dB)};
    double K[4][3], T[4][3];
    for (int q = 0; q < 4; ++q)
      for (int d = 0; d < 3; ++d) K[q][d] = corners[q][d], T[q][d] = tangents[q][d];
    v->glProcs.PushName(v, pickName(v, kPickResidue, Q->residue));
    v->glProcs.PushName(v, 0);
    DrawRibbonPatch(v, K, T, 0, 15);
    v->glProcs.PopName(v);
    v->glProcs.PopName(v);
  }
  v->glProcs.PopName(v);
  oneSideLights(v);
  return GLXLights(v, 0);
}

namespace {
template <class F>
void forEachTriangle(const ViewerStrips& s, F f) {
  // f receives the number of each triangle's first vertex, counted over all strips. Strips of 5
  // and 4 vertices give 0, 1, 2 and then 5, 6, so the numbers are unique but have gaps. Strips
  // that claim more points than there are get cut short.
  size_t base = 0;
  const std::span<const float> pts = s.points();
  for (int len : s.strips()) {
    for (int k = 0; k + 2 < len && (base + size_t(k) + 3) * 6 <= pts.size(); ++k) f(int(base) + k, &pts[(base + size_t(k)) * 6]);
    base += size_t(std::max(len, 0));
  }
}
void triangle(ViewerGLX* v, const float* p) {
  v->gl->Begin(GL_TRIANGLE_STRIP);
  for (int i = 0; i < 3; ++i) {
    v->gl->Normal3f(p[i * 6 + 3], p[i * 6 + 4], p[i * 6 + 5]);
    v->gl->Vertex3f(p[i * 6], p[i * 6 + 1], p[i * 6 + 2]);
  }
  v->gl->End();
}
// One sheet of a surface for picking: its kind, the surface's name, then each triangle's index.
void pickSurfaceSheet(ViewerGLX* v, ViewerSurface* s, const ViewerStrips& sheet, int kind) {
  v->glProcs.PushName(v, unsigned(kind));
  v->glProcs.PushName(v, pickName(v, kind, s));
  v->glProcs.PushName(v, 0);
  // GL does not accept a name change between Begin and End, so every triangle is drawn as a strip
  // of its own.
  forEachTriangle(sheet, [&](int index, const float* p) {
    v->glProcs.LoadName(v, unsigned(index));
    triangle(v, p);
  });
  v->glProcs.PopName(v);
  v->glProcs.PopName(v);
  v->glProcs.PopName(v);
}
}  // namespace

namespace {
void stipple(ViewerGLX* v, bool on) {
  if (on) {
    v->gl->PolygonStipple(tpat(v->stipplePattern));
    v->gl->Enable(GL_POLYGON_STIPPLE);
  } else {
    v->gl->Disable(GL_POLYGON_STIPPLE);
  }
}
void colourMaterialOn(ViewerGLX* v) {
  // What the colour drives is set before tracking is enabled. In the other order the current
  // colour could overwrite material properties that are to stay as the material list set them.
  v->gl->ColorMaterial(GLenum(v->lightFace), GL_DIFFUSE);
  v->gl->Enable(GL_COLOR_MATERIAL);
}
void colourMaterialOff(ViewerGLX* v) {
  // Tracking is switched off before its target goes back to ambient and diffuse, so the last
  // vertex colour is not written into the material.
  v->gl->Disable(GL_COLOR_MATERIAL);
  v->gl->ColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
}
// One set of strips in a display mode; colours (LUT entries a vertex) when given.
void surfaceSet(ViewerGLX* v, const ViewerStrips& set, int mode, const PropertyLUTEntry* lut,
                std::span<const int> colours, float meshWidth, float wireWidth, bool setPointSize) {
  const std::span<const float> pts = set.points();
  const size_t count = pts.size() / 6;
  auto put = [&](size_t k) {
    // Strip lengths may add up to more than the points present; vertices past the end are dropped
    // here.
    if (k >= count) return;
    const float* p = &pts[k * 6];
    // The index is limited to 0 to 256, so the table needs 257 entries. A vertex without an index
    // keeps the colour of the one before it.
    if (lut && k < colours.size()) v->glProcs.C4fv(v, lut[std::clamp(colours[k], 0, 256)].rgba);
    v->gl->Normal3f(p[3], p[4], p[5]);
    v->gl->Vertex3f(p[0], p[1], p[2]);
  };
  switch (mode & 3) {
    case kSurfaceDots:
      if (setPointSize) v->gl->PointSize(2);
      v->gl->Begin(GL_POINTS);
      for (size_t k = 0; k < count; ++k) put(k);
      v->gl->End();
      break;
    case kSurfaceMesh: {
      // Only edges that lie in a grid plane: the surface's cuts with the grid, never diagonals.
      v->glProcs.LineWidth(v, meshWidth);
      auto inPlane = [&](size_t a, size_t b) {
        if (a >= count || b >= count) return false;
        const float* p = &pts[a * 6];
        const float* q = &pts[b * 6];
        // An exact comparison is intended: vertices cut from the same grid plane share that
        // coordinate to the last bit.
        return p[0] == q[0] || p[1] == q[1] || p[2] == q[2];
      };
      size_t base = 0;
      for (int len : set.strips()) {
        for (int k = 0; k + 2 < len; ++k) {
          const size_t t[3] = {base + size_t(k), base + size_t(k) + 1, base + size_t(k) + 2};
          // e[i] belongs to the edge from corner i to the next one, with e[2] closing the
          // triangle.
          const bool e[3] = {inPlane(t[0], t[1]), inPlane(t[1], t[2]), inPlane(t[2], t[0])};
          const int n = int(e[0]) + int(e[1]) + int(e[2]);
          if (n == 3) {
            v->gl->Begin(GL_LINE_LOOP);
            for (size_t i : t) put(i);
            v->gl->End();
          } else if (n == 2) {
            // Through the vertex the two edges share.
            const int missing = !e[0] ? 0 : !e[1] ? 1 : 2;
            v->gl->Begin(GL_LINE_STRIP);
            put(t[(missing + 1) % 3]);
            put(t[(missing + 2) % 3]);
            put(t[missing]);
            v->gl->End();
          } else if (n == 1) {
            const int edge = e[0] ? 0 : e[1] ? 1 : 2;
            v->gl->Begin(GL_LINE_STRIP);
            put(t[edge]);
            put(t[(edge + 1) % 3]);
            v->gl->End();
          }
        }
        base += size_t(len);
      }
      // The line width is GL state that outlasts this call, so the mesh width is replaced by the
      // normal one.
      v->glProcs.LineWidth(v, wireWidth);
      break;
    }
    case kSurfaceSolid: {
      // Drawn from the arrays in one call when every strip's vertices are there (and each has a
      // colour when coloured); the same vertices, normals and colours either way.
      const std::span<const int> strips = set.strips();
      size_t total = 0;
      // While picking, the vertices go one by one through put; the array draw is kept for the
      // picture itself.
      bool whole = !v->picking;
      for (int len : strips) whole = whole && len >= 0, total += size_t(std::max(len, 0));
      whole = whole && total <= count && (!lut || colours.size() >= total);
      if (whole) {
        // The buffer is kept between calls so that a redraw need not allocate it again. Its
        // contents last only until the next coloured draw on the same thread.
        static thread_local std::vector<float> rgba;
        const std::span<const int> same = set.borrowed() ? set.borrowedSame : std::span<const int>();
        // same gives for each vertex the index of the first vertex equal to it. It is used only
        // when it covers exactly the vertices being drawn.
        const bool indexed = same.size() == total;
        if (lut) {
          rgba.resize(4 * total);
          // An indexed draw reads only the first of equal vertices.
          for (size_t k = 0; k < total; ++k)
            if (!indexed || size_t(same[k]) == k)
              std::copy_n(lut[std::clamp(colours[k], 0, 256)].rgba, 4, &rgba[4 * k]);
        }
        v->gl->DrawStrips(pts.data(), lut ? rgba.data() : nullptr, strips.data(), strips.size(),
                          indexed ? same.data() : nullptr);
        break;
      }
      size_t base = 0;
      for (int len : strips) {
        v->gl->Begin(GL_TRIANGLE_STRIP);
        for (int k = 0; k < len; ++k) put(base + size_t(k));
        v->gl->End();
        base += size_t(len);
      }
      break;
    }
    default:
      break;
  }
}
void surfaceLights(ViewerGLX* v, const ViewerSurface& s) {
  GLXLights(v, 1);
  if (s.twoSided) twoSideLights(v);
  else oneSideLights(v);
}
}  // namespace

void OGLdrmcsurface(ViewerGLX* v, const ViewerSurface* s, int selected, int mode, int coloured) {
  const PropertyLUTEntry* lut = selected ? v->propertyLUT.selected : v->propertyLUT.normal;
  const bool withColours = coloured && !v->picking;
  // The material list comes first, because the colour tracking switched on next has to override
  // its diffuse part for each vertex.
  v->gl->CallList(v->surfaceMaterial);
  if (withColours) colourMaterialOn(v);
  // The stipple pattern applies to filled polygons, so it is limited to the solid mode. Picking
  // does without it, as without colours.
  const bool seeThrough = (mode & kSeeThrough) && (mode & 3) == kSurfaceSolid && !v->picking;
  if (seeThrough) stipple(v, true);
  surfaceSet(v, s->first, mode, withColours ? lut : nullptr, withColours ? s->colours() : std::span<const int>(),
             float(v->meshWidth * v->lineScale), float(v->wireWidth * v->lineScale), true);
  if (seeThrough) stipple(v, false);
  if (withColours) colourMaterialOff(v);
}

// Draws the two sheets of an orbital surface in two materials, one for each sign, with a pair of
// yellows taking their place when selected. The materials alone tell the sheets apart, so no
// vertex colours are passed.
void OGLdrmcmo(ViewerGLX* v, const ViewerSurface* s, int selected, int mode) {
  const bool seeThrough = (mode & kSeeThrough) && (mode & 3) == kSurfaceSolid && !v->picking;
  if (seeThrough) stipple(v, true);
  v->gl->CallList(selected ? v->darkYellowMaterial : v->positiveMOMaterial);
  surfaceSet(v, s->first, mode, nullptr, {}, float(v->meshWidth), float(v->wireWidth), false);
  v->gl->CallList(selected ? v->yellowMaterial : v->negativeMOMaterial);
  surfaceSet(v, s->second, mode, nullptr, {}, float(v->meshWidth), float(v->wireWidth), false);
  if (seeThrough) stipple(v, false);
}

void OGLdrsurface(ViewerGLX* v, ViewedMolecule* mv) {
  if (mv->surfaces.empty()) return;
  if (!v->picking) GLXLights(v, 1);
  auto shown = [](const ViewerSurface& s) { return s.shown && (s.kind == 1 || s.kind == 2); };
  // Opaque surfaces reach the depth buffer before any see-through one.
  for (auto& s : mv->surfaces) {
    if (!shown(*s) || (s->displayMode & kSeeThrough)) continue;
    surfaceLights(v, *s);
    if (s->hasSecond) OGLdrmcmo(v, s.get(), 0, s->displayMode);
    else OGLdrmcsurface(v, s.get(), 0, s->displayMode, s->coloured == 1);
  }
  // See-through surfaces follow in two passes, those with a second sheet first. Each pass uses the
  // opposite tests to the others, so no surface is drawn twice.
  for (auto& s : mv->surfaces) {
    if (!shown(*s) || !(s->displayMode & kSeeThrough) || !s->hasSecond) continue;
    surfaceLights(v, *s);
    OGLdrmcmo(v, s.get(), 0, s->displayMode);
  }
  v->glProcs.PushName(v, kPickSurface);
  oneSideLights(v);
  for (auto& s : mv->surfaces) {
    if (!shown(*s) || !(s->displayMode & kSeeThrough) || s->hasSecond) continue;
    surfaceLights(v, *s);
    OGLdrmcsurface(v, s.get(), 0, s->displayMode, s->coloured == 1);
  }
  v->glProcs.PopName(v);
  oneSideLights(v);
  if (!v->picking) GLXLights(v, 0);
}

// Two-sheeted surfaces use a different kind for each sheet, so a hit tells which one was struck as
// well as which triangle. Unlike the drawing pass this draws plain triangles, whatever the display
// mode.
void OGLPickSurface(ViewerGLX* v, ViewedMolecule* mv) {
  for (auto& s : mv->surfaces) {
    if (!s->shown) continue;
    pickSurfaceSheet(v, s.get(), s->first, s->hasSecond ? kPickSurfaceFirst : kPickSurface);
    if (s->hasSecond) pickSurfaceSheet(v, s.get(), s->second, kPickSurfaceSecond);
  }
}

std::vector<float> sliceContourSegments(const ViewerSlice& s, float level) {
  std::vector<float> out;
  auto at = [&](int r, int c) { return size_t(r) * size_t(s.nx) + size_t(c); };
  for (int r = 0; r + 1 < s.ny; ++r)
    for (int c = 0; c + 1 < s.nx; ++c) {
      // The corners go round the cell, so each one and the next form an edge and crossings are
      // found in ring order.
      const size_t idx[4] = {at(r, c), at(r, c + 1), at(r + 1, c + 1), at(r + 1, c)};
      float val[4];
      bool bad = false;
      for (int k = 0; k < 4; ++k) {
        val[k] = s.values[idx[k]];
        if (std::isnan(val[k])) bad = true;
      }
      if (bad) continue;  // an undefined corner leaves the cell empty
      std::vector<float> pts;
      for (int k = 0; k < 4; ++k) {
        const int k1 = (k + 1) % 4;
        const float a = val[k] - level, b = val[k1] - level;
        // A value equal to the level counts as above it, so a contour through a corner is not
        // found twice. Different signs also ensure that a - b is not zero.
        if ((a < 0) == (b < 0)) continue;
        // Linear interpolation along the edge: with values 1 and 3 and a level of 1.5, a is -0.5,
        // b is 1.5 and t is 0.25.
        const float t = a / (a - b);
        for (int d = 0; d < 3; ++d) pts.push_back(s.grid[idx[k] * 3 + size_t(d)] + t * (s.grid[idx[k1] * 3 + size_t(d)] - s.grid[idx[k] * 3 + size_t(d)]));
      }
      // Going round a cell gives 0, 2 or 4 crossings. Two make one segment of six floats; four, at
      // a saddle, are joined as first with second and third with fourth.
      if (pts.size() >= 6) out.insert(out.end(), pts.begin(), pts.begin() + 6);
      if (pts.size() >= 12) out.insert(out.end(), pts.begin() + 6, pts.begin() + 12);
    }
  return out;
}

void OGLDrawSlice(ViewerGLX* v, const ViewerSlice* s) { OGLDrawSlice(v, s, 0); }

void OGLDrawSlice(ViewerGLX* v, const ViewerSlice* s, int selected) {
  const int n = s->contours;
  const size_t layerSize = size_t(s->nx) * size_t(s->ny);
  // The number of points that have both a value and a position. Layers that would reach beyond it
  // are not drawn.
  const size_t points = std::min(s->values.size(), s->grid.size() / 3);
  if (s->displayMode == kSliceContourLines) {
    GLXLights(v, 0);
    // Without levels there are no lines to draw.
    if (n > 0) {
      const float delta = (s->high - s->low) / float(n);
      const int k = 255 / n;
      for (int i = 0; i < n; ++i) {
        // Levels lie in the middle of equal bands: a range of 0 to 10 with 5 contours gives 1, 3,
        // 5, 7 and 9.
        const float level = s->low + (float(i) + 0.5f) * delta;
        // The colours are spread in the same way: with 5 contours k is 51 and the entries are 25,
        // 76, 127, 178 and 229. legendLabels uses the same spacing, so the two have to change
        // together.
        const PropertyLUTEntry& e = v->propertyLUT.normal[std::clamp(k / 2 + i * k, 0, 255)];
        v->glProcs.C3ub(v, e.packed[3], e.packed[2], e.packed[1]);
        // One Begin covers all layers of a level. This is allowed because nothing but Vertex3f
        // reaches GL inside it; sliceContourSegments just computes.
        v->gl->Begin(GL_LINES);
        for (int layer = 0; layer < s->nz; ++layer) {
          if ((size_t(layer) + 1) * layerSize > points) break;
          // sliceContourSegments works on a single layer, so the layer is copied into a slice of
          // its own with just the fields that it reads.
          ViewerSlice one;
          one.nx = s->nx, one.ny = s->ny;
          one.grid.assign(s->grid.begin() + std::ptrdiff_t(size_t(layer) * layerSize * 3),
                          s->grid.begin() + std::ptrdiff_t((size_t(layer) + 1) * layerSize * 3));
          one.values.assign(s->values.begin() + std::ptrdiff_t(size_t(layer) * layerSize),
                            s->values.begin() + std::ptrdiff_t((size_t(layer) + 1) * layerSize));
          const auto seg = sliceContourSegments(one, level);
          for (size_t q = 0; q + 2 < seg.size(); q += 3) v->gl->Vertex3f(seg[q], seg[q + 1], seg[q + 2]);
        }
        v->gl->End();
      }
    }
  } else if (s->displayMode & 3) {
    // A colour-mapped sheet: each row of cells one strip, broken where a value is undefined.
    GLXLights(v, 1);
    twoSideLights(v);
    const bool seeThrough = (s->displayMode & kSeeThrough) && !v->picking;
    if (seeThrough) stipple(v, true);
    v->gl->CallList(v->surfaceMaterial);
    colourMaterialOn(v);
    auto entry = [&](size_t k) {
      // A ready-made index wins; without one the value is scaled into 0 to 255, so the middle of
      // the range gives 127. An empty range gives entry 0 and avoids dividing by zero.
      if (k < s->colourIndex.size()) return std::clamp(s->colourIndex[k], 0, 256);
      const float t = s->high > s->low ? (s->values[k] - s->low) / (s->high - s->low) : 0;
      return std::clamp(int(t * 255), 0, 255);
    };
    auto put = [&](size_t k) {
      v->glProcs.C4fv(v, v->propertyLUT.normal[entry(k)].rgba);
      if (k * 3 + 2 < s->normals.size()) v->gl->Normal3f(s->normals[k * 3], s->normals[k * 3 + 1], s->normals[k * 3 + 2]);
      else v->gl->Normal3f(0, 0, 1);
      v->gl->Vertex3f(s->grid[k * 3], s->grid[k * 3 + 1], s->grid[k * 3 + 2]);
    };
    for (int layer = 0; layer < s->nz; ++layer) {
      if ((size_t(layer) + 1) * layerSize > points) break;
      for (int r = 0; r + 1 < s->ny; ++r) {
        bool open = false;
        for (int c = 0; c < s->nx; ++c) {
          const size_t a = size_t(layer) * layerSize + size_t(r) * size_t(s->nx) + size_t(c), b = a + size_t(s->nx);
          // A column of the strip needs both its vertices. A gap ends the strip and the next
          // defined column opens a new one, so no triangle spans the gap.
          const bool defined = !std::isnan(s->values[a]) && !std::isnan(s->values[b]);
          if (!defined) {
            if (open) v->gl->End();
            open = false;
            continue;
          }
          if (!open) v->gl->Begin(GL_TRIANGLE_STRIP);
          open = true;
          put(b);
          put(a);
        }
        if (open) v->gl->End();
      }
    }
    colourMaterialOff(v);
    oneSideLights(v);
    if (seeThrough) stipple(v, false);
    GLXLights(v, 0);
  }
  // The frame: its mesh when the slice has one, else an outline of the shape while selected.
  if (!s->frameStrips.empty() && s->frameStrips[0] != 0) {
    GLXLights(v, 1);
    v->gl->CallList(selected ? v->highlightMaterial : v->surfaceMaterial);
    size_t base = 0;
    for (int len : s->frameStrips) {
      // A length of 0 ends the list, which is why the test above looks at the first entry as well.
      if (len == 0) break;
      if ((base + size_t(len)) * 3 > s->frameVertices.size()) break;
      v->gl->Begin(GL_TRIANGLE_STRIP);
      for (int q = 0; q < len; ++q) {
        const size_t k = base + size_t(q);
        if (k * 3 + 2 < s->frameNormals.size()) v->gl->Normal3f(s->frameNormals[k * 3], s->frameNormals[k * 3 + 1], s->frameNormals[k * 3 + 2]);
        v->gl->Vertex3f(s->frameVertices[k * 3], s->frameVertices[k * 3 + 1], s->frameVertices[k * 3 + 2]);
      }
      v->gl->End();
      base += size_t(len);
    }
    colourMaterialOff(v);
  } else if (selected) {
    GLXLights(v, 0);
    int r, g, b, a;
    unpackColor(appcore::atomLUT[0].color, &r, &g, &b, &a);
    v->glProcs.C3ub(v, (unsigned char)r, (unsigned char)g, (unsigned char)b);
    if (s->shape == 2) {
      drawCircle(v, 1.02f);
      v->glProcs.PushMatrix(v);
      v->gl->Rotatef(90, 1, 0, 0);
      drawCircle(v, 1.02f);
      // This turn adds to the one before in the same pushed matrix, so the third circle is rotated
      // by both.
      v->gl->Rotatef(90, 0, 1, 0);
      drawCircle(v, 1.02f);
      v->glProcs.PopMatrix(v);
    } else if (s->shape == 3) {
      for (float z : {s->spacing + 0.02f, -(s->spacing + 0.02f)}) {
        v->glProcs.PushMatrix(v);
        v->glProcs.Translate(v, 0, 0, z);
        drawCircle(v, 1);
        v->glProcs.PopMatrix(v);
      }
    } else {
      const int layers = std::max(1, s->nz);
      for (int j = 0; j < layers; ++j) {
        // The outlines are centred on 0: three layers spaced 0.2 apart lie at -0.2, 0 and 0.2.
        const float z = layers == 1 ? 0 : -float(layers - 1) * s->spacing / 2 + float(j) * s->spacing;
        v->glProcs.Begin(v, GL_LINE_LOOP);
        v->glProcs.V3f(v, -1.04f, -1.04f, z);
        v->glProcs.V3f(v, 1.04f, -1.04f, z);
        v->glProcs.V3f(v, 1.04f, 1.04f, z);
        v->glProcs.V3f(v, -1.04f, 1.04f, z);
        v->glProcs.End(v);
      }
    }
  }
}

void OGLPickSlice(ViewerGLX* v, const ViewerSlice* s) {
  // Pushes a slot that LoadName then overwrites for every triangle; with an empty name stack
  // LoadName would be an error.
  v->glProcs.PushName(v, 0);
  for (int layer = 0; layer < s->nz; ++layer)
    for (int r = 0; r + 1 < s->ny; ++r)
      for (int c = 0; c + 1 < s->nx; ++c) {
        const size_t base = size_t(layer) * size_t(s->nx) * size_t(s->ny);
        auto vert = [&](int rr, int cc) {
          const size_t k = base + size_t(rr) * size_t(s->nx) + size_t(cc);
          v->gl->Vertex3f(s->grid[k * 3], s->grid[k * 3 + 1], s->grid[k * 3 + 2]);
        };
        // Numbers the cells by layer, row and column, with two names per cell. Each row takes nx
        // numbers although it has nx - 1 cells, so the column is m modulo nx. With nx = 4 and ny =
        // 3, layer 1, row 0, column 2 is m = 10 and has the names 20 and 21.
        const unsigned m = unsigned((layer * (s->ny - 1) + r) * s->nx + c);
        v->glProcs.LoadName(v, 2 * m);
        v->gl->Begin(GL_TRIANGLE_STRIP);
        // The cells are split along the same diagonal as in the drawn sheet, so the triangle that
        // is hit is the one on the screen.
        vert(r + 1, c), vert(r, c), vert(r + 1, c + 1);
        v->gl->End();
        v->glProcs.LoadName(v, 2 * m + 1);
        v->gl->Begin(GL_TRIANGLE_STRIP);
        vert(r, c), vert(r, c + 1), vert(r + 1, c + 1);
        v->gl->End();
      }
  if (!s->outlineStrips.empty()) {
    // The whole outline shares one reserved name, which tells a hit on the frame from a hit on a
    // cell.
    v->glProcs.LoadName(v, kSliceOutlineName);
    size_t base = 0;
    for (int len : s->outlineStrips) {
      if (len == 0) break;
      v->gl->Begin(GL_TRIANGLE_STRIP);
      for (int k = 0; k < len; ++k) v->gl->Vertex3f(s->outline[(base + size_t(k)) * 3], s->outline[(base + size_t(k)) * 3 + 1], s->outline[(base + size_t(k)) * 3 + 2]);
      v->gl->End();
      base += size_t(len);
    }
  }
  v->glProcs.PopName(v);
}

std::vector<LegendLabel> legendLabels(int mode, int levels, float max, float min) {
  std::vector<LegendLabel> out;
  char buf[64];
  auto add = [&](int entry, double value) {
    // buf is reused for each label; the text is copied into the label when it is added.
    std::snprintf(buf, sizeof buf, "%.3f", value);
    out.push_back({entry, buf});
  };
  if (mode == 1) {
    // Fewer than two levels still label both ends of the ramp.
    const int n = std::max(levels, 2);
    const int step = 256 / (n - 1);
    const double dv = double(max - min) / (n - 1);
    for (int i = 0, j = 0; j < 256; ++i, j += step) add(j, min + i * dv);
    return out;
  }
  if (levels <= 0) return out;
  // One label per band at its middle, at the entries and values OGLDrawSlice uses for its
  // contours: 5 levels start at entry 25 and go up by 51.
  const int step = 255 / levels;
  if (step <= 0) return out;
  for (int i = 0, j = step / 2; j <= 255 && i < levels; ++i, j += step) add(j, min + (i + 0.5) * double(max - min) / levels);
  return out;
}

void GLXDrawLegend(ViewerGLX* v, const ViewerLegend& lg, int mode, int levels, float max, float min,
                   int selected) {
  // The caller's light setting is remembered here and put back at the end, because the legend
  // itself is drawn unlit.
  const int lights = v->lightsOn;
  GLXLights(v, 0);
  v->glProcs.PushMatrix(v);
  // With the identity loaded, the legend is placed in eye coordinates and stays where it is when
  // the molecule is turned or moved.
  v->glProcs.LoadIdentityMatrix(v);
  float left, right, bottom, top, z;
  if (v->orthographic) {
    left = v->orthoLeft, right = v->orthoRight, bottom = v->orthoBottom, top = v->orthoTop;
    // Just behind the near plane, so that the legend is not clipped and lies in front of the
    // molecule. The perspective branch does the same with a distance 1 percent beyond the near
    // one.
    z = -(v->zNear + 0.01f);
  } else {
    // Half the viewing angle in radians, hence 360 and not 180. The result is the half-height of
    // the picture at the near plane.
    top = v->zNear * std::tan(v->fieldOfViewY * float(M_PI) / 360);
    right = top / v->aspect, bottom = -top, left = -right;
    z = -1.01f * v->zNear;
  }
  const float w = right - left, h = top - bottom;
  v->glProcs.Translate(v, w * lg.x, h * lg.y, 0);
  // Both directions scale with the height, so the bar keeps its proportions when the window gets
  // wider. Depth is left at 1 to keep z just behind the near plane.
  v->glProcs.Scale(v, h * lg.size, h * lg.size, 1);
  // Entry 0 sits at the bottom, at -0.5, and entry 255 at the top, at 0.5.
  auto y = [](int entry) { return -0.5f + float(entry) / 255; };
  auto entryColour = [&](int j) {
    const PropertyLUTEntry& e = v->propertyLUT.normal[j];
    v->glProcs.C3ub(v, e.packed[3], e.packed[2], e.packed[1]);
  };
  if (mode == 1) {
    v->glProcs.Begin(v, GL_TRIANGLE_STRIP);
    for (int j = 0; j < 256; ++j) {
      entryColour(j);
      v->glProcs.V3f(v, -0.15f, y(j), z);
      v->glProcs.V3f(v, -0.03f, y(j), z);
    }
    v->glProcs.End(v);
  }
  for (const LegendLabel& l : legendLabels(mode, levels, max, min)) {
    // Chosen before the raster position is set, since that is when GL fixes the colour of the text
    // that follows.
    entryColour(l.entry);
    if (mode != 1) {
      v->glProcs.Begin(v, GL_LINES);
      v->glProcs.V3f(v, -0.15f, y(l.entry), z);
      v->glProcs.V3f(v, -0.03f, y(l.entry), z);
      v->glProcs.End(v);
    }
    v->glProcs.RasterPos3f(v, -0.006f, y(l.entry), z);
    drawGLString(v, l.text.c_str());
  }
  if (!lg.title.empty()) {
    // Black or white, whichever stands out on the background; a line above the top label.
    const float* bg = v->backgroundRGB;
    // The weights add up to 1, so a white background gives brightness 1 and black ink, and a black
    // one gives white ink.
    const unsigned char ink = 0.299f * bg[0] + 0.587f * bg[1] + 0.114f * bg[2] > 0.5f ? 0 : 255;
    v->glProcs.C3ub(v, ink, ink, ink);
    v->glProcs.RasterPos3f(v, -0.15f, 0.5f, z);
    const float rise = float(v->curFont ? v->curFont->size : 12) + 4;
    // An empty bitmap draws nothing but moves the raster position up by rise pixels. The distance
    // is therefore the same at any legend size: 16 pixels when no font is set.
    v->gl->Bitmap(0, 0, 0, 0, 0, rise, nullptr);
    drawGLString(v, lg.title.c_str());
  }
  if (selected) {
    v->glProcs.C3ub(v, 160, 160, 0);
    // Four vertices as GL_LINES make two separate strokes, one below the bar and one above it.
    v->glProcs.Begin(v, GL_LINES);
    v->glProcs.V3f(v, -0.162f, -0.52f, z);
    v->glProcs.V3f(v, -0.018f, -0.52f, z);
    v->glProcs.V3f(v, -0.018f, 0.52f, z);
    v->glProcs.V3f(v, -0.162f, 0.52f, z);
    v->glProcs.End(v);
  }
  v->glProcs.PopMatrix(v);
  if (lights) GLXLights(v, 1);
}

}  // namespace qv::viewer
