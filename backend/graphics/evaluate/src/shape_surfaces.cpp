// Van der Waals and probe (solvent-excluded) surface functions on points.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>

#include "qv/chem/elements.h"
#include "qv/graphics/evaluate/shape_surfaces.h"

namespace qv::graphics::evaluate {

namespace {

// Two distance-like fields are computed at a list of points, in angstrom, from atoms whose
// coordinates and radii are in bohr. The first is the distance to the nearest atom sphere; the
// second is signed against the surface a rolling probe sphere leaves. Both sort the atoms into
// cell grids kept in the ShapeCache, so a point looks at nearby atoms instead of the whole
// molecule. The probe field also needs the marbles, probe centres resting on three atoms at once,
// which are built before its parallel loop. Grids and marbles are finished before the threads
// start, and the threads then only read them.
constexpr std::int32_t kNearEntries = 12;
constexpr std::int32_t kMarblesPerAtom = 180;

struct Vec {
  float x, y, z;
};
inline Vec at(const float* c, std::int32_t i) { return {c[3 * i], c[3 * i + 1], c[3 * i + 2]}; }
inline Vec sub(Vec a, Vec b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec add(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec scale(Vec a, float s) { return {a.x * s, a.y * s, a.z * s}; }
inline float dot(Vec a, Vec b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float length(Vec a) { return std::sqrt(dot(a, a)); }

// 1/sqrt(x) refined by one Newton step; 0 for a vector of no length (the caller skips it).
inline float reciprocalRoot(float x) {
  // The negated comparison also turns NaN away, so callers have a single value, 0, to test for.
  if (!(x > 0.0f) || !std::isfinite(x)) return 0.0f;
  float r = 1.0f / std::sqrt(x);
  // This is r * (3 - x * r * r) / 2 with the signs moved. An exact root passes unchanged: x = 4
  // and r = 0.5 give 0.5 * (1 - 3) * -0.5 = 0.5.
  r = r * (x * r * r - 3.0f) * -0.5f;
  return r;
}

inline float toAngstrom(float bohr) { return static_cast<float>(bohr / kBohrPerAngstrom); }

}  // namespace

std::int32_t buildCellGrid(CellGrid& grid, std::int32_t count, const float* coords, float cellEdge) {
  // The result is cleared first and filled last, so no points gives an empty grid with status 0,
  // and a failed allocation gives an empty grid with status 2.
  grid = CellGrid{};
  if (count <= 0) return 0;
  float lo[3] = {2e23f, 2e23f, 2e23f}, hi[3] = {-2e23f, -2e23f, -2e23f};
  for (std::int32_t j = 0; j < count; ++j)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], coords[3 * j + k]);
      hi[k] = std::max(hi[k], coords[3 * j + k]);
    }
  float extent[3], origin[3];
  std::int32_t cells[3];
  for (int k = 0; k < 3; ++k) {
    // The padding keeps the box from being flat when the points share a coordinate, and leaves at
    // least 1.1 of margin on both sides.
    extent[k] = (hi[k] - lo[k] + 2.0f) * 1.1f;
    origin[k] = (lo[k] + hi[k]) / 2.0f - extent[k] / 2.0f;
    cells[k] = static_cast<std::int32_t>(extent[k] / cellEdge + 3.0f);
  }
  CellGrid g;
  g.pointCount = count;
  g.cellsX = cells[0], g.cellsY = cells[1], g.cellsZ = cells[2];
  g.cellsXY = g.cellsX * g.cellsY;
  g.cellCount = g.cellsXY * g.cellsZ;
  g.originX = origin[0], g.originY = origin[1], g.originZ = origin[2];
  g.extentX = extent[0], g.extentY = extent[1], g.extentZ = extent[2];
  g.cellSizeX = g.cellSizeY = g.cellSizeZ = cellEdge;
  g.inverseCellSizeX = g.inverseCellSizeY = g.inverseCellSizeZ = 1.0f / cellEdge;
  try {
    g.cellHead.assign(static_cast<std::size_t>(g.cellCount), -1);
    g.cellOfPoint.resize(static_cast<std::size_t>(count));
    g.nextInCell.resize(static_cast<std::size_t>(count));
    g.previousInCell.resize(static_cast<std::size_t>(count));
  } catch (const std::bad_alloc&) {
    return 2;
  }
  auto cell = [](float v, float o, float inv, std::int32_t n) {
    // The + 1 here and the + 3 in the cell count leave an empty layer at both ends. For a span of
    // 10 and an edge of 10, the extent is 13.2 and there are 4 cells; the lowest point sits 1.6
    // above the origin in cell 1, the highest at 11.6 in cell 2.
    std::int32_t i = static_cast<std::int32_t>((v - o) * inv) + 1;
    return i < 0 ? 0 : (i > n - 1 ? n - 1 : i);
  };
  for (std::int32_t j = 0; j < count; ++j) {
    const std::int32_t c = cell(coords[3 * j], g.originX, g.inverseCellSizeX, g.cellsX) +
                           g.cellsX * cell(coords[3 * j + 1], g.originY, g.inverseCellSizeY, g.cellsY) +
                           g.cellsXY * cell(coords[3 * j + 2], g.originZ, g.inverseCellSizeZ, g.cellsZ);
    g.cellOfPoint[j] = c;
    const std::int32_t head = g.cellHead[c];
    // Points go in at the head of a doubly linked list threaded through the arrays, with -1 as its
    // end. A cell therefore lists its points from the highest index down.
    g.nextInCell[j] = head;
    g.previousInCell[j] = -1;
    if (head >= 0) g.previousInCell[head] = j;
    g.cellHead[c] = j;
  }
  grid = std::move(g);
  return 0;
}

// Radii come out in atom order. They are rounded to float in angstrom before the conversion, so
// changing that order could shift the last digits.
std::vector<float> atomRadiiBohr(const chem::MoleculeViewF& atoms) {
  double table[100];
  const std::int32_t n = 100;
  chem::getVdwRadii(table, &n);
  std::vector<float> radii(static_cast<std::size_t>(std::max(atoms.natoms, 0)));
  for (std::int32_t i = 0; i < atoms.natoms; ++i) {
    std::int32_t z = atoms.z[i];
    // Atomic numbers outside the table fall back to entry 0 rather than reading past its end.
    if (z < 0 || z > 99) z = 0;
    const float angstrom = static_cast<float>(table[z]);
    radii[i] = static_cast<float>(static_cast<double>(angstrom) * kBohrPerAngstrom);
  }
  return radii;
}

// Grids are looked up by exact edge length alone, so a cache must stay with one set of atoms and
// coordinates. The returned pointer refers into the cache, which owns the grid.
const CellGrid* atomCellGrid(const chem::MoleculeViewF& atoms, ShapeCache& cache, float edge) {
  for (const auto& g : cache.atomGrids)
    if (g.edge == edge) return &g.grid;
  CellGrid grid;
  if (buildCellGrid(grid, atoms.natoms, atoms.coords, edge) != 0) return nullptr;
  cache.atomGrids.push_back({edge, std::move(grid)});
  return &cache.atomGrids.back().grid;
}

std::int32_t vdwSurfaceValues(const chem::MoleculeViewF& atoms, ShapeCache& cache, const PointList& points,
                              float* values, std::string* message) {
  const std::vector<float> radii = atomRadiiBohr(atoms);
  const CellGrid* grid = atomCellGrid(atoms, cache, 10.0f);
  if (grid == nullptr) {
    if (message != nullptr) *message = " ERROR: Ran out of memory in sorted grid\n";
    return 2;
  }
#pragma omp parallel for schedule(dynamic, 256)
  for (std::int32_t p = 0; p < points.count; ++p) {
    const Vec q{points.x[p], points.y[p], points.z[p]};
    // A point with no atom in its neighbourhood keeps this huge value and so counts as far
    // outside. Otherwise the smallest distance minus radius wins: 5 bohr from a sphere of radius
    // 3.2 gives 1.8, and inside a sphere the value is negative.
    float w = 1e22f;
    forNeighbourhood(*grid, q.x, q.y, q.z, [&](std::int32_t a) {
      const float d = length(sub(q, at(atoms.coords, a)));
      w = std::min(w, d - radii[a]);
    });
    values[p] = toAngstrom(w);
  }
  return 0;
}

std::int32_t buildMarbles(const chem::MoleculeViewF& atoms, const std::vector<float>& radii,
                          ShapeCache& cache, float probe, std::string* message) {
  // The flag records neither the probe radius nor the atoms, so marbles already in the cache are
  // taken to fit both.
  if (cache.marblesBuilt) return 0;
  // The edge is 2 * probe + 5, so the touching bound used below is no longer than one edge while
  // two radii sum to at most 5 bohr.
  const float edge = static_cast<float>((static_cast<double>(probe) + 2.5) * 2.0);
  const CellGrid* grid = atomCellGrid(atoms, cache, edge);
  if (grid == nullptr) {
    if (message != nullptr) *message = " ERROR: Ran out of memory in sorted grid\n";
    return 2;
  }
  const std::size_t capacity = static_cast<std::size_t>(kMarblesPerAtom) * std::max(atoms.natoms, 0);
  std::vector<float> marbles;
  std::vector<std::int32_t> near;
  const float* c = atoms.coords;
  for (std::int32_t i = 0; i < atoms.natoms; ++i) {
    const Vec I = at(c, i);
    const float ri = radii[i];
    near.clear();
    forNeighbourhood(*grid, I.x, I.y, I.z, [&](std::int32_t j) {
      // Keeping only higher indices makes i the lowest of its triple, so three atoms are tried
      // together once and not once per ordering.
      if (j <= i) return;
      const Vec d = sub(at(c, j), I);
      const float bound = static_cast<float>(static_cast<double>(radii[j]) + ri + 2.0 * probe);
      // Two atoms can both touch one probe only if the gap between their spheres is at most the
      // probe's diameter.
      if (dot(d, d) <= bound * bound) near.push_back(j);
    });
    if (near.size() < 2) continue;
    for (std::size_t ka = 0; ka < near.size(); ++ka) {
      for (std::size_t kb = ka + 1; kb < near.size(); ++kb) {
        const std::int32_t ia = near[ka], ib = near[kb];
        const Vec A = at(c, ia), B = at(c, ib);
        const float ra = radii[ia], rb = radii[ib];
        const Vec ab = sub(A, B);
        const float bound = static_cast<float>(static_cast<double>(rb) + ra + 2.0 * probe);
        if (!(dot(ab, ab) <= bound * bound)) continue;
        const Vec v1 = sub(A, I), v2 = sub(B, I);
        const float d1 = length(v1), d2 = length(v2);
        if (!(d1 > 0.0f) || !(d2 > 0.0f)) continue;
        const Vec e1 = scale(v1, 1.0f / d1), e2 = scale(v2, 1.0f / d2);
        Vec n = cross(e1, e2);
        const float rn = reciprocalRoot(dot(n, n));
        if (rn == 0.0f) continue;  // collinear centres: no plane to place the probe in
        n = scale(n, rn);
        Vec m = cross(e1, n);
        // Now e1 and m span the plane of the three centres, with m on the side of the third atom,
        // and n stands upright on it.
        if (dot(m, e2) < 0.0f) m = scale(m, -1.0f);
        const float me2 = dot(m, e2);
        if (me2 * me2 < 2e-16f) continue;
        const double p2 = 2.0 * probe;
        const float a1 = static_cast<float>(
            ((static_cast<double>(ri) * ri - static_cast<double>(ra) * ra) + (static_cast<double>(ri) - ra) * p2 +
             static_cast<double>(d1) * d1) * 0.5 / d1);
        const float a2 = static_cast<float>(
            ((static_cast<double>(ri) * ri - static_cast<double>(rb) * rb) + (static_cast<double>(ri) - rb) * p2 +
             static_cast<double>(d2) * d2) * 0.5 / d2);
        // Picks the step along m that also puts the foot point at a2 along e2. With all three
        // centres 6 apart, a1 = a2 = 3 and t = (3 - 1.5) / 0.866 = 1.73. The test on me2 above
        // keeps this division away from zero.
        const float t = (a2 - a1 * dot(e1, e2)) / me2;
        const float Ri = ri + probe;
        // What remains of the enlarged radius is the height above the plane: 16 - 9 - 3 = 4 in the
        // same example, so the centres lie 2 above and 2 below. A negative value means no probe
        // touches all three.
        const float h2 = Ri * Ri - a1 * a1 - t * t;
        if (h2 < 0.0f) continue;
        const float h = std::sqrt(h2);
        const Vec Q = add(add(I, scale(e1, a1)), scale(m, t));
        for (const float sign : {1.0f, -1.0f}) {
          const Vec cand = add(Q, scale(n, sign * h));
          bool buried = false;
          forNeighbourhood(*grid, cand.x, cand.y, cand.z, [&](std::int32_t l) {
            if (buried || l == i || l == ia || l == ib) return;
            const Vec d = sub(cand, at(c, l));
            const float rl = radii[l] + probe;
            // The small tolerance also rejects a centre that lies exactly on, or a hair outside, a
            // fourth enlarged sphere.
            if (rl * rl - dot(d, d) > -4e-6f) buried = true;
          });
          if (buried) continue;
          if (marbles.size() / 3 >= capacity) {
            if (message != nullptr) {
              char text[64];
              std::snprintf(text, sizeof text, " Too many 3-touch marbles %d\n", static_cast<int>(marbles.size() / 3));
              *message = text;
            }
            return 2;
          }
          marbles.insert(marbles.end(), {cand.x, cand.y, cand.z});
        }
      }
    }
  }
  CellGrid marbleGrid;
  if (buildCellGrid(marbleGrid, static_cast<std::int32_t>(marbles.size() / 3), marbles.data(), 0.5f + 1.2f * probe) !=
      0) {
    if (message != nullptr) *message = " ERROR: Ran out of memory in sorted grid\n";
    return 2;
  }
  // The cache is filled only after both steps succeed, so an error leaves no partial marble set
  // behind.
  cache.marbles = std::move(marbles);
  cache.marbleGrid = std::move(marbleGrid);
  cache.marblesBuilt = true;
  return 0;
}

namespace {

// Atoms near one point, ordered by distance to their sphere, with -1 marking an unused slot.
struct NearList {
  std::int32_t atom[kNearEntries];
  float distance[kNearEntries];
};

// The probe surface value (bohr) at one point.
float probeValue(const chem::MoleculeViewF& atoms, const std::vector<float>& radii, const CellGrid& grid,
                 const ShapeCache& cache, float probe, Vec p) {
  const float* c = atoms.coords;
  NearList nl;
  // Rising placeholders keep the list sorted while it is still partly empty.
  for (std::int32_t k = 0; k < kNearEntries; ++k) nl.atom[k] = -1, nl.distance[k] = static_cast<float>(k + 1) * 1e30f;
  forNeighbourhood(grid, p.x, p.y, p.z, [&](std::int32_t a) {
    const float s = length(sub(p, at(c, a))) - radii[a];
    // Once the point is in or on a sphere, slot 0 only tracks the lowest distance and the atom
    // list is no longer kept up. That is enough, because the caller's code below returns such a
    // distance at once.
    if (nl.distance[0] > 0.0f) {
      if (s < 0.0f) {
        nl.distance[0] = s, nl.atom[0] = a;
        return;
      }
      for (std::int32_t k = 0; k < kNearEntries; ++k) {
        if (nl.atom[k] < 0 || nl.distance[k] > s) {
          // Shifting from the end makes room at k and drops the farthest entry when the list is
          // full.
          for (std::int32_t m = kNearEntries - 1; m > k; --m) nl.atom[m] = nl.atom[m - 1], nl.distance[m] = nl.distance[m - 1];
          nl.atom[k] = a, nl.distance[k] = s;
          return;
        }
      }
    } else {
      nl.distance[0] = std::min(nl.distance[0], s);
    }
  });
  std::int32_t filled = 0;
  for (; filled < kNearEntries && nl.atom[filled] >= 0; ++filled) {
    if (nl.distance[filled] > 3.5f * probe) {
      nl.atom[filled] = -1;
      break;
    }
  }
  const float d0 = nl.distance[0], d1 = nl.distance[1];
  // A probe resting on a sphere reaches 2 * probe beyond it. A point farther out than that, or
  // within that reach of only one atom, takes the plain sphere distance.
  if (nl.atom[0] < 0 || d0 <= 0.0f || d0 >= 2.0f * probe || (filled > 1 && d1 >= 2.0f * probe)) return d0;

  float best = d0;
  // Floor for points that no probe position comes near; it is also the answer when the first
  // attempt fails and no other can be made.
  float bestNegative = static_cast<float>(-3.5 * kBohrPerAngstrom);
  std::int32_t tries = 0, failures = 0;
  bool succeeded = false;
  // The skip arguments are positions in the near list, not atom numbers. They leave out the atoms
  // the probe rests on, which rounding could otherwise report as overlapping.
  auto collides = [&](Vec cpos, std::int32_t skip1, std::int32_t skip2) {
    for (std::int32_t k = 0; k < filled; ++k) {
      if (k == skip1 || k == skip2) continue;
      const std::int32_t a = nl.atom[k];
      const Vec d = sub(cpos, at(c, a));
      const float r = radii[a] + probe;
      if (dot(d, d) < r * r) return true;
    }
    return false;
  };
  // A positive value is the depth of p inside a free probe, hence outside the surface; a negative
  // one is how far p lies beyond the probe. The first success replaces d0 even if it is smaller,
  // and later ones can only raise the result.
  auto judge = [&](Vec cpos) {
    const float v = probe - length(sub(p, cpos));
    if (v < 0.0f) {
      ++failures;
      bestNegative = std::max(bestNegative, v);
    } else {
      best = succeeded ? std::max(best, v) : v;
      succeeded = true;
    }
  };
  // One atom: the probe resting on the nearest sphere, radially out through p.
  {
    const Vec A = at(c, nl.atom[0]);
    const Vec toP = sub(p, A);
    const Vec u = scale(toP, 1.0f / length(toP));
    const Vec cpos = add(A, scale(u, radii[nl.atom[0]] + probe));
    ++tries;
    if (!collides(cpos, 0, -1)) return d0;
    ++failures;
  }
  // Two atoms: the probe touching both, in the plane of their axis and p.
  for (std::int32_t ka = 0; ka < filled; ++ka) {
    for (std::int32_t kb = ka + 1; kb < filled; ++kb) {
      const Vec A = at(c, nl.atom[ka]), B = at(c, nl.atom[kb]);
      const float ra = radii[nl.atom[ka]], rb = radii[nl.atom[kb]];
      const Vec toP = sub(p, A);
      const Vec u = scale(toP, 1.0f / length(toP));
      const Vec D = sub(B, A);
      const float dl = length(D);
      // For equal radii this requires B to lie on p's side of A.
      if (!(ra < rb + dot(u, D))) continue;
      if (!(static_cast<double>(dl) <= static_cast<double>(ra) + 2.0 * probe + rb)) continue;
      const Vec dh = scale(D, 1.0f / dl);
      Vec w = sub(u, scale(dh, dot(u, dh)));
      const float rw = reciprocalRoot(dot(w, w));
      if (rw == 0.0f) continue;  // p on the axis: no side to put the probe on
      w = scale(w, rw);
      // Law of cosines at A, in the triangle of A, B and the probe centre. Radii 3 and 3, probe 1
      // and a distance of 6 give 36 * 0.5 / (6 * 4) = 0.75, so the centre sits 3 along the axis
      // and about 2.65 off it.
      const float cosT = ((ra * ra - rb * rb) + (ra - rb) * 2.0f * probe + dl * dl) * 0.5f / (dl * (probe + ra));
      if (!(std::fabs(cosT) <= 1.0f)) continue;  // one enlarged sphere inside the other
      const float sinT = std::sqrt(1.0f - cosT * cosT);
      const Vec cpos = add(A, scale(add(scale(dh, cosT), scale(w, sinT)), probe + ra));
      ++tries;
      if (collides(cpos, ka, kb)) {
        ++failures;
        continue;
      }
      // Here p lies past the probe centre, seen from the axis. The attempt counts as a success
      // without a depth of its own, so d0 stays in the running.
      if (dot(sub(p, cpos), w) > 0.0f) {
        succeeded = true;
        continue;
      }
      judge(cpos);
    }
  }
  // Three atoms: the marble nearest inside the probe's reach (the farthest such), else the nearest.
  if (!cache.marbles.empty()) {
    const float probe2 = probe * probe;
    std::int32_t chosen = -1;
    bool chosenInside = false;
    float chosenD2 = 0.0f;
    forNeighbourhood(cache.marbleGrid, p.x, p.y, p.z, [&](std::int32_t k) {
      const Vec d = sub(p, at(cache.marbles.data(), k));
      const float d2 = dot(d, d);
      const bool inside = d2 <= probe2;
      // With probe 2.5 and marbles at 1, 2 and 4, the one at 2 is chosen and judged at 0.5; with
      // marbles at 3 and 4, the one at 3 gives -0.5.
      if (chosen < 0 || (inside && !chosenInside) || (inside && chosenInside && d2 > chosenD2) ||
          (!inside && !chosenInside && d2 < chosenD2)) {
        chosen = k, chosenInside = inside, chosenD2 = d2;
      }
    });
    if (chosen >= 0) {
      ++tries;
      judge(at(cache.marbles.data(), chosen));
    }
  }
  // One success is enough to place p outside; only when all attempts failed is the negative value
  // nearest zero returned.
  return failures == tries ? bestNegative : best;
}

}  // namespace

std::int32_t probeSurfaceValues(const chem::MoleculeViewF& atoms, ShapeCache& cache, const PointList& points,
                                float* values, float solventRadius, float isaFactor, std::string* message) {
  const std::vector<float> radii = atomRadiiBohr(atoms);
  const float probe = static_cast<float>(solventRadius * kBohrPerAngstrom);
  // This must stay the same formula as in buildMarbles. Its lookup then finds this grid instead of
  // adding one to the cache while the pointer is held.
  const float edge = static_cast<float>((static_cast<double>(probe) + 2.5) * 2.0);
  const CellGrid* grid = atomCellGrid(atoms, cache, edge);
  if (grid == nullptr) {
    if (message != nullptr) *message = " ERROR: Ran out of memory in sorted grid\n";
    return 2;
  }
  if (const std::int32_t status = buildMarbles(atoms, radii, cache, probe, message); status != 0) return status;
  const float marker = noValueMarker();
#pragma omp parallel for schedule(dynamic, 256)
  for (std::int32_t p = 0; p < points.count; ++p) {
    float v = toAngstrom(probeValue(atoms, radii, *grid, cache, probe, {points.x[p], points.y[p], points.z[p]}));
    // The cutoff is compared in angstrom, after the conversion, and 0 turns it off. With a factor
    // of 2, a value of 2.3 becomes the marker and 2.0 is kept.
    if (isaFactor != 0.0f && v > isaFactor) v = marker;
    values[p] = v;
  }
  return 0;
}

}  // namespace qv::graphics::evaluate
