// Building blocks of the point-group search: the tolerance test, rotation matrices, centring,
// the 3 x 3 Jacobi solver, principal axes and the four symmetry-element tests.
#include "qv/symmetry/symmetry.h"
#include "symmetry_internal.h"

#include <cmath>
#include <utility>

namespace qv::symmetry {

using namespace detail;

// Tests whether a set of weighted atoms is unchanged by a rotation, reflection, inversion or
// improper rotation, and finds principal axes to try. Coordinates are first moved to their
// centroid, because the tests apply each operation about the origin. The axes then come from a
// Jacobi diagonalisation of the second-moment tensor, with a code for its degeneracy. Each element
// test maps atom after atom and looks for a partner of equal weight. Coordinates and moments are
// compared under one shared working tolerance, so changing it affects the degeneracy code and the
// tests alike.
int match3sym(double a, double b, double tau) {
  return !(std::fabs(a - b) > tau * 0.5 * (std::fabs(a) + std::fabs(b) + 1.0));
}

int match(double a, double b) { return match3sym(a, b, workingTolerance()); }

// Column-major matrix of a right-handed turn about u, which must have unit length. For u = z and
// theta = 90 degrees, r[0..2] is (0, 1, 0), so columnRule takes x to y.
void grotmat(double* r, double theta, const double* u) {
  const double c = std::cos(theta), s = std::sin(theta), t = 1.0 - c;
  const double x = u[0], y = u[1], z = u[2];
  r[0] = t * x * x + c;
  r[1] = t * x * y + s * z;
  r[2] = t * x * z - s * y;
  r[3] = t * x * y - s * z;
  r[4] = t * y * y + c;
  r[5] = t * y * z + s * x;
  r[6] = t * x * z + s * y;
  r[7] = t * y * z - s * x;
  r[8] = t * z * z + c;
}

void normals(double* out, const double* a, const double* b) {
  double c[3];
  cross(a, b, c);
  const double len = std::sqrt(dot(c, c));
  // Parallel vectors have no common normal: a zero vector, which the callers treat as missing.
  if (!(len > 0.0)) {
    out[0] = out[1] = out[2] = 0.0;
    return;
  }
  for (int i = 0; i < 3; ++i) out[i] = c[i] / len;
}

// The centroid is the plain mean of the positions; the weights play no part. An operation that
// permutes the atoms leaves this mean in place, so its axis or plane passes through the new
// origin.
void center(int natoms, const int* /*weights*/, double* coords, double* centroid) {
  centroid[0] = centroid[1] = centroid[2] = 0.0;
  if (natoms < 1) return;
  for (int i = 0; i < natoms; ++i)
    for (int k = 0; k < 3; ++k) centroid[k] += coords[3 * i + k];
  for (int k = 0; k < 3; ++k) centroid[k] /= natoms;
  for (int i = 0; i < natoms; ++i)
    for (int k = 0; k < 3; ++k) coords[3 * i + k] -= centroid[k];
}

void jacobi(int n, double* a, double* eig, double* vec, int lda, int ldv, int option) {
  auto A = [&](int i, int j) -> double& { return a[(i - 1) + (j - 1) * lda]; };
  auto V = [&](int i, int j) -> double& { return vec[(i - 1) + (j - 1) * ldv]; };
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) V(i, j) = i == j ? 1.0 : 0.0;
  const int pairs = n * (n - 1) / 2;
  for (int sweep = 0; sweep < 100 && pairs > 0; ++sweep) {
    double f = 0.0;
    for (int q = 2; q <= n; ++q)
      for (int p = 1; p < q; ++p) f = std::fmax(f, std::fabs(A(p, q)));
    if (f < 1.0e-10) break;
    double S = 0.0;
    for (int q = 2; q <= n; ++q)
      for (int p = 1; p < q; ++p) S += (A(p, q) / f) * (A(p, q) / f);
    // 99% of the root mean square of the off-diagonal elements, so the largest one found above is
    // never below it, and small ones wait for a later sweep.
    double threshold = 0.99 * f * std::sqrt(S / pairs);
    if (threshold < 1.0e-10) threshold = 9.900000000000001e-11;
    for (int q = 2; q <= n; ++q)
      for (int p = 1; p < q; ++p) {
        const double apq = A(p, q);
        const double d = A(q, q) - A(p, p);
        if (std::fabs(apq) < threshold) continue;
        if (std::fabs(apq) < 1.0e-11 * std::fabs(d)) continue;
        if (option == 1 && std::fabs(apq) < 1.0e-5 && std::fabs(d) < 1.0e-5) continue;
        double c, s;
        if (std::fabs(d) <= 1.0e-11 * std::fabs(apq)) {
          c = s = 0.707106781;
        } else {
          // k is half the cosine of the doubled angle, whose tangent is 2 g. For app = 0, aqq = 3,
          // apq = 2: g = 2/3, k = 0.3, c squared is 0.8, s squared is 0.2, and the diagonal
          // becomes -1 and 4.
          const double g = apq / d;
          const double k = 0.25 / std::sqrt(g * g + 0.25);
          c = std::sqrt(0.5 + k);
          s = 2.0 * g * k / c;
        }
        const double app = A(p, p), aqq = A(q, q);
        for (int r = 1; r <= n; ++r) {
          if (r == p || r == q) continue;
          const double arp = A(r, p), arq = A(r, q);
          A(r, p) = A(p, r) = c * arp - s * arq;
          A(r, q) = A(q, r) = s * arp + c * arq;
        }
        A(p, p) = c * c * app - 2.0 * c * s * apq + s * s * aqq;
        A(q, q) = s * s * app + 2.0 * c * s * apq + c * c * aqq;
        A(p, q) = A(q, p) = 0.0;
        for (int r = 1; r <= n; ++r) {
          const double vp = V(r, p), vq = V(r, q);
          V(r, p) = c * vp - s * vq;
          V(r, q) = s * vp + c * vq;
        }
      }
  }
  for (int i = 1; i <= n; ++i) eig[i - 1] = A(i, i);
}

// Diagonalises the weighted sum of x x^T, not the inertia tensor, so the largest value lies along
// the greatest spread. top becomes 2 for three equal values, 1 for two, 0 for none, -1 for linear
// and -2 for planar asymmetric molecules.
void praxes(int natoms, const int* weights, const double* coords, double* axes, int& top) {
  double T[9] = {0};
  for (int a = 0; a < natoms; ++a)
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) T[i + 3 * j] += weights[a] * coords[3 * a + i] * coords[3 * a + j];
  double e[3], v[9];
  jacobi(3, T, e, v, 3, 3, 0);
  auto exchange = [&](int i, int j) {
    std::swap(e[i], e[j]);
    for (int k = 0; k < 3; ++k) std::swap(v[3 * i + k], v[3 * j + k]);
  };
  if (e[1] < e[2]) exchange(1, 2);
  if (e[0] < e[1]) exchange(0, 1);
  if (e[1] < e[2]) exchange(1, 2);
  const int eq23 = match(e[1], e[2]), eq13 = match(e[0], e[2]), eq12 = match(e[0], e[1]);
  top = eq13 + eq12;
  // A prolate top (the unique moment the largest, e2 = e3) is a symmetric top too, its unique
  // axis already first; counting it as asymmetric would lose the axes perpendicular to it.
  if (top == 0 && eq23) top = 1;
  if (top != 2) {
    if (top == 1) {
      if (eq13) exchange(0, 1);
      if (eq12) exchange(0, 2);
    }
    // Values (8, 0, 0) pass through 1 and -2 to end at -1, (8, 2, 0) stop at -2, and (2, 2, 0)
    // keep 1 because the exchange has moved a 2 into e[2].
    if (match(e[2], 0.0)) {
      top = -2;
      if (eq23) {
        top = 1;
        if (match(e[1], 0.0)) top = -1;
      }
    }
  }
  for (int k = 0; k < 9; ++k) axes[k] = v[k];
}

namespace {

// True when every atom's image matches an atom of the same weight.
template <class Image>
int everyAtomHasAPartner(int natoms, const int* weights, const double* coords, Image image) {
  for (int i = 0; i < natoms; ++i) {
    double q[3];
    image(coords + 3 * i, q);
    bool found = false;
    // The allowed gap grows with the coordinate: with a tolerance of 0.01 it is 0.005 at 0 and
    // 0.035 at 3.
    for (int j = 0; j < natoms && !found; ++j)
      found = weights[j] == weights[i] && match(q[0], coords[3 * j]) && match(q[1], coords[3 * j + 1]) &&
              match(q[2], coords[3 * j + 2]);
    if (!found) return 0;
  }
  return 1;
}

}  // namespace

int ihcn(int n, const double* u, int natoms, const int* weights, const double* coords) {
  double r[9];
  grotmat(r, 2.0 * M_PI / n, u);
  return everyAtomHasAPartner(natoms, weights, coords,
                              [&](const double* p, double* q) { columnRule(r, p, q); });
}

int ihsig(const double* m, int natoms, const int* weights, const double* coords) {
  return everyAtomHasAPartner(natoms, weights, coords, [&](const double* p, double* q) {
    const double t = 2.0 * dot(m, p);
    for (int k = 0; k < 3; ++k) q[k] = p[k] - t * m[k];
  });
}

int ihinv(int natoms, const int* weights, const double* coords) {
  return everyAtomHasAPartner(natoms, weights, coords, [&](const double* p, double* q) {
    for (int k = 0; k < 3; ++k) q[k] = -p[k];
  });
}

// n is the order of the proper axis, so the turn is half its step and the element tested is S(2n):
// n = 2 tests S4, and n = 1 amounts to inversion.
int ihs2n(int n, const double* u, int natoms, const int* weights, const double* coords) {
  double r[9];
  grotmat(r, M_PI / n, u);
  return everyAtomHasAPartner(natoms, weights, coords, [&](const double* p, double* q) {
    double t[3];
    columnRule(r, p, t);
    const double d = 2.0 * dot(u, t);
    for (int k = 0; k < 3; ++k) q[k] = t[k] - d * u[k];
  });
}

}  // namespace qv::symmetry
