// The exposed part of a sphere is the unit sphere minus a union of caps. Its solid angle follows
// from Gauss-Bonnet over the boundary loops: each loop adds 2 pi, minus the arc angle times
// cos g of each arc, plus the turning angle at each vertex; the total taken from 4 pi times the
// number of exposed pieces, which is found by reducing modulo 4 pi.
#include "qv/energy/sphere_area.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

namespace qv::energy {

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kMaxSpheres = 150;

struct Cap {
  double a[3];  // unit axis
  double c, s;  // cos and sin of the angular radius
  double u[3], v[3];
  bool buried = false, crossed = false;
};

struct Vertex {
  double p[3];
  int i, j;  // the two circles
};

struct Scratch {
  std::vector<Cap> caps;
  std::vector<Vertex> verts;
  std::vector<std::vector<std::pair<double, int>>> onCircle;
  std::vector<int> parent;
};

Scratch& scratch() {
  static thread_local Scratch s;  // not reentrant
  return s;
}

double dot3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void cross3(const double* a, const double* b, double* o) {
  o[0] = a[1] * b[2] - a[2] * b[1];
  o[1] = a[2] * b[0] - a[0] * b[2];
  o[2] = a[0] * b[1] - a[1] * b[0];
}

void basis(Cap& k) {
  const double* a = k.a;
  double t[3] = {1, 0, 0};
  if (std::fabs(a[0]) > 0.6) t[0] = 0, t[1] = 1;
  cross3(a, t, k.u);
  const double nu = std::sqrt(dot3(k.u, k.u));
  for (double& x : k.u) x /= nu;
  cross3(a, k.u, k.v);
}

int findRoot(std::vector<int>& p, int x) {
  while (p[x] != x) x = p[x] = p[p[x]];
  return x;
}

enum class Outcome { Done, Restart };

// Omega for the caps in scratch; Restart when a crossing point lies on a third circle.
Outcome exposed(double& omega) {
  Scratch& s = scratch();
  auto& caps = s.caps;
  const int m = static_cast<int>(caps.size());
  const double tol = 1e-9;
  for (int i = 0; i < m; ++i)
    for (int j = i + 1; j < m; ++j) {
      Cap &p = caps[i], &q = caps[j];
      const double ct = std::clamp(dot3(p.a, q.a), -1.0, 1.0);
      const double th = std::acos(ct), g1 = std::atan2(p.s, p.c), g2 = std::atan2(q.s, q.c);
      if (th <= std::fabs(g1 - g2) + tol) {
        (g1 < g2 ? p : q).buried = true;
      } else if (g1 + g2 <= kPi) {
        if (th < g1 + g2 - tol) p.crossed = q.crossed = true;
      } else if (th + g1 + g2 >= 2 * kPi - tol) {
        omega = 0;
        return Outcome::Done;
      } else {
        p.crossed = q.crossed = true;
      }
    }
  // Crossing points of every pair of unburied circles; those inside a third cap are dropped.
  s.verts.clear();
  for (int i = 0; i < m; ++i)
    for (int j = i + 1; j < m; ++j) {
      const Cap &p = caps[i], &q = caps[j];
      if (p.buried || q.buried) continue;
      const double ct = dot3(p.a, q.a);
      const double den = 1 - ct * ct;
      if (den <= 1e-18) continue;
      // x = alpha a_i + beta a_j + gamma (a_i x a_j) with x.a_i = c_i, x.a_j = c_j, |x| = 1.
      const double alpha = (p.c - q.c * ct) / den, beta = (q.c - p.c * ct) / den;
      double n[3];
      cross3(p.a, q.a, n);
      const double base2 = alpha * alpha + beta * beta + 2 * alpha * beta * ct;
      const double g2 = (1 - base2) / den;
      if (g2 <= 0) continue;
      const double gamma = std::sqrt(g2);
      for (int sign : {1, -1}) {
        Vertex v;
        for (int c = 0; c < 3; ++c) v.p[c] = alpha * p.a[c] + beta * q.a[c] + sign * gamma * n[c];
        v.i = i;
        v.j = j;
        bool inside = false;
        for (int k = 0; k < m && !inside; ++k) {
          if (k == i || k == j) continue;
          const double e = dot3(v.p, caps[k].a) - caps[k].c;
          if (std::fabs(e) < tol) return Outcome::Restart;
          inside = e > 0;
        }
        if (!inside) s.verts.push_back(v);
      }
    }
  double turning = 0;  // sum over loops of (2 pi + geodesic curvature + vertex turns)
  s.onCircle.assign(m, {});
  for (int v = 0; v < static_cast<int>(s.verts.size()); ++v) {
    const Vertex& x = s.verts[v];
    for (int side = 0; side < 2; ++side) {
      const Cap& k = caps[side == 0 ? x.i : x.j];
      s.onCircle[side == 0 ? x.i : x.j].push_back({std::atan2(dot3(x.p, k.v), dot3(x.p, k.u)), v});
    }
    // Turning angle: the angle between the two circles' normals (towards their axes) at the vertex.
    const Cap &p = caps[x.i], &q = caps[x.j];
    double np[3], nq[3];
    for (int c = 0; c < 3; ++c) {
      np[c] = p.a[c] - p.c * x.p[c];
      nq[c] = q.a[c] - q.c * x.p[c];
    }
    const double cn = dot3(np, nq) / std::sqrt(dot3(np, np) * dot3(nq, nq));
    turning += std::acos(std::clamp(cn, -1.0, 1.0));
  }
  s.parent.resize(s.verts.size());
  std::iota(s.parent.begin(), s.parent.end(), 0);
  int loops = 0;
  auto outside = [&](const double* p, int self) {
    for (int k = 0; k < m; ++k)
      if (k != self && dot3(p, caps[k].a) > caps[k].c) return false;
    return true;
  };
  for (int i = 0; i < m; ++i) {
    const Cap& k = caps[i];
    if (k.buried) continue;
    auto& pts = s.onCircle[i];
    auto pointAt = [&](double phi, double* p) {
      for (int c = 0; c < 3; ++c) p[c] = k.c * k.a[c] + k.s * (std::cos(phi) * k.u[c] + std::sin(phi) * k.v[c]);
    };
    if (pts.empty()) {
      double p[3];
      pointAt(0.3, p);
      if (outside(p, i)) {
        turning -= 2 * kPi * k.c;  // the loop's own 2 pi is counted with loops
        ++loops;
      }
      continue;
    }
    std::sort(pts.begin(), pts.end());
    for (std::size_t a = 0; a < pts.size(); ++a) {
      const double f0 = pts[a].first;
      const double f1 = a + 1 < pts.size() ? pts[a + 1].first : pts[0].first + 2 * kPi;
      double mid[3];
      pointAt(0.5 * (f0 + f1), mid);
      if (!outside(mid, i)) continue;
      turning -= (f1 - f0) * k.c;
      const int v0 = pts[a].second, v1 = pts[a + 1 < pts.size() ? a + 1 : 0].second;
      s.parent[findRoot(s.parent, v0)] = findRoot(s.parent, v1);
    }
  }
  for (int v = 0; v < static_cast<int>(s.verts.size()); ++v)
    if (findRoot(s.parent, v) == v) ++loops;
  double w = std::fmod(-(2 * kPi * loops + turning), 4 * kPi);
  if (w < 0) w += 4 * kPi;
  if (w > 4 * kPi - 1e-9) w = 0;  // a sliver below zero by rounding
  omega = w;
  return Outcome::Done;
}

}  // namespace

double areal1(const double* centres, const std::int32_t& n, const std::int32_t& stride, const double* radii, double& R,
              const double* centre) {
  if (R <= 0) return 0;
  Scratch& s = scratch();
  for (int attempt = 0;; ++attempt) {
    const double tol = 1e-9 * R;
    s.caps.clear();
    for (std::int32_t m = 1; m <= n; ++m) {
      const double rm = radii[m - 1];
      if (!(rm > 0)) continue;
      const double* e = centres + static_cast<std::size_t>(m - 1) * stride;
      double dv[3], d;
      if (stride <= 3) {
        for (int c = 0; c < 3; ++c) dv[c] = e[c] - centre[c];
        d = std::sqrt(dot3(dv, dv));
      } else {
        for (int c = 0; c < 3; ++c) dv[c] = e[c];
        d = e[3];
      }
      if (!(R + rm - d >= tol)) continue;  // apart or only touching
      if (!(d - std::fabs(R - rm) >= tol)) {
        if (R <= rm) return 0;  // buried
        continue;               // inside the central sphere
      }
      if (static_cast<int>(s.caps.size()) == kMaxSpheres) return 0;
      Cap k;
      for (int c = 0; c < 3; ++c) k.a[c] = dv[c] / d;
      k.c = (d * d + R * R - rm * rm) / (2 * R * d);
      k.s = std::sqrt(std::max(0.0, 1 - k.c * k.c));
      basis(k);
      s.caps.push_back(k);
    }
    if (s.caps.empty()) return 4 * kPi;
    double omega = 0;
    if (exposed(omega) == Outcome::Done) return omega;
    R *= 1 + 4e-9 * std::pow(5.0, attempt);
  }
}

void maxrad(const std::int32_t& n, const double* coords, const std::int32_t& k, const double* radii, double& out) {
  out = radii[k - 1];
  const double* xk = coords + 3 * (k - 1);
  for (std::int32_t j = 1; j <= n; ++j) {
    const double* xj = coords + 3 * (j - 1);
    const double d[3] = {xk[0] - xj[0], xk[1] - xj[1], xk[2] - xj[2]};
    out = std::max(out, std::sqrt(dot3(d, d)) + radii[j - 1]);
  }
}

double effbornrad(const std::int32_t& n, const double* coords, double* radii, const std::int32_t& k) {
  double rho = radii[k - 1];
  radii[k - 1] = -rho;
  double rmax = 0;
  maxrad(n, coords, k, radii, rmax);
  const std::int32_t three = 3;
  const double* centre = coords + 3 * (k - 1);
  double r0 = rho;
  const double f0 = areal1(coords, n, three, radii, r0, centre) / 12.566370616;
  rho = r0;
  double sum = f0 / rho;
  if (rmax > rho) {
    const auto count = static_cast<std::int32_t>(std::log((rmax - rho) / 0.001) / std::log(1.01)) + 1;
    if (count >= 1) {
      double w = (rmax - rho) / std::pow(1.01, count);
      double rPrev = rho, fPrev = f0;
      for (std::int32_t i = 1; i <= count; ++i) {
        double ri = rho + w;
        w *= 1.01;
        const double fi = areal1(coords, n, three, radii, ri, centre) / 12.566370616;
        sum += (fi - fPrev) / (ri - rPrev) * (std::log(ri) - std::log(rPrev));
        rPrev = ri;
        fPrev = fi;
      }
    }
  }
  radii[k - 1] = rho;
  return 1 / sum;
}

}  // namespace qv::energy
