// The analytic gradient of converged SCF orbitals against psi4's for the same basis and geometry,
// restricted and unrestricted, bases with and without d shells (Cartesian and pure), with the
// invariants every gradient must keep.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

#include "gradient_test_support.h"

using namespace qv;
using namespace qv::grad_test;

namespace {

struct Psi4Case {
  const char* molecule;
  const char* basis;
  std::int32_t charge, mult;
  const char* guess;  // psi4's; our SCFs here start from the core guess
  double energy;
  std::vector<double> grad;
};

const std::vector<Psi4Case>& psi4Cases() {
  static const std::vector<Psi4Case> cases = {
#include "psi4_gradients.inc"
#include "psi4_gradients_d.inc"
  };
  return cases;
}

// The rows whose state our core-guess SCF reaches.
std::vector<std::size_t> coreGuessRows() {
  std::vector<std::size_t> rows;
  for (std::size_t k = 0; k < psi4Cases().size(); ++k)
    if (std::string(psi4Cases()[k].guess) == "core") rows.push_back(k);
  return rows;
}

class GradientAgainstPsi4 : public ::testing::TestWithParam<std::size_t> {};

TEST_P(GradientAgainstPsi4, MatchesPsi4AndKeepsTheAtomSumAtZero) {
  const Psi4Case& c = psi4Cases()[GetParam()];
  const TestMolecule m = gradMolecule(c.molecule);
  ASSERT_EQ(3 * m.z.size(), c.grad.size());
  const GradRun g = gradientAt(m, c.basis, c.charge, c.mult);
  ASSERT_TRUE(g.status.ok()) << g.status.message;
  ASSERT_EQ(g.scf.status, 0);
  EXPECT_NEAR(g.scf.energy, c.energy, 5e-8);  // the SCF kernels' own precision
  for (std::size_t k = 0; k < c.grad.size(); ++k)
    EXPECT_NEAR(g.grad[k], c.grad[k], 1e-6) << "component " << k;
  for (int d = 0; d < 3; ++d) {
    double sum = 0.0;
    for (std::size_t a = 0; a < m.z.size(); ++a) sum += g.grad[3 * a + d];
    EXPECT_NEAR(sum, 0.0, 1e-10) << "axis " << d;
  }
}

INSTANTIATE_TEST_SUITE_P(Psi4, GradientAgainstPsi4, ::testing::ValuesIn(coreGuessRows()),
                         [](const ::testing::TestParamInfo<std::size_t>& i) {
                           const Psi4Case& c = psi4Cases()[i.param];
                           std::string name = std::string(c.molecule) + "_" + c.basis;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

}  // namespace
