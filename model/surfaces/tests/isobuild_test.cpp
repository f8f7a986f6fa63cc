/*
 * Checks how a surface is cut from a grid of values at an iso value, using stored reference grids
 * and small grids whose result can be worked out by hand. buildLobe cuts one mesh, makeIsoSurface
 * rebuilds an entity's lobes, and mapProperty puts a second grid's values on the vertices. The
 * meshes are judged by area, enclosed volume, topology and exact vertex positions. The last test
 * goes the longer way, from a grid file through loadEntityData to the mesh. A surface keeps a
 * pointer to its grid, so the grid has to outlive the surface cut from it.
 */
#include "qv/surfaces/isobuild.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <tuple>

namespace qv::surfaces {
namespace {

// One stored grid with its iso value and two pairs of measures; the sphere and torus test holds
// the mesh to within 1% of both pairs.
struct Field {
  Volume grid;
  float iso = 0;
  double area = 0, volume = 0, exactArea = 0, exactVolume = 0;
};

// A field written by tests/reference/surfaces/app_iso_make.py with its reference measures.
Field loadField(const std::string& name) {
  Field f;
  std::ifstream ref(std::string(QV_SURFACE_REFERENCE) + "/app_iso_reference.txt");
  std::string line;
  bool found = false;
  while (std::getline(ref, line)) {
    // The space is part of the match, so a name that is merely the beginning of a longer one does
    // not take that one's line.
    if (line.rfind(name + " ", 0) != 0) continue;
    std::istringstream in(line.substr(name.size()));
    Volume& g = f.grid;
    in >> g.divisions[0] >> g.divisions[1] >> g.divisions[2] >> g.origin[0] >> g.origin[1] >> g.origin[2] >> g.step >>
        f.iso >> f.area >> f.volume >> f.exactArea >> f.exactVolume;
    // A missing or malformed number leaves the stream failed, so found means that all eleven...
    // numbers and the iso value were read.
    found = bool(in);
  }
  // EXPECT and not ASSERT, because GoogleTest's fatal assertions need a function that returns
  // void; after a failure the caller still receives the incomplete Field.
  EXPECT_TRUE(found) << name;
  Volume& g = f.grid;
  // The far corner lies divisions - 1 steps from the origin: 25 points 0.25 apart that start at -3
  // end at -3 + 24 * 0.25 = 3.
  for (int a = 0; a < 3; ++a) g.farCorner[a] = g.origin[a] + float(g.divisions[a] - 1) * g.step;
  g.values.resize(size_t(g.divisions[0]) * g.divisions[1] * g.divisions[2]);
  std::ifstream data(std::string(QV_SURFACE_REFERENCE) + "/" + name + ".f32", std::ios::binary);
  // The values are raw floats in the machine's own byte order. A file shorter than the grid sets
  // the stream's fail bit, which the next check reports.
  data.read(reinterpret_cast<char*>(g.values.data()), std::streamsize(g.values.size() * sizeof(float)));
  EXPECT_TRUE(bool(data)) << name;
  return f;
}

// Measures a copy placed in mesh 0 of a fresh surface. Mesh 1 stays empty there, so the result
// belongs to this mesh alone and is not the sum of two lobes.
double meshArea(const Mesh& m) {
  Surface s;
  s.mesh[0] = m;
  double area = 0, volume = 0;
  areaAndVolume(s, area, volume);
  return area;
}

double meshVolume(const Mesh& m) {
  Surface s;
  s.mesh[0] = m;
  double area = 0, volume = 0;
  areaAndVolume(s, area, volume);
  return volume;
}

// Welds vertices by exact position and returns V - E + F, checking every edge lies in two triangles.
int eulerCharacteristic(const Mesh& m, bool& closed) {
  std::map<std::tuple<float, float, float>, int> ids;
  std::vector<int> id;
  // emplace leaves a known position alone and returns its old number; a new position gets the
  // count so far, so numbers run 0, 1, 2 in order of first appearance.
  for (const Point& p : m.vertices) id.push_back(ids.emplace(std::make_tuple(p.x, p.y, p.z), int(ids.size())).first->second);
  std::map<std::pair<int, int>, int> edges;
  int faces = 0;
  size_t first = 0;
  for (int32_t n : m.stripLengths) {
    // A strip of n vertices holds n - 2 triangles, each made of three consecutive vertices.
    for (int32_t t = 0; t + 2 < n; ++t) {
      const int a = id[first + t], b = id[first + t + 1], c = id[first + t + 2];
      // Triangles with two corners welded together have no area; counting them would add false
      // faces and edges and spoil both results.
      if (a == b || b == c || a == c) continue;
      ++faces;
      // The smaller number goes first, so the edge 5-2 of one triangle and 2-5 of its neighbour
      // count under the same key.
      for (auto [u, v] : {std::pair{a, b}, std::pair{b, c}, std::pair{c, a}}) ++edges[{std::min(u, v), std::max(u, v)}];
    }
    first += size_t(n);
  }
  closed = true;
  for (auto& [e, count] : edges) closed &= count == 2;
  // A closed surface like a sphere gives 2 and a torus 0; an octahedron, for instance, has 6 - 12
  // + 8 = 2.
  return int(ids.size()) - int(edges.size()) + faces;
}

TEST(AppIsosurface, SphereAndTorusTopologyAreaAndVolume) {
  for (const char* name : {"app_iso_sphere", "app_iso_torus"}) {
    SCOPED_TRACE(name);
    Field f = loadField(name);
    Surface s;
    ASSERT_TRUE(buildLobe(s, 0, &f.grid, f.iso));
    EXPECT_EQ(s.isoValue, f.iso);
    EXPECT_EQ(s.surfaceGrid, &f.grid);
    const double area = meshArea(s.mesh[0]), volume = meshVolume(s.mesh[0]);
    EXPECT_NEAR(area, f.area, 0.01 * f.area);
    EXPECT_NEAR(volume, f.volume, 0.01 * f.volume);
    EXPECT_NEAR(area, f.exactArea, 0.01 * f.exactArea);
    EXPECT_NEAR(volume, f.exactVolume, 0.01 * f.exactVolume);
    // Off the grid values (no vertex on a corner) the cut welds into a closed manifold.
    Surface off;
    // The factor 1.037 moves the iso value off the values stored in the grid. A cut exactly
    // through a grid corner puts the vertices of several edges on one point, and welding those
    // would disturb the count.
    ASSERT_TRUE(buildLobe(off, 0, &f.grid, f.iso * 1.037f));
    bool closed = false;
    EXPECT_EQ(eulerCharacteristic(off.mesh[0], closed), std::string(name) == "app_iso_sphere" ? 2 : 0);
    EXPECT_TRUE(closed);
    // Every vertex inside the box as the cells are laid out.
    const float h = float(double(f.grid.step) * 0.99999);
    // The cells are laid out with a step shortened to 0.99999 of the grid's, so the mesh ends
    // slightly before the far corner. The factor 1.000001 leaves room for float rounding.
    for (const Point& p : s.mesh[0].vertices) {
      const float at[3] = {p.x, p.y, p.z};
      for (int a = 0; a < 3; ++a) {
        EXPECT_GE(at[a], f.grid.origin[a]);
        EXPECT_LE(at[a], f.grid.origin[a] + float(f.grid.divisions[a] - 1) * h * 1.000001f);
      }
    }
  }
}

TEST(AppIsosurface, NormalsFollowTheNegativeGradient) {
  Field f = loadField("app_iso_sphere");
  Surface s;
  ASSERT_TRUE(buildLobe(s, 0, &f.grid, f.iso));
  double worst = 0;
  for (const Point& p : s.mesh[0].vertices) {
    const double r = std::sqrt(double(p.x) * p.x + double(p.y) * p.y + double(p.z) * p.z);
    // This field grows outward, so the direction of falling values is toward the centre; the minus
    // sign makes a perfect normal give 1.
    const double dot = -(p.x * p.nx + p.y * p.ny + p.z * p.nz) / r;
    // Rounding can carry dot just above 1, where acos returns NaN. std::max would then keep the
    // old worst and hide that vertex, hence the clamp.
    worst = std::max(worst, std::acos(std::min(1.0, dot)) * 180 / M_PI);
    EXPECT_NEAR(p.nx * p.nx + p.ny * p.ny + p.nz * p.nz, 1.0f, 1e-5f);
  }
  EXPECT_LT(worst, 1.0);
}

// One cell, values 1 above and 0 below at iso 0.5: each vertex at the middle of its edge.
TEST(AppIsosurface, CellCasesCutTheTabledEdges) {
  // Bit n of index says that corner n is above the iso value. In a corner number bit 0 is x, bit 1
  // is y and bit 2 is z, and an edge is named by its two corners.
  struct Case {
    int index;
    std::vector<std::vector<const char*>> strips;
  };
  // The cases go from one corner above (1) to its complement (254), which cuts the same three
  // edges in the opposite turn. 105 sets corners 0, 3, 5 and 6, no two of them joined by an edge,
  // and so gives four separate triangles.
  const std::vector<Case> cases = {
      {1, {{"0-2", "0-4", "0-1"}}},
      {3, {{"1-3", "0-2", "1-5", "0-4"}}},
      {6, {{"0-1", "1-5", "1-3"}, {"2-3", "2-6", "0-2"}}},
      {7, {{"0-4", "1-5", "2-6", "1-3", "2-3"}}},
      {15, {{"1-5", "3-7", "0-4", "2-6"}}},
      {60, {{"1-5", "0-4", "5-7", "4-6"}, {"1-3", "3-7", "0-2", "2-6"}}},
      {105, {{"6-7", "4-6", "2-6"}, {"5-7", "1-5", "4-5"}, {"3-7", "2-3", "1-3"}, {"0-1", "0-2", "0-4"}}},
      {129, {{"3-7", "5-7", "6-7"}, {"0-1", "0-2", "0-4"}}},
      {254, {{"0-4", "0-2", "0-1"}}},
  };
  const float h = float(0.99999);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    Volume g;
    g.divisions[0] = g.divisions[1] = g.divisions[2] = 2;
    g.step = 1;
    g.farCorner[0] = g.farCorner[1] = g.farCorner[2] = 1;
    // Corner numbers follow the storage order of the grid, x fastest, so pushing corners 0 to 7
    // fills the cell directly.
    for (int corner = 0; corner < 8; ++corner) g.values.push_back((c.index >> corner) & 1 ? 1.0f : 0.0f);
    Surface s;
    ASSERT_TRUE(buildLobe(s, 0, &g, 0.5f));
    ASSERT_EQ(s.mesh[0].stripLengths.size(), c.strips.size());
    size_t v = 0;
    for (size_t k = 0; k < c.strips.size(); ++k) {
      ASSERT_EQ(size_t(s.mesh[0].stripLengths[k]), c.strips[k].size());
      for (const char* edge : c.strips[k]) {
        const int a = edge[0] - '0', b = edge[2] - '0';
        // The corners of an edge differ in one bit, which names its axis. For 1-5 the difference
        // is 4, so the axis is z; corner 1 has x set, and the vertex is expected at (h, 0, h / 2).
        const int axis = (a ^ b) == 1 ? 0 : (a ^ b) == 2 ? 1 : 2;
        // v runs on through the strips, since their vertices lie one strip after another in a
        // single list.
        const Point& p = s.mesh[0].vertices[v++];
        const float at[3] = {p.x, p.y, p.z};
        for (int i = 0; i < 3; ++i)
          EXPECT_FLOAT_EQ(at[i], i == axis ? 0.5f * h : ((a >> i) & 1 ? h : 0.0f)) << edge << " axis " << i;
      }
    }
  }
}

TEST(AppIsosurface, EmptyGridsMissingValuesAndEqualCorners) {
  Field f = loadField("app_iso_sphere");
  Surface s;
  // No grid, a flat grid, iso values beyond the range: empty meshes.
  EXPECT_TRUE(buildLobe(s, 0, nullptr, 1.0f));
  EXPECT_TRUE(s.mesh[0].empty());
  Volume flat = f.grid;
  // One layer in z leaves no cell to cut, although the values of the full grid are still there.
  flat.divisions[2] = 1;
  EXPECT_TRUE(buildLobe(s, 0, &flat, 1.0f));
  EXPECT_TRUE(s.mesh[0].empty());
  for (float iso : {-1.0f, 100.0f}) {
    EXPECT_TRUE(buildLobe(s, 0, &f.grid, iso));
    EXPECT_TRUE(s.mesh[0].empty()) << iso;
  }
  // A missing value punches a hole: the cells around it contribute nothing.
  Surface whole, holed;
  ASSERT_TRUE(buildLobe(whole, 0, &f.grid, 1.0f));
  Volume g = f.grid;
  const int nx = g.divisions[0], ny = g.divisions[1];
  // x runs fastest, then y, then z, so this is point 25 in x, 15 in y and 15 in z.
  g.values[size_t((15 * ny + 15) * nx + 25)] = noValue();  // (1.0, 0, 0), on the sphere
  ASSERT_TRUE(buildLobe(holed, 0, &g, 1.0f));
  EXPECT_LT(holed.mesh[0].vertices.size(), whole.mesh[0].vertices.size());
  EXPECT_LT(meshArea(holed.mesh[0]), meshArea(whole.mesh[0]));
  // A corner equal to the iso value counts as below: the vertex lands on it.
  Volume cell;
  cell.divisions[0] = cell.divisions[1] = cell.divisions[2] = 2;
  cell.step = 1;
  cell.farCorner[0] = cell.farCorner[1] = cell.farCorner[2] = 1;
  cell.values = {2, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
  // Corner 0 alone is above, which is case 1 with a single triangle. On edge 0-2 the cut lies at
  // (2 - 0.5) / (2 - 0.5) = 1 of the way, right at corner 2.
  ASSERT_TRUE(buildLobe(s, 0, &cell, 0.5f));
  ASSERT_EQ(s.mesh[0].stripLengths, std::vector<int32_t>{3});
  EXPECT_FLOAT_EQ(s.mesh[0].vertices[0].y, float(0.99999));  // edge 0-2 at corner 2
}

TEST(AppIsosurface, MemoryLimitLeavesTheMeshEmptyWithOneMessage) {
  Field f = loadField("app_iso_sphere");
  std::vector<std::string> said;
  const StatusSink status = [&](const std::string& text) { said.push_back(text); };
  Surface s;
  ASSERT_TRUE(buildLobe(s, 0, &f.grid, 1.0f, kMeshMemoryLimit, status));
  const float before = s.isoValue;
  // A limit of 65536 is too small for this mesh. The failed build drops the old mesh but keeps the
  // old iso value, and the one message counted below also shows that the successful build said
  // nothing.
  EXPECT_FALSE(buildLobe(s, 0, &f.grid, 0.9f, 1 << 16, status));
  EXPECT_TRUE(s.mesh[0].empty());
  EXPECT_EQ(s.isoValue, before);
  EXPECT_EQ(said.size(), 1u);
}

// A p orbital along x: x exp(-r^2).
Volume pOrbital() {
  Volume g;
  const int n = 25;
  g.divisions[0] = g.divisions[1] = g.divisions[2] = n;
  g.step = 0.25f;
  for (int a = 0; a < 3; ++a) g.origin[a] = -3, g.farCorner[a] = 3;
  // z is the outer loop and x the inner one, to match the order in which the grid code reads
  // values.
  for (int k = 0; k < n; ++k)
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        const double x = -3 + 0.25 * i, y = -3 + 0.25 * j, z = -3 + 0.25 * k;
        g.values.push_back(float(x * std::exp(-(x * x + y * y + z * z))));
      }
  return g;
}

TEST(AppIsosurface, OrbitalLobesSwapAndDensityKeepsOneMesh) {
  Volume g = pOrbital();
  Surface s;
  s.surfaceGrid = &g;
  Entity e;
  e.description = "TYPE=HOMO~";
  e.hosts.push_back(Host{"surface=HOMO", 0, kHostSurface, &s, nullptr, nullptr});
  const double centre[3] = {0, 0, 0};
  // The entity reaches the grid through its host's surface, so surfaceGrid has to be set first.
  // Mesh 0 is cut at 0.032 and mesh 1 at -0.032, the lobe on the negative x side.
  makeIsoSurface(e, 0.032f, centre);
  ASSERT_FALSE(s.mesh[0].empty());
  ASSERT_FALSE(s.mesh[1].empty());
  for (const Point& p : s.mesh[0].vertices) EXPECT_GT(p.x, 0);
  for (const Point& p : s.mesh[1].vertices) EXPECT_LT(p.x, 0);
  EXPECT_NEAR(meshArea(s.mesh[0]), meshArea(s.mesh[1]), 1e-3 * meshArea(s.mesh[0]));
  EXPECT_EQ(s.isoValue, 0.032f);
  // Mesh 1's normals also point to lower values: into its lobe, toward -x at its tip.
  for (const Point& p : s.mesh[1].vertices) {
    // Keeps vertices near the tip. The lowest value on the axis is at x = -0.71, so beyond x = -1
    // values fall in the +x direction and the normal has to point that way.
    if (std::fabs(p.y) < 0.2f && std::fabs(p.z) < 0.2f && p.x < -1) {
      EXPECT_GT(p.nx, 0.9f);
    }
  }

  const Mesh positive = s.mesh[0];
  e.description = "TYPE=HOMO~SWAP=1~";
  // The rebuild starts from the grid and exchanges the lobes afterwards, so the positive lobe now
  // lies in mesh 1.
  makeIsoSurface(e, 0.032f, centre);
  EXPECT_EQ(s.mesh[1].vertices.size(), positive.vertices.size());
  EXPECT_EQ(std::memcmp(s.mesh[1].vertices.data(), positive.vertices.data(), positive.vertices.size() * sizeof(Point)), 0);

  // A density surface rebuilds mesh 0 only; the same iso value gives the same mesh bit for bit.
  e.description = "TYPE=density~";
  makeIsoSurface(e, 0.032f, centre);
  // The lobe left by the orbital build has to go too, or it would be drawn along with the density.
  EXPECT_TRUE(s.mesh[1].empty());
  EXPECT_EQ(std::memcmp(s.mesh[0].vertices.data(), positive.vertices.data(), positive.vertices.size() * sizeof(Point)), 0);
  EXPECT_GT(s.boundRadius, 0);
}

TEST(AppIsosurface, PropertyMapRanges) {
  Field f = loadField("app_iso_sphere");
  Surface s;
  ASSERT_TRUE(buildLobe(s, 0, &f.grid, 1.0f));
  // An all-negative property keeps its true maximum.
  Volume negative = f.grid;
  for (float& v : negative.values) v = -v;
  // On the surface the property is about -1 everywhere. A maximum that started from 0 would stay
  // at 0 and stretch the range.
  mapProperty(s, &negative);
  ASSERT_EQ(s.values.size(), s.mesh[0].vertices.size());
  EXPECT_NEAR(s.rangeHigh, -1.0f, 1e-3f);
  EXPECT_NEAR(s.rangeLow, -1.0f, 1e-2f);
  EXPECT_LT(s.rangeHigh, 0);
  EXPECT_EQ(s.propertyGrid, &negative);
  // An orbital property maps to absolute values.
  s.request = "surface=density property=HOMO value=0.002";
  // The request's property=HOMO selects absolute values, so the same grid now maps to about +1.
  mapProperty(s, &negative);
  EXPECT_GT(s.rangeLow, 0);
  // Vertices outside the property grid get no value and stay out of the range.
  Volume half = f.grid;
  half.farCorner[0] = 0;
  s.request = "surface=density property=potential";
  // Moving the far corner to x = 0 puts the half of the sphere with positive x outside the
  // property grid.
  mapProperty(s, &half);
  size_t missing = 0;
  for (float v : s.values) missing += isNoValue(v);
  EXPECT_GT(missing, 0u);
  EXPECT_FALSE(std::isnan(s.rangeLow));
  // No grid: no values, range 0.
  mapProperty(s, nullptr);
  EXPECT_TRUE(s.values.empty());
  EXPECT_EQ(s.rangeLow, 0);
  EXPECT_EQ(s.rangeHigh, 0);
}

TEST(AppIsosurface, TrilinearValuesAndNormalisation) {
  Volume g = pOrbital();
  const float inside[3] = {0.3f, -0.1f, 0.2f}, face[3] = {3, 3, 3}, below[3] = {-3.01f, 0, 0};
  const double x = 0.3, y = -0.1, z = 0.2;
  // Linear interpolation between points 0.25 apart only approximates the formula, hence the wide
  // tolerance.
  EXPECT_NEAR(trilinearValue(g, inside), x * std::exp(-(x * x + y * y + z * z)), 0.02);
  // The far corner itself still belongs to the grid, while a point 0.01 before the origin does
  // not.
  EXPECT_FALSE(std::isnan(trilinearValue(g, face)));
  EXPECT_TRUE(std::isnan(trilinearValue(g, below)));
  float big[3] = {3e30f, 4e30f, 0};
  // The square of 3e30 is beyond the range of a float, so a plain float sum of squares would
  // become infinite; the result must still be 3 / 5 = 0.6.
  EXPECT_EQ(normaliseVector(big), 1);
  EXPECT_FLOAT_EQ(big[0], 0.6f);
  float zero[3] = {0, 0, 0};
  EXPECT_EQ(normaliseVector(zero), 0);
  // A flat grid gives the zero normal.
  Volume flat = g;
  std::fill(flat.values.begin(), flat.values.end(), 1.0f);
  // Starts at 9 so that the check shows the zero was written and not merely left there.
  float n[3] = {9, 9, 9};
  EXPECT_EQ(gradientNormal(inside, n, flat), 0);
  EXPECT_EQ(n[0], 0);
}

}  // namespace
}  // namespace qv::surfaces

#include "qv/surfaces/meshfile.h"

namespace qv::surfaces {
namespace {

// Returns the first number after the key. A key that is not found records a failure and gives 0,
// so the test runs on to its other checks.
double waterReference(const std::string& key) {
  std::ifstream in(std::string(QV_SURFACE_REFERENCE) + "/reference.txt");
  std::string word;
  double v = 0;
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    if (words >> word && word == key && words >> v) return v;
  }
  ADD_FAILURE() << key;
  return 0;
}

// Water's density grid from a package: loading the shown adjustable surface cuts it at its stored
// iso value, as the reference marching cubes measured it; a retyped value rebuilds it.
TEST(AppIsosurface, WaterDensityLoadsAsAnAdjustableSurface) {
  SurfaceSet set;
  Entity* e = addEntity(set, "TYPE=density~ISOVAL=adjustable~PREFISO=0.002~REZ=Medium~DISP=1~",
                        {"surface=density resolution=Medium completed", "volume=density resolution=Medium completed"});
  ASSERT_TRUE(e && e->hosts.size() == 2 && e->hosts[1].volume);
  // The volume's data name is the file read from src.folder; the surface has none because its mesh
  // is cut from that grid.
  e->hosts[1].volume->dataName = "water_density.vol";
  Surface& s = *e->firstSurface();
  s.isoValue = 0.002f;
  DataSource src;
  src.kind = 1;
  src.folder = QV_SURFACE_REFERENCE;
  // Loading has to attach the grid to the surface before cutting it, and the two checks that
  // follow look at these steps in turn.
  ASSERT_EQ(loadEntityData(set, *e, src, nullptr), 0);
  ASSERT_EQ(s.surfaceGrid, e->hosts[1].volume);
  ASSERT_FALSE(s.mesh[0].empty());
  EXPECT_TRUE(s.mesh[1].empty());
  const double area = meshArea(s.mesh[0]), volume = meshVolume(s.mesh[0]);
  EXPECT_NEAR(area, waterReference("density_area"), 0.01 * waterReference("density_area"));
  EXPECT_NEAR(volume, waterReference("density_volume"), 0.01 * waterReference("density_volume"));
  EXPECT_GT(s.boundRadius, 0);
  // A new iso value: a smaller, enclosed surface; back at 0.002 the same mesh as before.
  const Mesh first = s.mesh[0];
  // Density falls away from the nuclei, so ten times the iso value encloses a smaller region.
  makeIsoSurface(*e, 0.02f, set.centre);
  EXPECT_EQ(s.isoValue, 0.02f);
  EXPECT_LT(meshArea(s.mesh[0]), area);
  makeIsoSurface(*e, 0.002f, set.centre);
  ASSERT_EQ(s.mesh[0].vertices.size(), first.vertices.size());
  EXPECT_EQ(std::memcmp(s.mesh[0].vertices.data(), first.vertices.data(), first.vertices.size() * sizeof(Point)), 0);
}

}  // namespace
}  // namespace qv::surfaces
