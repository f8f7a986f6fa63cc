// Both marching cubes against stored scikit-image surfaces and on the shapes whose topology is
// known; buffer growth, non-finite values and degenerate grids.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <set>

#include "qv/graphics/isosurface/choose.h"
#include "qv/graphics/isosurface/marching.h"
#include "test_grids.h"

namespace gi = qv::graphics::isosurface;
using namespace qv::graphics::isosurface::testing;

namespace {

enum class Algo { Walk, Slab };

gi::StripSurface run(Algo a, const TestGrid& g, float iso, int expectStatus = gi::kOk) {
  gi::StripSurface s;
  std::string msg;
  const int st = a == Algo::Walk ? gi::marchCubes(g.view(), iso, s, {}, msg)
                                 : gi::slabSurface(g.view(), iso, s, {}, msg);
  EXPECT_EQ(st, expectStatus) << msg;
  return s;
}

struct Field {
  const char* name;
  double (*f)(double, double, double);
  bool smooth;
};
const Field kFields[] = {{"sphere", sphereField, true},
                         {"sphere_unequal", sphereField, true},
                         {"torus", torusField, true},
                         {"p_orbital", pOrbitalField, true},
                         // Promolecules of a sulfonamide, cyclophosphamide and protonated haloperidol.
                         {"promolecule", nullptr, true},
                         {"promolecule_cyclophosphamide", nullptr, true},
                         {"promolecule_haloperidol", nullptr, true},
                         {"random", nullptr, false}};

}  // namespace

class AgainstReference : public ::testing::TestWithParam<std::tuple<int, Algo>> {};

TEST_P(AgainstReference, VerticesCountsVolumeAndArea) {
  const Field& field = kFields[std::get<0>(GetParam())];
  const Algo algo = std::get<1>(GetParam());
  const Reference ref = readReference(field.name);
  const TestGrid g = gridOf(ref, field.f);
  const auto s = run(algo, g, ref.iso);
  const auto tris = triangles(s);
  const Welded w = weld(tris);

  // Welded vertices: the same cut edges, positions to 1e-5 of the step along the edge.
  std::map<std::tuple<long, long, long, int>, std::array<double, 3>> ours, theirs;
  for (const auto& [p, id] : w.ids) ours[edgeKey({p[0], p[1], p[2]}, g)] = {p[0], p[1], p[2]};
  for (const auto& p : ref.vertices) theirs[edgeKey(p, g)] = p;
  ASSERT_EQ(ours.size(), w.ids.size()) << "two vertices on one edge";
  ASSERT_EQ(ours.size(), theirs.size());
  double worst = 0;
  for (const auto& [key, p] : theirs) {
    auto it = ours.find(key);
    ASSERT_NE(it, ours.end());
    ASSERT_GE(std::get<3>(key), 0) << "vertex on a grid point";
    for (int a = 0; a < 3; ++a) worst = std::max(worst, std::abs(it->second[a] - p[a]) / ref.steps[a]);
  }
  EXPECT_LT(worst, 1e-5);
  if (!field.smooth) return;

  EXPECT_EQ(long(tris.size()), ref.triangles);
  // Wound as written, every strip outward: no edge is run the same way by two triangles, and the
  // signed volume is the enclosed one.
  EXPECT_EQ(w.edgesRunAlike(), 0);
  EXPECT_NEAR(enclosedVolume(tris) / ref.volume, 1, 1e-4);
  EXPECT_NEAR(area(tris) / ref.area, 1, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Fields, AgainstReference,
                         ::testing::Combine(::testing::Range(0, int(std::size(kFields))),
                                            ::testing::Values(Algo::Walk, Algo::Slab)));

TEST(Marching, SphereVolumeNearTheExactBall) {
  const Reference ref = readReference("sphere");
  const TestGrid g = gridOf(ref, sphereField);
  const double exact = 4 * M_PI * std::pow(1.25, 3) / 3;
  for (Algo a : {Algo::Walk, Algo::Slab}) {
    const double v = enclosedVolume(orientedToLowerValues(triangles(run(a, g, ref.iso)), g));
    EXPECT_NEAR(v / exact, 1, 5e-3);
  }
}

// Both wind every triangle toward lower values, so their surfaces need no re-orientation.
TEST(Marching, SurfacesAreClosedWithTheirEulerCharacteristic) {
  auto twoBlobs = [](double x, double y, double z) {
    return std::exp(-((x - 1.5) * (x - 1.5) + y * y + z * z)) +
           std::exp(-((x + 1.5) * (x + 1.5) + y * y + z * z));
  };
  struct Row {
    TestGrid g;
    float iso;
    int euler;
  };
  const Reference sphere = readReference("sphere"), torus = readReference("torus");
  std::vector<Row> rows;
  rows.push_back({gridOf(sphere, sphereField), sphere.iso, 2});
  rows.push_back({gridOf(readReference("sphere_unequal"), sphereField), sphere.iso, 2});
  rows.push_back({gridOf(torus, torusField), torus.iso, 0});
  rows.push_back(
      {makeGrid(twoBlobs, {-2.53125, -1.5390625, -1.546875}, {0.125, 0.125, 0.125}, {41, 25, 25}), 0.5f, 4});
  for (const auto& r : rows)
    for (Algo a : {Algo::Walk, Algo::Slab}) {
    const auto tris = triangles(run(a, r.g, r.iso));
    const Welded w = weld(tris);
    for (const auto& [edge, n] : w.edgeUses()) ASSERT_EQ(n, 2);
    EXPECT_EQ(w.edgesRunAlike(), 0);
    EXPECT_EQ(w.euler(), r.euler);
    const double own = enclosedVolume(tris), oriented = enclosedVolume(orientedToLowerValues(tris, r.g));
    EXPECT_GT(own, 0);
    EXPECT_DOUBLE_EQ(own, oriented);
  }
}

// On a rough field both cut every ambiguous face alike from its two sides: the only open edges lie
// on the grid's own boundary, and no edge is run the same way by two triangles.
TEST(Marching, RoughFieldOpenOnlyAtTheGridBoundary) {
  const Reference ref = readReference("random");
  const TestGrid g = gridOf(ref, nullptr);
  for (Algo a : {Algo::Walk, Algo::Slab}) {
    const auto tris = triangles(run(a, g, ref.iso));
    const Welded w = weld(tris);
    std::vector<std::array<double, 3>> pos(w.ids.size());
    for (const auto& [p, id] : w.ids) pos[id] = {p[0], p[1], p[2]};
    int open = 0;
    for (const auto& [edge, n] : w.edgeUses()) {
      ASSERT_LE(n, 2);
      if (n == 2) continue;
      ++open;
      // The face holding the open segment: an axis on which both ends sit on one grid plane.
      const auto ka = edgeKey(pos[edge.first], g), kb = edgeKey(pos[edge.second], g);
      const long ia[3] = {std::get<0>(ka), std::get<1>(ka), std::get<2>(ka)};
      const long ib[3] = {std::get<0>(kb), std::get<1>(kb), std::get<2>(kb)};
      bool onBoundary = false;
      for (int x = 0; x < 3; ++x)
        if (x != std::get<3>(ka) && x != std::get<3>(kb) && ia[x] == ib[x] && (ia[x] == 0 || ia[x] == g.n[x] - 1))
          onBoundary = true;
      EXPECT_TRUE(onBoundary);
    }
    EXPECT_GT(open, 0);
    EXPECT_EQ(w.edgesRunAlike(), 0);
  }
}

TEST(Marching, SlabGrowthGivesTheSameStripsAndKeepsTheCapacities) {
  const Reference ref = readReference("torus");
  const TestGrid g = gridOf(ref, torusField);
  gi::singleSurfaceCapacities() = {1 << 24, 1 << 24};
  const auto big = run(Algo::Slab, g, ref.iso);
  gi::singleSurfaceCapacities() = {50, 200};
  const auto small = run(Algo::Slab, g, ref.iso);
  EXPECT_EQ(small.meshSizes, big.meshSizes);
  EXPECT_EQ(small.x, big.x);
  EXPECT_EQ(small.y, big.y);
  EXPECT_EQ(small.z, big.z);
  const gi::SlabCapacities grown = gi::singleSurfaceCapacities();
  EXPECT_GE(grown.meshes, big.meshCount());
  EXPECT_GE(grown.vertices, big.vertexCount());
  // The next surface starts with them and needs no growth.
  run(Algo::Slab, g, ref.iso);
  EXPECT_EQ(gi::singleSurfaceCapacities().meshes, grown.meshes);
  EXPECT_EQ(gi::singleSurfaceCapacities().vertices, grown.vertices);

  // One slab that overflows from nothing: count + twice the slab's output + slack.
  TestGrid slab = makeGrid(sphereField, {-1.5, -1.5, -0.0625}, {0.125, 0.125, 0.125}, {25, 25, 2});
  gi::singleSurfaceCapacities() = {1, 1};
  const auto one = run(Algo::Slab, slab, ref.iso);
  ASSERT_GT(one.meshCount(), 1);
  EXPECT_EQ(gi::singleSurfaceCapacities().meshes, 3 * one.meshCount() + 6000);
  EXPECT_EQ(gi::singleSurfaceCapacities().vertices, 3 * one.vertexCount() + 20000);
  gi::resetSlabCapacities();
}

// A pair shares its capacities: growth for either side resizes both, and the strips stay the same.
TEST(Marching, PairGrowthGivesTheSameStrips) {
  const TestGrid g = makeGrid(pOrbitalField, {-3, -3, -4.5}, {0.25, 0.25, 0.25}, {25, 25, 37});
  std::string msg;
  gi::StripSurface bigPlus, bigMinus, plus, minus;
  const gi::SlabCapacities single = gi::singleSurfaceCapacities();
  gi::pairSurfaceCapacities() = {1 << 22, 1 << 22};
  ASSERT_EQ(gi::slabSurfacePair(g.view(), 0.1f, bigPlus, bigMinus, {}, msg), gi::kOk);
  gi::pairSurfaceCapacities() = {7, 20};
  ASSERT_EQ(gi::slabSurfacePair(g.view(), 0.1f, plus, minus, {}, msg), gi::kOk);
  EXPECT_EQ(plus.meshSizes, bigPlus.meshSizes);
  EXPECT_EQ(minus.meshSizes, bigMinus.meshSizes);
  EXPECT_EQ(plus.x, bigPlus.x);
  EXPECT_EQ(minus.z, bigMinus.z);
  // The single surface keeps its own capacities.
  EXPECT_EQ(gi::singleSurfaceCapacities().meshes, single.meshes);
  EXPECT_EQ(gi::singleSurfaceCapacities().vertices, single.vertices);
  gi::resetSlabCapacities();
}

TEST(Marching, NonFiniteCellsGiveNothingAndLeaveTheirNeighbours) {
  const Reference ref = readReference("sphere");
  const TestGrid clean = gridOf(ref, sphereField);
  // A grid point just inside the surface, near (1.25, 0, 0).
  const long pi = 22, pj = 12, pk = 12;
  const long at = (pk * 25 + pj) * 25 + pi;
  const Point bp{clean.x[at], clean.y[at], clean.z[at]};
  for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    TestGrid holed = clean;
    holed.values[at] = bad;
    for (Algo a : {Algo::Walk, Algo::Slab}) {
      auto strips = [](const gi::StripSurface& s) {
        std::multiset<std::vector<Point>> out;
        std::int64_t base = 0;
        for (auto n : s.meshSizes) {
          std::vector<Point> m;
          for (int i = 0; i < n; ++i) m.push_back({s.x[base + i], s.y[base + i], s.z[base + i]});
          out.insert(m);
          base += n;
        }
        return out;
      };
      const auto full = strips(run(a, clean, ref.iso)), part = strips(run(a, holed, ref.iso));
      ASSERT_LT(part.size(), full.size());
      std::multiset<std::vector<Point>> missing = full;
      for (const auto& m : part) {
        auto it = missing.find(m);
        ASSERT_NE(it, missing.end()) << "a strip that the clean grid lacks";
        missing.erase(it);
      }
      // Every strip lost lies in the cells around the bad point.
      for (const auto& m : missing)
        for (const auto& p : m) {
          for (int x = 0; x < 3; ++x) EXPECT_LE(std::abs(p[x] - bp[x]), 0.125f);
        }
    }
  }
}

TEST(Marching, GridsWithoutCells) {
  for (std::array<int, 3> n : {std::array<int, 3>{1, 5, 5}, {5, 1, 5}, {5, 5, 1}, {5, 5, 0}}) {
    const TestGrid g = makeGrid(sphereField, {-1, -1, -1}, {0.5, 0.5, 0.5}, n);
    run(Algo::Walk, g, 0.5f, gi::kNoSurface);
    EXPECT_EQ(run(Algo::Slab, g, 0.5f).meshCount(), 0);
  }
  const TestGrid flat = makeGrid([](double, double, double) { return 0.1; }, {0, 0, 0}, {1, 1, 1}, {4, 4, 4});
  run(Algo::Walk, flat, 0.5f, gi::kNoSurface);
  EXPECT_EQ(run(Algo::Slab, flat, 0.5f).meshCount(), 0);
}

// A value equal to the iso value is below for the walk and above for the slab cut.
TEST(Marching, TiesAtTheIsoValue) {
  TestGrid g = makeGrid([](double, double, double) { return 0.0; }, {0, 0, 0}, {1, 1, 1}, {2, 2, 2});
  g.values[0] = 0.5f;  // corner 0 at the iso value
  g.values[7] = 1.0f;  // the far corner above
  const auto walk = run(Algo::Walk, g, 0.5f), slab = run(Algo::Slab, g, 0.5f);
  EXPECT_EQ(walk.meshSizes, (std::vector<std::int32_t>{3}));  // the far corner alone
  // The slab cut sees two corners above: corner 0's triangle, the second, collapses onto it.
  EXPECT_EQ(slab.meshSizes, (std::vector<std::int32_t>{3, 3}));
  for (int i = 3; i < 6; ++i) EXPECT_EQ((Point{slab.x[i], slab.y[i], slab.z[i]}), (Point{0, 0, 0}));
}

TEST(Marching, PairSurfacesAreTheTwoLevels) {
  // An odd field on a grid symmetric in z: the -value surface mirrors the +value one.
  const TestGrid g = makeGrid(pOrbitalField, {-3, -3, -4.5}, {0.25, 0.25, 0.25}, {25, 25, 37});
  gi::StripSurface plus, minus, single;
  std::string msg;
  ASSERT_EQ(gi::slabSurfacePair(g.view(), 0.1f, plus, minus, {}, msg), gi::kOk);
  ASSERT_EQ(gi::slabSurface(g.view(), 0.1f, single, {}, msg), gi::kOk);
  EXPECT_EQ(plus.meshSizes, single.meshSizes);
  EXPECT_EQ(plus.z, single.z);
  // Each lobe wound outward as written: both signed volumes positive, the lobes' orientations
  // toward lower values and toward higher ones. The mirror image of a cell's cut may split its
  // polygons along other diagonals, so the two volumes agree to the reference's tolerance.
  const double vp = enclosedVolume(triangles(plus)), vm = enclosedVolume(triangles(minus));
  EXPECT_GT(vp, 0);
  EXPECT_NEAR(vm / vp, 1, 1e-4);
  EXPECT_DOUBLE_EQ(vp, enclosedVolume(orientedToLowerValues(triangles(plus), g)));
  EXPECT_DOUBLE_EQ(vm, -enclosedVolume(orientedToLowerValues(triangles(minus), g)));
  for (float zc : minus.z) EXPECT_LT(zc, 0);

  // Only one lobe inside the box: the other side has no strip.
  const TestGrid upper = makeGrid(pOrbitalField, {-3, -3, 0.125}, {0.25, 0.25, 0.25}, {25, 25, 19});
  ASSERT_EQ(gi::slabSurfacePair(upper.view(), 0.1f, plus, minus, {}, msg), gi::kOk);
  EXPECT_GT(plus.meshCount(), 0);
  EXPECT_EQ(minus.meshCount(), 0);
}

TEST(Marching, BuffersBeyondTheLimitFail) {
  const Reference ref = readReference("sphere");
  const TestGrid g = gridOf(ref, sphereField);
  gi::StripSurface s;
  std::string msg;
  gi::MarchLimits small{100000};
  EXPECT_EQ(gi::marchCubes(g.view(), ref.iso, s, small, msg), gi::kOutOfMemory);
  EXPECT_NE(msg.find("memory limit"), std::string::npos);
  msg.clear();
  gi::resetSlabCapacities();
  EXPECT_EQ(gi::slabSurface(g.view(), ref.iso, s, small, msg), gi::kOutOfMemory);
  EXPECT_NE(msg.find("memory limit"), std::string::npos);
  EXPECT_EQ(gi::slabSurfacePair(g.view(), ref.iso, s, s, small, msg), gi::kOutOfMemory);
}

TEST(Choice, AlgorithmAndEmptySurfaces) {
  const Reference ref = readReference("sphere");
  const TestGrid g = gridOf(ref, sphereField);
  gi::StripSurface s, plus, minus;
  std::string msg;
  ASSERT_EQ(gi::singleSurfaceStrips(g.view(), ref.iso, true, s, {}, msg), gi::kOk);
  EXPECT_EQ(s.meshSizes, run(Algo::Walk, g, ref.iso).meshSizes);
  ASSERT_EQ(gi::singleSurfaceStrips(g.view(), ref.iso, false, s, {}, msg), gi::kOk);
  EXPECT_EQ(s.meshSizes, run(Algo::Slab, g, ref.iso).meshSizes);
  // All values below: nothing, for either algorithm and for the pair.
  for (bool walk : {true, false})
    EXPECT_EQ(gi::singleSurfaceStrips(g.view(), 2.f, walk, s, {}, msg), gi::kNoSurface);
  EXPECT_EQ(gi::pairSurfaceStrips(g.view(), 2.f, plus, minus, {}, msg), gi::kNoSurface);
  // A positive field has no -value side.
  ASSERT_EQ(gi::pairSurfaceStrips(g.view(), ref.iso, plus, minus, {}, msg), gi::kOk);
  EXPECT_GT(plus.meshCount(), 0);
  EXPECT_EQ(minus.meshCount(), 0);
  // A flat grid has no cell.
  const TestGrid flat = makeGrid(sphereField, {-1, -1, 0}, {0.5, 0.5, 0.5}, {5, 5, 1});
  for (bool walk : {true, false})
    EXPECT_EQ(gi::singleSurfaceStrips(flat.view(), 0.5f, walk, s, {}, msg), gi::kNoSurface);
  EXPECT_EQ(gi::pairSurfaceStrips(flat.view(), 0.5f, plus, minus, {}, msg), gi::kNoSurface);
}

// A long rough grid makes the walk grow its buffers several times between planes; every vertex
// still sits on a cut grid edge at its interpolated place.
TEST(Marching, WalkGrowthKeepsEveryVertex) {
  TestGrid g;
  g.n[0] = g.n[1] = 6, g.n[2] = 600;
  g.step[0] = 0.5f, g.step[1] = 0.25f, g.step[2] = 0.125f;
  std::uint32_t seed = 12345;
  for (int i = 0; i < 6 * 6 * 600; ++i) {
    seed = seed * 1664525u + 1013904223u;
    g.values.push_back(float(seed >> 8) / float(1 << 24));
  }
  fillPoints(g);
  const auto s = run(Algo::Walk, g, 0.5f);
  ASSERT_GT(s.meshCount(), 20000);  // past the starting room of 10000 strips
  EXPECT_EQ(std::accumulate(s.meshSizes.begin(), s.meshSizes.end(), std::int64_t(0)), s.vertexCount());
  for (std::int64_t n = 0; n < s.vertexCount(); ++n) {
    const auto [i, j, k, axis] = edgeKey({s.x[n], s.y[n], s.z[n]}, g);
    ASSERT_GE(axis, 0);
    long b[3] = {i, j, k};
    const std::int64_t lo = (b[2] * 6 + b[1]) * 6 + b[0];
    b[axis] += 1;
    const std::int64_t hi = (b[2] * 6 + b[1]) * 6 + b[0];
    const float va = g.values[lo], vb = g.values[hi];
    ASSERT_NE(va > 0.5f, vb > 0.5f);
    const float p[3] = {s.x[n], s.y[n], s.z[n]};
    const float c0[3] = {g.x[lo], g.y[lo], g.z[lo]};
    EXPECT_EQ(p[axis], (0.5f - va) / (vb - va) * g.step[axis] + c0[axis]);
  }
}
