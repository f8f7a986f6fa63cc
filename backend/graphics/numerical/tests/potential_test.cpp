// The POTENTIAL block, the radial Poisson solver and the potential on points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "basis_fixture.h"
#include "qv/graphics/numerical/potential.h"

namespace qv::graphics::numerical {
namespace {

constexpr double kPi = 3.14159265358979323846;

// Fields are written without separators, so the width of 19 matters: even a negative number with a
// three-digit exponent takes 18 and leaves a blank before it. Ten decimals limit what a reader can
// recover to a relative error of about 5e-11.
std::string real(double v) {
  char b[32];
  std::snprintf(b, sizeof b, "%19.10E", v);
  return b;
}

// One centre group: F functions given by f(k, r) on G radii of the mapping of N points (the G - N
// radii past the slice continue the mapping's growth).
std::string centreGroup(int F, int G, int N, const std::function<double(int, double)>& f, double shift = 0,
                        int shifted = -1) {
  // The first N radii must follow sliceRadius, as the reader checks them. A shift on one index
  // makes a deliberate mismatch; the default of -1 matches no index.
  std::vector<double> r;
  for (int i = 0; i < G; ++i) {
    if (i < N)
      r.push_back(sliceRadius(i, N) + (i == shifted ? shift : 0));
    else
      r.push_back(r.back() * 1.5);
  }
  std::ostringstream o;
  o << F << " " << G << " " << N << "\n";
  for (int i = 0; i < G; ++i) o << real(r[i]) << ((i % 4 == 3) ? "\n" : "");
  o << "\n";
  // After the radii come F runs of G values each, so the functions are also evaluated on the radii
  // past the slice.
  for (int k = 0; k < F; ++k) {
    for (int i = 0; i < G; ++i) o << real(f(k, r[i])) << ((i % 4 == 3) ? "\n" : "");
    o << "\n";
  }
  return o.str();
}

NumericalBasis carbonAtom() {
  return setupNumericalBasisFromImage({6}, 9, "DN", fixture::image({fixture::carbon()}), nullptr);
}

// The lines ahead of the keyword make the reader search for it. The flag and the number of centres
// follow, then one group per centre.
std::string block(int centres, const std::string& groups, int flag = 0) {
  return "SOMETHING ELSE\n 1 2 3\nPOTENTIAL\n" + std::to_string(flag) + " " + std::to_string(centres) + "\n" +
         groups;
}

TEST(NumericalPotential, RadialMapping) {
  EXPECT_DOUBLE_EQ(sliceRadius(0, 30), 0.0002 / 1.5);
  // N = 30: d = 2.7 - 0.5 · 10/40; the weight is dr/dx / N (central difference of the mapping).
  const int n = 30;
  // Point 0 is checked apart. At the half-way point, i = 15, x is 0.5 and s is 1, giving (2.575 +
  // 0.0002) / 2.5 = 1.03008.
  for (int i = 1; i < n; ++i) {
    const double x = double(i) / n, s = std::sqrt(x / (1 - x));
    EXPECT_NEAR(sliceRadius(i, n), ((2.7 - 0.125) * std::pow(s, 4) + 0.0002) / (1.5 + s * s * s),
                1e-15 * (1 + sliceRadius(i, n)));
    auto at = [&](double xx) {
      const double ss = std::sqrt(xx / (1 - xx));
      return ((2.7 - 0.125) * std::pow(ss, 4) + 0.0002) / (1.5 + ss * ss * ss);
    };
    const double h = 1e-6;
    EXPECT_NEAR(sliceWeight(i, n), (at(x + h) - at(x - h)) / (2 * h) / n, 1e-6 * sliceWeight(i, n)) << i;
  }
  EXPECT_EQ(sliceWeight(0, n), 0.0);
}

// U(r) = 4π [r^-l ∫0^r f s^l ds + r^(l+1) ∫r^∞ f s^-(l+1) ds] for f = s² e^(-s²), by a fine rule.
double closedForm(int l, double r) {
  auto f = [](double s) { return s * s * std::exp(-s * s); };
  // Composite Simpson rule; n must be even for the 4, 2, 4 pattern to close.
  auto simpson = [&](double a, double b, const std::function<double(double)>& g) {
    const int n = 20000;
    const double h = (b - a) / n;
    double sum = g(a) + g(b);
    for (int i = 1; i < n; ++i) sum += (i % 2 ? 4 : 2) * g(a + i * h);
    return sum * h / 3;
  };
  // Charge inside r and charge outside it contribute with opposite powers of the radius. r must be
  // above 0, because both r^-l and the outer integrand can diverge there.
  const double inner = simpson(0, r, [&](double s) { return f(s) * std::pow(s, l); });
  // The upper limit of 12 stands for infinity: e^-144 leaves nothing to count.
  const double outer = simpson(r, 12.0, [&](double s) { return f(s) * std::pow(s, -(l + 1)); });
  return 4 * kPi * (std::pow(r, -l) * inner + std::pow(r, l + 1) * outer);
}

TEST(NumericalPotential, PoissonAgainstClosedForms) {
  // An atom whose component table holds l = 0, 1, 2 (carbon with DN: lmax 1, up to l = 2).
  const NumericalBasis b = carbonAtom();
  // Nine components are 1 + 3 + 5 for l = 0, 1 and 2, and the entry for atom 1 marks the end of
  // those of atom 0.
  ASSERT_EQ(b.firstComponent[1], 9);
  const int N = 72;
  std::istringstream in(
      block(1, centreGroup(9, N, N, [](int, double s) { return s * s * std::exp(-s * s); })));
  PotentialTables t = readPotentialBlock(in, b);
  solvePoisson(t, b);
  const RadialSlice& s = t.slices[0];
  // The first component of each l is at index l^2. All nine carry the same radial function, so
  // only l makes their solutions differ.
  for (int k : {0, 1, 4}) {  // l = 0, 1, 2
    const int l = b.components[k].l;
    const auto& U = t.centres[0].potential[k];
    // The solution is r times the potential, so it vanishes at the origin.
    EXPECT_EQ(U[0], 0.0);
    // The error is measured against the largest value on the slice, because U tends to 0 at the
    // origin and a relative test would be too strict there.
    double scale = 0;
    for (int j = 1; j < N; ++j) scale = std::max(scale, std::fabs(closedForm(l, s.radii[j])));
    for (int j = 1; j < N; j += 3)
      EXPECT_NEAR(U[j], closedForm(l, s.radii[j]), 1e-5 * scale) << "l " << l << " r " << s.radii[j];
  }
}

TEST(NumericalPotential, NeutralFreeAtomWithoutComponents) {
  const NumericalBasis b = carbonAtom();
  // With F = 0 the group holds radii and no functions, so the free-atom potential is all that
  // remains.
  std::istringstream in(block(1, centreGroup(0, 40, 40, [](int, double) { return 0.0; })));
  PotentialTables t = readPotentialBlock(in, b);
  solvePoisson(t, b);
  const ElementBasis& e = b.elements[0];
  const float centre[3] = {0.5f, 0, 0};
  std::vector<float> x{1.0f, 0.5f, 3.0f, -2.0f}, y{0, 0.7f, 0, 1}, z{0, 0, 0.2f, -1}, v(4);
  potentialOnPoints(b, t, centre, {4, x.data(), y.data(), z.data()}, v.data());
  for (int i = 0; i < 4; ++i) {
    const double r = std::sqrt((x[i] - 0.5) * (x[i] - 0.5) + y[i] * y[i] + z[i] * z[i]);
    const double atom =
        splineAt(e.radii.data(), e.atomPotential.data(), e.atomPotentialD2.data(), e.pointCount, r);
    // The atom table also holds r times the potential, hence the division by r; the driver's
    // result has the opposite sign and the factor 627.51.
    EXPECT_NEAR(v[i], -627.51 * atom / r, 1e-5 * std::fabs(627.51 * atom / r)) << i;
  }
}

// The free oxygen atom of the psi4-made basis file against scipy's quadrature of its density.
TEST(NumericalPotential, FreeAtomAgainstQuadrature) {
  std::ifstream file(std::string(QV_NUMERICAL_REFERENCE) + "/BASIS.99au", std::ios::binary);
  const std::vector<unsigned char> image{std::istreambuf_iterator<char>(file),
                                         std::istreambuf_iterator<char>()};
  const NumericalBasis b = setupNumericalBasisFromImage({8}, 9, "DN", image, nullptr);
  std::istringstream in(block(1, centreGroup(0, 50, 50, [](int, double) { return 0.0; })));
  PotentialTables t = readPotentialBlock(in, b);
  solvePoisson(t, b);
  std::ifstream ref(std::string(QV_NUMERICAL_REFERENCE) + "/oxygen_potential.txt");
  std::string line;
  // The first line is a heading and would stop the numeric reads below.
  std::getline(ref, line);
  const float centre[3] = {0, 0, 0};
  double r = 0, v = 0;
  int rows = 0;
  while (ref >> r >> v) {
    const float x = static_cast<float>(r), zero = 0;
    float ours = 0;
    potentialOnPoints(b, t, centre, {1, &x, &zero, &zero}, &ours);
    // The reference already has the sign of the driver's output, unlike the atom table. The
    // absolute term takes over far out, where a neutral atom's potential dies away and a relative
    // test would mean little.
    EXPECT_NEAR(ours, 627.51 * v, 627.51 * (1e-4 * std::fabs(v) + 1e-5)) << "r " << r;
    ++rows;
  }
  // A read that stops early would otherwise pass with fewer points compared.
  EXPECT_EQ(rows, 7);
}

TEST(NumericalPotential, TwoAtomsSumTheirComponents) {
  const auto image = fixture::image({fixture::carbon()});
  // Both atoms are carbon and share one element entry, so elements[0] below serves for each of
  // them.
  const NumericalBasis b = setupNumericalBasisFromImage({6, 6}, 18, "DN", image, nullptr);
  // Atom 0 carries a p_z-type component (index 3: l 1, m 0), atom 1 a d component (index 4: l 2, m 0).
  auto groupWith = [](int index) {
    return centreGroup(9, 60, 60,
                       [index](int k, double s) { return k == index ? s * s * std::exp(-s * s) : 0.0; });
  };
  // The groups are matched to atoms by position alone, so their order decides which atom gets the
  // p and which the d component.
  std::istringstream in(block(2, groupWith(3) + groupWith(4)));
  PotentialTables t = readPotentialBlock(in, b);
  solvePoisson(t, b);
  const float centres[6] = {0, 0, 0, 0, 0, 2.5f};
  std::vector<float> x{0.3f, 1.1f, -0.4f}, y{0.2f, -0.6f, 0.9f}, z{0.8f, 1.7f, 3.9f}, v(3);
  potentialOnPoints(b, t, centres, {3, x.data(), y.data(), z.data()}, v.data());
  const ElementBasis& e = b.elements[0];
  for (int i = 0; i < 3; ++i) {
    double total = 0;
    for (int a = 0; a < 2; ++a) {
      const double dx = x[i] - centres[3 * a], dy = y[i] - centres[3 * a + 1], dz = z[i] - centres[3 * a + 2];
      const double r = std::sqrt(dx * dx + dy * dy + dz * dz);
      const double cz = dz / r;
      const int l = a == 0 ? 1 : 2;
      // The m = 0 harmonics depend only on the cosine to the z axis, measured from each atom's own
      // centre.
      const double ylm = l == 1 ? 0.4886025119029176 * cz : 0.31539156525251844 * (3 * cz * cz - 1);
      const double atom =
          splineAt(e.radii.data(), e.atomPotential.data(), e.atomPotentialD2.data(), e.pointCount, r);
      // The square root turns the harmonic into a Legendre polynomial: cz for l = 1 and (3 cz^2 -
      // 1) / 2 for l = 2. Both parts are r times a potential, so one division by r covers them.
      total += (atom + std::sqrt(4 * kPi / (2 * l + 1)) * ylm * closedForm(l, r)) / r;
    }
    EXPECT_NEAR(v[i], -627.51 * total, 2e-4 * std::fabs(627.51 * total) + 1e-3) << i;
  }
}

TEST(NumericalPotential, BlockFailures) {
  const NumericalBasis b = carbonAtom();
  auto zero = [](int, double) { return 0.0; };
  struct Case {
    const char* what;
    std::string text;
    std::string message;
  };
  // Each text breaks one rule, and the message is compared in full. The block with two centres
  // meets a basis of one atom, 73 radii exceed the limit of 72, and a radius 2e-8 off the mapping
  // is already refused.
  const std::vector<Case> cases = {
      {"no keyword", "nothing here\n", "tpotlsp: keyword POTENTIAL not found in archive file"},
      {"wrong centre count", block(2, centreGroup(0, 10, 10, zero)), "in reading POTENTIAL 1"},
      {"G = 73", block(1, centreGroup(0, 73, 60, zero)),
       "centre 1 of the POTENTIAL block has F=0 G=73 N=60 (need F>=0, 2<=N<=G<=72)"},
      {"N = 1", block(1, centreGroup(0, 10, 1, zero)),
       "centre 1 of the POTENTIAL block has F=0 G=10 N=1 (need F>=0, 2<=N<=G<=72)"},
      {"short values", block(1, "1 10 10\n 1.0 2.0\n"), "in reading archive"},
      {"radius off the mapping", block(1, centreGroup(0, 20, 20, zero, 2e-8, 7)), kArchiveInconsistent},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    try {
      readPotentialBlock(in, b);
      // Records the failure and goes on, so one accepted block doesn't hide the remaining cases.
      ADD_FAILURE() << c.what << ": no failure";
    } catch (const NumericalFailure& e) {
      EXPECT_EQ(std::string(e.what()), c.message) << c.what;
    }
  }
  // Flag 1 reads alike; surplus functions are dropped and G > N keeps N points.
  std::istringstream in(
      block(1, centreGroup(12, 30, 28, [](int k, double s) { return k * std::exp(-s); }), 1));
  const PotentialTables t = readPotentialBlock(in, b);
  EXPECT_EQ(t.slices[0].pointCount, 28);
  // Twelve functions were written, but the atom has nine components, so the last three are left
  // out.
  EXPECT_EQ(t.centres[0].count, 9);
  // Function 2 was written as 2 e^-r, so this checks that values keep their function and radius
  // although two of the 30 columns are dropped. The tolerance allows for the printed digits.
  EXPECT_NEAR(t.centres[0].density[2][5], 2 * std::exp(-sliceRadius(5, 28)), 1e-9);
  // The text holds almost 2 here, since the first radius is near 0; the reader puts 0 at the first
  // point instead.
  EXPECT_EQ(t.centres[0].density[2][0], 0.0);
}

}  // namespace
}  // namespace qv::graphics::numerical
