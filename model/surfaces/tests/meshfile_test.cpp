/*
 * Feeds surface and volume files to the readers and checks the meshes, the values, the vertex
 * sharing and the errors that come out. Some inputs are assembled in memory with test::Bytes or
 * the graph file codec, others are read from the reference folder and compared with its stored
 * measures. The later tests go through a SurfaceSet, where a read also changes an entity's status,
 * raises alerts and attaches grids. A damaged file marks its surface pending, whereas a failing
 * stream leaves the entity as it was.
 */
#include "qv/surfaces/meshfile.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <map>
#include <set>
#include <sstream>

#include "qv/graphfiles/graphfiles.h"
#include "qv/molfile/base64.h"
#include "qv/surfaces/requests.h"
#include "qv/surfaces/sections.h"
#include "surface_fixture.h"

namespace qv::surfaces {
namespace {

const std::string kDir = QV_SURFACE_REFERENCE;

// Maps each key to the numbers after it, skipping blank lines and lines that start with #. Tests
// index the vectors directly, so a key they use has to be present with enough numbers.
std::map<std::string, std::vector<double>> reference() {
  std::map<std::string, std::vector<double>> out;
  std::ifstream in(kDir + "/reference.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::string key;
    ls >> key;
    double v;
    while (ls >> v) out[key].push_back(v);
  }
  return out;
}

// Keeps what the readers alerted, given as the sink explicitly.
struct Alerts {
  std::vector<std::string> seen;
  AlertSink sink() {
    // The sink holds this, so the Alerts object must stay alive and in place for as long as a set
    // may call it.
    return [this](const std::string& m, const std::string& e) { seen.push_back(m + " | " + e); };
  }
};

// Returns the reader's code; message receives the explanation and may be empty even when the read
// fails.
int parse(Surface& s, const std::string& bytes, std::string& message) {
  return parseSurfaceFile(s, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), message);
}

TEST(SurfaceFile, SmallFilesTheReaderRelyOn) {
  Mesh four;
  test::addStrip(four, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
  Surface s;
  std::string msg;
  test::Bytes su;
  // The layout is a type record, a title, the atoms, the mesh and then one value for each vertex.
  su.text("su_march", 30).text("title", 30).atoms(2).mesh(four);
  for (float v : {1.f, 2.f, 3.f, 4.f}) su.f32(v);
  ASSERT_EQ(parse(s, su.data, msg), kReadOk) << msg;
  EXPECT_EQ(s.mesh[0].stripLengths, std::vector<int32_t>{4});
  EXPECT_EQ(s.mesh[0].vertices.size(), 4u);
  EXPECT_EQ(s.values, (std::vector<float>{1, 2, 3, 4}));
  EXPECT_EQ(s.colourIndex.size(), 4u);
  EXPECT_FLOAT_EQ(s.mesh[0].vertices[3].y, 1);

  // Two meshes whose second parts are empty; PC titles are 120 bytes.
  test::Bytes mo;
  mo.text("mo_marchPC", 30).text("title", 120).atoms(1).mesh(four).i32(0).mesh(four).i32(0);
  // s still holds the previous surface. Both blocks of four go to mesh 0, 4 + 4 = 8, the zero
  // counts leave mesh 1 empty, and the old values must disappear.
  ASSERT_EQ(parse(s, mo.data, msg), kReadOk) << msg;
  EXPECT_EQ(s.mesh[0].vertices.size(), 8u);
  EXPECT_TRUE(s.mesh[1].empty());
  EXPECT_TRUE(s.values.empty());
  // With one lobe empty there is nothing to exchange, so mesh 0 keeps its 8 vertices.
  swapLobes(s);
  EXPECT_EQ(s.mesh[0].vertices.size(), 8u);

  // An input that has to be refused, with the exact code and text expected for it.
  struct Bad {
    std::string bytes;
    int code;
    const char* message;
  };
  test::Bytes noBlock, shortMid, badType, stripTwo, sumOff;
  // The file ends after the atoms, before a mesh block begins.
  noBlock.text("su_march", 30).text("t", 30).atoms(3);
  shortMid = su;
  shortMid.data.resize(su.data.size() - 10);
  badType.text("volume", 30).text("t", 30).atoms(0).mesh(four);
  Mesh two;
  test::addStrip(two, {{0, 0, 0}, {1, 0, 0}});
  // The first mesh is good and the second has a strip of two vertices, so the reader has to check
  // both; its message then starts with MO.
  stripTwo.text("mo_march", 30).text("t", 30).atoms(0).mesh(four).mesh(two);
  // One strip of length 4 is followed by a count of 5 vertices. No vertex data come after it, so
  // the format error shows that the sum is checked before the vertices are read.
  sumOff.text("su_march", 30).text("t", 30).atoms(0).i32(1).i32(4).i32(5);
  const Bad bad[] = {{noBlock.data, kReadIncomplete, ""},
                     {shortMid.data, kReadIncomplete, ""},
                     {badType.data, kReadFormat, "surface of unrecognized type \"volume  \"."},
                     {stripTwo.data, kReadFormat, "MO strip length 2 is below 3"},
                     {sumOff.data, kReadFormat, "strip lengths sum to 4, not the 5 vertices of the block"},
                     {"su_march", kReadIncomplete, "moldat record incomplete: 8 out of 30 items were read"}};
  // The same surface serves all the cases and begins with the 8 vertices read above, so an empty
  // mesh afterwards means that a failed read also clears what was there.
  for (const Bad& b : bad) {
    EXPECT_EQ(parse(s, b.bytes, msg), b.code) << b.message;
    EXPECT_EQ(msg, b.message);
    EXPECT_FALSE(s.hasMesh());
  }
}

TEST(SurfaceFile, VerticesThatAreNoPointsAreRefused) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  // Once read and shown with an area of 0; now the file is damaged, in either mesh of a pair.
  for (float bad : {nan, inf, -inf}) {
    for (int coordinate = 0; coordinate < 3; ++coordinate) {
      for (bool pair : {false, true}) {
        Mesh four;
        test::addStrip(four, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
        // Pointers to the three coordinates let the loop damage one of them at a time.
        float* c[3] = {&four.vertices[2].x, &four.vertices[2].y, &four.vertices[2].z};
        *c[coordinate] = bad;
        Mesh good;
        test::addStrip(good, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}});
        test::Bytes b;
        // In the pair the undamaged mesh comes first, so the fault has to be found in the second
        // one.
        if (pair)
          b.text("mo_march", 30).text("t", 30).atoms(0).mesh(good).mesh(four);
        else
          b.text("su_march", 30).text("t", 30).atoms(0).mesh(four).f32(1).f32(2).f32(3).f32(4);
        Surface s;
        std::string msg;
        EXPECT_EQ(parse(s, b.data, msg), kReadFormat) << bad << " " << coordinate << " " << pair;
        // Messages count vertices from 1, so index 2 is reported as vertex 3.
        EXPECT_EQ(msg, std::string(pair ? "MO " : "") + "vertex 3 is not a finite point");
        EXPECT_FALSE(s.hasMesh());
      }
    }
  }
  // A damaged normal only shades: it reads as the zero vector.
  Mesh four;
  test::addStrip(four, {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}});
  // One bad component makes the whole normal zero, including nx and nz, which were readable.
  four.vertices[1].ny = nan;
  test::Bytes b;
  b.text("su_march", 30).text("t", 30).atoms(0).mesh(four).f32(1).f32(2).f32(3).f32(4);
  Surface s;
  std::string msg;
  ASSERT_EQ(parse(s, b.data, msg), kReadOk) << msg;
  EXPECT_EQ(s.mesh[0].vertices[1].nx, 0.0f);
  EXPECT_EQ(s.mesh[0].vertices[1].ny, 0.0f);
  EXPECT_EQ(s.mesh[0].vertices[1].nz, 0.0f);
  double area = 0, volume = 0;
  areaAndVolume(s, area, volume);
  // Area comes from the positions alone: the unit square is two triangles of 0.5 each.
  EXPECT_DOUBLE_EQ(area, 1.0);
}

TEST(SurfaceFile, TheGraphicsBackEndsIndexedStrips) {
  // Written by the graph files' codec as the back end writes them: each strip its length and vertex
  // numbers; the reader lays the strips out vertex after vertex, values following their vertices.
  graphfiles::SurfaceFile f;
  f.atoms.numbers = {8};
  f.atoms.coordinates = {0, 0, 0};
  // Reads as a strip of 4 with vertices 0, 1, 2, 3 and then a strip of 3 with vertices 3, 2, 0.
  f.mesh.indices = {4, 0, 1, 2, 3, 3, 3, 2, 0};
  f.mesh.points = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
  f.mesh.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1};
  f.mesh.values = {10, 11, 12, 13};
  const std::string bytes = graphfiles::join(graphfiles::encodeSurface(f));
  Surface s;
  std::string msg;
  ASSERT_EQ(parse(s, bytes, msg), kReadOk) << msg;
  EXPECT_EQ(s.mesh[0].stripLengths, (std::vector<int32_t>{4, 3}));
  ASSERT_EQ(s.mesh[0].vertices.size(), 7u);
  // Vertices 0 to 3 are the first strip, so index 5 is the middle one of the second strip, the
  // file's vertex 2 at (0, 1, 0).
  EXPECT_FLOAT_EQ(s.mesh[0].vertices[5].x, 0);
  EXPECT_FLOAT_EQ(s.mesh[0].vertices[5].y, 1);
  EXPECT_EQ(s.values, (std::vector<float>{10, 11, 12, 13, 13, 12, 10}));
  // Each laid-out vertex names the first one that is the same vertex of the file, which the
  // viewer lights once.
  EXPECT_EQ(s.mesh[0].firstSame, (std::vector<int32_t>{0, 1, 2, 3, 3, 2, 0}));
  double area = 0, volume = 0;
  areaAndVolume(s, area, volume);
  EXPECT_NEAR(area, 1.5, 1e-6);  // the unit square and one of its halves again

  // The negative side is never filled in, so the pair is written with an empty second mesh.
  graphfiles::SurfacePairFile pair;
  pair.atoms = f.atoms;
  pair.positive.indices = {3, 0, 1, 2};
  pair.positive.points = {0, 0, 0, 1, 0, 0, 0, 1, 0};
  pair.positive.normals = {0, 0, 1, 0, 0, 1, 0, 0, 1};
  ASSERT_EQ(parse(s, graphfiles::join(graphfiles::encodeSurfacePair(pair)), msg), kReadOk) << msg;
  EXPECT_EQ(s.mesh[0].vertices.size(), 3u);
  EXPECT_TRUE(s.mesh[1].empty());

  // A vertex number past the points is refused.
  f.mesh.indices = {3, 0, 1, 7};
  // Three numbers follow the length, and 7 is beyond the last valid number, 3, because the block
  // has 4 points.
  EXPECT_EQ(parse(s, graphfiles::join(graphfiles::encodeSurface(f)), msg), kReadFormat);
  EXPECT_EQ(msg, "vertex number 7 is outside the 4 vertices of the block");
}

// Every vertex's first same vertex comes before it and carries exactly its position, normal and
// value, so drawing the first in its place draws the same picture: our back end's water files
// (strips one after another, whose shared vertices come again as exact copies) and the same
// density surface written as the back end's indexed strips. Both share most vertices.
TEST(SurfaceFile, SameVerticesAreExactlyTheSame) {
  std::ifstream in(kDir + "/backend_water/gr_request.1", std::ios::binary);
  const std::string flat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Surface s;
  std::string msg;
  ASSERT_EQ(parse(s, flat, msg), kReadOk) << msg;
  // The indexed form of the same mesh: each strip's vertices numbered in the order they come.
  graphfiles::SurfaceFile f;
  f.atoms.numbers = {8};
  f.atoms.coordinates = {0, 0, 0};
  // The key holds position, normal and value together: vertices at one place with different
  // normals or values must keep separate numbers.
  std::map<std::array<float, 7>, int32_t> number;
  size_t k = 0;
  for (int32_t len : s.mesh[0].stripLengths) {
    f.mesh.indices.push_back(len);
    for (int32_t j = 0; j < len; ++j, ++k) {
      const Point& p = s.mesh[0].vertices[k];
      const std::array<float, 7> key{p.x, p.y, p.z, p.nx, p.ny, p.nz, s.values[k]};
      // A key seen before returns its old number and a new one takes the next, so the numbers
      // always match the order in which points, normals and values are appended.
      auto [it, added] = number.emplace(key, int32_t(number.size()));
      if (added) {
        f.mesh.points.insert(f.mesh.points.end(), {p.x, p.y, p.z});
        f.mesh.normals.insert(f.mesh.normals.end(), {p.nx, p.ny, p.nz});
        f.mesh.values.push_back(s.values[k]);
      }
      f.mesh.indices.push_back(it->second);
    }
  }
  Surface indexed;
  ASSERT_EQ(parse(indexed, graphfiles::join(graphfiles::encodeSurface(f)), msg), kReadOk) << msg;
  ASSERT_EQ(indexed.mesh[0].vertices.size(), s.mesh[0].vertices.size());
  // The flat file has to have its copies found by comparison, while the indexed one states its
  // sharing; both must satisfy the same rules.
  for (const Surface* surface : {&s, &indexed}) {
    const Mesh& mesh = surface->mesh[0];
    ASSERT_EQ(mesh.firstSame.size(), mesh.vertices.size());
    size_t shared = 0;
    for (size_t i = 0; i < mesh.vertices.size(); ++i) {
      const int32_t first = mesh.firstSame[i];
      ASSERT_TRUE(first >= 0 && size_t(first) <= i) << i;
      // Compares bytes and not floats, so that even a difference between 0 and -0 would show.
      ASSERT_EQ(std::memcmp(&mesh.vertices[size_t(first)], &mesh.vertices[i], sizeof(Point)), 0) << i;
      ASSERT_EQ(surface->values[size_t(first)], surface->values[i]) << i;
      shared += size_t(first) != i;
    }
    // More than half of the vertices must point back to an earlier one, so a reader that found no
    // copies at all would fail here.
    EXPECT_GT(shared, mesh.vertices.size() / 2) << (surface == &s ? "copies found again" : "indexed strips");
  }
  // As many distinct vertices either way: the copies are found, and no two differing vertices
  // are taken for one.
  auto distinct = [](const Mesh& mesh) {
    // A vertex that names itself is the first of its kind, so counting these gives the number of
    // distinct vertices.
    size_t n = 0;
    for (size_t i = 0; i < mesh.firstSame.size(); ++i) n += size_t(mesh.firstSame[i]) == i;
    return n;
  };
  EXPECT_EQ(distinct(s.mesh[0]), distinct(indexed.mesh[0]));
  EXPECT_EQ(distinct(s.mesh[0]), number.size());
}

// Our back end's files, strips one after another: every lobe finds its repeated vertices, as
// many distinct ones as there are distinct byte patterns (position, normal and, on a mapped
// surface, value), so the area a drawing of the firsts covers is the mesh's own.
TEST(SurfaceFile, TheBackEndsFilesFindTheirRepeatedVertices) {
  const char* files[] = {"backend_water/gr_request.1", "backend_water/gr_request.2",
                         "backend_formaldehyde/gr_request.1", "backend_formaldehyde/gr_request.2"};
  for (const char* name : files) {
    SCOPED_TRACE(name);
    std::ifstream in(kDir + "/" + name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Surface s;
    std::string msg;
    ASSERT_EQ(parse(s, bytes, msg), kReadOk) << msg;
    for (int lobe = 0; lobe < 2; ++lobe) {
      const Mesh& mesh = s.mesh[lobe];
      // A density surface has no second lobe, and an empty mesh has nothing to compare.
      if (mesh.empty()) continue;
      ASSERT_EQ(mesh.firstSame.size(), mesh.vertices.size());
      // Values belong to mesh 0, so in mesh 1 the pattern is position and normal alone.
      const bool mapped = lobe == 0 && s.values.size() == mesh.vertices.size();
      std::set<std::string> patterns;
      size_t firsts = 0;
      for (size_t i = 0; i < mesh.vertices.size(); ++i) {
        std::string key(reinterpret_cast<const char*>(&mesh.vertices[i]), sizeof(Point));
        if (mapped) key.append(reinterpret_cast<const char*>(&s.values[i]), sizeof(float));
        patterns.insert(key);
        const size_t first = size_t(mesh.firstSame[i]);
        ASSERT_LE(first, i);
        ASSERT_EQ(std::memcmp(&mesh.vertices[first], &mesh.vertices[i], sizeof(Point)), 0) << i;
        if (mapped) {
          ASSERT_EQ(std::memcmp(&s.values[first], &s.values[i], sizeof(float)), 0) << i;
        }
        firsts += first == i;
      }
      // Fewer firsts would mean that differing vertices were merged, more that some copies were
      // missed.
      EXPECT_EQ(firsts, patterns.size()) << "lobe " << lobe;
      EXPECT_LT(2 * firsts, mesh.vertices.size()) << "lobe " << lobe << ": most vertices come again";
    }
  }
}

// Bounds, colour range and colours measured over the first of equal vertices alone come out
// bit for bit as over every vertex.
TEST(SurfaceFile, MeasuresOverTheFirstOfEqualVerticesAreExact) {
  const char* files[] = {"backend_water/gr_request.1", "backend_water/gr_request.2", "water_density.su",
                         "backend_formaldehyde/gr_request.1"};
  for (const char* name : files) {
    SCOPED_TRACE(name);
    std::ifstream in(kDir + "/" + name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Surface shared, plain;
    std::string msg;
    ASSERT_EQ(parse(shared, bytes, msg), kReadOk) << msg;
    ASSERT_EQ(parse(plain, bytes, msg), kReadOk) << msg;
    // Without firstSame the measures go over every vertex, which gives the plain result to compare
    // with.
    for (Mesh& m : plain.mesh) m.firstSame.clear();
    // The range needs a request that names a property; without one rangeFromValues gives 0 to 0
    // and the comparison would prove nothing.
    shared.request = plain.request = "surface=density property=potential";
    const double c[3] = {0.125, -0.25, 0.5};
    EXPECT_EQ(computeBounds(shared, c), computeBounds(plain, c));
    EXPECT_EQ(shared.radius, plain.radius);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(shared.centre[k], plain.centre[k]);
      EXPECT_EQ(shared.boxMin[k], plain.boxMin[k]);
      EXPECT_EQ(shared.boxMax[k], plain.boxMax[k]);
    }
    rangeFromValues(shared);
    rangeFromValues(plain);
    EXPECT_EQ(shared.rangeLow, plain.rangeLow);
    EXPECT_EQ(shared.rangeHigh, plain.rangeHigh);
    // The same fixed range goes into both, so that the colours are compared independently of the
    // range found above.
    shared.rangeLow = plain.rangeLow = -10, shared.rangeHigh = plain.rangeHigh = 10;
    assignColours(shared);
    assignColours(plain);
    EXPECT_EQ(shared.colourIndex, plain.colourIndex);
    // Measured again only for another centre or other meshes.
    shared.radius = -1;
    // A radius of -1 serves as a marker: it survives if boundsAbout sees the same centre and skips
    // the work, and is overwritten if it measures again.
    boundsAbout(shared, c);
    EXPECT_EQ(shared.radius, -1);
    const double d[3] = {0, 0, 0};
    // Another centre forces a new measurement, which replaces the marker.
    boundsAbout(shared, d);
    EXPECT_EQ(computeBounds(plain, d), shared.boundRadius);
    EXPECT_EQ(shared.radius, plain.radius);
    // Exchanged lobes sum the centre in the other order: measured again.
    const bool twoLobes = !shared.mesh[1].empty();
    // twoLobes was noted before this call. swapLobes leaves a surface with one lobe unchanged, so
    // there the earlier bounds still hold and the marker stays.
    swapLobes(shared);
    swapLobes(plain);
    shared.radius = -1;
    boundsAbout(shared, d);
    if (twoLobes) {
      computeBounds(plain, d);
      EXPECT_EQ(shared.radius, plain.radius);
      for (int k = 0; k < 3; ++k) EXPECT_EQ(shared.centre[k], plain.centre[k]);
    } else {
      EXPECT_EQ(shared.radius, -1);
    }
  }
}

TEST(VolumeFile, DivisionsWhoseProductPassesSixtyFourBitsAreRefused) {
  test::Bytes b;
  // The product is 2 to the power 90. Kept in 64 bits it would wrap to 0 and look like an empty
  // grid, so the size has to be checked before or during the multiplication.
  b.text("volume", 30).text("t", 30).atoms(0).i32(1 << 30).i32(1 << 30).i32(1 << 30);
  b.f32(0).f32(0).f32(0).f32(0.5f);
  Volume v;
  std::string msg;
  EXPECT_EQ(parseVolumeFile(v, b.bytes(), b.data.size(), msg), kReadIncomplete);
  EXPECT_EQ(msg, "Error allocating memory to store the volume data.");
}

// Gives each test its own set and reference numbers, since GoogleTest builds a new fixture for
// every test. entity marks the request completed, so its surface counts as available before data
// are loaded.
struct Fixture : ::testing::Test {
  std::map<std::string, std::vector<double>> ref = reference();
  SurfaceSet set;
  Entity* entity(const std::string& request) { return addEntity(set, descriptionFromRequest(request, "surface"), {request + " completed"}); }
  int load(Surface& s, const std::string& name, bool* changed = nullptr) {
    FILE* f = std::fopen((kDir + "/" + name).c_str(), "rb");
    EXPECT_TRUE(f) << name;
    // The read is done through the set, so a failure can raise the set's alert and change the
    // entities that use this surface.
    const int r = loadSurfaceFile(set, s, f, 1, changed);
    std::fclose(f);
    return r;
  }
};

TEST_F(Fixture, WaterDensityWithThePotentialInEveryForm) {
  for (const char* name : {"water_density.su", "water_density_pc.su", "water_density_3blocks.su"}) {
    // Each pass adds an entity for the same request, which shares the existing surface record. The
    // counts match the reference only if a new read replaces the earlier mesh instead of adding to
    // it.
    Surface& s = *entity("surface=density property=potential value=0.002 resolution=Medium")->firstSurface();
    ASSERT_EQ(load(s, name), 0) << name;
    EXPECT_EQ(double(s.mesh[0].stripLengths.size()), ref["density_strips"][0]) << name;
    EXPECT_EQ(double(s.mesh[0].vertices.size()), ref["density_vertices"][0]);
    EXPECT_EQ(s.values.size(), s.mesh[0].vertices.size());
    EXPECT_TRUE(s.mesh[1].empty());
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(s.boxMin[k], ref["density_box_min"][size_t(k)], 1e-5);
      EXPECT_NEAR(s.boxMax[k], ref["density_box_max"][size_t(k)], 1e-5);
    }
    double area = 0, volume = 0;
    areaAndVolume(s, area, volume);
    // The ratio to the reference makes the tolerance relative, one part in ten thousand whatever
    // the size of the measure.
    EXPECT_NEAR(area / ref["density_area"][0], 1.0, 1e-4);
    EXPECT_NEAR(volume / ref["density_volume"][0], 1.0, 1e-4);
    rangeFromValues(s);
    EXPECT_NEAR(s.rangeLow, ref["density_value_low"][0], 1e-4);
    EXPECT_NEAR(s.rangeHigh, ref["density_value_high"][0], 1e-4);
  }
}

TEST_F(Fixture, WaterHomoLobesAndSwap) {
  for (const char* name : {"water_homo.mo", "water_homo_pc.mo"}) {
    Entity* e = entity("surface=HOMO value=0.032 resolution=Medium");
    Surface& s = *e->firstSurface();
    ASSERT_EQ(load(s, name), 0) << name;
    // The stored strip counts are given per lobe, index 0 for mesh 0 and index 1 for mesh 1.
    EXPECT_EQ(double(s.mesh[0].stripLengths.size()), ref["homo_strips"][0]);
    EXPECT_EQ(double(s.mesh[1].stripLengths.size()), ref["homo_strips"][1]);
    EXPECT_EQ(double(s.mesh[1].vertices.size()), ref["homo_vertices"][1]);
    EXPECT_TRUE(s.values.empty());
    double area = 0, volume = 0;
    areaAndVolume(s, area, volume);
    EXPECT_NEAR(area / ref["homo_area"][0], 1.0, 1e-4);
    EXPECT_NEAR(volume / ref["homo_volume"][0], 1.0, 1e-4);
    // Saved before the exchange so that the same vertex can be recognised at the start of mesh 1.
    const float firstX = s.mesh[0].vertices[0].x;
    setEntityItem(*e, "SWAP=", "1");
    applySwap(*e);
    EXPECT_EQ(s.mesh[1].vertices[0].x, firstX);
  }
}

TEST_F(Fixture, WaterDensityGrid) {
  for (const char* name : {"water_density.vol", "water_density_pc.vol"}) {
    Volume v;
    FILE* f = std::fopen((kDir + "/" + name).c_str(), "rb");
    ASSERT_EQ(loadVolumeFile(v, f, {}), 0) << name;
    std::fclose(f);
    for (int k = 0; k < 3; ++k) {
      EXPECT_EQ(v.divisions[k], ref["grid"][size_t(k)]);
      EXPECT_NEAR(v.origin[k], ref["grid_origin"][size_t(k)], 1e-5);
      // fma rounds once, after both the product and the sum, and the float comparison allows for
      // the last few bits of difference.
      EXPECT_FLOAT_EQ(v.farCorner[k], std::fma(float(v.divisions[k] - 1), v.step, v.origin[k]));
    }
    EXPECT_NEAR(v.step, ref["grid_step"][0], 1e-6);
    // The extremes are computed on request by this call, so it has to come before minValue and
    // maxValue are read.
    volumeExtremes(v);
    EXPECT_NEAR(v.maxValue, ref["grid_max"][0], 1e-4);
    EXPECT_GT(v.minValue, 0);
  }
}

// Each damaged surface file has to give one alert with its own explanation, lose its mesh and fall
// back to pending. Damaged volume files are tried without an entity, so there the code, the
// message and the empty values are what can be checked.
TEST_F(Fixture, DamagedFilesAlertAndLeaveTheEntityNotAvailable) {
  struct Case {
    const char* file;
    int code;
    const char* explanation;
  };
  const Case cases[] = {
      {"damaged_truncated.su", kReadIncomplete, "Error type:Incomplete data was found for surface density potential."},
      {"damaged_no_block.su", kReadIncomplete, "Error type:Incomplete data was found for surface density potential."},
      {"damaged_atoms.su", kReadIncomplete, "Error type:Incomplete data was found for surface density potential."},
      {"damaged_type.su", kReadFormat, "Error type:surface of unrecognized type \"xx_march\"."},
      {"damaged_short_strip.su", kReadFormat, "Error type:strip length 2 is below 3"},
      {"damaged_strip_sum.su", kReadFormat, "Error type:strip lengths sum to 12948, not the 12951 vertices of the block"},
  };
  for (const Case& c : cases) {
    Alerts alerts;
    // Without clearing, the next entity would share the record that the previous case left pending
    // and would not start as available.
    set.clear();
    // The sink is set again in each pass because it refers to the Alerts object of that pass.
    set.alerts = alerts.sink();
    Entity* e = entity("surface=density property=potential value=0.002 resolution=Medium");
    updateEntityStatus(*e);
    // 0 means available but not shown: the request is completed and its description has no DISP=1.
    ASSERT_EQ(e->displayState, 0);
    bool changed = false;
    EXPECT_EQ(load(*e->firstSurface(), c.file, &changed), c.code) << c.file;
    ASSERT_EQ(alerts.seen.size(), 1u) << c.file;
    EXPECT_EQ(alerts.seen[0], std::string("Surface \"density potential\" couldn't be displayed. | To regenerate this "
                                          "surface, Select Submit from the Setup menu.\n ") + c.explanation);
    EXPECT_EQ(e->displayState, -1);
    EXPECT_EQ(e->firstSurface()->status, kStatusPending);
    EXPECT_FALSE(e->firstSurface()->hasMesh());
    // The fall back to pending alters the stored state, and changed reports that to the caller.
    EXPECT_TRUE(changed);
  }
  const std::pair<const char*, const char*> grids[] = {{"damaged_divisions.vol", "Error reading the divx."},
                                                       {"damaged_product.vol", "Error allocating memory to store the volume data."},
                                                       {"damaged_truncated.vol", "Error reading the volume value."},
                                                       {"damaged_header.vol", "Selected data not volume data."}};
  for (const auto& [file, message] : grids) {
    Alerts alerts;
    Volume v;
    FILE* f = std::fopen((kDir + "/" + file).c_str(), "rb");
    EXPECT_EQ(loadVolumeFile(v, f, alerts.sink()), kReadIncomplete) << file;
    std::fclose(f);
    ASSERT_EQ(alerts.seen.size(), 1u);
    // The volume reader's alert has no explanation, so nothing follows the separator.
    EXPECT_EQ(alerts.seen[0], std::string(message) + " | ");
    EXPECT_TRUE(v.values.empty());
  }
}

TEST_F(Fixture, AReadThatFailsLeavesTheEntityAndTheDocumentAlone) {
  Alerts alerts;
  set.alerts = alerts.sink();
  Entity* e = entity("surface=density property=potential value=0.002 resolution=Medium");
  updateEntityStatus(*e);
  // The offset and length are set by hand so that the last check can show whether a failed read
  // wiped them.
  e->firstSurface()->dataOffset = 5, e->firstSurface()->dataLength = 120;
  // A folder opens as a stream whose reads fail.
  FILE* f = std::fopen(kDir.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  bool changed = false;
  // A stream error says nothing about the data themselves, so it has a code of its own and, unlike
  // damage, does not make the surface pending.
  EXPECT_EQ(loadSurfaceFile(set, *e->firstSurface(), f, 1, &changed), kReadFailed);
  std::fclose(f);
  EXPECT_EQ(alerts.seen.size(), 1u);
  EXPECT_FALSE(changed);
  EXPECT_EQ(e->displayState, 0);
  EXPECT_EQ(e->firstSurface()->status, kStatusCompleted);
  EXPECT_EQ(e->firstSurface()->dataLength, 120);
}

TEST_F(Fixture, SurfaceDataFromTheMoleculeFileAndVolumesAttach) {
  // A molecule-file data section holding the density surface and its grid.
  const std::string su = test::readFile(kDir + "/water_density.su");
  const std::string vol = test::readFile(kDir + "/water_density.vol");
  // The temporary file stays open to the end of the test, because the loads below go back to it
  // for the data.
  FILE* mol = std::tmpfile();
  // The encoder writes to a FILE, so its text passes through a second temporary file and is read
  // back into a string.
  auto encode = [&](const std::string& bytes) {
    FILE* tmp = std::tmpfile();
    int64_t n = int64_t(bytes.size());
    molfile::encodeB64POSIX(reinterpret_cast<const unsigned char*>(bytes.data()), &n, tmp, true);
    std::fflush(tmp);
    std::string out;
    std::rewind(tmp);
    for (int c; (c = std::fgetc(tmp)) != EOF;) out += char(c);
    std::fclose(tmp);
    return out;
  };
  const std::string a = encode(su), b = encode(vol);
  // The number after the tilde is the length of the encoded text, not of the original bytes; the
  // reader needs it to find the next record.
  std::string text = "BEGINISODATA\nsurface=density property=potential value=0.002 resolution=Medium completed~" +
                     std::to_string(a.size()) + "\n" + a + "volume=density resolution=Medium completed~" +
                     std::to_string(b.size()) + "\n" + b + "ENDISODATA\n";
  std::fputs(text.c_str(), mol);
  std::fflush(mol);
  ASSERT_EQ(readDataSection(set, mol, 0), 0);
  // Read after the data section, so that the lines starting with @ find the records which already
  // know where their data lie.
  readEntitySection(set, "TYPE=density~PROP=potential~ISOVAL=0.002~DMODE=3~REZ=Medium~DISP=1~PDISP=1~\n"
                         "@surface=density property=potential value=0.002 resolution=Medium\n"
                         "TYPE=density~ISOVAL=adjustable~PREFISO=0.002~REZ=Medium~\n@surface=density resolution=Medium\n"
                         "@volume=density resolution=Medium\nENDISOENTITY\n");
  ASSERT_EQ(set.entities.size(), 2u);
  DataSource src;
  src.molFile = mol;
  bool changed = false;
  // The first entity alone has DISP=1, so the adjustable one stays unloaded until the volume is
  // attached below.
  ASSERT_EQ(loadShownEntities(set, src, &changed), 0);
  Entity& shown = *set.entities[0];
  EXPECT_EQ(shown.displayState, 1);
  EXPECT_EQ(shown.firstSurface()->mesh[0].vertices.size(), size_t(ref["density_vertices"][0]));
  // The range is trimmed from the values; the lowest vertex gets entry 0, the highest 255.
  const auto& s = *shown.firstSurface();
  const auto lowest = std::min_element(s.values.begin(), s.values.end()) - s.values.begin();
  const auto highest = std::max_element(s.values.begin(), s.values.end()) - s.values.begin();
  EXPECT_EQ(s.colourIndex[size_t(lowest)], 0);
  EXPECT_EQ(s.colourIndex[size_t(highest)], 255);
  // A load that succeeds does not count as a change to the document.
  EXPECT_FALSE(changed);

  // The grid attaches to the adjustable surface once, counted; a name matching nothing is refused.
  Entity& adj = *set.entities[1];
  Volume& v = *adj.hosts[1].volume;
  ASSERT_EQ(loadVolume(set, adj, v, src), 0);
  EXPECT_EQ(adj.firstSurface()->surfaceGrid, &v);
  EXPECT_EQ(v.useCount, 1);
  // The second load takes another use of the same volume, so the count goes from 1 to 2, and
  // releasing the mesh gives one back.
  ASSERT_EQ(loadVolume(set, adj, v, src), 0);
  EXPECT_EQ(v.useCount, 2);
  releaseMesh(*adj.firstSurface(), true);
  EXPECT_EQ(v.useCount, 1);
  Entity other;
  other.kind = kAdjustableSurface;
  // The surface is the same as before but the type is now HOMO, which does not match a density
  // volume.
  other.description = "TYPE=HOMO~PROP=none~";
  Host h;
  h.surface = adj.firstSurface();
  other.hosts.push_back(h);
  Volume fresh = Volume();
  fresh.request = v.request;
  fresh.dataOffset = v.dataOffset;
  fresh.dataLength = v.dataLength;
  // The read itself succeeds and returns 0. As no surface takes the grid, its use count stays 0
  // and the values are freed again.
  ASSERT_EQ(loadVolume(set, other, fresh, src), 0);
  EXPECT_EQ(fresh.useCount, 0);
  EXPECT_TRUE(fresh.values.empty());
  std::fclose(mol);
}

TEST_F(Fixture, PackageDataStayInTheFolder) {
  // A name that climbs out of the folder or starts at the root gives a null pointer; the plain
  // name below opens.
  EXPECT_EQ(openPackageData(kDir, "../surfaces/water_density.su"), nullptr);
  EXPECT_EQ(openPackageData(kDir, "/etc/passwd"), nullptr);
  FILE* f = openPackageData(kDir, "water_density.su");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  Entity* e = entity("surface=density property=potential value=0.002 resolution=Medium");
  DataSource src;
  src.kind = 1;
  src.folder = kDir;
  EXPECT_EQ(loadEntityData(set, *e, src, nullptr), kReadNotFound);  // no data name
  e->firstSurface()->dataName = "missing.su";
  EXPECT_EQ(loadEntityData(set, *e, src, nullptr), kReadNotFound);
  e->firstSurface()->dataName = "water_density.su";
  // The two failed attempts leave the entity usable: once the name is right, the same surface
  // loads.
  EXPECT_EQ(loadEntityData(set, *e, src, nullptr), 0);
}

}  // namespace
}  // namespace qv::surfaces
