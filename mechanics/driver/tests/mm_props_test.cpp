// The property records of a run: per-atom rows skip ligand points, solvation names, gradient
// statistics, dipole, CPU-time slots, no LogP placeholder, the export decks and the checks.
#include "qv/mmdriver/mm_props.h"

#include "mm_output.h"
#include "quadratic_services.h"
#include "qv/clogp/clogp.h"
#include "qv/common/backend_run.h"
#include "qv/io/prop_dict.h"
#include "qv/mm/mm_molecule.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

using qv::io::PropDict;
using qv::io::PropEntry;

using namespace qv;
using qv::clogp::kNoCLogPModule;
using qv::mmdriver::doProps;
using qv::mm::createMmMolecule;
using qv::mm::MmCalcData;
using qv::mm::MmMoleculePtr;
using qv::mm::setMmAtom;
using qv::mm::setMmBond;
using qv::mm::setMmKeys;
using qv::mm::setMMpropDict;

namespace {

// Water and one ligand point at the end.
struct WaterRun {
  MmMoleculePtr mol;
  // The molecule is given this member's address in the constructor, so a WaterRun must stay where
  // it was built. It is null until a record is written.
  PropDict dict;
  WaterRun(const char* keys = "DO_PROPARC") {
    std::int32_t status = 0;
    mol.reset(createMmMolecule(4, 0, "", &status));
    setMmKeys(mol.get(), keys);  // after the creation lines, which set the post-run model
    const double xyz[4][3] = {{0, 0, 0}, {0.96, 0, 0}, {-0.24, 0.93, 0}, {0.2, 0.3, 0}};
    const int z[4] = {8, 1, 1, 0};
    for (int i = 0; i < 4; ++i) setMmAtom(mol.get(), i + 1, z[i], nullptr, nullptr, xyz[i], 0);
    setMmBond(mol.get(), 1, 2, 1);
    setMmBond(mol.get(), 1, 3, 1);
    setMMpropDict(mol.get(), &dict);
    // No calculation runs here: the constructor fills the data by hand as a run would leave it, so
    // every expected number below can be worked out from these lines.
    auto d = std::make_unique<MmCalcData>();
    d->mol = mol.get();
    d->nAtoms = 4;
    // Points into the molecule's own vector, so a later change to mol->elements is seen here too,
    // as long as that vector is not resized. NoRealAtomsGiveZeros relies on this.
    d->elements = mol->elements.data();
    d->runFlags = mol->runFlags;
    d->modelFlags = mol->modelFlags;
    // Each term gets a distinct value, so a record read from the wrong slot shows up: row 6 of
    // MM_ENERGY is energy[5], 5.5.
    for (int i = 0; i < 20; ++i) d->energy[i] = i + 0.5;
    // Set after the loop, which would otherwise leave 18.5 here. The solvation tests tell the two
    // sources apart by value: -7 from slot 18, -9 from slot 31.
    d->energy[18] = -7.0;
    d->energy[31] = -9.0;
    // Three values per atom: (0, 0, 1), (3, -4, 0) and (0, 0, -2) have norms 1, 5 and 2. The
    // ligand point's 100s would swamp every statistic if its row were counted.
    d->savedGradient = {0, 0, 1, 3, -4, 0, 0, 0, -2, 100, 100, 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    d->partialCharges = {-0.8, 0.4, 0.4, 0.0};
    d->atomTypes = {6, 31, 31, 0};
    d->nEnergyEvals = 5;
    d->nGradEvals = 4;
    mol->calcData = std::move(d);
  }
  MmCalcData* data() { return mol->calcData.get(); }
  void props(const std::int32_t* fp = nullptr, const qv::common::BackendRun& run = qv::common::BackendRun{}) {
    // The calculation data holds its own copies of the flags, so they are taken again here to let
    // changes made to the molecule after construction reach doProps.
    data()->runFlags = mol->runFlags;
    data()->modelFlags = mol->modelFlags;
    mmtest::QuadraticServices field;  // no per-type data
    doProps(run, field, data(), mol->coords.data(), fp);
  }
  // Gives null for an absent record, which the tests use as a truth value.
  const PropEntry* get(const char* name) const { return findProp(name, dict.get()); }
  // Rows and columns count from 1, unlike the zero-based arrays filled above.
  double value(const char* name, int row = 1) const { return propDGetDouble(name, row, 1, 1, dict.get()); }
};

TEST(MmProps, NothingWithoutPropertyRequest) {
  WaterRun r("");
  r.props();
  EXPECT_FALSE(r.dict);
}

TEST(MmProps, RecordsOfARun) {
  WaterRun r;
  // One value per atom, ligand point included: the fingerprint record keeps all 4 entries while
  // the per-atom tables have 3 rows.
  const std::int32_t fp[4] = {6, 1, 1, 0};
  r.props(fp);
  ASSERT_TRUE(r.get("MM_ENERGY"));
  EXPECT_EQ(r.get("MM_ENERGY")->count, 20);
  EXPECT_DOUBLE_EQ(r.value("MM_ENERGY", 6), 5.5);
  const PropEntry* g = r.get("GRADIENT");
  ASSERT_TRUE(g);
  EXPECT_EQ(g->count, 3);  // the ligand point has no row
  EXPECT_EQ(g->columns, 3);
  // |g| over the real atoms: 1, 5, 2.
  EXPECT_DOUBLE_EQ(r.value("GNORM"), std::sqrt(30.0));
  // The largest atomic gradient norm, that of atom 2: sqrt(9 + 16) = 5.
  EXPECT_DOUBLE_EQ(r.value("GRAD_INFO", 2), 5.0);
  // Root mean square over the three real atoms: sqrt((1 + 25 + 4) / 3) = sqrt(10). Dividing by all
  // four atoms would give sqrt(7.5).
  EXPECT_DOUBLE_EQ(r.value("GRAD_INFO", 3), std::sqrt(10.0));
  // A single component, the y value of atom 2, with its sign kept.
  EXPECT_DOUBLE_EQ(r.value("GRAD_INFO", 4), -4.0);
  EXPECT_DOUBLE_EQ(r.value("GRAD_INFO", 6), 2.0);
  EXPECT_DOUBLE_EQ(r.value("GRAD_INFO", 7), 5.0);
  EXPECT_EQ(r.get("MM_ATOM_TYPES")->count, 3);
  EXPECT_EQ(r.get("MMFF94_CLASS")->text, "BASE");
  EXPECT_EQ(r.get("MM_CHARGE")->count, 3);
  // Dipole about the origin over all atoms, Debye.
  const double dx = 4.80256555632 * (0.4 * 0.96 + 0.4 * -0.24), dy = 4.80256555632 * 0.4 * 0.93;
  // The oxygen sits at the origin and the ligand point has no charge, so just the hydrogens count:
  // x is 4.80256555632 * 0.288, about 1.383, y is 4.80256555632 * 0.372, about 1.787, and the
  // magnitude is about 2.259.
  EXPECT_NEAR(r.value("DIPOLE_VEC", 1), dx, 1e-12);
  EXPECT_NEAR(r.value("DIPOLE_MAG"), std::hypot(dx, dy), 1e-12);
  EXPECT_EQ(r.get("MM_CHIRAL_FINGERPRINT")->count, 4);
  EXPECT_TRUE(r.get("MECH_CPUTIME_1"));
  EXPECT_FALSE(r.get("MECH_CPUTIME_2"));
  // The creation line's post-run model SM5.0R names the solvation record.
  EXPECT_DOUBLE_EQ(r.value("SOLV_SM50R"), -9.0);
  // A second pass over the same dictionary adds the next CPU-time slot instead of overwriting the
  // first.
  r.props();
  EXPECT_TRUE(r.get("MECH_CPUTIME_2"));
}

TEST(MmProps, SolvationRecordByModel) {
  // The run's own solvent model takes precedence over the post-run one: the first row is named
  // SOLV_SM50R although POSTSOLVENT asks for the cheap variant. Explicit water gets no named
  // record, but its value still goes into the general ones.
  const struct {
    const char* keys;
    const char* named;
    double value;
  } cases[] = {
      {"DO_PROPARC SOLVENT=SM50R POSTSOLVENT=SM50RCHEAP", "SOLV_SM50R", -9.0},
      {"DO_PROPARC SOLVENT=SASA_FG", "SOLV_FG", -7.0},
      {"DO_PROPARC POSTSOLVENT=SM50RCHEAP", "SOLV_SM50Rc", -9.0},
      {"DO_PROPARC SOLVENT=EXPLICIT_WATER", nullptr, -7.0},
  };
  for (const auto& c : cases) {
    WaterRun r(c.keys);
    r.props();
    if (c.named) {
      EXPECT_DOUBLE_EQ(r.value(c.named), c.value) << c.keys;
    }
    // The two general records carry the same number whichever model produced it, so they are
    // checked for every row.
    EXPECT_DOUBLE_EQ(r.value("MM_SOLVATION"), c.value) << c.keys;
    EXPECT_DOUBLE_EQ(r.value("SOLV_CORRECTION"), c.value) << c.keys;
    if (!c.named) {
      EXPECT_FALSE(r.get("SOLV_SM50R") || r.get("SOLV_FG") || r.get("SOLV_SM50Rc"));
    }
  }
}

TEST(MmProps, OnlyPropInKeepsTheNormButNotTheTable) {
  // Without DO_PROPARC this keyword is still enough to make doProps write records, unlike the
  // empty deck in the first test.
  WaterRun r("ONLYPROPIN");
  r.props();
  EXPECT_FALSE(r.get("GRADIENT"));
  EXPECT_FALSE(r.get("GRAD_INFO"));
  EXPECT_TRUE(r.get("GNORM"));
}

TEST(MmProps, NoRealAtomsGiveZeros) {
  WaterRun r;
  // Turns every atom into a ligand point after the data was built; the shared elements pointer
  // lets doProps see it.
  for (int i = 0; i < 4; ++i) r.mol->elements[i] = 0;
  r.props();
  for (int row = 1; row <= 6; ++row) EXPECT_EQ(r.value("GRAD_INFO", row), 0.0) << row;
  // Row 3 is a mean over the real atoms, and with none of them a plain division would be 0 / 0.
  EXPECT_FALSE(std::isnan(r.value("GRAD_INFO", 3)));
}

TEST(MmProps, LogPRequestWritesNoPlaceholder) {
  WaterRun r("DO_PROPARC TEST_CLOGP");
  r.props();
  EXPECT_FALSE(r.get("LOGP_MMFF94"));
  EXPECT_FALSE(r.get("LOGP_MMFF94_PRED"));
}

TEST(MmProps, LogPRequestsSayThatNoModuleIsAvailable) {
  // Every keyword that asks for cLogP reaches the module's interface, which says it is missing;
  // a run that does not ask stays silent about it.
  const struct {
    // LOGP counts as a request with the value MMFF94 but not with OTHER, so the value matters and
    // not just the keyword.
    const char* keys;
    bool asked;
  } cases[] = {{"DO_PROPARC TEST_CLOGP", true},
               {"DO_PROPARC LOGP=MMFF94", true},
               {"DO_PROPARC MMFF94_LOGP", true},
               {"DO_PROPARC MMFF94_LOGD=2.5", true},
               {"DO_PROPARC", false},
               {"DO_PROPARC LOGP=OTHER", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keys);
    WaterRun r(c.keys);
    mmtest::CaptureOutput out;
    r.props();
    // Compares presence with the expected flag, so a missing message and an unwanted one both
    // fail.
    EXPECT_EQ(out.text().find(kNoCLogPModule) != std::string::npos, c.asked) << out.text();
    EXPECT_FALSE(r.get("LOGP_MMFF94"));
    EXPECT_FALSE(r.get("LOGP_MMFF94_EXT"));
    EXPECT_FALSE(r.get("LOGP_MMFF94_PRED"));
  }
}

TEST(MmProps, RegressionChecksCompareEnergyAndGeometry) {
  WaterRun r("DO_PROPARC PRINTLEV=2");
  r.mol->verbosity = 2;
  r.mol->currentEnergy = -1.25;
  const double e = -1.25;
  // The reference values go into the same dictionary that doProps writes to, and must be there
  // before props() is called.
  addToPropArc(&r.dict, "TEST_MM_ENERGY", 1, 1, 1, &e, nullptr);
  // Rows by columns: distance 1-2, angle 2-1-3, a four-atom row (no output), end.
  const double geom[4][5] = {{1, 2, 0, 0, 0.96}, {2, 1, 3, 0, 104.0}, {1, 2, 3, 4, 0}, {0, 0, 0, 0, 0}};
  addToPropArc(&r.dict, "TEST_MM_GEOM", 4, 5, 4, &geom[0][0], nullptr);
  mmtest::CaptureOutput out;
  r.props();
  EXPECT_NE(out.text().find("  # TESTING ENERGY  :  PASSED "), std::string::npos) << out.text();
  EXPECT_NE(out.text().find("  # TESTING DISTANCE:  PASSED O1   H2"), std::string::npos) << out.text();
  EXPECT_NE(out.text().find("  # TESTING ANGLE   :  FAILED H2   O1   H3"), std::string::npos) << out.text();
  // Searches past the angle line for another check, which shows that the four-atom row printed
  // nothing.
  EXPECT_EQ(out.text().find("TESTING", out.text().find("TESTING ANGLE") + 1), std::string::npos);
}

TEST(MmProps, ExportDecksGoToTheJobDirectoryWithoutFollowingLinks) {
  // The process id keeps test processes running at the same time apart; the remove_all below
  // clears what an earlier process with the same id may have left.
  const auto dir = std::filesystem::temp_directory_path() / ("qv_mm_props_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const auto outside = dir / "outside";
  std::ofstream(outside) << "keep\n";
  std::filesystem::create_symlink(outside, dir / "types");
  qv::common::BackendRun job;
  // The path is a fixed-size array, so the write is bounded by its size and always ends in a null;
  // a longer directory name would be cut short.
  std::snprintf(job.paths.jobDirectory, sizeof job.paths.jobDirectory, "%s", dir.c_str());
  WaterRun r("DO_PROPARC DUMP_XTRA");
  r.props(nullptr, job);
  // The link made "types" fail to open, so the export stopped; the link's target is untouched.
  std::stringstream kept;
  kept << std::ifstream(outside).rdbuf();
  EXPECT_EQ(kept.str(), "keep\n");
  // Removes the link itself and not the file it points to, so the next call can create "types" as
  // an ordinary file.
  std::filesystem::remove(dir / "types");
  r.props(nullptr, job);
  std::stringstream all;
  all << std::ifstream(dir / "input.all").rdbuf();
  EXPECT_NE(all.str().find("MMFF94 SOPT LONGVDW printcoords nosymtry\nAll Atoms\n0 1\n"), std::string::npos);
  // The atom with the higher number comes first, then its partner and the bond order: the bond set
  // as 1, 2, 1 is written as 2 1 1.
  EXPECT_NE(all.str().find("ENDCART\nBONDS\n    2    1    1\n    3    1    1\nENDBONDS\n"), std::string::npos)
      << all.str();
  std::stringstream noH;
  noH << std::ifstream(dir / "input.noH").rdbuf();
  // Both bonds of water end in a hydrogen, so the deck without hydrogens has an empty bond block,
  // with its opening and closing lines still written.
  EXPECT_NE(noH.str().find("ENDCART\nBONDS\nENDBONDS\n"), std::string::npos) << noH.str();
  std::filesystem::remove_all(dir);
}

}  // namespace
