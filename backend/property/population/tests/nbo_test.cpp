// Natural bond orbitals: Lewis structures of small molecules, the orbital invariants, benzene's
// best guess with its warnings, both spin sets of an open shell, and the report's arithmetic.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "qv/io/prop_dict.h"
#include "qv/population/natural_bonds.h"
#include "qv/population/wavefunction_stage.h"
#include "scf_wave.h"

using qv::io::findProp;
using qv::io::globalProperties;
using qv::io::PropEntry;
using qv::population::NboInput;
using qv::population::NboLabel;
using qv::population::NboResult;
using qv::population::WavefunctionOptions;
using qv::population::WavefunctionResult;

using namespace qv;

namespace {

struct NboRun {
  WavefunctionResult r;
  std::string text;
  std::int32_t status = 0;
};

NboRun runNbo(qvtest::Wave& w, std::int32_t ignore = 0, std::int32_t print = 1) {
  WavefunctionOptions o;
  o.nbo = 2;
  o.dipole = 0;
  o.mullikenPopulations = 0;
  o.ignoreWarnings = ignore;
  o.printLevel = print;
  NboRun out;
  deletePropDict(&globalProperties.entries);
  qvtest::CapturedOutput capture;
  out.status = wavefunctionStage(w.in, o, out.r);
  out.text = capture.text();
  return out;
}

std::map<std::string, int> lewisKinds(const NboResult& r) {
  std::map<std::string, int> kinds;
  for (const NboLabel& l : r.labels)
    if (l.kind == 0) ++kinds[nboLabelText(l)];
  return kinds;
}

double unitarity(const NboResult& r, std::int32_t n) {
  double dev = 0.0;
  for (std::int32_t p = 0; p < n; ++p)
    for (std::int32_t q = 0; q <= p; ++q) {
      double s = 0.0;
      for (std::int32_t i = 0; i < n; ++i) s += r.U[i + p * n] * r.U[i + q * n];
      dev = std::max(dev, std::fabs(s - (p == q ? 1.0 : 0.0)));
    }
  return dev;
}

// Sum over the NBOs (columns of T U over the basis) of c^T (S P S) c: the electrons they hold.
double traceOver(const WavefunctionResult& r, std::int32_t n) {
  std::vector<double> S(static_cast<std::size_t>(n) * n), P(S.size());
  for (std::int32_t i = 0, k = 0; i < n; ++i)
    for (std::int32_t j = 0; j <= i; ++j, ++k) {
      S[i + j * n] = S[j + i * n] = r.S[k];
      P[i + j * n] = P[j + i * n] = r.densityAlpha[k];
    }
  double total = 0.0;
  for (std::int32_t k = 0; k < n; ++k) {
    const double* c = r.nboCoefAlpha.data() + static_cast<std::int64_t>(k) * n;
    std::vector<double> Sc(static_cast<std::size_t>(n), 0.0);
    for (std::int32_t i = 0; i < n; ++i)
      for (std::int32_t j = 0; j < n; ++j) Sc[i] += S[i + j * n] * c[j];
    for (std::int32_t i = 0; i < n; ++i)
      for (std::int32_t j = 0; j < n; ++j) total += Sc[i] * P[i + j * n] * Sc[j];
  }
  return total;
}

scf_test::TestMolecule molecule(const std::string& name) {
  if (name == "methane") {
    const double h = 1.1862;
    return {{6, 1, 1, 1, 1}, {0, 0, 0, h, h, h, -h, -h, h, -h, h, -h, h, -h, -h}};
  }
  if (name == "formaldehyde") return {{6, 8, 1, 1}, {0, 0, -1.0, 0, 0, 1.28, 0, 1.77, -2.1, 0, -1.77, -2.1}};
  return scf_test::molecule(name);
}

}  // namespace

TEST(NaturalBondOrbitals, LewisStructuresOfSmallMolecules) {
  struct Case {
    const char* name;
    int lonePairsAndCores, bonds;
  };
  // Cores count as "LP ": water 1 core + 2 lone pairs, 2 O-H bonds; ethylene 2 cores, 4 C-H and
  // a double bond (two BD between the carbons).
  const Case cases[] = {{"water", 3, 2}, {"ethylene", 2, 6}, {"methane", 1, 4}, {"formaldehyde", 4, 4}};
  for (const Case& c : cases) {
    qvtest::Wave w = qvtest::scfWave(molecule(c.name), "6-31G*");
    const NboRun run = runNbo(w);
    ASSERT_EQ(run.status, 0) << c.name;
    ASSERT_EQ(run.r.nboStatus, 0) << c.name << run.text;
    const NboResult& r = run.r.nboAlpha;
    const std::map<std::string, int> kinds = lewisKinds(r);
    EXPECT_EQ(kinds.count("LP ") ? kinds.at("LP ") : 0, c.lonePairsAndCores) << c.name;
    EXPECT_EQ(kinds.count("BD ") ? kinds.at("BD ") : 0, c.bonds) << c.name;
    EXPECT_GT(r.lewis / w.electrons, 0.99) << c.name;
    // The reported occupancies drop magnitudes below 1e-5; the NBOs themselves keep every electron.
    double total = 0.0;
    for (double v : r.occupancy) total += v;
    EXPECT_NEAR(total, w.electrons, 1e-4) << c.name;
    EXPECT_NEAR(traceOver(run.r, w.in.nbf), w.electrons, 1e-8) << c.name;
    EXPECT_LT(unitarity(r, w.in.nbf), 1e-8) << c.name;
    EXPECT_NE(run.text.find("Natural Bond Orbital Analysis"), std::string::npos);
  }
}

TEST(NaturalBondOrbitals, BenzeneGivesABestGuessWithItsWarnings) {
  qvtest::Wave w = qvtest::scfWave(scf_test::benzene(), "STO-3G");
  struct Row {
    std::int32_t ignore;
    std::int32_t status;
    bool table;
    const char* advice;
  };
  for (const Row row : {Row{0, 33, false, " ...To continue with best guess enter PROP:IGNORE_WARN"},
                        Row{1, 0, true, " ...Calculation will continue with \"bad\" lewis structure"}}) {
    const NboRun run = runNbo(w, row.ignore);
    EXPECT_EQ(run.r.nboStatus, row.status);
    EXPECT_NE(run.text.find(" Problem detected with Bond Order Calculation (NBO)"), std::string::npos);
    EXPECT_NE(run.text.find(" ...For more information type PROPPRINTLEV=2"), std::string::npos);
    EXPECT_NE(run.text.find(row.advice), std::string::npos);
    EXPECT_NE(run.text.find("Strongly delocalized structure - no single Lewis structure exists."), std::string::npos);
    EXPECT_EQ(run.text.find("Natural Bond Orbital Analysis") != std::string::npos, row.table);
  }
}

TEST(NaturalBondOrbitals, AnOpenShellRunsBothSpinSets) {
  qvtest::Wave w = qvtest::scfWave(scf_test::molecule("hydroxyl"), "6-31G*", 0, 2);
  const NboRun run = runNbo(w);
  ASSERT_EQ(run.r.nboStatus, 0) << run.text;
  double alpha = 0.0, beta = 0.0;
  for (double v : run.r.nboAlpha.occupancy) alpha += v;
  for (double v : run.r.nboBeta.occupancy) beta += v;
  EXPECT_NEAR(alpha, w.in.nAlpha, 1e-4);
  EXPECT_NEAR(beta, w.in.nBeta, 1e-4);
  for (double v : run.r.nboAlpha.occupancy) EXPECT_LE(v, 1.0001);
  // Two tables, one per spin set; a spin set's Lewis orbitals hold one electron each.
  const std::size_t first = run.text.find("Natural Bond Orbital Analysis");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(run.text.find("Natural Bond Orbital Analysis", first + 1), std::string::npos);
  EXPECT_LT(unitarity(run.r.nboBeta, w.in.nbf), 1e-8);
}

TEST(NaturalBondOrbitals, AnOccupancyOutOfRangeEndsTheAnalysisWithStatus99) {
  // One NAO holding three electrons: accepted as a core, then refused by the occupancy check.
  const std::vector<double> D{3.0};
  const std::vector<std::int32_t> atoms{1}, labels{51}, rydberg{0};
  const std::vector<std::string> names{"A1"};
  NboInput in;
  in.natoms = 1, in.n = 1, in.D = D.data(), in.naoAtoms = atoms.data(), in.naoLabels = labels.data();
  in.rydberg = rydberg.data(), in.atomLabels = &names;
  qvtest::CapturedOutput out;
  const NboResult r = nbodrv(in);
  EXPECT_EQ(r.status, 99);
  EXPECT_NE(out.text().find("BOND ORBITAL WITH OCCUPANCY OF     3.0000 FOUND."), std::string::npos) << out.text();
  EXPECT_EQ(out.text().find("Natural Bond Orbital Analysis"), std::string::npos);
}

namespace {

// The stored pair (i, j), i < j, 0-based; 0 when the pair is not listed.
double storedPair(const PropEntry& e, std::int32_t i, std::int32_t j) {
  for (std::int32_t k = e.rowStart[static_cast<std::size_t>(i)]; k < e.rowStart[static_cast<std::size_t>(i) + 1]; ++k)
    if (e.partner[static_cast<std::size_t>(k)] == j) return e.values[static_cast<std::size_t>(k)];
  return 0.0;
}

}  // namespace

TEST(NaturalBondOrbitals, BondOrdersAreStoredForEverySpinAndOnlyWithTheirTable) {
  struct Pair {
    std::int32_t i, j;
    double lo, hi;
  };
  struct Case {
    const char* name;
    scf_test::TestMolecule m;
    const char* basis;
    std::int32_t multiplicity, ignore;
    bool stored;
    std::vector<Pair> pairs;
  };
  const Case cases[] = {
      {"water", molecule("water"), "6-31G*", 1, 0, true, {{0, 1, 0.99, 1.0}, {0, 2, 0.99, 1.0}, {1, 2, 0, 0}}},
      {"ethylene", molecule("ethylene"), "6-31G*", 1, 0, true, {{0, 1, 1.98, 2.0}, {0, 2, 0.98, 1.0}, {2, 3, 0, 0}}},
      // One electron of each spin in the O-H bond: the two spin sets' halves add to a single bond.
      {"hydroxyl", molecule("hydroxyl"), "6-31G*", 2, 0, true, {{0, 1, 0.98, 1.0}}},
      {"benzene, best guess refused", scf_test::benzene(), "STO-3G", 1, 0, false, {}},
      // A Kekule structure: every ring bond single or double.
      {"benzene, best guess taken", scf_test::benzene(), "STO-3G", 1, 1, true, {{0, 1, 0.98, 2.0}, {0, 6, 0.98, 1.0}}},
  };
  for (const Case& c : cases) {
    qvtest::Wave w = qvtest::scfWave(c.m, c.basis, 0, c.multiplicity);
    const NboRun run = runNbo(w, c.ignore);
    const PropEntry* e = findProp("NBO_BONDORDER", nullptr);
    ASSERT_EQ(e != nullptr, c.stored) << c.name;
    if (e == nullptr) continue;
    EXPECT_EQ(e->cls, 3) << c.name;
    for (const Pair& p : c.pairs) {
      const double v = storedPair(*e, p.i, p.j);
      EXPECT_GE(v, p.lo) << c.name << " " << p.i << "-" << p.j;
      EXPECT_LE(v, p.hi) << c.name << " " << p.i << "-" << p.j;
      // The result's matrix is the stored one, symmetric.
      const std::int64_t na = w.in.atoms.natoms;
      EXPECT_EQ(run.r.nboBondOrders[p.i + p.j * na], run.r.nboBondOrders[p.j + p.i * na]);
    }
    if (std::string(c.name) == "benzene, best guess taken") {
      // Round the ring, single bonds and double bonds (sigma and a pi of about 1.66 electrons) alternate.
      std::vector<double> ring;
      for (std::int32_t k = 0; k < 6; ++k) ring.push_back(storedPair(*e, std::min(k, (k + 1) % 6), std::max(k, (k + 1) % 6)));
      for (std::int32_t k = 0; k < 6; ++k) {
        const double lo = std::min(ring[k], ring[(k + 1) % 6]), hi = std::max(ring[k], ring[(k + 1) % 6]);
        EXPECT_NEAR(lo, 1.0, 0.02) << k;
        EXPECT_GT(hi, 1.5) << k;
        EXPECT_LE(hi, 2.0) << k;
      }
    }
  }
}
