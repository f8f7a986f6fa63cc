// Volumes inside the zero levels of caffeine's van der Waals and probe surface functions, counted
// on a grid and enclosed by the marching-cubes surface, against the exact union of spheres and a
// distance-transform reference; caffeine's accessible area against freesasa; area and volume of
// two atoms' probe surface against the exact excluded surface.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <array>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "qv/chem/elements.h"
#include "qv/graphics/evaluate/shape_surfaces.h"
#include "qv/graphics/isosurface/choose.h"
#include "qv/volume/volume.h"

namespace qv::graphics::evaluate {
namespace {

struct Caffeine {
  double referenceVolume = 0.0;
  std::vector<std::int32_t> z;
  std::vector<double> angstrom;
};

Caffeine load() {
  std::ifstream in(std::string(QV_PSI4_GRIDS) + "/caffeine_probe_volume.txt");
  EXPECT_TRUE(in.good());
  const std::map<std::string, int> number = {{"H", 1}, {"C", 6}, {"N", 7}, {"O", 8}};
  Caffeine c;
  std::string line, word;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    s >> word;
    if (word == "volume") s >> c.referenceVolume;
    else if (number.count(word)) {
      double x, y, w;
      s >> x >> y >> w;
      c.z.push_back(number.at(word));
      c.angstrom.insert(c.angstrom.end(), {x, y, w});
    }
  }
  return c;
}

// Grid points of the box around the atoms (Angstrom margin), step h Angstrom, in bohr.
struct Box {
  std::vector<float> x, y, z;
  int n[3] = {0, 0, 0};
  float origin[3] = {0, 0, 0};
  float step = 0;
};
Box box(const Caffeine& c, double margin, double h) {
  double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
  for (std::size_t i = 0; i < c.z.size(); ++i)
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], c.angstrom[3 * i + k]), hi[k] = std::max(hi[k], c.angstrom[3 * i + k]);
  Box b;
  int* n = b.n;
  const int counts[3] = {static_cast<int>((hi[0] - lo[0] + 2 * margin) / h) + 1,
                    static_cast<int>((hi[1] - lo[1] + 2 * margin) / h) + 1,
                    static_cast<int>((hi[2] - lo[2] + 2 * margin) / h) + 1};
  for (int k = 0; k < 3; ++k) {
    n[k] = counts[k];
    b.origin[k] = static_cast<float>((lo[k] - margin) * kBohrPerAngstrom);
  }
  b.step = static_cast<float>(h * kBohrPerAngstrom);
  for (int k = 0; k < n[2]; ++k)
    for (int j = 0; j < n[1]; ++j)
      for (int i = 0; i < n[0]; ++i) {
        b.x.push_back(static_cast<float>((lo[0] - margin + i * h) * kBohrPerAngstrom));
        b.y.push_back(static_cast<float>((lo[1] - margin + j * h) * kBohrPerAngstrom));
        b.z.push_back(static_cast<float>((lo[2] - margin + k * h) * kBohrPerAngstrom));
      }
  return b;
}

class ShapeVolume : public ::testing::Test {
 protected:
  void SetUp() override {
    char dir[] = "/tmp/qv_volume_prefsXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    prefs_ = dir;
    setenv("QUORVEL_PREFS_DIR", dir, 1);
    c_ = load();
    for (double v : c_.angstrom) bohr_.push_back(static_cast<float>(v * kBohrPerAngstrom));
  }
  void TearDown() override { rmdir(prefs_.c_str()); }
  chem::MoleculeViewF atoms() const {
    return {static_cast<std::int32_t>(c_.z.size()), c_.z.data(), bohr_.data()};
  }
  std::string prefs_;
  Caffeine c_;
  std::vector<float> bohr_;
};

double insideVolume(const std::vector<float>& values, double h) {
  std::size_t inside = 0;
  for (float v : values) inside += v < 0.0f;
  return static_cast<double>(inside) * h * h * h;
}

// Area (Angstrom^2) and volume (Angstrom^3) of the iso-level surface as the grid walk or the
// default slab marching cubes wind it: the molecule lies below zero, so every strip faces out of
// it and the divergence theorem over the triangles as written gives the enclosed volume.
struct Measured {
  double area = 0, volume = 0;
};
Measured measureSurface(const Box& b, const std::vector<float>& v, bool gridWalk, float iso = 0.0f) {
  isosurface::GridView grid;
  grid.nx = b.n[0], grid.ny = b.n[1], grid.nz = b.n[2];
  for (int k = 0; k < 3; ++k) grid.origin[k] = b.origin[k], grid.step[k] = b.step;
  grid.x = b.x.data(), grid.y = b.y.data(), grid.z = b.z.data(), grid.values = v.data();
  isosurface::StripSurface strips;
  std::string message;
  EXPECT_EQ(isosurface::singleSurfaceStrips(grid, iso, gridWalk, strips, {}, message, isosurface::Enclosed::Lower),
            isosurface::kOk)
      << message;
  EXPECT_GT(strips.meshCount(), 500);
  Measured m;
  std::int64_t first = 0;
  for (std::int32_t size : strips.meshSizes) {
    for (std::int32_t k = 0; k + 2 < size; ++k) {
      double p[3][3];
      for (int c = 0; c < 3; ++c) {
        // (P(i), P(i+1), P(i+2)) for even i, (P(i+1), P(i), P(i+2)) for odd i.
        const std::int64_t q = first + k + (c == 2 ? 2 : (c ^ (k & 1)));
        p[c][0] = strips.x[q], p[c][1] = strips.y[q], p[c][2] = strips.z[q];
      }
      const double a[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
      const double e[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
      m.area += std::hypot(a[1] * e[2] - a[2] * e[1], a[2] * e[0] - a[0] * e[2], a[0] * e[1] - a[1] * e[0]) / 2;
      m.volume += (p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) - p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
                   p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0])) /
                  6.0;
    }
    first += size;
  }
  const double angstrom = 1.0 / kBohrPerAngstrom;
  m.area *= angstrom * angstrom;
  m.volume *= angstrom * angstrom * angstrom;
  return m;
}

TEST_F(ShapeVolume, VanDerWaalsVolumeIsTheExactUnionOfSpheres) {
  const double h = 0.1;
  const Box b = box(c_, 2.2, h);
  std::vector<float> v(b.x.size());
  ShapeCache cache;
  ASSERT_EQ(vdwSurfaceValues(atoms(), cache, {static_cast<std::int32_t>(v.size()), b.x.data(), b.y.data(), b.z.data()},
                             v.data()),
            0);
  double radii[110];
  for (int z = 1; z <= 110; ++z) radii[z - 1] = chem::builtinVdwRadius(z);
  double exact = 0.0, area = 0.0;
  const std::int32_t n = static_cast<std::int32_t>(c_.z.size());
  std::vector<double> atomAreas(n), atomVolumes(n);
  ASSERT_EQ(volume::molecularVolume(n, c_.angstrom.data(), c_.z.data(), radii, exact, area, atomAreas.data(),
                                    atomVolumes.data()),
            volume::kVolumeDone);
  RecordProperty("grid_volume", std::to_string(insideVolume(v, h)));
  RecordProperty("exact_volume", std::to_string(exact));
  EXPECT_NEAR(insideVolume(v, h), exact, 0.005 * exact);
  for (bool gridWalk : {true, false}) {
    const Measured surface = measureSurface(b, v, gridWalk);
    RecordProperty(gridWalk ? "walk_volume" : "slab_volume", std::to_string(surface.volume));
    EXPECT_NEAR(surface.volume, exact, 0.005 * exact) << (gridWalk ? "grid walk" : "slab");
  }
}

TEST_F(ShapeVolume, ProbeSurfaceVolumeMatchesTheDistanceTransform) {
  const double h = 0.1;
  const Box b = box(c_, 2.2, h);
  std::vector<float> v(b.x.size());
  ShapeCache cache;
  ASSERT_EQ(probeSurfaceValues(atoms(), cache, {static_cast<std::int32_t>(v.size()), b.x.data(), b.y.data(), b.z.data()},
                               v.data(), 1.4f, 0.0f),
            0);
  EXPECT_FALSE(cache.marbles.empty());
  RecordProperty("grid_volume", std::to_string(insideVolume(v, h)));
  EXPECT_NEAR(insideVolume(v, h), c_.referenceVolume, 0.01 * c_.referenceVolume);
  for (bool gridWalk : {true, false}) {
    const Measured surface = measureSurface(b, v, gridWalk);
    RecordProperty(gridWalk ? "walk_volume" : "slab_volume", std::to_string(surface.volume));
    RecordProperty(gridWalk ? "walk_area" : "slab_area", std::to_string(surface.area));
    EXPECT_NEAR(surface.volume, c_.referenceVolume, 0.01 * c_.referenceVolume) << (gridWalk ? "grid walk" : "slab");
  }
}

// The surface a probe's centre reaches is the van der Waals function's level at the probe radius:
// its area is freesasa's accessible area. The probe surface ("sas") is the excluded one, whose
// area lies below even the van der Waals area, about half the accessible one.
TEST_F(ShapeVolume, AccessibleAreaIsFreesasasAndTheProbeSurfaceIsNotIt) {
  std::ifstream in(std::string(QV_PSI4_GRIDS) + "/caffeine_accessible_area.txt");
  ASSERT_TRUE(in.good());
  std::map<double, double> accessible;  // probe -> area
  std::string line, word, areaWord;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    double probe = 0, area = 0;
    if (s >> word >> probe >> areaWord >> area && word == "probe") accessible[probe] = area;
  }
  ASSERT_EQ(accessible.size(), 3u);
  const double h = 0.1;
  const Box b = box(c_, 3.8, h);
  const PointList points{static_cast<std::int32_t>(b.x.size()), b.x.data(), b.y.data(), b.z.data()};
  std::vector<float> vdw(b.x.size()), probe(b.x.size());
  ShapeCache cache;
  ASSERT_EQ(vdwSurfaceValues(atoms(), cache, points, vdw.data()), 0);
  for (const auto& [radius, area] : accessible) {
    const Measured m = measureSurface(b, vdw, true, static_cast<float>(radius));
    RecordProperty("accessible_area_" + std::to_string(radius), std::to_string(m.area));
    // The cells' chords cut the creases where spheres meet: 0.8 % of the van der Waals area.
    EXPECT_NEAR(m.area / area, 1, 1e-2) << "probe " << radius;
  }
  ASSERT_EQ(probeSurfaceValues(atoms(), cache, points, probe.data(), 1.4f, 0.0f), 0);
  const double excluded = measureSurface(b, probe, true).area;
  RecordProperty("excluded_area", std::to_string(excluded));
  EXPECT_LT(excluded, accessible.at(0.0));
  EXPECT_NEAR(excluded / accessible.at(1.4), 0.53, 0.02);
}

// Two overlapping atoms: the probe surface is the excluded surface, two sphere zones joined by the
// concave ring of the probe touching both, whose exact area and volume are stored for the default
// probe and a larger one.
TEST_F(ShapeVolume, ProbeSurfaceOfTwoAtomsIsTheExactExcludedSurface) {
  std::ifstream in(std::string(QV_PSI4_GRIDS) + "/diatomic_probe_surface.txt");
  ASSERT_TRUE(in.good());
  Caffeine pair;  // the two atoms
  pair.z = {6, 8};
  std::string line, word;
  std::vector<std::array<double, 3>> rows;  // probe, area, volume
  while (std::getline(in, line)) {
    std::istringstream s(line);
    s >> word;
    if (word == "atoms") {
      std::string c, o;
      double x[6];
      s >> c >> x[0] >> x[1] >> x[2] >> o >> x[3] >> x[4] >> x[5];
      pair.angstrom.assign(x, x + 6);
    } else if (word == "probe") {
      std::array<double, 3> r;
      std::string areaWord, volumeWord;
      s >> r[0] >> areaWord >> r[1] >> volumeWord >> r[2];
      rows.push_back(r);
    }
  }
  ASSERT_EQ(rows.size(), 2u);
  ASSERT_EQ(pair.angstrom.size(), 6u);
  EXPECT_EQ(chem::builtinVdwRadius(6), 1.92);
  EXPECT_EQ(chem::builtinVdwRadius(8), 1.52);
  std::vector<float> bohr;
  for (double v : pair.angstrom) bohr.push_back(static_cast<float>(v * kBohrPerAngstrom));
  const chem::MoleculeViewF view{2, pair.z.data(), bohr.data()};
  const Box b = box(pair, 2.4, 0.05);
  for (const auto& [probe, area, volume] : rows) {
    SCOPED_TRACE(probe);
    std::vector<float> v(b.x.size());
    ShapeCache cache;
    ASSERT_EQ(probeSurfaceValues(view, cache, {static_cast<std::int32_t>(v.size()), b.x.data(), b.y.data(), b.z.data()},
                                 v.data(), static_cast<float>(probe), 0.0f),
              0);
    for (bool gridWalk : {true, false}) {
      const Measured m = measureSurface(b, v, gridWalk);
      RecordProperty(std::string(gridWalk ? "walk" : "slab") + "_area_" + std::to_string(probe), std::to_string(m.area));
      RecordProperty(std::string(gridWalk ? "walk" : "slab") + "_volume_" + std::to_string(probe),
                     std::to_string(m.volume));
      EXPECT_NEAR(m.volume / volume, 1, 1e-3) << (gridWalk ? "grid walk" : "slab");
      EXPECT_NEAR(m.area / area, 1, 2e-3) << (gridWalk ? "grid walk" : "slab");
    }
  }
}

}  // namespace
}  // namespace qv::graphics::evaluate
