// Setting distances, angles and dihedrals: find the rigid moving set, refuse what would drag the
// fixed objects along, then translate or turn the set.
#include "qv/builder/set_geometry.h"

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "qv/molecule/bond_geometry.h"
#include "vec3.h"

using qv::molecule::alertsOf;
using qv::molecule::CenterRecord;
using qv::molecule::ConstraintRecord;
using qv::molecule::editsOf;
using qv::molecule::kConstraintAngle;
using qv::molecule::kConstraintDihedral;
using qv::molecule::kConstraintDistance;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::PointRecord;
using qv::molecule::tmpConstraint;

namespace qv::builder {

namespace {

using namespace vec3;  // the builder's 3-vector

// Changes a distance, angle or dihedral by moving atoms on the side of the last object while the
// earlier ones stay in place. The setters walk the links to collect the moving atoms, measure the
// current value, and translate or turn the set by the difference to the target. Undo is saved
// after the refusals and before the first coordinate changes, and the links of moved atoms are
// reoriented at the end. Angles come in as degrees and are turned in radians. Kinds must be
// checked before this helper, which reads whatever is not an atom as a point.
V posOf(int kind, void* o) {
  if (kind == kObjectAtom) {
    auto* a = static_cast<CenterRecord*>(o);
    return {a->x, a->y, a->z};
  }
  auto* p = static_cast<PointRecord*>(o);
  return {p->x, p->y, p->z};
}

using AtomSet = std::set<CenterRecord*>;

// The connected piece of the molecule that holds atom.
AtomSet fragmentOf(CenterRecord* atom) {
  AtomSet out = {atom};
  std::vector<CenterRecord*> stack = {atom};
  while (!stack.empty()) {
    CenterRecord* x = stack.back();
    stack.pop_back();
    for (int i = 0; i < x->linkCount; ++i) {
      CenterRecord* o = otherEnd(x->links[i], x);
      // Only atoms new to the set are stacked, which ends the walk in rings.
      if (o && out.insert(o).second) stack.push_back(o);
    }
  }
  return out;
}

// start and everything reached from it without passing stop (the start-stop bond not taken).
// True when stop was reached another way: the bond lies in a ring, or the atoms are not bonded.
bool sideOf(CenterRecord* stop, CenterRecord* start, AtomSet& out) {
  out = {start};
  std::vector<CenterRecord*> stack = {start};
  bool reached = false;
  while (!stack.empty()) {
    CenterRecord* x = stack.back();
    stack.pop_back();
    for (int i = 0; i < x->linkCount; ++i) {
      CenterRecord* o = otherEnd(x->links[i], x);
      if (!o) continue;
      if (o == stop) {
        // Reaching stop directly from start is the bond being cut; from another atom it is a
        // second path. In a chain A-B-C with stop A and start B the set is B, C and the result
        // false. If C is also bonded to A, the result is true.
        if (x != start) reached = true;
        continue;
      }
      if (out.insert(o).second) stack.push_back(o);
    }
  }
  return reached;
}

// The union of the fragments of the point's atoms.
AtomSet pointFragments(const PointRecord* p) {
  AtomSet out;
  for (int i = 0; i < p->anchorCount; ++i)
    if (p->anchors[i] && !out.count(p->anchors[i])) {
      // Anchors already covered by an earlier walk are skipped, so each fragment is walked once.
      const AtomSet f = fragmentOf(p->anchors[i]);
      out.insert(f.begin(), f.end());
    }
  return out;
}

// The atoms an object stands on: the atom itself, or the point's atoms.
std::vector<CenterRecord*> atomsOf(int kind, void* o) {
  if (kind == kObjectAtom) return {static_cast<CenterRecord*>(o)};
  const auto* p = static_cast<PointRecord*>(o);
  return std::vector<CenterRecord*>(p->anchors, p->anchors + p->anchorCount);
}

// Fragments touched by an object: its atom's fragment or its point's atoms' fragments.
AtomSet fragmentsOf(int kind, void* o) {
  return kind == kObjectAtom ? fragmentOf(static_cast<CenterRecord*>(o)) : pointFragments(static_cast<PointRecord*>(o));
}

bool meets(const AtomSet& set, const std::vector<CenterRecord*>& atoms) {
  for (CenterRecord* a : atoms)
    if (set.count(a)) return true;
  return false;
}

void alert(const MoleculeRecord* m, const char* title, const char* info) {
  const std::string text = info ? std::string(title) + "\n" + info : std::string(title);
  alertsOf(m).alert(text.c_str(), 2, 0);
}

// The set holds each link once, even when both of its ends moved. Links from a moved atom to a
// fixed one are included, as their direction changed too.
void reorient(const AtomSet& moved) {
  std::set<LinkRecord*> links;
  for (CenterRecord* a : moved)
    for (int i = 0; i < a->linkCount; ++i) links.insert(a->links[i]);
  for (LinkRecord* l : links) orientLink(l);
}

void translate(const AtomSet& set, V by) {
  for (CenterRecord* a : set) a->x += by.x, a->y += by.y, a->z += by.z;
}

// Each atom is taken relative to the origin, turned and put back. Callers pass a normalised axis,
// and an origin that lies on it.
void rotateSet(const AtomSet& set, V origin, V axis, double radians) {
  for (CenterRecord* a : set) {
    const V p = origin + turn(V{a->x, a->y, a->z} - origin, axis, radians);
    a->x = p.x, a->y = p.y, a->z = p.z;
  }
}

// Moves the set so that object 2 ends up at the signed target distance from object 1. A negative
// target mirrors the set through the plane through object 2 normal to u, then translates it.
void applyDistance(const AtomSet& set, V p1, V p2, double target, bool mirror) {
  const V d = p2 - p1;
  const double cur = len(d);
  const V u = normalised(d);
  if (target < 0 && mirror) {
    for (CenterRecord* a : set) {
      const V p{a->x, a->y, a->z};
      // Reflection through the plane at p2. Take object 1 at 0, object 2 at 3, another atom at 4
      // and a target of -2: the atom goes to 2, object 2 stays at 3, and the shift of -5 brings
      // them to -3 and -2. The atom stays on the far side of object 2.
      const V q = p - (2 * dot(p - p2, u)) * u;
      a->x = q.x, a->y = q.y, a->z = q.z;
    }
  }
  // The shift runs along the line from object 1 to object 2: from 3 to a target of 5 it is +2.
  translate(set, (target - cur) * u);
}

// Fills the shared temporary constraint just before HelpfulDependentMessage is called. Callers
// pass the present value, not the target, with angles in degrees.
void prepareConstraint(int kind, CenterRecord* a, CenterRecord* b, CenterRecord* c, CenterRecord* d, double value) {
  ConstraintRecord& t = tmpConstraint();
  t.constraintKind = kind;
  t.constraintAtoms[0] = a, t.constraintAtoms[1] = b, t.constraintAtoms[2] = c, t.constraintAtoms[3] = d;
  t.value = t.endValue = value;
}

// Signed, in radians from -pi to pi: 0 when a and d lie on the same side, pi when opposite. Both x
// and y carry the lengths of n1 and n2 as a common factor, so the normals need no normalising.
double dihedralOf(V a, V b, V c, V d) {
  const V b1 = b - a, b2 = c - b, b3 = d - c;
  const V n1 = cross(b1, b2), n2 = cross(b2, b3);
  const double y = dot(cross(n1, n2), normalised(b2));
  const double x = dot(n1, n2);
  return std::atan2(y, x);
}

double angleOf(V f, V v, V t) {
  const V a = f - v, b = t - v;
  const double na = len(a), nb = len(b);
  // An object on top of the vertex leaves no direction to measure, so the angle counts as 0.
  if (na == 0 || nb == 0) return 0;
  double c = dot(a, b) / (na * nb);
  // Rounding can push the cosine slightly past 1 or -1, where acos yields NaN.
  c = c > 1 ? 1 : c < -1 ? -1 : c;
  return std::acos(c);
}

}  // namespace

// Finds a unit vector perpendicular to v and also normalises v in place. Removing from e its part
// along v leaves the perpendicular: v = (0, 0, 2) becomes (0, 0, 1) and gives (0, 1, 0).
void formAltRotateVector(double v[3], double out[3]) {
  V a = normalised({v[0], v[1], v[2]});
  v[0] = a.x, v[1] = a.y, v[2] = a.z;
  const double ax = std::fabs(a.x), ay = std::fabs(a.y), az = std::fabs(a.z);
  V e{0, 0, 1};
  if (ax < ay && ax < az) e = {1, 0, 0};
  else if (ay < az) e = {0, 1, 0};
  const V r = normalised(e - dot(a, e) * a);
  out[0] = r.x, out[1] = r.y, out[2] = r.z;
}

int setAtomAtomDistance(MoleculeRecord* m, CenterRecord* a1, CenterRecord* a2, double target, int saveUndo) {
  if (!a1 || !a2 || a1 == a2) return -1;
  AtomSet set;
  const AtomSet f1 = fragmentOf(a1);
  // Within one fragment only the part beyond the a1-a2 bond may move. If the atoms are not bonded
  // or share a ring, moving a2 would drag a1 along, so the change is refused. Atoms in separate
  // fragments have no such tie, and the whole fragment of a2 moves.
  if (f1.count(a2)) {
    if (sideOf(a1, a2, set) || set.count(a1)) {
      prepareConstraint(kConstraintDistance, a1, a2, nullptr, nullptr, GetCenterDistance(a1, a2));
      return HelpfulDependentMessage(m, "distance");
    }
  } else {
    set = fragmentOf(a2);
  }
  if (saveUndo) editsOf(m).saveUndoGeometry(m);
  applyDistance(set, posOf(kObjectAtom, a1), posOf(kObjectAtom, a2), target, true);
  reorient(set);
  return 0;
}

int setDistance(MoleculeRecord* m, int k1, void* o1, int k2, void* o2, double target) {
  const bool ok1 = k1 == kObjectAtom || k1 == kObjectPoint, ok2 = k2 == kObjectAtom || k2 == kObjectPoint;
  if (!ok1 || !ok2 || !o1 || !o2) {
    alert(m, "Distances can only be set between atoms or points.", nullptr);
    return 1;
  }
  if (k1 == kObjectAtom && k2 == kObjectAtom)
    return setAtomAtomDistance(m, static_cast<CenterRecord*>(o1), static_cast<CenterRecord*>(o2), target, 1);
  // Atom and point, point and atom, point and point: whole fragments move.
  AtomSet set = k2 == kObjectAtom ? fragmentOf(static_cast<CenterRecord*>(o2)) : pointFragments(static_cast<PointRecord*>(o2));
  // A point's atoms may lie in several fragments, all of which move. If one of them also holds an
  // atom of object 1, both objects would shift together and the distance could not be set.
  const std::vector<CenterRecord*> fixedAtoms = atomsOf(k1, o1);
  const AtomSet fixed = fragmentsOf(k1, o1);
  if (meets(set, fixedAtoms) || meets(fixed, atomsOf(k2, o2))) {
    alert(m, "Unable to set dependent distance.", "Only non-dependent distances may be modified.");
    return -1;
  }
  editsOf(m).saveUndoGeometry(m);
  const V p1 = posOf(k1, o1), p2 = posOf(k2, o2);
  // From a point to an atom a negative target only translates the set; the other pairings mirror
  // it first.
  applyDistance(set, p1, p2, target, !(k1 == kObjectPoint && k2 == kObjectAtom));
  if (k2 == kObjectPoint) {
    // The point's centroid goes with its atoms.
    auto* p = static_cast<PointRecord*>(o2);
    if (p->anchorCount > 0) {
      double c[3];
      // translate moves atoms only, so the point's stored position is recomputed from them.
      calcCentroid(p->anchors, p->anchorCount, c);
      p->x = c[0], p->y = c[1], p->z = c[2];
    }
  }
  reorient(set);
  return 0;
}

namespace {

void refreshCentroid(int kind, void* o) {
  if (kind != kObjectPoint) return;
  auto* p = static_cast<PointRecord*>(o);
  if (p->anchorCount <= 0) return;
  double c[3];
  calcCentroid(p->anchors, p->anchorCount, c);
  p->x = c[0], p->y = c[1], p->z = c[2];
}

}  // namespace

// The axis is both input and output. A nonzero axis fixes the sense in which the angle is read; an
// all-zero one is derived here and written back, so that a following call can turn about the same
// axis.
int setAngle(MoleculeRecord* m, int kF, void* F, int kV, void* Vx, int kT, void* T, double target, double axis[3]) {
  auto okKind = [](int k) { return k == kObjectAtom || k == kObjectPoint; };
  if (!okKind(kF) || !okKind(kV) || !okKind(kT) || !F || !Vx || !T) {
    alert(m, "Angles can only be set between atoms or points.", nullptr);
    return 1;
  }
  const V pf = posOf(kF, F), pv = posOf(kV, Vx), pt = posOf(kT, T);
  V ax{axis[0], axis[1], axis[2]};
  if (len(ax) == 0) {
    ax = cross(pf - pv, pt - pv);
    // With the three objects in line the cross product vanishes, and a perpendicular to the first
    // leg serves as the axis.
    if (len(ax) < 1e-10) {
      double v[3] = {pf.x - pv.x, pf.y - pv.y, pf.z - pv.z}, out[3];
      formAltRotateVector(v, out);
      ax = {out[0], out[1], out[2]};
    }
    ax = normalised(ax);
    axis[0] = ax.x, axis[1] = ax.y, axis[2] = ax.z;
  }
  ax = normalised(ax);

  AtomSet set;
  const char* dependent = nullptr;
  if (kF == kObjectAtom && kV == kObjectAtom && kT == kObjectAtom) {
    auto* f = static_cast<CenterRecord*>(F);
    auto* v = static_cast<CenterRecord*>(Vx);
    auto* t = static_cast<CenterRecord*>(T);
    const AtomSet fv = fragmentOf(v);
    bool refused;
    // When t is connected to the vertex, only its side of the v-t bond turns. This is refused if
    // that bond is missing or in a ring, or if f hangs on the same side, since f would turn too.
    if (fv.count(t)) refused = sideOf(v, t, set) || set.count(v) || set.count(f);
    else set = fragmentOf(t), refused = set.count(f) > 0;
    if (refused) {
      prepareConstraint(kConstraintAngle, f, v, t, nullptr, angleOf(pf, pv, pt) * 57.29577951308232);
      return HelpfulDependentMessage(m, "angle");
    }
  } else {
    set = fragmentsOf(kT, T);
    const AtomSet fixedF = fragmentsOf(kF, F), fixedV = fragmentsOf(kV, Vx);
    // As soon as a point is involved whole fragments turn, so T must not share a fragment with
    // either F or the vertex.
    if (meets(set, atomsOf(kF, F)) || meets(set, atomsOf(kV, Vx)) || meets(fixedF, atomsOf(kT, T)) ||
        meets(fixedV, atomsOf(kT, T)))
      dependent = "angle";
  }
  if (dependent) {
    alert(m, "Unable to set dependent angle.", "Only non-dependent angles may be modified.");
    return -1;
  }
  editsOf(m).saveUndoGeometry(m);
  const double phi = angleOf(pf, pv, pt);
  // Read about the axis kept from the measurement, the angle carries a sign.
  const double current = dot(ax, cross(pf - pv, pt - pv)) >= 0 ? phi : -phi;
  rotateSet(set, pv, ax, target * 0.017453292519943295 - current);
  // Does nothing for an atom; a point gets its position from its turned atoms.
  refreshCentroid(kT, T);
  reorient(set);
  return 0;
}

int setAtomPointPointAngle(MoleculeRecord* m, CenterRecord* f, PointRecord* v, PointRecord* t, double target, double axis[3]) {
  return setAngle(m, kObjectAtom, f, kObjectPoint, v, kObjectPoint, t, target, axis);
}

int setPointPointPointAngle(MoleculeRecord* m, PointRecord* f, PointRecord* v, PointRecord* t, double target, double axis[3]) {
  return setAngle(m, kObjectPoint, f, kObjectPoint, v, kObjectPoint, t, target, axis);
}

// Only the outer atoms must be on different fragments; the middle objects just supply the axis.
// They must not coincide, which setDihedral checks before calling.
int setAXXADihedral(MoleculeRecord* m, CenterRecord* a1, int k2, void* o2, int k3, void* o3, CenterRecord* a4, double target) {
  const AtomSet f4 = fragmentOf(a4);
  if (f4.count(a1)) {
    alert(m, "Unable to set dihedral.", "The first and fourth atoms are on the same fragment.");
    return -1;
  }
  const V p1 = posOf(kObjectAtom, a1), p2 = posOf(k2, o2), p3 = posOf(k3, o3), p4 = posOf(kObjectAtom, a4);
  const V axis = normalised(p3 - p2);
  editsOf(m).saveUndoGeometry(m);
  // A positive turn about the axis from p2 to p3 raises the dihedral, so the turn is target minus
  // present: from 60 to 180 degrees it is +120.
  rotateSet(f4, p3, axis, target * 0.017453292519943295 - dihedralOf(p1, p2, p3, p4));
  reorient(f4);
  return 0;
}

int setDihedral(MoleculeRecord* m, int k1, void* o1, int k2, void* o2, int k3, void* o3, int k4, void* o4, double target) {
  auto okKind = [](int k) { return k == kObjectAtom || k == kObjectPoint; };
  if (!okKind(k1) || !okKind(k2) || !okKind(k3) || !okKind(k4) || !o1 || !o2 || !o3 || !o4) {
    alert(m, "Dihedrals can be set only between atoms or points.", nullptr);
    return 1;
  }
  const V p1 = posOf(k1, o1), p2 = posOf(k2, o2), p3 = posOf(k3, o3), p4 = posOf(k4, o4);
  // Coincident middle objects define no axis to turn about.
  if (len(p3 - p2) == 0) {
    alert(m, "Unable to set dihedral.", "The second and third atoms/points are coincident.");
    return -1;
  }
  const V axis = normalised(p3 - p2);
  const double turnBy = target * 0.017453292519943295 - dihedralOf(p1, p2, p3, p4);
  if (k1 == kObjectAtom && k2 == kObjectAtom && k3 == kObjectAtom && k4 == kObjectAtom) {
    auto* a1 = static_cast<CenterRecord*>(o1);
    auto* a2 = static_cast<CenterRecord*>(o2);
    auto* a3 = static_cast<CenterRecord*>(o3);
    if (a2->linkCount == 0) return -1;
    // Without a bond between the middle atoms there is no side to split off, so the fourth atom's
    // whole fragment turns instead.
    if (!GetLink(a2, a3)) return setAXXADihedral(m, a1, k2, o2, k3, o3, static_cast<CenterRecord*>(o4), target);
    AtomSet set;
    // A bond in a ring cannot be turned alone, and with the first atom on the moving side all four
    // would turn together.
    if (sideOf(a2, a3, set) || set.count(a1) || set.count(a2)) {
      prepareConstraint(kConstraintDihedral, a1, a2, a3, static_cast<CenterRecord*>(o4),
                        dihedralOf(p1, p2, p3, p4) * 57.29577951308232);
      return HelpfulDependentMessage(m, "dihedral");
    }
    // A fourth atom off the third atom's side (another fragment) turns with its own fragment.
    if (!set.count(static_cast<CenterRecord*>(o4)))
      return setAXXADihedral(m, a1, k2, o2, k3, o3, static_cast<CenterRecord*>(o4), target);
    set.erase(a3);  // on the axis
    editsOf(m).saveUndoGeometry(m);
    rotateSet(set, p2, axis, turnBy);
    reorient(set);
    return 0;
  }
  if (k4 == kObjectPoint) {
    // The point's atoms turn with their fragments, refused as angles are.
    const AtomSet set = pointFragments(static_cast<PointRecord*>(o4));
    const AtomSet moving4 = set;
    if (meets(set, atomsOf(k1, o1)) || meets(set, atomsOf(k2, o2)) || meets(set, atomsOf(k3, o3))) {
      alert(m, "Unable to set dependent dihedral.", "Only non-dependent dihedrals may be modified.");
      return -1;
    }
    editsOf(m).saveUndoGeometry(m);
    rotateSet(moving4, p3, axis, turnBy);
    auto* p = static_cast<PointRecord*>(o4);
    // The point gets the same turn as its atoms, from its position before the move, so no centroid
    // is needed and a point without anchors turns as well.
    const V c = p3 + turn(p4 - p3, axis, turnBy);
    p->x = c.x, p->y = c.y, p->z = c.z;
    reorient(moving4);
    return 0;
  }
  // Points in fourth place were handled above, so o4 is an atom from here on.
  if (k1 == kObjectAtom) return setAXXADihedral(m, static_cast<CenterRecord*>(o1), k2, o2, k3, o3, static_cast<CenterRecord*>(o4), target);
  // A point first and an atom last: the atom's whole fragment turns.
  const AtomSet f4 = fragmentOf(static_cast<CenterRecord*>(o4));
  editsOf(m).saveUndoGeometry(m);
  // p3 lies on the axis, so the fourth atom keeps its distance from the third object and only the
  // dihedral changes.
  rotateSet(f4, p3, axis, turnBy);
  reorient(f4);
  return 0;
}

}  // namespace qv::builder
