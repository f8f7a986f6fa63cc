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

// With the point group: a skeleton store and symmetrised two-electron matrices, or with ABEL a
// store that holds every integral (images scattered where the operations keep the axes, every
// quartet computed where they do not, as in C3v); each gives the energy of the run without the
// group.
TEST(StoredIntegralScf, SymmetricRunsGiveThePlainEnergy) {
  struct Sym {
    const char* molecule;
    const char* basis;
    int mult, nops;
  };
  for (const Sym& c : {Sym{"water", "6-31G*", 1, 4}, Sym{"ethylene", "6-31G*", 1, 8}, Sym{"ammonia", "6-31G*", 1, 6},
                       Sym{"methylene", "6-31G**", 3, 4}}) {
    ScfSymmetry sym;
    const TestMolecule m = symmetric(c.molecule, sym);
    ASSERT_EQ(sym.nops, c.nops) << c.molecule;
    const Basis b = basisFor(m, c.basis);
    integralTables();
    double energies[3];
    for (int mode = 0; mode < 3; ++mode) {
      SCOPED_TRACE(std::string(c.molecule) + " mode " + std::to_string(mode));
      Options o(c.mult, 1e-9);
      o.abelian = mode == 2;
      const ScfRun r = runScf(b.get(), static_cast<std::int32_t>(m.z.size()), m.z.data(), m.xyz.data(), 0, c.mult, o,
                              mode == 0 ? nullptr : &sym, 1, 4000000, kInCore);
      ASSERT_EQ(r.status, 0);
      energies[mode] = r.energy;
    }
    // The two stores hold the same integrals; the skeleton's matrices are averaged over the group
    // and the full store's are not, which leaves the rounding of the integrals (2e-10 in water).
    EXPECT_NEAR(energies[2], energies[1], 5e-10) << c.molecule << " skeleton and ABEL";
    // With the group the one-electron matrices are averaged over it, which moves ammonia (whose
    // geometry is symmetric to ten digits) by 2e-9; the direct runs move the same.
    EXPECT_NEAR(energies[1], energies[0], 3e-9) << c.molecule << " skeleton and plain";
  }
}

}  // namespace
