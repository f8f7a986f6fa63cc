// In-core and hybrid SCF energies against the direct SCF and psi4 (our basis exported), closed and
// open shells, with and without symmetry.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "qv/scf/scf_iterations.h"
#include "scf_test_support.h"

using qv::chem::MoleculeView;
using qv::scf::HfRequest;
using qv::scf::ScfResult;
using qv::scf::ScfRun;
using qv::scf::ScfSymmetry;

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
  return runScf(qv::common::activeRun(), b.get(), m.view(), c.charge, c.mult, o, 1, 4000000, model);
}

TEST(StoredIntegralScf, InCoreAndHybridGiveTheDirectAndPsi4Energies) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(c.molecule) + " " + c.basis);
    const ScfRun direct = runModel(c, kDirect);
    const ScfRun incore = runModel(c, kInCore);
    ASSERT_EQ(direct.status, 0);
    ASSERT_EQ(incore.status, 0);
    // The direct run ends on a finely screened whole-density build: within 1e-8 of the stored
    // integrals, whose own cut-offs leave glycine 3-21G 4.8e-9 from psi4 (the direct run: 8e-10).
    EXPECT_NEAR(incore.energy, direct.energy, 1e-8);
    EXPECT_NEAR(incore.energy, c.own, 1e-8);
    if (c.mult > 1) {
      EXPECT_NEAR(direct.spinSquared, c.s2, 1e-6);
      EXPECT_NEAR(incore.spinSquared, c.s2, 1e-6);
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
                       Sym{"methylene", "6-31G**", 3, 4}, Sym{"benzene", "3-21G", 1, 24}}) {
    ScfSymmetry sym;
    TestMolecule m = symmetric(c.molecule, sym);
    ASSERT_EQ(sym.nops, c.nops) << c.molecule;
    exactImages(m, sym);
    const Basis b = basisFor(m, c.basis);
    integralTables();
    double energies[3];
    for (int mode = 0; mode < 3; ++mode) {
      SCOPED_TRACE(std::string(c.molecule) + " mode " + std::to_string(mode));
      Options o(c.mult, 1e-10);
      o.abelian = mode == 2;
      const qv::chem::MoleculeSymmetry group = sym.view();
      const ScfRun r =
          runScf(qv::common::activeRun(), b.get(), m.view(mode == 0 ? nullptr : &group), 0, c.mult, o, 1, 4000000, kInCore);
      ASSERT_EQ(r.status, 0);
      energies[mode] = r.energy;
    }
    // The three stores hold the same integrals, and on a geometry with the group to rounding the
    // runs at RMS 1e-10 agree to the rounding of the sums. The build's scatter leaves out density
    // increments of at most 1e-10; kept in the carried Fock matrix, the left-out parts put the
    // skeleton runs up to 2e-9 hartree off the plain ones until the converged energy came from a
    // build over the whole density.
    EXPECT_NEAR(energies[2], energies[1], 1e-10) << c.molecule << " skeleton and ABEL";
    EXPECT_NEAR(energies[1], energies[0], 1e-10) << c.molecule << " skeleton and plain";
  }
}

// Every non-abelian group the search finds, from the core guess: the in-core and hybrid runs over
// a skeleton store give the energy of the direct run with the group, and the in-core run that of
// its own run without the group. An early Fock matrix of allene in D2d puts a degenerate pair
// across the aufbau boundary; the skeleton build over that half-filled pair was wrong, and the
// damped cycles carried its asymmetry on (the hybrid run failed after 50 cycles, 23 hartree high).
TEST(StoredIntegralScf, NonAbelianGroupsGiveTheDirectEnergy) {
  struct Sym {
    const char* molecule;
    const char* basis;
    const char* group;
  };
  for (const Sym& c :
       {Sym{"allene", "6-31G*", "DND"}, Sym{"boron_trifluoride", "3-21G", "DNH"},
        Sym{"ammonia", "6-31G*", "CNV"}, Sym{"methane", "6-31G*", "TD "}, Sym{"benzene", "3-21G", "DNH"}}) {
    ScfSymmetry sym;
    TestMolecule m = symmetric(c.molecule, sym);
    ASSERT_EQ(std::string(sym.group, 3), c.group) << c.molecule;
    exactImages(m, sym);
    const Basis b = basisFor(m, c.basis);
    integralTables();
    const qv::chem::MoleculeSymmetry group = sym.view();
    const auto energy = [&](std::int32_t model, bool withGroup) {
      SCOPED_TRACE(std::string(c.molecule) + " model " + std::to_string(model) + (withGroup ? "" : " plain"));
      Options o(1, 1e-10);
      const ScfRun r = runScf(qv::common::activeRun(), b.get(), m.view(withGroup ? &group : nullptr), 0, 1, o, 1, 4000000, model);
      EXPECT_EQ(r.status, 0);
      return r.energy;
    };
    const double direct = energy(kDirect, true), incore = energy(kInCore, true);
    // The hybrid run ends with direct cycles.
    EXPECT_NEAR(energy(kHybrid, true), direct, 1e-9) << c.molecule;
    EXPECT_NEAR(incore, energy(kInCore, false), 1e-9) << c.molecule;
    // The stored kernels' integrals and the direct run's screening leave benzene 1.4e-9 apart,
    // with the group or without.
    EXPECT_NEAR(incore, direct, 2e-9) << c.molecule;
  }
}

// The doublet of NO3 in D3h keeps part of a degenerate level filled: with the group it has no
// determinant, and its spread densities converge to an averaged energy 0.09 hartree above the
// state without the group. Every road ends that run unconverged rather than at that energy.
TEST(StoredIntegralScf, ConvergingOnASpreadLevelIsAFailure) {
  ScfSymmetry sym;
  TestMolecule m = symmetric("nitrate_radical", sym);
  ASSERT_EQ(sym.nops, 12);
  exactImages(m, sym);
  const Basis b = basisFor(m, "3-21G");
  integralTables();
  const qv::chem::MoleculeSymmetry group = sym.view();
  for (const std::int32_t model : {kDirect, kInCore}) {
    Options o(2);
    const ScfRun r = runScf(qv::common::activeRun(), b.get(), m.view(&group), 0, 2, o, 1, 4000000, model);
    EXPECT_LT(r.status, 0) << "model " << model << " E " << r.energy;
  }
}

// The store is checked against the job memory before anything is allocated, by the measure of
// the TESTMEMORY limits: water in STO-3G has 28 pairs, a store of 406 elements and a column table
// of 28. In-core closed shell needs 435 words, open shell twice that and 2 more, the 4-byte
// hybrid store 218. Beyond: the two lines, status 1 and the reason; nothing stops the job here.
TEST(StoredIntegralScf, StoreIsCheckedAgainstTheJobMemory) {
  struct Limit {
    std::int32_t model, charge, mult;
    std::int64_t words;
    bool fits;
  };
  const Limit limits[] = {{kInCore, 0, 1, 435, true}, {kInCore, 0, 1, 434, false}, {kInCore, 1, 2, 870, true},
                          {kInCore, 1, 2, 869, false}, {kHybrid, 0, 1, 218, true}, {kHybrid, 0, 1, 217, false}};
  const TestMolecule m = molecule("water");
  const Basis b = basisFor(m, "STO-3G");
  integralTables();
  for (const Limit& l : limits) {
    SCOPED_TRACE(testing::Message() << "model " << l.model << " mult " << l.mult << " words " << l.words);
    const std::int32_t n = b.get().nbf;
    std::vector<double> work(400000), e(2 * n), c(2 * n * n), grad(9);
    HfRequest request;
    request.memoryModel = l.model;
    request.charge = l.charge;
    request.multiplicity = l.mult;
    request.settings = Options(l.mult, 1e-9);
    request.ncentres = 3;
    request.jobMemoryWords = l.words;
    const MoleculeView mol{3, m.z.data(), m.xyz.data()};
    ScfResult r{0.0, e.data(), c.data(), e.data() + n, c.data() + n * n, grad.data(), 99, {}, nullptr};
    const Printed p = printedBy([&] { qv::scf::runScf({request, mol, b.get(), r, {work.data(), 400000}}, qv::common::activeRun()); });
    EXPECT_EQ(p.stopStatus, -1);
    const bool refused = std::find(p.lines.begin(), p.lines.end(), "  Not enough memory (RAM) for " +
                                   std::string(l.model == kHybrid ? "HYBRID" : "INCORE") + " calculation") !=
                         p.lines.end();
    EXPECT_EQ(refused, !l.fits);
    if (l.fits) {
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.failure, nullptr);
    } else {
      EXPECT_EQ(r.status, 1);
      ASSERT_NE(r.failure, nullptr);
      EXPECT_EQ(std::string(r.failure),
                l.model == kHybrid ? " Not enough memory for HYBRID calculation" : " Not enough memory for INCORE calculation");
    }
  }
}

}  // namespace

// d shells on second-row atoms: many small (dd|dd) and (sd|dd) integrals that a loose primitive
// cut-off drops from the store while the direct build keeps them (SF6 stood 2.8e-8 off, P4
// 1.5e-8). The stored and the direct integrals give one energy.
TEST(StoredIntegralScf, HeavyAtomDShellsGiveTheDirectEnergy) {
  for (const char* name : {"sulfur_hexafluoride", "tetraphosphorus"}) {
    SCOPED_TRACE(name);
    const TestMolecule m = molecule(name);
    const Basis b = basisFor(m, "6-31G*");
    integralTables();
    double e[2];
    for (const std::int32_t model : {kDirect, kInCore}) {
      Options o(1, 1e-10);
      const ScfRun r = runScf(qv::common::activeRun(), b.get(), m.view(), 0, 1, o, 1, 40000000, model);
      ASSERT_EQ(r.status, 0);
      e[model == kDirect ? 0 : 1] = r.energy;
    }
    EXPECT_NEAR(e[1], e[0], 1e-9);
  }
}
