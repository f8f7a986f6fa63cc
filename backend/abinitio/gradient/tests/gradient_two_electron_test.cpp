// The two-electron part of the gradient in bases with d shells against psi4's derivative integrals
// contracted with our own converged density: the quartet terms alone, every class with a d shell
// included, nothing from the one-electron terms or the SCF.
#include <gtest/gtest.h>

#include <cstdio>

#include "gradient_terms.h"
#include "gradient_test_support.h"

using namespace qv;
using namespace qv::grad_test;

namespace {

struct TwoElectronCase {
  const char* molecule;
  const char* basis;
  std::int32_t charge, mult;
  std::vector<double> grad;
};

TEST(GradientTwoElectron, MatchesPsi4DerivativeIntegralsOverOurDensity) {
  static const TwoElectronCase cases[] = {
#include "psi4_two_electron.inc"
  };
  for (const TwoElectronCase& c : cases) {
    SCOPED_TRACE(c.molecule);
    const TestMolecule m = gradMolecule(c.molecule);
    const scf_test::Basis b = scf_test::basisFor(m, c.basis);
    // The density the reference script exported (qv_gradient_density_export).
    const ScfRun r = scfAt(m, b, c.charge, c.mult, 1e-11);
    ASSERT_EQ(r.status, 0);
    const std::int32_t n = b.get().nbf, nocc = gradientOccupation({static_cast<std::int32_t>(m.z.size()),
                                                                    m.z.data(), m.xyz.data()},
                                                                   c.charge, c.mult, false)
                                                    .nalpha;
    std::vector<double> P(static_cast<std::size_t>(n) * n, 0.0);
    for (std::int32_t j = 0; j < n; ++j)
      for (std::int32_t i = 0; i < n; ++i)
        for (std::int32_t k = 0; k < nocc; ++k)
          P[i + j * n] += 2.0 * r.calpha[i + k * n] * r.calpha[j + k * n];
    std::vector<GradShell> shells;
    std::int32_t ncart = 0;
    ASSERT_TRUE(gradientShells(b.get(), m.xyz.data(), shells, ncart));
    ASSERT_EQ(ncart, n);
    GradientDensities dens;
    dens.densA = P.data();
    std::vector<double> g(3 * m.z.size(), 0.0);
    slgrad(shells, static_cast<std::int32_t>(m.z.size()), n, dens, {}, g.data());
    ASSERT_EQ(g.size(), c.grad.size());
    double worst = 0.0;
    for (std::size_t k = 0; k < g.size(); ++k) {
      EXPECT_NEAR(g[k], c.grad[k], 1e-6) << k;
      worst = std::max(worst, std::abs(g[k] - c.grad[k]));
    }
    std::printf("%s %s: largest difference %.2e\n", c.molecule, c.basis, worst);
  }
}

}  // namespace
