#include "qv/surfaces/entities.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <limits>

#include "qv/surfaces/requests.h"
#include "surface_fixture.h"

namespace qv::surfaces {
namespace {

TEST(Entities, InstancesLabelsAndHosts) {
  SurfaceSet set;
  const std::string req = "surface=density property=potential value=0.002 resolution=Medium pending";
  const std::string d = descriptionFromRequest(req, "surface");
  Entity* a = addEntity(set, d, {req});
  Entity* b = addEntity(set, d, {req});
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a->instance, 0);
  EXPECT_EQ(b->instance, 1);
  EXPECT_EQ(a->label, "Surface1");
  EXPECT_EQ(b->label, "Surface2");
  EXPECT_EQ(descriptionValue(b->description, "LABEL=").value_or(""), "Surface2");
  // Both share one surface record; the request keeps its status word out.
  ASSERT_EQ(set.surfaces.size(), 1u);
  EXPECT_EQ(set.surfaces[0]->request, "surface=density property=potential value=0.002 resolution=Medium");
  EXPECT_EQ(set.surfaces[0]->status, kStatusPending);
  EXPECT_EQ(a->displayState, -1);  // pending: not available
  EXPECT_EQ(a->kind, kIsovalueSurface);
  EXPECT_EQ(similarEntity(*b, set), b);
  EXPECT_EQ(addEntity(set, d, {}), nullptr);

  // A label from the description is kept when free, else the stem's next.
  Entity* c = addEntity(set, "TYPE=HOMO~LABEL=Surface1~", {"surface=HOMO completed"});
  EXPECT_EQ(c->label, "Surface3");
  Entity* s = addEntity(set, "TYPE=slice~PROP=potential~", {"slice=potential", "volume=potential"});
  EXPECT_EQ(s->kind, kSlice);
  EXPECT_EQ(s->label, "Slice1");
  EXPECT_EQ(s->hosts[0].kind, kHostSlice);
  EXPECT_EQ(s->hosts[1].kind, kHostVolume);
  removeEntity(set, a);
  EXPECT_EQ(set.entities.size(), 3u);
  EXPECT_EQ(set.surfaces.size(), 2u);  // records stay
}

// An adjustable surface is the application's own cut of a grid, a back-end surface of the same
// request the job's: whichever comes first, each keeps a record of its own, and the back end's
// keeps its status and iso value.
TEST(Entities, AnAdjustableAndABackEndSurfaceOfOneRequestStayApart) {
  const std::string surface = "surface=density value=0.002 resolution=Medium";
  const std::string backEnd = descriptionFromRequest(surface, "surface");
  const std::string adjustable = "TYPE=density~ISOVAL=adjustable~PREFISO=0.002~REZ=Medium~";
  for (const bool backEndFirst : {true, false}) {
    SCOPED_TRACE(backEndFirst ? "back end's first" : "adjustable first");
    SurfaceSet set;
    Entity* made = nullptr;
    Entity* own = nullptr;
    auto addBackEnd = [&] { made = addEntity(set, backEnd, {surface + " completed"}); };
    auto addOwn = [&] { own = addEntity(set, adjustable, {surface, "volume=density resolution=Medium completed"}); };
    if (backEndFirst) addBackEnd(), addOwn();
    else addOwn(), addBackEnd();
    ASSERT_TRUE(made && own);
    ASSERT_EQ(made->kind, kIsovalueSurface);
    ASSERT_EQ(own->kind, kAdjustableSurface);
    ASSERT_NE(made->hosts[0].surface, nullptr);
    ASSERT_NE(own->hosts[0].surface, nullptr);
    EXPECT_NE(made->hosts[0].surface, own->hosts[0].surface);
    EXPECT_EQ(made->hosts[0].surface->entity, made);
    EXPECT_EQ(own->hosts[0].surface->entity, own);
    EXPECT_EQ(set.surfaces.size(), 2u);
    // A second back-end entity of that request still shares the back end's record.
    Entity* again = addEntity(set, backEnd, {surface});
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(again->hosts[0].surface, made->hosts[0].surface);
  }
}

TEST(Entities, CombinedStatus) {
  struct Case {
    int s[3];
    int combined;
    int display;
  };
  const Case cases[] = {{{3, 3, 2}, 2, -1}, {{1, 3, 3}, 3, 1}, {{3, 1, 3}, 1, -1}};
  for (const Case& c : cases) {
    Entity e;
    e.description = "TYPE=density~ISOVAL=adjustable~DISP=1~";
    for (int st : c.s) {
      Host h;
      h.status = st;
      e.hosts.push_back(h);
    }
    updateEntityStatus(e);
    EXPECT_EQ(e.status(), c.combined);
    EXPECT_EQ(e.displayState, c.display);
  }
}

TEST(Entities, InvalidateMakesHostsPending) {
  SurfaceSet set;
  Entity* e = addEntity(set, "TYPE=density~PROP=potential~DISP=1~PDISP=1~", {"surface=density property=potential completed"});
  Surface* s = e->firstSurface();
  s->dataOffset = 100, s->dataLength = 120;
  updateEntityStatus(*e);
  EXPECT_EQ(e->displayState, 1);
  EXPECT_EQ(e->mapState, 1);
  invalidateAll(set);
  EXPECT_EQ(e->displayState, -1);
  EXPECT_EQ(e->mapState, -1);
  EXPECT_EQ(s->status, kStatusPending);
  EXPECT_EQ(s->dataLength, 0);
}

TEST(Colours, IndexesAlongTheRange) {
  Surface s;
  s.request = "surface=density property=potential";
  test::addStrip(s.mesh[0], {{-1, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  s.values = {-40, 0, 40, noValue()};
  struct Case {
    float low, high;
    std::vector<int> want;
  };
  const Case cases[] = {{-40, 40, {0, 128, 255, 256}}, {40, -40, {255, 128, 0, 256}}, {5, 5, {128, 128, 128, 256}}};
  for (const Case& c : cases) {
    s.rangeLow = c.low, s.rangeHigh = c.high;
    assignColours(s);
    EXPECT_EQ(s.colourIndex, c.want) << c.low << ".." << c.high;
  }
  rangeFromValues(s);
  EXPECT_FLOAT_EQ(s.rangeLow, -40);
  EXPECT_FLOAT_EQ(s.rangeHigh, 40);
  s.request = "surface=density";
  rangeFromValues(s);
  EXPECT_EQ(s.rangeLow, 0);
  EXPECT_EQ(s.rangeHigh, 0);

  // Infinite values are no values: they once made the range 9999.99 to 9999.99.
  const float inf = std::numeric_limits<float>::infinity();
  s.request = "surface=density property=potential";
  s.values = {-40, inf, 40, -inf};
  rangeFromValues(s);
  trimRange(s.rangeLow, s.rangeHigh, nullptr, nullptr);
  EXPECT_FLOAT_EQ(s.rangeLow, -40);
  EXPECT_FLOAT_EQ(s.rangeHigh, 40);
  assignColours(s);
  EXPECT_EQ(s.colourIndex, (std::vector<int32_t>{0, 256, 255, 256}));
}

TEST(Colours, TrimmingToFiveSignificantDigits) {
  // Whatever the process's numeric locale, the texts use a point.
  const char* old = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
  struct Case {
    float in;
    const char* text;
    float out;
  };
  const Case cases[] = {{40, "40.0000", 40},
                        {0.032f, "0.03200", 0.032f},
                        {123.45f, "123.450", 123.45f},
                        {-20, "-20.0000", -20},
                        {12345.6f, "9999.99", 9999.99f},
                        {0.00012f, "0.00012", 0.00012f},
                        {-12345.6f, "-9999.99", -9999.99f},
                        {std::nanf(""), "0.00000", 0},
                        {-INFINITY, "-9999.99", -9999.99f}};
  for (const Case& c : cases) {
    float low = c.in, high = 0;
    std::string lowText;
    trimRange(low, high, &lowText, nullptr);
    EXPECT_EQ(lowText, c.text);
    EXPECT_FLOAT_EQ(low, c.out);
  }
  Entity e;
  e.description = "TYPE=density~PVAL=-40.00@40.00~";
  auto r = rangeItem(e);
  ASSERT_TRUE(r);
  EXPECT_FLOAT_EQ(r->first, -40);
  EXPECT_FLOAT_EQ(r->second, 40);
  setRangeItem(e, r->first, r->second);
  EXPECT_EQ(descriptionValue(e.description, "PVAL=").value_or(""), "-40.0000@40.0000");
  if (old) std::setlocale(LC_NUMERIC, "C");
}

TEST(Geometry, OctahedronAreaAndVolume) {
  Surface s;
  test::addOctahedron(s.mesh[0], 1.0f, {0, 0, 0});
  double area = 0, volume = 0;
  areaAndVolume(s, area, volume);
  EXPECT_NEAR(area, 4 * std::sqrt(3.0), 1e-5);
  EXPECT_NEAR(volume, 4.0 / 3.0, 1e-5);
  // Two lobes, the second turned inside out: absolute volumes a mesh add.
  test::addOctahedron(s.mesh[1], 1.0f, {3, 0, 0}, true);
  areaAndVolume(s, area, volume);
  EXPECT_NEAR(area, 8 * std::sqrt(3.0), 1e-5);
  EXPECT_NEAR(volume, 8.0 / 3.0, 1e-5);
}

// A cube of six four-vertex strips: a closed mesh encloses its volume whatever way its strips turn
// and whatever normals its file gave (none at all, as a file without normals reads, included); a
// cavity whose normals point into it is taken out.
TEST(Geometry, ClosedMeshVolumeWhateverTheStripsTurn) {
  enum Normals { None, Outward, Inward };
  // Face of the cube of half edge h about c on axis a at side s, turned as seen from +a, or outward.
  auto addFace = [](Mesh& m, float h, int a, float s, bool outward, Normals normals, float cavity) {
    const int b = (a + 1) % 3, c = (a + 2) % 3;
    float corner[4][2] = {{-h, -h}, {h, -h}, {-h, h}, {h, h}};
    if (outward && s < 0)
      for (auto& p : corner) std::swap(p[0], p[1]);
    m.stripLengths.push_back(4);
    for (const auto& q : corner) {
      float p[3], n[3] = {0, 0, 0};
      p[a] = s * h, p[b] = q[0], p[c] = q[1];
      if (normals != None) n[a] = (normals == Outward ? s : -s) * cavity;
      m.vertices.push_back({p[0], p[1], p[2], n[0], n[1], n[2]});
    }
  };
  auto addCube = [&](Mesh& m, float h, bool outward, Normals normals, float cavity = 1) {
    for (int a = 0; a < 3; ++a)
      for (float s : {-1.f, 1.f}) addFace(m, h, a, s, outward, normals, cavity);
  };
  const struct {
    bool outward;
    Normals normals;
  } cases[] = {{false, None}, {true, None}, {false, Outward}, {true, Inward}, {false, Inward}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "outward " << c.outward << " normals " << c.normals);
    Surface s;
    addCube(s.mesh[0], 0.75f, c.outward, c.normals);
    double area = 0, volume = 0;
    areaAndVolume(s, area, volume);
    EXPECT_NEAR(area, 13.5, 1e-12);
    EXPECT_NEAR(volume, 3.375, 1e-12);
    // A cavity of half edge 0.25, its normals into it (out of the material between the two).
    if (c.normals == None) continue;
    addCube(s.mesh[0], 0.25f, !c.outward, c.normals, -1);
    areaAndVolume(s, area, volume);
    EXPECT_NEAR(area, 15.0, 1e-12);
    EXPECT_NEAR(volume, 3.25, 1e-12);
  }
}

TEST(Geometry, BoundsAndLobes) {
  Surface s;
  test::addStrip(s.mesh[0], {{0, 0, 0}});
  const double c[3] = {0, 0, 0};
  EXPECT_FLOAT_EQ(computeBounds(s, c), 0);
  s = Surface();
  test::addStrip(s.mesh[0], {{-1, 0, 0}, {1, 0, 0}});
  EXPECT_FLOAT_EQ(computeBounds(s, c), 1.1f);
  EXPECT_FLOAT_EQ(s.boxMin[0], -1);
  EXPECT_FLOAT_EQ(s.boxMax[0], 1);

  // Lobes change places only when both exist and SWAP= is exactly "1".
  SurfaceSet set;
  Entity* e = addEntity(set, "TYPE=HOMO~SWAP=01~", {"surface=HOMO completed"});
  Surface* mo = e->firstSurface();
  test::addStrip(mo->mesh[0], {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
  applySwap(*e);
  EXPECT_EQ(mo->mesh[1].vertices.size(), 0u);
  setEntityItem(*e, "SWAP=", "1");
  applySwap(*e);
  EXPECT_EQ(mo->mesh[0].vertices.size(), 3u);  // mesh 1 empty: nothing to swap
  test::addStrip(mo->mesh[1], {{-1, 0, 0}, {-2, 0, 0}, {-3, 0, 0}, {-4, 0, 0}});
  applySwap(*e);
  EXPECT_EQ(mo->mesh[0].vertices.size(), 4u);
  EXPECT_EQ(mo->mesh[1].vertices.size(), 3u);
}

}  // namespace
}  // namespace qv::surfaces
