// qv_abinitio on job directories: what each kind of job leaves in its output, archive, property
// archive and ret_code, and the exit status.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "abinitio_job.h"
#include "qv/e2e/e2e.h"
#include "qv/prefs/prefs.h"

namespace {

namespace fs = std::filesystem;
using namespace qv::e2e;
using namespace abinitio_e2e;

// Water at the fixture geometry: RHF/6-31G* (Cartesian d) and the cation UHF/STO-3G (psi4 1.3.2;
// reference/water_energy.py).
constexpr double kWaterEnergy631gs = -76.0104815635;
constexpr double kWaterCationEnergySto3g = -74.6557767324;

TEST(AbinitioJob, BannerAndJobSummaryOfAWaterJob) {
  const Job job = runJob("water_check");
  ASSERT_GE(job.output.size(), 4u);
  EXPECT_EQ(job.output[0], "");
  EXPECT_NE(job.output[1].find("HF Program"), std::string::npos);
  EXPECT_TRUE(job.output[2].rfind("  Job run on machine :                ", 0) == 0);
  EXPECT_TRUE(job.output[3].rfind("  Calculation started: ", 0) == 0);
  for (const char* line : {"  Run type: Single point energy", "  Number of shells:   8", "     5 S shells",
                           "     2 SP shells", "     1 6D shells", "  Number of basis functions:  19",
                           "  Number of electrons:        10", "  Number of heavy atoms:       1",
                           "  Number of hydrogens:         2", "  Use of molecular symmetry enabled",
                           "  Molecular charge:   0", "  Spin multiplicity:  1",
                           "  Point Group = CNV Order =  2 Nsymop =  4", "  This system has   2 degrees of freedom",
                           "  Memory Used:    0.000 Mb"})
    EXPECT_TRUE(hasLine(job.output, line)) << line;
  EXPECT_TRUE(hasLineStarting(job.output, "  Model: RHF/6-31G*"));
  EXPECT_TRUE(hasLineStarting(job.output, "  Memory model: direct "));
  // The job memory is printed: the preference's, else a quarter of the machine's, never below 96 MB.
  const auto memory = std::find_if(job.output.begin(), job.output.end(),
                                   [](const std::string& l) { return l.rfind("  Job memory: ", 0) == 0; });
  ASSERT_NE(memory, job.output.end());
  EXPECT_GE(std::stod(memory->substr(14)), 96.0) << *memory;
}

TEST(AbinitioJob, CheckRunStopsAfterTheGeometryReportAndSucceeds) {
  const Job job = runJob("water_check");
  expectEnd(job, 0, "Successful completion");
  EXPECT_FALSE(hasLineStarting(job.output, "  E(HF)"));
  EXPECT_FALSE(job.has("archive"));
}

// AVAILRAM, or else the job memory (no preference or rc file here: the machine's default).
// As many real atoms as the deck holds run (221: its 225 lines less the keyword, title, charge and
// ENDCART lines); dummy atoms do not count.
TEST(AbinitioJob, RealAtomsUpToTheDecksRoomRunAndDummyAtomsDoNotCount) {
  struct Case {
    const char* fixture;
    const char* functions;
  } cases[] = {
      {"hydrogen_chain_30", "  Number of basis functions:  30"},
      {"hydrogen_chain_221", "  Number of basis functions: 221"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const Job job = runJob(c.fixture);
    expectEnd(job, 0, "Successful completion");
    EXPECT_TRUE(hasLine(job.output, c.functions));
  }
}

std::string defaultMemoryLine() {
  char line[64];
  std::snprintf(line, sizeof line, " Basis Function Limits for %7.1f Mb of Ram",
                static_cast<double>(qv::prefs::defaultJobMemoryMB()));
  return line;
}

TEST(AbinitioJob, MemoryTestPrintsTheBasisLimitsAndSucceeds) {
  struct Case {
    const char* fixture;
    std::vector<std::string> limits;
  } cases[] = {
      {"water_testmemory",
       {" Basis Function Limits for     7.6 Mb of Ram", "          hybrid closed shell <  62",
        "          incore closed shell <  52", "          incore open shell   <  44"}},
      // Without a job memory the machine's default: a quarter of its physical memory.
      {"water_testmemory_default", {defaultMemoryLine(), "          hybrid closed shell < ",
                                    "          incore closed shell < ", "          incore open shell   < "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const Job job = runJob(c.fixture);
    expectEnd(job, 0, "Successful completion");
    for (const std::string& line : c.limits) EXPECT_TRUE(hasLineStarting(job.output, line)) << line;
    EXPECT_TRUE(hasLine(job.output, "  Memory tested.  No calculation is done"));
    EXPECT_FALSE(hasLineStarting(job.output, "  Memory model:"));
    EXPECT_FALSE(job.has("archive"));
  }
}

// Decks that fail in each stage: the message, status 1 and no archive.
TEST(AbinitioJob, DeckFailingInAStageEndsWithItsMessageAndStatus1) {
  struct Case {
    const char* fixture;
    const char* message;
    std::string reason;
  } cases[] = {
      {"bad_keyword", "  Unrecognizable keyword: FOOBAR              ", "Unrecognizable keyword: FOOBAR"},
      {"bad_molecule", "  Unable to find coordinate number   3 on line   1",
       "Unable to find coordinate number 3 on line 1"},
      {"hydrogen_chain_222", "  The maximum number of atoms is 221.",
       "Too many atoms for job, or invalid input file. The maximum number of atoms is 221."},
      {"bad_basis", "    6-31Q*          is not a valid basis set ", "6-31Q* is not a valid basis set"},
      {"atoms_too_close", "  Atoms too close together: no calculation is done",
       "Atoms too close together: no calculation is done"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const Job job = runJob(c.fixture);
    expectEnd(job, 1, c.reason);
    EXPECT_TRUE(hasLine(job.output, c.message)) << c.message;
    EXPECT_FALSE(job.has("archive"));
    EXPECT_FALSE(hasLine(job.output, "  Reason for exit: Successful completion"));
  }
}

// Water with a charge or multiplicity its electrons or its basis cannot hold: the molecule check
// stops the job before anything is sized from the counts.
TEST(AbinitioJob, ImpossibleElectronCountsStopBeforeTheScf) {
  struct Case {
    const char* basis;
    const char* chargeLine;
    const char* message;
  } cases[] = {
      {"STO-3G", "-30 1", "  ***ERROR*** 20 alpha electrons do not fit in 7 basis functions"},
      {"6-31G*", "-30 1", "  ***ERROR*** 20 alpha electrons do not fit in 19 basis functions"},
      {"STO-3G", "-100 1", "  ***ERROR*** 55 alpha electrons do not fit in 7 basis functions"},
      {"STO-3G", "20 1", "  The charge leaves -10 electrons: the count cannot be negative"},
      {"STO-3G", "0 13", "  Specified multiplicity is impossible in this molecule"},
      {"STO-3G", "0 31", "  Specified multiplicity is impossible in this molecule"},
      {"STO-3G", "0 2147483647", "  Specified multiplicity is impossible in this molecule"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.basis) + " " + c.chargeLine);
    Job job{makeJobDir(fixture("water_energy")), {}, {}, {}};
    std::vector<std::string> deck = linesOf(readFile(job.file("input")));
    ASSERT_EQ(deck[2], "0 1");
    deck[0] = std::string("HF ") + c.basis;
    deck[2] = c.chargeLine;
    std::string text;
    for (const std::string& l : deck) text += l + "\n";
    writeFile(job.file("input"), text);
    job.result = run(backendPath("qv_abinitio"), jobOptions(job));
    job.collect();
    expectEnd(job, 1, refusalOf(c.message));
    EXPECT_TRUE(hasLine(job.output, c.message)) << c.message;
    EXPECT_FALSE(hasLineStarting(job.output, "  E(HF)"));
    EXPECT_FALSE(job.has("archive"));
  }
}

// A general basis comes from the job directory's own `basis` file, whatever the working directory
// holds; a primitive without a positive exponent stops the job and leaves the earlier archive.
TEST(AbinitioJob, GeneralBasisFileOfTheJobDirectoryIsCheckedBeforeUse) {
  Job job{makeJobDir(fixture("general_basis_zero_exponent")), {}, {}, {}};
  const std::string earlier = "earlier archive\n";
  writeFile(job.file("archive"), earlier);
  const fs::path elsewhere = job.dir.root.path() / "elsewhere";
  writeFile(elsewhere / "basis", "O 1\nS 1\n 5.0 1.0\nH 1\nS 1\n 0.5 1.0\n");
  RunOptions options = jobOptions(job);
  options.workingDirectory = elsewhere;
  job.result = run(backendPath("qv_abinitio"), options);
  job.collect();
  expectEnd(job, 1,
            "Error in general basis set input Shell 1 for atom 2 has an exponent that is not a positive "
            "number on line 6");
  EXPECT_TRUE(hasLine(job.output, "  Error in general basis set input"));
  EXPECT_TRUE(hasLine(job.output, "  Shell  1 for atom  2 has an exponent that is not a positive number on line  6"));
  EXPECT_EQ(readFile(job.file("archive")), earlier);
}

// No deck in the job directory: status 13; the reason still reaches ret_code and standard output.
TEST(AbinitioJob, MissingInputFileEndsWithStatus13) {
  Job job{makeJobDir(fixture("water_check")), {}, {}, {}};
  fs::remove(job.file("input"));
  job.result = run(backendPath("qv_abinitio"), jobOptions(job));
  job.collect();
  ASSERT_TRUE(job.result.exited);
  EXPECT_EQ(job.result.exitStatus, 13);
  EXPECT_EQ(job.retCode, retCodeOf(13, "Error Occurred, see output for details"));
  EXPECT_NE(job.result.out.find("  Reason for exit: Error Occurred, see output for details"), std::string::npos);
  EXPECT_FALSE(job.has("output"));
}

// A deck with nothing before its end: the reason says so.
TEST(AbinitioJob, DeckWithoutAFirstLineEndsWithItsReason) {
  for (const char* name : {"empty_deck", "endjob_first"}) {
    SCOPED_TRACE(name);
    const Job job = runJob(name);
    expectEnd(job, 1, "Trouble reading 1st line of input file");
    EXPECT_FALSE(job.has("archive"));
  }
}

// A job that asks for the geometry of a pre-optimisation finds no previous archive.
TEST(AbinitioJob, MissingPreoptimisationArchiveEndsWithStatus7) {
  const Job job = runJob("water_preoptimised");
  expectEnd(job, 7, "Error Occurred, see output for details");
  EXPECT_TRUE(hasLine(job.output, " Could not open archive for pre-optimization"));
  EXPECT_FALSE(job.has("archive"));
}

TEST(AbinitioJob, FailedAllocationEndsWithStatus9AndItsReason) {
  // The scratch of the job (16 GiB) cannot fit under a 2 GiB address-space limit, which the job
  // inherits. An address sanitizer needs its address space: there its allocator is limited instead.
#ifndef __SANITIZE_ADDRESS__
  rlimit saved{};
  getrlimit(RLIMIT_AS, &saved);
  rlimit limited = saved;
  limited.rlim_cur = std::min<rlim_t>(saved.rlim_max, rlim_t(2) << 30);
  setrlimit(RLIMIT_AS, &limited);
#endif
  const Job job = runJob("memory_failure");
#ifndef __SANITIZE_ADDRESS__
  setrlimit(RLIMIT_AS, &saved);
#endif
  expectEnd(job, 9, "Memory allocation failed");
  EXPECT_FALSE(job.has("archive"));
}

// Jobs that ask for what this build does not hold: a message, status 1, an archive marked failed.
TEST(AbinitioJob, JobWithoutItsServiceFailsAndKeepsAFailedArchive) {
  struct Case {
    const char* fixture;
    const char* message;
    const char* reason;
  } cases[] = {
      {"water_optimisation", " Warning! LST not implemented", "LST not implemented"},
      {"water_mp2den_pure_d",
       "  MP2 densities of pure D or P-only shells are not available in this installation",
       "MP2 densities of pure D or P-only shells are not available in this installation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const Job job = runJob(c.fixture);
    expectEnd(job, 1, c.reason);
    EXPECT_TRUE(hasLine(job.output, c.message));
    ASSERT_TRUE(job.has("archive"));
    const auto archive = linesOf(readFile(job.file("archive")));
    ASSERT_GE(archive.size(), 4u);
    // Progress field of the counts line: -1 marks the archive of a failed job.
    EXPECT_EQ(archive[2].substr(28, 4), "  -1");
    EXPECT_EQ(archive[3].substr(0, 8), "GEOMETRY");
    // No density section of zeros that a reader would take for a result.
    EXPECT_FALSE(hasLineStarting(archive, "MP2DENS"));
  }
}

TEST(AbinitioJob, EnergyJobsPrintTheEnergyAndWriteTheArchive) {
  struct Case {
    const char* fixture;
    double energy;
    const char* counts;  // natoms, nbf, nshell
    bool beta;
  } cases[] = {
      {"water_energy", kWaterEnergy631gs, "   3  19   8", false},
      {"water_cation_uhf", kWaterCationEnergySto3g, "   3   7   4", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const Job job = runJob(c.fixture);
    expectEnd(job, 0, "Successful completion");
    double energy = 0.0;
    bool found = false;
    for (const std::string& l : job.output)
      if (l.rfind("  E(HF)  = ", 0) == 0) found = std::sscanf(l.c_str(), "  E(HF)  = %lf", &energy) == 1;
    ASSERT_TRUE(found);
    EXPECT_NEAR(energy, c.energy, 1e-6);
    ASSERT_TRUE(job.has("archive"));
    const auto archive = linesOf(readFile(job.file("archive")));
    ASSERT_GE(archive.size(), 3u);
    EXPECT_EQ(archive[2].substr(0, 12), c.counts);
    EXPECT_EQ(archive[2].substr(28, 4), "   0");
    EXPECT_EQ(hasLineStarting(archive, "BETA"), c.beta);
    EXPECT_TRUE(hasLineStarting(archive, "ENERGY"));
  }
}

// Orbital printout: one set for a closed shell, alpha and beta for an open shell; the verbose
// energy lines carry the job status.
TEST(AbinitioJob, OrbitalPrintoutHasOneSetPerSpin) {
  const Job closed = runJob("water_orbitals");
  expectEnd(closed, 0, "Successful completion");
  EXPECT_TRUE(hasLine(closed.output, "  Closed-Shell Molecular Orbital Coefficients"));
  EXPECT_FALSE(hasLine(closed.output, "  Alpha Spin Molecular Orbital Coefficients"));
  EXPECT_TRUE(hasLineStarting(closed.output, "  E(HF)  =     -74.96314"));
  EXPECT_TRUE(hasLine(closed.output, "  ISTATUS =    0"));
  const Job open = runJob("water_cation_orbitals");
  expectEnd(open, 0, "Successful completion");
  EXPECT_TRUE(hasLine(open.output, "  Alpha Spin Molecular Orbital Coefficients"));
  EXPECT_TRUE(hasLine(open.output, "  Beta Spin Molecular Orbital Coefficients"));
  EXPECT_FALSE(hasLine(open.output, "  Closed-Shell Molecular Orbital Coefficients"));
}

// A molecule without symmetry keeps its input orientation: the archive holds the input
// coordinates in bohr, uncentred.
TEST(AbinitioJob, MoleculeWithoutSymmetryKeepsItsInputOrientation) {
  const Job job = runJob("nhfcl_no_symmetry");
  expectEnd(job, 0, "Successful completion");
  EXPECT_TRUE(hasLine(job.output, "  Use of molecular symmetry disabled"));
  EXPECT_TRUE(hasLine(job.output, "  Point Group = C1  Order =  1 Nsymop =  1"));
  const auto archive = linesOf(readFile(job.file("archive")));
  ASSERT_GE(archive.size(), 8u);
  const std::vector<std::string> geometry(archive.begin() + 3, archive.begin() + 8);
  const std::vector<std::string> want = {"GEOMETRY",
                                         "  7     0.1889726     0.3779452     0.5669178",
                                         "  1     2.0786986     0.3779452     0.5669178",
                                         "  9    -0.5669178     2.8345890     0.5669178",
                                         " 17    -0.7558904    -1.1338356     3.2125342"};
  EXPECT_EQ(geometry, want);
}

// The geometry of the previous archive (here the archive of the energy job) becomes the job's.
TEST(AbinitioJob, PreoptimisedGeometryComesFromThePreviousArchive) {
  const Job first = runJob("water_energy");
  ASSERT_TRUE(first.has("archive"));
  Job job{makeJobDir(fixture("water_preoptimised")), {}, {}, {}};
  fs::copy_file(first.file("archive"), job.file("parchive"));
  job.result = run(backendPath("qv_abinitio"), jobOptions(job));
  job.collect();
  expectEnd(job, 0, "Successful completion");
  EXPECT_TRUE(hasLineStarting(job.output, "  Coordinates read from pre-optimization: "));
  EXPECT_TRUE(hasLine(job.output, "  E(HF)  =     -76.0104816 a.u."));
  // The geometry went through the archive's seven decimals in bohr and comes back the same.
  EXPECT_EQ(linesOf(readFile(job.file("archive")))[4], linesOf(readFile(first.file("archive")))[4]);
}

// The SCF's negative status -29 becomes exit status 29; the archive is marked failed.
TEST(AbinitioJob, ScfThatDoesNotConvergeEndsWithTheAbsoluteStatus) {
  const Job job = runJob("water_scf_cycle_limit");
  expectEnd(job, 29, "Error Occurred, see output for details");
  ASSERT_TRUE(job.has("archive"));
  EXPECT_EQ(linesOf(readFile(job.file("archive")))[2].substr(28, 4), "  -1");
}

// The nine numbers of a GRADqv file.

TEST(AbinitioGradient, GradientJobPrintsTheTableAndWritesBothFiles) {
  const Job job = runJob("gradient_water_sto3g");
  expectEnd(job, 0, "Successful completion");
  // Components that vanish by symmetry print with the sign of their rounding noise.
  auto signless = [](std::string s) {
    for (std::size_t p; (p = s.find("-0.0000000")) != std::string::npos;) s[p] = ' ';
    return s;
  };
  std::vector<std::string> printed;
  for (const std::string& l : job.output) printed.push_back(signless(l));
  for (const char* line : {"                  Cartesian gradient (a.u.)", "    Atom         X            Y            Z     ",
                           "    ----   ------------ ------------ ------------",
                           "    O   1    0.0000000    0.0000000   -0.0613780",
                           "    H   2    0.0000000   -0.0236210    0.0306890",
                           "    H   3    0.0000000    0.0236210    0.0306890"})
    EXPECT_TRUE(hasLine(printed, line)) << line;
  ASSERT_TRUE(job.has("GRADqv"));
  const auto lines = linesOf(readFile(job.file("GRADqv")));
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "$energy");
  EXPECT_EQ(lines[2], "$gradient");
  EXPECT_EQ(lines[6], "$end");
  ASSERT_TRUE(job.has("grads.xyz"));
  EXPECT_EQ(fs::file_size(job.file("grads.xyz")), 72u);
}

TEST(AbinitioGradient, GradientFromThePreviousArchiveReproducesTheJob) {
  struct Case {
    const char* first;
    const char* again;
  } cases[] = {{"gradient_water_sto3g", "water_gradient_archive"},
               {"gradient_hydroxyl_631g", "hydroxyl_gradient_archive"},  // restricted, unrestricted
               {"gradient_water_6311gss", "water_pure_d_gradient_archive"}};  // pure d orbitals
  for (const Case& c : cases) {
    SCOPED_TRACE(c.again);
    const Job first = runJob(c.first);
    ASSERT_TRUE(first.has("archive"));
    Job job{makeJobDir(fixture(c.again)), {}, {}, {}};
    fs::copy_file(first.file("archive"), job.file("parchive"));
    job.result = run(backendPath("qv_abinitio"), jobOptions(job));
    job.collect();
    expectEnd(job, 0, "Successful completion");
    // No SCF ran: E(HF) stays 0.
    EXPECT_TRUE(hasLine(job.output, "  E(HF)  =       0.0000000 a.u."));
    const std::vector<double> a = gradqvValues(first), b = gradqvValues(job);
    ASSERT_EQ(b.size(), a.size());
    for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(b[k], a[k], 1e-6) << k;
  }
}

// The stored-integral SCF variants end with the gradient of the direct one.
TEST(AbinitioGradient, InCoreAndHybridJobsGiveTheDirectGradient) {
  struct Case {
    const char* direct;
    const char* variant;
    const char* model;
  } cases[] = {{"gradient_water_sto3g", "water_gradient_incore", "incore"},
               {"gradient_water_sto3g", "water_gradient_hybridscf", "hybrid"},
               {"gradient_hydroxyl_631g", "hydroxyl_gradient_incore", "incore"},
               {"gradient_water_6311gss", "water_pure_d_gradient_incore", "incore"},
               {"gradient_water_6311gss", "water_pure_d_gradient_hybridscf", "hybrid"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.variant);
    const Job direct = runJob(c.direct);
    const Job job = runJob(c.variant);
    expectEnd(job, 0, "Successful completion");
    EXPECT_TRUE(hasLineStarting(job.output, std::string("  Memory model: ") + c.model));
    const std::vector<double> a = gradqvValues(direct), b = gradqvValues(job);
    ASSERT_EQ(b.size(), a.size());
    for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(b[k], a[k], 1e-8) << k;
  }
}

// Gradient jobs that cannot give one: a message, status 1 and no gradient file.
TEST(AbinitioGradient, JobWithoutAGradientFailsWithItsMessage) {
  struct Case {
    const char* fixture;
    const char* message;
    int status;
    std::string reason;
  } cases[] = {
      {"water_gradient_archive", "  No usable archive: no gradient from the previous orbitals", 1,
       "No usable archive: no gradient from the previous orbitals"},
      {"water_gradient_cycle_limit", nullptr, 29, "Error Occurred, see output for details"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const Job job = runJob(c.fixture);
    expectEnd(job, c.status, c.reason);
    if (c.message != nullptr) {
      EXPECT_TRUE(hasLine(job.output, c.message)) << c.message;
    }
    EXPECT_FALSE(hasLine(job.output, "                  Cartesian gradient (a.u.)"));
    EXPECT_FALSE(job.has("GRADqv"));
    EXPECT_FALSE(job.has("grads.xyz"));
  }
}

TEST(AbinitioGradient, GradqvLeftFromAnEarlierJobFailsTheJobAndStays) {
  Job job{makeJobDir(fixture("gradient_water_sto3g")), {}, {}, {}};
  writeFile(job.file("GRADqv"), "old\n");
  job.result = run(backendPath("qv_abinitio"), jobOptions(job));
  job.collect();
  expectEnd(job, 1, "Internal file error");
  EXPECT_EQ(readFile(job.file("GRADqv")), "old\n");
  EXPECT_FALSE(job.has("grads.xyz"));
}

// Every s/L gradient job of the table: the job's GRADqv (input orientation, bohr) against psi4 at
// the deck's geometry, and its energy.
struct Psi4Gradient {
  const char* molecule;
  const char* basis;
  int charge, mult;
  const char* guess;
  double energy;
  std::vector<double> grad;
};

TEST(AbinitioGradient, GradqvOfEveryJobMatchesPsi4) {
  static const Psi4Gradient rows[] = {
#include "psi4_gradients.inc"
  };
  for (const Psi4Gradient& r : rows) {
    // The job's default guess reaches the ground state, which psi4 reaches from its SAD guess.
    if (std::string(r.molecule) == "hydroxyl" && std::string(r.guess) != "sad") continue;
    std::string basis;
    for (const char* p = r.basis; *p != 0; ++p)
      if (*p != '-') basis += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    const std::string name = std::string("gradient_") + r.molecule + "_" + basis;
    SCOPED_TRACE(name);
    const Job job = runJob(name);
    expectEnd(job, 0, "Successful completion");
    EXPECT_TRUE(hasLine(job.output, "                  Cartesian gradient (a.u.)"));
    ASSERT_TRUE(job.has("GRADqv"));
    const std::vector<double> g = gradqvValues(job);
    ASSERT_EQ(g.size(), r.grad.size());
    for (std::size_t k = 0; k < g.size(); ++k) EXPECT_NEAR(g[k], r.grad[k], 1e-6) << k;
    const auto lines = linesOf(readFile(job.file("GRADqv")));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NEAR(std::stod(lines[1]), r.energy, 5e-8);
    EXPECT_EQ(fs::file_size(job.file("grads.xyz")), 24 * r.grad.size() / 3);
  }
}

// Gradient jobs in bases with d shells (Cartesian 6-31G*, 6-31G**, pure 6-311G**), restricted and
// unrestricted, with the job's default point group: GRADqv against psi4 and the energy.
TEST(AbinitioGradient, GradqvOfEveryDBasisJobMatchesPsi4) {
  static const Psi4Gradient rows[] = {
#include "psi4_gradients_d.inc"
  };
  for (const Psi4Gradient& r : rows) {
    std::string basis;
    for (const char* p = r.basis; *p != 0; ++p)
      if (*p == '*')
        basis += 's';
      else if (*p != '-')
        basis += static_cast<char>(std::tolower(static_cast<unsigned char>(*p)));
    const std::string name = std::string("gradient_") + r.molecule + "_" + basis;
    SCOPED_TRACE(name);
    const Job job = runJob(name);
    expectEnd(job, 0, "Successful completion");
    ASSERT_TRUE(job.has("GRADqv"));
    const std::vector<double> g = gradqvValues(job);
    ASSERT_EQ(g.size(), r.grad.size());
    for (std::size_t k = 0; k < g.size(); ++k) EXPECT_NEAR(g[k], r.grad[k], 1e-6) << k;
    const auto lines = linesOf(readFile(job.file("GRADqv")));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NEAR(std::stod(lines[1]), r.energy, 5e-8);
  }
}

// PARTIAL with atoms 2 and 3 frozen: the free atoms get psi4's full gradient, the frozen exactly 0.
TEST(AbinitioGradient, PartialGradientIsExactOnTheFreeAtomsAndZeroOnTheFrozen) {
  static const Psi4Gradient rows[] = {
#include "psi4_gradients.inc"
  };
  const Psi4Gradient* full = nullptr;
  for (const Psi4Gradient& r : rows)
    if (std::string(r.molecule) == "nhfcl") full = &r;
  ASSERT_NE(full, nullptr);
  const Job job = runJob("gradient_nhfcl_partial");
  expectEnd(job, 0, "Successful completion");
  EXPECT_TRUE(hasLine(job.output, "  Partial minimization performed"));
  const std::vector<double> g = gradqvValues(job);
  ASSERT_EQ(g.size(), 12u);
  for (int k = 0; k < 12; ++k) {
    if (k >= 3 && k < 9)
      EXPECT_EQ(g[k], 0.0) << k;
    else
      EXPECT_NEAR(g[k], full->grad[k], 1e-6) << k;
  }
}

// A deck that is a FIFO is refused before anything is read (status 13), whether or not anyone
// writes it: a run blocked opening or reading a pipe would hear no stop request.
TEST(AbinitioJob, ADeckThatIsAPipeIsRefusedWithoutWaitingForAWriter) {
  for (const bool writer : {false, true}) {
    SCOPED_TRACE(writer ? "a writer gives the deck" : "no writer");
    Job job{makeJobDir(fixture("water_energy")), {}, {}, {}};
    const fs::path input = job.dir.path / "input";
    const std::string deck = readFile(input);
    fs::remove(input);
    ASSERT_EQ(mkfifo(input.c_str(), 0600), 0);
    RunOptions options = jobOptions(job);
    options.timeout = std::chrono::seconds(60);
    std::atomic<bool> done = false;
    std::thread feeder([&] {
      while (writer && !done) {
        const int fd = ::open(input.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) {
          fcntl(fd, F_SETFL, 0);
          (void)!::write(fd, deck.data(), deck.size());
          ::close(fd);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    void (*keptPipe)(int) = ::signal(SIGPIPE, SIG_IGN);
    job.result = run(backendPath("qv_abinitio"), options);
    done = true;
    feeder.join();
    ::signal(SIGPIPE, keptPipe);
    job.collect();
    EXPECT_FALSE(job.result.timedOut) << "the job waited on its deck";
    ASSERT_TRUE(job.result.exited);
    EXPECT_EQ(job.result.exitStatus, 13);
    EXPECT_NE(job.result.err.find(input.string() + " is not a regular file"), std::string::npos) << job.result.err;
    ASSERT_EQ(job.retCode.size(), 2u);
    EXPECT_EQ(job.retCode[1], "Job file " + input.string() + " is not a regular file");
    EXPECT_FALSE(job.has("archive"));
    EXPECT_FALSE(job.has("output"));
  }
}

// SIGTERM once the first SCF cycle of a job of some seconds has started (seen in the output, so
// a loaded machine only delays the signal): the SCF stops at its next poll, says so, ends with
// status 14 and leaves the archive of an earlier run as it was.
TEST(AbinitioJob, TerminationRequestDuringTheScfStopsItAndKeepsThePreviousArchive) {
  Job job{makeJobDir(fixture("benzene_terminated")), {}, {}, {}};
  const std::string previous = "archive of an earlier run\n";
  writeFile(job.file("archive"), previous);
  const RunOptions options = jobOptions(job);
  std::thread runner([&] { job.result = run(backendPath("qv_abinitio"), options); });
  const std::string input = (job.dir.path / "input").string();
  bool inScf = false;
  pid_t pid = 0;
  for (int i = 0; i < 12000 && !inScf; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!job.has("output")) continue;
    const std::string text = readFile(job.file("output"));
    inScf = text.find("\n  Integral/Density Tolerance this cycle is: ") != std::string::npos;
    if (inScf) pid = processWithArgument(input);
  }
  if (pid != 0) ::kill(pid, SIGTERM);
  runner.join();
  ASSERT_TRUE(inScf) << "the SCF never started";
  ASSERT_NE(pid, 0) << "the job's process was not found";
  job.collect();
  expectEnd(job, 14, "Stopped on request");
  EXPECT_TRUE(hasLine(job.output, "  SCF stopped by request (SIGTERM)"));
  EXPECT_FALSE(hasLineStarting(job.output, "  RMS Density converged"));
  EXPECT_FALSE(hasLineStarting(job.output, "  E(HF)"));
  EXPECT_EQ(readFile(job.file("archive")), previous);
}

// SIGTERM in a long step of a drug-sized molecule (sulfanilamide, RDKit's geometry), once the
// output shows the step has begun: the job ends with status 14 within a second, where the
// in-core store's pass of some seconds and a displaced atom's six SCFs answered only at their
// end. The bound is loose (5 s) for a loaded machine; the steps themselves take far longer.
TEST(AbinitioJob, TerminationRequestsInLongStepsEndTheJobWithin5Seconds) {
  struct Case {
    const char* step;
    const char* keywords;
    const char* begun;  // output text that shows the step under way
    const char* said;   // the line the stop prints
  };
  const Case cases[] = {
      {"the integral pass of an in-core SCF", "RHF 6-31G* INCORE", "degrees of freedom",
       "  Integral pass stopped by request (SIGTERM)"},
      {"the first displaced atom of numerical frequencies", "RHF 3-21G FREQ PRINTLEV=2", " Displacing atom number:",
       "  Termination request received"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    Job job{makeJobDir(fixture("sulfanilamide_stopped")), {}, {}, {}};
    const std::string deck = readFile(job.file("input"));
    writeFile(job.file("input"), c.keywords + deck.substr(deck.find('\n')));
    RunOptions options = jobOptions(job);
    // The store of 191 functions is 1.3 GB: the sanitizers' cap for the memory-failure tests would
    // refuse it before the pass begins.
    for (auto& [name, value] : options.env)
      if (name == "ASAN_OPTIONS") value = "allocator_may_return_null=1";
    std::atomic<bool> ended{false};
    std::chrono::steady_clock::time_point endedAt;
    std::thread runner([&] {
      job.result = run(backendPath("qv_abinitio"), options);
      endedAt = std::chrono::steady_clock::now();
      ended = true;
    });
    const std::string input = (job.dir.path / "input").string();
    bool begun = false;
    pid_t pid = 0;
    for (int i = 0; i < 12000 && !begun && !ended; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      if (!job.has("output")) continue;
      begun = readFile(job.file("output")).find(c.begun) != std::string::npos;
      if (begun) pid = processWithArgument(input);
    }
    const auto signalled = std::chrono::steady_clock::now();
    if (pid != 0) ::kill(pid, SIGTERM);
    runner.join();
    ASSERT_TRUE(begun) << "the step never began";
    ASSERT_NE(pid, 0) << "the job's process was not found";
    EXPECT_LT(std::chrono::duration<double>(endedAt - signalled).count(), 5.0);
    job.collect();
    expectEnd(job, 14, "Stopped on request");
    EXPECT_TRUE(hasLine(job.output, c.said));
    EXPECT_FALSE(job.has("archive"));
  }
}

// ---- Job files: links, locks, unwritable files, long paths, stale temporaries ----------------

mode_t modeOf(const fs::path& p) {
  struct stat st{};
  return ::lstat(p.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// First field of ret_code's first line, or -1.
int retCodeStatus(const Job& job) {
  int status = -1;
  if (!job.retCode.empty()) std::sscanf(job.retCode[0].c_str(), "%d", &status);
  return status;
}

Job runOn(Job job, RunOptions options) {
  job.result = run(backendPath("qv_abinitio"), options);
  job.collect();
  return job;
}

Job runOn(Job job) {
  const RunOptions options = jobOptions(job);
  return runOn(std::move(job), options);
}

TEST(AbinitioJobFiles, LinkWhereAJobFileBelongsFailsTheRunAndLeavesItsTargetAlone) {
  for (const char* name : {"output", "proparc", "archive", "ret_code", "input"}) {
    SCOPED_TRACE(name);
    Job job{makeJobDir(fixture("water_check")), {}, {}, {}};
    const fs::path victim = job.dir.root.path() / "victim";
    const std::string before = name == std::string("input") ? readFile(job.file("input")) : "private text\n";
    writeFile(victim, before);
    ::chmod(victim.c_str(), 0600);
    fs::remove(job.file(name));
    fs::create_symlink("../victim", job.file(name));
    job = runOn(std::move(job));
    ASSERT_TRUE(job.result.exited);
    EXPECT_NE(job.result.exitStatus, 0);
    EXPECT_NE(job.result.err.find(job.file(name).string()), std::string::npos) << job.result.err;
    EXPECT_TRUE(fs::is_symlink(job.file(name)));
    EXPECT_EQ(readFile(victim), before);
    EXPECT_EQ(modeOf(victim), 0600u);
    if (name != std::string("ret_code")) {
      EXPECT_NE(retCodeStatus(job), 0);
    }
  }
}

TEST(AbinitioJobFiles, ReplacedFilesKeepThePermissionsOfTheFilesTheyReplace) {
  Job job{makeJobDir(fixture("water_optimisation")), {}, {}, {}};
  for (const char* name : {"archive", "proparc", "ret_code"}) {
    writeFile(job.file(name), " old\n");
    ::chmod(job.file(name).c_str(), 0600);
  }
  job = runOn(std::move(job));
  ASSERT_TRUE(job.result.exited);
  EXPECT_EQ(job.result.exitStatus, 1);
  for (const char* name : {"archive", "proparc", "ret_code"}) {
    // The job fails: the archive of the run before it stays as it was.
    if (name == std::string("archive")) EXPECT_EQ(readFile(job.file(name)), " old\n");
    else EXPECT_NE(readFile(job.file(name)), " old\n") << name;
    EXPECT_EQ(modeOf(job.file(name)), 0600u) << name;
  }
}

// The first run, a job of some seconds, is held (SIGSTOP) once it has started while the second
// one starts in the same directory.
TEST(AbinitioJobFiles, SecondRunOnABusyJobDirectoryFailsAndTouchesNothing) {
  Job job{makeJobDir(fixture("benzene_terminated")), {}, {}, {}};
  const std::string input = job.file("input").string();
  const RunOptions options = jobOptions(job);
  RunResult first;
  std::thread runner([&] { first = run(backendPath("qv_abinitio"), options); });

  std::string outputBefore, retCodeBefore;
  pid_t pid = 0;
  for (int i = 0; i < 12000 && pid == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (job.has("output")) outputBefore = readFile(job.file("output"));
    if (outputBefore.find("Calculation started") != std::string::npos) pid = processWithArgument(input);
  }
  RunResult second;
  if (pid != 0) {
    ::kill(pid, SIGSTOP);
    outputBefore = readFile(job.file("output"));
    retCodeBefore = readFile(job.file("ret_code"));
    RunOptions again = options;
    again.timeout = std::chrono::seconds(20);
    second = run(backendPath("qv_abinitio"), again);
    EXPECT_EQ(readFile(job.file("output")), outputBefore);
    EXPECT_EQ(readFile(job.file("ret_code")), retCodeBefore);
    ::kill(pid, SIGCONT);
  }
  runner.join();
  ASSERT_NE(pid, 0) << "the first run was not seen running";
  EXPECT_FALSE(second.timedOut);
  ASSERT_TRUE(second.exited);
  EXPECT_NE(second.exitStatus, 0);
  EXPECT_NE(second.err.find("in use"), std::string::npos) << second.err;
  EXPECT_EQ(second.out, "");
  job.result = first;
  job.collect();
  expectEnd(job, 0, "Successful completion");
  std::size_t banners = 0;
  for (const std::string& l : job.output) banners += l.rfind("  Calculation started: ", 0) == 0 ? 1 : 0;
  EXPECT_EQ(banners, 1u);
}

// A property archive that cannot be written (here past the file-size limit, as on a full disk)
// leaves the old one and is no success. The old one is large, so the archive and output still fit;
// the new archive, written before, does not stay beside the old property archive: the archive of
// an earlier run is put back, and without one no archive is left.
TEST(AbinitioJobFiles, APropertyArchiveThatCannotBeWrittenFailsTheJob) {
  for (const bool earlierRun : {false, true}) {
    SCOPED_TRACE(earlierRun ? "after an earlier run" : "first run");
    Job job{makeJobDir(fixture("water_energy")), {}, {}, {}};
    std::string archive;
    if (earlierRun) {
      job = runOn(std::move(job));
      ASSERT_EQ(job.result.exitStatus, 0);
      archive = readFile(job.file("archive"));
    }
    std::string old = " old property archive\n    \n";
    for (int i = 0; i < 6000; ++i) old += " PROP VALUE OLD_" + std::to_string(i) + " = 1.0\n";
    writeFile(job.file("proparc"), old);
    rlimit kept{};
    ::getrlimit(RLIMIT_FSIZE, &kept);
    void (*keptSignal)(int) = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = kept;
    small.rlim_cur = 64 * 1024;
    ::setrlimit(RLIMIT_FSIZE, &small);
    job = runOn(std::move(job));
    ::setrlimit(RLIMIT_FSIZE, &kept);
    ::signal(SIGXFSZ, keptSignal);
    ASSERT_TRUE(job.result.exited) << job.result.termSignal;
    EXPECT_EQ(job.result.exitStatus, 1);
    EXPECT_EQ(job.retCode, retCodeOf(1, "The property archive could not be written, see output."));
    EXPECT_EQ(readFile(job.file("proparc")), old);
    if (earlierRun) {
      EXPECT_TRUE(readFile(job.file("archive")) == archive) << "the new archive stayed";
    } else {
      EXPECT_FALSE(fs::exists(job.file("archive")));
    }
    for (const auto& entry : fs::directory_iterator(job.dir.path))
      EXPECT_NE(entry.path().filename().string().rfind("archive.", 0), 0u) << entry.path();
  }
}

// An archive that cannot be written (past the file-size limit, as on a full disk; the output and
// the property archive would fit): the job fails with the reason, and neither the archive nor the
// property archive is replaced, so the two left are the previous run's and agree.
TEST(AbinitioJobFiles, AnArchiveThatCannotBeWrittenKeepsBothArchivesAndSaysWhy) {
  Job job = runOn(Job{makeJobDir(fixture("water_energy")), {}, {}, {}});
  ASSERT_EQ(job.result.exitStatus, 0);
  const std::string archive = readFile(job.file("archive")), proparc = readFile(job.file("proparc"));
  ASSERT_GT(archive.size(), 8000u);
  rlimit kept{};
  ::getrlimit(RLIMIT_FSIZE, &kept);
  void (*keptSignal)(int) = ::signal(SIGXFSZ, SIG_IGN);
  rlimit small = kept;
  small.rlim_cur = 4096;
  ::setrlimit(RLIMIT_FSIZE, &small);
  job = runOn(std::move(job));
  ::setrlimit(RLIMIT_FSIZE, &kept);
  ::signal(SIGXFSZ, keptSignal);
  ASSERT_TRUE(job.result.exited) << job.result.termSignal;
  EXPECT_EQ(job.result.exitStatus, 1);
  EXPECT_EQ(job.retCode, retCodeOf(1, "The archive could not be written: File too large"));
  EXPECT_TRUE(hasLine(job.output, "    Error completing Archive (disk full?)"));
  EXPECT_EQ(readFile(job.file("archive")), archive);
  EXPECT_EQ(readFile(job.file("proparc")), proparc);
}

// A ret_code the run cannot replace: it says so and stops before the job's work.
TEST(AbinitioJobFiles, ReturnFileThatCannotBeWrittenStopsTheRunBeforeItsWork) {
  Job job{makeJobDir(fixture("water_optimisation")), {}, {}, {}};
  fs::create_directory(job.file("ret_code"));
  job = runOn(std::move(job));
  ASSERT_TRUE(job.result.exited);
  EXPECT_NE(job.result.exitStatus, 0);
  EXPECT_NE(job.result.err.find(job.file("ret_code").string()), std::string::npos) << job.result.err;
  EXPECT_FALSE(job.has("output"));
  EXPECT_FALSE(job.has("archive"));
}

TEST(AbinitioJobFiles, StaleSuccessInAReadOnlyJobDirectoryIsWithdrawn) {
  if (::geteuid() == 0) GTEST_SKIP() << "permissions do not bind the superuser";
  Job job{makeJobDir(fixture("water_check")), {}, {}, {}};
  writeFile(job.file("ret_code"), "    0 0 163 qv_abinitio\nSuccessful completion\n");
  ::chmod(job.dir.path.c_str(), 0555);
  job = runOn(std::move(job));
  ::chmod(job.dir.path.c_str(), 0755);
  ASSERT_TRUE(job.result.exited);
  EXPECT_NE(job.result.exitStatus, 0);
  EXPECT_NE(job.result.err.find("ret_code"), std::string::npos) << job.result.err;
  EXPECT_NE(retCodeStatus(job), 0);
  EXPECT_FALSE(job.has("output"));
}

TEST(AbinitioJobFiles, OutputThatCannotBeWrittenStopsTheRun) {
  struct Case {
    const char* what;
    bool directory;
  } cases[] = {{"a directory", true}, {"a read-only file", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.directory && ::geteuid() == 0) continue;  // permissions do not bind the superuser
    Job job{makeJobDir(fixture("water_check")), {}, {}, {}};
    if (c.directory) {
      fs::create_directory(job.file("output"));
    } else {
      writeFile(job.file("output"), "earlier text\n");
      ::chmod(job.file("output").c_str(), 0444);
    }
    job = runOn(std::move(job));
    ASSERT_TRUE(job.result.exited);
    EXPECT_EQ(job.result.exitStatus, 13);
    EXPECT_NE(job.result.err.find(job.file("output").string()), std::string::npos) << job.result.err;
    EXPECT_EQ(retCodeStatus(job), 13);
    if (!c.directory) {
      EXPECT_EQ(readFile(job.file("output")), "earlier text\n");
    }
  }
}

// A job directory at the end of a chain of folders: the whole input path is chars long.
Job deepJob(std::size_t chars) {
  Job job{makeJobDir(fixture("water_check")), {}, {}, {}};
  const std::string leaf = job.dir.path.filename().string();
  const std::string tail = "/" + leaf + "/input";
  fs::path deep = job.dir.root.path();
  for (std::size_t length = deep.string().size() + tail.size(); length < chars;) {
    // Segments of up to 200 characters, never leaving a remainder of one (a lone "/").
    const std::size_t left = chars - length;
    const std::size_t n = left > 201 ? (left == 202 ? 199 : 200) : left - 1;
    deep /= std::string(n, 'd');
    length += n + 1;
  }
  fs::create_directories(deep);
  fs::rename(job.dir.path, deep / leaf);
  job.dir.path = deep / leaf;
  EXPECT_EQ((job.dir.path / "input").string().size(), chars);
  return job;
}

TEST(AbinitioJobFiles, JobPathsTheRunTimeCannotHoldAreRefusedBeforeAnythingIsWritten) {
  // Near the limit: the job runs and its files stay in its directory.
  {
    Job job = deepJob(2020);
    const fs::path parent = job.dir.path.parent_path();
    job = runOn(std::move(job));
    expectEnd(job, 0, "Successful completion");
    EXPECT_EQ(listFiles(parent).size(), listFiles(job.dir.path).size());
  }
  // Over it: nothing is written anywhere.
  {
    Job job = deepJob(2058);
    const std::vector<std::string> before = listFiles(job.dir.root.path());
    job = runOn(std::move(job));
    ASSERT_TRUE(job.result.exited);
    EXPECT_NE(job.result.exitStatus, 0);
    EXPECT_NE(job.result.err.find("long"), std::string::npos) << job.result.err;
    EXPECT_EQ(listFiles(job.dir.root.path()), before);
  }
}

TEST(AbinitioJobFiles, StaleTemporariesOfAKilledRunAreRemovedAndNothingElse) {
  Job job{makeJobDir(fixture("water_check")), {}, {}, {}};
  const fs::path victim = job.dir.root.path() / "victim";
  writeFile(victim, "kept\n");
  const std::vector<std::string> stale = {"archive.Ab12Cd", "ret_code.q1W2e3", "proparc.ZZZZZZ"};
  const std::vector<std::string> kept = {"archive.Ab12C", "archive.Ab12Cde", "output.Ab12Cd", "archive.Ab-2Cd",
                                         "xarchive.Ab12Cd"};
  for (const std::string& n : stale) writeFile(job.file(n.c_str()), std::string(4096, 'x'));
  for (const std::string& n : kept) writeFile(job.file(n.c_str()), "mine\n");
  fs::create_directory(job.file("ret_code.DIR123"));
  fs::create_symlink("../victim", job.file("proparc.LINK12"));
  job = runOn(std::move(job));
  expectEnd(job, 0, "Successful completion");
  for (const std::string& n : stale) EXPECT_FALSE(job.has(n.c_str())) << n;
  for (const std::string& n : kept) EXPECT_EQ(readFile(job.file(n.c_str())), "mine\n") << n;
  EXPECT_TRUE(fs::is_directory(job.file("ret_code.DIR123")));
  EXPECT_TRUE(fs::is_symlink(job.file("proparc.LINK12")));
  EXPECT_EQ(readFile(victim), "kept\n");
}

}  // namespace
