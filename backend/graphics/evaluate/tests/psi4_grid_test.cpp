// Densities, orbitals, their gradients and the local ionization energy of our SCF against psi4's
// cubes and numpy's analytic values on the cube points (tests/reference/graphics).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "graphics_wavefunction.h"
#include "qv/graphics/evaluate/gaussian_points.h"

namespace qv::graphics::evaluate {
namespace {

// Evaluates the density, orbital, gradient and local ionization kernels at the points of a
// reference text file and asserts agreement with its columns point by point. load turns a file
// into coordinate arrays and named columns, the test wavefunctions supply the matrices and
// coefficients, and the expect helpers hold the tolerances. Row i of a column belongs to point i,
// so both must keep file order. The exponential table is filled once, before the first test runs a
// kernel.
struct Reference {
  std::vector<float> x, y, z;
  std::map<std::string, std::vector<double>> columns;
  const std::vector<double>& operator[](const std::string& c) const { return columns.at(c); }
  // Hands out pointers into x, y and z, so this object must outlive the list and the vectors must
  // not grow meanwhile.
  PointList points() const { return {static_cast<std::int32_t>(x.size()), x.data(), y.data(), z.data()}; }
};

Reference load(const std::string& name) {
  std::ifstream in(std::string(QV_PSI4_GRIDS) + "/" + name + ".txt");
  EXPECT_TRUE(in.good()) << name;
  Reference r;
  std::string line;
  std::vector<std::string> names;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#' || line.rfind("grid", 0) == 0) continue;
    std::istringstream s(line);
    if (line.rfind("columns", 0) == 0) {
      std::string w;
      s >> w;
      while (s >> w) names.push_back(w);
      continue;
    }
    // Names come from the columns line, which must precede the numbers: with no names yet, a row
    // stores nothing. The first three columns are the coordinates by position, whatever they are
    // called; five names give x, y, z and two entries in the map.
    for (std::size_t k = 0; k < names.size(); ++k) {
      double v;
      s >> v;
      if (k == 0) r.x.push_back(static_cast<float>(v));
      else if (k == 1) r.y.push_back(static_cast<float>(v));
      else if (k == 2) r.z.push_back(static_cast<float>(v));
      else r.columns[names[k]].push_back(v);
    }
  }
  return r;
}

class Psi4Grids : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { initExpTable(); }
};

std::vector<float> density(const test::Wavefunction& w, const Reference& r, const std::vector<float>& P) {
  std::vector<float> v(r.x.size(), 0.0f);
  densityKernel(w.basis(), r.points(), v.data(), P.data(), nullptr, false);
  return v;
}

// The absolute 1e-6 keeps points where the reference is near zero from demanding equality; a
// reference of 0.2 allows 1.01e-4. A failed ASSERT leaves only this helper, so the calling test
// goes on to its next check.
void expectDensity(const std::vector<float>& ours, const std::vector<double>& ref, const char* what) {
  ASSERT_EQ(ours.size(), ref.size());
  for (std::size_t i = 0; i < ours.size(); ++i)
    ASSERT_NEAR(ours[i], ref[i], 5e-4 * std::fabs(ref[i]) + 1e-6) << what << " point " << i;
}

// m counts orbitals from 1: callers pass nalpha for the HOMO and nalpha + 1 for the LUMO.
void expectOrbital(const test::Wavefunction& w, const Reference& r, std::int32_t m, const std::vector<float>& c,
                   const std::string& column) {
  std::vector<float> v(r.x.size(), 0.0f);
  moKernel(w.basis(), r.points(), v.data(), m, c.data());
  const auto& ref = r[column];
  double dotp = 0.0, maxAbs = 0.0;
  for (std::size_t i = 0; i < v.size(); ++i) dotp += v[i] * ref[i], maxAbs = std::max(maxAbs, std::fabs(ref[i]));
  // An orbital's overall sign is arbitrary. One sign is chosen from the overlap over all points,
  // so a sign error at some points only still fails.
  const double sign = dotp < 0 ? -1.0 : 1.0;
  // Scaled by the column's largest magnitude, since a relative bound would shrink to nothing at
  // the nodes.
  for (std::size_t i = 0; i < v.size(); ++i)
    ASSERT_NEAR(sign * v[i], ref[i], 5e-4 * maxAbs) << column << " point " << i;
}

// Length to 1e-2 relative and direction to 1 degree where the reference gradient exceeds 1e-3.
void expectGradient(const std::vector<float>& ux, const std::vector<float>& uy, const std::vector<float>& uz,
                    const std::vector<float>& len, const Reference& r, const std::string& prefix, double sign) {
  const auto &gx = r[prefix + "_gx"], &gy = r[prefix + "_gy"], &gz = r[prefix + "_gz"];
  std::size_t checked = 0;
  for (std::size_t i = 0; i < len.size(); ++i) {
    const double l = std::sqrt(gx[i] * gx[i] + gy[i] * gy[i] + gz[i] * gz[i]);
    if (l <= 1e-3) continue;
    ++checked;
    ASSERT_NEAR(len[i], l, 1e-2 * l) << prefix << " point " << i;
    // Divides by the reference length only, so ux, uy and uz must form a unit vector for c to be
    // the cosine of the angle; 1 degree gives about 0.99985.
    const double c = sign * (ux[i] * gx[i] + uy[i] * gy[i] + uz[i] * gz[i]) / l;
    ASSERT_GT(c, std::cos(M_PI / 180.0)) << prefix << " point " << i;
  }
  // Keeps the test from passing on skipped points alone: of 400 points at least 101 must be
  // compared.
  EXPECT_GT(checked, len.size() / 4);
}

// 2e-3 eV where the density is 1e-3 or more; near the nuclei (up to 80 eV) the table of
// exponentials' 5e-5 relative steps allow 1e-4 of the value.
void expectLocalIonization(const std::vector<float>& ip, const Reference& r) {
  double worst = 0.0;
  for (std::size_t i = 0; i < ip.size(); ++i) {
    if (r["rho"][i] < 1e-3) continue;
    const double ref = r["locali"][i];
    worst = std::max(worst, std::fabs(ip[i] - ref));
    // At 80 eV this allows 2e-3 + 8e-3 = 0.01 eV.
    ASSERT_NEAR(ip[i], ref, 2e-3 + 1e-4 * std::fabs(ref)) << "locali point " << i;
  }
  ::testing::Test::RecordProperty("worst_locali_ev", std::to_string(worst));
}

TEST_F(Psi4Grids, WaterDensityOrbitalsAndGradients) {
  const test::Wavefunction w = test::water631gs();
  const Reference r = load("water");
  expectDensity(density(w, r, w.total), r["rho"], "rho");
  expectOrbital(w, r, w.nalpha, w.alpha, "homo");
  expectOrbital(w, r, w.nalpha - 1, w.alpha, "homo-1");
  expectOrbital(w, r, w.nalpha + 1, w.alpha, "lumo");
  const std::size_t n = r.x.size();
  std::vector<float> gx(n, 0.0f), gy(n, 0.0f), gz(n, 0.0f), len(n, 0.0f);
  densityGradientKernel(w.basis(), r.points(), gx.data(), gy.data(), gz.data(), w.total.data(), len.data());
  expectGradient(gx, gy, gz, len, r, "rho", 1.0);
  std::vector<float> hx(n, 0.0f), hy(n, 0.0f), hz(n, 0.0f), hl(n, 0.0f), psi(n, 0.0f);
  moGradientKernel(w.basis(), r.points(), hx.data(), hy.data(), hz.data(), w.nalpha, w.alpha.data(), hl.data());
  moKernel(w.basis(), r.points(), psi.data(), w.nalpha, w.alpha.data());
  double dotp = 0.0;
  // The gradient changes sign with its orbital, so the sign comes from the orbital values computed
  // with the same coefficients.
  for (std::size_t i = 0; i < n; ++i) dotp += psi[i] * r["homo_np"][i];
  expectGradient(hx, hy, hz, hl, r, "homo", dotp < 0 ? -1.0 : 1.0);
  // Local ionization energy where the density is 1e-3 or more.
  std::vector<float> ip(n, 0.0f);
  const SpinOrbitals s{w.alpha.data(), w.alphaEnergies.data(), w.nalpha, w.nbf};
  localIPKernel(w.basis(), r.points(), ip.data(), w.total.data(), &s, 1, false, 0);
  expectLocalIonization(ip, r);
}

TEST_F(Psi4Grids, FormaldehydeWithPureDFunctions) {
  const test::Wavefunction w = test::formaldehydePure();
  const Reference r = load("formaldehyde");
  expectDensity(density(w, r, w.total), r["rho"], "rho");
}

TEST_F(Psi4Grids, HydroxylSpinDensityAndBothHomos) {
  const test::Wavefunction w = test::hydroxyl();
  Reference r = load("hydroxyl");
  // Checked first because the comparisons below mean little if the SCF settled in another state.
  EXPECT_NEAR(w.energy, -75.38215016397348, 1e-7);  // psi4's UHF state
  // The beta hole lies in the plane of the two degenerate pi orbitals at an angle of each
  // program's own choosing: find both angles from the beta HOMO on the x and y axes and compare
  // ours at the points turned about the bond by their difference.
  const auto& bh = r["bhomo"];
  std::size_t onX = 0;
  for (std::size_t i = 0; i < bh.size(); ++i)
    if (std::fabs(r.y[i]) < 1e-6f && r.x[i] > 0.4f && std::fabs(bh[i]) > std::fabs(bh[onX])) onX = i;
  // The partner of onX, a quarter turn about z at the same radius and height. A pi orbital's
  // values at the two points go as the cosine and sine of its angle.
  std::size_t onY = 0;
  for (std::size_t i = 0; i < bh.size(); ++i)
    if (std::fabs(r.x[i]) < 1e-6f && std::fabs(r.y[i] - r.x[onX]) < 1e-6f && std::fabs(r.z[i] - r.z[onX]) < 1e-6f)
      onY = i;
  float ours[2] = {0.0f, 0.0f};
  for (int k = 0; k < 2; ++k) {
    const std::size_t i = k == 0 ? onX : onY;
    moKernel(w.basis(), {1, &r.x[i], &r.y[i], &r.z[i]}, &ours[k], w.nbeta, w.beta.data());
  }
  // If ours has values (0, 1) and the reference (1, 0), delta is 90 degrees and the point (1, 0)
  // turns to (0, 1). An opposite orbital sign adds a half turn, which leaves the densities alone
  // and only flips the pi orbital, as expectOrbital allows.
  const double delta = std::atan2(ours[1], ours[0]) - std::atan2(bh[onY], bh[onX]);
  // Only the points turn; the reference columns stay, so row i compares our value at the turned
  // point with psi4's at the original one. The angles must be found before this overwrites the
  // coordinates.
  for (std::size_t i = 0; i < r.x.size(); ++i) {
    const double x = r.x[i], y = r.y[i];
    r.x[i] = static_cast<float>(std::cos(delta) * x - std::sin(delta) * y);
    r.y[i] = static_cast<float>(std::sin(delta) * x + std::cos(delta) * y);
  }
  expectDensity(density(w, r, w.total), r["rho"], "rho");
  expectDensity(density(w, r, w.spin), r["spin"], "spin");
  expectOrbital(w, r, w.nalpha, w.alpha, "ahomo");
  expectOrbital(w, r, w.nbeta, w.beta, "bhomo");
  std::vector<float> ip(r.x.size(), 0.0f);
  const SpinOrbitals s[2] = {{w.alpha.data(), w.alphaEnergies.data(), w.nalpha, w.nbf},
                             {w.beta.data(), w.betaEnergies.data(), w.nbeta, w.nbf}};
  localIPKernel(w.basis(), r.points(), ip.data(), w.total.data(), s, 2, false, 0);
  expectLocalIonization(ip, r);
}

}  // namespace
}  // namespace qv::graphics::evaluate
