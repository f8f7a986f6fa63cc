// Reaction arrow geometry.
#include "qv/molecule/arrows.h"

#include <cmath>

namespace qv::molecule {

namespace {

// Turns a molecule's complete transitions into curves and arrow heads. For each one,
// transitionArrows picks a start and an end point, asks a connection method for a direction at
// either end that suits the bonds there, and samples a cubic between them. The connection methods
// return 1 when they had to make up a sideways direction, and the source end then mirrors it so
// that both ends bend to the same side.
Vec3 pos(const CenterRecord* a) { return {a->x, a->y, a->z}; }
Vec3 sub(const Vec3& a, const Vec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec3 add(const Vec3& a, const Vec3& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
Vec3 mul(const Vec3& a, double s) { return {a[0] * s, a[1] * s, a[2] * s}; }
double dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double len(const Vec3& a) { return std::sqrt(dot(a, a)); }
// A zero vector stays zero instead of dividing by zero, as happens for coincident atoms.
Vec3 unit(const Vec3& a) {
  const double n = len(a);
  return n > 0 ? mul(a, 1 / n) : Vec3{0, 0, 0};
}

// A direction across the given one: against x, else y, else z; false when all three vanish.
bool sideways(const Vec3& d, Vec3& out) {
  for (const Vec3& axis : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}}) {
    const Vec3 c = cross(d, axis);
    if (len(c) > 0) {
      out = unit(c);
      return true;
    }
  }
  out = {0, 0, 0};
  return false;
}

}  // namespace

int GetCenterConnection(const CenterRecord* atom, const Vec3& direction, Vec3& out) {
  int bonds = 0;
  for (int i = 0; i < atom->linkCount; ++i) bonds += otherEnd(atom->links[i], atom) != nullptr;
  if (bonds == 0) {
    out = direction;
    return 0;
  }
  if (bonds == 1) {
    const CenterRecord* n = otherEnd(atom->links[0], atom);
    const Vec3 p = unit(sub(pos(n), pos(atom)));
    const double t = dot(direction, p);
    // t is the cosine between direction and bond. Above 0.98 (within about 11 degrees) a sideways
    // direction is made up. Up to 135 degrees the part along the bond is removed: a bond along x
    // and (0.6, 0.8, 0) give (0, 1, 0). Beyond that the bond's line is continued past the atom.
    if (t > 0.98) return sideways(direction, out) ? 1 : 0;
    if (t > -0.707) {
      out = unit(sub(direction, mul(p, t)));
      return 0;
    }
    out = mul(p, -1);
    return 0;
  }
  for (int i = 0; i < atom->linkCount; ++i) {
    const CenterRecord* n = otherEnd(atom->links[i], atom);
    if (!n) continue;
    const Vec3 p = unit(sub(pos(n), pos(atom)));
    if (dot(p, direction) > 0.98) {
      Vec3 s;
      if (!sideways(direction, s)) continue;
      out = unit(add(s, direction));
      return 1;
    }
  }
  out = direction;
  return 0;
}

int GetLinkConnection(const CenterRecord* a1, const CenterRecord* a2, const Vec3& direction, Vec3& out) {
  const Vec3 r = unit(sub(pos(a2), pos(a1)));
  const double t = dot(direction, r);
  if (t > -0.98 && t < 0.98) {
    out = unit(sub(direction, mul(r, t)));
    // With t within about 0.2 of zero the perpendicular part is nearly the direction itself, so
    // half a sideways unit tilts it by about 27 degrees to keep the curve from leaving straight.
    if (dot(out, direction) <= 0.98) return 0;
    Vec3 s;
    if (!sideways(direction, s)) return 0;
    out = unit(add(direction, mul(s, 0.5)));
    return 1;
  }
  return sideways(direction, out) ? 1 : 0;
}

// Works like GetLinkConnection without the tilt. When both atoms are the same, r is zero, t is 0
// and out is simply the direction.
int GetGapConnection(const CenterRecord* a1, const CenterRecord* a2, const Vec3& direction, Vec3& out) {
  const Vec3 r = unit(sub(pos(a2), pos(a1)));
  const double t = dot(direction, r);
  if (t > -0.98 && t < 0.98) {
    out = unit(sub(direction, mul(r, t)));
    return 0;
  }
  return sideways(direction, out) ? 1 : 0;
}

std::vector<TransitionArrowGeometry> transitionArrows(const MoleculeRecord* m) {
  std::vector<TransitionArrowGeometry> out;
  for (const TransitionRecord* t = m->transitions; t; t = t->next) {
    if (t->complete != 1 || !t->source1 || !t->dest1) continue;
    TransitionArrowGeometry g{};
    g.transition = t;
    const unsigned char marked[3] = {160, 160, 0}, plain[3] = {50, 50, 200};
    for (int k = 0; k < 3; ++k) g.colour[k] = t->marked ? marked[k] : plain[k];
    const bool sourceBond = t->sourceKind == 8 && t->source2;
    const Vec3 S = sourceBond ? mul(add(pos(t->source1), pos(t->source2)), 0.5) : pos(t->source1);
    Vec3 E = t->dest2 ? mul(add(pos(t->dest1), pos(t->dest2)), 0.5) : pos(t->dest1);
    const double d = len(sub(E, S));
    // Tangent length: ends 5 apart use 3, ends 0.2 apart use 0.5.
    const double b = d > 3 ? 3 : d <= 0.5 ? 0.5 : d;
    const Vec3 u = unit(sub(E, S));
    Vec3 o;
    const int madeUp =
        sourceBond ? GetLinkConnection(t->source1, t->source2, u, o) : GetCenterConnection(t->source1, u, o);
    // Keeps the part along u and reverses the sideways part: u = (1, 0, 0) and o = (0.7, 0.7, 0)
    // give (0.7, -0.7, 0). The target end works from -u, for which sideways gives the opposite
    // sign, so without this the curve would be an S.
    if (madeUp) o = dot(u, o) < 0.02 ? mul(o, -1) : sub(mul(u, 2 * dot(o, u)), o);
    o = mul(o, b);
    const Vec3 back = mul(u, -1);
    Vec3 e;
    const bool atomEnd = t->destKind == 1 && !t->dest2;
    const bool bondEnd = t->destKind == 8 && t->dest2;
    double offset;
    if (atomEnd) GetCenterConnection(t->dest1, back, e), offset = 0.325;
    else if (bondEnd) GetLinkConnection(t->dest1, t->dest2, back, e), offset = 0.2;
    else GetGapConnection(t->dest1, t->dest2 ? t->dest2 : t->dest1, back, e), offset = 0.2;
    // The end is moved off the target while e still has unit length. Then e is negated, because it
    // points away from the target and the curve has to arrive there.
    E = add(E, mul(e, offset));
    e = mul(e, -b);
    // Cubic Hermite curve in 21 points: w = 0 gives S with slope o, w = 1 gives E with slope e.
    for (int k = 0; k <= 20; ++k) {
      const double w = 0.05 * k;
      Vec3 p;
      for (int c = 0; c < 3; ++c)
        p[c] = S[c] + w * o[c] + w * w * (3 * E[c] - 3 * S[c] - 2 * o[c] - e[c]) +
               w * w * w * (2 * S[c] - 2 * E[c] + o[c] + e[c]);
      g.curve.push_back(p);
    }
    Vec3 h;
    if (atomEnd) {
      GetCenterConnection(t->dest1, back, h);
      // The curve ends 0.325 from the atom, which leaves 0.2 for the head, the z of arrowHeadRim.
      g.headPosition = add(pos(t->dest1), mul(h, 0.125));
    } else if (bondEnd) {
      GetLinkConnection(t->dest1, t->dest2, back, h);
      g.headPosition = mul(add(pos(t->dest1), pos(t->dest2)), 0.5);
    } else {
      GetGapConnection(t->dest1, t->dest2 ? t->dest2 : t->dest1, back, h);
      g.headPosition = mul(add(pos(t->dest1), pos(t->dest2 ? t->dest2 : t->dest1)), 0.5);
    }
    g.headDirection = h;
    out.push_back(std::move(g));
  }
  return out;
}

std::vector<Vec3> arrowHeadRim() {
  std::vector<Vec3> rim;
  for (int k = 0; k <= 12; ++k) {
    // The last of the 13 points reuses angle 0, so the rim closes exactly, without the rounding of
    // a full turn.
    const double a = k == 12 ? 0 : M_PI / 6 * k;
    rim.push_back({0.09375 * std::cos(a), 0.09375 * std::sin(a), 0.2});
  }
  return rim;
}

}  // namespace qv::molecule
