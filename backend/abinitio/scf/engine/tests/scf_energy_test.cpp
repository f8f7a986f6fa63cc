// Direct RHF and UHF energies of small molecules against psi4, with psi4's published basis
// (2e-6) and with our basis exported as a psi4 basis block (1e-8); <S**2> of the radicals.
#include <gtest/gtest.h>

#include "qv/scf/scf_iterations.h"
#include "scf_test_support.h"

using qv::scf::ScfRun;

using namespace qv;
using namespace qv::scf_test;

namespace {

struct Case {
  const char* molecule;
  const char* basis;
  int charge, mult;
  double published, own, s2;  // E with psi4's basis, E with ours, <S**2> with ours
};

const Case kCases[] = {
#include "psi4_scf_energies.inc"
};

TEST(DirectScfEnergy, AgreesWithPsi4ClosedAndOpenShells) {
  for (const Case& c : kCases) {
    const TestMolecule m = molecule(c.molecule);
    const Basis b = basisFor(m, c.basis);
    Options o(c.mult, 1e-9);
    const ScfRun r = run(m, b, c.charge, c.mult, o);
    ASSERT_EQ(r.status, 0) << c.molecule << " " << c.basis;
    EXPECT_NEAR(r.energy, c.own, 1e-8) << c.molecule << " " << c.basis;
    EXPECT_NEAR(r.energy, c.published, 2e-6) << c.molecule << " " << c.basis;
    if (c.mult > 1) {
      EXPECT_NEAR(r.spinSquared, c.s2, 1e-6) << c.molecule << " " << c.basis;
    }
  }
}

}  // namespace
