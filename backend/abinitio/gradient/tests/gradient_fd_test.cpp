// The analytic gradient against central differences of our own SCF energies: four points,
// h = 2e-3 bohr, RMS density 1e-10.
#include <gtest/gtest.h>

#include "gradient_test_support.h"

using qv::scf::ScfRun;

using namespace qv;
using namespace qv::grad_test;

namespace {

struct FdCase {
  const char* molecule;
  const char* basis;
  std::int32_t charge, mult;
  std::vector<std::size_t> coords;  // the coordinates differenced
};

class GradientFiniteDifference : public ::testing::TestWithParam<FdCase> {};

TEST_P(GradientFiniteDifference, AnalyticMatchesFourPointDifferences) {
  const FdCase c = GetParam();
  TestMolecule m = gradMolecule(c.molecule);
  const GradRun g = gradientAt(m, c.basis, c.charge, c.mult);
  ASSERT_TRUE(g.status.ok()) << g.status.message;
  ASSERT_EQ(g.scf.status, 0);
  const scf_test::Basis b = scf_test::basisFor(m, c.basis);
  const double h = 2e-3;
  auto energy = [&](std::size_t k, double shift) {
    TestMolecule d = m;
    d.xyz[k] += shift;
    const ScfRun r = scfAt(d, b, c.charge, c.mult);
    EXPECT_EQ(r.status, 0);
    return r.energy;
  };
  for (std::size_t k : c.coords) {
    const double fd =
        (8.0 * (energy(k, h) - energy(k, -h)) - (energy(k, 2 * h) - energy(k, -2 * h))) / (12.0 * h);
    EXPECT_NEAR(g.grad[k], fd, 1e-6) << "coordinate " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(Molecules, GradientFiniteDifference,
                         // The components the mirror planes leave free: O z, H y and z of water,
                         // z of both atoms of OH (the others vanish by symmetry, which the psi4
                         // tests check).
                         ::testing::Values(FdCase{"water", "3-21G", 0, 1, {2, 4, 5}},
                                           FdCase{"hydroxyl", "6-31G", 0, 2, {2, 5}},
                                           // One coordinate of each heavy atom: 48 SCFs of the
                                           // whole set would take half a minute. In 6-31G our
                                           // energies move by about 1e-8 with the integral
                                           // tables' interpolation, too much for h = 2e-3; the
                                           // gradient there is checked against psi4.
                                           FdCase{"nhfcl", "3-21G", 0, 1, {0, 7, 11}},
                                           // d bases: the free components of water, the two
                                           // end atoms of HCN, one O and one H of H2O2 (each
                                           // coordinate costs four SCFs).
                                           FdCase{"water", "6-31G*", 0, 1, {2, 4, 5}},
                                           FdCase{"hcn", "6-31G*", 0, 1, {2, 8}},
                                           FdCase{"h2o2", "6-31G*", 0, 1, {0, 10}}));

}  // namespace
