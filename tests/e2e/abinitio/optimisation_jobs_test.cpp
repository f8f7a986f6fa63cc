// qv_abinitio optimisation jobs: minima and a saddle against psi4, the statuses and exits of
// the optimisation branch, checkpoints, a termination request and the restart from its checkpoint.
#include <algorithm>
#include <array>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "abinitio_job.h"

namespace {

using namespace abinitio_e2e;

// psi4 1.3.2 (tests/reference/opt/psi4_optimisations.py): optking, scf_type pk, our basis,
// g_convergence gau_verytight, same starts. Energies in hartree, geometries in Angstrom.
struct Reference {
  const char* fixture;
  double energy;
  std::vector<double> xyz;
};
const Reference kWater321g{"opt_water_321g", -75.5859597442,
                           {0.000000, -0.000000, 0.086906, 0.000000, 0.780465, -0.483453, 0.000000, -0.780465, -0.483453}};
const Reference kAmmonia321g{"opt_ammonia_321g", -55.8722034602,
                             {-0.000000, 0.000000, 0.011783, 0.962011, -0.000000, -0.270594, -0.481005, 0.833126,
                              -0.270594, -0.481005, -0.833126, -0.270594}};
const Reference kEthane321g{"opt_ethane_321g", -78.7939480189,
                            {0.000000, 0.000000, 0.771209, -0.000000, -0.000000, -0.771209, 1.013500, -0.000000,
                             1.156094, -0.506750, 0.877717, 1.156094, -0.506750, -0.877717, 1.156094, 0.506750,
                             0.877717, -1.156094, -1.013500, -0.000000, -1.156094, 0.506750, -0.877717, -1.156094}};
const Reference kWaterSto3g{"opt_water_nosym", -74.9659013648,
                            {0.000000, -0.000000, 0.130535, 0.000000, 0.758080, -0.505267, 0.000000, -0.758080, -0.505267}};
// opt_type ts, full_hess_every 0.
const Reference kHcnSaddle{"opt_hcn_ts_sto3g", -91.5648512002,
                           {0.023997, 0.000000, 0.007297, -0.066503, 0.000000, 1.225294, 1.142505, 0.000000, 0.447409}};
// psi4 1.3.2 hessian('scf') at the saddle search's start (same settings), lower triangle by rows.
const double kHcnStartHessian[] = {
    0.0871447416, 0.0000000000, -0.0617037856, -0.0026752883, 0.0000000000,
    1.4177114754, 0.1614416113, -0.0000000000, 0.0637600522, -0.0306743082,
    -0.0000000000, 0.0483557379, -0.0000000000, 0.0000000000, -0.0472072662,
    0.0004260789, -0.0000000000, -1.4716908682, -0.0225777565, 0.0000000000,
    1.4869901707, -0.2485863529, -0.0000000000, -0.0610847639, -0.1307673031,
    -0.0000000000, 0.0221516775, 0.3793536559, 0.0000000000, 0.0133480477,
    -0.0000000000, -0.0000000000, -0.0011484717, 0.0000000000, 0.0000000000,
    -0.0121995759, 0.0022492094, 0.0000000000, 0.0539793928, -0.0411822957,
    0.0000000000, -0.0152993025, 0.0389330863, -0.0000000000, -0.0386800902,
};

// An optimisation job, with a previous archive when one is given.
Job runJobAfter(const std::string& name, const fs::path& previousArchive) {
  Job job{makeJobDir(fixture(name)), {}, {}, {}};
  if (!previousArchive.empty()) fs::copy_file(previousArchive, job.file("parchive"));
  job.result = run(backendPath("qv_abinitio"), jobOptions(job));
  job.collect();
  return job;
}

// A job sent SIGTERM as soon as its first checkpoint archive appears.
Job runJobTerminatedAtFirstCheckpoint(const std::string& name) {
  Job job{makeJobDir(fixture(name)), {}, {}, {}};
  RunOptions options = jobOptions(job);
  options.signal = SIGTERM;
  options.signalWhenExists = job.file("archive");
  job.result = run(backendPath("qv_abinitio"), options);
  job.collect();
  return job;
}

void expectExit(const Job& job, int status, const std::string& reason) {
  ASSERT_TRUE(job.result.started) << job.result.spawnError;
  ASSERT_TRUE(job.result.exited) << "signal " << job.result.termSignal;
  EXPECT_EQ(job.result.exitStatus, status);
  EXPECT_EQ(job.retCode, retCodeOf(status, reason));
  EXPECT_TRUE(hasLine(job.output, "  Reason for exit: " + reason));
}

const std::string kSuccess = "Successful completion";
const std::string kOtherFailure = "Error Occurred, see output for details";

// The last coordinate table of the output (Angstrom).
std::vector<double> finalGeometry(const Job& job) {
  std::vector<double> xyz;
  for (std::size_t i = 0; i < job.output.size(); ++i) {
    if (job.output[i].find("Cartesian Coordinates (Angstroms)") == std::string::npos) continue;
    xyz.clear();
    // Rows: mark, element, number or label, three coordinates; the table ends at anything else.
    for (std::size_t k = i + 4; k < job.output.size(); ++k) {
      char element[4] = {}, tag[16] = {};
      double x = 0, y = 0, z = 0;
      if (std::sscanf(job.output[k].c_str(), " %3s %15s %lf %lf %lf", element, tag, &x, &y, &z) != 5) break;
      xyz.insert(xyz.end(), {x, y, z});
    }
  }
  return xyz;
}

double finalEnergy(const Job& job) {
  double e = 0.0;
  for (const std::string& l : job.output) std::sscanf(l.c_str(), "  E(HF)  = %lf a.u.", &e);
  return e;
}

// Energy evaluations: the summary lines, line-search re-evaluations included.
int cycles(const Job& job) {
  int count = 0;
  for (const std::string& l : job.output) {
    int c = 0;
    double e = 0.0, g = 0.0, d = 0.0;
    if (l.size() >= 39 && l.compare(0, 3, "   ") == 0 && l[13] == '.' &&
        std::sscanf(l.c_str(), "%d %lf %lf %lf", &c, &e, &g, &d) == 4)
      ++count;
  }
  return count;
}

double distance(const std::vector<double>& x, int a, int b) {
  double s = 0.0;
  for (int k = 0; k < 3; ++k) s += (x[3 * a + k] - x[3 * b + k]) * (x[3 * a + k] - x[3 * b + k]);
  return std::sqrt(s);
}

double angleDegrees(const std::vector<double>& x, int a, int c, int b) {
  const double ab = distance(x, a, b), ac = distance(x, a, c), cb = distance(x, c, b);
  return std::acos((ac * ac + cb * cb - ab * ab) / (2 * ac * cb)) * 180.0 / M_PI;
}

// Orientation-free comparison: every distance to tol Angstrom, every angle to angleTol degrees.
void expectSameShape(const std::vector<double>& ours, const std::vector<double>& theirs, double tol, double angleTol) {
  ASSERT_EQ(ours.size(), theirs.size());
  const int n = static_cast<int>(ours.size() / 3);
  for (int a = 0; a < n; ++a)
    for (int b = a + 1; b < n; ++b) {
      EXPECT_NEAR(distance(ours, a, b), distance(theirs, a, b), tol) << a << "-" << b;
      for (int c = 0; c < n; ++c)
        if (c != a && c != b && distance(theirs, a, c) < 1.6 && distance(theirs, b, c) < 1.6) {
          EXPECT_NEAR(angleDegrees(ours, a, c, b), angleDegrees(theirs, a, c, b), angleTol) << a << c << b;
        }
    }
}

void expectMatches(const Job& job, const Reference& r) {
  EXPECT_NEAR(finalEnergy(job), r.energy, 1e-6);
  expectSameShape(finalGeometry(job), r.xyz, 1e-3, 0.1);
}

// The default TOLG (3e-4) leaves a soft bend up to g / k = 3e-4 / 0.16 rad, about 0.1 degree, from
// psi4's tight minimum (water's H-H distance 1.3e-3 Angstrom): distances are held to 2e-3
// Angstrom, angles to 0.2 degrees, the energy to 1e-6 hartree.
TEST(AbinitioOptimisation, MinimaFromRoughStartsMatchPsi4) {
  for (const Reference* r : {&kWater321g, &kAmmonia321g, &kEthane321g, &kWaterSto3g}) {
    SCOPED_TRACE(r->fixture);
    const Job job = runJob(r->fixture);
    expectExit(job, 0, kSuccess);
    EXPECT_NEAR(finalEnergy(job), r->energy, 1e-6);
    expectSameShape(finalGeometry(job), r->xyz, 2e-3, 0.2);
    // The final archive carries the Hessian for the next job.
    ASSERT_TRUE(job.has("archive"));
    EXPECT_NE(readFile(job.file("archive")).find("\nHESSIAN "), std::string::npos);
  }
}

// The archive of an energy job at the start with the saddle's start Hessian appended: what a
// frequency job would leave.
std::string archiveWithHessian(const Job& energy) {
  std::string text = readFile(energy.file("archive"));
  text += "HESSIAN   psi4      \n   9\n";
  char field[32];
  for (int i = 0, k = 0; i < 9; ++i) {
    for (int j = 0; j <= i; ++j, ++k) {
      std::snprintf(field, sizeof field, "%19.10E", kHcnStartHessian[k]);
      text += field;
      if (j % 4 == 3 || j == i) text += "\n";
    }
  }
  return text;
}

TEST(AbinitioOptimisation, SaddleOfHcnIsomerisationMatchesPsi4) {
  const Job start = runJob("opt_hcn_start_sto3g");
  expectExit(start, 0, kSuccess);
  const fs::path archive = start.dir.root.path() / "with_hessian";
  writeFile(archive, archiveWithHessian(start));
  const Job job = runJobAfter(kHcnSaddle.fixture, archive);
  expectExit(job, 0, kSuccess);
  EXPECT_TRUE(hasLine(job.output, "   Hessian from  psi4      calculation used."));
  expectMatches(job, kHcnSaddle);
  // Every cycle of the summary reports the one negative eigenvalue.
  int negative = 0;
  for (const std::string& l : job.output)
    if (l.size() == 49 && l.compare(44, 5, "    1") == 0) ++negative;
  EXPECT_GE(negative, 2);
  EXPECT_EQ(negative, cycles(job));
}

// Planar ammonia whose coordinates, rounded, keep only C2v: the first step brings it within the
// tolerance of D3h. The higher group is ignored, and the geometry stays in the frame of the group
// kept (turned into the higher group's frame, the kept operations collapsed every atom onto the
// nitrogen: "Atoms too close together").
TEST(AbinitioOptimisation, HigherGroupFoundOnTheWayLeavesTheGeometryWhole) {
  const Job job = runJob("ts_ammonia_planar_rounded");
  expectExit(job, 0, kSuccess);
  const std::vector<double> xyz = finalGeometry(job);
  ASSERT_EQ(xyz.size(), 12u);
  for (int h = 1; h <= 3; ++h) EXPECT_NEAR(distance(xyz, 0, h), 1.0, 0.05) << h;
  EXPECT_NEAR(distance(xyz, 0, 1), distance(xyz, 0, 2), 1e-4);
  EXPECT_NEAR(distance(xyz, 0, 1), distance(xyz, 0, 3), 1e-4);
}

TEST(AbinitioOptimisation, EndsAndStatusesOfTheOptimisationBranch) {
  struct Case {
    const char* fixture;
    int exit;
    std::string reason;
    const char* line;
    bool archive;
  } cases[] = {
      {"opt_water_numerical", 1,
       "Geometry optimisations on numerical gradients without constraints are not available in this "
       "installation",
       " NUMERICAL GRADIENTS NOT SUPPORTED ....STOP", false},
      // A failed run's reason is the last message it printed.
      {"opt_water_cycle_limit", 2, "Optimization has exceeded    2 steps - stop", "  ISTATUS =   -2", true},
      {"opt_trimethyl_phosphate_cycle_limit", 2, "Optimization has exceeded    1 steps - stop",
       "  Optimization has exceeded    1 steps - stop", true},
      {"opt_water_nosym", 0, kSuccess, "  ISTATUS =   99", true},
      {"opt_water_nosym_limit", 2, "Optimization has exceeded    2 steps - stop", "  ISTATUS =  -99", true},
      {"opt_water_scf_failure", 29, "SCF did not converge - abort optimization",
       "  SCF did not converge - abort optimization", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const Job job = runJob(c.fixture);
    expectExit(job, c.exit, c.reason);
    EXPECT_TRUE(hasLine(job.output, c.line)) << c.line;
    EXPECT_EQ(job.has("archive"), c.archive);
  }
}

TEST(AbinitioOptimisation, RunStoppedAtItsCycleLimitStillArchivesItsHessian) {
  const Job job = runJob("opt_water_cycle_limit");
  const std::string text = readFile(job.file("archive"));
  // The final archive, marked failed, keeps the Hessian of the last cycle for a restart.
  EXPECT_NE(text.find("\nHESSIAN "), std::string::npos);
  EXPECT_TRUE(hasLine(job.output, "  Optimization has exceeded    2 steps - stop"));
}

TEST(AbinitioOptimisation, PreviousArchiveDecidesTheStartHessian) {
  // Another molecule's archive is refused before the optimiser.
  const Job water = runJob("opt_water_321g");
  const Job other = runJobAfter("opt_ammonia_ts_other_archive", water.file("archive"));
  expectExit(other, 1, "input and prev. archive are inconsistent");
  EXPECT_FALSE(hasLine(other.output, "  Eigenvector following transition state search"));
  // A Hessian of another size stops the job.
  const Job energy = runJob("opt_hcn_start_sto3g");
  std::string text = archiveWithHessian(energy);
  text.replace(text.find("HESSIAN   psi4      \n   9\n"), 26, "HESSIAN   psi4      \n   6\n");
  const fs::path wrongSize = energy.dir.root.path() / "wrong_size";
  writeFile(wrongSize, text);
  const Job refused = runJobAfter("opt_hcn_ts_limit", wrongSize);
  expectExit(
      refused, 1,
      "Call from GETHES Hessian on archive file has 6 parameters Current system has 9 parameters Archive "
      "entry incompatible with current system");
  EXPECT_TRUE(hasLine(refused.output, "    Hessian on archive file has   6 parameters"));
  EXPECT_TRUE(hasLine(refused.output, "    Current system has   9 parameters"));
  EXPECT_TRUE(hasLine(refused.output, "    Archive entry incompatible with current system"));
  // A truncated Hessian section stops the job; so does HESS=READ of an archive without one.
  std::string cut = archiveWithHessian(energy);
  cut.resize(cut.find("HESSIAN   psi4") + 60);
  const fs::path truncated = energy.dir.root.path() / "truncated";
  writeFile(truncated, cut);
  const Job shortened = runJobAfter("opt_hcn_ts_limit", truncated);
  expectExit(shortened, 1, "The archive's Hessian section is truncated");
  EXPECT_TRUE(hasLine(shortened.output, "  The archive's Hessian section is truncated"));
  const Job read = runJobAfter("opt_hcn_hess_read", energy.file("archive"));
  expectExit(read, 1, "No Hessian information found on archive");
  EXPECT_TRUE(hasLine(read.output, "  No Hessian information found on archive"));
  // A frequency run's checkpoint (progress above 0) holds a partial Hessian: not used.
  std::string partial = archiveWithHessian(energy);
  const std::size_t counts = partial.find('\n', partial.find('\n') + 1) + 1;
  partial.replace(counts + 28, 4, "   5");
  const fs::path unfinished = energy.dir.root.path() / "unfinished";
  writeFile(unfinished, partial);
  const Job guessed = runJobAfter("opt_hcn_ts_limit", unfinished);
  expectExit(guessed, 2, "Optimization has exceeded    1 steps - stop");
  EXPECT_TRUE(hasLine(guessed.output, "  The archive holds a partial Hessian of an unfinished frequency run: not used"));
  EXPECT_FALSE(hasLine(guessed.output, "   Hessian from  psi4      calculation used."));
  // An energy job's archive has no Hessian: the search starts from the diagonal guess.
  const Job search = runJobAfter("opt_hcn_ts_limit", energy.file("archive"));
  expectExit(search, 2, "Optimization has exceeded    1 steps - stop");
  EXPECT_TRUE(hasLine(search.output, "  No Hessian information found on archive"));
  EXPECT_EQ(cycles(search), 1);
}

// A plain OPT in a folder that holds an energy job's archive starts from that geometry and the
// diagonal guess; after an optimisation it takes the archived Hessian.
TEST(AbinitioOptimisation, OptimisationAfterAnEnergyJobStartsFromTheGuess) {
  const Job energy = runJob("energy_water_321g");
  expectExit(energy, 0, kSuccess);
  const Job opt = runJobAfter("opt_water_321g", energy.file("archive"));
  expectExit(opt, 0, kSuccess);
  EXPECT_TRUE(hasLine(opt.output, "  No Hessian information found on archive"));
  EXPECT_NEAR(finalEnergy(opt), kWater321g.energy, 1e-6);
  const Job again = runJobAfter("opt_water_321g", opt.file("archive"));
  expectExit(again, 0, kSuccess);
  EXPECT_TRUE(hasLine(again.output, "   Hessian from  3-21G     calculation used."));
  EXPECT_LT(cycles(again), cycles(opt));
  EXPECT_NEAR(finalEnergy(again), kWater321g.energy, 1e-6);
}

// OPTLOG asks for the archive update after every checkpoint, which this back end does not do: it
// says so each time and the run is the plain one.
TEST(AbinitioOptimisation, OptlogSaysTheArchiveUpdateIsNotDoneAfterEachCheckpoint) {
  const Job job = runJob("opt_water_optlog");
  expectExit(job, 0, kSuccess);
  const long said = std::count(job.output.begin(), job.output.end(), " Updateing archive not implemented!");
  EXPECT_GE(said, 1);
  EXPECT_EQ(said, cycles(job));
  EXPECT_NEAR(finalEnergy(job), kWater321g.energy, 1e-6);
  EXPECT_FALSE(job.has("min_archive"));
}

TEST(AbinitioOptimisation, TerminationRequestLeavesAWholeCheckpointThatRestartsSooner) {
  const Job fresh = runJob("opt_ethane_tight");
  expectExit(fresh, 0, kSuccess);
  // The first checkpoint appears after cycle 1; the request ends the run after the next one.
  Job job = runJobTerminatedAtFirstCheckpoint("opt_ethane_tight");
  expectExit(job, 14, "Stopped on request");
  const std::string checkpoint = readFile(job.file("archive"));
  EXPECT_EQ(checkpoint.rfind("  INTERMEDIATE ARCHIVE FILE", 0), 0u);
  EXPECT_NE(checkpoint.find("\nOPTCYC  \n"), std::string::npos);
  EXPECT_NE(checkpoint.find("\nHESSIAN "), std::string::npos);
  const int done = cycles(job);
  EXPECT_LT(done, cycles(fresh));

  const Job restart = runJobAfter("opt_ethane_tight", job.file("archive"));
  expectExit(restart, 0, kSuccess);
  expectSameShape(finalGeometry(restart), finalGeometry(fresh), 1e-5, 1e-3);
  EXPECT_LT(cycles(restart), cycles(fresh));
}

// Summary energies, one per energy evaluation.
std::vector<double> cycleEnergies(const Job& job) {
  std::vector<double> energies;
  for (const std::string& l : job.output) {
    int c = 0;
    double e = 0.0, g = 0.0, d = 0.0;
    if (l.size() >= 39 && l.compare(0, 3, "   ") == 0 && l[13] == '.' &&
        std::sscanf(l.c_str(), "%d %lf %lf %lf", &c, &e, &g, &d) == 4)
      energies.push_back(e);
  }
  return energies;
}

// An archive as a semi-empirical pre-step would leave it: the rough water start (bohr) turned by R,
// with a finished optimisation's Hessian turned the same way (R H_ab R^T per atom pair).
std::string preStepArchive(const std::string& finished, const double R[9]) {
  std::vector<std::string> lines = linesOf(finished);
  std::size_t h = 0;
  while (h < lines.size() && lines[h].rfind("HESSIAN", 0) != 0) ++h;
  std::vector<double> values;
  const std::size_t rowLines = 15;  // rows 1..9 of the lower triangle, four values a line
  for (std::size_t k = h + 2; k < h + 2 + rowLines; ++k)
    for (std::size_t c = 0; c + 19 <= lines[k].size(); c += 19) values.push_back(std::stod(lines[k].substr(c, 19)));
  double H[9][9];
  for (int i = 0, k = 0; i < 9; ++i)
    for (int j = 0; j <= i; ++j, ++k) H[i][j] = H[j][i] = values[k];
  auto turn = [&](const double* v, double* out) {
    for (int r = 0; r < 3; ++r) out[r] = R[r] * v[0] + R[r + 3] * v[1] + R[r + 6] * v[2];
  };
  double T[9][9];
  for (int a = 0; a < 3; ++a)
    for (int b = 0; b < 3; ++b)
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
          double s = 0.0;
          for (int k = 0; k < 3; ++k)
            for (int l = 0; l < 3; ++l) s += R[r + 3 * k] * H[3 * a + k][3 * b + l] * R[c + 3 * l];
          T[3 * a + r][3 * b + c] = s;
        }
  const double start[3][4] = {{8, 0.0, 0.0, 0.12}, {1, 0.0, 0.8, -0.5}, {1, 0.0, -0.8, -0.5}};
  std::string text;
  for (int k = 0; k < 3; ++k) text += lines[k] + "\n";
  text += "GEOMETRY\n";
  char field[64];
  for (const auto& atom : start) {
    const double v[3] = {atom[1] * 1.8897259885789233, atom[2] * 1.8897259885789233, atom[3] * 1.8897259885789233};
    double w[3];
    turn(v, w);
    std::snprintf(field, sizeof field, "%3d%14.7f%14.7f%14.7f\n", static_cast<int>(atom[0]), w[0], w[1], w[2]);
    text += field;
  }
  for (std::size_t k = 7; k < h + 2; ++k) text += lines[k] + "\n";
  for (int i = 0; i < 9; ++i)
    for (int j = 0; j <= i; ++j) {
      std::snprintf(field, sizeof field, "%19.10E", T[i][j]);
      text += field;
      if (j % 4 == 3 || j == i) text += "\n";
    }
  for (std::size_t k = h + 2 + rowLines; k < lines.size(); ++k) text += lines[k] + "\n";
  return text;
}

TEST(AbinitioOptimisation, PreStepArchiveSuppliesTheGeometryAndATurnedHessian) {
  const Job finished = runJob("opt_water_321g");
  const double c = std::cos(0.5), s = std::sin(0.5), c2 = std::cos(0.3), s2 = std::sin(0.3);
  // About x by 0.5 rad, then about z by 0.3 rad (by columns).
  const double Rx[9] = {1, 0, 0, 0, c, s, 0, -s, c}, Rz[9] = {c2, s2, 0, -s2, c2, 0, 0, 0, 1};
  double R[9];
  for (int r = 0; r < 3; ++r)
    for (int q = 0; q < 3; ++q) R[r + 3 * q] = Rz[r] * Rx[3 * q] + Rz[r + 3] * Rx[1 + 3 * q] + Rz[r + 6] * Rx[2 + 3 * q];
  const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  const std::string archive = readFile(finished.file("archive"));
  std::vector<std::vector<double>> runs;
  for (const double* turn : {I, static_cast<const double*>(R)}) {
    const fs::path previous = finished.dir.root.path() / (turn == I ? "prestep_plain" : "prestep_turned");
    writeFile(previous, preStepArchive(archive, turn));
    const Job job = runJobAfter("opt_water_preopt", previous);
    expectExit(job, 0, kSuccess);
    EXPECT_TRUE(hasLineStarting(job.output, "  Coordinates read from pre-optimization:"));
    EXPECT_TRUE(hasLine(job.output, "   Hessian from  3-21G     calculation used."));
    EXPECT_NEAR(finalEnergy(job), kWater321g.energy, 1e-6);
    runs.push_back(cycleEnergies(job));
  }
  // The turned archive retraces the plain one cycle by cycle: its Hessian was turned with the
  // geometry. Both differ from the diagonal guess from the second cycle on.
  ASSERT_EQ(runs[0].size(), runs[1].size());
  for (std::size_t k = 0; k < runs[0].size(); ++k) EXPECT_NEAR(runs[1][k], runs[0][k], 2e-7) << k;
  const std::vector<double> guess = cycleEnergies(finished);  // the diagonal guess
  ASSERT_GE(guess.size(), 2u);
  ASSERT_GE(runs[0].size(), 2u);
  EXPECT_GT(std::fabs(runs[0][1] - guess[1]), 1e-5);
}

}  // namespace

namespace {

// psi4 1.3.2 (tests/reference/opt/psi4_constrained_optimisations.py): optking fixed_distance and
// fixed_bend (gau_verytight), frozen_dihedral from a start at its target (gau_tight), scf_type pk,
// our 3-21G, nocom, noreorient, c1. Energies in hartree, geometries in Angstrom.
const Reference kWaterFixedOh{"opt_water_fixed_oh", -75.5840679700,
                              {0.000000, 0.000000, 0.107050, 0.000000, 0.799571, -0.493525, 0.000000, -0.799571,
                               -0.493525}};
const Reference kWaterBend120{"opt_water_bend_120", -75.5819218057,
                              {0.000000, 0.000000, 0.026081, 0.000000, 0.829867, -0.453040, 0.000000, -0.829867,
                               -0.453040}};
const Reference kEthaneTorsion30{"opt_ethane_torsion_30", -78.7918229465,
                                 {-0.000699, -0.006014, 0.774330, -0.003612, 0.004859, -0.774330, 1.011967, -0.008728,
                                  1.160032, -0.484747, 0.883188, 1.163169, -0.526432, -0.868780, 1.164233, 0.872025,
                                  0.513542, -1.160032, -0.890293, 0.489169, -1.164233, 0.021790, -1.007236, -1.163169}};

// MP2 frozen core, mp2_type conv, fixed_bend, gradients by finite differences of energies.
const Reference kWaterMp2Bend120{"opt_water_mp2_bend_numerical", -75.7021081238,
                                 {0.000000, -0.000000, 0.031911, 0.000000, 0.845013, -0.455955, 0.000000, -0.845013,
                                  -0.455955}};

double finalMp2Energy(const Job& job) {
  double e = 0.0;
  for (const std::string& l : job.output) std::sscanf(l.c_str(), "  E(MP2) = %lf a.u.", &e);
  return e;
}

double dihedralDegrees(const std::vector<double>& x, int a, int b, int c, int d) {
  auto v = [&](int i, int j, double* out) {
    for (int k = 0; k < 3; ++k) out[k] = x[3 * i + k] - x[3 * j + k];
  };
  auto cross = [](const double* p, const double* q, double* out) {
    out[0] = p[1] * q[2] - p[2] * q[1];
    out[1] = p[2] * q[0] - p[0] * q[2];
    out[2] = p[0] * q[1] - p[1] * q[0];
  };
  double ab[3], cb[3], dc[3], u[3], w[3], uw[3];
  v(a, b, ab);
  v(c, b, cb);
  v(d, c, dc);
  cross(ab, cb, u);
  cross(dc, cb, w);
  cross(u, w, uw);
  const double uu = u[0] * u[0] + u[1] * u[1] + u[2] * u[2], ww = w[0] * w[0] + w[1] * w[1] + w[2] * w[2];
  const double angle = std::acos((u[0] * w[0] + u[1] * w[1] + u[2] * w[2]) / std::sqrt(uu * ww)) * 180.0 / M_PI;
  return uw[0] * cb[0] + uw[1] * cb[1] + uw[2] * cb[2] >= 0.0 ? angle : -angle;
}

TEST(AbinitioConstrainedOptimisation, ConstrainedMinimaMatchPsi4) {
  struct Case {
    const char* fixture;
    const Reference* reference;
    std::vector<std::string> lines;  // the constraint box and the final report
    double held;                     // the constrained value, from the final geometry
  };
  const Case cases[] = {
      {"opt_water_fixed_oh",
       &kWaterFixedOh,
       {"*  Distance     1   2               set to     1.00000   *",
        "*                                currently     1.01213   *",
        "*  Distance     1   3               set to     1.00000   *", "** Final Values for requested Constraints **",
        // Within the gradient tolerance's 1e-5 bohr of the target, as psi4's end point (1.000002).
        "  Distance         1  3       is   1.000002 Angstroms"},
       1.0},
      {"opt_water_bend_120",
       &kWaterBend120,
       {"*  Angle        2   1   3           set to   120.000     *", "  Angle            2  1  3    is  120.000 degrees"},
       120.0},
      // Gradients from energies reach the same constrained minimum.
      {"opt_water_bend_numerical", &kWaterBend120, {"  Angle            2  1  3    is  120.000 degrees"}, 120.0},
      {"opt_water_mp2_bend_numerical", &kWaterMp2Bend120, {"  Angle            2  1  3    is  120.000 degrees"}, 120.0},
      {"opt_ethane_torsion_30",
       &kEthaneTorsion30,
       {"*  Dihedral     3   1   2   6       set to   -30.00      *",
        "*                                currently   -40.00      *",
        "  Dihedral angle   3  1  2  6 is  -30.000 degrees"},
       -30.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const Job job = runJob(c.fixture);
    expectExit(job, 0, kSuccess);
    const std::string name = c.fixture;
    if (c.reference == &kWaterMp2Bend120) {
      EXPECT_NEAR(finalMp2Energy(job), c.reference->energy, 1e-6);
      expectSameShape(finalGeometry(job), c.reference->xyz, 1e-3, 0.1);
    } else {
      expectMatches(job, *c.reference);
    }
    const std::vector<double> xyz = finalGeometry(job);
    ASSERT_FALSE(xyz.empty());
    if (name == "opt_water_fixed_oh") {
      EXPECT_NEAR(distance(xyz, 0, 1), c.held, 1e-4);
      EXPECT_NEAR(distance(xyz, 0, 2), c.held, 1e-4);
    } else if (name == "opt_ethane_torsion_30") {
      EXPECT_NEAR(dihedralDegrees(xyz, 2, 0, 1, 5), c.held, 0.01);
    } else {
      EXPECT_NEAR(angleDegrees(xyz, 1, 0, 2), c.held, 0.01);
    }
    for (const std::string& l : c.lines) EXPECT_TRUE(hasLine(job.output, l)) << l;
    EXPECT_TRUE(hasLine(job.output, "*  Optimization is subject to the following Constraints  *"));
    EXPECT_FALSE(hasLine(job.output, " NUMERICAL GRADIENTS NOT SUPPORTED ....STOP"));
  }
}

// Constrained minima of C3v, C2v and Cs molecules, with the point group used and without: the
// same minimum either way. Ammonia starts once a little off C3v (bonds held) and once exactly in
// C3v (bends held, where the three bends' curvature must keep the axis). psi4 as above, c1.
const Reference kAmmoniaFixedNh{"opt_ammonia_fixed_nh", -55.8721874259,
                                {-0.000000, 0.000071, 0.008461, 0.960598, 0.000027, -0.269487, -0.480257, 0.832003,
                                 -0.269473, -0.480342, -0.831802, -0.269501}};
const Reference kAmmoniaBend100{"opt_ammonia_bend_100", -55.8634921618,
                                {-0.000000, 0.000000, 0.157843, 0.904811, 0.000000, -0.319281, -0.452406, 0.783590,
                                 -0.319281, -0.452406, -0.783590, -0.319281}};
const Reference kHofFixedOh{"opt_hof_fixed_oh", -173.8001617526,
                            {-0.029618, -0.038600, 0.000000, 0.968565, 0.021689, 0.000000, -0.338947, 1.366911,
                             0.000000}};

// A constrained search without a point group starts from the model Hessian, as the minimum search
// does: ethane in D3 with a dihedral held at its start's value reaches psi4's constrained minimum
// within 1.25 times psi4's 4 gradients (optking frozen_dihedral from the same start, bench
// opt_vs_psi4's ethane_torsion row); from the diagonal guess it took 15.
TEST(AbinitioConstrainedOptimisation, SearchWithoutAGroupStartsFromTheModelHessian) {
  const Job job = runJob("opt_ethane_torsion_held");
  expectExit(job, 0, kSuccess);
  EXPECT_TRUE(hasLine(job.output, "  Start Hessian: model of the stretches, bends and torsions"));
  EXPECT_NEAR(finalEnergy(job), kEthaneTorsion30.energy, 1e-6);
  EXPECT_NEAR(dihedralDegrees(finalGeometry(job), 2, 0, 1, 5), -30.0, 0.01);
  EXPECT_LE(cycles(job), 5);
}

// With a point group in force too the constrained search starts from the model Hessian and keeps
// the group's modes to the end: each deck reaches psi4's constrained minimum, its coordinates held,
// in no more cycles than psi4's gradients to its default convergence from the same start
// (tests/reference/opt/psi4_constrained_optimisations.py --steps). From the diagonal guess ammonia
// took 6 and HOF 8; from the model with the updates left unsymmetrised ammonia lost a symmetric
// mode ("Unexpected near-zero eigenvalues").
TEST(AbinitioConstrainedOptimisation, SymmetricSearchStartsFromTheModelHessian) {
  struct Case {
    const char* fixture;
    const Reference* reference;
    std::vector<std::array<int, 3>> angles;  // atoms from 0, apex in the middle
    std::vector<std::array<int, 2>> bonds;
    double held;
    int psi4Gradients;
  };
  const Case cases[] = {
      {"opt_ammonia_bend_100", &kAmmoniaBend100, {{1, 0, 2}, {1, 0, 3}, {2, 0, 3}}, {}, 100.0, 5},
      {"opt_hof_fixed_oh", &kHofFixedOh, {}, {{0, 1}}, 1.0, 7},
      {"opt_water_fixed_oh", &kWaterFixedOh, {}, {{0, 1}, {0, 2}}, 1.0, 6},
      {"opt_water_bend_120", &kWaterBend120, {{1, 0, 2}}, {}, 120.0, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const Job job = runJob(c.fixture);
    expectExit(job, 0, kSuccess);
    EXPECT_TRUE(hasLine(job.output, "  Start Hessian: model of the stretches, bends and torsions"));
    expectMatches(job, *c.reference);
    const std::vector<double> xyz = finalGeometry(job);
    ASSERT_EQ(xyz.size(), c.reference->xyz.size());
    for (const auto& b : c.bonds) EXPECT_NEAR(distance(xyz, b[0], b[1]), c.held, 1e-4);
    for (const auto& a : c.angles) EXPECT_NEAR(angleDegrees(xyz, a[0], a[1], a[2]), c.held, 0.01);
    EXPECT_LE(cycles(job), c.psi4Gradients);
    for (const std::string& l : job.output) EXPECT_EQ(l.find("Unexpected near-zero eigenvalues"), std::string::npos) << l;
  }
}

// Soft torsions beside a held coordinate: the Lagrange optimiser's Hessian is updated in bonds,
// bends and torsions, so ethanol's methyl and hydroxyl turns are learnt in a few cycles (24 with
// Cartesian updates, creeping at gradients of 5e-4). Both end at psi4's constrained minimum within
// 1.25 times its gradients: psi4 1.3.2 optking defaults, frozen_distance / frozen_bend, our
// 3-21G, scf_type direct, e/d_convergence 1e-8, same start (bench/opt_vs_psi4.psi4.json).
TEST(AbinitioConstrainedOptimisation, HeldCoordinateBesideSoftTorsionsTakesPsi4sSteps) {
  struct Case {
    const char* fixture;
    double psi4Energy;
    int psi4Gradients;
    std::vector<int> held;  // atoms from 0: a bond, or an angle with its apex in the middle
    double value;
  };
  const Case cases[] = {
      {"opt_ethanol_distance_held", -153.2212464356, 12, {1, 2}, 1.5},
      {"opt_methanol_angle_held", -114.3973925395, 7, {5, 1, 0}, 115.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const Job job = runJob(c.fixture);
    expectExit(job, 0, kSuccess);
    EXPECT_NEAR(finalEnergy(job), c.psi4Energy, 1e-6);
    const std::vector<double> xyz = finalGeometry(job);
    if (c.held.size() == 2) EXPECT_NEAR(distance(xyz, c.held[0], c.held[1]), c.value, 1e-4);
    else EXPECT_NEAR(angleDegrees(xyz, c.held[0], c.held[1], c.held[2]), c.value, 0.01);
    EXPECT_LE(cycles(job), c.psi4Gradients * 5 / 4);
  }
}

TEST(AbinitioConstrainedOptimisation, MinimaWithAndWithoutSymmetryMatchPsi4) {
  struct Case {
    const char* fixture;
    const Reference* reference;
    std::vector<std::array<int, 3>> angles;  // atoms from 0, apex in the middle
    std::vector<std::array<int, 2>> bonds;
    double held;
  };
  const Case cases[] = {
      {"opt_ammonia_fixed_nh", &kAmmoniaFixedNh, {}, {{0, 1}, {0, 2}, {0, 3}}, 1.0},
      {"opt_ammonia_fixed_nh_nosym", &kAmmoniaFixedNh, {}, {{0, 1}, {0, 2}, {0, 3}}, 1.0},
      {"opt_ammonia_bend_100", &kAmmoniaBend100, {{1, 0, 2}, {1, 0, 3}, {2, 0, 3}}, {}, 100.0},
      {"opt_ammonia_bend_100_nosym", &kAmmoniaBend100, {{1, 0, 2}, {1, 0, 3}, {2, 0, 3}}, {}, 100.0},
      {"opt_water_bend_120_nosym", &kWaterBend120, {{1, 0, 2}}, {}, 120.0},
      {"opt_hof_fixed_oh", &kHofFixedOh, {}, {{0, 1}}, 1.0},
      {"opt_hof_fixed_oh_nosym", &kHofFixedOh, {}, {{0, 1}}, 1.0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    const Job job = runJob(c.fixture);
    expectExit(job, 0, kSuccess);
    expectMatches(job, *c.reference);
    const std::vector<double> xyz = finalGeometry(job);
    ASSERT_EQ(xyz.size(), c.reference->xyz.size());
    for (const auto& b : c.bonds) EXPECT_NEAR(distance(xyz, b[0], b[1]), c.held, 1e-4);
    for (const auto& a : c.angles) EXPECT_NEAR(angleDegrees(xyz, a[0], a[1], a[2]), c.held, 0.01);
    EXPECT_FALSE(hasLineStarting(job.output, "  Atoms ")) << "no atoms too close";
    for (const std::string& l : job.output) EXPECT_EQ(l.find("Unexpected near-zero eigenvalues"), std::string::npos) << l;
  }
}

// The penalty function holds a bend short of its target, where the penalty balances the bend's
// own force: between the free minimum and the held one, lower in energy than the latter. A linear
// target takes the penalty route by default (a multiplier cannot act on a linear angle).
TEST(AbinitioConstrainedOptimisation, PenaltyFunctionRuns) {
  const Job penalty = runJob("opt_water_bend_penalty");
  expectExit(penalty, 0, kSuccess);
  const std::vector<double> xyz = finalGeometry(penalty);
  ASSERT_EQ(xyz.size(), 9u);
  const double bend = angleDegrees(xyz, 1, 0, 2);
  EXPECT_GT(bend, 117.0);
  EXPECT_LT(bend, 119.9);
  EXPECT_LT(finalEnergy(penalty), kWaterBend120.energy - 1e-4);
  EXPECT_GT(finalEnergy(penalty), kWater321g.energy);
  const Job linear = runJob("opt_water_linear_default");
  expectExit(linear, 0, kSuccess);
  EXPECT_TRUE(hasLine(linear.output, "  Using Quadratic Penalty Function algorithm"));
  EXPECT_FALSE(hasLine(linear.output, "  Using Lagrange multiplier algorithm"));
  const std::vector<double> straight = finalGeometry(linear);
  ASSERT_EQ(straight.size(), 9u);
  EXPECT_GT(angleDegrees(straight, 1, 0, 2), 179.9);
}

// A termination request ends a constrained run after a whole checkpoint with its own title.
TEST(AbinitioConstrainedOptimisation, TerminationRequestLeavesAConstrainedCheckpoint) {
  const Job job = runJobTerminatedAtFirstCheckpoint("opt_ethane_torsion_30");
  expectExit(job, 14, "Stopped on request");
  const std::string text = readFile(job.file("archive"));
  EXPECT_EQ(text.rfind("  INTERMEDIATE ARCHIVE FILE", 0), 0u);
  EXPECT_NE(text.find("  CONSTRAINED GEOMETRY OPTIMIZATION:  CHECKPOINT"), std::string::npos);
  EXPECT_NE(text.find("\nHESSIAN "), std::string::npos);
  EXPECT_TRUE(hasLine(job.output, "** Final Values for requested Constraints **"));
  EXPECT_GE(cycles(job), 1);
  EXPECT_LT(cycles(job), 10);
}

// A constraint the start's point group does not keep stops the run; without symmetry it runs.
// With no constraint in the deck the plain optimiser runs.
TEST(AbinitioConstrainedOptimisation, SymmetryBreakingConstraintStopsUnlessSymmetryIsOff) {
  const Job fixed = runJob("opt_water_fixed_bond");
  expectExit(fixed, 1, "Loss of symmetry");
  EXPECT_TRUE(hasLine(fixed.output, "*  Distance     1   2               set to     1.00000   *"));
  EXPECT_TRUE(hasLine(fixed.output, "  Loss of symmetry - abort optimization"));
  EXPECT_TRUE(hasLine(fixed.output, "  Constraint 1 is not kept by the point group C2v: run with NOSYMTRY"));
  EXPECT_FALSE(hasLineStarting(fixed.output, " Cycle "));
  EXPECT_FALSE(fixed.has("archive"));
  const Job nosym = runJob("opt_water_fixed_bond_nosym");
  expectExit(nosym, 0, kSuccess);
  EXPECT_TRUE(hasLineStarting(nosym.output, "  Distance         1  2       is   1.0000"));
  const std::vector<double> xyz = finalGeometry(nosym);
  ASSERT_EQ(xyz.size(), 9u);
  EXPECT_NEAR(distance(xyz, 0, 1), 1.0, 1e-4);
  // The free bond relaxes to its own length, shorter than the held one.
  EXPECT_LT(distance(xyz, 0, 2), 0.99);
  const Job none = runJob("opt_water_no_constraints");
  expectExit(none, 0, kSuccess);
  EXPECT_TRUE(hasLine(none.output, "  No constraints found"));
  EXPECT_FALSE(hasLine(none.output, "** Final Values for requested Constraints **"));
}

// Bad constraint input ends the job with its message and status 1 before any SCF of the
// optimiser, leaving the previous archive as it was and writing none.
TEST(AbinitioConstrainedOptimisation, BadConstraintInputStopsAndKeepsThePreviousArchive) {
  const struct {
    const char* fixture;
    const char* line;
    bool previous;  // an energy job's archive has no Hessian, which stops a run that gets past the input
    const char* reason;
  } cases[] = {
      {"opt_water_constraint_same_atom", " Incompatible constraints.  Check input", true,
       "Incompatible constraints. Check input"},
      {"opt_water_constraint_not_number", "  Problem reading constraints in READCON", true,
       "Problem reading constraints in READCON"},
      {"opt_water_constraint_frozen", "  Constraint involving stationary atoms - terminating", false,
       "Constraint involving stationary atoms"},
  };
  const Job energy = runJob("water_321g");
  const std::string previous = readFile(energy.file("archive"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fixture);
    const Job job = runJobAfter(c.fixture, c.previous ? energy.file("archive") : fs::path());
    expectExit(job, 1, c.reason);
    EXPECT_TRUE(hasLine(job.output, c.line)) << c.line;
    if (c.previous) {
      EXPECT_EQ(readFile(job.file("parchive")), previous);
    }
    EXPECT_FALSE(job.has("archive"));
    EXPECT_FALSE(hasLineStarting(job.output, " Cycle "));
  }
}

}  // namespace
