// Volume and areas of unions of spheres: closed forms, a grid integral of the union, stored ray
// integrals of the power-distance partition and per-atom areas of a peer program.
#include "qv/volume/volume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace qv;
using namespace qv::volume;

namespace {

constexpr double kPi = std::numbers::pi;

struct Spheres {
  std::string name;
  std::vector<double> xyz;  // x y z per atom
  std::vector<double> r;
  std::vector<double> refVolume, refArea;  // stored references, when read from the data file
};

struct Result {
  int status = -1;
  int unresolved = -1;
  double volume = 0, area = 0;
  std::vector<double> areas, volumes;
};

// Each atom its own element, so that the radius table carries the radii one by one.
Result run(const Spheres& s) {
  const int n = static_cast<int>(s.r.size());
  std::vector<std::int32_t> elements(n);
  for (int i = 0; i < n; ++i) elements[i] = i + 1;
  Result out;
  out.areas.assign(n, -1);
  out.volumes.assign(n, -1);
  out.status = molecularVolume(n, s.xyz.data(), elements.data(), s.r.data(), out.volume, out.area,
                               out.areas.data(), out.volumes.data(), &out.unresolved);
  return out;
}

double capVolume(double r, double h) { return kPi * (r - h) * (r - h) * (2 * r + h) / 3; }

std::vector<Spheres> readReference() {
  std::ifstream in("tests/data/volume_reference.txt");
  std::vector<Spheres> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream head(line);
    std::string word;
    Spheres s;
    int n = 0;
    head >> word >> s.name >> n;
    for (int i = 0; i < n && std::getline(in, line); ++i) {
      std::istringstream row(line);
      double x, y, z, r, v, a;
      row >> x >> y >> z >> r >> v >> a;
      s.xyz.insert(s.xyz.end(), {x, y, z});
      s.r.push_back(r);
      s.refVolume.push_back(v);
      s.refArea.push_back(a);
    }
    cases.push_back(s);
  }
  return cases;
}

// Midpoint grid integral of the union's volume over its bounding box.
double gridUnionVolume(const Spheres& s, int cells) {
  const int n = static_cast<int>(s.r.size());
  double lo[3] = {1e30, 1e30, 1e30}, hi[3] = {-1e30, -1e30, -1e30};
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(lo[k], s.xyz[3 * i + k] - s.r[i]);
      hi[k] = std::max(hi[k], s.xyz[3 * i + k] + s.r[i]);
    }
  const double h[3] = {(hi[0] - lo[0]) / cells, (hi[1] - lo[1]) / cells, (hi[2] - lo[2]) / cells};
  long long inside = 0;
  for (int a = 0; a < cells; ++a)
    for (int b = 0; b < cells; ++b)
      for (int c = 0; c < cells; ++c) {
        const double p[3] = {lo[0] + (a + 0.5) * h[0], lo[1] + (b + 0.5) * h[1],
                             lo[2] + (c + 0.5) * h[2]};
        for (int i = 0; i < n; ++i) {
          const double dx = p[0] - s.xyz[3 * i], dy = p[1] - s.xyz[3 * i + 1],
                       dz = p[2] - s.xyz[3 * i + 2];
          if (dx * dx + dy * dy + dz * dz < s.r[i] * s.r[i]) {
            ++inside;
            break;
          }
        }
      }
  return static_cast<double>(inside) * h[0] * h[1] * h[2];
}

Spheres randomCluster(int n, double box, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> pos(0, box), rad(1.1, 1.9);
  Spheres s;
  for (int i = 0; i < n; ++i) {
    s.xyz.insert(s.xyz.end(), {pos(gen), pos(gen), pos(gen)});
    s.r.push_back(rad(gen));
  }
  return s;
}

}  // namespace

TEST(Volume, ClosedFormsOfOneAndTwoSpheres) {
  const double r = 1.7;
  struct Case {
    const char* what;
    Spheres s;
    std::vector<double> area, volume;  // per atom
  };
  auto twoEqual = [&](double d) {
    const double h = d / 2;
    const double a = 2 * kPi * r * (r + h);
    const double v = (2 * kPi * r * r * (r + h) + kPi * h * (r * r - h * h)) / 3;
    return Case{"two equal spheres", {"", {0, 0, 0, d, 0, 0}, {r, r}, {}, {}}, {a, a}, {v, v}};
  };
  const double full = 4 * kPi * r * r, ball = 4.0 / 3.0 * kPi * r * r * r;
  const double r2 = 2.0, fullBig = 4 * kPi * r2 * r2, ballBig = 4.0 / 3.0 * kPi * r2 * r2 * r2;
  // Two spheres of radius 2 at +-1.5 cover a unit sphere between them: their half-planes meet at
  // x = 0 and the unit sphere's planes leave it nothing.
  const double hb = 1.5;
  const double halfArea = 2 * kPi * r2 * (r2 + hb);
  const double halfVol = (2 * kPi * r2 * r2 * (r2 + hb) + kPi * hb * (r2 * r2 - hb * hb)) / 3;
  std::vector<Case> cases = {
      {"one sphere", {"", {0.3, -1, 2}, {r}, {}, {}}, {full}, {ball}},
      twoEqual(0.4), twoEqual(1.7), twoEqual(3.3),
      {"apart", {"", {0, 0, 0, 3.5, 0, 0}, {r, r}, {}, {}}, {full, full}, {ball, ball}},
      {"just touching", {"", {0, 0, 0, 0, 2 * r, 0}, {r, r}, {}, {}}, {full, full}, {ball, ball}},
      {"enclosed", {"", {0, 0, 0, 0.2, 0.1, 0}, {r2, 1.0}, {}, {}}, {fullBig, 0}, {ballBig, 0}},
      {"inside, tangent", {"", {1.0, 0, 0, 0, 0, 0}, {1.0, r2}, {}, {}}, {0, fullBig}, {0, ballBig}},
      {"coincident", {"", {1, 1, 1, 1, 1, 1}, {r, r}, {}, {}}, {full, 0}, {ball, 0}},
      {"covered", {"", {-1.5, 0, 0, 0, 0, 0, 1.5, 0, 0}, {r2, 1.0, r2}, {}, {}},
       {halfArea, 0, halfArea}, {halfVol, 0, halfVol}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Result res = run(c.s);
    ASSERT_EQ(res.status, kVolumeDone);
    EXPECT_EQ(res.unresolved, 0);
    double va = 0, vv = 0;
    for (std::size_t i = 0; i < c.area.size(); ++i) {
      EXPECT_NEAR(res.areas[i], c.area[i], 1e-12 * std::max(1.0, c.area[i])) << "atom " << i;
      EXPECT_NEAR(res.volumes[i], c.volume[i], 1e-12 * std::max(1.0, c.volume[i])) << "atom " << i;
      va += c.area[i];
      vv += c.volume[i];
    }
    EXPECT_NEAR(res.area, va, 1e-11);
    EXPECT_NEAR(res.volume, vv, 1e-11);
  }
}

// A sphere cut by one plane: the cap formula is independent of how the code splits its faces.
TEST(Volume, UnequalPairGivesCapsOnBothSides) {
  const double ri = 1.5, rj = 1.1, d = 1.9;
  const Spheres s{"", {0, 0, 0, 0, d, 0}, {ri, rj}, {}, {}};
  const Result res = run(s);
  ASSERT_EQ(res.status, kVolumeDone);
  const double hi = (d * d + ri * ri - rj * rj) / (2 * d), hj = d - hi;
  EXPECT_NEAR(res.areas[0], 2 * kPi * ri * (ri + hi), 1e-12);
  EXPECT_NEAR(res.areas[1], 2 * kPi * rj * (rj + hj), 1e-12);
  EXPECT_NEAR(res.volumes[0], 4.0 / 3.0 * kPi * ri * ri * ri - capVolume(ri, hi), 1e-12);
  EXPECT_NEAR(res.volumes[1], 4.0 / 3.0 * kPi * rj * rj * rj - capVolume(rj, hj), 1e-12);
}

// Hundreds of disjoint caps on one sphere (far more arcs and boundary loops than a fixed table of
// 128 arcs and 16 loops holds): exposed area and volume are the sphere's less every cap.
TEST(Volume, ManyDisjointCapsOnOneSphere) {
  const double R = 10.0, s = 0.5, d = 10.2;
  const int m = 300;
  Spheres c{"", {0, 0, 0}, {R}, {}, {}};
  for (int k = 0; k < m; ++k) {  // Fibonacci points: neighbours about 2 apart, so no two touch
    const double zc = 1.0 - (2.0 * k + 1.0) / m, rr = std::sqrt(1 - zc * zc);
    const double ph = k * kPi * (3.0 - std::sqrt(5.0));
    c.xyz.insert(c.xyz.end(), {d * rr * std::cos(ph), d * rr * std::sin(ph), d * zc});
    c.r.push_back(s);
  }
  const Result res = run(c);
  ASSERT_EQ(res.status, kVolumeDone);
  const double hBig = (d * d + R * R - s * s) / (2 * d), hSmall = d - hBig;
  EXPECT_NEAR(res.areas[0], 4 * kPi * R * R - m * 2 * kPi * R * (R - hBig), 1e-9);
  EXPECT_NEAR(res.volumes[0], 4.0 / 3.0 * kPi * R * R * R - m * capVolume(R, hBig), 1e-9);
  for (int k = 1; k <= m; ++k) {
    EXPECT_NEAR(res.areas[k], 2 * kPi * s * (s + hSmall), 1e-12) << k;
    EXPECT_NEAR(res.volumes[k], 4.0 / 3.0 * kPi * s * s * s - capVolume(s, hSmall), 1e-12) << k;
  }
}

// Per-atom volumes against a ray integral of the least-power-distance partition, per-atom areas
// against a peer program, both stored with their generator.
TEST(Volume, PerAtomValuesMatchStoredReferences) {
  const std::vector<Spheres> cases = readReference();
  ASSERT_FALSE(cases.empty());
  for (const Spheres& s : cases) {
    SCOPED_TRACE(s.name);
    const Result res = run(s);
    ASSERT_EQ(res.status, kVolumeDone);
    EXPECT_EQ(res.unresolved, 0);
    double sumA = 0, sumV = 0;
    for (std::size_t i = 0; i < s.r.size(); ++i) {
      const double whole = 4 * kPi * s.r[i] * s.r[i];
      // Relative to the atom's share, with a floor for atoms all but buried.
      EXPECT_NEAR(res.volumes[i], s.refVolume[i], 1e-3 * std::max(s.refVolume[i], 0.01 * whole))
          << "atom " << i;
      EXPECT_NEAR(res.areas[i], s.refArea[i], 1e-3 * std::max(s.refArea[i], 0.01 * whole))
          << "atom " << i;
      sumA += res.areas[i];
      sumV += res.volumes[i];
    }
    EXPECT_EQ(res.area, sumA);
    EXPECT_EQ(res.volume, sumV);
  }
}

// The per-atom shares add up to the union itself, measured without any partition.
TEST(Volume, SharesAddUpToTheUnion) {
  for (const Spheres& s : readReference()) {
    if (s.r.size() > 7) continue;
    SCOPED_TRACE(s.name);
    const Result res = run(s);
    ASSERT_EQ(res.status, kVolumeDone);
    EXPECT_NEAR(res.volume, gridUnionVolume(s, 160), 1e-3 * res.volume);
  }
}

TEST(Volume, RigidMotionsAndOrderChangeNothing) {
  Spheres s = readReference().back();
  const Result base = run(s);
  ASSERT_EQ(base.status, kVolumeDone);
  // Rotate about an oblique axis and shift; then reverse the atom order.
  const double c = std::cos(0.7), sn = std::sin(0.7);
  Spheres moved = s;
  for (std::size_t i = 0; i < s.r.size(); ++i) {
    const double x = s.xyz[3 * i], y = s.xyz[3 * i + 1], z = s.xyz[3 * i + 2];
    moved.xyz[3 * i] = c * x - sn * y + 12.5;
    moved.xyz[3 * i + 1] = sn * c * x + c * c * y - sn * z - 3.25;
    moved.xyz[3 * i + 2] = sn * sn * x + sn * c * y + c * z + 100.0;
  }
  const Result rot = run(moved);
  Spheres reversed = s;
  const std::size_t n = s.r.size();
  for (std::size_t i = 0; i < n; ++i) {
    for (int k = 0; k < 3; ++k) reversed.xyz[3 * i + k] = s.xyz[3 * (n - 1 - i) + k];
    reversed.r[i] = s.r[n - 1 - i];
  }
  const Result rev = run(reversed);
  for (std::size_t i = 0; i < n; ++i) {
    EXPECT_NEAR(rot.areas[i], base.areas[i], 1e-9) << i;
    EXPECT_NEAR(rot.volumes[i], base.volumes[i], 1e-9) << i;
    EXPECT_NEAR(rev.areas[n - 1 - i], base.areas[i], 1e-9) << i;
    EXPECT_NEAR(rev.volumes[n - 1 - i], base.volumes[i], 1e-9) << i;
  }
}

TEST(Volume, NeighbourGridEqualsAllPairs) {
  const Spheres s = randomCluster(300, 14.0, 5u);
  const int n = static_cast<int>(s.r.size());
  std::vector<double> x(n), y(n), z(n);
  for (int i = 0; i < n; ++i) {
    x[i] = s.xyz[3 * i];
    y[i] = s.xyz[3 * i + 1];
    z[i] = s.xyz[3 * i + 2];
  }
  std::vector<double> ag(n), vg(n), ap(n), vp(n);
  int fg = -1, fp = -1;
  ASSERT_EQ(volumePass(ag.data(), vg.data(), x.data(), y.data(), z.data(), s.r.data(), n, 1, 0, fg,
                       PlaneSearch::grid),
            kVolumeDone);
  ASSERT_EQ(volumePass(ap.data(), vp.data(), x.data(), y.data(), z.data(), s.r.data(), n, 1, 0, fp,
                       PlaneSearch::allPairs),
            kVolumeDone);
  EXPECT_EQ(fg, -1);
  EXPECT_EQ(fp, -1);
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(ag[i], ap[i], 1e-12) << i;
    EXPECT_NEAR(vg[i], vp[i], 1e-12) << i;
  }
}

TEST(Volume, CallerTablesStayAndBadInputIsRefused) {
  const double coords[6] = {0, 0, 0, 1.0, 0, 0};
  double table[2] = {1.2, 1.7};
  const std::int32_t elements[2] = {1, 2};
  double v = -1, a = -1, areas[2], vols[2];
  ASSERT_EQ(molecularVolume(2, coords, elements, table, v, a, areas, vols), kVolumeDone);
  EXPECT_EQ(table[0], 1.2);
  EXPECT_EQ(table[1], 1.7);
  const std::int32_t bad[2] = {0, 1};
  EXPECT_EQ(molecularVolume(2, coords, bad, table, v, a, areas, vols), kVolumeBadInput);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(a, 0);
  const double nan[6] = {0, 0, 0, std::nan(""), 0, 0};
  EXPECT_EQ(molecularVolume(2, nan, elements, table, v, a, areas, vols), kVolumeBadInput);
  EXPECT_EQ(molecularVolume(0, coords, elements, table, v, a, areas, vols), kVolumeBadInput);
}
