// Fit centres of every extra-centre mode, the sphere directions, shell and grid points, and the
// centre capacity the driver takes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qv/esp/chelp.h"
#include "qv/esp/chelp_points.h"
#include "qv/testing/job_capture.h"

using qv::esp::ChelpBox;
using qv::esp::SphereDirections;
using qv::esp::chelpCapacity;
using qv::esp::chelpbox;
using qv::esp::chelpcen;
using qv::esp::chelpshell;

using namespace qv;

namespace {

struct Mol {
  std::vector<std::int32_t> z;
  std::vector<double> xyz;
  std::vector<std::int32_t> bonds;  // natoms x natoms
};

// Builds a molecule from a list of bonded pairs, with atoms counted from 0.
Mol bonded(std::vector<std::int32_t> z, std::vector<double> xyz, std::vector<std::pair<int, int>> pairs) {
  Mol m{std::move(z), std::move(xyz), {}};
  // The argument z has been moved from by now, so the number of atoms has to come from the member.
  const std::size_t n = m.z.size();
  m.bonds.assign(n * n, 0);
  for (auto [a, b] : pairs) {
    // Each bond is entered in both triangles, so the matrix can be read by row or by column with
    // the same result.
    m.bonds[a + n * b] = 1;
    m.bonds[b + n * a] = 1;
  }
  return m;
}

Mol water() { return bonded({8, 1, 1}, {0, 0, 0.2217, 0, 1.4309, -0.8867, 0, -1.4309, -0.8867}, {{0, 1}, {0, 2}}); }
Mol methane() {
  // The hydrogens sit on alternate corners of a cube with half edge t, which gives the tetrahedral
  // angles and a bond length of 1.187 * sqrt(3) = 2.056.
  const double t = 1.187;
  return bonded({6, 1, 1, 1, 1}, {0, 0, 0, t, t, t, -t, -t, t, -t, t, -t, t, -t, -t}, {{0, 1}, {0, 2}, {0, 3}, {0, 4}});
}
Mol co2() { return bonded({6, 8, 8}, {0, 0, 0, 0, 0, 2.196, 0, 0, -2.196}, {{0, 1}, {0, 2}}); }
Mol benzene() {
  Mol m;
  std::vector<std::pair<int, int>> pairs;
  for (int k = 0; k < 6; ++k) {
    const double a = k * M_PI / 3;
    m.z.push_back(6);
    for (double c : {2.64 * std::cos(a), 2.64 * std::sin(a), 0.0}) m.xyz.push_back(c);
    // The remainder closes the ring by bonding carbon 5 to carbon 0.
    pairs.push_back({k, (k + 1) % 6});
  }
  for (int k = 0; k < 6; ++k) {
    const double a = k * M_PI / 3;
    m.z.push_back(1);
    for (double c : {4.68 * std::cos(a), 4.68 * std::sin(a), 0.0}) m.xyz.push_back(c);
    // Carbons are atoms 0 to 5 and hydrogens 6 to 11, so the hydrogen on carbon k is atom k + 6.
    pairs.push_back({k, k + 6});
  }
  return bonded(m.z, m.xyz, pairs);
}

// Runs chelpcen with room for 400 centres, well above the 90 of the largest case here. The
// optional outputs receive the whole buffers, so entries from the returned count on are just zero
// filling.
std::int32_t centres(const Mol& m, std::int32_t mode, std::vector<double>* xyz = nullptr, std::vector<std::int32_t>* kinds = nullptr) {
  std::vector<double> c(3 * 400);
  std::vector<std::int32_t> k(400);
  const std::int32_t n = chelpcen(static_cast<std::int32_t>(m.z.size()), m.z.data(), m.xyz.data(), 400, c.data(), k.data(),
                                  mode, m.bonds.data());
  if (xyz != nullptr) *xyz = c;
  if (kinds != nullptr) *kinds = k;
  return n;
}

}  // namespace

TEST(ChelpCentres, CountsOfEveryMode) {
  struct Case {
    const char* what;
    Mol m;
    std::int32_t mode, count;
  };
  // The counts follow from the share of each atom. A heavy atom gets 10 centres in mode 2 and 14
  // in mode 3, a hydrogen one, so methane has 10 + 4 = 14 in mode 2 and water 14 + 2 = 16 in mode
  // 3. In mode 5 the water oxygen has itself, two bond points and a bisector, which makes 4 + 2 =
  // 6. CO2 has 3 on the carbon and 2 on each oxygen. An unknown mode leaves the bare atoms.
  const Case cases[] = {
      {"water mode 0", water(), 0, 3},   {"water mode 1", water(), 1, 9},   {"water mode 2", water(), 2, 12},
      {"water mode 3", water(), 3, 16},  {"water mode 4", water(), 4, 5},   {"water mode 5", water(), 5, 6},
      {"water mode 6", water(), 6, 8},   {"methane mode 2", methane(), 2, 14},
      {"methane mode 5", methane(), 5, 9},  // four bonds: no bisector
      {"CO2 mode 5", co2(), 5, 7},          // linear: no bisector on the carbon
      {"benzene mode 3", benzene(), 3, 6 * 14 + 6},
      {"unknown mode", water(), 9, 3},
  };
  for (const Case& c : cases) EXPECT_EQ(centres(c.m, c.mode), c.count) << c.what;
}

TEST(ChelpCentres, OrderAndKinds) {
  std::vector<double> xyz;
  std::vector<std::int32_t> kinds;
  const Mol m = methane();
  ASSERT_EQ(centres(m, 2, &xyz, &kinds), 14);
  // The first centre of the carbon is its +x axis point and carries the atomic number.
  EXPECT_DOUBLE_EQ(xyz[0], 0.1);
  EXPECT_EQ(kinds[0], 6);
  // The remaining nine centres of the carbon have kind 0, which marks them as extra centres and
  // not atoms.
  for (int k = 1; k < 10; ++k) EXPECT_EQ(kinds[k], 0) << k;
  // The point lies 0.1 from the atom along a cube diagonal. The component is 0.1 times 1/sqrt(3)
  // rounded to single precision; the double precision value differs in the eighth digit and would
  // fail this comparison.
  EXPECT_DOUBLE_EQ(xyz[3 * 6], -0.05773502588272095);  // first tetrahedral point
  // Index 10 follows directly on the ten centres of the carbon, so it is the first hydrogen.
  EXPECT_EQ(kinds[10], 1);
  // Water mode 6: O, its two bond points, the bisector; each H with its bond point.
  const Mol w = water();
  ASSERT_EQ(centres(w, 6, &xyz, &kinds), 8);
  EXPECT_NEAR(xyz[3], 0.98 * 0.0 + 0.02 * 0.0, 1e-15);
  // A bond point lies 2 percent of the way from the atom to its neighbour. The oxygen is at y = 0,
  // so just the share of the hydrogen remains.
  EXPECT_NEAR(xyz[4], 0.02 * 1.4309, 1e-15);
  // The bisector point is the mean of the oxygen and its two bond points: (1 + 0.98 + 0.98) / 3 =
  // 0.98667 of the oxygen and 0.02 / 3 of each hydrogen. The factors are written as single
  // precision values because the result is compared to 1e-15.
  EXPECT_NEAR(xyz[3 * 3 + 2], 0.9866666960716247 * 0.2217 + 0.3333333432674408 * 0.02 * (-0.8867 * 2), 1e-15);
  const std::vector<std::int32_t> expect = {8, 0, 0, 0, 1, 0, 1, 0};
  for (int k = 0; k < 8; ++k) EXPECT_EQ(kinds[k], expect[k]) << k;
}

TEST(ChelpCentres, CapacityFollowsTheModesUsed) {
  // Mode 3 puts 14 centres on a heavy atom: natoms + 13 nheavy. CO2 and benzene need more than
  // 3 natoms + 8 nheavy.
  struct Case {
    const char* what;
    Mol m;
    std::int32_t mode, capacity;
  };
  // CO2 needs 3 + 13 * 3 = 42 centres, where the smaller formula would give 33. Benzene needs 90,
  // the count found above for mode 3. Mode 999 takes the largest need over the modes, the 16 of
  // mode 3 for water, and a molecule without heavy atoms needs just its atoms.
  const Case cases[] = {{"CO2", co2(), 3, 3 + 13 * 3},
                        {"benzene", benzene(), 3, 12 + 13 * 6},
                        {"water mode 1", water(), 1, 9},
                        {"water, all modes", water(), 999, 16},
                        {"dihydrogen", bonded({1, 1}, {0, 0, 0, 0, 0, 1.4}, {{0, 1}}), 3, 2}};
  for (const Case& c : cases)
    EXPECT_EQ(chelpCapacity(static_cast<std::int32_t>(c.m.z.size()), c.m.z.data(), c.m.xyz.data(), c.m.bonds.data(), c.mode),
              c.capacity)
        << c.what;
}

TEST(ChelpCentres, ACentreBeyondTheCapacityStopsTheJob) {
  const Mol m = water();
  // The buffers are exactly as long as the capacity passed in, while mode 3 needs 16 centres, so
  // the stop has to come before the eleventh is written.
  std::vector<double> c(3 * 10);
  std::vector<std::int32_t> k(10);
  qvtest::CapturedOutput capture;
  try {
    chelpcen(3, m.z.data(), m.xyz.data(), 10, c.data(), k.data(), 3, m.bonds.data());
    FAIL() << "no stop";
  } catch (const qvtest::Stopped& e) {
    EXPECT_EQ(e.status, 8);
    EXPECT_EQ(e.reason, "Memory Overflow in CHELP(extra)");
  }
}

TEST(ChelpPoints, SphereLevelsOfTheSubdividedIcosahedron) {
  SphereDirections s;
  // The capacity of 12000 directions is enough for the 10242 of level 5.
  spherepts(s, 5, 12000);
  // Level l has 10 * 4^l + 2 directions: 12 corners of the icosahedron, then four times as many
  // faces with each division. The chord roughly halves from level to level.
  const std::int32_t counts[6] = {12, 42, 162, 642, 2562, 10242};
  const double chords[6] = {1.0514622242, 0.6180339887, 0.2854730032, 0.1394823008, 0.0693328543, 0.0346154030};
  for (int l = 0; l <= 5; ++l) {
    EXPECT_EQ(s.count[l], counts[l]) << l;
    EXPECT_NEAR(s.chord[l], chords[l], 1e-10) << l;
  }
  for (int k = 0; k < s.count[5]; ++k)
    ASSERT_NEAR(std::hypot(s.dirs[3 * k], s.dirs[3 * k + 1], s.dirs[3 * k + 2]), 1.0, 1e-14);
}

TEST(ChelpPoints, ShellsOfOneAtomKeepEveryDirection) {
  const double xyz[3] = {0.5, -0.2, 0.1};
  const double radius = 3.0;
  std::vector<double> x(100000), y(100000), z(100000), w(100000);
  // Spacing 1, out to 6: shells at 3, 4, 5; rule 1 keeps the level of the first shell (162).
  std::int64_t n = chelpshell(1, xyz, &radius, 0.0, 6.0, 1.0, 100000, x.data(), y.data(), z.data(), w.data(), 1, 1);
  // The level is the first whose chord times the radius falls below the spacing: 3 * 0.618 = 1.85
  // is too coarse, 3 * 0.285 = 0.86 will do, hence 162 directions. The outer distance 6 is itself
  // excluded, so three shells remain.
  EXPECT_EQ(n, 3 * 162);
  // The first two shells are divided by the same 3.5, so the weight grows with the shell radius
  // from 0.857 to 1.143. Index 162 is the first point of the second shell.
  EXPECT_DOUBLE_EQ(w[0], 3.0 / 3.5);
  EXPECT_DOUBLE_EQ(w[162], 4.0 / 3.5);
  // Rule 2 re-chooses on every shell: 3 * 0.285 < 1, 4 * 0.285 >= 1 -> 642, 5 -> 642.
  n = chelpshell(1, xyz, &radius, 0.0, 6.0, 1.0, 100000, x.data(), y.data(), z.data(), nullptr, 0, 2);
  EXPECT_EQ(n, 162 + 642 + 642);
  // A radius beyond the outer one still gives its first shell.
  n = chelpshell(1, xyz, &radius, 0.0, 2.0, 1.0, 100000, x.data(), y.data(), z.data(), nullptr, 0, 1);
  EXPECT_EQ(n, 162);
  qvtest::CapturedOutput capture;
  try {
    // Room for 100 points cannot hold even the first shell of 162.
    chelpshell(1, xyz, &radius, 0.0, 6.0, 1.0, 100, x.data(), y.data(), z.data(), nullptr, 0, 1);
    FAIL() << "no stop";
  } catch (const qvtest::Stopped& e) {
    EXPECT_EQ(e.status, 8);
    EXPECT_EQ(e.reason, "Too many points in CHELP calculation");
  }
}

// The atoms are 2.4 apart and the innermost shells have radius 2.0 + 0.1 = 2.1, so the spheres
// overlap. Points of one atom that fall inside the sphere of the other must be dropped.
TEST(ChelpPoints, TwoAtomsShareNoPoint) {
  const double xyz[6] = {0, 0, -1.2, 0, 0, 1.2};
  const double radii[2] = {2.0, 2.0};
  std::vector<double> x(100000), y(100000), z(100000);
  const std::int64_t n = chelpshell(2, xyz, radii, 0.1, 5.0, 0.7, 100000, x.data(), y.data(), z.data(), nullptr, 0, 3);
  // Without this check an empty result would pass the loop below unnoticed.
  ASSERT_GT(n, 0);
  for (std::int64_t k = 0; k < n; ++k) {
    const double d1 = std::hypot(x[k], y[k], z[k] + 1.2), d2 = std::hypot(x[k], y[k], z[k] - 1.2);
    // The margin of 1e-12 allows for rounding of points that lie exactly on the innermost shell.
    EXPECT_GE(d1, 2.1 - 1e-12);
    EXPECT_GE(d2, 2.1 - 1e-12);
  }
}

TEST(ChelpPoints, BoxAndGridLayer) {
  const double xyz[3] = {0.4, 0.0, -0.3};
  const double radius = 1.0;
  // The half width along an axis is the coordinate's size plus the radius plus the margin 1.6,
  // rounded to a whole number. The argument 2 is the number of steps per unit length.
  ChelpBox box = chelpbox(1, xyz, &radius, 2, 1.6);
  EXPECT_EQ(box.nx, 2 * 3);  // 0.4 + 1 + 1.6 = 3.0
  EXPECT_EQ(box.ny, 2 * 3);  // 2.6 rounds to 3
  EXPECT_EQ(box.nz, 2 * 3);  // 2.9
  EXPECT_DOUBLE_EQ(box.dx, 3.0 / 6);
  // The grid runs from -nx to nx on each axis, so there are 2 * 6 + 1 = 13 positions per axis.
  EXPECT_EQ(box.npmax(), 13 * 13 * 13);
  box = chelpbox(1, xyz, &radius, -2, 1.6);
  EXPECT_EQ(box.nx, 1);
  std::vector<double> x(box.npmax()), y(box.npmax()), z(box.npmax());
  ChelpBox b2 = chelpbox(1, xyz, &radius, 2, 1.6);
  std::vector<double> gx(b2.npmax()), gy(b2.npmax()), gz(b2.npmax());
  const std::int64_t kept = chelpgrid(1, xyz, &radius, 0.2, 1.5, b2, gx.data(), gy.data(), gz.data());
  ASSERT_GT(kept, 0);
  for (std::int64_t k = 0; k < kept; ++k) {
    const double d = std::hypot(gx[k] - 0.4, gy[k], gz[k] + 0.3);
    // Inner and outer limit are the radius plus the two offsets, 1.0 + 0.2 and 1.0 + 1.5. Both
    // comparisons are strict, so a point exactly on a limit is not kept.
    EXPECT_GT(d, 1.2);
    EXPECT_LT(d, 2.5);
  }
  // An outer offset not above the inner one leaves no point.
  EXPECT_EQ(chelpgrid(1, xyz, &radius, 0.5, 0.5, b2, gx.data(), gy.data(), gz.data()), 0);
  // No atom: nothing lies inside an outer sphere.
  EXPECT_EQ(chelpgrid(0, xyz, &radius, 0.5, 1.0, b2, gx.data(), gy.data(), gz.data()), 0);
}
