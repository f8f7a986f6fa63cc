// Volumes inside the zero levels of caffeine's van der Waals and probe surface functions, counted
// on a grid, against the exact union of spheres and a distance-transform reference.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "qv/chem/elements.h"
#include "qv/graphics/evaluate/shape_surfaces.h"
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
};
Box box(const Caffeine& c, double margin, double h) {
  double lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
  for (std::size_t i = 0; i < c.z.size(); ++i)
    for (int k = 0; k < 3; ++k) lo[k] = std::min(lo[k], c.angstrom[3 * i + k]), hi[k] = std::max(hi[k], c.angstrom[3 * i + k]);
  Box b;
  const int n[3] = {static_cast<int>((hi[0] - lo[0] + 2 * margin) / h) + 1,
                    static_cast<int>((hi[1] - lo[1] + 2 * margin) / h) + 1,
                    static_cast<int>((hi[2] - lo[2] + 2 * margin) / h) + 1};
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
  ShapeAtoms atoms() const { return {static_cast<std::int32_t>(c_.z.size()), bohr_.data(), c_.z.data()}; }
  std::string prefs_;
  Caffeine c_;
  std::vector<float> bohr_;
};

double insideVolume(const std::vector<float>& values, double h) {
  std::size_t inside = 0;
  for (float v : values) inside += v < 0.0f;
  return static_cast<double>(inside) * h * h * h;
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
  ASSERT_EQ(volume::getvolume_(n, c_.angstrom.data(), c_.z.data(), radii, exact, area, atomAreas.data(),
                               atomVolumes.data()),
            volume::kVolumeDone);
  RecordProperty("grid_volume", std::to_string(insideVolume(v, h)));
  RecordProperty("exact_volume", std::to_string(exact));
  EXPECT_NEAR(insideVolume(v, h), exact, 0.005 * exact);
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
}

}  // namespace
}  // namespace qv::graphics::evaluate
