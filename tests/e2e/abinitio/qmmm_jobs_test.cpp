// QM/MM jobs end to end on the test-only back end that carries the scripted mechanics stand-in:
// a job to "Successful completion" with the loop's lines and properties, and each failure with
// its reason and a failed status.
#include <gtest/gtest.h>

#include <cmath>
#include <csignal>
#include <filesystem>
#include <string>

#include "abinitio_job.h"

namespace {

using namespace abinitio_e2e;

// Copies the fixture into a job directory, runs the scripted back end there and collects what it
// wrote. A non-empty archive path is put in place before the run, so the job starts with an
// earlier run's archive.
Job runFakeJob(const std::string& name, const fs::path& archive = {}) {
  Job job{makeJobDir(fixture(name)), {}, {}, {}};
  // copy_file without options throws if the target exists, so a fixture passed with an archive
  // must not hold one itself.
  if (!archive.empty()) fs::copy_file(archive, job.file("archive"));
  job.result = run(QV_ABINITIO_QMMM_FAKE, jobOptions(job));
  job.collect();
  return job;
}

// Reads the first matching "PROP VALUE" line of proparc. A missing property gives NaN, which fails
// each comparison made with it here, so callers need no separate check that it is present.
double propValue(const Job& job, const std::string& name) {
  const std::string text = readFile(job.file("proparc"));
  const std::string key = "PROP VALUE " + name + " = ";
  const std::size_t at = text.find(key);
  return at == std::string::npos ? std::nan("") : std::stod(text.substr(at + key.size()));
}

// The first ret_code line for a given status, padded to four places: 29 gives "   29 0 163
// qv_abinitio".
std::string retCodeLine(int status) {
  char line[64];
  std::snprintf(line, sizeof line, " %4d 0 163 qv_abinitio", status);
  return line;
}

TEST(QmmmJob, WaterInAScriptedFieldRunsToSuccessfulCompletion) {
  const Job job = runFakeJob("qmmm_fake_water");
  expectEnd(job, 0, "Successful completion");
  for (const char* line : {"DEBUG: mxHFiters = 1", "Calculating uncertainity in energy 1 calculation",
                           "DEBUG: kept 3 atoms in solvent"})
    EXPECT_TRUE(hasLine(job.output, line)) << line;
  for (const char* start : {" Time for chelp charges ", " Time for mechanics ", " Time for HF recalc ",
                            " E(avg) = "})
    EXPECT_TRUE(hasLineStarting(job.output, start)) << start;
  // The scripted field must lower the energy, but by less than 0.05 hartree, which bounds both the
  // sign and the size of the shift.
  const double e0 = propValue(job, "QM_VAC_E"), e1 = propValue(job, "QM_SOLV_E");
  EXPECT_LT(e1, e0);
  EXPECT_GT(e1, e0 - 0.05);
  // The solvation term is the same difference in kcal/mol; the 1e-5 allowed is about 1.6e-8
  // hartree.
  EXPECT_NEAR(propValue(job, "QM_MM_SOLV_E1"), (e1 - e0) * 627.5095602, 1e-5);  // proparc: ten digits
  EXPECT_NEAR(propValue(job, "QM_MM_VDW_E"), 0.75, 1e-12);
  EXPECT_NEAR(propValue(job, "QM_MM_EQ_E"), -3.25, 1e-12);
  // The job's energy: the vacuum energy plus the mechanics difference (-10 - 1.5 kcal/mol).
  char line[64];
  // -11.5 kcal/mol is about -0.0183264 hartree. The field energy e1 does not enter this sum, and
  // the line is compared as text, so all seven decimals must agree.
  std::snprintf(line, sizeof line, "  E(HF)  = %15.7f a.u.", e0 + (-10.0 - 1.5) * 0.0015936012188902426);
  EXPECT_TRUE(hasLine(job.output, line)) << line;
  EXPECT_TRUE(job.has("archive"));
}

TEST(QmmmJob, SavedConfigurationsAreMoleculeDirectoriesOfTheJob) {
  const Job job = runFakeJob("qmmm_fake_saved");
  expectEnd(job, 0, "Successful completion");
  EXPECT_TRUE(hasLine(job.output, " Extracting 2 of 4 configurations for later viewing"));
  for (const char* dir : {"conf.0001", "conf.0002"}) {
    EXPECT_EQ(readFile(job.dir.path / dir / "MOLTAG"), "Quorvel molecule directory\n") << dir;
    EXPECT_NE(readFile(job.dir.path / dir / "input").find(" Reoreded Qm-Mm system\n"), std::string::npos);
  }
  // Two configurations were extracted, so numbering stops at 0002.
  EXPECT_FALSE(fs::exists(job.dir.path / "conf.0003"));
}

TEST(QmmmJob, FailuresShowTheirReasonAndAFailedStatus) {
  struct Case {
    const char* fixture;
    int status;
    const char* line;
    // Second ret_code line; empty means it is not compared, and the case rests on its status and
    // output line.
    std::string reason;
  };
  const Case cases[] = {
      {"qmmm_fake_mechanics_error", 1, " Error setting up mechanics stuff", kGeneralFailure},
      {"qmmm_fake_field_scf_fails", 29, "Error generating polarized wavefunction -29", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const Job job = runFakeJob(c.fixture);
    ASSERT_TRUE(job.result.exited);
    EXPECT_EQ(job.result.exitStatus, c.status);
    ASSERT_FALSE(job.retCode.empty());
    EXPECT_EQ(job.retCode[0], retCodeLine(c.status));
    if (!c.reason.empty()) {
      EXPECT_EQ(job.retCode[1], c.reason);
    }
    EXPECT_TRUE(hasLine(job.output, c.line)) << c.line;
    EXPECT_FALSE(hasLine(job.output, "  Reason for exit: Successful completion"));
  }
  // An input the back end may not open (a link) ends before any mechanics.
  Job link{makeJobDir(fixture("qmmm_fake_water")), {}, {}, {}};
  fs::rename(link.file("input"), link.file("whole.inp"));
  // The relative target resolves in the job directory, so the link leads to the same deck under
  // its new name; only the kind of file differs from a job that runs.
  fs::create_symlink("whole.inp", link.file("input"));
  link.result = run(QV_ABINITIO_QMMM_FAKE, jobOptions(link));
  link.collect();
  ASSERT_TRUE(link.result.exited);
  EXPECT_EQ(link.result.exitStatus, 13);
  ASSERT_EQ(link.retCode.size(), 2u);
  // This early exit writes 0 where the later failures write 163, so retCodeLine does not fit here.
  EXPECT_EQ(link.retCode[0], "   13 0   0 qv_abinitio");
  EXPECT_EQ(link.retCode[1], "Job file " + link.file("input").string() + " is a symbolic link");
  EXPECT_FALSE(hasLineStarting(link.output, " Time for chelp charges "));
}

// A back end without a mechanics side refuses a QM/MM deck at its set-up.
TEST(QmmmJob, WithoutMechanicsTheDeckFailsInTheMechanicsSetUp) {
  const Job job = runFakeJob("qmmm_deck");
  expectEnd(job, 1, kGeneralFailure);
  EXPECT_TRUE(hasLine(job.output, " Error setting up mechanics stuff"));
  EXPECT_FALSE(job.has("archive"));
  EXPECT_FALSE(hasLine(job.output, "  Reason for exit: Successful completion"));
}

// A QM/MM deck without a quantum region is refused with its reason before any mechanics (it
// ended on an uncaught exception).
TEST(QmmmJob, ADeckWithoutQuantumAtomsIsRefused) {
  const std::string reason = "QM/MM job without a quantum region: QMATOMS= must give the number of quantum atoms";
  // No count, zero and a negative count; the last also puts QMMM ahead of QMATOMS.
  for (const char* keywords : {"RHF STO-3G QMMM=1", "RHF STO-3G QMATOMS=0 QMMM=1", "RHF STO-3G QMMM=1 QMATOMS=-3"}) {
    SCOPED_TRACE(keywords);
    Job job{makeJobDir(fixture("qmmm_deck")), {}, {}, {}};
    const std::string deck = readFile(job.file("input"));
    // Swaps only the keyword line: substr starts at the first newline, so the rest of the deck
    // stays as it was. The edit must come before the run, which is why runFakeJob is not used.
    writeFile(job.file("input"), keywords + deck.substr(deck.find('\n')));
    job.result = run(backendPath("qv_abinitio"), jobOptions(job));
    job.collect();
    expectEnd(job, 1, reason);
    EXPECT_FALSE(job.has("archive"));
  }
}

TEST(QmmmJob, TerminationDuringTheLoopEndsWith14AndKeepsThePreviousArchive) {
  const Job first = runFakeJob("qmmm_fake_water");
  // Stops here if the first run failed, since its archive is the reference for the comparison
  // below.
  ASSERT_EQ(first.result.exitStatus, 0);
  const std::string before = readFile(first.file("archive"));
  const Job job = runFakeJob("qmmm_fake_sigterm", first.file("archive"));
  // The process must end by its own exit with status 14, not be killed by the signal.
  ASSERT_TRUE(job.result.exited) << "signal " << job.result.termSignal;
  EXPECT_EQ(job.result.exitStatus, 14);
  ASSERT_FALSE(job.retCode.empty());
  EXPECT_EQ(job.retCode[0], retCodeLine(14));
  EXPECT_EQ(readFile(job.file("archive")), before);
  // The interrupted loop must not leave a saved configuration either.
  EXPECT_FALSE(fs::exists(job.dir.path / "conf.0001"));
}

}  // namespace
