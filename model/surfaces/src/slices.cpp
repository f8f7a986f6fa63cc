/*
 * Builds the point grid and frame of a slice, samples a volume at the placed points, turns the
 * values into colour indices, and answers picks and moves. Grid points stay in the slice's own
 * coordinates; a placement matrix, which several slices may share, carries them into the volume.
 * Showing a slice builds the grid, sets its range and then samples, in that order, since sampling
 * needs complete arrays and colours with the range. Moving changes just the matrix, so the values
 * must be resampled afterwards.
 */
#include "qv/surfaces/slices.h"

#include <algorithm>
#include <cmath>
#include <locale>
#include <sstream>

#include "qv/surfaces/isobuild.h"

namespace qv::surfaces {
namespace {

constexpr float kPi = 3.14159265358979f;

void push3(std::vector<float>& v, float x, float y, float z) { v.insert(v.end(), {x, y, z}); }

// Points start without a value and with colour index 256, the index colourSlice uses for no value.
// Frame arrays are emptied but only reserved, as the strips are appended one vertex at a time.
void allocate(SliceGrid& s, size_t frameVertices) {
  const size_t n = size_t(s.pointCount());
  for (auto* a : {&s.points, &s.lowerPoints, &s.upperPoints, &s.normals}) a->assign(3 * n, 0.0f);
  s.values.assign(n, noValue());
  s.colourIndex.assign(n, 256);
  s.frameVertices.clear();
  s.frameNormals.clear();
  s.frameStrips.clear();
  s.frameVertices.reserve(3 * frameVertices);
  s.frameNormals.reserve(3 * frameVertices);
}

void setPoint(SliceGrid& s, size_t i, const float p[3], const float lower[3], const float upper[3], const float n[3]) {
  for (int a = 0; a < 3; ++a) {
    s.points[3 * i + a] = p[a];
    s.lowerPoints[3 * i + a] = lower[a];
    s.upperPoints[3 * i + a] = upper[a];
    s.normals[3 * i + a] = n[a];
  }
}

// A frame strip of corner pairs; each vertex (u, v) in the layer at height z.
void planeStrip(SliceGrid& s, std::initializer_list<std::pair<float, float>> uv, const std::vector<float>& zs,
                float nx, float ny, float nz) {
  // The heights are used in turn: one height keeps the strip flat, while two make its vertices
  // alternate between the layers and form a side wall.
  size_t k = 0;
  for (auto [u, v] : uv) {
    push3(s.frameVertices, u, v, zs[k++ % zs.size()]);
    push3(s.frameNormals, nx, ny, nz);
  }
  s.frameStrips.push_back(int32_t(uv.size()));
}

// A ring about one axis: faces at +-0.02 along it, inner (0.98) and outer (1.02) rims; rows steps
// of two vertices at the angles 0, -d, -2d, ...; axis picks the ring's plane (u, v, along).
void ring(SliceGrid& s, int axis, float offset) {
  // 59 steps make a full turn, so with 60 rows the last row falls on the first and closes the
  // ring.
  const float d = float(2.0 * M_PI / 59.0);
  // The pair follows the axis in cyclic order, (x, y) for z, (z, x) for y and (y, z) for x, so all
  // three rings turn the same way about their axes.
  const int u = axis == 2 ? 0 : axis == 1 ? 2 : 1, v = axis == 2 ? 1 : axis == 1 ? 0 : 2;
  auto put = [&](float radius, float phi, float along, const float n[3]) {
    float p[3];
    p[u] = radius * std::cos(phi), p[v] = radius * std::sin(phi), p[axis] = along + offset;
    push3(s.frameVertices, p[0], p[1], p[2]);
    push3(s.frameNormals, n[0], n[1], n[2]);
  };
  for (int strip = 0; strip < 4; ++strip) {
    for (int r = 0; r < s.rows; ++r) {
      const float phi = -float(r) * d;
      float radial[3] = {0, 0, 0}, n[3] = {0, 0, 0};
      radial[u] = std::cos(phi), radial[v] = std::sin(phi);
      switch (strip) {
        case 0:  // face toward +axis
          n[axis] = 1;
          put(0.98f, phi, 0.02f, n), put(1.02f, phi, 0.02f, n);
          break;
        case 1:  // face toward -axis
          // Here the outer radius comes first, the reverse of the face above, so the strip's
          // winding flips along with its normal.
          n[axis] = -1;
          put(1.02f, phi, -0.02f, n), put(0.98f, phi, -0.02f, n);
          break;
        case 2:  // inner rim, toward the centre
          for (int a = 0; a < 3; ++a) n[a] = -radial[a];
          put(0.98f, phi, -0.02f, n), put(0.98f, phi, 0.02f, n);
          break;
        default:  // outer rim
          for (int a = 0; a < 3; ++a) n[a] = radial[a];
          put(1.02f, phi, 0.02f, n), put(1.02f, phi, -0.02f, n);
          break;
      }
    }
    s.frameStrips.push_back(2 * s.rows);
  }
}

using Mat = float[16];

// Matrices are stored by columns, with the translation in elements 12 to 14. The product is built
// in a local array because callers pass the same matrix as input and output.
void multiply(const float a[16], const float b[16], float out[16]) {
  float r[16];
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float sum = 0;
      for (int k = 0; k < 4; ++k) sum += a[k * 4 + row] * b[c * 4 + k];
      r[c * 4 + row] = sum;
    }
  std::copy(r, r + 16, out);
}

void identity(float m[16]) {
  std::fill(m, m + 16, 0.0f);
  m[0] = m[5] = m[10] = m[15] = 1;
}

// Multiplies on the right, so the new step acts on a point before the steps already in m. The same
// holds for scale.
void translate(float m[16], float x, float y, float z) {
  Mat t;
  identity(t);
  t[12] = x, t[13] = y, t[14] = z;
  multiply(m, t, m);
}

void scale(float m[16], float x, float y, float z) {
  Mat t;
  identity(t);
  t[0] = x, t[5] = y, t[10] = z;
  multiply(m, t, m);
}

// Read from the last call up, a point is moved by minus the centre, rotated, scaled, then
// translated. fromView undoes these steps and has to change together with this.
void viewMatrix(const SliceView& v, float m[16]) {
  identity(m);
  translate(m, v.translation[0], v.translation[1], v.translation[2]);
  scale(m, v.scale, v.scale, v.scale);
  multiply(m, v.rotation, m);
  translate(m, -float(v.centre[0]), -float(v.centre[1]), -float(v.centre[2]));
}

// translate(centre) transpose(rotation) scale(1/scale) translate(-translation) n.
void fromView(const SliceView& v, const float n[16], float placement[16]) {
  Mat m, rt;
  identity(m);
  translate(m, float(v.centre[0]), float(v.centre[1]), float(v.centre[2]));
  // The transpose undoes the rotation only if the view's rotation is orthonormal; the scale must
  // not be zero, as it is divided by below.
  for (int c = 0; c < 4; ++c)
    for (int r = 0; r < 4; ++r) rt[c * 4 + r] = v.rotation[r * 4 + c];
  multiply(m, rt, m);
  scale(m, 1 / v.scale, 1 / v.scale, 1 / v.scale);
  translate(m, -v.translation[0], -v.translation[1], -v.translation[2]);
  multiply(m, n, placement);
}

// M = V P without its translation T and its size s.
void inView(const float placement[16], const SliceView& view, float m[16], float t[3], float& s) {
  Mat v;
  viewMatrix(view, v);
  multiply(v, placement, m);
  // The length of the first row equals the size if the product scales evenly. A view scale of 2
  // and a placement scale of 3 give 6.
  s = std::sqrt(m[0] * m[0] + m[4] * m[4] + m[8] * m[8]);
  for (int a = 0; a < 3; ++a) t[a] = m[12 + a], m[12 + a] = 0;
  // What is left is a pure rotation, provided the size is not zero.
  for (int i = 0; i < 12; ++i) m[i] /= s;
}

}  // namespace

// False for a grid never built or already released, whose arrays are empty. Sampling and picking
// index the arrays without further checks and rely on this.
bool SliceGrid::complete() const {
  const size_t n = size_t(pointCount());
  return n > 0 && points.size() == 3 * n && lowerPoints.size() == 3 * n && upperPoints.size() == 3 * n &&
         normals.size() == 3 * n && values.size() == n && colourIndex.size() == n;
}

void buildPlaneGrid(SliceGrid& s) {
  // Each layer's ten strips hold 10 + 16 + 10 + 16 = 52 vertices.
  allocate(s, size_t(52) * size_t(std::max(s.layers, 0)));
  const float step = 2.0f / 59.0f;
  for (int32_t l = 0; l < s.layers; ++l) {
    // Layers are centred on zero: three with a spacing of 0.5 lie at -0.5, 0 and 0.5.
    const float z = s.layers == 1 ? 0.0f : -float(s.layers - 1) / 2.0f * s.layerSpacing + float(l) * s.layerSpacing;
    const float up = z + 0.02f, down = z - 0.02f;
    const float a = 1.04f, b = 1.0f;
    // The first corner pair is repeated at the end to close the border. Its inner edge is at 1.0,
    // where the grid ends, and its outer edge at 1.04.
    planeStrip(s, {{-a, -a}, {-b, -b}, {-a, a}, {-b, b}, {a, a}, {b, b}, {a, -a}, {b, -b}, {-a, -a}, {-b, -b}}, {up}, 0, 0, 1);
    planeStrip(s, {{-b, -b}, {-b, -b}, {-b, b}, {-b, b}}, {up, down}, 1, 0, 0);
    planeStrip(s, {{-b, b}, {-b, b}, {b, b}, {b, b}}, {up, down}, 0, -1, 0);
    planeStrip(s, {{b, b}, {b, b}, {b, -b}, {b, -b}}, {up, down}, -1, 0, 0);
    planeStrip(s, {{b, -b}, {b, -b}, {-b, -b}, {-b, -b}}, {up, down}, 0, 1, 0);
    planeStrip(s, {{-a, -a}, {-b, -b}, {a, -a}, {b, -b}, {a, a}, {b, b}, {-a, a}, {-b, b}, {-a, -a}, {-b, -b}}, {down}, 0, 0, -1);
    planeStrip(s, {{-a, -a}, {-a, -a}, {-a, a}, {-a, a}}, {down, up}, -1, 0, 0);
    planeStrip(s, {{-a, a}, {-a, a}, {a, a}, {a, a}}, {down, up}, 0, 1, 0);
    planeStrip(s, {{a, a}, {a, a}, {a, -a}, {a, -a}}, {down, up}, 1, 0, 0);
    planeStrip(s, {{a, -a}, {a, -a}, {-a, -a}, {-a, -a}}, {down, up}, 0, -1, 0);
    for (int32_t r = 0; r < s.rows; ++r)
      for (int32_t c = 0; c < s.columns; ++c) {
        const float x = -1.0f + float(c) * step, y = -1.0f + float(r) * step;
        const float p[3] = {x, y, z}, lo[3] = {x, y, z - 0.005f}, hi[3] = {x, y, z + 0.005f}, n[3] = {0, 0, 1};
        setPoint(s, (size_t(l) * s.rows + r) * s.columns + c, p, lo, hi, n);
      }
  }
  // A zero closes the list of strip lengths; the sphere and cylinder builders end theirs the same
  // way, so it has to stay last.
  s.frameStrips.push_back(0);
}

void buildSphereGrid(SliceGrid& s) {
  allocate(s, size_t(12) * 2 * size_t(std::max(s.rows, 0)));
  const float d = float(2.0 * M_PI / 59.0), dt = float(M_PI / 59.0);
  for (int32_t r = 0; r < s.rows; ++r)
    for (int32_t c = 0; c < s.columns; ++c) {
      // Rows go round the axis and columns run from pole to pole: column 0 is at z = -1 and column
      // 59 at z = 1. On a unit sphere the point also serves as its normal.
      const float phi = -float(r) * d, theta = -kPi / 2 + float(c) * dt;
      const float p[3] = {std::cos(phi) * std::cos(theta), std::sin(phi) * std::cos(theta), std::sin(theta)};
      const float lo[3] = {0.995f * p[0], 0.995f * p[1], 0.995f * p[2]};
      const float hi[3] = {1.005f * p[0], 1.005f * p[1], 1.005f * p[2]};
      for (int32_t l = 0; l < s.layers; ++l) setPoint(s, (size_t(l) * s.rows + r) * s.columns + c, p, lo, hi, p);
    }
  for (int axis : {2, 1, 0}) ring(s, axis, 0.0f);
  s.frameStrips.push_back(0);
}

void buildCylinderGrid(SliceGrid& s) {
  allocate(s, size_t(8) * 2 * size_t(std::max(s.rows, 0)));
  // The layer spacing acts as half the height here, so 60 columns run from -h to h, where the two
  // rings sit.
  const float d = float(2.0 * M_PI / 59.0), h = s.layerSpacing, dz = 2 * h / 59.0f;
  for (int32_t r = 0; r < s.rows; ++r)
    for (int32_t c = 0; c < s.columns; ++c) {
      const float phi = -float(r) * d, z = -h + float(c) * dz, cs = std::cos(phi), sn = std::sin(phi);
      const float p[3] = {cs, sn, z}, n[3] = {cs, sn, 0};
      const float lo[3] = {0.995f * cs, 0.995f * sn, z}, hi[3] = {1.005f * cs, 1.005f * sn, z};
      for (int32_t l = 0; l < s.layers; ++l) setPoint(s, (size_t(l) * s.rows + r) * s.columns + c, p, lo, hi, n);
    }
  ring(s, 2, h);
  ring(s, 2, -h);
  s.frameStrips.push_back(0);
}

void buildSliceGrid(SliceGrid& s) {
  if (s.shape == kSliceSphere)
    buildSphereGrid(s);
  else if (s.shape == kSliceCylinder)
    buildCylinderGrid(s);
  else
    buildPlaneGrid(s);
}

void sampleSlice(SliceGrid& s, const Volume* volume) {
  // Without volume values or a complete grid, values and colours stay as they were. The placement
  // is not checked and must be set.
  if (!volume || volume->values.empty() || !s.complete()) return;
  const float* m = s.placement->matrix;
  const size_t n = size_t(s.pointCount());
  for (size_t i = 0; i < n; ++i) {
    const float* p = &s.points[3 * i];
    const float at[3] = {m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12], m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13],
                         m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14]};
    s.values[i] = trilinearValue(*volume, at);
  }
  colourSlice(s);
}

void colourSlice(SliceGrid& s) {
  const float lo = s.rangeLow, hi = s.rangeHigh, w = std::fabs(hi - lo);
  s.colourIndex.resize(s.values.size());
  for (size_t i = 0; i < s.values.size(); ++i) {
    const float v = s.values[i];
    // Tested first because the width is zero here and would be divided by; points without a value
    // get the middle index as well.
    if (lo == hi) {
      s.colourIndex[i] = 128;
    } else if (isNoValue(v)) {
      s.colourIndex[i] = 256;
    } else {
      // A low limit above the high one reverses the colours. From 0 to 10, the value 5 gives
      // 127.75 and index 127; from 10 to 0, the value 2 gives 204.4 and index 204.
      const float f = (lo < hi ? v - lo : lo - v) * 255.5f / w;
      s.colourIndex[i] = f <= 0 ? 0 : f >= 255 ? 255 : int32_t(f);
    }
  }
}

bool showSlice(Entity& e) {
  if (e.kind != kSlice || e.hosts.empty() || !e.hosts[0].slice) return false;
  Slice& sl = *e.hosts[0].slice;
  Volume* v = sl.volume;
  if (!v && e.hosts.size() > 1) v = e.hosts[1].volume;
  // Refuses before anything is changed, so a false result leaves the entity as it was. The use
  // count is only tested here, not raised, while releaseSlice lowers it.
  if (!v || v->useCount == 0 || v->values.empty()) return false;
  sl.volume = v;
  buildSliceGrid(sl.grid);
  // The entity's own range comes before the volume's extremes. It must be set ahead of
  // sampleSlice, which colours with it.
  if (auto r = rangeItem(e)) sl.grid.rangeLow = r->first, sl.grid.rangeHigh = r->second;
  else sl.grid.rangeLow = v->minValue, sl.grid.rangeHigh = v->maxValue;
  sampleSlice(sl.grid, v);
  e.mapState = 1;
  e.displayState = 1;
  return true;
}

// Empties the arrays but keeps placement, legend and range, so the slice can be shown again where
// it was.
void releaseSlice(Slice& sl) {
  SliceGrid& g = sl.grid;
  for (auto* a : {&g.points, &g.lowerPoints, &g.upperPoints, &g.normals, &g.values, &g.frameVertices, &g.frameNormals})
    *a = {};
  g.colourIndex = {};
  g.frameStrips = {};
  if (Volume* v = sl.volume) {
    // Other users keep the volume loaded; the last one hands it to releaseVolume instead of
    // lowering the count here.
    if (v->useCount > 1) --v->useCount;
    else if (v->useCount == 1) releaseVolume(*v);
  }
  sl.volume = nullptr;
}

void resampleSlice(Slice& sl) { sampleSlice(sl.grid, sl.volume); }

// Both slices then point at one matrix, so moving either moves both, until ownPlacement gives one
// a copy.
void sharePlacement(Slice& slice, const Slice& leader) {
  if (&slice == &leader || slice.grid.placement == leader.grid.placement || !leader.grid.placement) return;
  slice.grid.placement = leader.grid.placement;
}

void ownPlacement(Slice& slice) {
  const SliceGrid& g = slice.grid;
  if (g.placement && g.placement.use_count() == 1) return;
  // A copy of where the shared placement is now, so the slice stays where it was.
  auto own =
      g.placement ? std::make_shared<SlicePlacement>(*g.placement) : std::make_shared<SlicePlacement>();
  slice.grid.placement = std::move(own);
}

bool placementShared(const Slice& slice) {
  return slice.grid.placement && slice.grid.placement.use_count() > 1;
}

Entity* sliceOwner(const SurfaceSet& set, const Slice* slice) {
  for (const auto& e : set.entities)
    if (e->kind == kSlice && !e->hosts.empty() && e->hosts[0].slice == slice) return e.get();
  return nullptr;
}

std::string evaluationText(float value) {
  if (isNoValue(value)) return " ";
  // Four decimals with a point whatever the process's locale.
  std::ostringstream out;
  out.imbue(std::locale::classic());
  out.setf(std::ios::fixed);
  out.precision(4);
  out << value;
  return out.str();
}

float triangleValue(const float p[3], const float a[3], const float b[3], const float c[3], float va, float vb,
                    float vc) {
  float e1[3], e2[3], d[3];
  for (int k = 0; k < 3; ++k) e1[k] = b[k] - a[k], e2[k] = c[k] - a[k], d[k] = p[k] - a[k];
  static constexpr int kPlanes[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (const auto& plane : kPlanes) {
    const int u = plane[0], v = plane[1];
    // Twice the triangle's area as seen in this plane. Near zero the triangle is seen edge-on, and
    // the next plane is tried; if all three fail, the corner average is returned.
    const float det = e1[u] * e2[v] - e2[u] * e1[v];
    if (!(std::fabs(det) > 1e-5f)) continue;
    const float s = (d[u] * e2[v] - e2[u] * d[v]) / det, t = (e1[u] * d[v] - d[u] * e1[v]) / det;
    const float value = va + s * (vb - va) + t * (vc - va);
    // Clamping keeps a point slightly outside the triangle within the corner values. For corners
    // 0, 4 and 8 with s = t = 0.25 the value is 0 + 1 + 2 = 3.
    return std::clamp(value, std::min({va, vb, vc}), std::max({va, vb, vc}));
  }
  return (va + vb + vc) / 3.0f;
}

bool evaluatePickedSlice(const SliceGrid& s, int64_t e, const float nearPoint[3], const float farPoint[3],
                         float point[3], float normalPoint[3], float& value) {
  if (e < 0 || !s.complete()) return false;
  // Two triangles belong to each grid point q, the even number using two points of the next row.
  // With 60 columns, 120 gives points 120, 60 and 121, and 121 gives 60, 61 and 121.
  const int64_t q = e / 2, k = s.columns, n = s.pointCount();
  if (q + k + 1 >= n) return false;
  const int64_t idx[3] = {e % 2 ? q : q + k, e % 2 ? q + 1 : q, q + k + 1};
  const float* p[3] = {&s.points[3 * idx[0]], &s.points[3 * idx[1]], &s.points[3 * idx[2]]};
  float e1[3], e2[3], nrm[3];
  for (int a = 0; a < 3; ++a) e1[a] = p[1][a] - p[0][a], e2[a] = p[2][a] - p[0][a];
  nrm[0] = e1[1] * e2[2] - e1[2] * e2[1], nrm[1] = e1[2] * e2[0] - e1[0] * e2[2], nrm[2] = e1[0] * e2[1] - e1[1] * e2[0];
  if (normaliseVector(nrm) == 0) return false;
  auto dot = [](const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
  // Near and far point must be in the grid's own coordinates, as the placement is not applied
  // here. Equal distances mean the line runs parallel to the triangle and never meets its plane.
  const float den = dot(farPoint, nrm) - dot(nearPoint, nrm);
  if (den == 0) return false;
  const float t = (dot(p[0], nrm) - dot(nearPoint, nrm)) / den;
  float toNear[3];
  for (int a = 0; a < 3; ++a) point[a] = t * farPoint[a] + (1 - t) * nearPoint[a], toNear[a] = nearPoint[a] - point[a];
  // Turns the normal toward the near point, so normalPoint lies one unit from the hit on the
  // viewer's side.
  const float side = dot(toNear, nrm) >= 0 ? 1.0f : -1.0f;
  for (int a = 0; a < 3; ++a) normalPoint[a] = point[a] + side * nrm[a];
  value = triangleValue(point, p[0], p[1], p[2], s.values[idx[0]], s.values[idx[1]], s.values[idx[2]]);
  return true;
}

// Takes the placement apart in view space and puts the new rotation between its size and its old
// rotation. The slice thus turns about its own origin along the view's axes, without shifting or
// growing.
void sliceRotate(const float rotation[16], float placement[16], const SliceView& view) {
  Mat m, n;
  float t[3], s;
  inView(placement, view, m, t, s);
  identity(n);
  translate(n, t[0], t[1], t[2]);
  scale(n, s, s, s);
  multiply(n, rotation, n);
  multiply(n, m, n);
  fromView(view, n, placement);
}

void sliceTrans(char axis, float amount, float placement[16], const SliceView& view) {
  Mat m, n;
  float t[3], s;
  inView(placement, view, m, t, s);
  identity(n);
  translate(n, t[0], t[1], t[2]);
  // Shifted before the size is applied, so the amount is in view units and does not depend on how
  // large the slice is.
  if (axis == 'x') translate(n, amount, 0, 0);
  if (axis == 'y') translate(n, 0, amount, 0);
  scale(n, s, s, s);
  // For z the amount is a factor on the size, not a distance: 1 changes nothing and 2 doubles it.
  // It must not be 0, since the next inView divides by the size.
  if (axis == 'z') scale(n, amount, amount, amount);
  multiply(n, m, n);
  fromView(view, n, placement);
}

}  // namespace qv::surfaces
