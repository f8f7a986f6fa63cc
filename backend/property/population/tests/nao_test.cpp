// Natural atomic orbitals and natural populations. No program in Debian computes them (psi4
// 1.3.2, NWChem and cclib do not), so these are the invariants of the method on our own SCF wave
// functions and on psi4's in Cartesian d and f bases.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "orthonormal_wave.h"
#include "psi4_property_reference.inc"
#include "qv/io/prop_dict.h"
#include "qv/population/natural_orbitals.h"
#include "qv/population/wavefunction_stage.h"
#include "qv/scf/scf_linalg.h"
#include "scf_wave.h"

using qv::io::findProp;
using qv::io::globalProperties;
using qv::io::propDGetDouble;
using qv::population::cart2pure;
using qv::population::minimalCount;
using qv::population::sortByOccupation;
using qv::population::WavefunctionOptions;
using qv::population::WavefunctionResult;

using namespace qv;

namespace {

using qvtest::scfWave;
using qvtest::Wave;
using scf_test::TestMolecule;

// Wraps the input built from a reference case as a Wave. The electron count is kept as well
// because checkSums compares the summed occupancies with it; the charge stays at the Wave's
// default.
Wave orthonormalWave(const psi4ref::Case& c, std::int32_t electrons) {
  Wave w;
  w.in = qvtest::orthonormalWave(c, electrons);
  w.electrons = electrons;
  return w;
}

struct Natural {
  WavefunctionResult r;
  std::int32_t status = 0;
};

// Runs the wave function stage with the dipole off and its printout swallowed. The dictionary is
// cleared before the run and not after, so a caller can still read the entries of the latest run.
Natural natural(Wave& w, std::int32_t pop = 1) {
  WavefunctionOptions o;
  o.pop = pop;
  o.dipole = 0;
  Natural out;
  deletePropDict(&globalProperties.entries);
  qvtest::CapturedOutput quiet;
  out.status = wavefunctionStage(w.in, o, out.r);
  return out;
}

// max |T^T S T - 1| with the Cartesian (input) overlap.
double orthonormality(const Wave& w, const Natural& nat) {
  const std::int64_t n = w.in.nbf;
  const std::vector<double>& T = nat.r.nao.T;
  const std::vector<double>& Sp = nat.r.S;
  // Reads the packed lower triangle for either index order: (1, 2) and (2, 1) both give element 2
  // * 3 / 2 + 1 = 4.
  auto s = [&](std::int64_t i, std::int64_t j) { return i >= j ? Sp[i * (i + 1) / 2 + j] : Sp[j * (j + 1) / 2 + i]; };
  double dev = 0.0;
  std::vector<double> ST(static_cast<std::size_t>(n));
  // Forms S times column q once, then projects it on the columns p <= q. The product is symmetric,
  // so the other half would repeat the same values. T is column-major, with the orbital as the
  // column.
  for (std::int64_t q = 0; q < n; ++q) {
    for (std::int64_t i = 0; i < n; ++i) {
      double v = 0.0;
      for (std::int64_t j = 0; j < n; ++j) v += s(i, j) * T[j + q * n];
      ST[i] = v;
    }
    for (std::int64_t p = 0; p <= q; ++p) {
      double v = 0.0;
      for (std::int64_t i = 0; i < n; ++i) v += T[i + p * n] * ST[i];
      dev = std::max(dev, std::fabs(v - (p == q ? 1.0 : 0.0)));
    }
  }
  return dev;
}

// Turns the molecule rigidly about an axis through the origin, which leaves distances and
// therefore the exact charges unchanged.
TestMolecule rotated(const TestMolecule& m) {
  // 37 degrees about (1, 2, 2)/3.
  const double c = std::cos(0.645771823), s = std::sin(0.645771823), u[3] = {1 / 3.0, 2 / 3.0, 2 / 3.0};
  double R[3][3];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) R[i][j] = (i == j ? c : 0.0) + (1 - c) * u[i] * u[j];
  // The loop above built the symmetric part of the matrix; these terms add the antisymmetric sine
  // part, which fixes the sense of rotation.
  R[0][1] -= s * u[2], R[0][2] += s * u[1], R[1][0] += s * u[2], R[1][2] -= s * u[0], R[2][0] -= s * u[1], R[2][1] += s * u[0];
  TestMolecule r = m;
  // Coordinates are read from m and written to r, so a component already rotated does not enter
  // the next one.
  for (std::size_t a = 0; a < m.z.size(); ++a)
    for (int i = 0; i < 3; ++i) r.xyz[3 * a + i] = R[i][0] * m.xyz[3 * a] + R[i][1] * m.xyz[3 * a + 1] + R[i][2] * m.xyz[3 * a + 2];
  return r;
}

// Checks the sum rules: the occupancies add to the electron count and the atomic charges to the
// molecular charge. For a closed shell occAlpha holds the total occupancies, so beta is added for
// open shells alone.
void checkSums(const Wave& w, const Natural& nat, const char* what) {
  double occ = 0.0, q = 0.0;
  for (double v : nat.r.nao.occAlpha) occ += v;
  if (w.in.openShell != 0)
    for (double v : nat.r.nao.occBeta) occ += v;
  for (double v : nat.r.natural) q += v;
  EXPECT_NEAR(occ, w.electrons, 1e-8) << what;
  EXPECT_NEAR(q, w.charge, 1e-8) << what;
  // An orbital holds at most one electron per spin set, or two when occAlpha is the total. The
  // small margins allow for rounding.
  const double top = w.in.openShell != 0 ? 1.0 : 2.0;
  for (double v : nat.r.nao.occAlpha) {
    EXPECT_GE(v, -1e-9) << what;
    EXPECT_LE(v, top + 1e-9) << what;
  }
}

}  // namespace

TEST(NaturalPopulations, SumsBoundsAndOrthonormalityOnScfWaveFunctions) {
  struct Case {
    const char* molecule;
    const char* basis;
    std::int32_t charge, mult;
  };
  // The last two molecules are doublets and take the open-shell branch below.
  const Case cases[] = {{"water", "STO-3G", 0, 1},   {"water", "6-31G*", 0, 1}, {"ammonia", "6-311G**", 0, 1},
                        {"ethylene", "6-31G*", 0, 1}, {"hydroxyl", "6-31G*", 0, 2}, {"amidogen", "6-31G*", 0, 2}};
  for (const Case& c : cases) {
    Wave w = scfWave(scf_test::molecule(c.molecule), c.basis, c.charge, c.mult);
    const Natural nat = natural(w);
    ASSERT_EQ(nat.status, 0);
    ASSERT_EQ(nat.r.natural.size(), w.in.atoms.coreCharges.size()) << c.molecule;
    checkSums(w, nat, c.molecule);
    EXPECT_LT(orthonormality(w, nat), 1e-8) << c.molecule << " " << c.basis;
    if (w.in.openShell != 0) {
      // alpha + beta occupancies of every NAO equal the total density's.
      for (std::size_t i = 0; i < nat.r.nao.occBeta.size(); ++i) EXPECT_LE(nat.r.nao.occBeta[i], 1.0 + 1e-9);
      // Alpha less beta occupancy sums to the number of unpaired electrons, multiplicity - 1,
      // which is 1 for both doublets.
      double spin = 0.0;
      for (std::size_t i = 0; i < nat.r.nao.occBeta.size(); ++i) spin += nat.r.nao.occAlpha[i] - nat.r.nao.occBeta[i];
      EXPECT_NEAR(spin, c.mult - 1, 1e-8) << c.molecule;
    }
    // Both entries must hold the very number in the result, so equality is exact. They are those
    // of this run because natural() cleared the dictionary first.
    EXPECT_EQ(propDGetDouble("NPA", 1, 1, 1, nullptr), nat.r.natural[0]);
    EXPECT_EQ(propDGetDouble("NATCHARGES", 1, 1, 1, nullptr), nat.r.natural[0]);
    EXPECT_NE(findProp("Q_MINUS_NAO", nullptr), nullptr);
  }
  deletePropDict(&globalProperties.entries);
}

TEST(NaturalPopulations, CartesianDAndFSetsComeBackOrthonormal) {
  for (const psi4ref::Case& c : psi4ref::cases()) {
    const std::string name = c.name;
    // Three water cases are used, hence the 10 electrons passed below; the other reference cases
    // are skipped.
    if (name != "water_ccpvtz_cart" && name != "water_631gs" && name != "water_ccpvtz_pure") continue;
    Wave w = orthonormalWave(c, 10);
    const Natural nat = natural(w);
    ASSERT_EQ(nat.status, 0);
    checkSums(w, nat, c.name);
    EXPECT_LT(orthonormality(w, nat), 1e-8) << c.name;
  }
}

TEST(NaturalPopulations, NeonHasOccupanciesTwoAndZero) {
  // The atom sits away from the origin, so the result must not depend on its position.
  Wave w = scfWave({{10}, {0.3, -0.2, 0.1}}, "6-31G*");
  const Natural nat = natural(w);
  ASSERT_EQ(nat.status, 0);
  int two = 0;
  for (std::size_t i = 0; i < nat.r.nao.occAlpha.size(); ++i) {
    const double v = nat.r.nao.occAlpha[i];
    EXPECT_TRUE(std::fabs(v - 2.0) < 1e-8 || std::fabs(v) < 1e-8) << "NAO " << i + 1 << " " << v;
    // The comparison adds 1 for each doubly occupied orbital.
    two += std::fabs(v - 2.0) < 1e-8;
    // 1s, 2s and 2p are minimal, everything else Rydberg.
    EXPECT_EQ(nat.r.nao.rydberg[i] == 0, std::fabs(v - 2.0) < 1e-8) << i + 1;
  }
  // 1s, 2s and three 2p orbitals, which hold the 10 electrons of neon.
  EXPECT_EQ(two, 5);
  EXPECT_NEAR(nat.r.natural[0], 0.0, 1e-8);
}

TEST(NaturalPopulations, RotationAndEquivalentAtomsLeaveTheChargesAlone) {
  for (const char* name : {"water", "ammonia"}) {
    const TestMolecule m = scf_test::molecule(name);
    // Two independent SCF runs, one per orientation.
    Wave a = scfWave(m, "6-31G*"), b = scfWave(rotated(m), "6-31G*");
    const Natural na = natural(a), nb = natural(b);
    for (std::size_t k = 0; k < m.z.size(); ++k) EXPECT_NEAR(na.r.natural[k], nb.r.natural[k], 1e-6) << name << k;
    // The hydrogens are equivalent.
    for (std::size_t k = 2; k < m.z.size(); ++k) EXPECT_NEAR(na.r.natural[k], na.r.natural[1], 1e-6) << name;
  }
}

TEST(NaturalPopulations, PrintedTablesAndWhatTheLevelsStore) {
  Wave w = scfWave(scf_test::molecule("water"), "6-31G*");
  struct Row {
    std::int32_t pop;
    bool printed;
  };
  for (const Row r : {Row{1, false}, Row{2, true}}) {
    WavefunctionOptions o;
    o.pop = r.pop;
    o.dipole = 0;
    // Turns the Mulliken analysis off, which is why its entry must be absent at both levels.
    o.mullikenPopulations = 0;
    WavefunctionResult res;
    deletePropDict(&globalProperties.entries);
    qvtest::CapturedOutput out;
    ASSERT_EQ(wavefunctionStage(w.in, o, res), 0);
    const std::string text = out.text();
    EXPECT_EQ(text.find("Natural Atomic Orbital Populations") != std::string::npos, r.printed);
    EXPECT_EQ(text.find("Q-minus(NAO) = ") != std::string::npos, r.printed);
    // This entry appears with the printed table, whereas NPA is stored at both levels.
    EXPECT_EQ(findProp("PRINT_NAT", nullptr) != nullptr, r.printed);
    EXPECT_EQ(findProp("MULLIKEN", nullptr), nullptr);  // NOMULPOP
    EXPECT_NE(findProp("NPA", nullptr), nullptr);
    if (r.printed) {
      // The first orbital is the oxygen 1s. The text stops after 1.99, so the later digits may
      // vary.
      EXPECT_NE(text.find("    1 A1      S        MIN    1.99"), std::string::npos) << text.substr(0, 600);
    }
  }
  deletePropDict(&globalProperties.entries);
}

TEST(NaturalPopulations, InputTheAnalysisCannotTake) {
  std::vector<double> D(36, 0.0), S(36, 0.0);
  // A unit overlap keeps the matrices well formed, so the label list is what causes the stop.
  for (int i = 0; i < 6; ++i) S[i + 6 * i] = 1.0;
  std::vector<std::int32_t> labels{201, 204, 206, 202, 203, 1}, fresh(6);  // no yz
  std::vector<double> f(6);
  qvtest::CapturedOutput out;
  try {
    cart2pure(0, 6, labels.data(), D.data(), S.data(), fresh.data(), f.data());
    // Reached just when cart2pure returns without stopping.
    FAIL() << "no stop";
  } catch (const qvtest::Stopped& s) {
    EXPECT_EQ(s.status, 1);
  }
  EXPECT_NE(out.text().find("UNEQUAL NUMBERS OF D FUNCTION COMPONENTS"), std::string::npos);
  // An f set short of its y-type functions.
  std::vector<std::int32_t> fl{301, 304, 306, 302, 307, 303, 308, 310, 305}, f2(9);
  // The list above lacks 309, the yzz function. The x-type group (301, 304, 306) and the z-type
  // group (303, 308, 310) have three members each, the y-type group just 302 and 307.
  std::vector<double> Df(81, 0.0), Sf(81, 0.0), ff(9);
  for (int i = 0; i < 9; ++i) Sf[i + 9 * i] = 1.0;
  try {
    cart2pure(0, 9, fl.data(), Df.data(), Sf.data(), f2.data(), ff.data());
    FAIL() << "no stop";
  } catch (const qvtest::Stopped& s) {
    EXPECT_EQ(s.status, 1);
  }
  // The same capture still holds the message of the d case, so the check looks for the F wording.
  EXPECT_NE(out.text().find("UNEQUAL NUMBERS OF F FUNCTION COMPONENTS"), std::string::npos);
  // The arguments start with angular momentum and atomic number, and -1 reports an element that is
  // not covered.
  EXPECT_EQ(minimalCount(0, 87, 0), -1);
  // Carbon has two minimal s functions, 1s and 2s. Raising the third argument to 1 leaves one of
  // them in the next check.
  EXPECT_EQ(minimalCount(0, 6, 0), 2);
  EXPECT_EQ(minimalCount(0, 6, 1), 1);
  EXPECT_EQ(minimalCount(1, 6, 0), 1);
  EXPECT_EQ(minimalCount(1, 26, 2), 1);
  EXPECT_EQ(minimalCount(2, 11, 0), 1);
  EXPECT_EQ(minimalCount(2, 30, 1), 0);
  std::vector<std::int32_t> order(4);
  const double v[4] = {0.5, 1.5, 1.500004, 0.2};
  sortByOccupation(v, 4, order.data());
  // Positions count from 1 in order of falling occupancy. A strict sort would give 3, 2, 1, 4, but
  // values 4e-6 apart count as equal, which keeps the order of near-degenerate orbitals stable
  // against rounding.
  EXPECT_EQ(order, (std::vector<std::int32_t>{2, 3, 1, 4}));  // 1.5 and 1.500004 keep their order
}
