// Forward-mode derivatives of small geometric quantities (a cosine, a triple product) with
// respect to the coordinates of the atoms of one term row. The terms take their first
// derivatives from Jet1 and their exact second derivatives from Jet2, then apply the chain rule
// (with the guards of each form) themselves.
#pragma once

#include <cmath>

namespace qv::energy::detail {

template <int N>
struct Jet1 {
  double v = 0;
  double g[N] = {};
  static Jet1 constant(double c) { Jet1 r; r.v = c; return r; }
  static Jet1 variable(double c, int k) { Jet1 r; r.v = c; r.g[k] = 1; return r; }
};

template <int N>
struct Jet2 {
  double v = 0;
  double g[N] = {};
  double h[N][N] = {};
  static Jet2 constant(double c) { Jet2 r; r.v = c; return r; }
  static Jet2 variable(double c, int k) { Jet2 r; r.v = c; r.g[k] = 1; return r; }
};

template <int N>
inline Jet1<N> operator+(const Jet1<N>& a, const Jet1<N>& b) {
  Jet1<N> r; r.v = a.v + b.v;
  for (int i = 0; i < N; ++i) r.g[i] = a.g[i] + b.g[i];
  return r;
}
template <int N>
inline Jet1<N> operator-(const Jet1<N>& a, const Jet1<N>& b) {
  Jet1<N> r; r.v = a.v - b.v;
  for (int i = 0; i < N; ++i) r.g[i] = a.g[i] - b.g[i];
  return r;
}
template <int N>
inline Jet1<N> operator*(const Jet1<N>& a, const Jet1<N>& b) {
  Jet1<N> r; r.v = a.v * b.v;
  for (int i = 0; i < N; ++i) r.g[i] = a.g[i] * b.v + a.v * b.g[i];
  return r;
}
template <int N>
inline Jet1<N> operator*(double s, const Jet1<N>& a) {
  Jet1<N> r; r.v = s * a.v;
  for (int i = 0; i < N; ++i) r.g[i] = s * a.g[i];
  return r;
}
// f(a) given f, f' at a.v.
template <int N>
inline Jet1<N> chain(const Jet1<N>& a, double f, double f1, double /*f2*/) {
  Jet1<N> r; r.v = f;
  for (int i = 0; i < N; ++i) r.g[i] = f1 * a.g[i];
  return r;
}

template <int N>
inline Jet2<N> operator+(const Jet2<N>& a, const Jet2<N>& b) {
  Jet2<N> r; r.v = a.v + b.v;
  for (int i = 0; i < N; ++i) {
    r.g[i] = a.g[i] + b.g[i];
    for (int j = 0; j < N; ++j) r.h[i][j] = a.h[i][j] + b.h[i][j];
  }
  return r;
}
template <int N>
inline Jet2<N> operator-(const Jet2<N>& a, const Jet2<N>& b) {
  Jet2<N> r; r.v = a.v - b.v;
  for (int i = 0; i < N; ++i) {
    r.g[i] = a.g[i] - b.g[i];
    for (int j = 0; j < N; ++j) r.h[i][j] = a.h[i][j] - b.h[i][j];
  }
  return r;
}
template <int N>
inline Jet2<N> operator*(const Jet2<N>& a, const Jet2<N>& b) {
  Jet2<N> r; r.v = a.v * b.v;
  for (int i = 0; i < N; ++i) {
    r.g[i] = a.g[i] * b.v + a.v * b.g[i];
    for (int j = 0; j < N; ++j)
      r.h[i][j] = a.h[i][j] * b.v + a.v * b.h[i][j] + a.g[i] * b.g[j] + a.g[j] * b.g[i];
  }
  return r;
}
template <int N>
inline Jet2<N> operator*(double s, const Jet2<N>& a) {
  Jet2<N> r; r.v = s * a.v;
  for (int i = 0; i < N; ++i) {
    r.g[i] = s * a.g[i];
    for (int j = 0; j < N; ++j) r.h[i][j] = s * a.h[i][j];
  }
  return r;
}
template <int N>
inline Jet2<N> chain(const Jet2<N>& a, double f, double f1, double f2) {
  Jet2<N> r; r.v = f;
  for (int i = 0; i < N; ++i) {
    r.g[i] = f1 * a.g[i];
    for (int j = 0; j < N; ++j) r.h[i][j] = f1 * a.h[i][j] + f2 * a.g[i] * a.g[j];
  }
  return r;
}

template <class J>
inline J jsqrt(const J& a) {
  const double s = std::sqrt(a.v);
  return chain(a, s, 0.5 / s, -0.25 / (s * a.v));
}
template <class J>
inline J jinv(const J& a) {
  const double u = 1.0 / a.v;
  return chain(a, u, -u * u, 2 * u * u * u);
}

template <class J>
struct JVec {
  J x, y, z;
};
template <class J>
inline JVec<J> operator-(const JVec<J>& a, const JVec<J>& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
template <class J>
inline J dot(const JVec<J>& a, const JVec<J>& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
template <class J>
inline JVec<J> cross(const JVec<J>& a, const JVec<J>& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Atom slot a of a row (0-based) as three independent variables 3a, 3a+1, 3a+2.
template <class J>
inline JVec<J> atomVars(const double* xyz, int a) {
  return {J::variable(xyz[0], 3 * a), J::variable(xyz[1], 3 * a + 1), J::variable(xyz[2], 3 * a + 2)};
}

}  // namespace qv::energy::detail
