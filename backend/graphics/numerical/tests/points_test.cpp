// Harmonics, basis values on blocks of points and the four drivers.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "basis_fixture.h"
#include "qv/graphics/numerical/points.h"

namespace qv::graphics::numerical {
namespace {

TEST(NumericalHarmonics, MatchScipyWithoutCondonShortley) {
  std::ifstream in(std::string(QV_NUMERICAL_REFERENCE) + "/numerics.txt");
  ASSERT_TRUE(in);
  std::string line;
  int count = 0;
  while (std::getline(in, line))
    if (line.rfind("harmonics ", 0) == 0) {
      // The prefix "harmonics " is ten characters long, so the rest of the line is the number of
      // points. The stream now stands at the first of them.
      count = std::stoi(line.substr(10));
      break;
    }
  ASSERT_GT(count, 0);
  for (int i = 0; i < count; ++i) {
    double x, y, z;
    in >> x >> y >> z;
    // Each point is followed by 1 + 3 + 5 + 7 + 9 = 25 values, l rising and m from -l to l within
    // it. The loops must keep that order, since the values carry no labels.
    for (int l = 0; l <= 4; ++l)
      for (int m = -l; m <= l; ++m) {
        double ref = 0, v = 0;
        in >> ref;
        realHarmonics(l, m, &x, &y, &z, &v, 1);
        // l <= 3 use the stored decimal factors (14 digits); l = 4 closed forms.
        EXPECT_NEAR(v, ref, 1e-13) << "l " << l << " m " << m;
      }
  }
}

TEST(NumericalHarmonics, OutsideTheTableWritesNothing) {
  const double x = 0, y = 0, z = 1;
  double v = 7;
  // For l = 0 the order m is ignored and the constant 1 / sqrt(4 pi) is written.
  realHarmonics(0, 5, &x, &y, &z, &v, 1);
  EXPECT_EQ(v, 0.282094791773878);
  // The 7 is a marker: with l above 4, or m above l, the output must keep what it held.
  v = 7;
  realHarmonics(5, 0, &x, &y, &z, &v, 1);
  realHarmonics(1, 2, &x, &y, &z, &v, 1);
  EXPECT_EQ(v, 7);
  realHarmonics(2, 0, &x, &y, &z, &v, 1);
  // At the pole 3z^2 - 1 is 2. The 7 left in v is replaced, so the harmonics assign their result
  // where the drivers below add to theirs.
  EXPECT_NEAR(v, 2 * 0.31539156525251844, 1e-14);
}

// T = r∇Y is tangential and is the derivative of Y(p/|p|) along the sphere.
TEST(NumericalHarmonics, GradientTangentialAndCentralDifferences) {
  // The third direction is the pole, where x = y = 0 and a formula in angles would have no defined
  // azimuth.
  const double dirs[4][3] = {{0.3, -0.5, 0.81}, {-0.7, 0.1, -0.2}, {0.0, 0.0, 1.0}, {0.57, 0.57, -0.57}};
  for (const auto& d0 : dirs) {
    // The harmonics are given unit vectors, and these directions have other lengths, so they are
    // scaled first.
    const double len = std::sqrt(d0[0] * d0[0] + d0[1] * d0[1] + d0[2] * d0[2]);
    const double u[3] = {d0[0] / len, d0[1] / len, d0[2] / len};
    for (int l = 0; l <= 3; ++l)
      for (int m = -l; m <= l; ++m) {
        double t[3];
        realHarmonicsGradient(l, m, &u[0], &u[1], &u[2], &t[0], &t[1], &t[2], 1);
        EXPECT_NEAR(t[0] * u[0] + t[1] * u[1] + t[2] * u[2], 0.0, 1e-13) << l << " " << m;
        const double h = 1e-5;
        for (int c = 0; c < 3; ++c) {
          double plus[3] = {u[0], u[1], u[2]}, minus[3] = {u[0], u[1], u[2]};
          plus[c] += h;
          minus[c] -= h;
          // Putting the displaced point back on the unit sphere removes the radial part of the
          // step. The difference then measures only the change along the sphere, which is what the
          // tangential gradient holds.
          auto at = [&](double* p) {
            const double n = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            const double q[3] = {p[0] / n, p[1] / n, p[2] / n};
            double v = 0;
            realHarmonics(l, m, &q[0], &q[1], &q[2], &v, 1);
            return v;
          };
          EXPECT_NEAR((at(plus) - at(minus)) / (2 * h), t[c], 1e-7) << l << " " << m << " component " << c;
        }
      }
  }
}

// A basis with its atoms' positions, stored as x, y, z triples in the order of the atomic numbers
// given to the set-up.
struct Molecule {
  NumericalBasis basis;
  std::vector<float> centres;
};

// Methane-like: carbon with four hydrogens, DN* (14 + 4 × 2 functions).
Molecule methane() {
  const auto image = fixture::image({fixture::carbon(), fixture::hydrogen()});
  Molecule m;
  // Carbon's 14 functions are the 9 of DN and five from the d shell that the star adds; each
  // hydrogen has its two s functions.
  m.basis = setupNumericalBasisFromImage({6, 1, 1, 1, 1}, 22, "DN*", image, nullptr);
  // Carbon sits at the origin and the hydrogens on alternate corners of a cube, so the four are
  // equivalent by symmetry.
  m.centres = {0, 0, 0, 1.2f, 1.2f, 1.2f, -1.2f, -1.2f, 1.2f, -1.2f, 1.2f, -1.2f, 1.2f, -1.2f, -1.2f};
  return m;
}

// Symmetric matrix packed as the lower triangle by rows: element (i, j) with j <= i is at i(i +
// 1)/2 + j, so (2, 1) is at 4. The off-diagonal terms are nonzero so that products between
// different atoms count too.
std::vector<float> someDensity(int n) {
  std::vector<float> p(static_cast<std::size_t>(n) * (n + 1) / 2);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j)
      p[i * (i + 1) / 2 + j] = i == j ? 0.5f + 0.01f * i : 0.05f * std::cos(0.7f * i + 1.3f * j);
  return p;
}

// Orbitals lie one after another, n coefficients each; the drivers number them from 1, so orbital
// k starts at (k - 1) n.
std::vector<float> someOrbitals(int n, int count) {
  std::vector<float> c(static_cast<std::size_t>(n) * count);
  for (std::size_t k = 0; k < c.size(); ++k) c[k] = 0.3f * std::sin(0.37f * k + 0.2f);
  return c;
}

struct Cloud {
  std::vector<float> x, y, z;
  // The view only points into the vectors, so the cloud must outlive it and must not grow while it
  // is in use.
  Points view() const { return {static_cast<int32_t>(x.size()), x.data(), y.data(), z.data()}; }
};

// Fixed formulas rather than random numbers: each run gets the same points, and a shorter cloud is
// the beginning of a longer one.
Cloud cloud(int n) {
  Cloud c;
  for (int i = 0; i < n; ++i) {
    c.x.push_back(2.5f * std::sin(0.91f * i));
    c.y.push_back(2.5f * std::cos(1.37f * i + 0.4f));
    c.z.push_back(2.0f * std::sin(0.53f * i + 1.1f));
  }
  return c;
}

TEST(NumericalDrivers, BlockSizeChangesNoValue) {
  const Molecule m = methane();
  const int nf = m.basis.functionCount();
  const auto d = someDensity(nf);
  const auto c = someOrbitals(nf, 3);
  const Cloud pts = cloud(300);
  auto run = [&](int block) {
    // Ten arrays of 300 in one buffer: density, orbital, then three components and a magnitude for
    // each of the two gradients. They start at zero because the value drivers add to their output.
    std::vector<float> out(300 * 10, 0.0f);
    float* o = out.data();
    densityOnPoints(m.basis, m.centres.data(), pts.view(), o, d.data(), block);
    orbitalOnPoints(m.basis, m.centres.data(), pts.view(), o + 300, 2, c.data(), block);
    densityGradientOnPoints(m.basis, m.centres.data(), pts.view(), o + 600, o + 900, o + 1200, o + 1500,
                            d.data(), block);
    orbitalGradientOnPoints(m.basis, m.centres.data(), pts.view(), o + 1800, o + 2100, o + 2400, o + 2700, 3,
                            c.data(), block);
    return out;
  };
  // Equality is exact, so splitting the points must not change the order in which one point's
  // terms are summed. With 300 points, blocks of 128 leave 44 over and blocks of 7 leave 6, so
  // short last blocks are covered.
  const auto ref = run(128);
  EXPECT_EQ(run(1), ref);
  EXPECT_EQ(run(7), ref);
  EXPECT_EQ(run(1000), ref);  // taken as 128
}

TEST(NumericalDrivers, OneAtomWithEqualOccupationsGivesTheAtomDensity) {
  const auto image = fixture::image({fixture::carbon()});
  const NumericalBasis b = setupNumericalBasisFromImage({6}, 9, "DN", image, nullptr);
  const ElementBasis& e = b.elements[0];
  // Occupation per radial function spread evenly over m.
  std::vector<float> p(45, 0.0f);
  for (int j = 0; j < 9; ++j) {
    const RadialFunction& r = e.functions[b.functions[j].radial];
    // Only the diagonal is filled. The 2p shell, with occupation 2 and l = 1, gives 2/3 to each of
    // its three functions; unoccupied shells give 0.
    p[j * (j + 1) / 2 + j] = static_cast<float>(r.occupation / (2 * r.l + 1));
  }
  // Away from the origin, so a driver that forgot to subtract the centre would fail.
  const float centre[3] = {0.1f, -0.2f, 0.3f};
  Cloud pts = cloud(64);
  std::vector<float> rho(64, 0.0f);
  densityOnPoints(b, centre, pts.view(), rho.data(), p.data());
  for (int i = 0; i < 64; ++i) {
    const double dx = pts.x[i] - centre[0], dy = pts.y[i] - centre[1], dz = pts.z[i] - centre[2];
    const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
    // The same sum of occ·u², evaluated by the splines of u.
    double expected = 0;
    // Over all m of one l the squared harmonics sum to (2l + 1) / (4 pi), whatever the direction.
    // With equal occupations the density is therefore the sum of occ u^2 over 4 pi r^2, since u
    // carries a factor r.
    for (const RadialFunction& f : e.functions) {
      if (!(f.occupation > 0)) continue;
      const double u = splineAt(e.radii.data(), f.u.data(), f.uD2.data(), e.pointCount, r);
      expected += f.occupation * u * u;
    }
    expected /= 4 * 3.14159265358979323846 * r * r;
    // The atom table holds r^2 times the density. It is interpolated by a spline of its own
    // instead of by squaring the splines of u, so the two agree less closely between knots and the
    // tolerance below is wider.
    const double atom =
        splineAt(e.radii.data(), e.atomDensity.data(), e.atomDensityD2.data(), e.pointCount, r) / (r * r);
    EXPECT_NEAR(rho[i], expected, 1e-6 * expected + 1e-12) << "r " << r;
    EXPECT_NEAR(rho[i], atom, 1e-4 * atom + 1e-8) << "r " << r;
  }
}

// Gradients against central differences of the values, in double-checked single precision.
TEST(NumericalDrivers, GradientsAgainstCentralDifferences) {
  const Molecule m = methane();
  const int nf = m.basis.functionCount();
  const auto d = someDensity(nf);
  const auto c = someOrbitals(nf, 3);
  const Cloud pts = cloud(40);
  const int n = 40;
  std::vector<float> gx(n, 0.f), gy(n, 0.f), gz(n, 0.f), mag(n, 0.f);
  densityGradientOnPoints(m.basis, m.centres.data(), pts.view(), gx.data(), gy.data(), gz.data(), mag.data(),
                          d.data());
  std::vector<float> ox(n, 0.f), oy(n, 0.f), oz(n, 0.f), omag(n, 0.f);
  orbitalGradientOnPoints(m.basis, m.centres.data(), pts.view(), ox.data(), oy.data(), oz.data(), omag.data(),
                          2, c.data());
  // A compromise for single precision: a smaller step would drown the difference in rounding, a
  // larger one would add curvature error.
  const float h = 2e-3f;
  for (int i = 0; i < n; ++i) {
    double fd[2][3];
    for (int axis = 0; axis < 3; ++axis) {
      Cloud p2;
      // The plus point goes in first, so index 0 minus index 1 below has the sign of the
      // derivative.
      for (float s : {h, -h}) {
        p2.x.push_back(pts.x[i] + (axis == 0 ? s : 0));
        p2.y.push_back(pts.y[i] + (axis == 1 ? s : 0));
        p2.z.push_back(pts.z[i] + (axis == 2 ? s : 0));
      }
      std::vector<float> rho(2, 0.f), psi(2, 0.f);
      densityOnPoints(m.basis, m.centres.data(), p2.view(), rho.data(), d.data());
      orbitalOnPoints(m.basis, m.centres.data(), p2.view(), psi.data(), 2, c.data());
      // The coordinates are rounded to float, so the distance really taken is read back from them;
      // it can differ from 2h by enough to matter at this tolerance.
      const double step = (axis == 0 ? p2.x[0] - p2.x[1] : axis == 1 ? p2.y[0] - p2.y[1] : p2.z[0] - p2.z[1]);
      fd[0][axis] = (rho[0] - rho[1]) / step;
      fd[1][axis] = (psi[0] - psi[1]) / step;
    }
    for (int which = 0; which < 2; ++which) {
      const double* g = fd[which];
      const double len = std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
      const float* mg = which == 0 ? mag.data() : omag.data();
      const float* vx = which == 0 ? gx.data() : ox.data();
      const float* vy = which == 0 ? gy.data() : oy.data();
      const float* vz = which == 0 ? gz.data() : oz.data();
      EXPECT_NEAR(mg[i], len, 1e-3 * len) << which << " point " << i;
      // A gradient this short has no direction that the differences can resolve, so only its
      // magnitude is compared.
      if (len < 1e-3) continue;
      // The drivers return a unit vector pointing down the slope, with the length kept apart: a
      // gradient of (0, 0, 2) gives (0, 0, -1) and magnitude 2.
      EXPECT_NEAR(vx[i], -g[0] / len, 1e-3) << which << " point " << i;
      EXPECT_NEAR(vy[i], -g[1] / len, 1e-3) << which << " point " << i;
      EXPECT_NEAR(vz[i], -g[2] / len, 1e-3) << which << " point " << i;
    }
  }
}

TEST(NumericalDrivers, PointOnANucleusAndOrbitalRowsAndAdding) {
  const Molecule m = methane();
  const int nf = m.basis.functionCount();
  const auto d = someDensity(nf);
  const auto c = someOrbitals(nf, 3);
  Cloud pts;
  // The first point is on carbon and the second on a hydrogen, where r = 0 and the direction from
  // the nucleus is undefined; the third is an ordinary point.
  pts.x = {0.0f, 1.2f, 0.4f};
  pts.y = {0.0f, 1.2f, 0.1f};
  pts.z = {0.0f, 1.2f, -0.3f};
  std::vector<float> rho(3, 0.f), gx(3, 0.f), gy(3, 0.f), gz(3, 0.f), mag(3, 0.f);
  densityOnPoints(m.basis, m.centres.data(), pts.view(), rho.data(), d.data());
  densityGradientOnPoints(m.basis, m.centres.data(), pts.view(), gx.data(), gy.data(), gz.data(), mag.data(),
                          d.data());
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(std::isfinite(rho[i])) << i;
    EXPECT_TRUE(std::isfinite(gx[i]) && std::isfinite(gy[i]) && std::isfinite(gz[i]) && std::isfinite(mag[i]))
        << i;
  }
  // Calling again adds; orbital k reads its own row of coefficients.
  std::vector<float> twice(rho);
  densityOnPoints(m.basis, m.centres.data(), pts.view(), twice.data(), d.data());
  EXPECT_FLOAT_EQ(twice[2], 2 * rho[2]);
  std::vector<float> a(3, 0.f), b(3, 0.f);
  orbitalOnPoints(m.basis, m.centres.data(), pts.view(), a.data(), 3, c.data());
  // Orbital 3 of the full table must equal orbital 1 of a table that begins two rows later.
  orbitalOnPoints(m.basis, m.centres.data(), pts.view(), b.data(), 1, c.data() + 2 * nf);
  EXPECT_EQ(a, b);
  // A zero gradient gives the zero vector and magnitude 0.
  std::vector<float> zeros(c.size(), 0.f), zx(3, 0.f), zy(3, 0.f), zz(3, 0.f), zm(3, 5.f);
  orbitalGradientOnPoints(m.basis, m.centres.data(), pts.view(), zx.data(), zy.data(), zz.data(), zm.data(),
                          1, zeros.data());
  EXPECT_EQ(zx, std::vector<float>(3, 0.f));
  // The magnitudes started at 5, so this driver overwrites them. The vector must come out as zero
  // and not as 0 / 0.
  EXPECT_EQ(zm, std::vector<float>(3, 0.f));
}

}  // namespace
}  // namespace qv::graphics::numerical
