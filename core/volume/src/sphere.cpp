// The exposed surface of a sphere is the sphere minus the caps of its neighbours' planes; the atom's
// region is the ball on the inner side of all planes, a convex body, so
//   volume = (r * exposed area + sum over planes of h * face area) / 3     (divergence theorem)
// and the exposed area follows, modulo the whole sphere, from its boundary arcs alone: each arc from
// P to Q on the circle with pole N adds the signed triangles (Z, P, N) and (Z, N, Q) about a fixed
// reference point Z and the cap sector it sweeps. Arcs need not be chained into loops, and a sphere
// with several boundary loops or a band needs no Euler characteristic.
#include "sphere.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qv::volume {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

Vec3 unit(Vec3 a) {
  const double l = std::sqrt(dot(a, a));
  return l > 0 ? (1.0 / l) * a : a;
}

// Orthonormal u, v with u x v = n.
void planeBasis(Vec3 n, Vec3& u, Vec3& v) {
  const Vec3 helper = std::fabs(n.x) < 0.6 ? Vec3{1, 0, 0} : (std::fabs(n.y) < 0.6 ? Vec3{0, 1, 0} : Vec3{0, 0, 1});
  u = unit(crossProduct(helper, n));
  v = crossProduct(n, u);
}

// Signed solid angle of the geodesic triangle (a, b, c) of unit vectors, positive counter-clockwise
// seen from outside.
double triangleAngle(Vec3 a, Vec3 b, Vec3 c) {
  const double num = dot(a, crossProduct(b, c));
  const double den = 1.0 + dot(a, b) + dot(b, c) + dot(c, a);
  return 2.0 * std::atan2(num, den);
}

// Reference point for the triangle fans: the candidate direction furthest from the antipodes of
// the points the fans use (poles and arc ends), so that no triangle degenerates.
Vec3 referencePoint(const std::vector<Vec3>& points) {
  static const Vec3 candidates[] = {
      {0.8017, 0.4631, 0.3780},  {-0.4242, 0.8534, 0.3030}, {0.1371, -0.5312, 0.8362},
      {-0.7071, -0.2934, -0.6433}, {0.5528, -0.7311, -0.3999}, {-0.2210, 0.2795, -0.9343},
      {0.3090, 0.9045, -0.2939}, {-0.9511, 0.1545, 0.2676},  {0.6124, 0.0791, -0.7866},
      {-0.0931, -0.9806, 0.1725}, {0.9211, -0.3014, 0.2466}, {-0.5878, -0.6180, 0.5220}};
  Vec3 best = unit(candidates[0]);
  double bestGap = -1;
  for (const Vec3& raw : candidates) {
    const Vec3 z = unit(raw);
    double gap = 4.0;
    for (const Vec3& p : points) gap = std::min(gap, 1.0 + dot(z, p));
    if (gap > bestGap) {
      bestGap = gap;
      best = z;
    }
    if (bestGap > 0.3) break;  // far enough from every antipode
  }
  return best;
}

// Signed area of the disc |p| <= R intersected with the triangle (0, p, q), in the plane.
double discTriangle(double px, double py, double qx, double qy, double R) {
  const double dx = qx - px, dy = qy - py;
  const double a = dx * dx + dy * dy;
  if (a == 0) return 0;
  const double b = px * dx + py * dy;
  const double c = px * px + py * py - R * R;
  double ts[4] = {0, 0, 0, 1};
  int nt = 1;
  const double disc = b * b - a * c;
  if (disc > 0) {
    const double s = std::sqrt(disc);
    const double t1 = (-b - s) / a, t2 = (-b + s) / a;
    if (t1 > 0 && t1 < 1) ts[nt++] = t1;
    if (t2 > 0 && t2 < 1) ts[nt++] = t2;
  }
  ts[nt++] = 1;
  double area = 0;
  for (int k = 0; k + 1 < nt; ++k) {
    const double ax = px + ts[k] * dx, ay = py + ts[k] * dy;
    const double bx = px + ts[k + 1] * dx, by = py + ts[k + 1] * dy;
    const double tm = 0.5 * (ts[k] + ts[k + 1]);
    const double mx = px + tm * dx, my = py + tm * dy;
    const double cr = ax * by - ay * bx;
    if (mx * mx + my * my <= R * R)
      area += 0.5 * cr;
    else
      area += 0.5 * R * R * std::atan2(cr, ax * bx + ay * by);
  }
  return area;
}

// Keep the part of the convex polygon (s, t pairs) with a s + b t <= c.
void clipPolygon(std::vector<double>& poly, std::vector<double>& out, double a, double b, double c) {
  out.clear();
  const std::size_t m = poly.size() / 2;
  for (std::size_t k = 0; k < m; ++k) {
    const std::size_t l = (k + 1) % m;
    const double s0 = poly[2 * k], t0 = poly[2 * k + 1], s1 = poly[2 * l], t1 = poly[2 * l + 1];
    const double f0 = a * s0 + b * t0 - c, f1 = a * s1 + b * t1 - c;
    if (f0 <= 0) {
      out.push_back(s0);
      out.push_back(t0);
    }
    if ((f0 < 0 && f1 > 0) || (f0 > 0 && f1 < 0)) {
      const double w = f0 / (f0 - f1);
      out.push_back(s0 + w * (s1 - s0));
      out.push_back(t0 + w * (t1 - t0));
    }
  }
  poly.swap(out);
}

// Area of the face of a circle of radius rho: its disc clipped by the cutting planes.
double faceArea(const std::vector<Cut>& cuts, double rho, SphereScratch& w) {
  const double half = 2.0 * rho;
  w.polygon.assign({-half, -half, half, -half, half, half, -half, half});
  for (const Cut& c : cuts) {
    if (w.polygon.empty()) break;
    clipPolygon(w.polygon, w.clipped, c.a, c.b, c.c);
  }
  const std::size_t m = w.polygon.size() / 2;
  if (m < 3) return 0;
  double area = 0;
  for (std::size_t i = 0; i < m; ++i) {
    const std::size_t l = (i + 1) % m;
    area += discTriangle(w.polygon[2 * i], w.polygon[2 * i + 1], w.polygon[2 * l],
                         w.polygon[2 * l + 1], rho);
  }
  return std::max(area, 0.0);
}

// Exposed arcs of a circle as angle intervals [a, b] in w.allowed (counter-clockwise about n, in
// u, v). Every cut removes the open arc |phi - phi0| < gamma, a cos(phi) + b sin(phi) > c / rho.
void exposedArcs(const std::vector<Cut>& cuts, double rho, SphereScratch& w) {
  w.intervals.clear();
  w.allowed.clear();
  for (const Cut& c : cuts) {
    const double A = rho * std::sqrt(c.a * c.a + c.b * c.b);
    const double phi0 = std::atan2(c.b, c.a);
    const double gamma = std::acos(std::clamp(c.c / A, -1.0, 1.0));
    double lo = phi0 - gamma, hi = phi0 + gamma;
    if (lo < 0) {
      lo += kTwoPi;
      hi += kTwoPi;
    }
    if (hi > kTwoPi) {
      w.intervals.insert(w.intervals.end(), {lo, kTwoPi, 0.0, hi - kTwoPi});
    } else {
      w.intervals.insert(w.intervals.end(), {lo, hi});
    }
  }
  if (w.intervals.empty()) {
    w.allowed.insert(w.allowed.end(), {0.0, kTwoPi});
    return;
  }
  // Merge the removed intervals; what lies between them is exposed.
  const std::size_t m = w.intervals.size() / 2;
  w.sorted.resize(m);
  for (std::size_t i = 0; i < m; ++i) w.sorted[i] = {w.intervals[2 * i], w.intervals[2 * i + 1]};
  std::sort(w.sorted.begin(), w.sorted.end());
  double cursor = 0;
  for (const auto& [lo, hi] : w.sorted) {
    if (lo > cursor) w.allowed.insert(w.allowed.end(), {cursor, lo});
    cursor = std::max(cursor, hi);
  }
  if (cursor < kTwoPi) {
    // The gap that runs through angle 0 joins the first one when that began at 0.
    if (!w.allowed.empty() && w.allowed[0] == 0) {
      w.allowed[0] = cursor - kTwoPi;
    } else {
      w.allowed.insert(w.allowed.end(), {cursor, kTwoPi});
    }
  }
}

}  // namespace

SphereScratch& sphereScratch() {
  static thread_local SphereScratch scratch;  // not reentrant
  return scratch;
}

SphereResult sphereShares(double r, std::vector<SpherePlane>& planes) {
  SphereResult res;
  // Drop repeats of a plane, which would cut the same circle twice.
  for (std::size_t k = 0; k < planes.size(); ++k) {
    if (planes[k].active != 1) continue;
    if (planes[k].h <= -r) {  // the cap is the whole sphere: buried
      return res;
    }
    for (std::size_t j = 0; j < k; ++j) {
      if (planes[j].active == 1 && dot(planes[j].n, planes[k].n) > 1.0 - 1e-13 &&
          std::fabs(planes[j].h - planes[k].h) < 1e-10 * r) {
        planes[k].active = -1;
        break;
      }
    }
  }
  bool any = false;
  for (const SpherePlane& p : planes) any = any || (p.active == 1 && p.h < r);
  if (!any) {
    res.areaFraction = 1;
    res.volumeFraction = 1;
    return res;
  }

  SphereScratch& w = sphereScratch();
  double faces = 0;               // sum of h * face area
  double capSum = 0, capMax = 0;  // shares of the caps, to place the area in its period
  w.arcs.clear();
  w.points.clear();
  for (std::size_t k = 0; k < planes.size(); ++k) {
    const SpherePlane& p = planes[k];
    if (p.active != 1 || p.h >= r) continue;
    const double rho2 = r * r - p.h * p.h;
    if (rho2 <= 0) continue;
    const double rho = std::sqrt(rho2);
    const double cap = 0.5 * (1.0 - p.h / r);
    capSum += cap;
    capMax = std::max(capMax, cap);
    Vec3 u, v;
    planeBasis(p.n, u, v);
    // The planes that cut this circle's disc; a plane whose cap holds the whole circle leaves
    // neither face nor arc.
    w.cuts.clear();
    bool covered = false;
    for (std::size_t j = 0; j < planes.size() && !covered; ++j) {
      if (j == k || planes[j].active != 1) continue;
      const SpherePlane& q = planes[j];
      const double cnk = dot(p.n, q.n);
      const double B = q.h - p.h * cnk;
      const double A2 = rho2 * std::max(0.0, 1.0 - cnk * cnk);
      if (B * B >= A2 || A2 <= 1e-28 * r * r) {
        if (B < 0) covered = true;  // B >= A: the whole disc is on the kept side
        continue;
      }
      w.cuts.push_back({dot(u, q.n), dot(v, q.n), B});
    }
    if (covered) continue;
    faces += p.h * faceArea(w.cuts, rho, w);
    exposedArcs(w.cuts, rho, w);
    const double hr = p.h / r, rr = rho / r;
    w.points.push_back(p.n);
    for (std::size_t a = 0; a + 1 < w.allowed.size(); a += 2) {
      const double lo = w.allowed[a], hi = w.allowed[a + 1];
      const double theta = hi - lo;
      if (theta <= 0) continue;
      // Walked clockwise about n, the exposed side on the left: from angle hi down to lo.
      Arc arc;
      arc.pole = p.n;
      arc.theta = theta;
      arc.sector = 1.0 - hr;
      arc.full = theta >= kTwoPi;
      arc.from = hr * p.n + rr * (std::cos(hi) * u + std::sin(hi) * v);
      arc.to = hr * p.n + rr * (std::cos(lo) * u + std::sin(lo) * v);
      w.arcs.push_back(arc);
      w.points.push_back(arc.from);
      w.points.push_back(arc.to);
    }
  }
  const bool boundary = !w.arcs.empty();
  double solid = 0;  // exposed solid angle, modulo 4 pi
  if (boundary) {
    const Vec3 z = referencePoint(w.points);
    for (const Arc& a : w.arcs) {
      solid -= a.theta * a.sector;
      if (!a.full) solid += triangleAngle(z, a.from, a.pole) + triangleAngle(z, a.pole, a.to);
    }
  }

  double f = 0;
  if (boundary) {
    const double x = solid / (4.0 * kPi);
    f = x - std::floor(x);
    // The true share lies in [1 - capSum, 1 - capMax]; outside it, the sum wrapped by a period.
    if (f > 1.0 - capMax + 1e-12) f -= 1.0;
    if (f < 1.0 - capSum - 1e-12) f += 1.0;
    f = std::clamp(f, 0.0, 1.0);
  }
  const double area = f * 4.0 * kPi * r * r;
  const double volume = (r * area + faces) / 3.0;
  res.areaFraction = f;
  res.volumeFraction = volume / (4.0 / 3.0 * kPi * r * r * r);
  if (!std::isfinite(res.volumeFraction) || res.volumeFraction < -1e-9 ||
      res.volumeFraction > 1.0 + 1e-9) {
    res = SphereResult{};
    res.failed = true;
  }
  return res;
}

}  // namespace qv::volume
