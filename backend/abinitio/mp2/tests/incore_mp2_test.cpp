// The in-core MP2 from an integral store: the direct MP2's energy on the same orbitals, closed and
// open shells, frozen core and all electrons; the square store once against the packed one; the
// shortage figures and the closing line.
#include <gtest/gtest.h>

#include <cstdio>

#include "mp2_frame.h"
#include "mp2_test_support.h"
#include "qv/eri/shell_tables.h"
#include "qv/mp2/incore_mp2.h"
#include "qv/numeric/dense_matrix.h"

using qv::chem::MoleculeView;
using qv::common::ElectronCounts;
using qv::common::electronCounts;
using qv::eri::nfrozen;
using qv::mp2::CartesianTables;
using qv::mp2::cartesianTables;
using qv::mp2::IncoreMp2Input;
using qv::mp2::kIncoreMp2Shortage;
using qv::mp2::Mp2Outcome;
using qv::mp2::Mp2Request;
using qv::scf::ScfResult;
using qv::scf::ScfRun;

using namespace qv;
using namespace qv::mp2_test;
using qv::chem::BasisSet;
using qv::numeric::matinv;
using qv::numeric::unpktri;

namespace {

// Every integral of a Cartesian basis, packed as the direct pass builds it and square from that.
struct Store {
  // Number of Cartesian functions, taken from the tables' ncart; it sets the stride of packIndex
  // and of the orbital matrices read beside it.
  std::int32_t n = 0;
  // Number of function pairs, n(n+1)/2. It is the side of the square store and also the length of
  // a packed density.
  std::int64_t o = 0;
  std::vector<double> packed, square;
  // Maps p + n * q, with p and q from 0, to a pair number that starts at 1, hence the "- 1"
  // wherever a pair number becomes an offset.
  std::vector<std::int64_t> packIndex;
};

// Builds both layouts from a single integral pass, so a difference between a packed and a square
// run comes from how the MP2 reads them and not from the integrals.
Store storeOf(const TestMolecule& m, const BasisSet& basis) {
  const MoleculeView mol{static_cast<std::int32_t>(m.z.size()), m.z.data(), m.xyz.data()};
  const CartesianTables t = cartesianTables(mol, basis);
  Store s;
  s.n = t.ncart;
  s.o = static_cast<std::int64_t>(s.n) * (s.n + 1) / 2;
  s.packIndex = t.pairMap;
  // One triangle of the symmetric pair-by-pair matrix, diagonal included: 3 pairs need 6 values
  // where the square form needs 9.
  s.packed.assign(s.o * (s.o + 1) / 2, 0.0);
  std::vector<double> work(400000);
  integralStore(t.basis(basis, m.xyz.data()), work.data(), static_cast<std::int64_t>(work.size()), s.packed.data());
  s.square.assign(s.o * s.o, 0.0);
  // Row P of the triangle begins at its diagonal, so Q starts at P. With o = 3, P = 2, Q = 3 the
  // packed offset is 1 * 4 / 2 + 2 = 4, and that value goes to square offsets 5 and 7.
  for (std::int64_t P = 1; P <= s.o; ++P)
    for (std::int64_t Q = P; Q <= s.o; ++Q)
      s.square[(P - 1) * s.o + Q - 1] = s.square[(Q - 1) * s.o + P - 1] = s.packed[(P - 1) * (2 * s.o - P) / 2 + Q - 1];
  return s;
}

// What one mp2drv call leaves behind: energy, status, printed lines and both density arrays, so
// that a test can also check what was not written.
struct Incore {
  double e2 = 0.0;
  std::int32_t status = 0;
  std::vector<std::string> lines;
  std::vector<double> first, second;  // packed densities of mode 2
};

// Runs mp2drv on the given orbitals and store. Closed-shell callers pass nb = 0; a negative
// shortBy grants exactly the work mp2drvWords asks for, and zero or more withholds that many
// words.
Incore incore(const Store& s, const ScfRun& scf, bool open, std::int32_t nfc, std::int32_t na, std::int32_t nb,
              bool packed = true, std::int64_t shortBy = -1, std::int32_t printLevel = 1, std::int32_t mode = 1) {
  IncoreMp2Input in;
  in.mode = mode;
  in.printLevel = printLevel;
  in.openShell = open;
  in.nfc = nfc;
  in.nalpha = na;
  in.nbeta = nb;
  in.n = s.n;
  in.alpha = {scf.calpha.data(), scf.ealpha.data()};
  in.beta = {scf.cbeta.data(), scf.ebeta.data()};
  in.packIndex = s.packIndex.data();
  in.store = {packed, s.o, packed ? s.packed.data() : s.square.data()};
  // The requirement is computed from the input itself, so every field has to be set before this
  // call.
  const std::int64_t need = mp2drvWords(in);
  const std::int64_t t = shortBy >= 0 ? need - shortBy : need;
  // The buffer has the full size even when a smaller t is reported, so a shortage is simulated by
  // the length argument alone.
  std::vector<double> work(need);
  Incore r;
  // 7.0 is a marker: an array still full of it after the call was not written. Tests of closed
  // shells and of failed steps rely on this.
  r.first.assign(s.o, 7.0);
  r.second.assign(s.o, 7.0);
  r.lines = scf_test::printedBy([&] { mp2drv(in, work.data(), t, r.e2, r.first.data(), r.second.data(), r.status); })
                .lines;
  return r;
}

// The orbital-basis form of a packed basis-function density: U^-1 P U^-T.
std::vector<double> orbitalBasis(const std::vector<double>& packed, const std::vector<double>& U, std::int32_t n) {
  // inv starts as a copy of U because matinv works in place; the caller's orbitals stay intact for
  // later use. All matrices here are column-major, element (i, j) at i + n * j.
  std::vector<double> inv = U, P(static_cast<std::size_t>(n) * n), W(P.size()), out(P.size());
  std::vector<std::int32_t> l(n), m(n);
  double ok = 0.0;
  matinv(inv.data(), n, ok, l.data(), m.data());
  // Checks that the inversion succeeded; with a singular U the transformed density would mean
  // nothing.
  EXPECT_EQ(ok, 1.0);
  unpktri(n, packed.data(), P.data());
  for (std::int32_t i = 0; i < n; ++i)
    for (std::int32_t j = 0; j < n; ++j) {
      double t = 0.0;
      // The second factor is indexed j + n * k, row j of the inverse, which supplies the transpose
      // without forming it.
      for (std::int32_t k = 0; k < n; ++k) t += P[i + n * k] * inv[j + n * k];
      W[i + n * j] = t;  // P U^-T
    }
  for (std::int32_t i = 0; i < n; ++i)
    for (std::int32_t j = 0; j < n; ++j) {
      double t = 0.0;
      for (std::int32_t k = 0; k < n; ++k) t += inv[i + n * k] * W[k + n * j];
      out[i + n * j] = t;
    }
  return out;
}

// Takes the orbitals from the direct run itself, so the two energies differ only by the MP2 path.
// An SCF repeated for the in-core side would add its own convergence error to the 1e-9 comparison.
TEST(IncoreMp2, EqualsTheDirectMp2OnTheSameOrbitals) {
  struct Case {
    const char* molecule;
    std::int32_t mult;
    bool frozenCore;
  } cases[] = {{"water", 1, true}, {"water", 1, false}, {"hydroxyl", 2, true}, {"methylene", 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.molecule) + (c.frozenCore ? " FC" : " FU"));
    const TestMolecule m = molecule(c.molecule);
    const Basis b = scf_test::basisFor(m, "6-31G*");
    const Mp2Run direct = runMp2({c.molecule, "6-31G*", 0, c.mult, c.frozenCore});
    ASSERT_EQ(direct.mp2.status, 0);
    const Store s = storeOf(m, b.get());
    const ElectronCounts ec = electronCounts(static_cast<std::int32_t>(m.z.size()), m.z.data(), 0, c.mult, 2);
    // The frozen count depends on the nuclei alone and is dropped to 0 for all-electron cases;
    // mp2drv gets it as nfc.
    const std::int32_t nfc = c.frozenCore ? nfrozen(static_cast<std::int32_t>(m.z.size()), m.z.data()) : 0;
    const bool open = c.mult > 1;
    // nalpha and nbeta count all electrons of each spin, frozen ones included, since nfc is passed
    // separately.
    const Incore r = incore(s, direct.scf, open, nfc, ec.nalpha, open ? ec.nbeta : 0);
    // Non-negative rather than zero: only a negative status counts as failure here.
    ASSERT_GE(r.status, 0);
    EXPECT_NEAR(r.e2, direct.mp2.correlation, 1e-9);
    // These cross-checks need doubly occupied orbitals, since they feed the alpha set alone to a
    // closed-shell run or use it with equal counts for both spins.
    if (c.mult == 1) {
      // The square store gives the same energy as the packed one.
      const Incore sq = incore(s, direct.scf, false, nfc, ec.nalpha, 0, false);
      EXPECT_NEAR(sq.e2, r.e2, 1e-12);
      // Identical orbitals as an open shell: the three spin cases add up to the closed shell.
      const Incore os = incore(s, direct.scf, true, nfc, ec.nalpha, ec.nalpha);
      EXPECT_NEAR(os.e2, r.e2, 1e-10);
    }
  }
}

// The printed figure is the shortfall times 1.5 with the fraction cut off: 1 gives 1.5 and prints
// 1, 3 gives 4.5 and prints 4. The two cases would expose rounding up.
TEST(IncoreMp2, ShortageReportsOneAndAHalfTimesTheShortfall) {
  const TestMolecule m = molecule("water");
  const Basis b = scf_test::basisFor(m, "STO-3G");
  const Mp2Run run = runMp2({"water", "STO-3G", 0, 1, true});
  const Store s = storeOf(m, b.get());
  struct Case {
    std::int64_t shortBy;
    const char* line;
  } cases[] = {{1, "  MP2 calculation requires          1 additional doublewords to continue"},
               {3, "  MP2 calculation requires          4 additional doublewords to continue"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shortBy);
    const Incore r = incore(s, run.scf, false, 1, 5, 0, true, c.shortBy);
    EXPECT_EQ(r.status, kIncoreMp2Shortage);
    // The energy stays at its initial zero, so a failed call can't hand back a partial sum.
    EXPECT_EQ(r.e2, 0.0);
    // The request is the middle one of three printed lines.
    ASSERT_EQ(r.lines.size(), 3u);
    EXPECT_EQ(r.lines[1], c.line);
  }
  // Print level 0 keeps the shortage line, drops the closing one.
  EXPECT_EQ(incore(s, run.scf, false, 1, 5, 0, true, 1, 0).lines.size(), 3u);
  // With enough work and print level 0 nothing at all is printed, which shows that the closing
  // line depends on the print level while the shortage line does not.
  EXPECT_TRUE(incore(s, run.scf, false, 1, 5, 0, true, -1, 0).lines.empty());
}

// Runs the same orbitals and store twice, changing only nfc from 1 to 0, so the wording and the
// energy can differ for that reason alone.
TEST(IncoreMp2, ClosingLineFollowsTheFrozenCoreCount) {
  const TestMolecule m = molecule("water");
  const Basis b = scf_test::basisFor(m, "STO-3G");
  const Mp2Run run = runMp2({"water", "STO-3G", 0, 1, true});
  const Store s = storeOf(m, b.get());
  const Incore fc = incore(s, run.scf, false, 1, 5, 0);
  const Incore fu = incore(s, run.scf, false, 0, 5, 0);
  ASSERT_EQ(fc.lines.size(), 1u);
  ASSERT_EQ(fu.lines.size(), 1u);
  EXPECT_EQ(fc.lines[0], "  Frozen-core MP2 energy correction computed");
  EXPECT_EQ(fu.lines[0], "  Full MP2 energy correction computed");
  // Guards against a count that changes the printed text but is ignored in the sum.
  EXPECT_NE(fc.e2, fu.e2);
}

// Checks properties that hold for any molecule, without reference numbers: the correction moves
// electrons between orbitals but creates none, and frozen orbitals take no part. The densities
// come back over basis functions, so orbitalBasis converts them before the checks.
TEST(IncoreMp2Density, CorrectionsHaveZeroTraceZeroCoreAndAddUpOverTheSpins) {
  struct Case {
    const char* molecule;
    std::int32_t mult;
    bool frozenCore;
  } cases[] = {{"water", 1, true}, {"water", 1, false}, {"hydroxyl", 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.molecule) + (c.frozenCore ? " FC" : " FU"));
    const TestMolecule m = molecule(c.molecule);
    const Basis b = scf_test::basisFor(m, "6-31G*");
    const Mp2Run run = runMp2({c.molecule, "6-31G*", 0, c.mult, c.frozenCore});
    const Store s = storeOf(m, b.get());
    const ElectronCounts ec = electronCounts(static_cast<std::int32_t>(m.z.size()), m.z.data(), 0, c.mult, 2);
    const std::int32_t nfc = c.frozenCore ? nfrozen(static_cast<std::int32_t>(m.z.size()), m.z.data()) : 0;
    const bool open = c.mult > 1;
    const std::int32_t nb = open ? ec.nbeta : 0;
    const Incore energy = incore(s, run.scf, open, nfc, ec.nalpha, nb);
    const Incore dens = incore(s, run.scf, open, nfc, ec.nalpha, nb, true, -1, 1, 2);
    ASSERT_GE(dens.status, 0);
    // Mode 2 computes the energy along with the densities, and it has to match the energy-only
    // mode.
    EXPECT_NEAR(dens.e2, energy.e2, 1e-11);
    EXPECT_EQ(dens.lines.at(0), std::string("  ") + (nfc > 0 ? "Frozen-core" : "Full") +
                                    " MP2 energy and density corrections computed");
    const std::int32_t n = s.n;
    for (int spin = 0; spin < (open ? 2 : 1); ++spin) {
      // Each spin's density must be converted with that spin's own orbitals; mixing them would
      // spoil both the trace and the zero core rows.
      const std::vector<double> P = orbitalBasis(spin == 0 ? dens.first : dens.second,
                                                 spin == 0 ? run.scf.calpha : run.scf.cbeta, n);
      double trace = 0.0, size = 0.0;
      for (std::int32_t p = 0; p < n; ++p) trace += P[p + n * p];
      for (double v : P) size = std::max(size, std::fabs(v));
      // Without a lower bound on the largest element, an all-zero density would pass the trace and
      // core checks.
      EXPECT_GT(size, 1e-3);
      EXPECT_NEAR(trace, 0.0, 1e-10);
      // Both the row and the column of each frozen orbital are tested, as orbitalBasis returns a
      // full matrix and not a triangle.
      for (std::int32_t core = 0; core < nfc; ++core)
        for (std::int32_t q = 0; q < n; ++q) {
          EXPECT_NEAR(P[core + n * q], 0.0, 1e-12);
          EXPECT_NEAR(P[q + n * core], 0.0, 1e-12);
        }
    }
    if (open) continue;
    // A closed shell gives one array; the same orbitals as an open shell give two that add up to it.
    EXPECT_EQ(dens.second, std::vector<double>(s.o, 7.0));
    // Equal alpha and beta counts with nonzero nbeta send a closed-shell molecule through the
    // open-shell path; here it writes both arrays.
    const Incore split = incore(s, run.scf, true, nfc, ec.nalpha, ec.nalpha, true, -1, 1, 2);
    EXPECT_NEAR(split.e2, dens.e2, 1e-10);
    for (std::int64_t k = 0; k < s.o; ++k) EXPECT_NEAR(split.first[k] + split.second[k], dens.first[k], 1e-10) << k;
    // The square store once against the packed one.
    const Incore sq = incore(s, run.scf, false, nfc, ec.nalpha, 0, false, -1, 1, 2);
    for (std::int64_t k = 0; k < s.o; ++k) EXPECT_NEAR(sq.first[k], dens.first[k], 1e-10) << k;
  }
}

// H2 in STO-3G: one occupied and one virtual orbital, where the corrections have closed forms.
TEST(IncoreMp2Density, TwoOrbitalCaseHasItsClosedForms) {
  // Two atoms 1.4 apart on the z axis with one function each, so there are 3 pairs and the whole
  // sum reduces to one double excitation.
  const TestMolecule m{{1, 1}, {0, 0, 0.7, 0, 0, -0.7}};
  const Basis b = scf_test::basisFor(m, "STO-3G");
  scf_test::Options o(1, 1e-10);
  const ScfRun scf = scf_test::run(m, b, 0, 1, o);
  const Store s = storeOf(m, b.get());
  // The lambdas below hard-code a stride of 2, so any other function count has to stop the test
  // here.
  ASSERT_EQ(s.n, 2);
  // (pq|rs) over the orbitals by a plain four-index sum.
  auto ao = [&](int p, int q, int r, int t) {
    // Pair numbers start at 1 and are the same for (p, q) and (q, p); the square store then needs
    // no ordering of P and Q.
    const std::int64_t P = s.packIndex[p + 2 * q], Q = s.packIndex[r + 2 * t];
    return s.square[(P - 1) * s.o + Q - 1];
  };
  // Orbital 0 is the occupied one and 1 the virtual one. The sum has only 16 terms, so it can stay
  // independent of the transformation being tested.
  auto mo = [&](int i, int j, int k, int l) {
    double v = 0.0;
    for (int p = 0; p < 2; ++p)
      for (int q = 0; q < 2; ++q)
        for (int r = 0; r < 2; ++r)
          for (int t = 0; t < 2; ++t)
            v += scf.calpha[p + 2 * i] * scf.calpha[q + 2 * j] * scf.calpha[r + 2 * k] * scf.calpha[t + 2 * l] *
                 ao(p, q, r, t);
    return v;
  };
  // D is the positive denominator of the double excitation, twice the orbital gap, as both
  // electrons move from orbital 0 to orbital 1.
  const double iaia = mo(0, 1, 0, 1), D = 2.0 * (scf.ealpha[1] - scf.ealpha[0]);
  const Incore r = incore(s, scf, false, 0, 1, 0, true, -1, 0, 2);
  // The closed-shell numerator is iaia * (2 * iaia - iaia), as direct and exchange terms coincide
  // with one orbital of each kind. For iaia = 0.2 and D = 2 the energy is -0.02.
  EXPECT_NEAR(r.e2, -iaia * iaia / D, 1e-14);
  const std::vector<double> P = orbitalBasis(r.first, scf.calpha, 2);
  // The occupied orbital loses exactly what the virtual one gains. With iaia = 0.2 and D = 2 these
  // are -0.02 and +0.02.
  EXPECT_NEAR(P[0], -2.0 * iaia * iaia / (D * D), 1e-12);
  EXPECT_NEAR(P[3], 2.0 * iaia * iaia / (D * D), 1e-12);
  // The occupied-virtual element: the difference of two three-index-alike integrals times iaia /
  // D, divided once more by the orbital gap.
  const double ia = 2.0 * (mo(1, 1, 0, 1) - mo(0, 0, 0, 1)) * iaia / (D * (scf.ealpha[1] - scf.ealpha[0]));
  // Offsets 2 and 1 are the two off-diagonal elements, which must be equal because the density is
  // symmetric.
  EXPECT_NEAR(P[2], ia, 1e-12);
  EXPECT_NEAR(P[1], ia, 1e-12);
}

// A reference correction for one core setting, packed over basis functions in the order that
// mp2drv writes, because the test compares element by element without reordering.
struct DensityReference {
  bool frozenCore;
  std::vector<double> packed;
};

const DensityReference kPsi4Densities[] = {
#include "psi4_mp2_densities.inc"
};

// The SCF is converged to 1e-10, tighter than the 1e-9 allowed per element, because errors in the
// orbitals carry over into the density.
TEST(IncoreMp2Density, ClosedShellCorrectionAgreesWithANumpyVersionOnPsi4Integrals) {
  const TestMolecule m = molecule("water");
  const Basis b = scf_test::basisFor(m, "3-21G");
  scf_test::Options o(1, 1e-10);
  const ScfRun scf = scf_test::run(m, b, 0, 1, o);
  ASSERT_EQ(scf.status, 0);
  const Store s = storeOf(m, b.get());
  for (const DensityReference& ref : kPsi4Densities) {
    SCOPED_TRACE(ref.frozenCore ? "FC" : "FU");
    const Incore r = incore(s, scf, false, ref.frozenCore ? 1 : 0, 5, 0, true, -1, 0, 2);
    // Stops before the loop if the reference has another length, which would otherwise read past
    // its end.
    ASSERT_EQ(static_cast<std::int64_t>(ref.packed.size()), s.o);
    for (std::int64_t k = 0; k < s.o; ++k) EXPECT_NEAR(r.first[k], ref.packed[k], 1e-9) << k;
  }
}

// Alpha and beta are held apart, so an error that moves density from one spin to the other shows
// even if their sum is right.
struct SpinDensityReference {
  bool frozenCore;
  std::vector<double> alpha, beta;
};

const SpinDensityReference kPsi4SpinDensities[] = {
#include "psi4_mp2_densities_uhf.inc"
};

TEST(IncoreMp2Density, OpenShellCorrectionsAgreeWithANumpyVersionOnPsi4Integrals) {
  const TestMolecule m = molecule("amidogen");
  const Basis b = scf_test::basisFor(m, "3-21G");
  scf_test::Options o(2, 1e-10);
  const ScfRun scf = scf_test::run(m, b, 0, 2, o);
  ASSERT_EQ(scf.status, 0);
  const Store s = storeOf(m, b.get());
  for (const SpinDensityReference& ref : kPsi4SpinDensities) {
    SCOPED_TRACE(ref.frozenCore ? "FC" : "FU");
    // Nine electrons in a doublet give 5 alpha and 4 beta; mode 2 then fills both arrays.
    const Incore r = incore(s, scf, true, ref.frozenCore ? 1 : 0, 5, 4, true, -1, 0, 2);
    ASSERT_EQ(static_cast<std::int64_t>(ref.alpha.size()), s.o);
    for (std::int64_t k = 0; k < s.o; ++k) {
      EXPECT_NEAR(r.first[k], ref.alpha[k], 1e-9) << k;
      EXPECT_NEAR(r.second[k], ref.beta[k], 1e-9) << k;
    }
  }
}

// MP2DEN with too little work for the store and the passes: mp2drv's line, the shortage line and
// status -1, no density written; enough work gives the direct energy.
TEST(IncoreMp2Density, DensityStepWithTooLittleWorkFailsAndWritesNothing) {
  const TestMolecule m = molecule("water");
  const Basis b = scf_test::basisFor(m, "6-31G*");
  const Mp2Run run = runMp2({"water", "6-31G*", 0, 1, true});
  std::vector<double> grad(9);
  // The beta pointers are null, as this is a closed shell. The casts are needed because run is
  // const while ScfResult holds mutable pointers.
  const ScfResult result{run.scf.energy, const_cast<double*>(run.scf.ealpha.data()),
                         const_cast<double*>(run.scf.calpha.data()), nullptr, nullptr, grad.data(), 0, {}};
  const MoleculeView mol{3, m.z.data(), m.xyz.data()};
  Mp2Request req;
  req.level = 2;
  // Water has 19 functions in this basis, which makes 190 packed elements for each density.
  const std::int64_t o = 19 * 20 / 2;
  // The same request runs with two work sizes, one on each side of the requirement; the branch
  // below selects the expected outcome.
  for (std::int64_t words : {std::int64_t{60000}, std::int64_t{2000000}}) {
    SCOPED_TRACE(words);
    std::vector<double> work(words), first(o, 7.0), second(o, 7.0);
    Mp2Outcome out;
    const scf_test::Printed p = scf_test::printedBy(
        [&] { out = mp2DensityStage(req, mol, b.get(), 0, 1, 0, result, work.data(), words, first.data(), second.data()); });
    if (words < 100000) {
      EXPECT_EQ(out.status, kIncoreMp2Shortage);
      EXPECT_EQ(out.correlation, 0.0);
      EXPECT_EQ(first, std::vector<double>(o, 7.0));
      ASSERT_GE(p.lines.size(), 6u);
      // rfind with position 0 tests for a prefix, so the number of missing words is left open.
      EXPECT_EQ(p.lines[1].rfind("  MP2 calculation requires ", 0), 0u);
      EXPECT_EQ(p.lines[4], "  ***ERROR*** Not enough memory to carry out MP2 request");
    } else {
      EXPECT_EQ(out.status, 0);
      EXPECT_NEAR(out.correlation, run.mp2.correlation, 1e-9);
      EXPECT_NE(first, std::vector<double>(o, 7.0));
      // Success on a closed shell still leaves the second array alone; only the first receives the
      // correction.
      EXPECT_EQ(second, std::vector<double>(o, 7.0));
    }
  }
}

}  // namespace
