// The axis search: principal axes, main and perpendicular axes, classification into a group
// code, and the turn of the molecule into the standard frame (main axis on z, second on x).
#include "qv/symmetry/symmetry.h"
#include "symmetry_internal.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace qv {

using namespace symm;

namespace {

struct Search {
  int natoms = 0;
  const int* w = nullptr;
  double* c = nullptr;  // oriented coordinates
  double* frame = nullptr;
  int top = 0;
  double W[3] = {0, 0, 0}, X[3] = {0, 0, 0}, Z[3] = {0, 0, 0}, R[3] = {0, 0, 0};
  int ordW = 0, ordX = 0, ordZ = 0;

  int cn(int k, const double* u) const { return ihcn(k, u, natoms, w, c); }
  int sig(const double* m) const { return ihsig(m, natoms, w, c); }
  int inv() const { return ihinv(natoms, w, c); }
  int axisOrder(const double* u) const {
    for (int k = 20; k >= 2; --k)
      if (cn(k, u)) return k;
    return 1;
  }
  // Rotation of u by theta about the axis a (column rule).
  static void turn(const double* u, double theta, const double* a, double* out) {
    double r[9];
    grotmat(r, theta, a);
    columnRule(r, u, out);
  }
  // Applies a column-rule rotation to every atom, the three axes and the frame.
  void apply(const double* r) {
    for (int i = 0; i < natoms; ++i) columnRule(r, c + 3 * i, c + 3 * i);
    for (double* v : {W, X, Z}) {
      columnRule(r, v, v);
      normalise(v);
    }
    // f := f M^T, M(i, j) = r[3(j-1) + i - 1]: (f M^T)(i, j) = sum_k f(i, k) M(j, k).
    double f[9];
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j)
        f[3 * i + j] = frame[3 * i] * r[j] + frame[3 * i + 1] * r[3 + j] + frame[3 * i + 2] * r[6 + j];
    std::memcpy(frame, f, sizeof f);
  }
  // Z and X rebuilt from the principal axis least parallel to W (X could not be normalised).
  void rebuildFromPrincipal(const double* axes) {
    int best = 0;
    for (int k = 1; k < 3; ++k)
      if (std::fabs(dot(axes + 3 * k, W)) < std::fabs(dot(axes + 3 * best, W))) best = k;
    normals(Z, W, axes + 3 * best);
    normals(X, W, Z);
  }
};

}  // namespace

void symaxs(int natoms, const int* weights, const double* coordsIn, double* coordsOut, double* frame,
            char* group, int& norder, double& tol, int search, int second) {
  double& tau = workingTolerance();
  tau = tol;
  norder = 1;
  setIdentity(frame);
  for (int i = 0; i < 3 * natoms; ++i) coordsOut[i] = coordsIn[i];
  if (search == 0 && second == 0) {
    setCode(group, "C1 ");
    return;
  }
  if (natoms < 2) {
    setCode(group, "C1 ");
    norder = 1;
    if (natoms == 1) coordsOut[0] = coordsOut[1] = coordsOut[2] = 0.0;
    return;
  }

  Search s;
  s.natoms = natoms;
  s.w = weights;
  s.c = coordsOut;
  s.frame = frame;
  double centroid[3], axes[9];
  center(natoms, weights, coordsOut, centroid);
  // Atoms that all coincide have no axes to find (every rotation would match): C1, as one atom.
  bool extent = false;
  for (int i = 0; i < natoms && !extent; ++i) {
    double d[3];
    copy3(d, coordsOut + 3 * i);
    extent = normalise(d);
  }
  if (!extent) {
    setCode(group, "C1 ");
    return;
  }
  praxes(natoms, weights, coordsOut, axes, s.top);
  copy3(s.W, axes);
  copy3(s.X, axes + 3);
  copy3(s.Z, axes + 6);
  copy3(s.R, axes);
  const bool spherical = s.top == 2;
  int pass = 0;

  enum class Step { MainAxis, Perpendicular, NoPerpendicular, Orders, Classify, Done };
  Step step = Step::MainAxis;
  if (s.top == -1) {
    setCode(group, s.inv() ? "DIH" : "CIV");
    s.ordW = 1;
    step = Step::Done;  // straight to the order and the orientation
  } else if (s.top == 0) {
    step = Step::Orders;
  }

  double a[3][3];  // the axis triple of the order determination (principal axes to begin with)
  for (int k = 0; k < 3; ++k) a[0][k] = axes[k], a[1][k] = axes[3 + k], a[2][k] = axes[6 + k];
  bool classifyAgain = true;
  while (classifyAgain) {
    classifyAgain = false;
    if (step == Step::MainAxis) {
      if (spherical) {
        for (int i = 0; i < natoms && s.ordW == 0; ++i) {
          double d[3];
          copy3(d, coordsOut + 3 * i);
          if (!normalise(d)) continue;
          for (int k = 20; k >= 3; --k)
            if (s.cn(k, d)) {
              copy3(s.W, d);
              s.ordW = k;
              break;
            }
        }
      }
      // No atom on an axis of order 3 or more (Th, Ih cages whose atoms all lie off the axes):
      // a pair of like atoms at equal distance from the centre has an axis through its midpoint,
      // which the refinement below can then raise to the cubic axes. Without this step the result
      // would depend on the arbitrary principal axes of the spherical tensor.
      if (spherical && s.ordW == 0) {
        for (int i = 0; i < natoms && s.ordW == 0; ++i)
          for (int j = i + 1; j < natoms && s.ordW == 0; ++j) {
            const double* p = coordsOut + 3 * i;
            const double* q = coordsOut + 3 * j;
            if (weights[i] != weights[j] || !match(dot(p, p), dot(q, q))) continue;
            double d[3] = {p[0] + q[0], p[1] + q[1], p[2] + q[2]};
            if (!normalise(d)) continue;
            for (int k = 20; k >= 2; --k)
              if (s.cn(k, d)) {
                copy3(s.W, d);
                s.ordW = k;
                break;
              }
          }
      }
      if (s.ordW == 0 || !spherical) s.ordW = s.axisOrder(s.W);
      step = Step::Perpendicular;
    }
    while (step == Step::Perpendicular) {
      int best = 0;
      double candidate[3] = {0, 0, 0};
      for (int i = 0; i < natoms; ++i) {
        double D[3];
        const double* p = coordsOut + 3 * i;
        const double along = dot(p, s.W);
        for (int k = 0; k < 3; ++k) D[k] = p[k] - along * s.W[k];
        if (!normalise(D)) continue;
        for (int trial = 1; trial <= 2; ++trial) {
          int cls = 0;
          if (s.cn(2, D)) cls = (spherical && s.cn(4, D)) ? 4 : 2;
          else if (spherical && s.ordW != 5) cls = s.cn(5, D) ? 5 : 0;
          if (cls > best || (cls == best && trial == 1)) {
            copy3(candidate, D);
            best = cls;
          }
          if (cls < 2) {
            double N[3];
            normals(N, s.W, D);
            if (!s.sig(N)) break;
            copy3(s.Z, N);
          }
          if (trial == 2 || s.ordW <= 2) break;
          Search::turn(D, M_PI / s.ordW, s.W, D);
          if (!normalise(D)) break;
        }
      }
      if (best == 0) {
        step = Step::NoPerpendicular;
        break;
      }
      copy3(s.X, candidate);
      normals(s.Z, s.W, s.X);
      if (s.ordW >= best) {
        step = Step::Orders;
        for (int k = 0; k < 3; ++k) a[0][k] = s.W[k], a[1][k] = s.X[k], a[2][k] = s.Z[k];
        break;
      }
      copy3(s.W, s.X);  // a perpendicular 4- or 5-fold axis of a spherical top
      s.ordW = best;
    }
    if (step == Step::NoPerpendicular) {
      bool done = false;
      double z[3];
      copy3(z, s.Z);
      if (normalise(z)) {
        double x[3];
        cross(s.W, s.Z, x);
        if (normalise(x)) {
          copy3(s.X, x);
          double E[3];
          Search::turn(s.X, M_PI / (2.0 * s.ordW), s.W, E);
          if (s.cn(2, E)) {
            copy3(s.X, E);
            normals(s.Z, s.W, s.X);
            done = true;
          }
        } else {
          s.X[0] = s.X[1] = s.X[2] = 0.0;
        }
      }
      if (!done) {
        double x[3];
        copy3(x, s.X);
        if (!normalise(x)) s.rebuildFromPrincipal(axes);
        else normals(s.Z, s.W, s.X);
      }
      for (int k = 0; k < 3; ++k) a[0][k] = s.W[k], a[1][k] = s.X[k], a[2][k] = s.Z[k];
      step = Step::Orders;
    }
    if (step == Step::Orders) {
      int ord[3];
      for (int i = 0; i < 3; ++i) ord[i] = s.axisOrder(a[i]);
      if (s.top == -2 && ord[2] == 1)
        for (int i = 0; i < 2; ++i)
          if (ord[i] == 1) ord[i] = -1;
      for (int i = 0; i < 2; ++i)
        for (int j = i + 1; j < 3; ++j)
          if (ord[i] < ord[j]) {
            std::swap(ord[i], ord[j]);
            for (int k = 0; k < 3; ++k) std::swap(a[i][k], a[j][k]);
          }
      copy3(s.W, a[0]);
      copy3(s.X, a[1]);
      copy3(s.Z, a[2]);
      s.ordW = std::abs(ord[0]);
      s.ordX = std::abs(ord[1]);
      s.ordZ = std::abs(ord[2]);
      step = Step::Classify;
    }
    if (step == Step::Classify) {
      if (s.ordW < 2) {
        const double* pairs[3][2] = {{s.W, s.X}, {s.W, s.Z}, {s.X, s.Z}};
        bool plane = false;
        for (auto& pr : pairs) {
          double n[3];
          normals(n, pr[0], pr[1]);
          if (s.sig(n)) {
            plane = true;
            break;
          }
        }
        setCode(group, plane ? "CS " : (s.inv() ? "CI " : "C1 "));
      } else if (pass > 1) {
        // the group of the previous pass stays
      } else if (spherical && s.ordW >= 3 && s.ordW <= 5) {
        if (s.ordW == 5) setCode(group, "IH ");
        else if (s.ordW == 4) setCode(group, s.inv() ? "OH " : "O  ");
        else setCode(group, s.inv() ? "TH " : "TD ");
      } else if (s.ordX < 2) {
        // A spherical top whose highest axis is 2-fold or above 5-fold is classified as an
        // axial molecule: its group is at least what the axes and planes found show.
        double n[3];
        if (s.sig(s.W)) {
          setCode(group, "CNH");
        } else if (normals(n, s.W, s.X), s.sig(n)) {
          setCode(group, "CNV");
        } else if (normals(n, s.W, s.Z), s.sig(n)) {
          for (int k = 0; k < 3; ++k) std::swap(s.X[k], s.Z[k]);
          std::swap(s.ordX, s.ordZ);
          setCode(group, "CNV");
        } else if (ihs2n(s.ordW, s.W, natoms, weights, coordsOut)) {
          setCode(group, "S2N");
        } else {
          setCode(group, "CN ");
        }
      } else {
        double xr[3];
        Search::turn(s.X, -M_PI / (2.0 * s.ordW), s.W, xr);
        if (s.sig(s.W)) setCode(group, "DNH");
        else if (s.sig(s.X) || s.sig(s.Z) || s.sig(xr)) setCode(group, "DND");
        else setCode(group, "DN ");
      }
      step = Step::Done;
      norder = s.ordW;
      if (sameCode(group, "C1 ")) {
        norder = 1;
        if (tau != tol) tol = tau;
        return;
      }
      ++pass;
      // Cubic refinement: look for a higher axis than the one the search started from.
      if (spherical && (pass == 1 || (pass == 2 && sameCode(group, "TH ")))) {
        const double delta = M_PI / (4.0 * s.ordW);
        const int hiOrder = (pass == 2) ? 2 : 5;
        const int loOrder = (pass == 2) ? 2 : s.ordW + 1;
        const double tilts[2] = {1.4142135381698608, 0.7071067690849304};
        bool found = false;
        for (int t = 0; t < 2 && !found; ++t) {
          const int steps = 4 * s.ordW;
          for (int l = 1; l <= steps && !found; ++l) {
            double Y[3];
            if (l < steps) {
              Search::turn(s.X, l * delta, s.W, Y);
              for (int k = 0; k < 3; ++k) Y[k] += tilts[t] * s.W[k];
            } else {
              copy3(Y, s.R);
            }
            if (!normalise(Y)) continue;
            for (int k = hiOrder; k >= loOrder && !found; --k) {
              if (!s.cn(k, Y)) continue;
              const double zy = dot(s.Z, Y);
              if (zy > 1.0e-5) {
                copy3(s.W, Y);
                for (int m = 0; m < 3; ++m) s.Z[m] -= std::sqrt(zy) * Y[m];
              }
              s.ordW = k;
              if (!normalise(s.Z)) {
                const double xy = std::fmax(dot(s.X, Y), 0.0);
                for (int m = 0; m < 3; ++m) s.Z[m] = s.X[m] - std::sqrt(xy) * Y[m];
                normalise(s.Z);
              }
              found = true;
            }
          }
        }
        if (found) {
          step = Step::Perpendicular;
          classifyAgain = true;
        }
      }
    }
  }
  if (s.top == -1) norder = s.ordW;

  // Orientation: W onto z (arc cosine, then arc sine refinement), then X onto x likewise.
  auto redetermine = [&]() {
    s.ordW = s.axisOrder(s.W);
    s.ordX = s.axisOrder(s.X);
    s.ordZ = s.axisOrder(s.Z);
    for (int d = 0; d < 4 && s.ordW < norder; ++d) {
      tau *= 2.0;
      s.ordW = s.axisOrder(s.W);
      s.ordX = s.axisOrder(s.X);
      s.ordZ = s.axisOrder(s.Z);
    }
  };
  auto rotateOnto = [&](const double* A, const double* B, double theta) {
    double K[3];
    cross(A, B, K);
    if (!normalise(K)) return;
    double r[9];
    grotmat(r, theta, K);
    s.apply(r);
    redetermine();
  };
  const double zAxis[3] = {0, 0, 1}, xAxis[3] = {1, 0, 0};
  for (int target = 0; target < 2; ++target) {
    const double* A = target == 0 ? zAxis : xAxis;
    double* B = target == 0 ? s.W : s.X;
    {
      const double d = dot(A, B);
      if (1.0 - std::fabs(d) > 1.0e-11) {
        const double theta = std::fabs(d) > 1.0e-4 ? -std::acos(d) : M_PI / 2.0 - d * (d * d / 6.0 + 1.0);
        rotateOnto(A, B, theta);
      }
    }
    {
      int big = -1;
      for (int k = 0; k < 3; ++k)
        if (B[k] * B[k] >= 0.95) big = k;
      if (big >= 0) {
        const double sgn = B[big] < 0.0 ? -1.0 : 1.0;
        double h = 0.0;
        for (int k = 0; k < 3; ++k)
          if (k != big) h += B[k] * B[k];
        if (h > 2.0e-48) rotateOnto(A, B, sgn > 0 ? -std::asin(std::sqrt(h)) : std::asin(std::sqrt(h)));
      }
    }
  }

  // Odd main axis: turn the first atom onto a coordinate plane when a rotation about z does so.
  if (s.ordW % 2 == 1 && s.ordW != 1) {
    auto onPlanes = [&](const double* p) { return int(std::fabs(p[0]) < tol) + int(std::fabs(p[1]) < tol); };
    const int now = onPlanes(coordsOut);
    for (int k = 1; k <= s.ordW - 1; ++k) {
      double r[9], v[3];
      grotmat(r, 2.0 * M_PI * k / s.ordW, zAxis);
      columnRule(r, coordsOut, v);
      if (onPlanes(v) > now) {
        s.apply(r);
        break;
      }
    }
  }
  if (tau != tol) tol = tau;
}

}  // namespace qv
