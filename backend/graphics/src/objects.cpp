/*
 * Owns graph objects in a list, and sizes, fills and combines their grids. A box from moleculeBox
 * or surfaceReachBox has the form sizeGridFromBox needs; that sets counts, steps and zeroed
 * values, and makeGridPoints turns them into coordinates. combineGraphObjects works point by
 * point, so both operands must share one layout. The int functions report failure as a small
 * non-zero code.
 */
#include "qv/graphics/objects.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "qv/chem/elements.h"
#include "qv/common/messages.h"
#include "qv/graphics/molecule.h"
#include "qv/graphics/request.h"
#include "text_util.h"

namespace qv::graphics {

// The list keeps ownership. Each object has its own heap block, so the returned pointer stays
// valid while the list grows, until remove drops that object.
GraphObject* ObjectList::create() {
  objects_.push_back(std::make_unique<GraphObject>());
  return objects_.back().get();
}

// Destroys the object as well as unlisting it, so every other pointer to it dangles afterwards. An
// object that is not listed gives 2.
int ObjectList::remove(const GraphObject* object) {
  for (size_t i = 0; i < objects_.size(); ++i) {
    if (objects_[i].get() == object) {
      objects_.erase(objects_.begin() + static_cast<std::ptrdiff_t>(i));
      return 0;
    }
  }
  return 2;
}

// Ignores case; with duplicate labels the earliest created object wins.
GraphObject* ObjectList::find(const std::string& label) const {
  if (label.empty()) return nullptr;
  for (const auto& o : objects_)
    if (o->hasLabel() && equalsIgnoreCase(o->label, label)) return o.get();
  return nullptr;
}

// Compares addresses without reading the object, so it can be asked about a pointer whose object
// may already have been removed.
bool ObjectList::contains(const GraphObject* object) const {
  for (const auto& o : objects_)
    if (o.get() == object) return true;
  return false;
}

int copyGraphObject(ObjectList& list, GraphObject*& copy, const GraphObject* source) {
  if (!source) return 2;
  GraphObject* c = list.create();
  *c = *source;
  // A copy that kept the label would be a second object of that name, and find would reach only
  // the older one.
  c->label.clear();
  copy = c;
  return 0;
}

// Changes target in place and leaves other alone. All checks come before the first write, so a
// return of 3 means target is untouched.
int combineGraphObjects(GraphObject* target, const GraphObject* other, int op) {
  if (!target || !other) return 3;
  if (target->valueType != other->valueType || target->form != other->form) return 3;
  const size_t n = static_cast<size_t>(target->pointCount);
  if (target->valueType == kFloatValues && (target->values.size() < n || other->values.size() < n)) return 3;
  if (target->valueType == kIntValues && (target->intValues.size() < n || other->intValues.size() < n))
    return 3;
  if (target->pointCount != other->pointCount || target->pointCount == 0) return 3;
  if (target->form == kRegularGrid) {
    const float a[9] = {target->xMin, target->xMax,  target->yMin,  target->yMax, target->zMin,
                        target->zMax, target->xStep, target->yStep, target->zStep};
    const float b[9] = {other->xMin, other->xMax,  other->yMin,  other->yMax, other->zMin,
                        other->zMax, other->xStep, other->yStep, other->zStep};
    // The bounds and steps must be exactly equal, with no tolerance: grids match when they were
    // sized from the same numbers.
    for (int i = 0; i < 9; ++i)
      if (a[i] != b[i]) return 3;
    if (target->nx != other->nx || target->ny != other->ny || target->nz != other->nz) return 3;
  }
  // Integer grids that match return 0 here with target unchanged and op unread.
  if (target->valueType != kFloatValues) return 0;
  if (op < kAdd || op > kDivide) return 3;
  float* t = target->values.data();
  const float* o = other->values.data();
  for (size_t i = 0; i < n; ++i) {
    switch (op) {
      case kAdd: t[i] = t[i] + o[i]; break;
      case kSubtract: t[i] = t[i] - o[i]; break;
      case kMultiply: t[i] = t[i] * o[i]; break;
      // A zero divisor gives 0 at that point, which keeps infinities and NaN from division by zero
      // out of the grid.
      default: t[i] = o[i] != 0.0f ? t[i] / o[i] : 0.0f; break;
    }
  }
  return 0;
}

// Points are stored with x running fastest, then y, then z: index = i + nx * (j + ny * k). With nx
// = 3 and ny = 2, index 4 is i = 1, j = 1, k = 0.
int makeGridPoints(GraphObject& g, bool withVectors) {
  if (g.pointCount == 0) {
    // Widened to 64 bits so that 2000 x 2000 x 2000 is seen as 8,000,000,000 and refused instead
    // of wrapping in 32 bits.
    const int64_t n = int64_t(g.nx) * int64_t(g.ny) * int64_t(g.nz);
    if (n <= 0 || n > INT32_MAX) return 2;
    g.pointCount = static_cast<int32_t>(n);
  }
  // Existing coordinates are kept, and the call ends before the normals are touched.
  if (!g.x.empty()) return 0;
  if (int64_t(g.nx) * g.ny * g.nz != g.pointCount || g.pointCount <= 0) return 2;
  const size_t n = static_cast<size_t>(g.pointCount);
  g.x.resize(n);
  g.y.resize(n);
  g.z.resize(n);
  size_t p = 0;
  float zc = g.zMin;
  for (int k = 0; k < g.nz; ++k) {
    float yc = g.yMin;
    for (int j = 0; j < g.ny; ++j) {
      float xc = g.xMin;
      for (int i = 0; i < g.nx; ++i) {
        g.x[p] = xc;
        g.y[p] = yc;
        g.z[p] = zc;
        ++p;
        // Coordinates come from repeated addition, so rounding builds up along a row; computing
        // xMin + i * xStep instead would move points slightly.
        xc += g.xStep;
      }
      yc += g.yStep;
    }
    zc += g.zStep;
  }
  if (withVectors) {
    g.normalX.assign(n, 0.0f);
    g.normalY.assign(n, 0.0f);
    g.normalZ.assign(n, 0.0f);
  }
  return 0;
}

int sizeGridFromBox(float xMin, float xMax, float yMin, float yMax, float zMin, float zMax,
                    const GraphRequest& request, GraphObject& g, uint64_t maxPoints) {
  // The negated tests also refuse NaN bounds, which a plain xMax <= xMin would let through.
  if (!(xMax > xMin) || !(yMax > yMin) || !(zMax > zMin)) return 5;
  // Counts as they are, however large (an unbounded one is infinite): the message shows them.
  auto count = [](float lo, float hi, float step) -> long double {
    // A box from 0 to 1 with step 0.25 gives 4 + 1 = 5 points. From 0 to 1.1 it is still 5, and
    // the last point stops short of the upper bound. A zero step gives infinity and a negative one
    // -1; both are refused below.
    const float q = (hi - lo) / step;
    if (std::isnan(q) || q < 0) return -1;
    return std::isinf(q) ? (long double)q : (long double)std::trunc(q) + 1;
  };
  const long double nx = count(xMin, xMax, request.xStep);
  const long double ny = count(yMin, yMax, request.yStep);
  const long double nz = count(zMin, zMax, request.zStep);
  const bool countsOk = nx > 0 && ny > 0 && nz > 0;
  const long double total = countsOk ? nx * ny * nz : 0.0L;
  if (!countsOk || total > (long double)INT32_MAX || total > (long double)maxPoints) {
    jobPrintf(" Too many grid points required.  %.0Lf = %.0Lf x %.0Lf x %.0Lf\n", total, nx, ny, nz);
    if (maxPoints < uint64_t(INT32_MAX))
      jobPrintf(" The job's memory limit allows %llu points.\n", static_cast<unsigned long long>(maxPoints));
    return 2;
  }
  if (g.valueType != kIntValues && g.valueType != kFloatValues) return 3;
  // The narrowing is exact: each count is at least 1 and their product fits int32, so each count
  // fits as well.
  g.nx = int32_t(nx);
  g.ny = int32_t(ny);
  g.nz = int32_t(nz);
  g.pointCount = int32_t(nx * ny * nz);
  g.xMin = xMin;
  g.xMax = xMax;
  g.yMin = yMin;
  g.yMax = yMax;
  g.zMin = zMin;
  g.zMax = zMax;
  g.xStep = request.xStep;
  g.yStep = request.yStep;
  g.zStep = request.zStep;
  if (g.valueType == kIntValues)
    g.intValues.assign(size_t(g.pointCount), 0);
  else
    g.values.assign(size_t(g.pointCount), 0.0f);
  return 0;
}

float boxRadius(int z) {
  static const float radii[87] = {
      0.0f,  1.2f,  1.4f,  1.82f, 1.78f, 1.74f, 1.7f,  1.55f, 1.52f, 1.47f, 1.54f, 2.27f, 2.22f, 2.16f, 2.1f,
      1.8f,  1.8f,  1.75f, 1.88f, 2.75f, 2.57f, 2.56f, 2.54f, 2.52f, 2.5f,  2.48f, 2.46f, 2.44f, 2.42f, 2.41f,
      2.4f,  2.4f,  2.1f,  1.85f, 1.9f,  1.85f, 2.02f, 3.1f,  2.8f,  2.77f, 2.74f, 2.71f, 2.68f, 2.65f, 2.62f,
      2.59f, 2.56f, 2.53f, 2.51f, 2.5f,  2.2f,  2.1f,  2.06f, 1.98f, 2.16f, 3.45f, 3.03f, 2.98f, 2.98f, 2.98f,
      2.98f, 2.98f, 2.98f, 2.98f, 2.98f, 2.98f, 2.98f, 2.98f, 2.98f, 2.98f, 2.98f, 2.98f, 2.94f, 2.9f,  2.86f,
      2.82f, 2.78f, 2.74f, 2.7f,  2.65f, 2.62f, 2.6f,  2.3f,  2.35f, 2.22f, 2.11f, 2.3f};
  // The loader admits 1..86; anything else takes the largest radius so the box still holds it.
  if (z < 0 || z > 86) return 3.45f;
  return radii[z];
}

void moleculeBox(const GraphMolecule& m, float factor, float& xMin, float& xMax, float& yMin, float& yMax,
                 float& zMin, float& zMax, bool reset) {
  if (reset) {
    // The inverted start box is replaced by the first atom. Without atoms it stays inverted, and
    // sizeGridFromBox answers such a box with 5. With reset false the caller's box only grows, so
    // several molecules can share one.
    xMin = yMin = zMin = 100000.0f;
    xMax = yMax = zMax = -100000.0f;
  }
  for (int j = 0; j < m.atoms.natoms; ++j) {
    const float rb =
        static_cast<float>(double(boxRadius(m.atoms.z[size_t(j)])) * 1.8897259885789233 * factor);
    const float* c = m.atoms.atom(j);
    xMax = std::max(c[0] + rb, xMax);
    xMin = std::min(c[0] - rb, xMin);
    yMax = std::max(c[1] + rb, yMax);
    yMin = std::min(c[1] - rb, yMin);
    zMax = std::max(c[2] + rb, zMax);
    zMin = std::min(c[2] - rb, zMin);
  }
}

// Only enlarges box, held as min, max pairs for x, y and z, so the caller must fill it first. A
// negative level counts as 0 and does not shrink the reach.
void surfaceReachBox(const GraphMolecule& m, float level, const float step[3], float box[6]) {
  double radii[104];
  const std::int32_t count = 104;
  chem::getVdwRadii(radii, &count);
  for (int j = 0; j < m.atoms.natoms; ++j) {
    const int z = m.atoms.z[size_t(j)];
    const double r = (z >= 0 && z < 104 ? radii[z] : 3.45) + std::max(double(level), 0.0);
    const float* c = m.atoms.atom(j);
    for (int a = 0; a < 3; ++a) {
      // The level is converted together with the radius, but the step is added afterwards and so
      // must already be in coordinate units. It leaves one grid step of margin beyond the surface.
      const float reach = static_cast<float>(r * 1.8897259885789233) + std::fabs(step[a]);
      box[2 * a] = std::min(box[2 * a], c[a] - reach);
      box[2 * a + 1] = std::max(box[2 * a + 1], c[a] + reach);
    }
  }
}

void flipNormals(GraphObject& o) {
  const size_t n = std::min<size_t>(size_t(std::max(o.pointCount, 0)), o.normalX.size());
  // The size limit makes this do nothing for an object without normals.
  for (size_t i = 0; i < n; ++i) {
    // Subtracting from 0 keeps a zero component at +0, where negation would give -0.
    o.normalX[i] = 0.0f - o.normalX[i];
    o.normalY[i] = 0.0f - o.normalY[i];
    o.normalZ[i] = 0.0f - o.normalZ[i];
  }
}

}  // namespace qv::graphics
