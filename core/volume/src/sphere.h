// One atom sphere cut by the radical planes of its neighbours: exposed area and owned volume.
#pragma once

#include <utility>
#include <vector>

namespace qv::volume {

struct Vec3 {
  double x = 0, y = 0, z = 0;
};
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(double s, Vec3 a) { return {s * a.x, s * a.y, s * a.z}; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec3 crossProduct(Vec3 a, Vec3 b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// A neighbour's cut, relative to the sphere centre: the cap x.n > h is removed (n unit, towards the
// neighbour; h the signed distance of the radical plane, |h| < r).
struct SpherePlane {
  Vec3 n;
  double h = 0;
  int partner = 0;
  int active = 1;  // 1 in use, -1 dropped for this sphere (a duplicate of an earlier plane)
};

struct SphereResult {
  double areaFraction = 0;    // exposed share of 4 pi r^2
  double volumeFraction = 0;  // owned share of 4/3 pi r^3
  bool failed = false;
};

// A plane cutting a circle's disc, in the circle's plane coordinates: kept where a s + b t <= c.
struct Cut {
  double a = 0, b = 0, c = 0;
};

// An exposed arc, walked with the exposed side on its left.
struct Arc {
  Vec3 pole, from, to;  // unit vectors
  double theta = 0;     // angle swept about the pole
  double sector = 0;    // solid angle per radian of the cap sector
  bool full = false;    // the whole circle
};

// Per-thread scratch of the sphere pass; grows, never overflows. Not reentrant.
struct SphereScratch {
  std::vector<double> intervals;  // forbidden angle intervals of one circle, as pairs
  std::vector<double> allowed;    // exposed arcs of one circle, as pairs
  std::vector<std::pair<double, double>> sorted;
  std::vector<double> polygon, clipped;  // face polygon of one circle, as (s, t) pairs
  std::vector<Cut> cuts;                 // planes cutting one circle
  std::vector<Arc> arcs;                 // exposed arcs of the sphere
  std::vector<Vec3> points;              // poles and arc ends, for the reference point
};
SphereScratch& sphereScratch();

// Area and volume shares of a sphere of radius r with the given planes (mutated: duplicates are
// marked dropped). An empty list is the isolated sphere.
SphereResult sphereShares(double r, std::vector<SpherePlane>& planes);

}  // namespace qv::volume
