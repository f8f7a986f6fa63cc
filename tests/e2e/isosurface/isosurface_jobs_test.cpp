// qv_graphics on a water 6-31G* archive from qv_abinitio: the density surface and the HOMO pair
// by both marching cubes, read back from the result files, against scikit-image's volumes on the
// grids the same run wrote.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <map>
#include <numeric>
#include <sstream>
#include <string>

#include "qv/e2e/e2e.h"
#include "qv/graphfiles/graphfiles.h"
#include "test_grids.h"

namespace {

namespace fs = std::filesystem;
namespace gf = qv::graphfiles;
using namespace qv::e2e;
using namespace qv::graphics::isosurface::testing;

RunOptions jobOptions(const JobDir& dir) {
  RunOptions options;
  options.args = {(dir.path / "input").string()};
  options.env = isolatedHome(dir.root.path());
  options.timeout = std::chrono::seconds(120);
  return options;
}

// The grid a request wrote, as the tests' grid (Ångström).
TestGrid gridOfFile(const fs::path& file) {
  gf::GridFile g;
  const std::string bytes = readFile(file);
  EXPECT_TRUE(gf::decodeGrid(bytes, false, g)) << file;
  TestGrid t;
  for (int a = 0; a < 3; ++a) t.n[a] = g.count[a], t.origin[a] = g.minimum[a], t.step[a] = g.step[a];
  t.values = g.values;
  fillPoints(t);
  return t;
}

std::vector<Triangle> trianglesOf(const gf::Mesh& m) {
  qv::graphics::isosurface::StripSurface s;
  for (std::size_t i = 0; i + 2 < m.points.size(); i += 3) {
    s.x.push_back(m.points[i]);
    s.y.push_back(m.points[i + 1]);
    s.z.push_back(m.points[i + 2]);
  }
  s.meshSizes = m.indices;
  return triangles(s);
}

long stripTotal(const gf::Mesh& m) { return std::accumulate(m.indices.begin(), m.indices.end(), 0L); }

// Stored scikit-image volumes: "<grid> <level> <volume>" after the naming line, plus each
// grid's count and value sum, so a changed grid is told apart from a changed surface.
struct StoredVolumes {
  std::map<std::string, double> volume;  // "<grid> <level>"
  std::map<std::string, std::pair<long, double>> grid;
};
StoredVolumes readStored() {
  std::ifstream in(sourceRoot() / "tests/e2e/isosurface/skimage_volumes.txt");
  StoredVolumes s;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::string kind, name;
    ls >> kind >> name;
    if (kind == "grid") {
      long n;
      double sum;
      ls >> n >> sum;
      s.grid[name] = {n, sum};
    } else if (kind == "volume") {
      std::string level;
      double v;
      ls >> level >> v;
      s.volume[name + " " + level] = v;
    }
  }
  return s;
}

}  // namespace

TEST(IsosurfaceJobs, WaterDensityAndHomoPairByBothMarchingCubes) {
  JobDir dir = makeJobDir("tests/e2e/isosurface/water_631gs.qmol_Fld");
  const std::string deck = readFile(dir.path / "input");
  RunResult scf = run(backendPath("qv_abinitio"), jobOptions(dir));
  ASSERT_EQ(scf.exitStatus, 0) << readFile(dir.path / "output");
  ASSERT_TRUE(fs::exists(dir.path / "archive"));

  const StoredVolumes stored = readStored();
  ASSERT_FALSE(stored.volume.empty());
  std::map<std::string, double> byAlgorithm[2];
  for (int newMC : {0, 1}) {
    writeFile(dir.path / "info",
              "surface=density resolution=0.2 writevolume=density.grd pending\ngr_request.1\n"
              "surface=homo value=0.05 resolution=0.2 writevolume=homo.grd pending\ngr_request.2\n");
    writeFile(dir.path / "input",
              deck + (newMC ? "BEGINGRAPHIN\nNEW_MC\nEND\n" : "BEGINGRAPHIN\nORIG_MC\nEND\n"));
    RunResult r = run(backendPath("qv_graphics"), jobOptions(dir));
    const std::string output = readFile(dir.path / "output");
    ASSERT_EQ(r.exitStatus, 0) << output;

    const TestGrid density = gridOfFile(dir.path / "density.grd"), homo = gridOfFile(dir.path / "homo.grd");
    for (const auto& [name, g] :
         {std::pair<std::string, const TestGrid*>{"density", &density}, {"homo", &homo}}) {
      const auto it = stored.grid.find(name);
      ASSERT_NE(it, stored.grid.end());
      ASSERT_EQ(long(g->values.size()), it->second.first)
          << name << ": the grid changed; rerun the reference";
      // Scaled by the values' own size: the HOMO's lobes cancel in the sum, and the single-precision
      // grid moves by more than the cancelled sum's 1e-6 with the last digits of another BLAS.
      double sum = 0, size = 0;
      for (float v : g->values) sum += v, size += std::fabs(v);
      ASSERT_NEAR(sum, it->second.second, 1e-6 * size) << name << ": the grid changed; rerun the reference";
    }

    gf::SurfaceFile single;
    ASSERT_TRUE(gf::decodeSurface(readFile(dir.path / "gr_request.1"), single));
    ASSERT_GT(single.mesh.indices.size(), 0u);
    EXPECT_EQ(stripTotal(single.mesh) * 3, long(single.mesh.points.size()));
    // As written: every strip wound outward, so any reader's signed volume is the enclosed one.
    const double vDensity = enclosedVolume(trianglesOf(single.mesh));
    EXPECT_NEAR(vDensity / stored.volume.at("density 0.002"), 1, 1e-4) << "NEW_MC " << newMC;
    byAlgorithm[newMC]["density"] = vDensity;

    gf::SurfacePairFile pair;
    ASSERT_TRUE(gf::decodeSurfacePair(readFile(dir.path / "gr_request.2"), pair));
    ASSERT_GT(pair.positive.indices.size(), 0u);
    ASSERT_GT(pair.negative.indices.size(), 0u);
    EXPECT_EQ(stripTotal(pair.positive) * 3, long(pair.positive.points.size()));
    EXPECT_EQ(stripTotal(pair.negative) * 3, long(pair.negative.points.size()));
    const double vPlus = enclosedVolume(trianglesOf(pair.positive));
    const double vMinus = enclosedVolume(trianglesOf(pair.negative));
    EXPECT_NEAR(vPlus / stored.volume.at("homo 0.05"), 1, 1e-4);
    EXPECT_NEAR(vMinus / stored.volume.at("homo -0.05"), 1, 1e-4);
  }
  EXPECT_NEAR(byAlgorithm[1]["density"] / byAlgorithm[0]["density"], 1, 1e-4);
}
