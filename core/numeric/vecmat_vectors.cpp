// Vector members of the vector and matrix library: numbers from vectors, arithmetic,
// normalisation, perpendiculars, angles and torsions. One template body serves both precisions.
#include "qv/numeric/vecmat.h"

#include <cmath>

namespace qv::numeric {
namespace {

// Builds the vector functions from a few templates, with cross3, dot3 and normalise feeding the
// angles, torsions and plane distances. dot3 sums in double even for float input, while cross3,
// distsq and the lengths stay in the element type. The normalising functions that return an int
// give 1 for success and 0 for a vector that is too short or not a number. Angles, torsions and
// plane distances normalise copies, so their inputs stay as they were.
template <class T>
double dot3(const T* a, const T* b) {
  return double(a[0]) * b[0] + double(a[1]) * b[1] + double(a[2]) * b[2];
}

// out is written while a and b are still being read, so it must be a separate array; V_Cross and
// V_Normal pass this rule on to their callers.
template <class T>
void cross3(const T* a, const T* b, T* out) {
  out[0] = a[1] * b[2] - a[2] * b[1];
  out[1] = a[2] * b[0] - a[0] * b[2];
  out[2] = a[0] * b[1] - a[1] * b[0];
}

// Largest magnitude of the first three components, NaN when one of them is NaN.
template <class T>
T maxMagnitude(const T* v) {
  // fmax drops a NaN operand, so without this test a vector with one NaN would seem to have an
  // ordinary magnitude.
  if (std::isnan(v[0]) || std::isnan(v[1]) || std::isnan(v[2])) return T(NAN);
  return std::fmax(std::fabs(v[0]), std::fmax(std::fabs(v[1]), std::fabs(v[2])));
}

// The fixed-threshold normalisation; `count` components are scaled (3, or 4 for the
// homogeneous member), the length always from the first three.
template <class T>
int normalise(T* v, int count) {
  const T m = maxMagnitude(v);
  // Squaring large components could overflow, for instance 1e20 in float, so they are brought down
  // to at most 1 first. The fourth component, when counted, is divided too and keeps its
  // proportion.
  if (m > T(1000)) {
    for (int i = 0; i < count; ++i) v[i] /= m;
  } else if (!(m > T(0))) {
    // A zero or NaN vector is left untouched here, whereas one that is merely too short is cleared
    // below.
    return 0;
  }
  const T L = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  // Negated so that a NaN length, as from an infinite component, also takes this branch.
  if (!(L >= T(1.0e-12))) {
    for (int i = 0; i < count; ++i) v[i] = T(0);
    return 0;
  }
  for (int i = 0; i < count; ++i) v[i] /= L;
  return 1;
}

// Unlike normalise, this does not scale large components down first. tol must be above zero if v
// can be zero, since 0 >= 0 would pass and divide 0 by 0.
template <class T>
int normaliseTol(T* v, T tol) {
  const T L = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (!(L >= tol)) {
    v[0] = v[1] = v[2] = T(0);
    return 0;
  }
  for (int i = 0; i < 3; ++i) v[i] /= L;
  return 1;
}

template <class T>
int perpendicular(const T* v, T* out) {
  T u[3] = {v[0], v[1], v[2]};
  if (!normalise(u, 3)) {
    out[0] = out[1] = out[2] = T(0);
    return 0;
  }
  // This is the x axis crossed with u, which vanishes when u lies along x. The y axis crossed with
  // u then serves: u = (1, 0, 0) gives (0, 0, -1).
  out[0] = T(0);
  out[1] = -u[2];
  out[2] = u[1];
  if (normalise(out, 3)) return 1;
  out[0] = u[2];
  out[1] = T(0);
  out[2] = -u[0];
  normalise(out, 3);
  return 1;
}

// atan2 of the cross length and the dot gives 0 to pi and stays accurate near both ends, where an
// arc cosine loses digits. A common factor cancels, so unit length is not required.
template <class T>
T nangle(const T* a, const T* b) {
  T c[3];
  cross3(a, b, c);
  return T(std::atan2(std::sqrt(dot3(c, c)), dot3(a, b)));
}

template <class T>
T angle(const T* a, const T* b) {
  T u[3] = {a[0], a[1], a[2]}, v[3] = {b[0], b[1], b[2]};
  normalise(u, 3);
  normalise(v, 3);
  return nangle(u, v);
}

template <class T>
T angle3(const T* p, const T* q, const T* r) {
  T a[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
  T b[3] = {r[0] - q[0], r[1] - q[1], r[2] - q[2]};
  return angle(a, b);  // angle() normalises its copies
}

// Torsion p-q-r-s; `reversed` gives the single-precision member's m = nb x na.
template <class T>
T dihedral(const T* p, const T* q, const T* r, const T* s, bool reversed) {
  T e[3] = {p[0] - q[0], p[1] - q[1], p[2] - q[2]};
  T c[3] = {r[0] - q[0], r[1] - q[1], r[2] - q[2]};
  T f[3] = {q[0] - r[0], q[1] - r[1], q[2] - r[2]};
  T d[3] = {s[0] - r[0], s[1] - r[1], s[2] - r[2]};
  normalise(e, 3);
  normalise(c, 3);
  normalise(f, 3);
  normalise(d, 3);
  T na[3], nb[3], m[3];
  cross3(e, c, na);
  normalise(na, 3);
  cross3(f, d, nb);
  normalise(nb, 3);
  // Swapping the operands flips m and so the sign of the result, not its size. For p = (1, 0, 0),
  // q = (0, 0, 0), r = (0, 0, 1), s = (0, 1, 1), na is (0, -1, 0) and nb is (1, 0, 0); na x nb
  // points along c and gives +90 degrees, the reversed form -90.
  if (reversed) cross3(nb, na, m);
  else cross3(na, nb, m);
  const T phi = T(std::atan2(std::sqrt(dot3(m, m)), dot3(na, nb)));
  // normalise clears an m shorter than 1e-12, so for exactly planar points the dot with c is 0 and
  // the positive value is returned: trans is +pi, not -pi.
  T mu[3] = {m[0], m[1], m[2]};
  normalise(mu, 3);
  return dot3(c, mu) < 0.0 ? -phi : phi;
}

// The result is positive on the side n points to. n need not have unit length, because a copy is
// normalised; a zero n gives 0.
template <class T>
double distPlane(const T* p, const T* q, const T* n) {
  T u[3] = {n[0], n[1], n[2]};
  normalise(u, 3);
  return double(u[0]) * (double(p[0]) - q[0]) + double(u[1]) * (double(p[1]) - q[1]) +
         double(u[2]) * (double(p[2]) - q[2]);
}

template <class T>
T distsq(const T* a, const T* b) {
  const T dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
  return dx * dx + dy * dy + dz * dz;
}

}  // namespace

float V_Mag(const float* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
double V_Magd(const double* v) { return std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]); }
double V_SMag(const float* v) { return dot3(v, v); }
double V_SMagd(const double* v) { return dot3(v, v); }
double V_Dot(const float* a, const float* b) { return dot3(a, b); }
double V_Dotd(const double* a, const double* b) { return dot3(a, b); }
float V_Dist(const float* a, const float* b) { return std::sqrt(distsq(a, b)); }
double V_Distd(const double* a, const double* b) { return std::sqrt(distsq(a, b)); }
float V_Distsq(const float* a, const float* b) { return distsq(a, b); }
double V_Distsqd(const double* a, const double* b) { return distsq(a, b); }
double V_DistPlane(const float* p, const float* q, const float* n) { return distPlane(p, q, n); }
double V_DistPlaned(const double* p, const double* q, const double* n) { return distPlane(p, q, n); }

void V_Add(const float* a, const float* b, float* out) {
  for (int i = 0; i < 3; ++i) out[i] = a[i] + b[i];
}
void V_Addd(const double* a, const double* b, double* out) {
  for (int i = 0; i < 3; ++i) out[i] = a[i] + b[i];
}
void V_Sub(const float* a, const float* b, float* out) {
  for (int i = 0; i < 3; ++i) out[i] = a[i] - b[i];
}
void V_Subd(const double* a, const double* b, double* out) {
  for (int i = 0; i < 3; ++i) out[i] = a[i] - b[i];
}
void V_Mult(float s, const float* v, float* out) {
  for (int i = 0; i < 3; ++i) out[i] = s * v[i];
}
void V_Multd(double s, const double* v, double* out) {
  for (int i = 0; i < 3; ++i) out[i] = s * v[i];
}
void V_Neg(float* v) {
  for (int i = 0; i < 3; ++i) v[i] = -v[i];
}
void V_Negd(double* v) {
  for (int i = 0; i < 3; ++i) v[i] = -v[i];
}
void V_Cross(const float* a, const float* b, float* out) { cross3(a, b, out); }
void V_Crossd(const double* a, const double* b, double* out) { cross3(a, b, out); }

int V_Norm(float* v) { return normalise(v, 3); }
int V_Normd(double* v) { return normalise(v, 3); }
int V_Norm4(float* v) { return normalise(v, 4); }
int V_Norm4d(double* v) { return normalise(v, 4); }
int V_Normt(float* v, float tol) { return normaliseTol(v, tol); }
int V_Normtd(double* v, double tol) { return normaliseTol(v, tol); }
int V_Normal(const float* a, const float* b, float* out) {
  cross3(a, b, out);
  return normalise(out, 3);
}
int V_Normald(const double* a, const double* b, double* out) {
  cross3(a, b, out);
  return normalise(out, 3);
}
int V_Perp(const float* v, float* out) { return perpendicular(v, out); }
int V_Perpd(const double* v, double* out) { return perpendicular(v, out); }

// c is local, so out may be a or b. There is no 1e-12 threshold: perpendicular vectors of length
// 1e-10 still give a unit normal here, while V_Normald clears its result.
void vcrossn(double* out, const double* a, const double* b) {
  double c[3];
  cross3(a, b, c);
  const double len = std::sqrt(dotProduct3(c, c));
  // Parallel or zero vectors have no normal: a zero vector rather than 0/0.
  for (int i = 0; i < 3; ++i) out[i] = len > 0.0 ? c[i] / len : 0.0;
}

double dotProduct3(const double* a, const double* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// A short or NaN vector is left unchanged and reported as -1; the limit is 1e-14, not the 1e-12 of
// V_Normd.
void normaliseIfLong(double* v, int& status) {
  const double len = std::sqrt(dotProduct3(v, v));
  if (len >= 1.0e-14) {
    for (int i = 0; i < 3; ++i) v[i] /= len;
    status = 1;
  } else {
    status = -1;
  }
}

float V_NAngle(const float* a, const float* b) { return nangle(a, b); }
double V_NAngled(const double* a, const double* b) { return nangle(a, b); }
float V_Angle(const float* a, const float* b) { return angle(a, b); }
double V_Angled(const double* a, const double* b) { return angle(a, b); }
float V_Angle3(const float* p, const float* q, const float* r) { return angle3(p, q, r); }
double V_Angle3d(const double* p, const double* q, const double* r) { return angle3(p, q, r); }
double storeAngle3d(const double* p, const double* q, const double* r, double* out) {
  *out = V_Angle3d(p, q, r);
  return *out;
}
// V_Dihedrald gives the opposite sign for the same four points, so exchanging one precision for
// the other also needs a change of sign.
float V_Dihedral(const float* p, const float* q, const float* r, const float* s) {
  return dihedral(p, q, r, s, true);
}
double V_Dihedrald(const double* p, const double* q, const double* r, const double* s) {
  return dihedral(p, q, r, s, false);
}
double storeDihedrald(const double* p, const double* q, const double* r, const double* s, double* out) {
  *out = V_Dihedrald(p, q, r, s);
  return *out;
}

}  // namespace qv::numeric
