// The cell table checked by its properties (cover, topology, winding, sizes) rather than row by
// row, and the emitter on the cases users meet at the edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <set>
#include <utility>
#include <vector>

#include "qv/isosurface/cell_cases.h"

namespace iso = qv::isosurface;

namespace {

bool above(int caseIndex, int corner) { return (caseIndex >> corner) & 1; }

bool cut(int caseIndex, const iso::CellEdge& e) {
  return above(caseIndex, e.lower) != above(caseIndex, e.upper);
}

std::array<double, 3> cornerPos(int c) { return {double(c & 1), double((c >> 1) & 1), double((c >> 2) & 1)}; }

std::array<double, 3> midpoint(int edge) {
  auto a = cornerPos(iso::kCellEdges[edge].lower), b = cornerPos(iso::kCellEdges[edge].upper);
  return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2};
}

// Triangles of a case as edge-number triples, by the strip rule.
std::vector<std::array<int, 3>> triangles(const iso::CellCase& row) {
  std::vector<std::array<int, 3>> out;
  int base = 0;
  for (int m = 0; m < row.meshCount; ++m) {
    const int n = row.meshSizes[m];
    for (int t = 0; t + 2 < n; ++t) {
      int a = row.edges[base + t], b = row.edges[base + t + 1], c = row.edges[base + t + 2];
      if (t % 2) std::swap(a, b);
      out.push_back({a, b, c});
    }
    base += n;
  }
  return out;
}

int edgeOf(int a, int b) {
  for (int e = 0; e < 12; ++e) {
    const auto& E = iso::kCellEdges[e];
    if ((E.lower == a && E.upper == b) || (E.lower == b && E.upper == a)) return e;
  }
  return -1;
}

// The six faces as their corners in order round the face.
constexpr int kFaces[6][4] = {{0, 1, 3, 2}, {4, 5, 7, 6}, {0, 1, 5, 4},
                              {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 3, 7, 5}};

// Segments that the cut must draw on the faces: one per corner set apart on a face, the corners
// above set apart on an ambiguous face.
std::multiset<std::pair<int, int>> expectedSegments(int caseIndex) {
  std::multiset<std::pair<int, int>> segs;
  for (const auto& f : kFaces) {
    int nAbove = 0;
    for (int c : f) nAbove += above(caseIndex, c);
    auto side = [&](int i, int j) { return edgeOf(f[i % 4], f[j % 4]); };
    auto add = [&](int e1, int e2) { segs.insert({std::min(e1, e2), std::max(e1, e2)}); };
    if (nAbove == 0 || nAbove == 4) continue;
    const bool ambiguous = nAbove == 2 && above(caseIndex, f[0]) == above(caseIndex, f[2]);
    for (int i = 0; i < 4; ++i) {
      // Cut off corner i when it is the lone odd one, or an above corner of an ambiguous face.
      const bool odd = (nAbove == 1 && above(caseIndex, f[i])) || (nAbove == 3 && !above(caseIndex, f[i]));
      if (odd || (ambiguous && above(caseIndex, f[i]))) add(side(i + 3, i + 4), side(i, i + 1));
    }
    if (nAbove == 2 && !ambiguous) {
      std::vector<int> cuts;
      for (int i = 0; i < 4; ++i)
        if (above(caseIndex, f[i]) != above(caseIndex, f[(i + 1) % 4])) cuts.push_back(side(i, i + 1));
      add(cuts[0], cuts[1]);
    }
  }
  return segs;
}

}  // namespace

TEST(CellCases, SizesOverAllCases) {
  std::map<int, int> bySize;
  int meshes = 0, vertices = 0, rows = 0;
  for (int k = 0; k < 256; ++k) {
    const auto& row = iso::cellCase(k);
    if (k == 0 || k == 255) {
      EXPECT_EQ(row.meshCount, 0) << k;
      continue;
    }
    ++rows;
    ASSERT_GE(row.meshCount, 1) << k;
    ASSERT_LE(row.meshCount, iso::kMaxCellMeshes) << k;
    int n = 0;
    for (int m = 0; m < row.meshCount; ++m) {
      ++bySize[row.meshSizes[m]];
      n += row.meshSizes[m];
    }
    EXPECT_LE(n, iso::kMaxCellVertices) << k;
    meshes += row.meshCount;
    vertices += n;
  }
  EXPECT_EQ(rows, 254);
  EXPECT_EQ(meshes, 369);
  EXPECT_EQ(vertices, 1558);
  EXPECT_EQ(bySize, (std::map<int, int>{{3, 152}, {4, 69}, {5, 82}, {6, 46}, {7, 20}}));
}

TEST(CellCases, VerticesCoverExactlyTheCutEdgesAndChordsAreTheListedCases) {
  std::set<int> chordCases;
  for (int k = 1; k < 255; ++k) {
    const auto& row = iso::cellCase(k);
    std::map<int, int> uses;
    int n = 0;
    for (int m = 0; m < row.meshCount; ++m) n += row.meshSizes[m];
    for (int i = 0; i < n; ++i) {
      ++uses[row.edges[i]];
      EXPECT_TRUE(cut(k, iso::kCellEdges[row.edges[i]])) << "case " << k << " edge " << int(row.edges[i]);
    }
    int twice = 0;
    for (int e = 0; e < 12; ++e) {
      if (cut(k, iso::kCellEdges[e])) {
        EXPECT_GE(uses[e], 1) << "case " << k << " edge " << e;
      }
      EXPECT_LE(uses[e], 2) << k;
      twice += uses[e] == 2;
    }
    if (twice) {
      EXPECT_EQ(twice, 2) << "a chord has two ends, case " << k;
      chordCases.insert(k);
    }
  }
  EXPECT_EQ(chordCases, (std::set<int>{27, 29, 39, 58, 61, 62, 78, 83, 92, 94, 103}));
}

// The sides used by one triangle only are the face segments; every ambiguous face cuts off its
// corners above, so a face is cut alike from both cells sharing it.
TEST(CellCases, BoundaryOfTheTrianglesIsTheFaceCut) {
  for (int k = 1; k < 255; ++k) {
    std::map<std::pair<int, int>, int> sides;
    for (const auto& t : triangles(iso::cellCase(k)))
      for (int i = 0; i < 3; ++i) {
        int a = t[i], b = t[(i + 1) % 3];
        if (a != b) ++sides[{std::min(a, b), std::max(a, b)}];
      }
    std::multiset<std::pair<int, int>> boundary;
    for (const auto& [side, n] : sides) {
      EXPECT_LE(n, 2) << "case " << k;
      if (n == 1) boundary.insert(side);
    }
    EXPECT_EQ(boundary, expectedSegments(k)) << "case " << k;
  }
}

TEST(CellCases, EveryTriangleFacesTheLowerValues) {
  for (int k = 1; k < 255; ++k) {
    for (const auto& t : triangles(iso::cellCase(k))) {
      std::array<double, 3> p[3], d{0, 0, 0};
      for (int i = 0; i < 3; ++i) {
        p[i] = midpoint(t[i]);
        const auto& e = iso::kCellEdges[t[i]];
        const int up = above(k, e.lower) ? e.lower : e.upper, down = up == e.lower ? e.upper : e.lower;
        auto u = cornerPos(up), w = cornerPos(down);
        for (int a = 0; a < 3; ++a) d[a] += u[a] - w[a];
      }
      double u[3], v[3];
      for (int a = 0; a < 3; ++a) u[a] = p[1][a] - p[0][a], v[a] = p[2][a] - p[0][a];
      const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
      EXPECT_LT(n[0] * d[0] + n[1] * d[1] + n[2] * d[2], 0) << "case " << k;
    }
  }
}

namespace {

struct Emitted {
  std::vector<int> sizes;
  std::vector<std::array<float, 3>> points;
};

Emitted emit(int caseIndex, const std::array<float, 8>& values, float iso, std::array<float, 3> corner,
             std::array<float, 3> step, bool low) {
  std::int32_t sizes[8] = {};
  float verts[3 * 16] = {};
  std::int64_t nm = 0, nv = 0;
  (low ? iso::emitCellMeshesLow : iso::emitCellMeshesHigh)(
      caseIndex, corner[0], corner[1], corner[2], step.data(), iso, values.data(), nm, sizes, nv, verts);
  Emitted e;
  e.sizes.assign(sizes, sizes + nm);
  for (int i = 0; i < nv; ++i) e.points.push_back({verts[3 * i], verts[3 * i + 1], verts[3 * i + 2]});
  return e;
}

// Corner values that give a case: 1 above, 0 below, at iso 0.5.
std::array<float, 8> valuesOf(int caseIndex) {
  std::array<float, 8> v{};
  for (int c = 0; c < 8; ++c) v[c] = above(caseIndex, c) ? 1.f : 0.f;
  return v;
}

Emitted emitCase(int caseIndex) {
  return emit(caseIndex, valuesOf(caseIndex), 0.5f, {0, 0, 0}, {2, 2, 2}, caseIndex <= 128);
}

}  // namespace

TEST(CellEmitter, CasesAtTheEdges) {
  struct Row {
    int caseIndex;
    std::vector<int> sizes;
    std::vector<std::array<float, 3>> firstPoints;  // at midpoints of a 2-wide cell
  };
  const std::vector<Row> rows = {
      {254, {3}, {{0, 0, 1}, {0, 1, 0}, {1, 0, 0}}},  // 0-4 0-2 0-1
      {1, {3}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}},    // 0-2 0-4 0-1: the other winding
      {129, {3, 3}, {{2, 2, 1}, {2, 1, 2}, {1, 2, 2}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}},
      {150, {3, 3, 3, 3}, {}},
      {105, {3, 3, 3, 3}, {}},
      {27, {5, 3}, {}},
      {228, {6}, {}},
      {246, {6}, {}},
  };
  for (const auto& r : rows) {
    const auto e = emitCase(r.caseIndex);
    EXPECT_EQ(e.sizes, r.sizes) << r.caseIndex;
    for (std::size_t i = 0; i < r.firstPoints.size(); ++i)
      EXPECT_EQ(e.points[i], r.firstPoints[i]) << r.caseIndex;
  }
  // Case 27 repeats the two chord ends 0-2 and 4-5.
  const auto e27 = emitCase(27);
  std::map<std::array<float, 3>, int> seen;
  for (const auto& p : e27.points) ++seen[p];
  EXPECT_EQ(seen[(std::array<float, 3>{0, 1, 0})], 2);
  EXPECT_EQ(seen[(std::array<float, 3>{1, 0, 2})], 2);
}

TEST(CellEmitter, EntriesIgnoreIndicesOutsideTheirRange) {
  for (int k : {0, 255, 1, 128})
    EXPECT_TRUE(emit(k, valuesOf(k), 0.5f, {}, {1, 1, 1}, false).sizes.empty()) << k;
  for (int k : {0, 255, 129, 254})
    EXPECT_TRUE(emit(k, valuesOf(k), 0.5f, {}, {1, 1, 1}, true).sizes.empty()) << k;
}

TEST(CellEmitter, VertexFractionAndTies) {
  // 0.125 along edge 0-4 from corner 0, whatever the cell's other corners.
  std::array<float, 8> v{0, 0, 0, 0, 2, 0, 0, 0};
  const auto e = emit(16, v, 0.5f, {0, 0, 0}, {0.5f, 0.5f, 0.5f}, true);
  ASSERT_EQ(e.sizes, (std::vector<int>{3}));
  EXPECT_EQ(e.points[1], (std::array<float, 3>{0, 0, 0.125f}));
  // A corner at the iso value counts as below and the vertex lands on it.
  std::array<float, 8> tie{0.5f, 1, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
  ASSERT_EQ(iso::cellCaseIndex(tie.data(), 0.5f), 2);
  const auto t = emit(2, tie, 0.5f, {1, 2, 3}, {1, 1, 1}, true);
  for (const auto& p : t.points) EXPECT_TRUE(p == (std::array<float, 3>{1, 2, 3}) || p[0] == 2.f);
}

// Two cells sharing a face put identical points on its cut edges, with three unequal steps.
TEST(CellEmitter, NeighboursAgreeBitForBitOnSharedEdges) {
  const std::array<float, 3> step{0.3f, 0.7f, 0.11f};
  const std::array<float, 3> c0{-1.3f, 0.25f, 7.1f};
  // A 3x2x2 block of values (x fastest), giving two cells along x.
  const float g[12] = {0.9f, 0.2f, 0.7f, 0.1f, 0.8f, 0.35f, 0.3f, 0.6f, 0.15f, 0.75f, 0.4f, 0.95f};
  auto cell = [&](int k) {
    std::array<float, 8> v;
    for (int c = 0; c < 8; ++c) v[c] = g[(c >> 2) * 6 + ((c >> 1) & 1) * 3 + k + (c & 1)];
    return v;
  };
  const float iso = 0.5f;
  const float x1 = c0[0] + step[0];
  const auto a = cell(0), b = cell(1);
  const auto ea =
      emit(iso::cellCaseIndex(a.data(), iso), a, iso, c0, step, iso::cellCaseIndex(a.data(), iso) <= 128);
  const auto eb = emit(iso::cellCaseIndex(b.data(), iso), b, iso, {x1, c0[1], c0[2]}, step,
                       iso::cellCaseIndex(b.data(), iso) <= 128);
  std::set<std::array<float, 3>> onFaceA, onFaceB;
  for (const auto& p : ea.points)
    if (p[0] == x1) onFaceA.insert(p);
  for (const auto& p : eb.points)
    if (p[0] == x1) onFaceB.insert(p);
  EXPECT_FALSE(onFaceA.empty());
  EXPECT_EQ(onFaceA, onFaceB);
}
