// qv_abinitio with stored integrals (INCORE, HYBRIDSCF): each deck gives the energy of the same
// deck run DIRECT and psi4's, closed and open shells, with and without symmetry; the lines the
// variants print; and how they fail (a store beyond the job memory, too few cycles).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "qv/e2e/e2e.h"

namespace {

namespace fs = std::filesystem;
using namespace qv::e2e;

struct ScfTableCase {
  const char* molecule;
  const char* basis;
  int charge, mult;
  double published, own, s2;
};
// psi4 1.3.2, our basis exported, scf_type pk (tests/reference/scf/psi4_scf_energies.py).
const ScfTableCase kScfTable[] = {
#include "../../../backend/abinitio/scf/engine/tests/psi4_scf_energies.inc"
};

struct PointGroupCase {
  const char* molecule;
  const char* group;
  const char* basis;
  int charge, multiplicity;
  double psi4;
  const char* atoms;
};
// psi4 1.3.2, our basis, pk (tests/reference/e2e/psi4_point_group_energies.py).
const PointGroupCase kPointGroupTable[] = {
#include "point_group_energies.inc"
};

// The ground state (2B1) of amidogen in 3-21G: psi4 1.3.2, our basis, pk, SAD guess
// (tests/reference/e2e/psi4_amidogen_ground_state.py); the core guess of the SCF tests' table
// lands psi4 on an excited state, which the symmetry-adapted job does not.
constexpr double kAmidogenGroundState = -55.2440384074;

double psi4Energy(const std::string& molecule, const std::string& basis) {
  if (molecule == "amidogen" && basis == "3-21G") return kAmidogenGroundState;
  for (const ScfTableCase& c : kScfTable)
    if (molecule == c.molecule && basis == c.basis) return c.own;
  for (const PointGroupCase& c : kPointGroupTable)
    if (molecule == c.molecule && basis == c.basis && c.multiplicity == 1) return c.psi4;
  ADD_FAILURE() << "no psi4 energy of " << molecule << " " << basis;
  return 0.0;
}

struct Outcome {
  RunResult result;
  std::vector<std::string> output, retCode, archive;
  double energy = 0.0;
  bool hasEnergy = false;
};

// Runs the fixture, with its SCF keyword replaced when given.
Outcome runDeck(const std::string& name, const std::string& keyword = "", const std::string& replacement = "") {
  JobDir dir = makeJobDir(fs::path("tests/e2e/abinitio") / (name + ".qmol_Fld"));
  if (!keyword.empty()) {
    std::string deck = readFile(dir.path / "input");
    const std::size_t at = deck.find(keyword);
    EXPECT_NE(at, std::string::npos) << name;
    if (at != std::string::npos) deck.replace(at, keyword.size(), replacement);
    writeFile(dir.path / "input", deck);
  }
  RunOptions options;
  options.args = {(dir.path / "input").string()};
  options.env = isolatedHome(dir.root.path());
  // A guard against a hang only: the sanitizer build takes a minute or more per drug-sized run.
  options.timeout = std::chrono::seconds(600);
  Outcome out;
  out.result = run(backendPath("qv_abinitio"), options);
  if (fs::exists(dir.path / "output")) out.output = linesOf(readFile(dir.path / "output"));
  if (fs::exists(dir.path / "ret_code")) out.retCode = linesOf(readFile(dir.path / "ret_code"));
  if (fs::exists(dir.path / "archive")) out.archive = linesOf(readFile(dir.path / "archive"));
  for (const std::string& l : out.output)
    if (l.rfind("  E(HF)  = ", 0) == 0) out.hasEnergy = std::sscanf(l.c_str(), "  E(HF)  = %lf", &out.energy) == 1;
  return out;
}

struct EnergyCase {
  const char* fixture;
  const char* keyword;  // INCORE or HYBRIDSCF
  const char* molecule;
  const char* basis;
  const char* model;  // the "Memory model:" name
  double direct, psi4;  // tolerances against the direct run and psi4
};

// How close the runs come. The energies are printed with nine decimals. The stored integrals are
// those of the kernels, which carry each integral to about 1e-12: over benzene that leaves 4e-8
// against psi4. The direct run drops quartets below its density screening in every cycle, which
// costs it another 1e-8 (ethylene) to 8e-8 (benzene); the hybrid run ends with direct cycles and
// so gives the direct energy.
const EnergyCase kEnergyCases[] = {
    {"water_incore", "INCORE", "water", "6-31G*", "incore", 2e-9, 1e-8},
    {"water_hybrid", "HYBRIDSCF", "water", "6-31G*", "hybrid", 2e-9, 1e-8},
    {"water_pure_incore", "INCORE", "water", "6-311G**", "incore", 2e-9, 1e-8},
    {"ethylene_incore", "INCORE", "ethylene", "6-31G*", "incore", 1.5e-8, 1e-8},
    {"ethylene_hybrid", "HYBRIDSCF", "ethylene", "6-31G*", "hybrid", 2e-9, 1.5e-8},
    {"ethylene_plane_incore", "INCORE", "ethylene", "6-31G*", "incore", 1.5e-8, 1e-8},
    {"benzene_incore", "INCORE", "benzene", "3-21G", "incore", 1.2e-7, 5e-8},
    {"benzene_nosym_incore", "INCORE", "benzene", "3-21G", "incore", 1.2e-7, 5e-8},
    {"hydroxyl_incore", "INCORE", "hydroxyl", "6-31G*", "incore", 2e-9, 1e-8},
    {"amidogen_incore", "INCORE", "amidogen", "3-21G", "incore", 2e-9, 1e-8},
    {"methylene_incore", "INCORE", "methylene", "6-31G**", "incore", 2e-9, 1e-8},
};

void PrintTo(const EnergyCase& c, std::ostream* os) { *os << c.fixture; }

class StoredIntegralEnergy : public ::testing::TestWithParam<EnergyCase> {};

TEST_P(StoredIntegralEnergy, GivesTheDirectAndPsi4Energies) {
  const EnergyCase& c = GetParam();
  const Outcome stored = runDeck(c.fixture);
  const Outcome direct = runDeck(c.fixture, c.keyword, "DIRECT");
  for (const Outcome* o : {&stored, &direct}) {
    ASSERT_TRUE(o->result.exited) << "signal " << o->result.termSignal;
    ASSERT_EQ(o->result.exitStatus, 0);
    ASSERT_TRUE(o->hasEnergy);
  }
  EXPECT_TRUE(hasLineStarting(stored.output, std::string("  Memory model: ") + c.model + " "));
  EXPECT_TRUE(hasLineStarting(direct.output, "  Memory model: direct "));
  EXPECT_NEAR(stored.energy, direct.energy, c.direct);
  EXPECT_NEAR(stored.energy, psi4Energy(c.molecule, c.basis), c.psi4);
}

std::string caseName(const ::testing::TestParamInfo<EnergyCase>& info) { return info.param.fixture; }

INSTANTIATE_TEST_SUITE_P(Decks, StoredIntegralEnergy, ::testing::ValuesIn(kEnergyCases), caseName);

// A drug-sized molecule (sulfanilamide, 6-31G*, 171 functions) in-core and hybrid: the loop's
// arrays outgrew the job's fixed work budget, and both stopped with "Insufficient scratch space"
// while the job memory had gigabytes free.
TEST(StoredIntegralJob, ADrugSizedMoleculeGivesTheDirectEnergy) {
  const Outcome direct = runDeck("sulfanilamide_incore", "INCORE", "DIRECT");
  ASSERT_EQ(direct.result.exitStatus, 0);
  ASSERT_TRUE(direct.hasEnergy);
  for (const char* variant : {"INCORE", "HYBRIDSCF"}) {
    SCOPED_TRACE(variant);
    const Outcome stored = runDeck("sulfanilamide_incore", "INCORE", variant);
    ASSERT_EQ(stored.result.exitStatus, 0) << (stored.retCode.empty() ? "" : stored.retCode.back());
    ASSERT_TRUE(stored.hasEnergy);
    EXPECT_NEAR(stored.energy, direct.energy, 2e-7);
  }
}

// The lines of each variant: the in-core cycle table and the integral time; the hybrid's two
// stages and its timing rows; an open shell asked for the hybrid runs direct and says so.
TEST(StoredIntegralJob, VariantsPrintTheirTablesAndTimes) {
  const Outcome incore = runDeck("water_incore");
  EXPECT_TRUE(hasLine(incore.output, "  Iter   Elec. Energy (a.u.)    Del E       RMS P     DIIS Acurcy"));
  EXPECT_TRUE(hasLine(incore.output, "  ----   -------------------   -------   ----------   -----------"));
  EXPECT_TRUE(hasLineStarting(incore.output, "  SCF converged to "));
  EXPECT_TRUE(hasLineStarting(incore.output, "   Two-Electron Integral Time (sec) = "));
  EXPECT_TRUE(hasLineStarting(incore.output, "    TWOE     "));
  const Outcome uhf = runDeck("hydroxyl_incore");
  EXPECT_TRUE(hasLine(uhf.output, "  Iter   Elec. Energy (a.u.)    Del E     RMS PA    RMS PB   DIIS Acurcy"));
  EXPECT_TRUE(hasLine(uhf.output, "  ----   -------------------   -------   --------  --------  -----------"));
  bool spin = false;
  for (const std::string& l : uhf.output)
    spin = spin || (l.rfind("  SCF converged to ", 0) == 0 && l.find("<S**2> = 0.755") != std::string::npos);
  EXPECT_TRUE(spin);
  const Outcome hybrid = runDeck("water_hybrid");
  EXPECT_TRUE(hasLine(hybrid.output, "  Iter   Elec. Energy (a.u.)    Del E       RMS P     DIIS Acurcy"));
  EXPECT_TRUE(hasLine(hybrid.output, "  Iter   Elec. Energy (a.u.)    Del E     RMS P    DIIS Acurcy (minutes)"));
  for (const char* row : {"    1e integrals ", "    Direct SCF   ", "    2e integrals ", "    In-core SCF  ",
                          "    Gradient     ", "    Total        "})
    EXPECT_TRUE(hasLineStarting(hybrid.output, row)) << row;
  const Outcome open = runDeck("hydroxyl_hybrid");
  ASSERT_EQ(open.result.exitStatus, 0);
  EXPECT_TRUE(
      hasLine(open.output, "  The hybrid SCF is closed shell only: this open-shell job runs the direct SCF"));
  ASSERT_TRUE(open.hasEnergy);
  EXPECT_NEAR(open.energy, psi4Energy("hydroxyl", "6-31G*"), 1e-8);
}

// Print level 4 shows the occupied starting orbitals (beta too for an open shell), direct or not.
TEST(StoredIntegralJob, PrintLevelFourShowsTheInitialOrbitals) {
  struct Case {
    const char* fixture;
    const char* keyword;
    const char* replacement;
    bool beta;
  } cases[] = {
      {"water_incore_orbitals", "", "", false},
      {"water_incore_orbitals", "INCORE", "DIRECT", false},
      {"hydroxyl_incore", "PRINTLEV=2", "PRINTLEV=4", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fixture) + " " + c.replacement);
    const Outcome job = runDeck(c.fixture, c.keyword, c.replacement);
    ASSERT_EQ(job.result.exitStatus, 0);
    EXPECT_TRUE(hasLine(job.output, " Initial Guess Molecular Orbitals:"));
    EXPECT_EQ(hasLine(job.output, " Initial Beta Molecular Orbitals:"), c.beta);
  }
}

// A store the job memory cannot hold ends the job with its own reason after a failed archive;
// too few cycles give the loop's failure line and exit status 29; an odd electron count cannot
// be a singlet.
TEST(StoredIntegralJob, FailuresEndWithTheirStatusAndArchive) {
  const Outcome big = runDeck("water_incore_too_big");
  EXPECT_EQ(big.result.exitStatus, 1);
  EXPECT_TRUE(hasLine(big.output, "  Not enough memory (RAM) for INCORE calculation"));
  EXPECT_TRUE(hasLine(big.output, "  ..resubmit with the DIRECT or HYBRID keyword"));
  EXPECT_TRUE(hasLine(big.output, "  Reason for exit:  Not enough memory for INCORE calculation"));
  ASSERT_EQ(big.retCode.size(), 2u);
  EXPECT_EQ(big.retCode[1], " Not enough memory for INCORE calculation");
  ASSERT_GE(big.archive.size(), 3u);
  EXPECT_EQ(big.archive[2].substr(28, 4), "  -1");

  struct Limit {
    const char* fixture;
    const char* line;
  } limits[] = {
      {"water_incore_cycle_limit", "  SCF failed.  Converged to 0.94     after   2 cycles (rhf)"},
      {"water_hybrid_cycle_limit", "  SCF failed.  Converged to 0.94     after   2 cycles (rhfsp)"},
  };
  for (const Limit& l : limits) {
    SCOPED_TRACE(l.fixture);
    const Outcome job = runDeck(l.fixture);
    EXPECT_EQ(job.result.exitStatus, 29);
    EXPECT_TRUE(hasLine(job.output, l.line));
    ASSERT_GE(job.archive.size(), 3u);
    EXPECT_EQ(job.archive[2].substr(28, 4), "  -1");
  }

  const Outcome odd = runDeck("water_incore_odd_singlet");
  EXPECT_EQ(odd.result.exitStatus, 1);
  EXPECT_TRUE(hasLine(odd.output, "  Specified multiplicity is impossible in this molecule"));
  EXPECT_FALSE(odd.hasEnergy);
}

}  // namespace
