// A marched van der Waals surface made exact: vertices onto the spheres, and the triangles that
// cross a crease (where two spheres meet, the function has a ridge the cells cut across) split at
// the circle the spheres meet in. Every new position is a function of the positions it comes
// from alone, so the vertices and edges the cells share stay shared and the surface stays closed.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <vector>

#include "qv/graphics/evaluate/shape_surfaces.h"

namespace qv::graphics::evaluate {
namespace {

struct P3 {
  double x, y, z;
};
P3 operator+(P3 a, P3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
P3 operator-(P3 a, P3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
P3 operator*(P3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
double dot(P3 a, P3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double norm(P3 a) { return std::sqrt(dot(a, a)); }
// Rounded as the surface stores it, so that every copy of a vertex goes on from the same value.
P3 stored(P3 p) { return {double(float(p.x)), double(float(p.y)), double(float(p.z))}; }

constexpr int kMaxOwners = 4;
// Spheres within this of the nearest one at a vertex (bohr) also own it: it lies on their crease.
constexpr double kOwnerTolerance = 2e-4;

// The atoms whose sphere owns a vertex, the nearest first.
struct Owners {
  std::int32_t count = 0;
  std::int32_t atom[kMaxOwners] = {};
  bool shares(const Owners& o) const {
    for (int i = 0; i < count; ++i)
      for (int j = 0; j < o.count; ++j)
        if (atom[i] == o.atom[j]) return true;
    return false;
  }
};

// The atoms a strip's points look at, ascending.
struct Near {
  const std::int32_t* first = nullptr;
  const std::int32_t* last = nullptr;
  const std::int32_t* begin() const { return first; }
  const std::int32_t* end() const { return last; }
};

struct Spheres {
  const float* coords;
  const std::vector<double>& radius;  // at the level; not positive: no sphere
  double move;                        // the farthest a point is moved (bohr)
  P3 centre(std::int32_t a) const { return {coords[3 * a], coords[3 * a + 1], coords[3 * a + 2]}; }
  double value(std::int32_t a, P3 p) const { return norm(p - centre(a)) - radius[size_t(a)]; }
};

// The nearest sphere to p among the strip's atoms (ascending index, the first of equals), but
// `skip`; -1 when there is none.
std::int32_t nearest(const Spheres& s, const Near& near, P3 p, std::int32_t skip, double& best) {
  std::int32_t found = -1;
  best = 0;
  for (const std::int32_t a : near) {
    if (a == skip) continue;
    const double v = s.value(a, p);
    if (found < 0 || v < best) found = a, best = v;
  }
  return found;
}

// The point nearest p on the circle spheres a and b meet in; false when they do not meet or p
// is on their axis, or the point is farther from p than a move.
bool circlePoint(const Spheres& s, std::int32_t a, std::int32_t b, P3 p, P3& out) {
  const P3 ca = s.centre(a), cb = s.centre(b);
  const double ra = s.radius[size_t(a)], rb = s.radius[size_t(b)];
  const P3 axis = cb - ca;
  const double d = norm(axis);
  if (!(d > 0)) return false;
  const P3 u = axis * (1 / d);
  const double along = (d * d + ra * ra - rb * rb) / (2 * d);
  const double rho2 = ra * ra - along * along;
  if (!(rho2 > 0)) return false;
  const P3 o = ca + u * along;
  const P3 w = (p - o) - u * dot(p - o, u);
  const double lw = norm(w);
  if (!(lw > 1e-9)) return false;
  out = o + w * (std::sqrt(rho2) / lw);
  return norm(out - p) <= s.move;
}

Owners ownersOf(const Spheres& s, const Near& near, P3 p) {
  Owners o;
  double best = 0;
  const std::int32_t first = nearest(s, near, p, -1, best);
  if (first < 0) return o;
  o.atom[o.count++] = first;
  for (const std::int32_t a : near)
    if (a != first && o.count < kMaxOwners && s.value(a, p) <= best + kOwnerTolerance) o.atom[o.count++] = a;
  return o;
}

// p onto the nearest sphere along its radius; onto the crease instead where that point lies
// inside another sphere. With the spheres that own the point it goes to, when asked.
P3 project(const Spheres& s, const Near& near, P3 p, Owners* owners = nullptr) {
  double fa = 0;
  const std::int32_t a = nearest(s, near, p, -1, fa);
  const P3 d = a < 0 ? P3{0, 0, 0} : p - s.centre(a);
  const double l = norm(d);
  if (a < 0 || !(l > 1e-9) || std::fabs(fa) > s.move) {
    if (owners) *owners = ownersOf(s, near, p);
    return p;
  }
  const P3 q = s.centre(a) + d * (s.radius[size_t(a)] / l);
  // One pass at q: the sphere it lies deepest in, and those it lies on besides a's.
  const double level = s.value(a, q) + kOwnerTolerance;
  Owners on;
  on.atom[on.count++] = a;
  std::int32_t b = -1;
  double fb = 0;
  for (const std::int32_t c : near) {
    if (c == a) continue;
    const double v = s.value(c, q);
    if (b < 0 || v < fb) b = c, fb = v;
    if (v <= level && on.count < kMaxOwners) on.atom[on.count++] = c;
  }
  P3 onCrease;
  if (b >= 0 && fb < -kOwnerTolerance && circlePoint(s, a, b, p, onCrease)) {
    if (owners) *owners = ownersOf(s, near, onCrease);
    return onCrease;
  }
  if (owners) *owners = on;
  return q;
}

bool before(P3 a, P3 b) {
  if (a.x != b.x) return a.x < b.x;
  if (a.y != b.y) return a.y < b.y;
  return a.z < b.z;
}

// The new vertex of an edge whose ends no sphere owns both: where the edge passes from the one
// sphere to the other, moved onto their circle. The ends in a fixed order, so that both triangles
// of the edge find the same point.
P3 creasePoint(const Spheres& s, const Near& near, P3 p, const Owners& op, P3 q, const Owners& oq) {
  if (before(q, p)) return creasePoint(s, near, q, oq, p, op);
  const std::int32_t a = op.atom[0], b = oq.atom[0];
  // The circle point nearest the edge's crossing needs the crossing only roughly: one step of
  // false position.
  const double g0 = s.value(a, p) - s.value(b, p), g1 = s.value(a, q) - s.value(b, q);
  const double t = g1 - g0 > 0 ? std::clamp(-g0 / (g1 - g0), 0.0, 1.0) : 0.5;
  const P3 x = p + (q - p) * t;
  P3 m;
  if (!circlePoint(s, a, b, x, m)) m = project(s, near, x);
  return stored(m);
}

struct Strips {
  const float *x, *y, *z;
  P3 at(std::int64_t i) const { return {x[i], y[i], z[i]}; }
};

// Per cell of a lattice over the surface's vertices, every atom whose sphere enlarged by `reach`
// meets the cell, ascending. A strip looks at the atoms of the cell its centroid is in: all the
// atoms whose sphere may matter anywhere its points go (within its spread and the moves of its
// points), and any atom left out is beyond every point's nearest sphere, so the strips that share
// a vertex find the same nearest spheres for it.
class NearLattice {
 public:
  NearLattice(const Spheres& s, std::int32_t natoms, const Strips& in, std::int64_t vertices, double cellEdge)
      : spreadBound_(1.75 * cellEdge), reach_(spreadBound_ + 3 * s.move + 1e-3) {
    for (std::int32_t a = 0; a < natoms; ++a)
      if (s.radius[size_t(a)] > 0) all_.push_back(a);
    double lo[3] = {1e300, 1e300, 1e300}, hi[3] = {-1e300, -1e300, -1e300};
    for (std::int64_t i = 0; i < vertices; ++i) {
      const P3 p = in.at(i);
      const double c[3] = {p.x, p.y, p.z};
      for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], c[k]), hi[k] = std::max(hi[k], c[k]);
    }
    if (vertices == 0) return;
    edge_ = 3 * cellEdge;
    for (;;) {
      std::int64_t cells = 1;
      for (int k = 0; k < 3; ++k) cells *= (n_[k] = std::int64_t((hi[k] - lo[k]) / edge_) + 1);
      if (cells <= 4 * vertices + 4096) break;
      edge_ *= 1.5;
    }
    for (int k = 0; k < 3; ++k) lo_[k] = lo[k];
    start_.assign(size_t(n_[0] * n_[1] * n_[2]) + 1, 0);
    // Two passes over the cells each atom's enlarged sphere meets: count, then fill.
    for (int pass = 0; pass < 2; ++pass) {
      for (const std::int32_t a : all_) {
        const P3 c = s.centre(a);
        const double centre[3] = {c.x, c.y, c.z}, r = s.radius[size_t(a)] + reach_;
        std::int64_t from[3], to[3];
        for (int k = 0; k < 3; ++k) {
          from[k] = std::max<std::int64_t>(0, std::int64_t(std::floor((centre[k] - r - lo_[k]) / edge_)));
          to[k] =
              std::min<std::int64_t>(n_[k] - 1, std::int64_t(std::floor((centre[k] + r - lo_[k]) / edge_)));
        }
        for (std::int64_t i = from[2]; i <= to[2]; ++i)
          for (std::int64_t j = from[1]; j <= to[1]; ++j)
            for (std::int64_t l = from[0]; l <= to[0]; ++l) {
              const std::int64_t cell[3] = {l, j, i};
              double d2 = 0;
              for (int k = 0; k < 3; ++k) {
                const double b0 = lo_[k] + edge_ * double(cell[k]), b1 = b0 + edge_;
                const double g = centre[k] < b0 ? b0 - centre[k] : centre[k] > b1 ? centre[k] - b1 : 0;
                d2 += g * g;
              }
              if (d2 > r * r) continue;
              const size_t at = size_t((i * n_[1] + j) * n_[0] + l);
              if (pass == 0)
                ++start_[at + 1];
              else
                atoms_[size_t(start_[at] + fill_[at]++)] = a;
            }
      }
      if (pass == 0) {
        for (size_t k = 1; k < start_.size(); ++k) start_[k] += start_[k - 1];
        atoms_.resize(size_t(start_.back()));
        fill_.assign(start_.size() - 1, 0);
      }
    }
  }

  Near of(const Strips& in, std::int64_t first, std::int32_t n) const {
    P3 c{0, 0, 0};
    for (std::int32_t k = 0; k < n; ++k) c = c + in.at(first + k);
    c = c * (1.0 / n);
    double spread = 0;
    for (std::int32_t k = 0; k < n; ++k) spread = std::max(spread, norm(in.at(first + k) - c));
    const Near everything{all_.data(), all_.data() + all_.size()};
    if (spread > spreadBound_ || start_.empty()) return everything;
    const double p[3] = {c.x, c.y, c.z};
    std::int64_t cell[3];
    for (int k = 0; k < 3; ++k) {
      cell[k] = std::int64_t(std::floor((p[k] - lo_[k]) / edge_));
      if (cell[k] < 0 || cell[k] >= n_[k]) return everything;
    }
    const size_t at = size_t((cell[2] * n_[1] + cell[1]) * n_[0] + cell[0]);
    return {atoms_.data() + start_[at], atoms_.data() + start_[at + 1]};
  }

 private:
  double spreadBound_, reach_, edge_ = 1;
  double lo_[3] = {0, 0, 0};
  std::int64_t n_[3] = {0, 0, 0};
  std::vector<std::int32_t> all_, atoms_;
  std::vector<std::int64_t> start_, fill_;
};

// The corners of a strip's triangle t, turned as the strip turns it.
void corners(std::int64_t first, std::int32_t t, std::int64_t v[3]) {
  v[0] = first + t + (t % 2), v[1] = first + t + 1 - (t % 2), v[2] = first + t + 2;
}

}  // namespace

std::int32_t refineVdwSurface(const chem::MoleculeViewF& atoms, float levelAngstrom, float cellEdge,
                              std::vector<float>& x, std::vector<float>& y, std::vector<float>& z,
                              std::vector<std::int32_t>& stripSizes, std::uint64_t maxVertices,
                              std::string* message) {
  const auto fail = [&] {
    if (message != nullptr) *message = " ERROR: Ran out of memory refining the van der Waals surface\n";
    return 2;
  };
  const std::int64_t strips = std::int64_t(stripSizes.size());
  if (atoms.natoms <= 0 || strips == 0 || !(cellEdge > 0)) return 0;
  try {
    const std::vector<float> r = atomRadiiBohr(atoms);
    std::vector<double> radius(r.size());
    for (size_t a = 0; a < r.size(); ++a) {
      radius[a] = double(r[a]) + double(levelAngstrom) * kBohrPerAngstrom;
    }
    const Spheres s{atoms.coords, radius, 1.5 * cellEdge};
    std::vector<std::int64_t> first(static_cast<std::size_t>(strips) + 1, 0);
    for (std::int64_t k = 0; k < strips; ++k)
      first[size_t(k) + 1] = first[size_t(k)] + std::max(0, stripSizes[size_t(k)]);
    const std::int64_t vertices = first[size_t(strips)];
    if (vertices > std::int64_t(x.size()) || vertices > std::int64_t(y.size()) ||
        vertices > std::int64_t(z.size()))
      return 0;
    const Strips in{x.data(), y.data(), z.data()};
    const auto nv = static_cast<std::size_t>(vertices), ns = static_cast<std::size_t>(strips);
    std::vector<float> px(nv), py(nv), pz(nv);
    std::vector<Owners> owners(nv);
    // Per strip: the vertices and strips it becomes (a strip with no crossing edge stays as it was).
    std::vector<std::int64_t> outVertices(ns + 1, 0), outStrips(ns + 1, 0);
    std::vector<char> crossing(ns, 0);
    const NearLattice lattice(s, atoms.natoms, in, vertices, cellEdge);
    const Strips projected{px.data(), py.data(), pz.data()};

#pragma omp parallel for schedule(dynamic, 64)
    for (std::int64_t k = 0; k < strips; ++k) {
      const std::int64_t f = first[size_t(k)];
      const std::int32_t n = std::max(0, stripSizes[size_t(k)]);
      if (n == 0) continue;
      const Near near = lattice.of(in, f, n);
      for (std::int64_t i = f; i < f + n; ++i) {
        const P3 q = stored(project(s, near, in.at(i), &owners[size_t(i)]));
        px[size_t(i)] = float(q.x), py[size_t(i)] = float(q.y), pz[size_t(i)] = float(q.z);
      }
      // A triangle with 0-3 edges split becomes strips of 3, 4, 5 and 5 + 3 vertices.
      constexpr int kVertices[4] = {3, 4, 5, 8}, kStrips[4] = {1, 1, 1, 2};
      std::int64_t made = 0, pieces = 0;
      bool crosses = false;
      for (std::int32_t t = 0; t + 2 < n; ++t) {
        std::int64_t v[3];
        corners(f, t, v);
        int split = 0;
        for (int e = 0; e < 3; ++e) split += !owners[size_t(v[e])].shares(owners[size_t(v[(e + 1) % 3])]);
        crosses = crosses || split > 0;
        made += kVertices[split], pieces += kStrips[split];
      }
      crossing[size_t(k)] = crosses;
      outVertices[size_t(k) + 1] = crosses ? made : n;
      outStrips[size_t(k) + 1] = crosses ? pieces : 1;
    }
    for (std::int64_t k = 0; k < strips; ++k) {
      outVertices[size_t(k) + 1] += outVertices[size_t(k)];
      outStrips[size_t(k) + 1] += outStrips[size_t(k)];
    }
    const std::int64_t totalVertices = outVertices[size_t(strips)], totalStrips = outStrips[size_t(strips)];
    if (totalVertices > INT32_MAX || totalStrips > INT32_MAX || std::uint64_t(totalVertices) > maxVertices) {
      if (message != nullptr)
        *message =
            " Warning: the van der Waals surface is left as the marching cubes made it: on its spheres it "
            "would hold more vertices than a surface may\n";
      return 0;
    }
    const auto tv = static_cast<std::size_t>(totalVertices);
    std::vector<float> ox(tv), oy(tv), oz(tv);
    std::vector<std::int32_t> osizes(static_cast<std::size_t>(totalStrips));

#pragma omp parallel for schedule(dynamic, 64)
    for (std::int64_t k = 0; k < strips; ++k) {
      const std::int64_t f = first[size_t(k)];
      const std::int32_t n = std::max(0, stripSizes[size_t(k)]);
      std::int64_t w = outVertices[size_t(k)], m = outStrips[size_t(k)];
      auto put = [&](P3 p) {
        ox[size_t(w)] = float(p.x), oy[size_t(w)] = float(p.y), oz[size_t(w)] = float(p.z), ++w;
      };
      if (!crossing[size_t(k)]) {
        osizes[size_t(m)] = n;
        for (std::int64_t i = f; i < f + n; ++i) put(projected.at(i));
        continue;
      }
      const Near near = lattice.of(in, f, n);
      auto strip = [&](std::initializer_list<P3> points) {
        for (const P3& q : points) put(q);
        osizes[size_t(m++)] = std::int32_t(points.size());
      };
      for (std::int32_t t = 0; t + 2 < n; ++t) {
        std::int64_t v[3];
        corners(f, t, v);
        P3 p[3];
        const Owners* o[3];
        bool split[3];
        int count = 0;
        for (int e = 0; e < 3; ++e) p[e] = projected.at(v[e]), o[e] = &owners[size_t(v[e])];
        for (int e = 0; e < 3; ++e) count += split[e] = !o[e]->shares(*o[(e + 1) % 3]);
        P3 mid[3];
        for (int e = 0; e < 3; ++e)
          if (split[e]) mid[e] = creasePoint(s, near, p[e], *o[e], p[(e + 1) % 3], *o[(e + 1) % 3]);
        // Each strip below is written out with its triangles; every one turns as (A, B, C) does.
        if (count == 0) {
          strip({p[0], p[1], p[2]});
        } else if (count == 3) {
          // (A, AB, CA), (AB, BC, CA), (CA, BC, C); then (AB, B, BC).
          strip({p[0], mid[0], mid[2], mid[1], p[2]});
          strip({mid[0], p[1], mid[1]});
        } else {
          // Turned so that edge 0 (corners A, B) is the one split (one crossing) or the one not
          // split (two).
          int r = 0;
          while (split[r] != (count == 1)) ++r;
          const P3 A = p[r], B = p[(r + 1) % 3], C = p[(r + 2) % 3];
          if (count == 1) {
            strip({A, mid[r], C, B});  // (A, M, C), (M, B, C)
          } else {
            const P3 BC = mid[(r + 1) % 3], CA = mid[(r + 2) % 3];
            if (norm(A - BC) <= norm(B - CA))
              strip({C, CA, BC, A, B});  // (BC, C, CA), (A, BC, CA), (A, B, BC)
            else
              strip({A, B, CA, BC, C});  // (A, B, CA), (B, BC, CA), (BC, C, CA)
          }
        }
      }
    }
    x = std::move(ox), y = std::move(oy), z = std::move(oz);
    stripSizes = std::move(osizes);
  } catch (const std::bad_alloc&) {
    return fail();
  }
  return 0;
}

}  // namespace qv::graphics::evaluate
