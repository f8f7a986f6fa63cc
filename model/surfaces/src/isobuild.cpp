// Built with -ffp-contract=off: cell positions and trilinear values round step by step, so a
// rebuild at the same iso value gives the same mesh bit for bit.
#include "qv/surfaces/isobuild.h"

#include <algorithm>
#include <cctype>
#include <cfloat>
#include <new>

#include "qv/isosurface/cell_cases.h"
#include "qv/surfaces/requests.h"

namespace qv::surfaces {
namespace {

std::string lower(std::string s) {
  for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Cell index and fraction along one axis; false outside [origin, far corner].
bool locate(float c, float origin, float farCorner, float step, int32_t n, int32_t& cell, float& t) {
  // The comparisons are negated so that a NaN coordinate or step fails them as well. An axis with
  // fewer than two points has no cell.
  if (!(c >= origin) || !(c <= farCorner) || n < 2 || !(step > 0)) return false;
  const float u = (c - origin) / step;
  cell = int32_t(u);
  // A point on the far corner belongs to the last cell at fraction 1: with n = 5 and u = 4 the
  // cell is 3. This keeps the cell + 1 neighbour inside the grid.
  if (cell >= n - 1) {
    cell = n - 2;
    t = 1.0f;
  } else {
    t = u - float(cell);
  }
  return true;
}

// Nibble bits n = 0..3 moved to bits 2n: a column of four cell corners into the case index.
constexpr uint8_t kSpread[16] = {0, 1, 4, 5, 16, 17, 20, 21, 64, 65, 68, 69, 80, 81, 84, 85};

// A plane's points: 1 above the iso value, 16 missing, else 0.
void classify(const float* values, int64_t from, int64_t to, float iso, uint8_t* out) {
  // A missing value gets 16 alone, because iso < NaN is false. A value equal to iso counts as not
  // above.
  for (int64_t p = from; p < to; ++p) {
    const float v = values[p];
    out[p] = uint8_t(iso < v ? 1 : 0) | uint8_t(std::isnan(v) ? 16 : 0);
  }
}

// Trilinear value at p; the caller has checked the value array covers the grid.
inline float sample(const Volume& g, const float p[3]) {
  int32_t cell[3];
  float t[3];
  for (int a = 0; a < 3; ++a)
    if (!locate(p[a], g.origin[a], g.farCorner[a], g.step, g.divisions[a], cell[a], t[a])) return noValue();
  const int64_t nx = g.divisions[0], nxy = nx * g.divisions[1];
  // Values run fastest along x, then y, then z. If one of the eight corners is NaN the result is
  // NaN too, even when that corner's weight is 0.
  const float* v = g.values.data() + (cell[2] * nxy + cell[1] * nx + cell[0]);
  auto lerp = [](float a, float b, float f) { return (1.0f - f) * a + f * b; };
  const float c00 = lerp(v[0], v[1], t[0]), c10 = lerp(v[nx], v[nx + 1], t[0]);
  const float c01 = lerp(v[nxy], v[nxy + 1], t[0]), c11 = lerp(v[nxy + nx], v[nxy + nx + 1], t[0]);
  return lerp(lerp(c00, c10, t[1]), lerp(c01, c11, t[1]), t[2]);
}

bool covered(const Volume& g) {
  // Widening the first factor makes the whole product 64-bit, so large divisions do not overflow
  // int32_t.
  return int64_t(g.values.size()) >= int64_t(g.divisions[0]) * g.divisions[1] * g.divisions[2];
}

inline float sampleOrZero(const Volume& g, const float p[3]) {
  const float v = sample(g, p);
  return isNoValue(v) ? 0.0f : v;
}

}  // namespace

float trilinearValue(const Volume& g, const float p[3]) { return covered(g) ? sample(g, p) : noValue(); }

// Returns 1 with v at unit length, or 0 with v zero when it is too short to have a direction.
int normaliseVector(float v[3]) {
  const float big = std::max({std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2])});
  if (big == 0.0f) return 0;
  // Large components are scaled first so that their squares stay within float. (3e20, 4e20, 0)
  // becomes (0.75, 1, 0), has length 1.25 and ends as (0.6, 0.8, 0).
  if (big > 1000.0f)
    for (int a = 0; a < 3; ++a) v[a] /= big;
  const float length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
  if (length < 1e-12f) {
    v[0] = v[1] = v[2] = 0.0f;
    return 0;
  }
  for (int a = 0; a < 3; ++a) v[a] /= length;
  return 1;
}

// Takes differences just under one step to either side of p. The normal is minus less plus, so it
// points toward falling values.
int gradientNormal(const float p[3], float normal[3], const Volume& g) {
  if (!covered(g)) {
    normal[0] = normal[1] = normal[2] = 0.0f;
    return 0;
  }
  const float d = float(double(g.step) * 0.99);
  const float centre = sampleOrZero(g, p);
  for (int a = 0; a < 3; ++a) {
    float q[3] = {p[0], p[1], p[2]};
    q[a] = p[a] - d;
    float minus = sample(g, q);
    q[a] = p[a] + d;
    float plus = sample(g, q);
    float factor = 1.0f;
    // At the grid's edge the centre value stands in for the missing side and the half-width
    // difference is doubled. Where values fall by 1 per d, both sides give 2, and one side gives 1
    // times 2.
    if (isNoValue(minus)) minus = centre, factor = 2.0f;
    if (isNoValue(plus)) plus = centre, factor = 2.0f;
    normal[a] = factor * (minus - plus);
  }
  return normaliseVector(normal);
}

// Returns false only when memory runs out, and the lobe is then empty. A null or too small grid
// also empties the lobe but counts as success. Grid and iso value are recorded for lobe 0 alone,
// so a second lobe at -iso does not overwrite them.
bool buildLobe(Surface& s, int lobe, Volume* grid, float iso, int64_t memoryLimit, const StatusSink& status) {
  Mesh& mesh = s.mesh[lobe];
  mesh = Mesh{};
  if (!grid) return true;
  const int64_t nx = grid->divisions[0], ny = grid->divisions[1], nz = grid->divisions[2];
  if (nx < 2 || ny < 2 || nz < 2 || int64_t(grid->values.size()) < nx * ny * nz) {
    if (lobe == 0) s.surfaceGrid = grid, s.isoValue = iso;
    return true;
  }
  const int64_t perSlab = nx * ny;
  auto fail = [&] {
    mesh = Mesh{};
    if (status) status("Not enough memory for the surface");
    return false;
  };
  try {
    mesh.stripLengths.reserve(10000);
    mesh.vertices.reserve(10000);
    // Positions are summed in steps slightly under the grid's own, so they drift inward: 100 cells
    // of step 1 end near 99.999 and not past the far corner.
    const float h = float(double(grid->step) * 0.99999);
    const float step[3] = {h, h, h};
    const float* values = grid->values.data();
    float cellStrips[3 * isosurface::kMaxCellVertices];
    int32_t cellSizes[isosurface::kMaxCellMeshes];
    // Two planes of flags are enough, since a slab touches only its lower and upper plane.
    std::vector<uint8_t> side[2] = {std::vector<uint8_t>(size_t(perSlab)), std::vector<uint8_t>(size_t(perSlab))};
    float z = grid->origin[2];
    for (int64_t k = 0; k + 1 < nz; ++k, z += h) {
      // Room for a slab's worst case, grown ten slabs at a time.
      const int64_t stripsFree = int64_t(mesh.stripLengths.capacity() - mesh.stripLengths.size());
      const int64_t verticesFree = int64_t(mesh.vertices.capacity() - mesh.vertices.size());
      // Allows 7 strips and 21 vertices per cell, so the pushes within a slab need no
      // reallocation. For 100 by 100 points that is 70000 strips and 210000 vertices free, and
      // growth provides ten times as much.
      if (stripsFree < 7 * perSlab || verticesFree < 21 * perSlab) {
        const int64_t strips = int64_t(mesh.stripLengths.size()) + std::max(stripsFree, 70 * perSlab);
        const int64_t vertices = int64_t(mesh.vertices.size()) + std::max(verticesFree, 210 * perSlab);
        // The limit is tested against the full size about to be reserved, strips and vertices
        // together, before the memory is requested.
        if (strips * int64_t(sizeof(int32_t)) + vertices * int64_t(sizeof(Point)) > memoryLimit) return fail();
        mesh.stripLengths.reserve(size_t(strips));
        mesh.vertices.reserve(size_t(vertices));
      }
      // Each point's side of the iso value and whether it is missing (classify), for the two
      // planes of the slab; a cell's case is then gathered from bytes, and only cut cells read floats.
      if (k == 0) classify(values, 0, perSlab, iso, side[0].data());
      classify(values + (k + 1) * perSlab, 0, perSlab, iso, side[1].data());
      float y = grid->origin[1];
      for (int64_t j = 0; j + 1 < ny; ++j, y += h) {
        float x = grid->origin[0];
        const float* row = values + (k * ny + j) * nx;
        const uint8_t *b0 = side[0].data() + j * nx, *b1 = side[1].data() + j * nx;
        // Column i's four points as a nibble: (y, z) = (0,0), (1,0), (0,1), (1,1).
        auto column = [&](int64_t i) { return b0[i] | b0[i + nx] << 1 | b1[i] << 2 | b1[i + nx] << 3; };
        int left = column(0);
        for (int64_t i = 0; i + 1 < nx; ++i, x += h) {
          const int right = column(i + 1);
          // Left corners land on even bits and right corners on odd ones, matching the order of
          // corners below. If just the first point of both columns is above, the index is 1 | 1 <<
          // 1 = 3.
          const int caseIndex = kSpread[left & 15] | kSpread[right & 15] << 1;
          // The flag 16 shifted by 0 to 3 falls in the high four bits, so one mask finds a missing
          // value at any of the eight corners.
          const bool missing = (left | right) & 0xF0;
          // Has to come before the continue, or the next cell would reuse a stale left column.
          left = right;
          // Cells wholly on one side hold no surface, and a cell with a missing corner is left as
          // a hole.
          if (caseIndex == 0 || caseIndex == 255 || missing) continue;
          const float* c = row + i;
          const float corners[8] = {c[0],      c[1],          c[nx],          c[nx + 1],
                                    c[perSlab], c[perSlab + 1], c[perSlab + nx], c[perSlab + nx + 1]};
          int64_t meshes = 0, vertexCount = 0;
          isosurface::emitCellMeshes(caseIndex, x, y, z, step, iso, corners, meshes, cellSizes, vertexCount,
                                     cellStrips);
          for (int64_t m = 0; m < meshes; ++m) mesh.stripLengths.push_back(cellSizes[m]);
          for (int64_t v = 0; v < vertexCount; ++v)
            mesh.vertices.push_back(Point{cellStrips[3 * v], cellStrips[3 * v + 1], cellStrips[3 * v + 2], 0, 0, 0});
        }
      }
      // The upper plane becomes the next slab's lower one, so a plane is classified once.
      side[0].swap(side[1]);
    }
    // Vertices were pushed with zero normals, which are filled in here from the grid's gradient.
    for (Point& p : mesh.vertices) {
      const float at[3] = {p.x, p.y, p.z};
      float n[3];
      gradientNormal(at, n, *grid);
      p.nx = n[0], p.ny = n[1], p.nz = n[2];
    }
    mesh.stripLengths.shrink_to_fit();
    mesh.vertices.shrink_to_fit();
  } catch (const std::bad_alloc&) {
    return fail();
  }
  if (lobe == 0) s.surfaceGrid = grid, s.isoValue = iso;
  return true;
}

// Samples the property at the vertices of the first lobe. With a null property the old values and
// colours are gone, the range is 0 to 0 and propertyGrid keeps its pointer.
void mapProperty(Surface& s, Volume* property) {
  s.rangeLow = s.rangeHigh = 0.0f;
  std::string prop;
  findItemValue(s.request, "property=", prop);
  const bool orbital = lower(prop).find("mo") != std::string::npos;
  s.values.clear();
  s.colourIndex.clear();
  if (!property) return;
  const size_t n = s.mesh[0].vertices.size();
  s.values.resize(n);
  s.colourIndex.assign(n, 0);
  // The running maximum starts at the most negative float: an all-negative property keeps its top.
  float low = FLT_MAX, high = -FLT_MAX;
  bool any = false;
  for (size_t i = 0; i < n; ++i) {
    const Point& p = s.mesh[0].vertices[i];
    const float at[3] = {p.x, p.y, p.z};
    float v = trilinearValue(*property, at);
    // The sign is dropped for such a property, so -0.05 and 0.05 get the same value and the range
    // starts at 0 or above.
    if (orbital && !isNoValue(v)) v = std::fabs(v);
    s.values[i] = v;
    if (isNoValue(v)) continue;
    any = true;
    high = std::max(high, v);
    low = std::min(low, v);
  }
  // If no vertex lies where the property has a value, the range stays at 0 to 0 and not at the
  // extreme starting floats.
  if (any) s.rangeLow = low, s.rangeHigh = high;
  s.propertyGrid = property;
}

// Rebuilds from the grid already held in surfaceGrid, so that must be set beforehand; without a
// first surface nothing happens.
void makeIsoSurface(Entity& entity, float iso, const double centre[3]) {
  Surface* s = entity.firstSurface();
  if (!s) return;
  const std::string type = lower(descriptionValue(entity.description, "TYPE=").value_or(""));
  if (type.find("mo") != std::string::npos) {
    buildLobe(*s, 0, s->surfaceGrid, iso);
    buildLobe(*s, 1, s->surfaceGrid, -iso);
    applySwap(entity);
  } else {
    buildLobe(*s, 0, s->surfaceGrid, iso);
    // The null grid clears a second lobe left from an earlier build. assignColours and
    // rangeFromValues do nothing while that lobe has vertices.
    buildLobe(*s, 1, nullptr, 0.0f);
    // Values are sampled at the new vertices, so this must follow the build of lobe 0.
    if (entity.mapState >= 0 && s->propertyGrid) mapProperty(*s, s->propertyGrid);
  }
  // Computed outright and not through boundsAbout, because a new mesh can have the old one's
  // address and size. It comes after the swap, since the lobe order affects the sums.
  computeBounds(*s, centre);
}

}  // namespace qv::surfaces
