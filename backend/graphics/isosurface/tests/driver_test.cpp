// The isosurface hooks on the back end's records: objects made, their fields, what is left in the
// object list on every result.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "qv/graphics/isosurface/driver.h"
#include "qv/graphics/isosurface/marching.h"
#include "test_grids.h"

namespace gi = qv::graphics::isosurface;
namespace gr = qv::graphics;
using namespace qv::graphics::isosurface::testing;

namespace {

// The sphere reference grid as a grid object of the run.
gr::GraphObject* gridObject(gr::GraphicsRun& run, const TestGrid& t) {
  gr::GraphObject* g = run.objects.create();
  g->form = gr::kRegularGrid;
  g->valueType = gr::kFloatValues;
  g->nx = int(t.n[0]), g->ny = int(t.n[1]), g->nz = int(t.n[2]);
  g->xMin = t.origin[0], g->yMin = t.origin[1], g->zMin = t.origin[2];
  g->xStep = t.step[0], g->yStep = t.step[1], g->zStep = t.step[2];
  g->values = t.values;
  // With the points made here, viewOf finds x filled and does not make them itself.
  EXPECT_EQ(gr::makeGridPoints(*g, false), 0);
  return g;
}

// Checks the fields that buildSurface sets. It returns void because the ASSERT macros leave the
// function with a plain return.
void expectSurfaceObject(const gr::GraphObject* s) {
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->form, gr::kPointSet);
  EXPECT_EQ(s->valueType, gr::kFloatValues);
  EXPECT_GT(s->pointCount, 0);
  EXPECT_EQ(s->madeCount, s->pointCount);
  for (const auto* a : {&s->x, &s->y, &s->z, &s->normalX, &s->normalY, &s->normalZ, &s->values})
    EXPECT_EQ(a->size(), std::size_t(s->pointCount));
  for (const auto* a : {&s->normalX, &s->normalY, &s->normalZ, &s->values})
    for (float v : *a) ASSERT_EQ(v, 0.f);
  // The strip sizes share out the vertices in order with none left over, and a strip needs at
  // least 3 of them to hold a triangle.
  EXPECT_EQ(std::accumulate(s->indices.begin(), s->indices.end(), 0L), long(s->pointCount));
  for (int n : s->indices) EXPECT_GE(n, 3);
}

}  // namespace

TEST(IsoDriver, SingleSurfaceByTheChosenAlgorithm) {
  const Reference ref = readReference("sphere");
  const TestGrid t = gridOf(ref, sphereField);
  for (int newMC : {1, 0}) {
    gr::GraphicsRun run;
    // This test goes through the installed hooks; those that call gi::isoSurface directly need no
    // installation.
    gi::installIsosurfaces(run.engines);
    run.settings.newMarchingCubes = newMC;
    gr::GraphRequest request;
    request.result = gridObject(run, t);
    request.value = ref.iso;
    gr::GraphObject* surface = nullptr;
    ASSERT_EQ(run.engines.isoSurface(run, request, surface), 0);
    expectSurfaceObject(surface);
    // The two objects are the request's grid and the new surface, both in the run's list.
    EXPECT_EQ(run.objects.size(), 2);
    EXPECT_TRUE(run.objects.contains(surface));
    gi::StripSurface direct;
    // The same grid cut without the driver must give the same strips, which shows both that the
    // setting picks the algorithm and that the move into the object loses nothing.
    std::string msg;
    if (newMC)
      gi::marchCubes(t.view(), ref.iso, direct, {}, msg);
    else
      gi::slabSurface(t.view(), ref.iso, direct, {}, msg);
    EXPECT_EQ(surface->indices, direct.meshSizes);
    EXPECT_EQ(surface->x, direct.x);
  }
}

// A van der Waals or probe function is a distance, negative inside the molecule, and a surface at
// a negative iso value (a potential's lobe) encloses the values below it: both are wound outward
// from the values below, by either algorithm, as a density surface is from the values above.
TEST(IsoDriver, SurfacesWoundOutwardFromWhatTheyEnclose) {
  const Reference ref = readReference("sphere");
  // The zero level of the distance case is a sphere of radius 1.25, with a volume of about 8.18;
  // the other two cases are measured against the same ball.
  const double ball = 4 * M_PI * std::pow(1.25, 3) / 3;
  const struct {
    const char* what;
    double (*f)(double, double, double);
    float iso;
    bool distance;
  } cases[] = {
      {"density", sphereField, ref.iso, false},
      {"distance", [](double x, double y, double z) { return std::sqrt(x * x + y * y + z * z) - 1.25; }, 0.f, true},
      {"negative lobe", [](double x, double y, double z) { return -sphereField(x, y, z); }, -ref.iso, false},
  };
  for (const auto& c : cases)
    for (int newMC : {1, 0}) {
      SCOPED_TRACE(testing::Message() << c.what << " NEW_MC " << newMC);
      const TestGrid t = gridOf(ref, c.f);
      gr::GraphicsRun run;
      gi::installIsosurfaces(run.engines);
      run.settings.newMarchingCubes = newMC;
      gr::GraphRequest request;
      request.result = gridObject(run, t);
      request.value = c.iso;
      // The property code alone marks the function as a distance. The iso value here is 0, not
      // negative, so without the term the driver would choose Higher and wind the surface inward.
      if (c.distance) request.terms.resize(1), request.terms[0].propertyCode = gr::kPropVdw;
      gr::GraphObject* surface = nullptr;
      ASSERT_EQ(run.engines.isoSurface(run, request, surface), 0);
      expectSurfaceObject(surface);
      gi::StripSurface strips{surface->x, surface->y, surface->z, surface->indices};
      // The volume is signed, so a surface wound the wrong way gives a ratio near -1 and fails,
      // even with every vertex in its place.
      EXPECT_NEAR(enclosedVolume(triangles(strips)) / ball, 1, 1e-2);
    }
}

TEST(IsoDriver, NoSurfaceLeavesNoObject) {
  const Reference ref = readReference("sphere");
  const TestGrid t = gridOf(ref, sphereField);
  const TestGrid flat = makeGrid(sphereField, {-1, -1, 0}, {0.5, 0.5, 0.5}, {5, 5, 1});
  struct Row {
    const TestGrid* grid;
    float value;
  };
  // Two ways to have no surface: an iso value of 2 that the field never reaches, and a grid of a
  // single z plane, which has no cells.
  for (const Row& r : {Row{&t, 2.f}, Row{&flat, 0.5f}}) {
    for (int newMC : {1, 0}) {
      gr::GraphicsRun run;
      run.settings.newMarchingCubes = newMC;
      gr::GraphRequest request;
      request.result = gridObject(run, *r.grid);
      request.value = r.value;
      // A pointer that is not null at the start shows that isoSurface clears its output even when
      // it returns early. It is never dereferenced.
      gr::GraphObject* s = reinterpret_cast<gr::GraphObject*>(1);
      EXPECT_EQ(gi::isoSurface(run, request, s), 8);
      EXPECT_EQ(s, nullptr);
      gr::GraphObject *a = nullptr, *b = nullptr;
      EXPECT_EQ(gi::isoSurfacePair(run, request, a, b), 8);
      EXPECT_EQ(a, nullptr);
      EXPECT_EQ(b, nullptr);
      // Only the grid object remains after both calls, since buildSurface is not reached without
      // strips.
      EXPECT_EQ(run.objects.size(), 1);
    }
  }
}

TEST(IsoDriver, PairWithOneLobeAndWithBoth) {
  struct Row {
    TestGrid grid;
    bool minusSide;
  };
  // The first grid starts at z = 0.125 and so misses the negative lobe; the second runs from -4.5
  // to 4.5 (36 steps of 0.25) and holds both.
  const Row rows[] = {
      {makeGrid(pOrbitalField, {-3, -3, 0.125}, {0.25, 0.25, 0.25}, {25, 25, 19}), false},
      {makeGrid(pOrbitalField, {-3, -3, -4.5}, {0.25, 0.25, 0.25}, {25, 25, 37}), true},
  };
  for (const auto& r : rows) {
    gr::GraphicsRun run;
    run.settings.newMarchingCubes = 1;  // pairs ignore it
    gr::GraphRequest request;
    request.result = gridObject(run, r.grid);
    request.value = 0.1f;
    gr::GraphObject *plus = nullptr, *minus = nullptr;
    ASSERT_EQ(gi::isoSurfacePair(run, request, plus, minus), 0);
    expectSurfaceObject(plus);
    if (r.minusSide) {
      expectSurfaceObject(minus);
      for (float z : minus->z) ASSERT_LT(z, 0);
    } else {
      // A side without strips gets no object, and the call still succeeds.
      EXPECT_EQ(minus, nullptr);
    }
    // The grid and the plus surface make 2, the minus surface a third.
    EXPECT_EQ(run.objects.size(), r.minusSide ? 3 : 2);
    gi::StripSurface p, m;
    std::string msg;
    gi::slabSurfacePair(r.grid.view(), 0.1f, p, m, {}, msg);
    EXPECT_EQ(plus->indices, p.meshSizes);
  }
}

TEST(IsoDriver, BuffersBeyondTheGridLimitFailWithNoObjectLeft) {
  const Reference ref = readReference("sphere");
  const TestGrid t = gridOf(ref, sphereField);
  for (int newMC : {1, 0}) {
    // The slab capacities outlive a call and keep their growth, so what earlier tests left behind
    // would change the size asked for here.
    gi::resetSlabCapacities();
    gr::GraphicsRun run;
    run.settings.newMarchingCubes = newMC;
    // limitsOf allows 16 bytes per grid point, here 16000, while the walk asks for 640000 before
    // its first plane. The limit bears on the buffers; viewOf does not compare the grid's own size
    // with it.
    run.maxGridPoints = 1000;
    gr::GraphRequest request;
    request.result = gridObject(run, t);
    request.value = ref.iso;
    gr::GraphObject *s = nullptr, *b = nullptr;
    // Status 2 is kOutOfMemory, as distinct from the 8 of a grid without a surface.
    EXPECT_EQ(gi::isoSurface(run, request, s), 2);
    EXPECT_EQ(gi::isoSurfacePair(run, request, s, b), 2);
    // The failure comes while the strips are being made, before an object is created, so there is
    // none to remove.
    EXPECT_EQ(run.objects.size(), 1);
  }
  // The capacities are shared by the whole process, so they are put back for the tests that
  // follow.
  gi::resetSlabCapacities();
}
