// The driver in process: radii, refused shells, the settings it changes (its outcome), the
// small-memory fit, and symmetry averaging kept to the passes whose centres are the atoms.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "esp_scf_support.h"
#include "qv/esp/chelp.h"
#include "qv/io/prop_dict.h"
#include "qv/testing/job_capture.h"

using qv::esp::chelpChargesOffset;
using qv::esp::ChelpJob;
using qv::esp::ChelpOutcome;
using qv::esp::ChelpSettings;
using qv::esp::setChelpBlockLimit;
using qv::io::findProp;
using qv::io::globalProperties;
using qv::io::PropEntry;

using namespace qv;
using qv::chem::BasisSet;
using qv::chem::ShellRecord;
using qv::chem::kShellF;
using qv::farray::F1;

namespace {

// Shells, resolution 1, the SVD fit of the density's potential; the centres are the atoms.
struct Options : ChelpSettings {
  // Switches off the extra-centre pass and the qsar setting, so a test that wants either one sets
  // it itself. The other settings keep the defaults of ChelpSettings.
  Options() {
    extraCentres = 0;
    qsar = 0;
  }
};

// What one driver call leaves behind. The charges come from the global property dictionary and are
// empty when none were stored there.
struct DriverRun {
  ChelpOutcome outcome;
  std::int32_t status = 0;
  std::vector<std::string> lines;
  std::vector<double> charges;
  std::vector<double> radii;
};

// Water with symmetry images (identity and the mirror that swaps the hydrogens).
DriverRun chelpOf(const esp_test::Wavefunction& w, const Options& o, std::vector<std::int32_t> z = {},
                  std::int32_t symFlag = 0) {
  const BasisSet& b = w.b();
  const auto natoms = static_cast<std::int32_t>(w.mol.atoms.z.size());
  if (z.empty()) z = w.mol.atoms.z;
  // One column of 48 places per atom, one place per operation, holding the image atom counted from
  // 1.
  std::vector<std::int32_t> equiv(48 * natoms, 0);
  for (std::int32_t j = 0; j < natoms; ++j) {
    equiv[48 * j] = j + 1;
    // Second operation: oxygen stays in place, and atoms 2 and 3 change places.
    equiv[1 + 48 * j] = j == 0 ? 1 : j == 1 ? 3 : 2;
  }
  std::vector<std::int32_t> bonds(natoms * natoms, 0);
  // Entries 1, 2, 3 and 6 of the 3 by 3 matrix are the two O-H bonds in both directions. This fits
  // a three-atom molecule with the oxygen first.
  bonds[1] = bonds[2] = bonds[3] = bonds[6] = 1;
  DriverRun r;
  r.radii.assign(natoms, 0.0);
  // Room for centres, not atoms, since an extra-centre pass uses more of them. The same number
  // must go into the offset and the tail of work.
  const std::int32_t ncap = 64;
  std::vector<double> work(static_cast<std::size_t>(chelpChargesOffset(b.nshell, b.nbf, ncap) + ncap + 1));
  // Two operations: the identity and the swap of the hydrogens.
  const qv::chem::MoleculeSymmetry group{"CS ", 2, 2, equiv.data(), nullptr};
  ChelpJob job;
  // The nuclei stay the molecule's when the test gives other atomic numbers.
  job.molecule = {natoms, z.data(), w.mol.atoms.coords.data(), w.mol.atoms.z.data(), &group};
  job.countPrint = 3;
  job.nbf = b.nbf;
  job.nshell = b.nshell;
  job.shells = b.shells.data();
  job.exps = b.exponents.data();
  job.coefs = b.coefficients.data();
  job.symFlag = symFlag;
  job.density = w.total.data();
  job.radii = r.radii.data();
  job.work = work.data();
  job.workSize = static_cast<std::int32_t>(work.size());
  job.bonds = bonds.data();
  // Eight characters per atom, padded with blanks.
  job.labels = "O1      H2      H3      ";
  // The dictionary is global, so a leftover from an earlier run would otherwise pass for a result
  // of this one.
  deletePropDict(&globalProperties.entries);
  // Has to exist before the driver runs, or its lines would not be collected.
  qvtest::CapturedOutput capture;
  try {
    r.outcome = qvchelp(job, o);
    r.status = r.outcome.status;
  } catch (const qvtest::Stopped& e) {
    // A stop fails the test but doesn't end it; the status stays 0 and the lines printed so far
    // are still returned.
    ADD_FAILURE() << "stopped: " << e.status << " " << e.reason;
  }
  r.lines = capture.lines();
  if (const PropEntry* e = findProp("ESPCHARGES", nullptr)) r.charges = e->values;
  return r;
}

bool has(const DriverRun& r, const std::string& text) {
  for (const auto& l : r.lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

const esp_test::Wavefunction& water() {
  // Converged once, on first use, and shared as const by the tests. A test that edits the basis
  // must build its own.
  static const esp_test::Wavefunction w = esp_test::converged("water", "STO-3G");
  return w;
}

}  // namespace

TEST(ChelpDriver, RadiiComeFromTheTableAndAMissingOneStops) {
  Options o;
  o.print = 1;
  DriverRun r = chelpOf(water(), o);
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(has(r, "  Resolution:   1  points per atomic unit"));
  EXPECT_TRUE(has(r, "  Using "));
  EXPECT_TRUE(has(r, "    from a total possible of "));
  // Radon gets the table's own last entry; francium has none.
  Options radon;
  r = chelpOf(water(), radon, {86, 1, 1});
  EXPECT_EQ(r.status, 0);
  // The expected radius is 2.3 angstrom in bohr, about 4.346.
  EXPECT_DOUBLE_EQ(r.radii[0], 2.3 * 1.889726878);
  Options francium;
  r = chelpOf(water(), francium, {87, 1, 1});
  EXPECT_EQ(r.status, -1);
  EXPECT_TRUE(has(r, "  Error, no VdW radius available for atomic number 87 in QVCHELP"));
  // A failed run must store no charges. The check is meaningful because chelpOf cleared the
  // dictionary first.
  EXPECT_EQ(findProp("ESPCHARGES", nullptr), nullptr);
  Options coarse;
  coarse.print = 1;
  // A negative resolution is a fraction: -2 is reported as 1 / 2 point per atomic unit.
  coarse.resolution = -2;
  r = chelpOf(water(), coarse);
  EXPECT_TRUE(has(r, "  Resolution: 1 / 2  points per atomic unit"));
}

TEST(ChelpDriver, TheExtraCentrePassResetsItsModeAndStoresItsCentres) {
  Options o;
  o.extraCentres = 5;
  const DriverRun r = chelpOf(water(), o);
  ASSERT_EQ(r.status, 0);
  // The request for 5 is reset in the outcome, while the property entries below show that the pass
  // did run.
  EXPECT_EQ(r.outcome.extraCentres, 0);
  ASSERT_NE(findProp("Q1_POINTS", nullptr), nullptr);
  EXPECT_EQ(findProp("Q1_POINTS", nullptr)->value, 6);
  EXPECT_EQ(findProp("Q1_ATOMIC_MM", nullptr)->columns, 10);
  // The stored charges belong to the three atoms, not to the extra centres, and sum to zero for
  // neutral water.
  ASSERT_EQ(r.charges.size(), 3u);
  EXPECT_NEAR(r.charges[0] + r.charges[1] + r.charges[2], 0.0, 1e-12);
}

TEST(ChelpDriver, WithoutMemoryForTheDesignMatrixTheSmallFitRuns) {
  Options big;
  // Asks for the small fit directly. The second run keeps the default mode and has to arrive at
  // the same charges through the fallback.
  big.fitMode = 1;
  const DriverRun reference = chelpOf(water(), big);
  Options o;
  // This limit outlives the call, so it is set only after the reference run and put back to 0
  // before any check can fail.
  setChelpBlockLimit(1000);
  const DriverRun r = chelpOf(water(), o);
  setChelpBlockLimit(0);
  EXPECT_TRUE(has(r, "Not enough memory for SVD-fast method"));
  EXPECT_TRUE(has(r, "..attempting small(er) memory method."));
  EXPECT_EQ(r.outcome.fitMode, 1);
  ASSERT_EQ(r.charges.size(), 3u);
  for (int k = 0; k < 3; ++k) EXPECT_DOUBLE_EQ(r.charges[k], reference.charges[k]) << k;
}

TEST(ChelpDriver, SymmetryAveragingOnlyWhereTheCentresAreTheAtoms) {
  // Mode 0 with the symmetry flag, after an extra-centre pass of fourteen centres: the table of
  // images is read for the atom pass only.
  Options o;
  o.fitMode = 0;
  o.extraCentres = 3;
  const DriverRun r = chelpOf(water(), o, {}, 1);
  ASSERT_EQ(r.status, 0);
  ASSERT_EQ(r.charges.size(), 3u);
  // Exact equality is intended: averaging gives both hydrogens the same value, where a plain fit
  // would agree only to rounding.
  EXPECT_EQ(r.charges[1], r.charges[2]);
}

TEST(ChelpDriver, FShellsAreRefused) {
  for (int level : {1, 2}) {
    // A fresh wavefunction for each level, because the test changes its shells.
    esp_test::Wavefunction w = esp_test::converged("water", "STO-3G");
    std::vector<ShellRecord> shells(w.b().shells.data(), w.b().shells.data() + w.b().nshell);
    // Only the type of the last shell changes, which is enough to trigger the refusal.
    shells.back().type = kShellF;
    w.basis.buf->get().shells = F1<ShellRecord>(shells.data(), static_cast<std::int64_t>(shells.size()));
    Options o;
    o.print = level;
    const DriverRun r = chelpOf(w, o);
    // The print level decides how the refusal is reported: status 0 at level 1 and -2 at level 2.
    // The message appears at both.
    EXPECT_EQ(r.status, level > 1 ? -2 : 0);
    EXPECT_TRUE(has(r, "Electrostatic charges not implemented for F orbitals"));
    // The refusal still stores CHELP_INFO, but no CHELP entry.
    EXPECT_NE(findProp("CHELP_INFO", nullptr), nullptr);
    EXPECT_EQ(findProp("CHELP", nullptr), nullptr);
  }
}

TEST(ChelpDriver, PolarizationIsReportedAsNotImplemented) {
  Options o;
  o.polarisation = 1;
  const DriverRun r = chelpOf(water(), o);
  ASSERT_EQ(r.status, 0);
  std::size_t n = 0;
  // Compares whole lines, leading blank included, so a changed wording or indent fails the count.
  for (const auto& l : r.lines) n += l == " UNIMPLEMENTED: polarization function not implemented" ? 1 : 0;
  // One run prints the notice twice, and the setting comes back unchanged in the outcome.
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(r.outcome.polarisation, 1);
}
