// The axis search: principal axes, main and perpendicular axes, classification into a group
// code, and the turn of the molecule into the standard frame (main axis on z, second on x).
#include "qv/symmetry/symmetry.h"
#include "symmetry_internal.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace qv::symmetry {

using namespace detail;

namespace {

enum class Step { MainAxis, Perpendicular, NoPerpendicular, Orders, Classify, Done };

struct Search {
  int natoms = 0;
  const int* w = nullptr;
  double* c = nullptr;  // oriented coordinates
  double* frame = nullptr;
  char* group = nullptr;
  int top = 0;
  bool spherical = false;
  int pass = 0;
  double axes[9] = {};  // principal axes, one per row
  double W[3] = {0, 0, 0}, X[3] = {0, 0, 0}, Z[3] = {0, 0, 0}, R[3] = {0, 0, 0};
  double a[3][3] = {};  // the axis triple of the order determination (principal axes to begin with)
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
  void rebuildFromPrincipal() {
    int best = 0;
    for (int k = 1; k < 3; ++k)
      if (std::fabs(dot(axes + 3 * k, W)) < std::fabs(dot(axes + 3 * best, W))) best = k;
    normals(Z, W, axes + 3 * best);
    normals(X, W, Z);
  }
  void takeTriple() {
    for (int k = 0; k < 3; ++k) a[0][k] = W[k], a[1][k] = X[k], a[2][k] = Z[k];
  }

  // The highest axis of order >= lowest through the direction d; false when there is none.
  bool takeMainAxis(const double* d, int lowest) {
    for (int k = 20; k >= lowest; --k)
      if (cn(k, d)) {
        copy3(W, d);
        ordW = k;
        return true;
      }
    return false;
  }

  void mainAxis() {
    if (spherical) {
      for (int i = 0; i < natoms && ordW == 0; ++i) {
        double d[3];
        copy3(d, c + 3 * i);
        if (normalise(d)) takeMainAxis(d, 3);
      }
    }
    // No atom on an axis of order 3 or more (Th, Ih cages whose atoms all lie off the axes):
    // a pair of like atoms at equal distance from the centre has an axis through its midpoint,
    // which the refinement can then raise to the cubic axes. Without this the result would
    // depend on the arbitrary principal axes of the spherical tensor.
    if (spherical && ordW == 0) {
      for (int i = 0; i < natoms && ordW == 0; ++i)
        for (int j = i + 1; j < natoms && ordW == 0; ++j) {
          const double* p = c + 3 * i;
          const double* q = c + 3 * j;
          if (w[i] != w[j] || !match(dot(p, p), dot(q, q))) continue;
          double d[3] = {p[0] + q[0], p[1] + q[1], p[2] + q[2]};
          if (normalise(d)) takeMainAxis(d, 2);
        }
    }
    if (ordW == 0 || !spherical) ordW = axisOrder(W);
  }

  // One sweep over the atoms' directions perpendicular to W; returns the next step.
  Step perpendicular() {
    int best = 0;
    double candidate[3] = {0, 0, 0};
    for (int i = 0; i < natoms; ++i) {
      double D[3];
      const double* p = c + 3 * i;
      const double along = dot(p, W);
      for (int k = 0; k < 3; ++k) D[k] = p[k] - along * W[k];
      if (!normalise(D)) continue;
      for (int trial = 1; trial <= 2; ++trial) {
        int cls = 0;
        if (cn(2, D)) cls = (spherical && cn(4, D)) ? 4 : 2;
        else if (spherical && ordW != 5) cls = cn(5, D) ? 5 : 0;
        if (cls > best || (cls == best && trial == 1)) {
          copy3(candidate, D);
          best = cls;
        }
        if (cls < 2) {
          double N[3];
          normals(N, W, D);
          if (!sig(N)) break;
          copy3(Z, N);
        }
        if (trial == 2 || ordW <= 2) break;
        turn(D, M_PI / ordW, W, D);
        if (!normalise(D)) break;
      }
    }
    if (best == 0) return Step::NoPerpendicular;
    copy3(X, candidate);
    normals(Z, W, X);
    if (ordW >= best) {
      takeTriple();
      return Step::Orders;
    }
    copy3(W, X);  // a perpendicular 4- or 5-fold axis of a spherical top
    ordW = best;
    return Step::Perpendicular;
  }

  void noPerpendicular() {
    bool done = false;
    double z[3];
    copy3(z, Z);
    if (normalise(z)) {
      double x[3];
      cross(W, Z, x);
      if (normalise(x)) {
        copy3(X, x);
        double E[3];
        turn(X, M_PI / (2.0 * ordW), W, E);
        if (cn(2, E)) {
          copy3(X, E);
          normals(Z, W, X);
          done = true;
        }
      } else {
        X[0] = X[1] = X[2] = 0.0;
      }
    }
    if (!done) {
      double x[3];
      copy3(x, X);
      if (!normalise(x)) rebuildFromPrincipal();
      else normals(Z, W, X);
    }
    takeTriple();
  }

  // Orders of the three axes, sorted highest first.
  void orders() {
    int ord[3];
    for (int i = 0; i < 3; ++i) ord[i] = axisOrder(a[i]);
    if (top == -2 && ord[2] == 1)
      for (int i = 0; i < 2; ++i)
        if (ord[i] == 1) ord[i] = -1;
    for (int i = 0; i < 2; ++i)
      for (int j = i + 1; j < 3; ++j)
        if (ord[i] < ord[j]) {
          std::swap(ord[i], ord[j]);
          for (int k = 0; k < 3; ++k) std::swap(a[i][k], a[j][k]);
        }
    copy3(W, a[0]);
    copy3(X, a[1]);
    copy3(Z, a[2]);
    ordW = std::abs(ord[0]);
    ordX = std::abs(ord[1]);
    ordZ = std::abs(ord[2]);
  }

  void classifyAxial() {
    // A spherical top whose highest axis is 2-fold or above 5-fold is classified as an axial
    // molecule: its group is at least what the axes and planes found show.
    double n[3];
    if (sig(W)) {
      setCode(group, "CNH");
    } else if (normals(n, W, X), sig(n)) {
      setCode(group, "CNV");
    } else if (normals(n, W, Z), sig(n)) {
      for (int k = 0; k < 3; ++k) std::swap(X[k], Z[k]);
      std::swap(ordX, ordZ);
      setCode(group, "CNV");
    } else if (ihs2n(ordW, W, natoms, w, c)) {
      setCode(group, "S2N");
    } else {
      setCode(group, "CN ");
    }
  }

  void classify() {
    if (ordW < 2) {
      const double* pairs[3][2] = {{W, X}, {W, Z}, {X, Z}};
      bool plane = false;
      for (auto& pr : pairs) {
        double n[3];
        normals(n, pr[0], pr[1]);
        if (sig(n)) {
          plane = true;
          break;
        }
      }
      setCode(group, plane ? "CS " : (inv() ? "CI " : "C1 "));
    } else if (pass > 1) {
      // the group of the previous pass stays
    } else if (spherical && ordW >= 3 && ordW <= 5) {
      if (ordW == 5) setCode(group, "IH ");
      else if (ordW == 4) setCode(group, inv() ? "OH " : "O  ");
      else setCode(group, inv() ? "TH " : "TD ");
    } else if (ordX < 2) {
      classifyAxial();
    } else {
      double xr[3];
      turn(X, -M_PI / (2.0 * ordW), W, xr);
      if (sig(W)) setCode(group, "DNH");
      else if (sig(X) || sig(Z) || sig(xr)) setCode(group, "DND");
      else setCode(group, "DN ");
    }
  }

  // Cubic refinement: looks for a higher axis than the one the search started from; true when
  // one was found (W, Z and ordW updated) and the perpendicular search must run again.
  bool cubicRefinement() {
    if (!spherical || !(pass == 1 || (pass == 2 && sameCode(group, "TH ")))) return false;
    const double delta = M_PI / (4.0 * ordW);
    const int hiOrder = (pass == 2) ? 2 : 5;
    const int loOrder = (pass == 2) ? 2 : ordW + 1;
    const double tilts[2] = {1.4142135381698608, 0.7071067690849304};
    for (int t = 0; t < 2; ++t) {
      const int steps = 4 * ordW;
      for (int l = 1; l <= steps; ++l) {
        double Y[3];
        if (l < steps) {
          turn(X, l * delta, W, Y);
          for (int k = 0; k < 3; ++k) Y[k] += tilts[t] * W[k];
        } else {
          copy3(Y, R);
        }
        if (!normalise(Y)) continue;
        for (int k = hiOrder; k >= loOrder; --k) {
          if (!cn(k, Y)) continue;
          // A higher axis always becomes W: keeping the old W with the new order (when Z leans
          // away from Y) left a cube's C3 axis labelled 4-fold, and the group fell to S6.
          const double zy = dot(Z, Y);
          if (zy > 1.0e-5) {
            copy3(W, Y);
            for (int m = 0; m < 3; ++m) Z[m] -= std::sqrt(zy) * Y[m];
          } else if (k > ordW) {
            copy3(W, Y);
            for (int m = 0; m < 3; ++m) Z[m] -= zy * Y[m];
          }
          ordW = k;
          if (!normalise(Z)) {
            const double xy = std::fmax(dot(X, Y), 0.0);
            for (int m = 0; m < 3; ++m) Z[m] = X[m] - std::sqrt(xy) * Y[m];
            normalise(Z);
          }
          return true;
        }
      }
    }
    return false;
  }

  // The search proper, from the given first step; false when the molecule is C1.
  bool run(Step step, int& norder, double& tau, double& tol) {
    bool classifyAgain = true;
    while (classifyAgain) {
      classifyAgain = false;
      if (step == Step::MainAxis) {
        mainAxis();
        step = Step::Perpendicular;
      }
      while (step == Step::Perpendicular) step = perpendicular();
      if (step == Step::NoPerpendicular) {
        noPerpendicular();
        step = Step::Orders;
      }
      if (step == Step::Orders) {
        orders();
        step = Step::Classify;
      }
      if (step == Step::Classify) {
        classify();
        step = Step::Done;
        norder = ordW;
        if (sameCode(group, "C1 ")) {
          norder = 1;
          if (tau != tol) tol = tau;
          return false;
        }
        ++pass;
        if (cubicRefinement()) {
          step = Step::Perpendicular;
          classifyAgain = true;
        }
      }
    }
    return true;
  }

  void redetermineOrders(int norder, double& tau) {
    ordW = axisOrder(W);
    ordX = axisOrder(X);
    ordZ = axisOrder(Z);
    for (int d = 0; d < 4 && ordW < norder; ++d) {
      tau *= 2.0;
      ordW = axisOrder(W);
      ordX = axisOrder(X);
      ordZ = axisOrder(Z);
    }
  }

  // W onto z (arc cosine, then arc sine refinement), then X onto x likewise.
  void orient(int norder, double& tau) {
    auto rotateOnto = [&](const double* A, const double* B, double theta) {
      double K[3];
      cross(A, B, K);
      if (!normalise(K)) return;
      double r[9];
      grotmat(r, theta, K);
      apply(r);
      redetermineOrders(norder, tau);
    };
    const double zAxis[3] = {0, 0, 1}, xAxis[3] = {1, 0, 0};
    for (int target = 0; target < 2; ++target) {
      const double* A = target == 0 ? zAxis : xAxis;
      double* B = target == 0 ? W : X;
      const double d = dot(A, B);
      if (1.0 - std::fabs(d) > 1.0e-11) {
        const double theta = std::fabs(d) > 1.0e-4 ? -std::acos(d) : M_PI / 2.0 - d * (d * d / 6.0 + 1.0);
        rotateOnto(A, B, theta);
      }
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

  // Odd main axis: turns the first atom onto a coordinate plane when a rotation about z does so.
  void firstAtomOntoPlane(double tol) {
    if (ordW % 2 != 1 || ordW == 1) return;
    const double zAxis[3] = {0, 0, 1};
    auto onPlanes = [&](const double* p) { return int(std::fabs(p[0]) < tol) + int(std::fabs(p[1]) < tol); };
    const int now = onPlanes(c);
    for (int k = 1; k <= ordW - 1; ++k) {
      double r[9], v[3];
      grotmat(r, 2.0 * M_PI * k / ordW, zAxis);
      columnRule(r, c, v);
      if (onPlanes(v) > now) {
        apply(r);
        break;
      }
    }
  }
};

// True when some atom lies off the centre: atoms that all coincide have no axes to find.
bool hasExtent(int natoms, const double* coords) {
  for (int i = 0; i < natoms; ++i) {
    double d[3];
    copy3(d, coords + 3 * i);
    if (normalise(d)) return true;
  }
  return false;
}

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
  s.group = group;
  double centroid[3];
  center(natoms, weights, coordsOut, centroid);
  // Every rotation would match coincident atoms: C1, as one atom.
  if (!hasExtent(natoms, coordsOut)) {
    setCode(group, "C1 ");
    return;
  }
  praxes(natoms, weights, coordsOut, s.axes, s.top);
  copy3(s.W, s.axes);
  copy3(s.X, s.axes + 3);
  copy3(s.Z, s.axes + 6);
  copy3(s.R, s.axes);
  s.spherical = s.top == 2;
  for (int k = 0; k < 3; ++k) s.a[0][k] = s.axes[k], s.a[1][k] = s.axes[3 + k], s.a[2][k] = s.axes[6 + k];

  Step step = Step::MainAxis;
  if (s.top == -1) {
    setCode(group, s.inv() ? "DIH" : "CIV");
    s.ordW = 1;
    step = Step::Done;  // straight to the order and the orientation
  } else if (s.top == 0) {
    step = Step::Orders;
  }
  if (!s.run(step, norder, tau, tol)) return;
  if (s.top == -1) norder = s.ordW;

  s.orient(norder, tau);
  s.firstAtomOntoPlane(tol);
  if (tau != tol) tol = tau;
}

}  // namespace qv::symmetry
