// First 3D coordinates for a molecule read from SMILES: a depth-first walk on an explicit stack
// puts each new atom in a direction that fits the kind of the atom it grows from, whole rings
// come from ring templates (new rings and rings fused on a placed bond), bonds get their
// standard lengths, double bonds turn to the form their marks ask for, and fragments are set
// side by side. What the rules leave strained, crossed or clashing (cages, bridges, macrocycles,
// ring double bonds) is relaxed with standard bonds and angles, its stereo held.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <tuple>
#include <vector>

#include "qv/formats/smiles.h"
#include "qv/toolkit/stereo.h"

using qv::molecule::CenterRecord;
using qv::molecule::CycleRecord;
using qv::molecule::LinkRecord;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;
using qv::molecule::covalentRadius;
using qv::molecule::findBondLength;
using qv::molecule::kLinkDouble;
using qv::molecule::kLinkSingle;
using qv::toolkit::ToggleChirality;
using qv::toolkit::checkChirality;

namespace qv::formats {
namespace {

using V = std::array<double, 3>;
V pos(const CenterRecord* a) { return {a->x, a->y, a->z}; }
void put(CenterRecord* a, const V& p) { a->x = p[0], a->y = p[1], a->z = p[2]; }
V operator+(const V& a, const V& b) { return {a[0] + b[0], a[1] + b[1], a[2] + b[2]}; }
V operator-(const V& a, const V& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V operator*(double s, const V& a) { return {s * a[0], s * a[1], s * a[2]}; }
double dot(const V& a, const V& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V cross(const V& a, const V& b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
double norm(const V& a) { return std::sqrt(dot(a, a)); }
V unit(const V& a) {
  const double n = norm(a);
  return n > 1e-12 ? (1.0 / n) * a : V{0, 0, 0};
}
// The unit vector along (1,0,0) x v, or (0,1,0) x v when that is zero.
V perp(const V& v) {
  V p = cross({1, 0, 0}, v);
  if (norm(p) < 1e-9) p = cross({0, 1, 0}, v);
  return unit(p);
}
// Rotation of x about the unit axis k by angle t (radians).
V rotate(const V& x, const V& k, double t) {
  return std::cos(t) * x + std::sin(t) * cross(k, x) + (dot(k, x) * (1 - std::cos(t))) * k;
}

struct Frame3 {  // x -> origin + M (x - from)
  V from{0, 0, 0}, origin{0, 0, 0};
  std::array<V, 3> rows{V{1, 0, 0}, V{0, 1, 0}, V{0, 0, 1}};
  V apply(const V& x) const {
    const V d = x - from;
    return origin + V{dot(rows[0], d), dot(rows[1], d), dot(rows[2], d)};
  }
};

// Template points: point 0 the attachment, 1..n the ring atoms.
const std::vector<std::vector<V>>& templates() {
  static const std::vector<std::vector<V>> t = {
      {{0.000470333, 0.899207774, 1.461318264}, {0.000372329, 0.004021004, 0.864658866}, {-0.749005275, 0.0039656, -0.432007032}, {0.748633317, 0.003983962, -0.432650458}},
      {{0, 0, 0}, {0, 0, 1.080001}, {-1.334977, -0.427234, 1.769629}, {-0.518252, -1.336096, 2.751326}, {0.697713, -1.215684, 1.76963}},
      {{0, 0, 0}, {0, 0, 1.11614}, {1.094698, 0.893283, 1.71164}, {0.649893, 1.060926, 3.171593}, {-0.88964, 1.022196, 3.13967}, {-1.281095, 0.597037, 1.713186}},
      {{0, 0, 0}, {0, 0, 1.08}, {0.25534, 1.449982, 1.521538}, {0.142489, 1.549675, 3.05122}, {-1.264927, 1.117437, 3.492757}, {-1.520266, -0.332546, 3.05122}, {-1.407415, -0.432239, 1.521539}},
      {{0.947168409, -1.186005621, 1.627603669}, {0.758603699, -0.120858841, 1.543613172}, {1.514308196, 0.412085264, 0.310738661}, {1.247679031, -0.412776369, -0.964973786}, {0, 0, -1.775425507}, {-1.247679031, 0.412776369, -0.964973786}, {-1.514308196, -0.412085264, 0.310738661}, {-0.758603699, 0.120858841, 1.543613172}},
      {{-0.582447396, 2.126855339, 1.66055695}, {0.080619428, 1.305925808, 1.388946112}, {0.635287995, 1.604166631, -0.017132211}, {-0.326143956, 1.316613702, -1.191398993}, {-0.075968491, 0, -1.944186561}, {-0.326143956, -1.316613702, -1.191398993}, {0.635287995, -1.604166631, -0.017132211}, {0.080619428, -1.305925808, 1.388946112}, {-0.700033066, 0, 1.584400706}},
      {{0, 0, 0}, {0, 0, 1}, {0, -0.733, 2.273}, {0, 0.733, 2.273}},
      {{0, 0, 0}, {0, 0, 1}, {0, -1.025, 2.025}, {0, 0, 3.05}, {0, 1.025, 2.025}},
      {{0, 0, 0}, {0, 0, 1.082}, {0, -1.162557, 1.926647}, {0, -0.7185, 3.292454}, {0, 0.7185, 3.292454}, {0, 1.162557, 1.926647}},
      {{0, 0, 0}, {0, 0, 1.075606}, {0, -1.200468, 1.768697}, {0, -1.200467, 3.154877}, {0, 0, 3.847967}, {0, 1.200468, 3.154877}, {0, 1.200467, 1.768696}},
      {{0, 0, 0}, {0, 0, 1}, {0, -1.48, 1.713}, {0, -1.846, 3.314}, {0, -0.821, 4.599}, {0, 0.821, 4.599}, {0, 1.846, 3.314}, {0, 1.48, 1.713}},
      {{0, 0, 0}, {0, 0, 1}, {0, -1.336, 1.553}, {0, -1.889, 2.889}, {0, -1.336, 4.225}, {0, 0, 4.778}, {0, 1.336, 4.225}, {0, 1.889, 2.889}, {0, 1.336, 1.553}},
  };
  return t;
}

struct Builder {
  MoleculeRecord* m;
  StructureRecord* s;
  std::vector<int> state;  // 0 unplaced, 2 placed with its ring, 1 walked

  int st(const CenterRecord* a) const { return state[static_cast<size_t>(a->scratchIndex)]; }
  void set(const CenterRecord* a, int v) { state[static_cast<size_t>(a->scratchIndex)] = v; }
  std::vector<CenterRecord*> placedNeighbours(const CenterRecord* a) const {
    std::vector<CenterRecord*> out;
    for (int k = 0; k < a->linkCount; ++k) {
      const LinkRecord* l = a->links[k];
      CenterRecord* o = otherEnd(l, a);
      // A zero-order bond between two atoms (a dative bond to a metal) takes room like any other.
      if (o && st(o) != 0 && (l->type != 0 || (a->hybrid != 7 && o->hybrid != 7))) out.push_back(o);
    }
    return out;
  }

  V sp(const CenterRecord* a) const {
    const auto n = placedNeighbours(a);
    const V p = pos(a);
    return n.size() == 1 ? p + unit(p - pos(n[0])) : p + V{1, 0, 0};
  }
  V sp2(const CenterRecord* a) const {
    const auto n = placedNeighbours(a);
    const V p = pos(a);
    if (n.size() == 1) {
      const V u = unit(p - pos(n[0]));
      const V q = unit(cross(u, perp(u)));
      return p + u + 1.732 * q;
    }
    if (n.size() == 2) {
      // Along the bisector of the two bonds' directions, not away from their ends' midpoint: with
      // bonds of unequal length (a carbonyl's C=O and C-C) that made 131 and 109 degrees of 120.
      const V away = unit(p - pos(n[0])) + unit(p - pos(n[1]));
      if (norm(away) > 0.01) return p + unit(away);
      if (norm(pos(n[0]) - p) > 0.01) return p + perp(pos(n[0]));
    }
    return p + V{1, 0, 0};
  }
  V sp3(const CenterRecord* a) const {
    const auto n = placedNeighbours(a);
    const V p = pos(a);
    if (n.size() == 1) {
      const V s1 = unit(p - pos(n[0]));
      V d = perp(s1);
      const auto nn = placedNeighbours(n[0]);
      if (nn.size() == 2) {
        const CenterRecord* other = nn[0] == a ? nn[1] : nn[0];
        const V av = unit(pos(other) - pos(n[0]));
        const V c = unit(cross(av, s1));
        if (norm(c) > 0) d = cross(c, s1);
      }
      return p + s1 + 2.828 * unit(d);
    }
    if (n.size() == 2) {
      const V b = unit(p - 0.5 * (pos(n[0]) + pos(n[1])));
      const V o = unit(p - pos(n[0]));
      const V c = a->chirality == 1 ? unit(cross(o, b)) : unit(cross(b, o));
      return p + 0.707 * b + c;
    }
    if (n.size() == 3) return 2.0 * p - (1.0 / 3) * (pos(n[0]) + pos(n[1]) + pos(n[2]));
    return p + V{1, 0, 0};
  }
  // A neighbour beyond what the atom's shape holds (a fourth on a trigonal atom), or any of an
  // atom with five or six: of the octahedron's and the cube's directions in the frame of the
  // placed ones, the one farthest from them, so that no two neighbours land on one point.
  V beyondShape(const CenterRecord* a) const {
    const auto n = placedNeighbours(a);
    const V p = pos(a);
    std::vector<V> u;
    for (const CenterRecord* o : n) u.push_back(unit(pos(o) - p));
    if (u.empty()) return p + V{1, 0, 0};
    const V e1 = unit(u[0]);
    V e2 = u.size() > 1 ? u[1] - dot(u[1], e1) * e1 : V{0, 0, 0};
    e2 = norm(e2) > 1e-6 ? unit(e2) : perp(e1);
    const V e3 = cross(e1, e2);
    V best = -1.0 * e1;
    double bestGap = -1;
    for (int i = -1; i <= 1; ++i)
      for (int j = -1; j <= 1; ++j)
        for (int k = -1; k <= 1; ++k) {
          const int nonzero = (i != 0) + (j != 0) + (k != 0);
          if (nonzero != 1 && nonzero != 3) continue;
          const V c = unit(double(i) * e1 + double(j) * e2 + double(k) * e3);
          double gap = 4;
          for (const V& w : u) gap = std::min(gap, norm(c - w));
          if (gap > bestGap + 1e-9) best = c, bestGap = gap;
        }
    return p + best;
  }
  V direction(const CenterRecord* from) const {
    const size_t placed = placedNeighbours(from).size();
    const size_t holds = from->hybrid == 2 ? 2 : from->hybrid == 3 ? 3 : 4;
    if (placed >= holds || from->linkCount > 4) return beyondShape(from);  // SF6, PF6-: octahedral
    return from->hybrid == 2 ? sp(from) : from->hybrid == 3 ? sp2(from) : sp3(from);
  }

  void growNeighbour(CenterRecord* previous, CenterRecord* atom) {
    put(atom, direction(previous));
    set(atom, 1);
    if (LinkRecord* l = GetLink(previous, atom)) adjustUnfilledValence(l, atom, 0);
  }

  static Frame3 frameBetween(const V& atT, const V& uT, const V& wT, const V& atM, const V& uM, const V& wM) {
    const V u1 = unit(uT), n1 = unit(cross(u1, unit(wT))), v1 = unit(cross(n1, u1));
    const V u2 = unit(uM), n2 = unit(cross(u2, unit(wM))), v2 = unit(cross(n2, u2));
    Frame3 f;
    f.from = atT, f.origin = atM;
    // M = [u2 n2 v2] [u1 n1 v1]^T, row by row.
    for (int r = 0; r < 3; ++r) f.rows[static_cast<size_t>(r)] = u2[static_cast<size_t>(r)] * u1 + n2[static_cast<size_t>(r)] * n1 + v2[static_cast<size_t>(r)] * v1;
    return f;
  }

  // Ring classes: 1 new, 2 fused on a placed bond, 3 bridging a placed pair of bonds, kSpiro
  // meeting the placed part in the atom it grows from, which holds a placed ring.
  static constexpr int kSpiro = 4;
  static int rank(int cls) { return cls == kSpiro ? 2 : cls == 1 ? 1 : cls + 1; }

  bool growRing(CenterRecord* previous, CenterRecord* atom) {
    V prevDir{0, 0, 0};
    if (previous) prevDir = direction(previous);
    // The ring: a new one, one fused on a placed bond, or one bridging a placed pair of bonds (most
    // preferred); the larger of a class.
    CycleRecord* choice = nullptr;
    int choiceClass = 0;
    LinkRecord* fusedBond = nullptr;
    LinkRecord* bridgeBonds[2] = {nullptr, nullptr};
    size_t choiceSize = 0;
    for (int k = 0; k < atom->linkCount; ++k) {
      const LinkRecord* l = atom->links[k];
      if (otherEnd(l, atom)->hybrid == 7 || !l->cycles) continue;
      for (int c = 0; c < l->cycles->count; ++c) {
        CycleRecord* ring = l->cycles->items[c];
        std::vector<CenterRecord*> ra(static_cast<size_t>(ring->links->count));
        GetCycleCentersVector(ring, ra.data());
        int placed = 0;
        for (const CenterRecord* r : ra) placed += st(r) != 0;
        int cls = 0;
        LinkRecord* bond = nullptr;
        LinkRecord* joined[2] = {nullptr, nullptr};
        int joins = 0;
        for (int b = 0; b < ring->links->count; ++b) {
          LinkRecord* rb = ring->links->items[b];
          if (!st(rb->center1) || !st(rb->center2)) continue;
          bond = rb;  // the last joining bond
          if (joins++ == 0) joined[0] = rb;
          joined[1] = rb;
        }
        if (placed == 0) cls = 1;
        else if (placed == 2 && joins >= 1) cls = 2;
        else if (placed == 3 && ra.size() > 3 && joins == 2) cls = 3;
        else if (placed == 1 && previous && st(previous) != 0 &&
                 std::find(ra.begin(), ra.end(), previous) != ra.end() &&
                 placedNeighbours(previous).size() == 2)
          cls = kSpiro;
        if (!cls) continue;
        if (!choice || rank(cls) > rank(choiceClass) || (cls == choiceClass && ra.size() > choiceSize)) {
          choice = ring, choiceClass = cls, fusedBond = bond, choiceSize = ra.size();
          bridgeBonds[0] = joined[0], bridgeBonds[1] = joined[1];
        }
      }
    }
    if (!choice) return false;
    const int n = choice->links->count;
    if (n < 3 || n > 8) return false;
    std::vector<CenterRecord*> ra(static_cast<size_t>(n));
    if (!GetCycleCentersVector(choice, ra.data())) return false;
    bool planar = true;
    for (const CenterRecord* r : ra) planar = planar && r->hybrid == 3;
    const auto& T = templates()[static_cast<size_t>((planar ? 6 : 0) + n - 3)];
    if (choiceClass == kSpiro) {
      // The new ring stands across the placed one at the spiro centre: its bisector there opposite
      // the placed ring's, its plane through that ring's normal (grown atom by atom, spiropentane's
      // second ring lay folded onto its first).
      const auto held = placedNeighbours(previous);
      const V p = pos(previous);
      const V a = unit(pos(held[0]) - p), b = unit(pos(held[1]) - p);
      const V bisector = unit(a + b), normal = unit(cross(a, b));
      if (norm(bisector) == 0 || norm(normal) == 0) return false;
      std::rotate(ra.begin(), std::find(ra.begin(), ra.end(), previous), ra.end());
      if (ra[1] != atom) std::reverse(ra.begin() + 1, ra.end());
      const V toSecond = T[2] - T[1], toLast = T[static_cast<size_t>(n)] - T[1];
      const Frame3 f =
          frameBetween(T[1], unit(toSecond) + unit(toLast), toSecond, p, -1.0 * bisector, normal);
      for (int i = 1; i < n; ++i) {
        put(ra[static_cast<size_t>(i)], f.apply(T[static_cast<size_t>(i) + 1]));
        set(ra[static_cast<size_t>(i)], 2);
      }
      return true;
    }
    if (choiceClass == 1) {
      std::rotate(ra.begin(), std::find(ra.begin(), ra.end(), atom), ra.end());
      Frame3 f;
      if (previous) {
        const V t = unit(T[1] - T[0]), g = unit(prevDir - pos(previous));
        const V axis = cross(t, g);
        f.from = T[0], f.origin = pos(previous);
        auto rowsOf = [&](const V& k, double ang) {
          std::array<V, 3> cols{rotate({1, 0, 0}, k, ang), rotate({0, 1, 0}, k, ang), rotate({0, 0, 1}, k, ang)};
          for (int r = 0; r < 3; ++r)
            f.rows[static_cast<size_t>(r)] = {cols[0][static_cast<size_t>(r)], cols[1][static_cast<size_t>(r)], cols[2][static_cast<size_t>(r)]};
        };
        if (norm(axis) > 1e-9) rowsOf(unit(axis), std::acos(std::clamp(dot(t, g), -1.0, 1.0)));
        else if (dot(t, g) <= 0.9) rowsOf(perp(t), 3.14159);
      }
      for (int i = 0; i < n; ++i) {
        put(ra[static_cast<size_t>(i)], f.apply(T[static_cast<size_t>(i) + 1]));
        set(ra[static_cast<size_t>(i)], 2);
      }
      if (previous) {
        double L = 0;
        const LinkRecord* b = GetLink(previous, atom);
        findBondLength(previous->atomicNumber, 1, atom->atomicNumber, 1, b ? b->type : 1, &L);
        double shift = L - GetCenterDistance(previous, atom);
        const double c = GetCenterDistance(previous, atom);
        if (c + shift < 0.5) shift = 0.5 - c;
        const V dir = unit(pos(atom) - pos(previous));
        for (CenterRecord* r : ra) put(r, pos(r) + shift * dir);
      }
      return true;
    }
    if (choiceClass == 3) {
      // Bridging the placed path E1-Q-E2: ring atom 1 on Q, ring atom 2 towards E1, 0 towards E2.
      LinkRecord* l1 = bridgeBonds[0];
      LinkRecord* l2 = bridgeBonds[1];
      CenterRecord* q = l1->center1 == l2->center1 || l1->center1 == l2->center2 ? l1->center1 : l1->center2;
      CenterRecord* e1 = otherEnd(l1, q);
      CenterRecord* e2 = otherEnd(l2, q);
      if (!e1 || !e2 || !(l2->center1 == q || l2->center2 == q)) return false;
      const Frame3 f = frameBetween(T[2], T[3] - T[2], T[1] - T[2], pos(q), pos(e1) - pos(q), pos(e2) - pos(q));
      for (int r = 0; r < n && !(st(ra[0]) && st(ra[1]) && st(ra[2])); ++r) std::rotate(ra.begin(), ra.begin() + 1, ra.end());
      if (!(st(ra[0]) && st(ra[1]) && st(ra[2]))) return false;
      const bool forward = ra[2] == e1;
      // The template folds to one side of the plane E1-Q-E2; the new atoms go to the side away
      // from the placed ones (norbornane's second bridge fell onto its first, 0.07 A apart).
      std::vector<V> at, mirrored;
      const V normal = unit(cross(pos(e1) - pos(q), pos(e2) - pos(q)));
      for (int j = 3; j < n; ++j) {
        const int tpl = forward ? j : n + 2 - j;
        at.push_back(f.apply(T[static_cast<size_t>(tpl) + 1]));
        mirrored.push_back(at.back() - (2 * dot(at.back() - pos(q), normal)) * normal);
      }
      auto clearance = [&](const std::vector<V>& points) {
        double c = 1e30;
        for (int i = 0; i < s->centerCount; ++i)
          if (st(s->centers[i]) != 0)
            for (const V& p : points) c = std::min(c, norm(p - pos(s->centers[i])));
        return c;
      };
      std::vector<V> chosen = clearance(mirrored) > clearance(at) + 1e-6 ? mirrored : at;
      if (n == 4) {
        // One atom closes the ring: of the points at bond length from both ends, the one farthest
        // from the placed atoms (bicyclo[1.1.1]pentane's third bridge fell 0.9 A from its first;
        // both template sides lie in the plane of the other two).
        double length = 0;
        findBondLength(ra[3]->atomicNumber, 1, e1->atomicNumber, 1, kLinkSingle, &length);
        const V mid = 0.5 * (pos(e1) + pos(e2)), axis = unit(pos(e2) - pos(e1));
        const double half = 0.5 * norm(pos(e2) - pos(e1));
        if (half < length && norm(axis) > 0) {
          const V r1 = perp(axis), r2 = cross(axis, r1);
          const double radius = std::sqrt(length * length - half * half);
          for (int step = 0; step < 72; ++step) {
            const double t = step * 0.08726646259971647;
            const std::vector<V> point{mid + (radius * std::cos(t)) * r1 + (radius * std::sin(t)) * r2};
            if (clearance(point) > clearance(chosen) + 1e-6) chosen = point;
          }
        }
      }
      for (int j = 3; j < n; ++j) {
        put(ra[static_cast<size_t>(j)], chosen[static_cast<size_t>(j - 3)]);
        set(ra[static_cast<size_t>(j)], 2);
      }
      return true;
    }
    // Fused on bond b1-b2: the other placed ring of the bond fixes the side to grow away from.
    CenterRecord* b1 = fusedBond->center1;
    CenterRecord* b2 = fusedBond->center2;
    const CenterRecord* x = nullptr;
    for (int c = 0; fusedBond->cycles && c < fusedBond->cycles->count && !x; ++c) {
      CycleRecord* other = fusedBond->cycles->items[c];
      if (other == choice) continue;
      std::vector<CenterRecord*> oa(static_cast<size_t>(other->links->count));
      GetCycleCentersVector(other, oa.data());
      bool all = true;
      for (const CenterRecord* o : oa) all = all && st(o) != 0;
      if (!all) continue;
      for (const CenterRecord* o : oa)
        if (o != b1 && IsCenterNeighbor(o, b2)) {
          x = o;
          break;
        }
    }
    const V u = pos(b1) - pos(b2);
    const V w = x ? pos(x) - pos(b2) : perp(u);
    const Frame3 f = frameBetween(T[1], T[2] - T[1], T[0] - T[1], pos(b2), u, w);
    // Rotate the list until its first two atoms are the placed pair.
    for (int r = 0; r < n && !(st(ra[0]) && st(ra[1])); ++r) std::rotate(ra.begin(), ra.begin() + 1, ra.end());
    if (!(st(ra[0]) && st(ra[1]))) return false;
    const bool forward = ra[0] == b2;
    for (int j = 2; j < n; ++j) {
      const int tpl = forward ? j : n + 1 - j;
      put(ra[static_cast<size_t>(j)], f.apply(T[static_cast<size_t>(tpl) + 1]));
      set(ra[static_cast<size_t>(j)], 2);
    }
    return true;
  }

  void grow(CenterRecord* previous, CenterRecord* atom) {
    if (CenterIsInCycle(atom) && growRing(previous, atom)) return;
    if (previous) growNeighbour(previous, atom);
    else {
      put(atom, {0, 0, 0});
      set(atom, 1);
    }
  }

  void walkAll() {
    struct Frame {
      CenterRecord* atom;
      int next;
    };
    for (int i = 0; i < s->centerCount; ++i) {
      CenterRecord* start = s->centers[i];
      if (start->hybrid == 7 || st(start) != 0) continue;
      std::vector<Frame> stack;
      grow(nullptr, start);
      set(start, 1);
      stack.push_back({start, 0});
      while (!stack.empty()) {
        Frame& f = stack.back();
        if (f.next >= f.atom->linkCount) {
          stack.pop_back();
          continue;
        }
        CenterRecord* o = otherEnd(f.atom->links[f.next++], f.atom);
        if (!o || o->hybrid == 7 || st(o) == 1) continue;
        if (st(o) == 0) grow(f.atom, o);
        set(o, 1);
        stack.push_back({o, 0});
      }
    }
  }

  // The atoms on b's side of the a-b bond, when the bond is in no ring.
  std::vector<CenterRecord*> sideOf(CenterRecord* a, CenterRecord* b) const {
    std::vector<char> seen(static_cast<size_t>(s->centerCount), 0);
    std::vector<CenterRecord*> out{b}, queue{b};
    seen[static_cast<size_t>(b->scratchIndex)] = 1;
    seen[static_cast<size_t>(a->scratchIndex)] = 1;
    for (size_t q = 0; q < queue.size(); ++q)
      for (int k = 0; k < queue[q]->linkCount; ++k) {
        CenterRecord* o = otherEnd(queue[q]->links[k], queue[q]);
        if (o == a && queue[q] != b) return {};  // a ring: nothing turns
        if (!o || seen[static_cast<size_t>(o->scratchIndex)]) continue;
        seen[static_cast<size_t>(o->scratchIndex)] = 1;
        out.push_back(o);
        queue.push_back(o);
      }
    return out;
  }

  static double dihedral(const CenterRecord* a, const CenterRecord* b, const CenterRecord* c,
                         const CenterRecord* d) {
    const V b1 = pos(b) - pos(a), b2 = pos(c) - pos(b), b3 = pos(d) - pos(c);
    const V n1 = cross(b1, b2), n2 = cross(b2, b3);
    return std::atan2(dot(cross(n1, unit(b2)), n2), dot(n1, n2)) * 57.29577951308232;
  }

  // The form the SMILES marks ask of a double bond: a marked neighbour on each side and whether
  // the two stand trans. False when either side has no mark.
  static bool markedForm(const LinkRecord* bond, CenterRecord*& ap, CenterRecord*& bp, bool& trans) {
    const CenterRecord* a = bond->center1;
    const CenterRecord* b = bond->center2;
    auto marked = [](const CenterRecord* c, const LinkRecord* skip) -> const LinkRecord* {
      for (int k = 0; k < c->linkCount; ++k)
        if (c->links[k] != skip && c->links[k]->type != 0 && (c->links[k]->stereo == 10 || c->links[k]->stereo == 11)) return c->links[k];
      return nullptr;
    };
    const LinkRecord* la = marked(a, bond);
    const LinkRecord* lb = marked(b, bond);
    if (!la || !lb) return false;
    ap = otherEnd(la, a);
    bp = otherEnd(lb, b);
    // A mark reads in the direction the bond was written. "F/C=C/F" is trans: the first
    // substituent written before its atom, the second after its atom; each end written the other
    // way round ("C(\\F)=C/F") turns its mark over.
    const bool flipA = la->center1 == a, flipB = lb->center2 == b;
    const bool upA = (la->stereo == 11) != flipA, upB = (lb->stereo == 11) != flipB;
    trans = upA == upB;
    return ap && bp;
  }

  // wantTrans: 1 or 0 as given, -1 from the SMILES marks.
  void rotateDoubleBond(LinkRecord* bond, int wantTrans = -1) {
    CenterRecord* a = bond->center1;
    CenterRecord* b = bond->center2;
    CenterRecord* ap = nullptr;
    CenterRecord* bp = nullptr;
    bool marks = false;
    if (!markedForm(bond, ap, bp, marks)) return;
    const bool trans = wantTrans >= 0 ? wantTrans == 1 : marks;
    const double d = dihedral(ap, a, b, bp);
    if ((trans && std::fabs(d) >= 90) || (!trans && std::fabs(d) <= 90)) return;
    const std::vector<CenterRecord*> side = sideOf(a, b);
    if (side.empty()) return;
    const V axis = unit(pos(b) - pos(a));
    const double want = trans ? 180.0 : 0.0;
    for (double sign : {1.0, -1.0}) {
      const double t = sign * (want - std::fabs(d)) * (d < 0 ? -1 : 1) * 0.017453292519943295;
      std::vector<V> before;
      for (const CenterRecord* c : side) before.push_back(pos(c));
      for (CenterRecord* c : side) put(c, pos(a) + rotate(pos(c) - pos(a), axis, t));
      const double now = std::fabs(dihedral(ap, a, b, bp));
      if (std::fabs(now - want) < 1.0) break;
      for (size_t k = 0; k < side.size(); ++k) put(side[k], before[k]);
    }
  }

  // The direction of an entry of a centre's neighbour order: a neighbour, or for the lone pair
  // (nullptr) the direction away from the three neighbours.
  static V entryDirection(const CenterRecord* c, const std::vector<CenterRecord*>& o, size_t k) {
    const V p = pos(c);
    if (o[k]) return unit(pos(o[k]) - p);
    V sum{0, 0, 0};
    for (const CenterRecord* n : o)
      if (n) sum = sum + unit(pos(n) - p);
    return -1.0 * unit(sum);
  }

  // The sense of the neighbours 2..4 seen from the first: +1 or -1 (0 when flat).
  static int sense(const CenterRecord* c, const std::vector<CenterRecord*>& o) {
    const double v = dot(entryDirection(c, o, 1), cross(entryDirection(c, o, 2), entryDirection(c, o, 3)));
    return v > 1e-6 ? 1 : v < -1e-6 ? -1 : 0;
  }

  // The sense a centre stands in, robust to a crooked build: four neighbours count by the volume
  // of their own tetrahedron, which keeps its sign where the centre has slipped out of it; a
  // pyramid with its lone pair by the three bonds, and only when it is not flat. 0 when the two
  // measures disagree or the centre is flat.
  static int standing(const CenterRecord* c, const std::vector<CenterRecord*>& o) {
    const int near = sense(c, o);
    if (o.size() != 4 || near == 0) return 0;
    size_t lone = 4;
    for (size_t k = 0; k < 4; ++k)
      if (!o[k]) lone = k;
    if (lone == 4) {
      const V a = pos(o[0]);
      const double v = dot(pos(o[1]) - a, cross(pos(o[2]) - a, pos(o[3]) - a));
      if ((v > 0 ? 1 : v < 0 ? -1 : 0) != near) return 0;
      // The centre inside its neighbours: each triple with the first in place of one of the last
      // three turns the other way.
      for (size_t k = 1; k < 4; ++k) {
        std::vector<CenterRecord*> t = o;
        t[k] = o[0];
        if (sense(c, t) != -near) return 0;
      }
      return near;
    }
    std::vector<V> u;
    for (size_t k = 0; k < 4; ++k)
      if (k != lone) u.push_back(entryDirection(c, o, k));
    return std::fabs(dot(u[0], cross(u[1], u[2]))) > 0.25 ? near : 0;
  }

  // A centre built the wrong way round trades two substituents that lie in no ring with it: a
  // half turn about their bisector carries each onto the other's direction.
  void fixChirality(CenterRecord* c, const std::vector<CenterRecord*>& order) {
    if (order.size() != 4 || (c->chirality != 1 && c->chirality != 2)) return;
    const int want = c->chirality == 1 ? kAnticlockwise : -kAnticlockwise;
    if (sense(c, order) == want) return;
    std::vector<CenterRecord*> free;
    for (CenterRecord* n : order) {
      if (!n) continue;
      const LinkRecord* l = GetLink(c, n);
      if (l && (!l->cycles || l->cycles->count == 0)) free.push_back(n);
    }
    if (free.size() == 1) {
      // A ring-fusion centre has one substituent outside its rings: the centre and that
      // substituent are mirrored through the plane of the three ring neighbours, which keeps
      // every bond length and angle at the centre and turns its sense over.
      std::vector<CenterRecord*> ring;
      for (CenterRecord* n : order)
        if (n && n != free[0]) ring.push_back(n);
      if (ring.size() != 3) return;
      const V r0 = pos(ring[0]);
      const V normal = unit(cross(pos(ring[1]) - r0, pos(ring[2]) - r0));
      if (norm(normal) == 0) return;
      std::vector<CenterRecord*> moved = sideOf(c, free[0]);
      moved.push_back(c);
      for (CenterRecord* a : moved) {
        const V q = pos(a);
        put(a, q - (2 * dot(q - r0, normal)) * normal);
      }
      return;
    }
    if (free.size() < 2) return;
    const V p = pos(c);
    const V axis = unit(unit(pos(free[0]) - p) + unit(pos(free[1]) - p));
    if (norm(axis) == 0) return;
    for (int k = 0; k < 2; ++k)
      for (CenterRecord* a : sideOf(c, free[static_cast<size_t>(k)]))
        put(a, p + rotate(pos(a) - p, axis, 3.141592653589793));
  }
  static constexpr int kAnticlockwise = -1;  // "@": the sign of this volume

  void sideBySide() {
    verifyFragments(m);
    double r = 0, offset = 0;
    bool first = true;
    for (StructureRecord* f = m->fragments; f; f = f->nextFragment) {
      double c[3];
      calcCentroid(f->centers, f->centerCount, c);
      double radius = 0;
      for (int i = 0; i < f->centerCount; ++i) {
        const CenterRecord* a = f->centers[i];
        radius = std::max(radius, norm(pos(a) - V{c[0], c[1], c[2]}) + a->vdwRadius);
      }
      r = std::max(r, radius);
      if (first) {
        offset = r;
        first = false;
        continue;
      }
      offset += r;
      for (int i = 0; i < f->centerCount; ++i) f->centers[i]->y += offset;
    }
  }
};

// A relaxation that makes every stereo centre stand as written when the build left one crooked or
// the wrong way round (fused ring systems, pyramids with a lone pair): bond lengths, bond angles by
// the kind of each atom and its smallest ring, a floor under the volume of each stereo centre, and
// room between atoms three bonds or more apart. It starts in four dimensions, so that a centre can
// turn over through the fourth instead of through its neighbours, and the fourth is then squeezed
// out. Deterministic: the starting spread in the fourth dimension comes from the atom numbers.
class StereoRelaxation {
 public:
  struct Centre {
    int centre;
    int q[4];  // the points of the volume: four neighbours, or the centre and three for a pyramid
    int sign;  // the sign the volume must have
    double floor = 0;
  };
  // A double bond b=c whose neighbours a and d must stand cis or trans.
  struct Double {
    int a, b, c, d;
    bool trans;
  };

  StereoRelaxation(StructureRecord* s, const std::vector<Centre>& centres, const std::vector<Double>& doubles = {})
      : s_(s), centres_(centres), doubles_(doubles) {
    n_ = s->centerCount;
    x_.assign(static_cast<size_t>(4 * n_), 0.0);
    for (int i = 0; i < n_; ++i) {
      const CenterRecord* a = s->centers[i];
      x_[static_cast<size_t>(4 * i)] = a->x, x_[static_cast<size_t>(4 * i + 1)] = a->y, x_[static_cast<size_t>(4 * i + 2)] = a->z;
      // A fixed spread in the fourth dimension, different for neighbours.
      x_[static_cast<size_t>(4 * i + 3)] = 0.3 * std::sin(1.0 + 2.399963 * i);
    }
    std::vector<int> held;
    for (const Centre& c : centres_) held.push_back(c.centre);
    std::sort(held.begin(), held.end());
    held_ = static_cast<int>(std::unique(held.begin(), held.end()) - held.begin());
    buildTerms();
    // The floor: a third of an ideal tetrahedron's volume, a half of an ideal pyramid's.
    for (Centre& c : centres_) {
      const bool pyramid = c.q[0] == c.centre;
      double product = 1;
      for (int k = 1; k < 4; ++k) {
        const LinkRecord* l = GetLink(s->centers[c.centre], s->centers[c.q[k]]);
        product *= l ? bondLength(l) : 1.5;
      }
      c.floor = (pyramid ? 0.38 : 1.0) * product;
    }
  }

  // Clashes alone: the same terms in three dimensions, the contacts taken again each round. With
  // asBuilt the bonds and angles hold the lengths and angles the build gave them, else their
  // standard ones.
  void relaxContacts(int rounds, bool asBuilt = true) {
    clashesOnly_ = true;
    for (int i = 0; i < n_; ++i) x_[static_cast<size_t>(4 * i + 3)] = 0;
    for (size_t k = 0; k < fixed_ && asBuilt; ++k) {
      Pair& p = pairs_[k];
      if (p.bound != kHarmonic) continue;
      double d2 = 0;
      for (int c = 0; c < 3; ++c) {
        const double t = x_[static_cast<size_t>(4 * p.a + c)] - x_[static_cast<size_t>(4 * p.b + c)];
        d2 += t * t;
      }
      p.d0 = std::sqrt(d2);
    }
    for (int r = 0; r < rounds; ++r) {
      refreshContacts();
      minimise(500, 1e6);
    }
    storePositions();
  }

  // A start that owes nothing to the build: every atom at a fixed pseudo-random point of a box
  // that holds the molecule's volume, in four dimensions. Cages whose templates cannot close
  // (cubane) come together from it as a distance geometry would.
  void scatter(std::uint32_t seed) {
    const double side = 2.2 * std::cbrt(static_cast<double>(n_)) + 1.0;
    for (double& v : x_) {
      seed = seed * 1664525u + 1013904223u;
      v = side * (static_cast<double>(seed >> 8) / 16777216.0 - 0.5);
    }
  }

  void run() {
    const int eighth = budget() / 8;
    minimise(3 * eighth, 0.0);
    for (double k : {0.1, 1.0, 10.0}) minimise(eighth, k);
    for (int i = 0; i < n_; ++i) x_[static_cast<size_t>(4 * i + 3)] = 0;
    refreshContacts();
    minimise(2 * eighth, 1e6);
    storePositions();
  }

 private:
  // A pair term pulls both ways, or only when nearer than d0 (a floor), or only when farther (a ceiling).
  enum Bound { kHarmonic, kFloor, kCeiling };
  struct Pair {
    int a, b;
    double d0, k;
    Bound bound;
  };
  // An atom with three neighbours that must lie in one plane with it.
  struct Flat {
    int c, a, b, d;
  };

  // The steps of a whole relaxation, by the centres it holds: a tangle that cannot come apart
  // would take them all.
  int budget() const { return std::min(kFewestSteps + kStepsPerCentre * (held_ + static_cast<int>(doubles_.size())), kMostSteps); }

  // The relaxed positions back on the atoms; ligand points stay where they are.
  void storePositions() {
    for (int i = 0; i < n_; ++i) {
      CenterRecord* a = s_->centers[i];
      if (a->hybrid == 7) continue;
      a->x = x_[static_cast<size_t>(4 * i)], a->y = x_[static_cast<size_t>(4 * i + 1)], a->z = x_[static_cast<size_t>(4 * i + 2)];
    }
  }

  bool movable(const CenterRecord* a) const { return a && a->hybrid != 7; }


 public:
  // The smallest ring that holds both bonds, 0 when none does.
  static int sharedRing(const LinkRecord* p, const LinkRecord* q) {
    int best = 0;
    if (!p->cycles || !q->cycles || p->cycles->count == 0 || q->cycles->count == 0) return 0;
    for (int i = 0; i < p->cycles->count; ++i)
      for (int j = 0; j < q->cycles->count; ++j)
        if (p->cycles->items[i] == q->cycles->items[j]) {
          const int size = p->cycles->items[i]->links->count;
          if (!best || size < best) best = size;
        }
    // The ring set leaves a cage's last face out (cubane's sixth four-ring): the shortest path
    // between the far ends that keeps off the atom they share closes the smallest ring.
    const CenterRecord* c = p->center1 == q->center1 || p->center1 == q->center2 ? p->center1 : p->center2;
    const CenterRecord* from = otherEnd(p, c);
    const CenterRecord* to = otherEnd(q, c);
    if (!from || !to || from == to) return best;
    std::vector<const CenterRecord*> layer{from}, next, seen{from, c};
    for (int depth = 1; depth + 2 <= (best ? best - 1 : kWidestRingSearched); ++depth) {
      next.clear();
      for (const CenterRecord* u : layer)
        for (int k = 0; k < u->linkCount; ++k) {
          const LinkRecord* l = u->links[k];
          const CenterRecord* v = otherEnd(l, u);
          if (!v || l->type == 0 || !l->cycles || l->cycles->count == 0) continue;
          if (v == to) return depth + 2;
          if (std::find(seen.begin(), seen.end(), v) != seen.end()) continue;
          seen.push_back(v);
          next.push_back(v);
        }
      layer.swap(next);
      if (layer.empty()) break;
    }
    return best;
  }

  // Trigonal: sp2 by its type, or a nitrogen with single bonds only next to a carbon with a double
  // or aromatic bond (amides, anilines, enamines), which the force fields hold flat too.
  static bool trigonal(const CenterRecord* c) {
    if (c->hybrid == 3) return true;
    if (c->atomicNumber != 7 || c->linkCount != 3 || GetCenterFormalChargeDouble(c) != 0) return false;
    for (int k = 0; k < c->linkCount; ++k) {
      if (c->links[k]->type != kLinkSingle) return false;
    }
    for (int k = 0; k < c->linkCount; ++k) {
      const CenterRecord* o = otherEnd(c->links[k], c);
      if (!o || o->atomicNumber != 6) continue;
      for (int j = 0; j < o->linkCount; ++j)
        if (o->links[j]->type == kLinkDouble || o->links[j]->type == molecule::kLinkAromatic) return true;
    }
    return false;
  }

  // The angle two bonds of an atom that share a ring of this size make.
  static double ringAngle(const CenterRecord* c, int ring) {
    if (ring == 3) return 60;
    if (ring == 4) return 90;
    if (ring == 5) return trigonal(c) ? 108 : 104;
    if (trigonal(c)) return 120;
    // Seven-rings and wider open their angles (cyclooctane's at 116).
    return ring == 6 ? 109.47 : ring == 7 ? 112 : 114;
  }

  // A trigonal atom at the fusion of two rings whose angles leave the third more than this
  // (degrees) stands pyramidal: a penam's nitrogen between its four- and five-ring.
  static constexpr double kWidestFusion = 140;
  static bool pyramidalFusion(const CenterRecord* c, const std::vector<const LinkRecord*>& bonds) {
    if (bonds.size() != 3) return false;
    double sum = 0;
    int rings = 0;
    for (size_t i = 0; i < 3; ++i)
      for (size_t j = i + 1; j < 3; ++j)
        if (const int r = sharedRing(bonds[i], bonds[j])) sum += ringAngle(c, r), ++rings;
    return rings == 2 && 360 - sum > kWidestFusion;
  }

  // The angle two bonds of an atom make, from the atom's kind and the rings its bonds share. On a
  // trigonal atom one pair is set (a ring's, or the single bonds of a carbonyl carbon) and the
  // other two share what is left of 360 degrees. On a tetrahedral atom whose bonds fall into two
  // pairs (a ring's and the two bonds that leave it, or the two rings of a spiro centre) the angles
  // across the pairs follow from the pairs' own, as do those of the one bond that leaves a
  // bridgehead of three rings (a cyclopropane's hydrogens at 118 degrees to its bonds, not 109).
  static double idealAngle(const CenterRecord* c, const std::vector<const LinkRecord*>& bonds, size_t p, size_t q) {
    const int ring = sharedRing(bonds[p], bonds[q]);
    if (c->hybrid == 2 && bonds.size() == 2 && !ring) return 180;
    if (ring) return ringAngle(c, ring);
    const size_t n = bonds.size();
    auto partners = [&](size_t i) {
      std::vector<size_t> out;
      for (size_t j = 0; j < n; ++j)
        if (j != i && sharedRing(bonds[i], bonds[j])) out.push_back(j);
      return out;
    };
    if (trigonal(c)) {
      if (n != 3) return 120;
      const size_t r = 3 - p - q;  // the third bond
      const int pr = sharedRing(bonds[p], bonds[r]), qr = sharedRing(bonds[q], bonds[r]);
      if (pr && qr) return pyramidalFusion(c, bonds) ? 120 : 360 - ringAngle(c, pr) - ringAngle(c, qr);
      if (pr || qr) return 180 - 0.5 * ringAngle(c, pr ? pr : qr);
      // A carbonyl carbon: its single bonds nearer than 120, the oxygen's wider.
      auto carbonyl = [&](size_t i) {
        const CenterRecord* o = otherEnd(bonds[i], c);
        return bonds[i]->type == kLinkDouble && (o->atomicNumber == 8 || o->atomicNumber == 16);
      };
      if (c->atomicNumber == 6 && carbonyl(r) && !carbonyl(p) && !carbonyl(q)) return kCarbonylSingles;
      if (c->atomicNumber == 6 && (carbonyl(p) || carbonyl(q)) && !carbonyl(r)) return 180 - 0.5 * kCarbonylSingles;
      return 120;
    }
    // An ester's or aryl ether's oxygen between two heavy atoms opens to 117 degrees.
    if (n == 2 && conjugated(c) && otherEnd(bonds[p], c)->atomicNumber > 1 && otherEnd(bonds[q], c)->atomicNumber > 1)
      return kConjugatedEther;
    if (n != 4) return 109.47;
    const std::vector<size_t> pp = partners(p), pq = partners(q);
    // One bond leaving a bridgehead of three rings, against one of the three.
    auto leaving = [&](size_t exo, size_t in) {
      std::vector<size_t> three = partners(in);
      three.push_back(in);
      if (three.size() != 3) return 0.0;
      double mean = 0;
      int pairs = 0;
      for (size_t i = 0; i < 3; ++i)
        for (size_t j = i + 1; j < 3; ++j)
          if (const int r = sharedRing(bonds[three[i]], bonds[three[j]])) mean += ringAngle(c, r), ++pairs;
          else mean += 109.47;
      if (pairs == 0 || exo == in) return 0.0;
      const double t = std::cos(mean / 3 * 0.017453292519943295);
      return std::acos(-std::sqrt(std::max(0.0, (1 + 2 * t) / 3))) * 57.29577951308232;
    };
    if (pp.empty() && pq.size() == 2) return leaving(p, q);
    if (pq.empty() && pp.size() == 2) return leaving(q, p);
    // Two pairs: {p, p'} and {q, q'}, each a ring's or the two bonds that leave a ring.
    auto pairAngle = [&](size_t i, const std::vector<size_t>& mine, size_t other) -> std::pair<bool, double> {
      if (mine.size() == 1 && mine[0] != other) return {true, ringAngle(c, sharedRing(bonds[i], bonds[mine[0]]))};
      if (!mine.empty()) return {false, 0};
      // i leaves the rings: its partner is the other bond that does, the rest forming one ring pair.
      std::vector<size_t> rest;
      for (size_t j = 0; j < n; ++j)
        if (j != i && j != other) rest.push_back(j);
      const size_t a = rest[0], b = rest[1];
      const size_t mate = partners(a).empty() ? a : partners(b).empty() ? b : n;
      if (mate == n) return {false, 0};
      const size_t ringBond = mate == a ? b : a;
      const std::vector<size_t> ringPartners = partners(ringBond);
      if (ringPartners.size() != 1) return {false, 0};
      const int r = sharedRing(bonds[ringBond], bonds[ringPartners[0]]);
      return {true, r == 3 ? 114 : r == 4 ? 110 : 109.47};
    };
    const auto [okP, alpha] = pairAngle(p, pp, q);
    const auto [okQ, beta] = pairAngle(q, pq, p);
    if (pp.empty() && pq.empty()) return okP ? alpha : 109.47;
    // A fusion atom's two rings share a bond: no two pairs.
    if (!okP || !okQ || (pp.size() == 1 && pq.size() == 1 && pp[0] == pq[0])) return 109.47;
    const double h = 0.5 * 0.017453292519943295;
    return std::acos(-std::cos(alpha * h) * std::cos(beta * h)) * 57.29577951308232;
  }

  // Conjugated: trigonal, or an oxygen or sulfur with single bonds next to a carbon with a double
  // or aromatic bond (esters, aryl ethers), whose bonds to that carbon are shortened.
  static bool conjugated(const CenterRecord* c) {
    if (trigonal(c)) return true;
    if ((c->atomicNumber != 8 && c->atomicNumber != 16) || c->linkCount != 2) return false;
    for (int k = 0; k < c->linkCount; ++k)
      if (c->links[k]->type != kLinkSingle) return false;
    for (int k = 0; k < c->linkCount; ++k) {
      const CenterRecord* o = otherEnd(c->links[k], c);
      for (int j = 0; o && o->atomicNumber == 6 && j < o->linkCount; ++j)
        if (o->links[j]->type == kLinkDouble || o->links[j]->type == molecule::kLinkAromatic) return true;
    }
    return false;
  }

  // The standard length of a bond: its order's, an aromatic one's in a five- or six-ring of
  // trigonal atoms (its Kekule single and double bonds alike), and a single bond between two
  // conjugated atoms a little shorter (amides, esters, dienes).
  static double bondLength(const LinkRecord* l) {
    double L = 0;
    const CenterRecord* a = l->center1;
    const CenterRecord* b = l->center2;
    int type = l->type;
    const bool both = conjugated(a) && conjugated(b);
    if (both && trigonal(a) && trigonal(b) && (type == kLinkSingle || type == kLinkDouble))
      for (int i = 0; l->cycles && i < l->cycles->count; ++i) {
        const CycleRecord* ring = l->cycles->items[i];
        const int size = ring->links->count;
        if (size != 5 && size != 6) continue;
        bool flat = true;
        for (int k = 0; k < size && flat; ++k)
          flat = trigonal(ring->links->items[k]->center1) && trigonal(ring->links->items[k]->center2);
        if (flat) type = molecule::kLinkAromatic;
      }
    findBondLength(a->atomicNumber, a->hybrid, b->atomicNumber, b->hybrid, type, &L);
    if (both && type == kLinkSingle) L *= kConjugatedSingle;
    return L > 0.5 ? L : 1.5;
  }

 private:

  void buildTerms() {
    for (int i = 0; i < n_; ++i) s_->centers[i]->scratchIndex = i;
    near_.assign(static_cast<size_t>(n_), {});
    for (int i = 0; i < s_->linkCount; ++i) {
      const LinkRecord* l = s_->links[i];
      if (l->type == 0 || !movable(l->center1) || !movable(l->center2)) continue;
      const int a = static_cast<int>(l->center1->scratchIndex), b = static_cast<int>(l->center2->scratchIndex);
      pairs_.push_back({a, b, bondLength(l), kBondWeight, kHarmonic});
      near_[static_cast<size_t>(a)].push_back(b);
      near_[static_cast<size_t>(b)].push_back(a);
    }
    for (int i = 0; i < n_; ++i) {
      const CenterRecord* c = s_->centers[i];
      if (!movable(c)) continue;
      std::vector<const LinkRecord*> bonds;
      for (int k = 0; k < c->linkCount; ++k)
        if (c->links[k]->type != 0 && movable(otherEnd(c->links[k], c))) bonds.push_back(c->links[k]);
      if (bonds.size() < 2 || bonds.size() > 4) continue;
      for (size_t p = 0; p < bonds.size(); ++p)
        for (size_t q = p + 1; q < bonds.size(); ++q) {
          const double angle = idealAngle(c, bonds, p, q);
          const double la = bondLength(bonds[p]), lb = bondLength(bonds[q]);
          const double d = std::sqrt(la * la + lb * lb - 2 * la * lb * std::cos(angle * 0.017453292519943295));
          pairs_.push_back({static_cast<int>(otherEnd(bonds[p], c)->scratchIndex),
                            static_cast<int>(otherEnd(bonds[q], c)->scratchIndex), d, 1.0, kHarmonic});
        }
      // A trigonal atom stays flat.
      if (trigonal(c) && bonds.size() == 3 && !pyramidalFusion(c, bonds))
        flats_.push_back({i, static_cast<int>(otherEnd(bonds[0], c)->scratchIndex),
                          static_cast<int>(otherEnd(bonds[1], c)->scratchIndex),
                          static_cast<int>(otherEnd(bonds[2], c)->scratchIndex)});
    }
    // Each double bond's neighbours no farther apart than a little past their cis distance, or no
    // nearer than a little short of their trans one (trigonal angles at both ends).
    for (const Double& db : doubles_) {
      const LinkRecord* ab = GetLink(s_->centers[db.a], s_->centers[db.b]);
      const LinkRecord* bc = GetLink(s_->centers[db.b], s_->centers[db.c]);
      const LinkRecord* cd = GetLink(s_->centers[db.c], s_->centers[db.d]);
      if (!ab || !bc || !cd) continue;
      const double la = bondLength(ab), l = bondLength(bc), ld = bondLength(cd);
      const double ax = -0.5 * la, ay = 0.8660254 * la, dx = l + 0.5 * ld, dy = 0.8660254 * ld;
      const double cis = std::hypot(dx - ax, dy - ay), trans = std::hypot(dx - ax, dy + ay);
      pairs_.push_back({db.a, db.d, db.trans ? trans - 0.25 : cis + 0.25, kDoubleWeight, db.trans ? kFloor : kCeiling});
      // and the four in one plane once in three dimensions (the bound alone leaves a hydrogen on an
      // imine's nitrogen turned half-way round); in four the bond may still turn over.
      planes_.push_back({db.b, db.a, db.c, db.d});
    }
    // Bond distance to three, for the room between atoms farther apart.
    sep_.assign(static_cast<size_t>(n_), {});
    for (int i = 0; i < n_; ++i) {
      std::vector<int> ring{i}, next;
      for (int depth = 1; depth <= 3; ++depth) {
        next.clear();
        for (int u : ring)
          for (int v : near_[static_cast<size_t>(u)])
            if (v != i && std::find(sep_[static_cast<size_t>(i)].begin(), sep_[static_cast<size_t>(i)].end(), v) ==
                              sep_[static_cast<size_t>(i)].end()) {
              sep_[static_cast<size_t>(i)].push_back(v);
              next.push_back(v);
            }
        ring.swap(next);
      }
    }
    fixed_ = pairs_.size();
    refreshContacts();
  }

  // Contacts: atoms three bonds or more apart and within their floor and a margin of each other
  // now. A contact term acts only inside its floor and no atom has moved half the margin since
  // the list was taken, so the list holds every pair that acts (see minimise).
  void refreshContacts() {
    pairs_.resize(fixed_);
    std::vector<int> excluded(static_cast<size_t>(n_), -1);
    for (int i = 0; i < n_; ++i) {
      if (!movable(s_->centers[i])) continue;
      for (int v : sep_[static_cast<size_t>(i)]) excluded[static_cast<size_t>(v)] = i;
      for (int j = i + 1; j < n_; ++j) {
        if (!movable(s_->centers[j]) || excluded[static_cast<size_t>(j)] == i) continue;
        double r = 0;
        for (int d = 0; d < 4; ++d) {
          const double t = x_[static_cast<size_t>(4 * i + d)] - x_[static_cast<size_t>(4 * j + d)];
          r += t * t;
        }
        double floor = 0, k = 1.0;
        if (clashesOnly_) {
          // Just past the distance at which readers bond two atoms: the build's shape is kept.
          floor = covalentRadius(s_->centers[i]->atomicNumber) + covalentRadius(s_->centers[j]->atomicNumber) + kClashFloor;
        } else {
          const double ri = s_->centers[i]->vdwRadius > 0 ? s_->centers[i]->vdwRadius : 1.5;
          const double rj = s_->centers[j]->vdwRadius > 0 ? s_->centers[j]->vdwRadius : 1.5;
          floor = 0.7 * (ri + rj), k = 0.1;
        }
        if (r < (floor + kContactMargin) * (floor + kContactMargin)) pairs_.push_back({i, j, floor, k, kFloor});
      }
    }
    listed_ = x_;
  }

  // Whether some atom of x stands half the margin from where it was when the contacts were listed.
  bool contactsStale(const std::vector<double>& x) const {
    const double reach = 0.25 * kContactMargin * kContactMargin;
    for (int i = 0; i < n_; ++i) {
      double r = 0;
      for (int d = 0; d < 4; ++d) {
        const double t = x[static_cast<size_t>(4 * i + d)] - listed_[static_cast<size_t>(4 * i + d)];
        r += t * t;
      }
      if (r > reach) return true;
    }
    return false;
  }

  // The squared volume of a flat term's four points, its gradient added to g.
  static double flatness(const Flat& f, const std::vector<double>& x, std::vector<double>& g) {
    const double* p0 = &x[static_cast<size_t>(4 * f.c)];
    V a{}, b{}, cc{};
    for (int k = 0; k < 3; ++k) {
      a[static_cast<size_t>(k)] = x[static_cast<size_t>(4 * f.a + k)] - p0[k];
      b[static_cast<size_t>(k)] = x[static_cast<size_t>(4 * f.b + k)] - p0[k];
      cc[static_cast<size_t>(k)] = x[static_cast<size_t>(4 * f.d + k)] - p0[k];
    }
    const double v = dot(a, cross(b, cc));
    const V ga = cross(b, cc), gb = cross(cc, a), gc = cross(a, b);
    for (int k = 0; k < 3; ++k) {
      const double fa = 2 * kFlatWeight * v * ga[static_cast<size_t>(k)], fb = 2 * kFlatWeight * v * gb[static_cast<size_t>(k)],
                   fc = 2 * kFlatWeight * v * gc[static_cast<size_t>(k)];
      g[static_cast<size_t>(4 * f.a + k)] += fa;
      g[static_cast<size_t>(4 * f.b + k)] += fb;
      g[static_cast<size_t>(4 * f.d + k)] += fc;
      g[static_cast<size_t>(4 * f.c + k)] -= fa + fb + fc;
    }
    return kFlatWeight * v * v;
  }

  double energy(const std::vector<double>& x, std::vector<double>& g, double squeeze) const {
    std::fill(g.begin(), g.end(), 0.0);
    double e = 0;
    for (const Pair& p : pairs_) {
      double r[4], d2 = 0;
      for (int k = 0; k < 4; ++k) {
        r[k] = x[static_cast<size_t>(4 * p.a + k)] - x[static_cast<size_t>(4 * p.b + k)];
        d2 += r[k] * r[k];
      }
      const double d = std::sqrt(d2);
      if ((p.bound == kFloor && d >= p.d0) || (p.bound == kCeiling && d <= p.d0)) continue;
      const double diff = d - p.d0;
      e += p.k * diff * diff;
      if (d < 1e-9) continue;
      const double f = 2 * p.k * diff / d;
      for (int k = 0; k < 4; ++k) {
        g[static_cast<size_t>(4 * p.a + k)] += f * r[k];
        g[static_cast<size_t>(4 * p.b + k)] -= f * r[k];
      }
    }
    for (const Centre& c : centres_) {
      const double* p0 = &x[static_cast<size_t>(4 * c.q[0])];
      V a{}, b{}, cc{};
      for (int k = 0; k < 3; ++k) {
        a[static_cast<size_t>(k)] = x[static_cast<size_t>(4 * c.q[1] + k)] - p0[k];
        b[static_cast<size_t>(k)] = x[static_cast<size_t>(4 * c.q[2] + k)] - p0[k];
        cc[static_cast<size_t>(k)] = x[static_cast<size_t>(4 * c.q[3] + k)] - p0[k];
      }
      const double v = c.sign * dot(a, cross(b, cc));
      if (v >= c.floor) continue;
      const double diff = v - c.floor;
      e += kChiral * diff * diff;
      // d v / d a = b x c, d v / d b = c x a, d v / d c = a x b; the first point takes minus their sum.
      const V ga = cross(b, cc), gb = cross(cc, a), gc = cross(a, b);
      for (int k = 0; k < 3; ++k) {
        const double fa = 2 * kChiral * diff * c.sign * ga[static_cast<size_t>(k)], fb = 2 * kChiral * diff * c.sign * gb[static_cast<size_t>(k)],
                     fc = 2 * kChiral * diff * c.sign * gc[static_cast<size_t>(k)];
        g[static_cast<size_t>(4 * c.q[1] + k)] += fa;
        g[static_cast<size_t>(4 * c.q[2] + k)] += fb;
        g[static_cast<size_t>(4 * c.q[3] + k)] += fc;
        g[static_cast<size_t>(4 * c.q[0] + k)] -= fa + fb + fc;
      }
    }
    for (const Flat& f : flats_) e += flatness(f, x, g);
    if (inThree_)
      for (const Flat& f : planes_) e += flatness(f, x, g);
    for (int i = 0; i < n_; ++i) {
      const double w = x[static_cast<size_t>(4 * i + 3)];
      e += squeeze * w * w;
      g[static_cast<size_t>(4 * i + 3)] += 2 * squeeze * w;
    }
    return e;
  }

  // Limited-memory BFGS with a backtracking line search; no coordinate moves more than 0.3 A a
  // step. A squeeze of 1e6 holds the fourth dimension at zero. It ends when the gradient vanishes,
  // when a window of steps no longer lowers the energy by a real amount (a tangle that cannot come
  // apart only creeps), or at its budget.
  void minimise(int steps, double squeeze) {
    const bool flat = squeeze >= 1e6;
    inThree_ = flat;
    const double weight = flat ? 0 : squeeze;
    const size_t n = x_.size();
    std::vector<double> g(n), trial(n), gt(n), d(n);
    auto mask = [&](std::vector<double>& v) {
      if (flat)
        for (size_t k = 3; k < n; k += 4) v[k] = 0;
    };
    double e = energy(x_, g, weight);
    mask(g);
    double windowStart = e;
    constexpr size_t kMemory = 8;
    std::vector<std::vector<double>> ss, ys;
    std::vector<double> rho;
    std::vector<double> alpha(kMemory);
    for (int it = 0; it < steps; ++it) {
      double gmax = 0;
      for (double v : g) gmax = std::max(gmax, std::fabs(v));
      if (gmax < 1e-4) break;
      // The two-loop recursion: d = -H g.
      for (size_t k = 0; k < n; ++k) d[k] = -g[k];
      for (size_t m = ss.size(); m-- > 0;) {
        double t = 0;
        for (size_t k = 0; k < n; ++k) t += ss[m][k] * d[k];
        alpha[m] = rho[m] * t;
        for (size_t k = 0; k < n; ++k) d[k] -= alpha[m] * ys[m][k];
      }
      if (!ss.empty()) {
        double sy = 0, yy = 0;
        for (size_t k = 0; k < n; ++k) sy += ss.back()[k] * ys.back()[k], yy += ys.back()[k] * ys.back()[k];
        for (double& v : d) v *= sy / yy;
      } else {
        for (double& v : d) v *= std::min(1.0, 0.1 / gmax);
      }
      for (size_t m = 0; m < ss.size(); ++m) {
        double t = 0;
        for (size_t k = 0; k < n; ++k) t += ys[m][k] * d[k];
        const double beta = rho[m] * t;
        for (size_t k = 0; k < n; ++k) d[k] += (alpha[m] - beta) * ss[m][k];
      }
      mask(d);
      double slope = 0, dmax = 0;
      for (size_t k = 0; k < n; ++k) slope += g[k] * d[k], dmax = std::max(dmax, std::fabs(d[k]));
      if (slope >= 0 || dmax == 0) {
        // Not a descent direction: start the memory again along the gradient.
        ss.clear(), ys.clear(), rho.clear();
        for (size_t k = 0; k < n; ++k) d[k] = -g[k] * std::min(1.0, 0.1 / gmax);
        mask(d);
        slope = 0, dmax = 0;
        for (size_t k = 0; k < n; ++k) slope += g[k] * d[k], dmax = std::max(dmax, std::fabs(d[k]));
      }
      double t = std::min(1.0, 0.3 / dmax);
      bool moved = false;
      for (int tries = 0; tries < 30; ++tries, t *= 0.5) {
        for (size_t k = 0; k < n; ++k) trial[k] = x_[k] + t * d[k];
        // Listed again where the atoms stand, the contacts hold the trial's too; where the atoms
        // stand the energy is the same with either list.
        if (contactsStale(trial)) refreshContacts();
        const double et = energy(trial, gt, weight);
        mask(gt);
        if (et <= e + 1e-4 * t * slope) {
          std::vector<double> sv(n), yv(n);
          double sy = 0;
          for (size_t k = 0; k < n; ++k) sv[k] = trial[k] - x_[k], yv[k] = gt[k] - g[k], sy += sv[k] * yv[k];
          if (sy > 1e-12) {
            if (ss.size() == kMemory) ss.erase(ss.begin()), ys.erase(ys.begin()), rho.erase(rho.begin());
            ss.push_back(std::move(sv)), ys.push_back(std::move(yv)), rho.push_back(1.0 / sy);
          }
          x_.swap(trial);
          g.swap(gt);
          e = et;
          moved = true;
          break;
        }
      }
      if (!moved) {
        if (ss.empty()) break;
        ss.clear(), ys.clear(), rho.clear();
      }
      if ((it + 1) % kWindow == 0) {
        if (windowStart - e <= kSettled * (1.0 + e)) break;
        windowStart = e;
      }
    }
  }

  static constexpr double kChiral = 10;  // a wrong centre outweighs strained bonds
  // Bonds outweigh the angles that strain them; a double bond's form, like a centre, outweighs both.
  // The angle of a carbonyl carbon's two single bonds (ketones 117, esters and acids 111).
  static constexpr double kCarbonylSingles = 114;
  // Rings up to this size are looked for beyond the ring set.
  static constexpr int kWidestRingSearched = 6;
  static constexpr double kConjugatedSingle = 0.95, kConjugatedEther = 117;
  static constexpr double kBondWeight = 4, kDoubleWeight = 5, kFlatWeight = 1;
  // Readers that bond by distance bond two atoms within their covalent radii and 0.45 A; the
  // relaxation of clashes takes them a little past that.
  static constexpr double kClashFloor = 0.6;
  // The margin of the contact list (A), and the steps and fall of energy (relative) over which a
  // minimisation counts as settled.
  static constexpr double kContactMargin = 1.5;
  static constexpr int kWindow = 100;
  static constexpr int kFewestSteps = 2000, kMostSteps = 8000;
  static constexpr int kStepsPerCentre = 1000;
  static constexpr double kSettled = 1e-4;
  bool clashesOnly_ = false;
  int held_ = 0;
  StructureRecord* s_;
  std::vector<Centre> centres_;
  std::vector<Double> doubles_;
  std::vector<Flat> flats_, planes_;
  bool inThree_ = false;
  int n_ = 0;
  std::vector<double> x_, listed_;
  std::vector<Pair> pairs_;
  size_t fixed_ = 0;
  std::vector<std::vector<int>> near_, sep_;
};

}  // namespace

namespace {

// Ligand points sit at the centre of their atoms.
void placeLigandPoints(StructureRecord* s) {
  for (int i = 0; i < s->centerCount; ++i) {
    CenterRecord* lp = s->centers[i];
    if (lp->hybrid != 7) continue;
    std::vector<CenterRecord*> near;
    for (int k = 0; k < lp->linkCount; ++k) near.push_back(otherEnd(lp->links[k], lp));
    double c[3];
    calcCentroid(near.data(), static_cast<int>(near.size()), c);
    lp->x = c[0], lp->y = c[1], lp->z = c[2];
  }
}

bool isTerminalHydrogen(const CenterRecord* h) {
  if (h->atomicNumber != 1 || h->linkCount != 1 || h->links[0]->type != kLinkSingle) return false;
  const CenterRecord* p = otherEnd(h->links[0], h);
  return p && p->atomicNumber != 1 && p->hybrid != 7;
}

// Hydrogens go where the hydrogen growth of the builder puts them on the placed heavy atoms: the
// walk placed them as it met them, before all of their atom's heavy neighbours were in place. The
// hydrogens keep their records and order; only their positions change. The growth runs on a
// scratch copy of the atom and its heavy neighbours, so the molecule itself is not edited.
void placeHydrogens(MoleculeRecord* m) {
  StructureRecord* s = m->mainStructure;
  MolList scratch;
  std::vector<CenterRecord*> hs;
  for (int i = 0; i < s->centerCount; ++i) {
    CenterRecord* p = s->centers[i];
    if (p->atomicNumber == 1 || p->hybrid == 7) continue;
    hs.clear();
    for (int k = 0; k < p->linkCount; ++k) {
      CenterRecord* o = otherEnd(p->links[k], p);
      if (o && isTerminalHydrogen(o)) hs.push_back(o);
    }
    if (hs.empty()) continue;
    if (scratch.Count()) scratch.DropLast();
    MoleculeRecord* t = scratch.Add();
    if (!t) return;
    CenterRecord* q = insertAtom(t, nullptr, p->atomicNumber, p->hybrid, 0, p->x, p->y, p->z);
    if (!q) return;
    for (int k = 0; k < p->linkCount; ++k) {
      const CenterRecord* o = otherEnd(p->links[k], p);
      if (!o || o->hybrid == 7 || std::find(hs.begin(), hs.end(), o) != hs.end()) continue;
      CenterRecord* c = insertAtom(t, nullptr, o->atomicNumber, o->hybrid, 0, o->x, o->y, o->z);
      if (!c || !insertLink(t, q, c, p->links[k]->type)) return;
    }
    const int before = t->mainStructure->centerCount;
    const int n = static_cast<int>(hs.size());
    if (p->hybrid == 3) growsp2(t, n, q);
    else if (p->hybrid == 2) growsp(t, n, q);
    else growsp3(t, n, q);
    // A shape with no room for them (a linear frame): they stay where the walk put them.
    if (t->mainStructure->centerCount - before != n) continue;
    for (int k = 0; k < n; ++k) {
      const CenterRecord* g = t->mainStructure->centers[before + k];
      hs[static_cast<size_t>(k)]->x = g->x, hs[static_cast<size_t>(k)]->y = g->y, hs[static_cast<size_t>(k)]->z = g->z;
    }
  }
}

// A stereo centre as it must stand: its neighbour order (nullptr for a lone pair) and the sense
// of the last three seen from the first.
struct StereoTarget {
  CenterRecord* centre;
  std::vector<CenterRecord*> order;
  int want;
};

// The relaxation's terms for the targets; crooked tells whether some centre does not stand as its
// target asks.
std::vector<StereoRelaxation::Centre> heldCentres(StructureRecord* s, const std::vector<StereoTarget>& targets,
                                                  bool& crooked) {
  for (int i = 0; i < s->centerCount; ++i) s->centers[i]->scratchIndex = i;
  std::vector<StereoRelaxation::Centre> centres;
  crooked = false;
  for (const StereoTarget& t : targets) {
    std::vector<CenterRecord*> order = t.order;
    const int i = static_cast<int>(t.centre->scratchIndex), want = t.want;
    if (order.size() != 4) continue;
    // A hydrogen grown since the order was taken stands where its place was kept: it is held too,
    // or it could stay on the wrong side of the centre it sits on.
    for (int k = 0; k < t.centre->linkCount; ++k) {
      CenterRecord* o = otherEnd(t.centre->links[k], t.centre);
      const auto gap = std::find(order.begin(), order.end(), nullptr);
      if (gap == order.end()) break;
      if (o && o->hybrid != 7 && t.centre->links[k]->type != 0 && std::find(order.begin(), order.end(), o) == order.end())
        *gap = o;
    }
    if (Builder::standing(t.centre, order) != want) crooked = true;
    StereoRelaxation::Centre r{i, {}, want};
    int lone = -1, k = 0;
    for (size_t j = 0; j < 4; ++j)
      if (!order[j]) lone = static_cast<int>(j);
    if (lone < 0) {
      // The neighbours' own tetrahedron, and the centre inside it: seen from the centre, the
      // last three turn the way asked, and each triple with the first in place of one of them
      // the other way.
      for (size_t j = 0; j < 4; ++j) r.q[j] = static_cast<int>(order[j]->scratchIndex);
      for (int swap = 0; swap < 4; ++swap) {
        StereoRelaxation::Centre inside{i, {i, r.q[1], r.q[2], r.q[3]}, want};
        if (swap > 0) inside.q[swap] = r.q[0], inside.sign = -want;
        centres.push_back(inside);
      }
    } else {
      r.q[k++] = i;
      for (size_t j = 0; j < 4; ++j)
        if (order[j]) r.q[k++] = static_cast<int>(order[j]->scratchIndex);
      if (lone % 2) r.sign = -want;
    }
    centres.push_back(r);
  }
  return centres;
}

// The relaxation costs a few thousand steps over every close pair: drug-sized molecules and
// well past them, not whole proteins (whose centres the build sets right on its own).
constexpr int kMostRelaxedAtoms = 600;
// Readers that bond by distance bond two atoms within their covalent radii and this much.
constexpr double kBondingTolerance = 0.45;
// How far the relaxation of clashes may move a bond length (A) and a bond angle (radians).
constexpr double kBondDrift = 0.02, kAngleDrift = 3 * 0.017453292519943295;

// Relaxes the structure when some centre does not stand as its target asks (or stands crooked);
// every target is held while it runs. True when it ran.
bool relaxStereo(StructureRecord* s, const std::vector<StereoTarget>& targets) {
  bool crooked = false;
  const std::vector<StereoRelaxation::Centre> centres = heldCentres(s, targets, crooked);
  if (!crooked || s->centerCount > kMostRelaxedAtoms) return false;
  StereoRelaxation(s, centres).run();
  placeLigandPoints(s);
  return true;
}

bool shareNeighbour(const CenterRecord* a, const CenterRecord* b) {
  for (int k = 0; k < a->linkCount; ++k)
    if (GetLink(otherEnd(a->links[k], a), b)) return true;
  return false;
}

// Two atoms three or more bonds apart as close as bonded ones: readers that bond by distance
// would take them for a bond (a hydroxyl's O and a hydrogen of the next branch at 1.3 A). Pairs
// two bonds apart stand where the angles put them.
bool hasClash(const StructureRecord* s) {
  const int n = s->centerCount;
  for (int i = 0; i < n; ++i) {
    const CenterRecord* a = s->centers[i];
    if (a->hybrid == 7 || a->atomicNumber <= 0) continue;
    for (int j = i + 1; j < n; ++j) {
      const CenterRecord* b = s->centers[j];
      if (b->hybrid == 7 || b->atomicNumber <= 0) continue;
      const double dx = a->x - b->x, dy = a->y - b->y, dz = a->z - b->z;
      const double limit = covalentRadius(a->atomicNumber) + covalentRadius(b->atomicNumber) + kBondingTolerance;
      if (dx * dx + dy * dy + dz * dz < limit * limit && !GetLink(a, b) && !shareNeighbour(a, b)) return true;
    }
  }
  return false;
}

// The build sets each ring and branch by its own rules and can lay two of them over each other:
// a few rounds of the relaxation's contacts push them apart, every stereo centre held.
void relaxClashes(StructureRecord* s, const std::vector<StereoTarget>& targets) {
  if (s->centerCount > kMostRelaxedAtoms || !hasClash(s)) return;
  bool crooked = false;
  const std::vector<StereoRelaxation::Centre> centres = heldCentres(s, targets, crooked);
  std::vector<V> built(static_cast<size_t>(s->centerCount));
  for (int i = 0; i < s->centerCount; ++i) built[static_cast<size_t>(i)] = pos(s->centers[i]);
  StereoRelaxation(s, centres).relaxContacts(4);
  // Where the clash cannot go without bending the bonds or angles the build set (rings whose
  // templates conflict), the build is kept as it was.
  bool kept = true;
  for (int i = 0; i < s->centerCount && kept; ++i) {
    const CenterRecord* c = s->centers[i];
    for (int k = 0; k < c->linkCount && kept; ++k) {
      const CenterRecord* b = otherEnd(c->links[k], c);
      const V was = built[static_cast<size_t>(b->scratchIndex)] - built[static_cast<size_t>(i)], now = pos(b) - pos(c);
      if (std::fabs(norm(was) - norm(now)) > kBondDrift) kept = false;
      for (int j = k + 1; j < c->linkCount && kept; ++j) {
        const CenterRecord* d = otherEnd(c->links[j], c);
        const V was2 = built[static_cast<size_t>(d->scratchIndex)] - built[static_cast<size_t>(i)], now2 = pos(d) - pos(c);
        const double a0 = std::acos(std::clamp(dot(unit(was), unit(was2)), -1.0, 1.0));
        const double a1 = std::acos(std::clamp(dot(unit(now), unit(now2)), -1.0, 1.0));
        if (std::fabs(a0 - a1) > kAngleDrift) kept = false;
      }
    }
  }
  if (!kept)
    for (int i = 0; i < s->centerCount; ++i) put(s->centers[i], built[static_cast<size_t>(i)]);
  placeLigandPoints(s);
}

// A double bond whose form the SMILES marks ask for.
struct DoubleTarget {
  CenterRecord *a, *b, *c, *d;
  bool trans;
};

std::vector<DoubleTarget> markedDoubles(StructureRecord* s) {
  std::vector<DoubleTarget> out;
  for (int i = 0; i < s->linkCount; ++i) {
    LinkRecord* l = s->links[i];
    CenterRecord* ap = nullptr;
    CenterRecord* bp = nullptr;
    bool trans = false;
    if (l->type == 2 && Builder::markedForm(l, ap, bp, trans)) out.push_back({ap, l->center1, l->center2, bp, trans});
  }
  return out;
}

// How far the structure is from one a reader takes as meant, worst first: stereo centres and
// double bonds the wrong way round; atoms close enough for a reader to bond them (two bonds apart,
// nearer than their angle allows); bonds off their standard length; angles far from their kind's.
struct Faults {
  int stereo = 0, clashes = 0, bonds = 0, angles = 0;
  bool any() const { return stereo || clashes || bonds || angles; }
  // Faults no relaxation of the same tangle mends: crossed stereo, atoms on atoms, broken bonds.
  bool severe() const { return stereo || clashes || bonds; }
  bool operator<(const Faults& o) const {
    return std::tie(stereo, clashes, bonds, angles) < std::tie(o.stereo, o.clashes, o.bonds, o.angles);
  }
};

// Angles farther than this from their kind's ideal (degrees) count as faults; rings bridged
// across each other bend theirs further (bicyclo[1.1.1]pentane's at 74 for 90).
constexpr double kAngleFault = 10, kRingAngleFault = 22, kLeavingAngleFault = 4;
// A bond farther than this from its standard length (A) counts as a fault.
constexpr double kBondFault = 0.1;
// Starts from a scatter tried on a structure with faults: several on small ones, one on larger ones.
constexpr int kFewAtoms = 80, kScatters = 4;
// A marked double bond's dihedral between these (degrees) holds neither cis nor trans.
constexpr double kTwistedLow = 60, kTwistedHigh = 120;
// Atoms two bonds apart nearer than this part of their covalent radii stand where no angle puts them.
constexpr double kAngleContact = 0.8;

Faults faultsOf(const StructureRecord* s, const std::vector<StereoTarget>& targets, const std::vector<DoubleTarget>& doubles) {
  Faults f;
  for (const StereoTarget& t : targets) {
    std::vector<CenterRecord*> order = t.order;
    for (int k = 0; k < t.centre->linkCount; ++k) {
      CenterRecord* o = otherEnd(t.centre->links[k], t.centre);
      const auto gap = std::find(order.begin(), order.end(), nullptr);
      if (gap == order.end()) break;
      if (o && o->hybrid != 7 && t.centre->links[k]->type != 0 && std::find(order.begin(), order.end(), o) == order.end())
        *gap = o;
    }
    if (order.size() == 4 && Builder::sense(t.centre, order) != t.want) ++f.stereo;
  }
  // A marked double bond turned near a right angle reads as neither form (a bracket hydrogen
  // grown off the plane of its imine nitrogen did).
  for (const DoubleTarget& d : doubles) {
    const double twist = std::fabs(Builder::dihedral(d.a, d.b, d.c, d.d));
    if ((twist > 90) != d.trans || (twist > kTwistedLow && twist < kTwistedHigh)) ++f.stereo;
  }
  const int n = s->centerCount;
  for (int i = 0; i < n; ++i) {
    const CenterRecord* a = s->centers[i];
    if (a->hybrid == 7 || a->atomicNumber <= 0) continue;
    for (int j = i + 1; j < n; ++j) {
      const CenterRecord* b = s->centers[j];
      if (b->hybrid == 7 || b->atomicNumber <= 0 || GetLink(a, b)) continue;
      const double sum = covalentRadius(a->atomicNumber) + covalentRadius(b->atomicNumber);
      const double limit = shareNeighbour(a, b) ? kAngleContact * sum : sum + kBondingTolerance;
      const V d = pos(a) - pos(b);
      if (dot(d, d) < limit * limit) ++f.clashes;
    }
    std::vector<const LinkRecord*> bonds;
    for (int k = 0; k < a->linkCount; ++k) {
      const LinkRecord* l = a->links[k];
      const CenterRecord* o = otherEnd(l, a);
      if (l->type == 0 || !o || o->hybrid == 7) continue;
      bonds.push_back(l);
      if (o->scratchIndex > a->scratchIndex) {
        if (std::fabs(GetCenterDistance(a, o) - StereoRelaxation::bondLength(l)) > kBondFault) ++f.bonds;
      }
    }
    if (bonds.size() < 2 || bonds.size() > 4) continue;
    for (size_t p = 0; p < bonds.size(); ++p)
      for (size_t q = p + 1; q < bonds.size(); ++q) {
        const V u = unit(pos(otherEnd(bonds[p], a)) - pos(a)), w = unit(pos(otherEnd(bonds[q], a)) - pos(a));
        const double angle = std::acos(std::clamp(dot(u, w), -1.0, 1.0)) * 57.29577951308232;
        const bool ring = StereoRelaxation::sharedRing(bonds[p], bonds[q]) != 0;
        // Two bonds leaving a ring atom stand as its kind has them wherever the ring is.
        const bool leaving = !ring && bonds.size() == 4 && !StereoRelaxation::trigonal(a) && CenterIsInCycle(a) &&
                             (!bonds[p]->cycles || bonds[p]->cycles->count == 0) && (!bonds[q]->cycles || bonds[q]->cycles->count == 0);
        const double tolerance = ring ? kRingAngleFault : leaving ? kLeavingAngleFault : kAngleFault;
        if (std::fabs(angle - StereoRelaxation::idealAngle(a, bonds, p, q)) > tolerance) ++f.angles;
      }
  }
  return f;
}

// The build sets each ring by its template and each branch by its atom's kind, and what it
// cannot reconcile it leaves strained or crossed: a cage closed onto itself, bridges drawn on one
// another, a ring double bond the wrong way round, a clash the contacts alone cannot push apart.
// Such a structure is relaxed with standard bonds and angles, its centres and double bonds held,
// first from where the build left it and, if faults remain, from a scatter that owes nothing to
// the build (while crossed stereo, clashes or broken bonds remain); the structure with the fewest
// faults is kept.
void relaxFaults(StructureRecord* s, const std::vector<StereoTarget>& targets, const std::vector<DoubleTarget>& doubles) {
  if (s->centerCount > kMostRelaxedAtoms) return;
  for (int i = 0; i < s->centerCount; ++i) s->centers[i]->scratchIndex = i;
  Faults best = faultsOf(s, targets, doubles);
  if (!best.any()) return;
  bool crooked = false;
  const std::vector<StereoRelaxation::Centre> centres = heldCentres(s, targets, crooked);
  std::vector<StereoRelaxation::Double> held;
  for (const DoubleTarget& d : doubles)
    held.push_back({static_cast<int>(d.a->scratchIndex), static_cast<int>(d.b->scratchIndex), static_cast<int>(d.c->scratchIndex),
                    static_cast<int>(d.d->scratchIndex), d.trans});
  std::vector<V> kept(static_cast<size_t>(s->centerCount));
  auto keep = [&] {
    for (int i = 0; i < s->centerCount; ++i) kept[static_cast<size_t>(i)] = pos(s->centers[i]);
  };
  keep();
  const std::vector<V> built = kept;
  const int attempts = 1 + (s->centerCount <= kFewAtoms ? kScatters : 1);
  for (int attempt = 0; attempt < attempts && (attempt == 0 ? best.any() : best.severe()); ++attempt) {
    for (int i = 0; i < s->centerCount; ++i) put(s->centers[i], built[static_cast<size_t>(i)]);
    StereoRelaxation r(s, centres, held);
    if (attempt > 0) r.scatter(12345u + 7919u * static_cast<std::uint32_t>(attempt));
    r.run();
    r.relaxContacts(2, false);
    placeLigandPoints(s);
    const Faults now = faultsOf(s, targets, doubles);
    if (now < best) {
      best = now;
      keep();
    }
  }
  for (int i = 0; i < s->centerCount; ++i) put(s->centers[i], kept[static_cast<size_t>(i)]);
}

}  // namespace

void GenerateSmilesXYZ(MoleculeRecord* m, const std::vector<std::vector<CenterRecord*>>& chiralOrder) {
  StructureRecord* s = m->mainStructure;
  if (!s || s->centerCount == 0) return;
  for (int i = 0; i < s->centerCount; ++i) s->centers[i]->scratchIndex = i;
  Builder b{m, s, std::vector<int>(static_cast<size_t>(s->centerCount), 0)};
  b.walkAll();
  placeHydrogens(m);
  placeLigandPoints(s);
  // A mirrored ring-fusion centre moves a neighbour of the centres next to it: the pass repeats
  // until every centre stands as written (a few rounds at most).
  for (int round = 0; round < 4; ++round)
    for (size_t i = 0; i < chiralOrder.size() && i < static_cast<size_t>(s->centerCount); ++i)
      b.fixChirality(s->centers[i], chiralOrder[i]);
  // What the turns and mirrors could not set right, or left crooked, the relaxation does.
  std::vector<StereoTarget> targets;
  for (size_t i = 0; i < chiralOrder.size() && i < static_cast<size_t>(s->centerCount); ++i) {
    CenterRecord* c = s->centers[i];
    if (chiralOrder[i].size() == 4 && (c->chirality == 1 || c->chirality == 2))
      targets.push_back({c, chiralOrder[i], c->chirality == 1 ? -1 : 1});
  }
  relaxStereo(s, targets);
  orientLinks(s);
  for (int i = 0; i < s->linkCount; ++i)
    if (s->links[i]->type == 2) b.rotateDoubleBond(s->links[i]);
  orientLinks(s);
  b.sideBySide();
  relaxClashes(s, targets);
  relaxFaults(s, targets, markedDoubles(s));
  orientLinks(s);
}

void LoadPseudoZ(MoleculeRecord* m) {
  StructureRecord* s = m->mainStructure;
  if (!s) return;
  for (int i = 0; i < s->centerCount; ++i) s->centers[i]->visitMark = 0;
  struct Step {
    CenterRecord* atom;
    int next;
  };
  std::vector<Step> stack;  // the walk keeps its own stack, so long chains need no deep call stack
  for (int i = 0; i < s->centerCount; ++i) {
    CenterRecord* start = s->centers[i];
    if (start->visitMark) continue;
    start->z = 0;
    start->visitMark = 1;
    stack.push_back({start, 0});
    while (!stack.empty()) {
      Step& top = stack.back();
      if (top.next >= top.atom->linkCount) {
        stack.pop_back();
        continue;
      }
      const LinkRecord* l = top.atom->links[top.next++];
      CenterRecord* o = otherEnd(l, top.atom);
      if (!o || o->visitMark) continue;
      const bool fromHere = l->center1 == top.atom;
      double dz = 0;
      if ((l->stereo == 1 && fromHere) || (l->stereo == 2 && !fromHere)) dz = 2;
      else if ((l->stereo == 2 && fromHere) || (l->stereo == 1 && !fromHere)) dz = -2;
      o->z = top.atom->z + dz;
      o->visitMark = 1;
      stack.push_back({o, 0});
    }
  }
  orientLinks(s);
}

namespace {

// Hydrogens by valence for the uncharged atoms of a drawing (it carries no hydrogen counts).
// The growth reads an atom's kind from its shape; once the structure is built, an atom that came
// out flat (a crowded ring-fusion carbon) still gets the hydrogens its kind from the bonds asks for.
// The hydrogens a charged atom of a drawing carries implicitly (a connection table states none):
// the standard valence moved by the charge as its isoelectronic neighbour has it (N+ and O+ as C
// and N, B- as C, O- and N- as F and O), carbon's group losing one bond either way (C+ and C-
// both three). Elements outside the table and fractional charges: none.
int drawnChargedHydrogens(const CenterRecord* a) {
  const molecule::CFraction q = a->formalCharge;
  if (q.denominator != 1) return 0;
  int standard = 0;
  bool carbonGroup = false;
  switch (a->atomicNumber) {
    case 5: standard = 3; break;
    case 6: case 14: case 32: standard = 4, carbonGroup = true; break;
    case 7: case 15: case 33: standard = 3; break;
    case 8: case 16: case 34: standard = 2; break;
    case 9: case 17: case 35: case 53: standard = 1; break;
    default: return 0;
  }
  const int valence = carbonGroup ? standard - std::abs(q.numerator) : standard + q.numerator;
  const int bonds = static_cast<int>(molecule::CenterValence(a) + 0.51);
  return std::clamp(valence - bonds, 0, 4);
}

void growByValence(MoleculeRecord* m, bool byBonds = false, bool chargedDrawn = false) {
  StructureRecord* s = m->mainStructure;
  const int n = s->centerCount;
  for (int i = 0; i < n; ++i) {
    CenterRecord* a = s->centers[i];
    if (a->hybrid == 7) continue;
    // Charged atoms of a SMILES text carry their hydrogens in their brackets; those of a drawing
    // get theirs by valence, once, before the build.
    if (GetCenterFormalChargeDouble(a) != 0) {
      if (!chargedDrawn || byBonds) continue;
      const int add = drawnChargedHydrogens(a);
      if (add <= 0) continue;
      bool trigonal = false, linear = false;
      for (int k = 0; k < a->linkCount; ++k) {
        const int t = a->links[k]->type;
        trigonal = trigonal || t == kLinkDouble || t == molecule::kLinkAromatic;
        linear = linear || t == molecule::kLinkTriple;
      }
      if (linear) growsp(m, add, a);
      else if (trigonal) growsp2(m, add, a);
      else growsp3(m, add, a);
      continue;
    }
    if (GrowHydrogensForType(m, a, a->hybrid) > 0 || !byBonds) continue;
    int add = 0, excess = 0, shape = 0;
    CenterDeduceNewValency(a, &add, &excess, &shape, a->hybrid);
    if (add <= 0) continue;
    if (shape == 3) growsp3(m, add, a);
    else if (shape == 2) growsp2(m, add, a);
    else growsp(m, add, a);
  }
}

// A double bond outside rings as drawn: its first neighbour on each side and whether the two
// lie on the same side of it.
struct DrawnDouble {
  LinkRecord* bond;
  LinkRecord* sideA;
  LinkRecord* sideB;
  bool cis;
};

LinkRecord* firstOther(CenterRecord* a, const LinkRecord* skip) {
  for (int k = 0; k < a->linkCount; ++k)
    if (a->links[k] != skip && a->links[k]->type != 0 && otherEnd(a->links[k], a)) return a->links[k];
  return nullptr;
}

std::vector<DrawnDouble> drawnDoubles(StructureRecord* s) {
  std::vector<DrawnDouble> out;
  for (int i = 0; i < s->linkCount; ++i) {
    LinkRecord* l = s->links[i];
    if (l->type != kLinkDouble || (l->cycles && l->cycles->count > 0)) continue;
    CenterRecord* a = l->center1;
    CenterRecord* b = l->center2;
    LinkRecord* la = firstOther(a, l);
    LinkRecord* lb = firstOther(b, l);
    if (!la || !lb) continue;
    const CenterRecord* ap = otherEnd(la, a);
    const CenterRecord* bp = otherEnd(lb, b);
    const double ux = b->x - a->x, uy = b->y - a->y;
    const double sa = ux * (ap->y - a->y) - uy * (ap->x - a->x);
    const double sb = ux * (bp->y - a->y) - uy * (bp->x - a->x);
    if (std::fabs(sa) < 1e-6 || std::fabs(sb) < 1e-6) continue;  // drawn straight: no form to keep
    out.push_back({l, la, lb, (sa > 0) == (sb > 0)});
  }
  return out;
}

}  // namespace

namespace {

// The wedged centres of a drawing with the sense their own wedges give them (each neighbour in
// the plane of the drawing, raised or lowered by the wedge from the centre to it): four
// neighbours (one not wedged first, a grown hydrogen when there is one, so that the three the
// sense is read from are drawn atoms), or three with the lone pair or missing hydrogen first.
// Called before the structure is built, while x and y are the drawing's.
std::vector<StereoTarget> wedgedCentres(StructureRecord* s) {
  std::vector<StereoTarget> out;
  for (int i = 0; i < s->centerCount; ++i) {
    CenterRecord* c = s->centers[i];
    if (c->hybrid == 7) continue;
    std::vector<CenterRecord*> nb, flat;
    bool wedged = false;
    for (int k = 0; k < c->linkCount; ++k) {
      const LinkRecord* l = c->links[k];
      CenterRecord* o = otherEnd(l, c);
      if (!o || l->type == 0 || o->hybrid == 7) continue;
      const bool w = l->center1 == c && (l->stereo == 1 || l->stereo == 2);
      wedged = wedged || w;
      (w ? nb : flat).push_back(o);
    }
    if (!wedged) continue;
    std::stable_partition(flat.begin(), flat.end(), [](const CenterRecord* o) { return o->atomicNumber == 1; });
    nb.insert(nb.begin(), flat.begin(), flat.end());
    // Three bonds: a pyramid at S, Se, P or As, or a centre whose hydrogen is not there yet; the
    // lone pair or the hydrogen stands first.
    if (nb.size() == 3) nb.insert(nb.begin(), nullptr);
    if (nb.size() != 4) continue;
    auto drawn = [&](const CenterRecord* o) {
      const LinkRecord* l = GetLink(c, o);
      const double up = l->center1 != c ? 0 : l->stereo == 1 ? 1 : l->stereo == 2 ? -1 : 0;
      return unit(V{o->x - c->x, o->y - c->y, up});
    };
    const double v = dot(drawn(nb[1]), cross(drawn(nb[2]), drawn(nb[3])));
    const int sense = v > 1e-6 ? 1 : v < -1e-6 ? -1 : 0;
    if (sense != 0) out.push_back({c, nb, sense});
  }
  return out;
}

}  // namespace

void Generate3D(MoleculeRecord* m, bool drawing) {
  StructureRecord* s = m->mainStructure;
  if (!s || s->centerCount == 0) return;
  // Ligand points keep their kind: they are walked past, never placed as atoms.
  for (int i = 0; i < s->centerCount; ++i)
    if (s->centers[i]->hybrid != 7) s->centers[i]->hybrid = 0;
  DisposeAllCycles(m);
  GrowCycles(m);
  SetAtomTypes(m);
  SetAtomTypes(m);
  LoadPseudoZ(m);
  growByValence(m, false, drawing);
  checkChirality(m);
  std::vector<std::pair<CenterRecord*, int>> labels;
  for (int i = 0; i < s->centerCount; ++i)
    if (s->centers[i]->chirality) labels.emplace_back(s->centers[i], s->centers[i]->chirality);
  const std::vector<StereoTarget> targets = wedgedCentres(s);
  const std::vector<DrawnDouble> doubles = drawnDoubles(s);

  for (int i = 0; i < s->centerCount; ++i) s->centers[i]->scratchIndex = i;
  Builder b{m, s, std::vector<int>(static_cast<size_t>(s->centerCount), 0)};
  b.walkAll();
  placeHydrogens(m);
  placeLigandPoints(s);
  orientLinks(s);
  // The drawn form of each double bond, through the marks the SMILES double bonds use.
  for (const DrawnDouble& d : doubles) {
    const unsigned keepA = d.sideA->stereo, keepB = d.sideB->stereo;
    d.sideA->stereo = 10;
    d.sideB->stereo = d.cis ? 11 : 10;
    b.rotateDoubleBond(d.bond, d.cis ? 0 : 1);
    d.sideA->stereo = keepA;
    d.sideB->stereo = keepB;
  }
  b.sideBySide();
  growByValence(m, true);
  checkChirality(m);
  for (const auto& [atom, label] : labels)
    if (atom->chirality != label) ToggleChirality(m, atom);
  // Centres the exchange of two branches cannot turn (fused rings, pyramids at S and P).
  if (relaxStereo(s, targets)) checkChirality(m);
  orientLinks(s);
}

}  // namespace qv::formats
