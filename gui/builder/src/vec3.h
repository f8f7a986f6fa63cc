// The small 3-vector the builder's geometry steps (measuring, setting, replacing, terminating)
// work in.
#pragma once

#include <cmath>

namespace qv::builder::vec3 {

struct V {
  double x = 0, y = 0, z = 0;
};
inline V operator+(V a, V b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline V operator-(V a, V b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline V operator*(double k, V a) { return {k * a.x, k * a.y, k * a.z}; }
inline V cross(V a, V b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double dot(V a, V b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double len(V a) { return std::sqrt(dot(a, a)); }
// The unit vector along a; the zero vector for a zero a.
inline V normalised(V a) {
  const double n = len(a);
  return n > 0 ? (1.0 / n) * a : V{};
}
// Rotation of x about the unit axis k by t radians.
inline V turn(V x, V k, double t) {
  return std::cos(t) * x + std::sin(t) * cross(k, x) + (dot(k, x) * (1 - std::cos(t))) * k;
}

}  // namespace qv::builder::vec3
