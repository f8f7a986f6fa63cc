// In-core and hybrid SCF energies against the direct SCF and psi4 (our basis exported), closed and
// open shells, with and without symmetry.
#include <gtest/gtest.h>

#include "qv/scf/scf_iterations.h"
#include "scf_test_support.h"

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

constexpr std::int32_t kInCore = 0, kDirect = 1, kHybrid = 2;

ScfRun runModel(const Case& c, std::int32_t model) {
  const TestMolecule m = molecule(c.molecule);
  const Basis b = basisFor(m, c.basis);
  Options o(c.mult, 1e-9);
  integralTables();
  return runScf(b.get(), static_cast<std::int32_t>(m.z.size()), m.z.data(), m.xyz.data(), c.charge, c.mult, o,
                nullptr, 1, 4000000, model);
}

TEST(StoredIntegralScf, InCoreAndHybridGiveTheDirectAndPsi4Energies) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.molecule) + " " + c.basis);
    const ScfRun direct = runModel(c, kDirect);
    const ScfRun incore = runModel(c, kInCore);
    ASSERT_EQ(direct.status, 0);
    ASSERT_EQ(incore.status, 0);
    // The stored integrals are exact to the kernels; the direct build drops quartets below its
    // density screening, which leaves it up to 1e-8 from psi4 (ethylene 6-31G*: 9.9e-9).
    EXPECT_NEAR(incore.energy, direct.energy, 2e-8);
    EXPECT_NEAR(incore.energy, c.own, 1e-8);
    if (c.mult > 1) {
      EXPECT_NEAR(lastSpinSquared(), c.s2, 1e-6);
      continue;
    }
    const ScfRun hybrid = runModel(c, kHybrid);
    ASSERT_EQ(hybrid.status, 0);
    // The hybrid run ends with direct cycles: the direct energy.
    EXPECT_NEAR(hybrid.energy, direct.energy, 1e-9);
    EXPECT_NEAR(hybrid.energy, c.own, 1e-8);
  }
}

}  // namespace
