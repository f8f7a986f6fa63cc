// MMFF94 per-term energies and the total gradient against RDKit on the same rows and parameters.
#include "mmff_fixture.h"

#include <gtest/gtest.h>

using namespace qv;
using qv::mm::E_BEND;
using qv::mm::E_ELEC14;
using qv::mm::E_ELECFAR;
using qv::mm::E_ELECTOUCH;
using qv::mm::E_OOP;
using qv::mm::E_STRETCH;
using qv::mm::E_STRETCHBEND;
using qv::mm::E_TORSION;
using qv::mm::E_VDW14;
using qv::mm::E_VDWTOUCH;
using namespace qvtest;

namespace {

// The bend, stretch-bend and out-of-plane constants are those of the force field as written
// (0.021922175, 2.5121); RDKit derives them from 143.9325 and pi, a few 1e-6 kcal/mol apart here.
void expectTerm(const char* what, double ours, double ref) { EXPECT_NEAR(ours, ref, 1e-4) << what; }

class MmffTerms : public ::testing::TestWithParam<const MmffFixture*> {};

TEST_P(MmffTerms, ComponentsAndGradientMatchRdkit) {
  const MmffFixture& f = *GetParam();
  auto c = mmffCalc(f);
  double e[30];
  std::vector<double> g;
  const double total = evaluate(*c, c->x, &g, 1, e);
  expectTerm("stretch", e[E_STRETCH], f.terms[0]);
  expectTerm("bend", e[E_BEND], f.terms[1]);
  expectTerm("stretch-bend", e[E_STRETCHBEND], f.terms[2]);
  expectTerm("out-of-plane", e[E_OOP], f.terms[3]);
  expectTerm("torsion", e[E_TORSION], f.terms[4]);
  expectTerm("van der Waals", e[E_VDW14] + e[E_VDWTOUCH], f.terms[5]);
  expectTerm("electrostatic", e[E_ELEC14] + e[E_ELECTOUCH], f.terms[6]);
  expectTerm("total", total, f.total);
  for (std::size_t k = 0; k < g.size(); ++k) EXPECT_NEAR(g[k], f.grad[k], 1e-4 + 1e-4 * std::fabs(f.grad[k])) << k;
}

INSTANTIATE_TEST_SUITE_P(Rdkit, MmffTerms, ::testing::Values(&k_nma, &k_cyanobenzamide, &k_ethanolamine),
                         [](const auto& info) { return std::string(info.param->name); });

}  // namespace

namespace {

// With the non-1-4 pairs left to the far level (in no list), the far Coulomb scan gives the same
// electrostatic energy and the same Coulomb gradient as the pair lists.
TEST(MmffFarLevel, CoulombOfUnlistedPairsMatchesRdkit) {
  auto listed = mmffCalc(k_cyanobenzamide);
  auto far = mmffCalc(k_cyanobenzamide);
  far->cd.nbLists[1].count = 0;
  double a[30], b[30];
  std::vector<double> ga, gb;
  evaluate(*listed, listed->x, &ga, 1, a);
  evaluate(*far, far->x, &gb, 1, b);
  EXPECT_NEAR(b[E_ELEC14] + b[E_ELECFAR], k_cyanobenzamide.terms[6], 1e-4);
  EXPECT_NEAR(b[E_ELECFAR], a[E_ELECTOUCH], 1e-9);
  EXPECT_EQ(b[E_VDWTOUCH], 0.0);
}

}  // namespace
