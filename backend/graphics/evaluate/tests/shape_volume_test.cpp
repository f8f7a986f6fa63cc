// Volumes inside the zero levels of caffeine's van der Waals and probe surface functions, counted
// on a grid and enclosed by the marching-cubes surface, against the exact union of spheres and a
// distance-transform reference.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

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

// The volume the zero-level surface encloses (Angstrom^3): the surface by the grid walk or the
// default slab marching cubes, each strip triangle turned outward by comparing the function 0.05 bohr either side of
// its face (strips do not all wind the same way), then the divergence theorem.
template <class Values>
double enclosedVolume(const Box& b, const std::vector<float>& v, bool gridWalk, Values&& valuesAt) {
  isosurface::GridView grid;
  grid.nx = b.n[0], grid.ny = b.n[1], grid.nz = b.n[2];
  for (int k = 0; k < 3; ++k) grid.origin[k] = b.origin[k], grid.step[k] = b.step;
  grid.x = b.x.data(), grid.y = b.y.data(), grid.z = b.z.data(), grid.values = v.data();
  isosurface::StripSurface strips;
  std::string message;
  EXPECT_EQ(isosurface::singleSurfaceStrips(grid, 0.0f, gridWalk, strips, {}, message), isosurface::kOk) << message;
  struct Triangle {
    double p[3][3];
    double normal[3];
  };
  std::vector<Triangle> triangles;
  std::vector<float> px, py, pz;
  std::int64_t first = 0;
  for (std::int32_t size : strips.meshSizes) {
    for (std::int32_t k = 0; k + 2 < size; ++k) {
      Triangle t;
      for (int c = 0; c < 3; ++c) {
        const std::int64_t q = first + k + c;
        t.p[c][0] = strips.x[q], t.p[c][1] = strips.y[q], t.p[c][2] = strips.z[q];
      }
      const double a[3] = {t.p[1][0] - t.p[0][0], t.p[1][1] - t.p[0][1], t.p[1][2] - t.p[0][2]};
      const double e[3] = {t.p[2][0] - t.p[0][0], t.p[2][1] - t.p[0][1], t.p[2][2] - t.p[0][2]};
      t.normal[0] = a[1] * e[2] - a[2] * e[1], t.normal[1] = a[2] * e[0] - a[0] * e[2], t.normal[2] = a[0] * e[1] - a[1] * e[0];
      const double length = std::hypot(t.normal[0], t.normal[1], t.normal[2]);
      if (length == 0.0) continue;
      for (double side : {0.05, -0.05})
        for (int c = 0; c < 3; ++c) {
          const double centre = (t.p[0][c] + t.p[1][c] + t.p[2][c]) / 3.0;
          (c == 0 ? px : c == 1 ? py : pz).push_back(static_cast<float>(centre + side * t.normal[c] / length));
        }
      triangles.push_back(t);
    }
    first += size;
  }
  EXPECT_GT(triangles.size(), 1000u);
  std::vector<float> off(px.size());
  valuesAt(PointList{static_cast<std::int32_t>(px.size()), px.data(), py.data(), pz.data()}, off.data());
  double volume = 0.0;
  for (std::size_t t = 0; t < triangles.size(); ++t) {
    const auto& p = triangles[t].p;
    const double tetra = (p[0][0] * (p[1][1] * p[2][2] - p[1][2] * p[2][1]) -
                          p[0][1] * (p[1][0] * p[2][2] - p[1][2] * p[2][0]) +
                          p[0][2] * (p[1][0] * p[2][1] - p[1][1] * p[2][0])) / 6.0;
    volume += off[2 * t] > off[2 * t + 1] ? tetra : -tetra;  // the function grows outward
  }
  const double angstrom = 1.0 / kBohrPerAngstrom;
  return volume * angstrom * angstrom * angstrom;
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
    const double surface = enclosedVolume(b, v, gridWalk, [&](const PointList& points, float* out) {
      ShapeCache again;
      ASSERT_EQ(vdwSurfaceValues(atoms(), again, points, out), 0);
    });
    RecordProperty(gridWalk ? "walk_volume" : "slab_volume", std::to_string(surface));
    EXPECT_NEAR(surface, exact, 0.005 * exact) << (gridWalk ? "grid walk" : "slab");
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
    const double surface = enclosedVolume(b, v, gridWalk, [&](const PointList& points, float* out) {
      ShapeCache again;
      ASSERT_EQ(probeSurfaceValues(atoms(), again, points, out, 1.4f, 0.0f), 0);
    });
    RecordProperty(gridWalk ? "walk_volume" : "slab_volume", std::to_string(surface));
    EXPECT_NEAR(surface, c_.referenceVolume, 0.01 * c_.referenceVolume) << (gridWalk ? "grid walk" : "slab");
  }
}

}  // namespace
}  // namespace qv::graphics::evaluate
