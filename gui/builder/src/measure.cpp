// Measurements of the pick modes, typed values and the measurement's spreadsheet formula.
#include "qv/builder/measure.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qv/builder/units.h"
#include "vec3.h"

using qv::molecule::alertsOf;
using qv::molecule::CenterRecord;
using qv::molecule::ConstraintRecord;
using qv::molecule::editsOf;
using qv::molecule::FoldRecord;
using qv::molecule::kConstraintAngle;
using qv::molecule::kConstraintDihedral;
using qv::molecule::kConstraintDistance;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::PlaneRecord;
using qv::molecule::PointRecord;
using qv::molecule::StructureRecord;

namespace qv::builder {

namespace {

constexpr double kToDeg = 57.29577951308232;

using namespace vec3;  // the builder's 3-vector
// Result in degrees, 0 to 180, and 0 if either vector has no length. The clamp is needed because
// rounding can take the cosine just past 1, where acos returns NaN.
double angleBetween(V a, V b) {
  const double na = len(a), nb = len(b);
  if (na == 0 || nb == 0) return 0;
  return std::acos(std::clamp(dot(a, b) / (na * nb), -1.0, 1.0)) * kToDeg;
}

// A corner of the molecule's bounding box: bit 0 of index - 1 takes the upper x, bit 1 y, bit 2 z.
V cornerOf(const MoleculeRecord* m, long index) {
  const StructureRecord* s = m ? m->mainStructure : nullptr;
  if (!s || s->centerCount == 0) return {};
  // Starting from reversed extremes lets the first atom set both bounds.
  V lo{1e300, 1e300, 1e300}, hi{-1e300, -1e300, -1e300};
  for (int i = 0; i < s->centerCount; ++i) {
    const CenterRecord* a = s->centers[i];
    lo = {std::min(lo.x, a->x), std::min(lo.y, a->y), std::min(lo.z, a->z)};
    hi = {std::max(hi.x, a->x), std::max(hi.y, a->y), std::max(hi.z, a->z)};
  }
  // Index 1 is the all-lower corner and 8 the all-upper one. Index 6 gives b = 5, binary 101:
  // upper x, lower y, upper z.
  const long b = index - 1;
  return {(b & 1) ? hi.x : lo.x, (b & 2) ? hi.y : lo.y, (b & 4) ? hi.z : lo.z};
}

V positionOf(const MeasureObject& o) {
  switch (o.kind) {
    case kObjectAtom: {
      const auto* a = static_cast<const CenterRecord*>(o.object);
      return {a->x, a->y, a->z};
    }
    case kObjectPoint: {
      const auto* p = static_cast<const PointRecord*>(o.object);
      return {p->x, p->y, p->z};
    }
    case kObjectPlane: {
      const auto* p = static_cast<const PlaneRecord*>(o.object);
      return {p->x, p->y, p->z};
    }
    case kObjectCorner:
      return cornerOf(static_cast<const MoleculeRecord*>(o.object), o.detail);
    default:
      return {};
  }
}

// The cast is unchecked, so callers must have tested for kObjectPlane first.
V normalOf(const MeasureObject& o) {
  const auto* p = static_cast<const PlaneRecord*>(o.object);
  return normalised({p->equation[0], p->equation[1], p->equation[2]});
}

bool atomOrPoint(const MeasureObject& o) { return (o.kind == kObjectAtom || o.kind == kObjectPoint) && o.object; }

std::string printed(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

}  // namespace

void PickClearMeasureObject(PickRecord& record) {
  // Kind 0 alone marks an entry as empty; the object pointers keep their old values and must not
  // be used without looking at kind.
  for (MeasureObject& e : record.e) e.kind = 0;
}

// Returns 0 with the distance in out, or 1 with out untouched for two planes that aren't parallel.
// A plane paired with another kind of object must come first, since only a is tested for the plane
// formula; calcDistance sees to that order.
int getDistance(const MeasureObject& a, const MeasureObject& b, double* vector, double* out) {
  if (a.kind == kObjectPlane) {
    const V n = normalOf(a);
    if (b.kind == kObjectPlane) {
      const double t = angleBetween(n, normalOf(b));
      // Normals may point the same way or opposite ways, so angles near 0 and near 180 both count
      // as parallel.
      if (t > 0.0001 && t < 179.9999) return 1;
    }
    const auto* p = static_cast<const PlaneRecord*>(a.object);
    const V x = positionOf(b);
    // Signed distance from the plane. The normal n is already unit length, so the constant term
    // must be divided by the raw normal's length too. For equation 0, 0, 2, -4 and a point at z =
    // 5 this is 5 - 4/2 = 3.
    const double c = n.x * x.x + n.y * x.y + n.z * x.z + p->equation[3] / len({p->equation[0], p->equation[1], p->equation[2]});
    // Filled only if it arrives as zero, so a caller's own direction is kept. The result is the
    // plane's unit normal, turned to point towards b's side.
    if (vector && vector[0] == 0 && vector[1] == 0 && vector[2] == 0) {
      const V u = c < 0 ? -1.0 * n : n;
      vector[0] = u.x, vector[1] = u.y, vector[2] = u.z;
    }
    *out = std::fabs(c);
    return 0;
  }
  *out = len(positionOf(b) - positionOf(a));
  return 0;
}

int calcDistance(PickRecord& record, double* out) {
  double* vector = record.translate;
  // Clearing it first makes getDistance store a fresh direction when a plane is involved; between
  // two other objects it stays zero.
  vector[0] = vector[1] = vector[2] = 0;
  const MeasureObject& e0 = record.e[0];
  const MeasureObject& e1 = record.e[1];
  if (e1.kind == kObjectPlane && e0.kind != kObjectPlane) return getDistance(e1, e0, vector, out);
  return getDistance(e0, e1, vector, out);
}

// Handles two planes, a plane with the segment from b to c, or three positions with the corner at
// b. Axis and reference are written only in the second case and may be null.
void getAngle(const MeasureObject& a, const MeasureObject& b, const MeasureObject& c, double* axis,
              double* reference, double* out) {
  if (a.kind == kObjectPlane && b.kind == kObjectPlane) {
    V n1 = normalOf(a);
    const V n2 = normalOf(b);
    // Planes have no front, so the smaller angle is reported: normals 120 degrees apart give 60.
    if (angleBetween(n1, n2) > 90) n1 = -1.0 * n1;
    *out = angleBetween(n1, n2);
    return;
  }
  if (a.kind == kObjectPlane) {
    V n = normalOf(a);
    const V s = positionOf(c) - positionOf(b);
    // Turns the normal to the side the segment leans to, which keeps the angle to the plane within
    // 0 to 90.
    if (angleBetween(n, s) > 90) n = -1.0 * n;
    V ax = normalised(cross(s, n));
    // A segment perpendicular to the plane has no cross product with the normal, so another axis
    // is obtained from the normal.
    if (len(ax) == 0) {
      double v[3] = {n.x, n.y, n.z}, o[3];
      formAltRotateVector(v, o);
      ax = {o[0], o[1], o[2]};
    }
    // For unit n and ax this is the direction of the segment's projection onto the plane. For the
    // plane z = 0 and the segment (1, 0, 1), ax is (0, -1, 0), ref is (1, 0, 0) and the angle is
    // 45.
    const V ref = cross(n, ax);
    if (axis) axis[0] = ax.x, axis[1] = ax.y, axis[2] = ax.z;
    if (reference) reference[0] = ref.x, reference[1] = ref.y, reference[2] = ref.z;
    const double t = angleBetween(ref, s);
    *out = dot(ax, cross(ref, normalised(s))) < 0 ? -t : t;
    return;
  }
  *out = angleBetween(positionOf(a) - positionOf(b), positionOf(c) - positionOf(b));
}

double getDihedral(const MeasureObject& a, const MeasureObject& b, const MeasureObject& c, const MeasureObject& d) {
  const V p0 = positionOf(a), p1 = positionOf(b), p2 = positionOf(c), p3 = positionOf(d);
  const V b1 = p1 - p0, b2 = p2 - p1, b3 = p3 - p2;
  const V n1 = cross(b1, b2), n2 = cross(b2, b3);
  // Both arguments carry the same factor, the product of the two normals' lengths, so neither
  // needs dividing. atan2 keeps the sign, giving -180 to 180, and yields 0 rather than NaN when
  // three atoms in a row are collinear.
  return std::atan2(dot(cross(n1, n2), normalised(b2)), dot(n1, n2)) * kToDeg;
}

std::string answerText(double value) {
  std::string s = printed("%.3f", value);
  // Text over seven characters is cut, not rounded: "123.456" stays whole, while "-123.456"
  // becomes "-123.4".
  if (s.size() > 7) s.resize(6);
  return s;
}

// Keeps the size at 0.25 or more while preserving the sign: "-0.1" gives -0.25. Text that isn't a
// number reads as 0 and so gives 0.25.
double typedDistance(const char* text) {
  double v = std::atof(text);
  if (v > -0.25 && v < 0.25) v = v >= 0 ? 0.25 : -0.25;
  return v;
}

// Returns the number read back from the shown text, so the value applied is exactly the one
// displayed. fmod keeps the sign: "-370" gives -10, and "-123.456" gives -123.4.
double typedAngle(const char* text, std::string* shown) {
  const std::string s = answerText(std::fmod(std::atof(text), 360.0));
  if (shown) *shown = s;
  return std::atof(s.c_str());
}

namespace {

void finish(MoleculeRecord* m, TypedValueResult& r, const char* undo) {
  m->changeFlags |= 0x1;
  editsOf(m).geometryChange(m, undo);
  editsOf(m).recentre(m, 1);
  editsOf(m).redraw(m);
  r.applied = 1;
  r.undoText = undo;
}

// Takes its own undo copy before changing the value, so callers must not write to the constraint
// beforehand.
void constraintSet(MoleculeRecord* m, ConstraintRecord* k, double v, const char* undo, TypedValueResult& r) {
  editsOf(m).saveUndoGeometry(m);
  k->value = v;
  m->changeFlags |= 0x2;
  editsOf(m).geometryChange(m, undo);
  editsOf(m).redraw(m);
  r.applied = 1;
  r.undoText = undo;
}

void madeConstraint(MoleculeRecord* m, TypedValueResult& r) {
  m->changeFlags |= 0x2;
  editsOf(m).geometryChange(m, "Undo Set Constraint");
  editsOf(m).redraw(m);
  r.applied = 1;
  r.undoText = "Undo Set Constraint";
}

int foldCountOf(const MeasureObject& o) {
  if (o.kind == kObjectAtom) return static_cast<const CenterRecord*>(o.object)->foldCount;
  if (o.kind == kObjectBond) return static_cast<const LinkRecord*>(o.object)->foldCount;
  return 0;
}

}  // namespace

// Returns an empty string until the picks the mode needs are complete. Angles and dihedrals accept
// atoms and points only, whereas distances also take planes and box corners.
std::string TrackMeasureMouse(PickRecord& p, int mode) {
  double value = 0;
  switch (mode) {
    case kModeDistance:
      // Needs exactly two picks; two planes that aren't parallel also end here, through
      // calcDistance's non-zero result.
      if (!p.e[0].kind || !p.e[1].kind || p.e[2].kind || calcDistance(p, &value) != 0) return {};
      break;
    case kModeAngle:
      for (int i = 0; i < 3; ++i)
        if (!atomOrPoint(p.e[i])) return {};
      getAngle(p.e[0], p.e[1], p.e[2], nullptr, nullptr, &value);
      break;
    case kModeDihedral:
      for (int i = 0; i < 4; ++i)
        if (!atomOrPoint(p.e[i])) return {};
      value = getDihedral(p.e[0], p.e[1], p.e[2], p.e[3]);
      break;
    default:
      return {};
  }
  return answerText(value);
}

// A picked constraint of the mode's own kind takes priority and only gets a new value. Otherwise
// the typed value is applied to the picked objects themselves.
TypedValueResult ProcessNumericTextData(PickRecord& p, MoleculeRecord* m, const char* text, int mode,
                                        ConstraintRecord* picked) {
  TypedValueResult r;
  if (!m || !text) return r;
  switch (mode) {
    case kModeDistance: {
      const double v = typedDistance(text);
      r.shown = answerText(v);
      // The kind is in the low byte; higher bits are masked off before comparing.
      if (picked && (picked->constraintKind & 0xFF) == kConstraintDistance) {
        constraintSet(m, picked, v, "Undo Constrain Distance", r);
        return r;
      }
      if (!atomOrPoint(p.e[0]) || !atomOrPoint(p.e[1])) return r;
      double current = 0;
      calcDistance(p, &current);
      // Compared at the three decimals of the display, so retyping 1.540 for a distance of 1.54018
      // changes nothing and adds no undo step.
      if (v == std::atof(printed("%.3f", current).c_str())) return r;
      const int st = setDistance(m, p.e[0].kind, p.e[0].object, p.e[1].kind, p.e[1].object, v);
      // Status 0 means the geometry was set and 3 is reported as a constraint having been set.
      // After any other status the text goes back to the current value.
      if (st == 0) finish(m, r, "Undo Set Distance");
      else if (st == 3) madeConstraint(m, r);
      else r.shown = answerText(current);
      return r;
    }
    case kModeAngle:
    case kModeDihedral: {
      const bool angle = mode == kModeAngle;
      const double v = typedAngle(text, &r.shown);
      const int kind = angle ? kConstraintAngle : kConstraintDihedral;
      if (picked && (picked->constraintKind & 0xFF) == kind) {
        constraintSet(m, picked, v, angle ? "Undo Constrain Angle" : "Undo Constrain Dihedral", r);
        return r;
      }
      const int n = angle ? 3 : 4;
      for (int i = 0; i < n; ++i)
        if (!atomOrPoint(p.e[i])) return r;
      double current = 0;
      if (angle) getAngle(p.e[0], p.e[1], p.e[2], nullptr, nullptr, &current);
      else current = getDihedral(p.e[0], p.e[1], p.e[2], p.e[3]);
      if (v == std::atof(printed("%.3f", current).c_str())) return r;
      const int st = angle ? setAngle(m, p.e[0].kind, p.e[0].object, p.e[1].kind, p.e[1].object, p.e[2].kind,
                                      p.e[2].object, v, p.rotate)
                           : setDihedral(m, p.e[0].kind, p.e[0].object, p.e[1].kind, p.e[1].object,
                                         p.e[2].kind, p.e[2].object, p.e[3].kind, p.e[3].object, v);
      if (st == 0) finish(m, r, angle ? "Undo Set Angle" : "Undo Set Dihedral");
      else if (st == 3) madeConstraint(m, r);
      else r.shown = answerText(current);
      return r;
    }
    case kModeAlterConformations: {
      const MeasureObject& e = p.e[0];
      const int had = foldCountOf(e);
      int n = std::atoi(text);
      // Text that isn't a number also reads as 0 and lands here.
      if (n <= 0) {
        QVringbell();
        n = 1;
      }
      r.shown = std::to_string(n);
      if (n == had || (e.kind != kObjectAtom && e.kind != kObjectBond)) return r;
      editsOf(m).saveUndoGeometry(m);
      // The fold is looked up by its two ends; for an atom, b stays null.
      CenterRecord* a = nullptr;
      CenterRecord* b = nullptr;
      if (e.kind == kObjectAtom) {
        a = static_cast<CenterRecord*>(e.object);
        a->foldCount = n;
      } else {
        auto* l = static_cast<LinkRecord*>(e.object);
        l->foldCount = n;
        a = l->center1, b = l->center2;
      }
      FoldRecord* f = findFold(m, a, b);
      // A count of 1 is stored as no fold record at all. Going from 1 to 3 creates one, 3 to 2
      // updates it, and 2 to 1 frees it.
      if (n == 1) {
        if (f) freeFold(f, m);
      } else if (f) {
        f->foldCount = n;
      } else {
        newFold(m, a, b, n);
      }
      m->changeFlags |= 0x1;
      editsOf(m).geometryChange(m, "Undo Alter Conformation");
      editsOf(m).redraw(m);
      r.applied = 1;
      r.undoText = "Undo Alter Conformation";
      return r;
    }
    default:
      alertsOf(m).alert(
          "Error- unhandled SimpleInfo data accepted but not used\nPlease report this error and the steps "
          "that led to it.",
          2, 0);
      return r;
  }
}

// Fills at most four entries, with null for a kind that has no label here. The pointers belong to
// the records, so they must not be freed or kept beyond them.
void getPickedLabels(const PickRecord& record, int n, const char** labels) {
  for (int i = 0; i < n && i < 4; ++i) {
    const MeasureObject& e = record.e[i];
    const char* l = nullptr;
    switch (e.kind) {
      case kObjectAtom:
        l = static_cast<const CenterRecord*>(e.object)->label;
        break;
      case kObjectPoint:
        l = static_cast<const PointRecord*>(e.object)->label;
        break;
      case kObjectBond:
        l = static_cast<const LinkRecord*>(e.object)->label;
        break;
      case kObjectDistanceConstraint:
      case kObjectAngleConstraint:
      case kObjectDihedralConstraint:
        l = static_cast<const ConstraintRecord*>(e.object)->constraintLabel;
        break;
      case kObjectPlane:
        l = static_cast<const PlaneRecord*>(e.object)->label;
        break;
      default:
        break;
    }
    labels[i] = l;
  }
}

std::string BuildModeFormula(const PickRecord& record, int mode, const ConstraintRecord* picked,
                             bool dipoleShown) {
  const char* names[3] = {"Distance", "Angle", "Dihedral"};
  const char* functions[3] = {"distance", "angle", "dihedral"};
  const int kinds[3] = {kConstraintDistance, kConstraintAngle, kConstraintDihedral};
  if (mode < kModeDistance || mode > kModeDihedral) return dipoleShown ? "\"Dipole (debye)\"=@dipole" : "";
  // Indexes the three tables above, which relies on the distance, angle and dihedral modes having
  // consecutive values in that order.
  const int k = mode - kModeDistance;
  if (picked && (picked->constraintKind & 0xFF) == kinds[k]) {
    const std::string L = picked->constraintLabel ? picked->constraintLabel : "";
    return "\"" + std::string(names[k]) + " " + L + "\"=@constraint(" + L + ")";
  }
  // Distance, angle and dihedral take 2, 3 and 4 picks.
  const int n = k + 2;
  const char* labels[4] = {nullptr, nullptr, nullptr, nullptr};
  getPickedLabels(record, n, labels);
  std::string title, args;
  for (int i = 0; i < n; ++i) {
    const std::string l = labels[i] ? labels[i] : "";
    title += (i ? "-" : "") + l;
    args += (i ? "," : "") + l;
  }
  if (mode == kModeAngle) title += " ";
  // Atoms labelled C1 and H2 in distance mode give "Distance C1-H2"=@distance(C1,H2), the title in
  // quotes included.
  return "\"" + std::string(names[k]) + " " + title + "\"=@" + functions[k] + "(" + args + ")";
}

}  // namespace qv::builder
