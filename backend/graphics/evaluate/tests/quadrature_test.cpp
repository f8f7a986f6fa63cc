// Our densities integrated over psi4's DFT grid: the electron count, and Na - Nb for the spin.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "graphics_wavefunction.h"
#include "qv/graphics/evaluate/gaussian_points.h"

namespace qv::graphics::evaluate {
namespace {

// Sums weight times density over a stored integration grid, which must give the electron count for
// the total matrix and the spin excess for the spin matrix. load reads the points, weights and
// expected counts, and integral evaluates one matrix at all the points.
struct Quadrature {
  int electrons = 0, spin = 0;
  std::vector<float> x, y, z;
  std::vector<double> w;
};

Quadrature load(const std::string& name) {
  std::ifstream in(std::string(QV_PSI4_GRIDS) + "/" + name + "_quadrature.txt");
  EXPECT_TRUE(in.good()) << name;
  Quadrature q;
  std::string line, word;
  const double bohr = 0.52917720859;  // the Angstrom the reference wrote with
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    if (line.rfind("electrons", 0) == 0) {
      s >> word >> q.electrons >> word >> q.spin;
      continue;
    }
    double x, y, z, w;
    s >> x >> y >> z >> w;
    // Dividing by the constant used for writing restores the bohr positions: 1.05835441718 becomes
    // 2. Another value would shift the points against the nuclei. The weights are taken as they
    // stand.
    q.x.push_back(static_cast<float>(x / bohr));
    q.y.push_back(static_cast<float>(y / bohr));
    q.z.push_back(static_cast<float>(z / bohr));
    q.w.push_back(w);
  }
  return q;
}

double integral(const test::Wavefunction& wf, const Quadrature& q, const std::vector<float>& P) {
  std::vector<float> rho(q.w.size(), 0.0f);
  densityKernel(wf.basis(), {static_cast<std::int32_t>(q.w.size()), q.x.data(), q.y.data(), q.z.data()}, rho.data(),
                P.data(), nullptr, false);
  double sum = 0.0;
  for (std::size_t i = 0; i < rho.size(); ++i) sum += q.w[i] * rho[i];
  return sum;
}

TEST(Quadrature, DensitiesIntegrateToTheElectronCounts) {
  initExpTable();
  {
    const test::Wavefunction w = test::water631gs();
    const Quadrature q = load("water");
    EXPECT_NEAR(integral(w, q, w.total), q.electrons, 2e-4 * q.electrons);
  }
  {
    const test::Wavefunction w = test::hydroxyl();
    const Quadrature q = load("hydroxyl");
    EXPECT_NEAR(integral(w, q, w.total), q.electrons, 2e-4 * q.electrons);
    // The tolerance follows the electron count, not the spin, because the spin integral is a small
    // difference of two larger ones.
    EXPECT_NEAR(integral(w, q, w.spin), q.spin, 2e-4 * q.electrons);
  }
}

}  // namespace
}  // namespace qv::graphics::evaluate
