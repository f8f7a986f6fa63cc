// scfmp2, the SCF with its MP2 step at one geometry: the same energies as the job's route, both
// energy lines and status -29 after an SCF that did not converge, a shortage that leaves E(MP2)
// at E(HF), and every D shell pure once one is.
#include <gtest/gtest.h>

#include "mp2_test_support.h"

using qv::chem::MoleculeView;
using qv::mp2::kMp2DefaultByteLimit;
using qv::mp2::kMp2StatusShortage;
using qv::mp2::Mp2Outcome;
using qv::mp2::Mp2Request;
using qv::scf::HfRequest;
using qv::scf::ScfResult;
using qv::scf::ScfRun;

using namespace qv;
using namespace qv::mp2_test;
using qv::chem::BasisSet;
using qv::chem::kShellD;

namespace {

// Runs the combined SCF and MP2 call on small molecules and checks its status, its two energies
// and its printed lines. The runner turns a basis and the two requests into one scfmp2 call; each
// test varies the geometry, memory model, limits or basis flags around it. energies[0] is the SCF
// energy and energies[1] the total with MP2, so their difference is the correlation. Expected
// values come from a second run by another route or from the captured output, not from stored
// numbers.
struct ScfMp2Run {
  std::int32_t status = 0;
  double energies[2] = {0.0, 0.0};
};

// The basis is taken by non-const reference because scfmp2 may change it in place: the pure D test
// reads the shell flags and nbf back after the call.
ScfMp2Run runScfMp2(const TestMolecule& m, BasisSet& basis, std::int32_t mult, const Mp2Request& mp2,
                    scf_test::Options& settings, std::int32_t memoryModel = 1, std::int64_t jobMemoryWords = 0) {
  scf_test::integralTables();
  const std::int32_t natoms = static_cast<std::int32_t>(m.z.size()), n = basis.nbf;
  const MoleculeView molecule{natoms, m.z.data(), m.xyz.data()};
  HfRequest request;
  request.multiplicity = mult;
  request.memoryModel = memoryModel;
  request.jobMemoryWords = jobMemoryWords;
  request.settings = settings;
  request.ncentres = natoms;
  // Sized from nbf before the call. Making D shells pure only lowers nbf, so the arrays still hold
  // the orbitals if scfmp2 does that.
  std::vector<double> ea(n), ca(static_cast<std::size_t>(n) * n), eb(n), cb(static_cast<std::size_t>(n) * n),
      grad(3 * m.z.size());
  ScfResult result{0.0, ea.data(), ca.data(), eb.data(), cb.data(), grad.data(), 0, {}};
  std::vector<double> work(4000000);
  ScfMp2Run r;
  r.status = scfmp2(request, mp2, molecule, basis, work.data(), static_cast<std::int32_t>(work.size()),
                    qv::common::activeRun(), result, r.energies);
  return r;
}

// Everything not set here keeps the Mp2Request default, the byte limit included; tests that need
// another limit change it on the returned copy.
Mp2Request energyRequest(bool frozenCore, std::int32_t printLevel = 1) {
  Mp2Request r;
  r.level = 1;
  r.allElectrons = !frozenCore;
  r.printLevel = printLevel;
  return r;
}

TEST(ScfMp2, DisplacedGeometriesGiveTheJobRouteEnergies) {
  struct Case {
    const char* molecule;
    std::int32_t mult;
    bool frozenCore;
    int atom, axis;
    double step;
  } cases[] = {{"water", 1, true, 2, 2, 0.01}, {"water", 1, false, 1, 1, -0.02}, {"hydroxyl", 2, true, 2, 3, 0.01}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.molecule);
    TestMolecule m = molecule(c.molecule);
    // Atom and axis count from 1: atom 2, axis 2 gives index 3 * 1 + 1 = 4, the y coordinate of
    // the second atom. The shift comes before basisFor, so both routes start from the same moved
    // molecule.
    m.xyz[3 * (c.atom - 1) + (c.axis - 1)] += c.step;
    const Basis b = scf_test::basisFor(m, "6-31G*");
    scf_test::Options o(c.mult, 1e-9);
    const ScfMp2Run s = runScfMp2(m, b.buf->get(), c.mult, energyRequest(c.frozenCore), o);
    ASSERT_EQ(s.status, 0);
    // The job route: the SCF, then the MP2 step on its orbitals.
    scf_test::Options o2(c.mult, 1e-9);
    ScfRun scf = scf_test::run(m, b, 0, c.mult, o2);
    std::vector<double> grad(3 * m.z.size());
    const ScfResult result{scf.energy, scf.ealpha.data(), scf.calpha.data(), scf.ebeta.data(), scf.cbeta.data(),
                           grad.data(), scf.status, scf.convergence};
    const MoleculeView mol{static_cast<std::int32_t>(m.z.size()), m.z.data(), m.xyz.data()};
    std::vector<double> work(2000000);
    const Mp2Outcome mp2 = mp2Stage(energyRequest(c.frozenCore), mol, b.get(), 0, c.mult, o2.scfKind, result,
                                    work.data(), static_cast<std::int64_t>(work.size()));
    EXPECT_NEAR(s.energies[0], scf.energy, 1e-10);
    EXPECT_NEAR(s.energies[1], scf.energy + mp2.correlation, 1e-10);
    // Keeps the comparison from passing on two zero corrections, since a step that fails leaves
    // both energies equal.
    EXPECT_LT(s.energies[1] - s.energies[0], -0.1);
  }
}

// An in-core request runs the in-core SCF and the in-core MP2 on its store: the direct energies to
// 1e-9, and the direct route's byte limit does not rule it (1000 bytes would be a shortage there).
TEST(ScfMp2, InCoreRequestTakesTheInCoreMp2) {
  struct Case {
    const char* molecule;
    const char* basis;
    std::int32_t mult;
    bool frozenCore;
  } cases[] = {{"water", "6-31G*", 1, true}, {"water", "6-311G**", 1, false}, {"hydroxyl", "6-31G*", 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.molecule) + " " + c.basis);
    TestMolecule m = molecule(c.molecule);
    m.xyz[3] += 0.01;
    const Basis b = scf_test::basisFor(m, c.basis);
    scf_test::Options od(c.mult, 1e-9);
    const ScfMp2Run direct = runScfMp2(m, b.buf->get(), c.mult, energyRequest(c.frozenCore), od);
    ASSERT_EQ(direct.status, 0);
    for (const std::int64_t byteLimit : {kMp2DefaultByteLimit, std::int64_t{1000}}) {
      SCOPED_TRACE(byteLimit);
      Mp2Request req = energyRequest(c.frozenCore);
      req.byteLimit = byteLimit;
      scf_test::Options oi(c.mult, 1e-9);
      // Memory model 3 asks for the in-core route. The job memory stays at its default of 0, which
      // does not act as a limit of no words: the run is expected to succeed.
      const ScfMp2Run incore = runScfMp2(m, b.buf->get(), c.mult, req, oi, 3);
      ASSERT_EQ(incore.status, 0);
      EXPECT_NEAR(incore.energies[0], direct.energies[0], 1e-9);
      // Compares the correlation parts, so a small difference between the two SCF energies does
      // not count against the MP2 step.
      EXPECT_NEAR(incore.energies[1] - incore.energies[0], direct.energies[1] - direct.energies[0], 1e-9);
    }
  }
}

// An in-core SCF whose store is beyond the job memory never starts: scfmp2 returns its status 1
// with E(MP2) = E(HF), and no MP2 step runs on orbitals that were never formed.
TEST(ScfMp2, InCoreScfThatCannotStartRunsNoMp2) {
  for (const std::int32_t mult : {1, 2}) {
    SCOPED_TRACE(mult);
    const TestMolecule m = molecule(mult == 1 ? "water" : "hydroxyl");
    const Basis b = scf_test::basisFor(m, "6-31G*");
    scf_test::Options o(mult, 1e-9);
    ScfMp2Run r;
    const scf_test::Printed out =
        scf_test::printedBy([&] { r = runScfMp2(m, b.buf->get(), mult, energyRequest(true, 2), o, 3, 1000); });
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.energies[1], r.energies[0]);
    for (const std::string& l : out.lines) EXPECT_EQ(l.find("MP2 energy correction computed"), std::string::npos) << l;
  }
}

TEST(ScfMp2, UnconvergedScfStillPrintsBothEnergiesAndFormsTheMp2Energy) {
  const TestMolecule m = molecule("water");
  const Basis b = scf_test::basisFor(m, "6-31G*");
  scf_test::Options o(1, 1e-9, 2);
  // Two cycles from the starting guess do not reach 1e-9, which forces the unconverged status
  // while leaving orbitals the MP2 step can use.
  o.maxCycles = 2;
  ScfMp2Run r;
  const scf_test::Printed out = scf_test::printedBy([&] { r = runScfMp2(m, b.buf->get(), 1, energyRequest(true, 2), o); });
  EXPECT_EQ(r.status, -29);
  EXPECT_LT(r.energies[1] - r.energies[0], -0.1);
  char hf[64], mp2[64];
  std::snprintf(hf, sizeof hf, "  E(HF) = %17.9f", r.energies[0]);
  std::snprintf(mp2, sizeof mp2, "  E(MP2) = %17.9f", r.energies[1]);
  int seen = 0;
  for (const std::string& l : out.lines) seen += (l == hf) + (l == mp2) * 2;
  EXPECT_EQ(seen, 3);
  bool mp2Row = false;
  for (const std::string& l : out.lines) mp2Row = mp2Row || l.rfind("    MP2      ", 0) == 0;
  EXPECT_TRUE(mp2Row);
}

TEST(ScfMp2, ShortageLeavesTheMp2EnergyAtTheScfEnergy) {
  const TestMolecule m = molecule("water");
  const Basis b = scf_test::basisFor(m, "6-31G*");
  scf_test::Options o(1, 1e-9, 2);
  Mp2Request req = energyRequest(true, 2);
  // 1000 bytes is below even one row for one orbital pair, which for water in this basis takes 8 *
  // (19 * 14 + 190) = 3648 bytes.
  req.byteLimit = 1000;
  ScfMp2Run r;
  const scf_test::Printed out = scf_test::printedBy([&] { r = runScfMp2(m, b.buf->get(), 1, req, o); });
  EXPECT_EQ(r.status, kMp2StatusShortage);
  EXPECT_EQ(r.energies[1], r.energies[0]);
  int lines = 0;
  for (const std::string& l : out.lines) lines += l == "  ***ERROR*** Not enough memory to carry out MP2 request";
  EXPECT_EQ(lines, 1);
  // The SCF energy line, and no MP2 energy line: a failure must not read as a result.
  int hf = 0, mp2 = 0;
  for (const std::string& l : out.lines) {
    hf += l.rfind("  E(HF) = ", 0) == 0;
    // The prefix stops before the equals sign, so an MP2 energy line counts whatever follows the
    // label.
    mp2 += l.rfind("  E(MP2)", 0) == 0;
  }
  EXPECT_EQ(hf, 1);
  EXPECT_EQ(mp2, 0);
}

TEST(ScfMp2, OnePureDShellMakesEveryDShellPure) {
  const TestMolecule m = molecule("nitrogen");
  // Two separate bases, because both the flags set below and scfmp2 itself change them in place.
  Basis mixed = scf_test::basisFor(m, "6-31G*");
  Basis pure = scf_test::basisFor(m, "6-31G*");
  BasisSet& bm = mixed.buf->get();
  BasisSet& bp = pure.buf->get();
  bool first = true;
  std::int32_t dShells = 0;
  for (std::int32_t s = 1; s <= bm.nshell; ++s) {
    if (bm.shells(s).type != kShellD) continue;
    ++dShells;
    // Only the first D shell is marked in the mixed basis, while the pure one has each marked, as
    // scfmp2 should leave both.
    if (first) bm.shells(s).reduced = 1;
    bp.shells(s).reduced = 1;
    first = false;
  }
  ASSERT_EQ(dShells, 2);
  // Setting the flag does not update nbf. A Cartesian D shell has six functions and a pure one
  // five, so each marked shell takes one off: from 30 functions, 29 in the mixed basis and 28 in
  // the pure one. The count of two D shells asserted above is what makes these constants right.
  bm.nbf -= 1;
  bp.nbf -= 2;
  scf_test::Options o1(1, 1e-9), o2(1, 1e-9);
  const ScfMp2Run rm = runScfMp2(m, bm, 1, energyRequest(true), o1);
  const ScfMp2Run rp = runScfMp2(m, bp, 1, energyRequest(true), o2);
  ASSERT_EQ(rm.status, 0);
  ASSERT_EQ(rp.status, 0);
  // The mixed basis entered with one function more, so equality here shows that scfmp2 lowered nbf
  // along with setting the second flag.
  EXPECT_EQ(bm.nbf, bp.nbf);
  for (std::int32_t s = 1; s <= bm.nshell; ++s) EXPECT_EQ(bm.shells(s).reduced, bp.shells(s).reduced);
  EXPECT_NEAR(rm.energies[1], rp.energies[1], 1e-10);
}

}  // namespace
