// Van der Waals and probe surface functions on small clusters with closed-form answers.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "qv/graphics/evaluate/shape_surfaces.h"
#include "qv/prefs/prefs.h"

namespace qv::graphics::evaluate {
namespace {

constexpr double kB = kBohrPerAngstrom;

class Shape : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty preference folder: the built-in radii.
    char dir[] = "/tmp/qv_shape_prefsXXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    prefs_ = dir;
    setenv("QUORVEL_PREFS_DIR", dir, 1);
  }
  void TearDown() override { rmdir(prefs_.c_str()); }
  std::string prefs_;
};

struct Cluster {
  std::vector<float> coords;  // bohr
  std::vector<std::int32_t> z;
  void add(std::int32_t element, double x, double y, double zz) {  // Angstrom
    z.push_back(element);
    coords.insert(coords.end(), {static_cast<float>(x * kB), static_cast<float>(y * kB), static_cast<float>(zz * kB)});
  }
  chem::MoleculeViewF atoms() const { return {static_cast<std::int32_t>(z.size()), z.data(), coords.data()}; }
};

struct Pts {
  std::vector<float> x, y, z;
  void add(double a, double b, double c) {  // Angstrom
    x.push_back(static_cast<float>(a * kB)), y.push_back(static_cast<float>(b * kB)), z.push_back(static_cast<float>(c * kB));
  }
  PointList list() const { return {static_cast<std::int32_t>(x.size()), x.data(), y.data(), z.data()}; }
};

std::vector<float> vdw(const Cluster& c, const Pts& p, ShapeCache& cache) {
  std::vector<float> v(p.x.size(), -99.0f);
  EXPECT_EQ(vdwSurfaceValues(c.atoms(), cache, p.list(), v.data()), 0);
  return v;
}
std::vector<float> sas(const Cluster& c, const Pts& p, ShapeCache& cache, float probe, float isa = 0.0f) {
  std::vector<float> v(p.x.size(), -99.0f);
  EXPECT_EQ(probeSurfaceValues(c.atoms(), cache, p.list(), v.data(), probe, isa), 0);
  return v;
}

TEST_F(Shape, OneAtomIsZeroOnItsSphereAndMinusItsRadiusAtTheCentre) {
  Cluster c;
  c.add(6, 0.3, -0.2, 0.1);  // carbon, 1.92 Angstrom
  Pts p;
  p.add(0.3, -0.2, 0.1);
  p.add(0.3 + 1.92, -0.2, 0.1);
  p.add(0.3, -0.2 - 1.92 / std::sqrt(2.0), 0.1 + 1.92 / std::sqrt(2.0));
  p.add(0.3 + 2.5, -0.2, 0.1);  // 0.58 out: beyond the probe's reach of one atom, D0
  ShapeCache a, b;
  const auto v = vdw(c, p, a);
  const auto s = sas(c, p, b, 1.4f);
  for (const auto* values : {&v, &s}) {
    EXPECT_NEAR((*values)[0], -1.92, 1e-5);
    EXPECT_NEAR((*values)[1], 0.0, 1e-5);
    EXPECT_NEAR((*values)[2], 0.0, 1e-5);
    EXPECT_NEAR((*values)[3], 0.58, 1e-5);
  }
  EXPECT_TRUE(b.marbles.empty());
}

// Two hydrogens 3 Angstrom apart, probe 1 Angstrom: in the crevice the value is measured to the
// probe resting on both spheres.
TEST_F(Shape, TwoAtomsMeasureTheCreviceToTheProbeOnBoth) {
  Cluster c;
  c.add(1, 0, 0, 0);
  c.add(1, 3.0, 0, 0);
  const double h = std::sqrt(2.2 * 2.2 - 1.5 * 1.5);  // probe centre above the midpoint
  Pts p;
  p.add(1.5, 1.0, 0.0);
  p.add(1.5, 0.0, 0.9);
  ShapeCache cache;
  const auto s = sas(c, p, cache, 1.0f);
  EXPECT_NEAR(s[0], 1.0 - (h - 1.0), 1e-5);
  EXPECT_NEAR(s[1], 1.0 - (h - 0.9), 1e-5);
  ShapeCache v;
  const auto w = vdw(c, p, v);
  EXPECT_NEAR(w[0], std::sqrt(1.5 * 1.5 + 1.0) - 1.2, 1e-5);
}

// Three hydrogens on an equilateral triangle: two marbles (above and below), and above the
// centre the value is measured to the marble.
TEST_F(Shape, ThreeTouchingAtomsPlaceMarblesAndMeasureToThem) {
  Cluster c;
  const double side = 3.0, rc = side / std::sqrt(3.0);
  for (int k = 0; k < 3; ++k) c.add(1, rc * std::cos(2 * M_PI * k / 3), rc * std::sin(2 * M_PI * k / 3), 0.0);
  const double height = std::sqrt(2.2 * 2.2 - rc * rc);
  Pts p;
  p.add(0, 0, 0.8);
  p.add(0, 0, -0.5);
  ShapeCache cache;
  const auto s = sas(c, p, cache, 1.0f);
  ASSERT_EQ(cache.marbles.size(), 6u);
  for (int k = 0; k < 2; ++k) {
    EXPECT_NEAR(std::fabs(cache.marbles[3 * k + 2]), height * kB, 1e-5 * kB);
    EXPECT_NEAR(cache.marbles[3 * k], 0.0, 1e-5);
  }
  EXPECT_NEAR(s[0], 1.0 - (height - 0.8), 1e-5);
  EXPECT_NEAR(s[1], 1.0 - (height - 0.5), 1e-5);
}

TEST_F(Shape, SolventRadiusZeroGivesTheVanDerWaalsValues) {
  Cluster c;  // ethanol-like cluster with O, C, H (Angstrom)
  c.add(6, 0, 0, 0);
  c.add(6, 1.52, 0, 0);
  c.add(8, 2.0, 1.35, 0);
  c.add(1, -0.36, 1.03, 0);
  c.add(1, -0.36, -0.51, 0.89);
  c.add(1, 1.88, -0.51, -0.89);
  c.add(1, 2.95, 1.4, 0.1);
  Pts p;
  for (int i = -6; i <= 10; ++i)
    for (int j = -5; j <= 8; ++j) p.add(i * 0.35, j * 0.35, 0.4);
  ShapeCache a, b;
  const auto v = vdw(c, p, a);
  const auto s = sas(c, p, b, 0.0f);
  for (std::size_t i = 0; i < v.size(); ++i) EXPECT_NEAR(s[i], v[i], 1e-6) << i;
}

TEST_F(Shape, IsaScaleTurnsLargeValuesIntoTheNoValueMarker) {
  Cluster c;
  c.add(8, 0, 0, 0);
  Pts p;
  p.add(1.52 + 1.0, 0, 0);
  p.add(1.52 + 2.0, 0, 0);
  p.add(1.52 + 3.5, 0, 0);
  ShapeCache cache;
  const auto plain = sas(c, p, cache, 1.4f);
  const auto cut = sas(c, p, cache, 1.4f, 2.0f);
  EXPECT_EQ(cut[0], plain[0]);
  EXPECT_NEAR(cut[1], 2.0, 1e-5);
  std::uint32_t bits;
  std::memcpy(&bits, &cut[2], sizeof bits);
  EXPECT_EQ(bits, 0x7FF00000u);
}

TEST_F(Shape, FarPointsKeepTheEmptySearchValues) {
  Cluster c;
  c.add(1, 0, 0, 0);  // two far corners: the cells around (30, 0, 0) hold no atom
  c.add(1, 30, 30, 0);
  Pts p;
  p.add(30, 0, 0);
  ShapeCache a, b;
  EXPECT_NEAR(vdw(c, p, a)[0], 1e22 / kB, 1e17);
  EXPECT_NEAR(sas(c, p, b, 1.4f)[0], 1e30 / kB, 1e25);
}

// Atom grids are cached per cell edge: a van der Waals request first does not change what a later
// probe request sees, nor the other way round.
TEST_F(Shape, RequestOrderDoesNotChangeTheValues) {
  Cluster c;
  for (int k = 0; k < 8; ++k) c.add(k % 2 ? 1 : 6, 1.4 * k, 0.9 * (k % 3), 0.3 * k);
  Pts p;
  for (int i = -8; i <= 30; ++i) p.add(i * 0.5, 1.0, -1.5);
  ShapeCache fresh1, fresh2, mixed;
  const auto v1 = vdw(c, p, fresh1);
  const auto s1 = sas(c, p, fresh2, 1.4f);
  const auto v2 = vdw(c, p, mixed);
  const auto s2 = sas(c, p, mixed, 1.4f);
  EXPECT_EQ(std::memcmp(v1.data(), v2.data(), v1.size() * sizeof(float)), 0);
  EXPECT_EQ(std::memcmp(s1.data(), s2.data(), s1.size() * sizeof(float)), 0);
}

TEST_F(Shape, UserRadiiReplaceTheBuiltInOnes) {
  Cluster c;
  c.add(8, 0, 0, 0);
  c.add(1, 0, 0, -5.0);
  Pts p;
  p.add(2.0, 0, 0);
  p.add(0, 0, -3.0);
  prefs::resetCache();
  ASSERT_TRUE(prefs::setValue(prefs::kVdwRadiiDomain, "Oxygen", 1.7));
  ShapeCache cache;
  const auto v = vdw(c, p, cache);
  prefs::setValue(prefs::kVdwRadiiDomain, "Oxygen", std::nullopt);
  prefs::resetCache();
  EXPECT_NEAR(v[0], 2.0 - 1.7, 1e-5);
  EXPECT_NEAR(v[1], 2.0 - 1.2, 1e-5);  // hydrogen keeps the built-in radius
}

}  // namespace
}  // namespace qv::graphics::evaluate
