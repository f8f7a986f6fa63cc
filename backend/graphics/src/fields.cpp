/*
 * Computes on regular grids and on the points of surfaces: normals from grid gradients, values
 * interpolated from a stored grid, and two measures of similarity between grids. Values are laid
 * out with x running fastest, so a point sits at i + nx * (j + ny * k) throughout. Missing data is
 * carried as a non-finite float, which gradients and normals step around where they can. Normals
 * and interpolation share the same scheme, weighting the corners of the enclosing cell by inverse
 * squared distance.
 */
#include "qv/graphics/fields.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "text_util.h"

namespace qv::graphics {

// The bit pattern is a quiet NaN: all exponent bits are set and the fraction is not zero. Copying
// the bytes avoids the aliasing problems of a pointer cast.
float noValue() {
  const uint32_t bits = 0x7FF00000u;
  float f;
  std::memcpy(&f, &bits, 4);
  return f;
}

// True for infinities as well as NaN, of either sign, since only the exponent bits are compared.
bool isNonFinite(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, 4);
  return (bits & 0x7F800000u) == 0x7F800000u;
}

namespace {

std::vector<float> axis(float lo, float step, int n) {
  std::vector<float> a(size_t(std::max(n, 0)));
  float c = lo;
  for (int i = 0; i < n; ++i) {
    a[size_t(i)] = c;
    // Coordinates come from repeated addition, so rounding accumulates and the last plane may
    // differ slightly from the grid's stored maximum. That is why a point inside the stored box
    // can still fall outside every cell.
    c += step;
  }
  return a;
}

// Cell index m (1..n-1) bracketing c: the first such m (below = true) or the last; 0 when none.
int cellOf(const std::vector<float>& a, float c, bool first) {
  int found = 0;
  for (size_t m = 1; m < a.size(); ++m) {
    if (a[m - 1] <= c && c <= a[m]) {
      found = int(m);
      if (first) break;
    }
  }
  return found;
}

// Nearest cell when none brackets the point (rounded axes, or a point just past the last plane).
int nearestCell(const std::vector<float>& a, float c) {
  if (a.size() < 2) return 0;
  if (c <= a.front()) return 1;
  return int(a.size()) - 1;
}

// Refines the library result with one Newton step. For x = 4 and r = 0.5 the bracket is 1 - 3 =
// -2, the factor becomes 1 and r stays at 0.5. x must be positive.
float reciprocalSqrt(float x) {
  float r = 1.0f / std::sqrt(x);
  r = r * (x * r * r - 3.0f) * -0.5f;
  return r;
}

}  // namespace

// Works in two passes: a gradient at each grid point, then for each surface point a weighted mean
// of the gradients at its cell corners, scaled to unit length. It needs the request's result grid
// and returns 3 without one. Points that get no direction receive NaN normals and do not make the
// call fail.
int estimateNormals(const GraphRequest& request, GraphObject& s) {
  const GraphObject* g = request.result;
  if (!g || g->form != kRegularGrid || g->nx < 1 || g->ny < 1 || g->nz < 1) return 3;
  const int nx = g->nx, ny = g->ny, nz = g->nz;
  const size_t count = size_t(nx) * size_t(ny) * size_t(nz);
  if (g->values.size() < count) return 3;
  std::vector<float> gx(count), gy(count), gz(count);
  const float nan = noValue();
  const float* v = g->values.data();
  // Uses a central difference, or a one-sided one at the grid edge or beside a missing value. For
  // values 1, 4, 9 at step 0.5 the middle gives 0.5 * 8 / 0.5 = 8 and the first gives 3 / 0.5 = 6.
  // With both neighbours missing the result is NaN, so an axis with a single plane yields no
  // gradients at all.
  auto diff = [&](size_t p, int index, int n, size_t stride, float step) -> float {
    const float right = index + 1 < n ? v[p + stride] : nan;
    const float left = index > 0 ? v[p - stride] : nan;
    if (isNonFinite(right)) return static_cast<float>((double(v[p]) - double(left)) / double(step));
    if (isNonFinite(left)) return static_cast<float>((double(right) - double(v[p])) / double(step));
    return static_cast<float>(0.5 * (double(right) - double(left)) / double(step));
  };
  size_t p = 0;
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i, ++p) {
        if (isNonFinite(v[p])) {
          gx[p] = gy[p] = gz[p] = nan;
          continue;
        }
        gx[p] = diff(p, i, nx, 1, g->xStep);
        gy[p] = diff(p, j, ny, size_t(nx), g->yStep);
        gz[p] = diff(p, k, nz, size_t(nx) * size_t(ny), g->zStep);
      }
  const auto ax = axis(g->xMin, g->xStep, nx), ay = axis(g->yMin, g->yStep, ny), az = axis(g->zMin, g->zStep, nz);
  const size_t n = size_t(std::max(s.pointCount, 0));
  s.normalX.resize(std::max(s.normalX.size(), n));
  s.normalY.resize(std::max(s.normalY.size(), n));
  s.normalZ.resize(std::max(s.normalZ.size(), n));
  for (size_t q = 0; q < n; ++q) {
    const float x = s.x[q], y = s.y[q], z = s.z[q];
    if (isNonFinite(x) || isNonFinite(y) || isNonFinite(z)) {
      s.normalX[q] = s.normalY[q] = s.normalZ[q] = nan;
      continue;
    }
    const int mi = cellOf(ax, x, true), mj = cellOf(ay, y, true), mk = cellOf(az, z, true);
    struct Corner {
      float d2, gx, gy, gz;
    };
    Corner corners[8];
    int used = 0;
    float h = 100000.0f;
    for (int ck = mk - 1; ck <= mk; ++ck) {
      // cellOf returns 0 when no cell brackets the coordinate, which makes the lower corner -1.
      // Skipping it here and in the two inner loops keeps the array index within the grid.
      if (ck < 0) continue;
      for (int cj = mj - 1; cj <= mj; ++cj) {
        if (cj < 0) continue;
        for (int ci = mi - 1; ci <= mi; ++ci) {
          if (ci < 0) continue;
          const size_t c = size_t(ci) + size_t(nx) * (size_t(cj) + size_t(ny) * size_t(ck));
          // A corner without a value, or without a gradient (both neighbours missing on an axis),
          // carries no direction.
          if (isNonFinite(v[c]) || isNonFinite(gx[c]) || isNonFinite(gy[c]) || isNonFinite(gz[c])) continue;
          const float dx = x - ax[size_t(ci)], dy = y - ay[size_t(cj)], dz = z - az[size_t(ck)];
          float d2 = dx * dx + dy * dy + dz * dz;
          // The floor keeps the division below finite when the point coincides with a corner.
          if (double(d2) <= 2e-8) d2 = 2e-8f;
          corners[used++] = {d2, gx[c], gy[c], gz[c]};
          h = std::min(h, d2);
        }
      }
    }
    if (used == 0) {
      s.normalX[q] = s.normalY[q] = s.normalZ[q] = nan;
      continue;
    }
    float sx = 0, sy = 0, sz = 0, sw = 0;
    for (int c = 0; c < used; ++c) {
      // Dividing into the smallest squared distance gives the nearest corner the weight 1 and the
      // others less. Squared distances 1 and 4 give weights 1 and 0.25, and the sum 1.25
      // normalises them.
      const float w = h / corners[c].d2;
      sx += w * corners[c].gx;
      sy += w * corners[c].gy;
      sz += w * corners[c].gz;
      sw += w;
    }
    const float inv = 1.0f / sw;
    sx *= inv;
    sy *= inv;
    sz *= inv;
    const float len2 = sx * sx + sy * sy + sz * sz;
    float r = len2 > 0 ? reciprocalSqrt(len2) : nan;
    // At a negative level the normal is turned against the gradient. runRequest counts on this
    // when it decides whether to flip a surface again.
    if (request.value < 0) r = -r;
    s.normalX[q] = sx * r;
    s.normalY[q] = sy * r;
    s.normalZ[q] = sz * r;
  }
  return 0;
}

// Every axis needs at least two planes, because a cell index of 0 would read before the start of
// the arrays. At a grid point the result is almost exactly the stored value: with spacing 0.2 a
// neighbour weighs 2e-8 / 0.04 = 5e-7 against 1. A non-finite corner makes the result non-finite.
float interpolateInCell(float x, float y, float z, const float* values, const float* ax, const float* ay,
                        const float* az, int nx, int ny, int nz) {
  const std::vector<float> vx(ax, ax + nx), vy(ay, ay + ny), vz(az, az + nz);
  int m[3] = {cellOf(vx, x, false), cellOf(vy, y, false), cellOf(vz, z, false)};
  const float c[3] = {x, y, z};
  const std::vector<float>* axes[3] = {&vx, &vy, &vz};
  for (int a = 0; a < 3; ++a)
    if (m[a] == 0) m[a] = nearestCell(*axes[a], c[a]);
  float h = 100000.0f;
  float d2s[8], vals[8];
  int used = 0;
  for (int ck = m[2] - 1; ck <= m[2]; ++ck)
    for (int cj = m[1] - 1; cj <= m[1]; ++cj)
      for (int ci = m[0] - 1; ci <= m[0]; ++ci) {
        const float dx = x - ax[ci], dy = y - ay[cj], dz = z - az[ck];
        float d2 = dx * dx + dy * dy + dz * dz;
        if (double(d2) <= 2e-8) d2 = 2e-8f;
        d2s[used] = d2;
        vals[used] = values[size_t(ci) + size_t(nx) * (size_t(cj) + size_t(ny) * size_t(ck))];
        h = std::min(h, d2);
        ++used;
      }
  float sum = 0, sw = 0;
  for (int i = 0; i < used; ++i) {
    const float w = h / d2s[i];
    sum += w * vals[i];
    sw += w;
  }
  return sum * (1.0f / sw);
}

int gridFromObject(GraphicsRun& run, const GraphRequest& request, int term, GraphObject& object) {
  const std::string& label = request.terms[size_t(term)].objectLabel;
  GraphObject* src = run.objects.find(label);
  if (!src) {
    jobPrintf("\n   unable to find '%s'\n", label.c_str());
    return 17;
  }
  // Only a regular grid has axes to interpolate in, and a cell needs two points on every axis.
  if (src->form != kRegularGrid || src->nx < 2 || src->ny < 2 || src->nz < 2) return 3;
  if (makeGridPoints(*src, false) != 0) return 2;
  const size_t count = size_t(src->nx) * size_t(src->ny) * size_t(src->nz);
  if (src->values.size() < count) return 3;
  const auto ax = axis(src->xMin, src->xStep, src->nx), ay = axis(src->yMin, src->yStep, src->ny),
             az = axis(src->zMin, src->zStep, src->nz);
  const size_t n = size_t(std::max(object.pointCount, 0));
  for (size_t i = 0; i < n; ++i) {
    const float x = object.x[i], y = object.y[i], z = object.z[i];
    // The test is written as a negated inclusion so that a NaN coordinate is rejected too. All
    // points are checked before any value is stored, so status 6 leaves the object's values
    // untouched.
    if (!(src->xMin <= x && x <= src->xMax && src->yMin <= y && y <= src->yMax && src->zMin <= z &&
          z <= src->zMax))
      return 6;
  }
  object.values.resize(std::max(object.values.size(), n));
  for (size_t i = 0; i < n; ++i)
    object.values[i] = interpolateInCell(object.x[i], object.y[i], object.z[i], src->values.data(), ax.data(),
                                         ay.data(), az.data(), src->nx, src->ny, src->nz);
  return 0;
}

namespace {

bool comparable(const GraphObject* a, const GraphObject* b) {
  if (!a || !b) return false;
  if (a->form != kRegularGrid || b->form != kRegularGrid) return false;
  if (a->valueType != kFloatValues || b->valueType != kFloatValues) return false;
  if (a->pointCount != b->pointCount) return false;
  // The bounds are compared exactly, with no tolerance, so grids match when they were sized from
  // the same numbers.
  if (a->xMin != b->xMin || a->xMax != b->xMax || a->yMin != b->yMin || a->yMax != b->yMax || a->zMin != b->zMin ||
      a->zMax != b->zMax)
    return false;
  const size_t n = size_t(std::max(a->pointCount, 0));
  // Widening the first factor makes the whole product 64-bit, so large dimensions cannot overflow
  // int before the comparison.
  if (int64_t(a->nx) * a->ny * a->nz != a->pointCount) return false;
  return a->values.size() >= n && b->values.size() >= n;
}

// Pearson correlation computed from running sums; count must equal the number of points in the
// window. For a = 1, 2, 3 and b = 2, 4, 6 the numerator is 3 * 28 - 6 * 12 = 12 and d is 6 * 24 =
// 144, giving 1. If either field is constant in the window there is no spread to divide by, and -1
// is returned.
float windowCorrelation(int nx, int ny, int i0, int i1, int j0, int j1, int k0, int k1, const float* a,
                        const float* b, float count) {
  float sa = 0, sb = 0, saa = 0, sbb = 0, sab = 0;
  for (int k = k0; k <= k1; ++k)
    for (int j = j0; j <= j1; ++j)
      for (int i = i0; i <= i1; ++i) {
        const size_t p = size_t(i) + size_t(nx) * (size_t(j) + size_t(ny) * size_t(k));
        sa += a[p];
        sb += b[p];
        saa += a[p] * a[p];
        sbb += b[p] * b[p];
        sab += a[p] * b[p];
      }
  const float d = (count * saa - sa * sa) * (count * sbb - sb * sb);
  if (d > 0) return (count * sab - sa * sb) / std::sqrt(d);
  return -1.0f;
}

}  // namespace

// Inner points use the full 3 x 3 x 3 window, hence the 27. The second pass covers the boundary,
// where a corner of a larger grid has 2 * 2 * 2 = 8 points and a face point 18. The result must
// not share storage with a or b, because neighbouring windows still read the original values.
void localCorrelationKernel(int nx, int ny, int nz, const float* a, const float* b, float* result) {
  for (int k = 1; k + 1 < nz; ++k)
    for (int j = 1; j + 1 < ny; ++j)
      for (int i = 1; i + 1 < nx; ++i)
        result[size_t(i) + size_t(nx) * (size_t(j) + size_t(ny) * size_t(k))] =
            windowCorrelation(nx, ny, i - 1, i + 1, j - 1, j + 1, k - 1, k + 1, a, b, 27.0f);
  // Boundary points: windows clipped to the grid.
  for (int k = 0; k < nz; ++k)
    for (int j = 0; j < ny; ++j)
      for (int i = 0; i < nx; ++i) {
        const bool boundary = i == 0 || i == nx - 1 || j == 0 || j == ny - 1 || k == 0 || k == nz - 1;
        if (!boundary) continue;
        const int i0 = std::max(i - 1, 0), i1 = std::min(i + 1, nx - 1);
        const int j0 = std::max(j - 1, 0), j1 = std::min(j + 1, ny - 1);
        const int k0 = std::max(k - 1, 0), k1 = std::min(k + 1, nz - 1);
        const double count = double(i1 - i0 + 1) * double(j1 - j0 + 1) * double(k1 - k0 + 1);
        result[size_t(i) + size_t(nx) * (size_t(j) + size_t(ny) * size_t(k))] =
            windowCorrelation(nx, ny, i0, i1, j0, j1, k0, k1, a, b, float(count));
      }
}

// Divides the product by the larger of the two squares, so 2 and 4 give 8 / 16 = 0.5, equal
// nonzero values give 1 and opposite ones give -1.
void petkeKernel(int count, const float* a, const float* b, float* result) {
  for (int i = 0; i < count; ++i) result[i] = a[i] * b[i] / std::max(a[i] * a[i], b[i] * b[i]);
}

// The first grid is both operand and destination. The kernel writes to a temporary array that is
// copied back only when complete, and the second grid is not changed. Grids that do not match give
// 3 and leave both as they were.
int localCorrelation(GraphObject* first, const GraphObject* second) {
  if (!comparable(first, second)) return 3;
  std::vector<float> r(size_t(first->pointCount));
  localCorrelationKernel(first->nx, first->ny, first->nz, first->values.data(), second->values.data(), r.data());
  std::copy(r.begin(), r.end(), first->values.begin());
  return 0;
}

int petkeSimilarity(GraphObject* first, const GraphObject* second) {
  if (!comparable(first, second)) return 3;
  std::vector<float> r(size_t(first->pointCount));
  petkeKernel(first->pointCount, first->values.data(), second->values.data(), r.data());
  std::copy(r.begin(), r.end(), first->values.begin());
  return 0;
}

}  // namespace qv::graphics
