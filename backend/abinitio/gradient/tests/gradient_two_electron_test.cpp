// The two-electron part of the gradient in bases with d shells against psi4's derivative integrals
// contracted with our own converged density: the quartet terms alone, every class with a d shell
// included, nothing from the one-electron terms or the SCF.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "gradient_terms.h"
#include "gradient_test_support.h"

using qv::gradient::GradShell;
using qv::gradient::GradientDensities;
using qv::gradient::gradientOccupation;
using qv::scf::ScfRun;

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

// A quartet whose two-particle density has no element of 1e-12 adds nothing, and one whose
// density is not a number is left out rather than spoiling the sum: with the density scaled by
// lambda the quartet terms scale by lambda^2 (up to the kernels' fixed screens) until every element
// falls below the screen.
TEST(GradientTwoElectron, QuartetsWithoutAnyDensityElementOfScreenSizeAddNothing) {
  const TestMolecule m = gradMolecule("water");
  const scf_test::Basis b = scf_test::basisFor(m, "6-31G*");
  std::vector<GradShell> shells;
  std::int32_t n = 0;
  ASSERT_TRUE(gradientShells(b.get(), m.xyz.data(), shells, n));
  const std::int32_t natom = static_cast<std::int32_t>(m.z.size());
  // A fixed symmetric matrix standing for a density, elements of order 0.1 to 1.
  auto density = [&](double lambda) {
    std::vector<double> P(static_cast<std::size_t>(n) * n);
    for (std::int32_t j = 0; j < n; ++j)
      for (std::int32_t i = 0; i < n; ++i) P[i + j * n] = lambda * (i == j ? 1.0 : 0.1 * std::cos(1.0 + i + j));
    return P;
  };
  auto terms = [&](const std::vector<double>& P) {
    GradientDensities dens;
    dens.densA = P.data();
    std::vector<double> g(3 * static_cast<std::size_t>(natom), 0.0);
    slgrad(shells, natom, n, dens, {}, g.data());
    return g;
  };
  const std::vector<double> whole = terms(density(1.0));
  double size = 0.0;
  for (double v : whole) size = std::max(size, std::abs(v));
  ASSERT_GT(size, 1e-3);
  struct Case {
    double lambda;
    bool screened;  // every element below 1e-12
  } cases[] = {{1e-3, false}, {1e-8, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.lambda);
    const std::vector<double> g = terms(density(c.lambda));
    for (std::size_t k = 0; k < g.size(); ++k) {
      if (c.screened)
        EXPECT_EQ(g[k], 0.0) << k;
      else
        // The kernels' own screens are fixed magnitudes, so at lambda^2 = 1e-6 they leave out a
        // little more than at lambda = 1 (about 3e-7 of the largest term).
        EXPECT_NEAR(g[k], c.lambda * c.lambda * whole[k], 1e-5 * c.lambda * c.lambda * size) << k;
    }
  }
  std::vector<double> spoiled = density(1.0);
  spoiled[static_cast<std::size_t>(n) * n - 1] = std::nan("");  // the last function with itself
  const std::vector<double> g = terms(spoiled);
  for (double v : g) EXPECT_TRUE(std::isfinite(v));
}

}  // namespace
