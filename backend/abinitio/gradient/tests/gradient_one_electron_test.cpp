// The one-electron part of the gradient (overlap, kinetic energy, attraction to every nucleus)
// against psi4's derivative integrals contracted with psi4's densities of the same state.
#include <gtest/gtest.h>

#include "gradient_terms.h"
#include "gradient_test_support.h"

using qv::chem::MoleculeView;
using qv::gradient::GradientOccupation;
using qv::gradient::GradShell;
using qv::scf::ScfRun;

using namespace qv;
using namespace qv::grad_test;

namespace {

// One expected row: grad holds x, y, z atom by atom, so its length must be three times the number
// of atoms.
struct OneElectronCase {
  const char* molecule;
  const char* basis;
  std::int32_t charge, mult;
  std::vector<double> grad;
};

TEST(GradientOneElectron, MatchesPsi4DerivativeIntegralsOverTheConvergedDensities) {
  static const OneElectronCase cases[] = {
#include "psi4_one_electron.inc"

  };
  for (const OneElectronCase& c : cases) {
    SCOPED_TRACE(c.molecule);
    const TestMolecule m = gradMolecule(c.molecule);
    const scf_test::Basis b = scf_test::basisFor(m, c.basis);
    const ScfRun r = scfAt(m, b, c.charge, c.mult, 1e-11);
    ASSERT_EQ(r.status, 0);
    const MoleculeView gm{static_cast<std::int32_t>(m.z.size()), m.z.data(), m.xyz.data()};
    const GradientOccupation occ = qv::gradient::gradientOccupation(gm, c.charge, c.mult, false);
    const std::int32_t n = b.get().nbf;
    // Both matrices are n by n and stored by columns; they start at zero because add accumulates
    // into them.
    std::vector<double> P(static_cast<std::size_t>(n) * n, 0.0), W(P.size(), 0.0);
    // Adds f times the sum over the first nocc orbitals of C_ik C_jk to P, and the same sum
    // weighted by eps[k] to W. Orbital k occupies C[k * n] onward.
    auto add = [&](const std::vector<double>& C, const std::vector<double>& eps, std::int32_t nocc,
                   double f) {
      for (std::int32_t i = 0; i < n; ++i)
        for (std::int32_t j = 0; j < n; ++j)
          for (std::int32_t k = 0; k < nocc; ++k) {
            const double cc = f * C[i + k * n] * C[j + k * n];
            P[i + j * n] += cc;
            W[i + j * n] += eps[k] * cc;
          }
    };
    // Unrestricted orbitals hold one electron each, so the two spins are added with factor 1; a
    // restricted orbital holds two, so the alpha set goes in once with factor 2.
    if (occ.uhfFlag != 0) {
      add(r.calpha, r.ealpha, occ.nalpha, 1.0);
      add(r.cbeta, r.ebeta, occ.nbeta, 1.0);
    } else {
      add(r.calpha, r.ealpha, occ.nalpha, 2.0);
    }
    std::vector<GradShell> shells;
    std::int32_t ncart = 0;
    ASSERT_TRUE(gradientShells(b.get(), m.xyz.data(), shells, ncart));
    // P and W are indexed by the n basis functions and handed over unchanged, which is valid only
    // while the Cartesian count equals n.
    ASSERT_EQ(ncart, n);
    std::vector<double> g(3 * m.z.size(), 0.0);
    onegrad(shells, gm, n, P.data(), W.data(), g.data());
    ASSERT_EQ(g.size(), c.grad.size());
    for (std::size_t k = 0; k < g.size(); ++k) EXPECT_NEAR(g[k], c.grad[k], 1e-8) << k;
  }
}

}  // namespace
