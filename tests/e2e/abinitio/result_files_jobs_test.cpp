// What an ab initio job leaves for other programs must be what it computed: the gradient files in
// the input frame whatever the symmetry keywords, the previous archive untouched by a run that
// failed, searches and constrained optimisations that only succeed where they really converged.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "abinitio_job.h"
#include "qv/e2e/e2e.h"

namespace {

namespace fs = std::filesystem;
using namespace qv::e2e;
using namespace abinitio_e2e;

constexpr double kBohrPerAngstrom = 1.0 / 0.529177249;

// A job on a deck of its own (the fixture only lends its directory).
Job runDeck(const std::string& deck, const fs::path& previousArchive = {}) {
  Job job{makeJobDir(fixture("gradient_water_sto3g")), {}, {}, {}};
  writeFile(job.file("input"), deck);
  if (!previousArchive.empty()) fs::copy_file(previousArchive, job.file("parchive"));
  job.result = run(backendPath("qv_abinitio"), jobOptions(job));
  job.collect();
  return job;
}

std::string deckOf(const std::string& keywords, const std::string& title, const std::string& atoms) {
  return keywords + "\n" + title + "\n0 1\n" + atoms + "ENDCART\nENDJOB\n";
}

// Coordinates of the deck's atom lines (Angstrom, converted to bohr).
std::vector<double> deckGeometry(const std::string& atoms) {
  std::vector<double> xyz;
  std::istringstream in(atoms);
  for (std::string line; std::getline(in, line);) {
    std::istringstream l(line);
    std::string element;
    double x = 0, y = 0, z = 0;
    if (l >> element >> x >> y >> z) xyz.insert(xyz.end(), {x * kBohrPerAngstrom, y * kBohrPerAngstrom, z * kBohrPerAngstrom});
  }
  return xyz;
}

// The printed gradient table (the job's working frame).
std::vector<double> printedGradient(const Job& job) {
  std::vector<double> g;
  for (std::size_t k = 0; k < job.output.size(); ++k) {
    if (job.output[k] != "                  Cartesian gradient (a.u.)") continue;
    for (std::size_t j = k + 4; j < job.output.size(); ++j) {
      char element[8];
      int atom = 0;
      double x = 0, y = 0, z = 0;
      if (std::sscanf(job.output[j].c_str(), " %7s %d %lf %lf %lf", element, &atom, &x, &y, &z) != 5) break;
      g.insert(g.end(), {x, y, z});
    }
    break;
  }
  return g;
}

// The archive's geometry (the working frame, bohr).
std::vector<double> archiveGeometry(const Job& job) {
  std::vector<double> xyz;
  const auto lines = linesOf(readFile(job.file("archive")));
  for (std::size_t k = 4; k < lines.size(); ++k) {
    int z = 0;
    double x = 0, y = 0, w = 0;
    if (std::sscanf(lines[k].c_str(), "%d %lf %lf %lf", &z, &x, &y, &w) != 4) break;
    xyz.insert(xyz.end(), {x, y, w});
  }
  return xyz;
}

// g_i . (r_j - r_k) for every atom i and pair j < k: the same in any orthogonal frame, so two
// gradients agree as vectors exactly when these agree with each one's own geometry.
std::vector<double> frameFreeProducts(const std::vector<double>& g, const std::vector<double>& r) {
  const std::size_t n = r.size() / 3;
  std::vector<double> p;
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j)
      for (std::size_t k = j + 1; k < n; ++k) {
        double s = 0.0;
        for (int c = 0; c < 3; ++c) s += g[3 * i + c] * (r[3 * j + c] - r[3 * k + c]);
        p.push_back(s);
      }
  return p;
}

struct GradientMolecule {
  const char* name;
  const char* atoms;  // Angstrom, placed off the axes the symmetry search would choose
};
const GradientMolecule kGradientMolecules[] = {
    // C2v, in the yz plane with its axis tilted.
    {"water (C2v)",
     "O    0.0000000  -0.0589000   0.1020178\n"
     "H    0.0000000   0.8898822  -0.0303212\n"
     "H    0.0000000  -0.4186822  -0.7858212\n"},
    // Cs: water bent unevenly in the yz plane.
    {"water (Cs)",
     "O   0.0000000   0.3000000   0.1217000\n"
     "H   0.0000000   1.0309000  -0.4867000\n"
     "H   0.0000000  -0.5309000  -0.4067000\n"},
    // Cs: hypochlorous acid in the xz plane.
    {"HOCl (Cs)",
     "O   0.2000000   0.0000000   0.1000000\n"
     "H   1.1000000   0.0000000   0.4000000\n"
     "Cl -0.4000000   0.0000000  -1.4500000\n"},
    // C1: fluorochloromethanol.
    {"CHFCl(OH) (C1)",
     "C   0.0000000   0.0000000   0.0000000\n"
     "H   0.0000000   0.0000000   1.0900000\n"
     "F   1.3000000   0.0000000  -0.4500000\n"
     "Cl -0.8500000   1.4500000  -0.6000000\n"
     "O  -0.7000000  -1.1500000  -0.4500000\n"
     "H  -0.3000000  -1.9000000  -0.0500000\n"},
};

}  // namespace

// GRADqv holds the printed gradient turned into the input frame, for every combination of
// NOSYMTRY and NOMOVE: its products with the deck's geometry are the printed gradient's with the
// archive's (working-frame) geometry, and it exerts no torque about the deck's atoms.
TEST(AbinitioGradientFiles, GradqvIsThePrintedGradientInTheInputFrame) {
  for (const GradientMolecule& m : kGradientMolecules) {
    const std::vector<double> input = deckGeometry(m.atoms);
    std::vector<double> first;
    for (const char* keywords : {"", " NOSYMTRY", " NOMOVE", " NOSYMTRY NOMOVE"}) {
      SCOPED_TRACE(std::string(m.name) + keywords);
      const Job job = runDeck(deckOf(std::string("RHF STO-3G GRADIENT=1") + keywords, "gradient frame", m.atoms));
      expectEnd(job, 0, "Successful completion");
      const std::vector<double> file = gradqvValues(job), printed = printedGradient(job), work = archiveGeometry(job);
      ASSERT_EQ(file.size(), input.size());
      ASSERT_EQ(printed.size(), input.size());
      ASSERT_EQ(work.size(), input.size());
      const std::vector<double> a = frameFreeProducts(file, input), b = frameFreeProducts(printed, work);
      for (std::size_t k = 0; k < a.size(); ++k) EXPECT_NEAR(a[k], b[k], 2e-6) << k;
      double torque[3] = {0, 0, 0};
      for (std::size_t i = 0; i < input.size(); i += 3) {
        torque[0] += input[i + 1] * file[i + 2] - input[i + 2] * file[i + 1];
        torque[1] += input[i + 2] * file[i] - input[i] * file[i + 2];
        torque[2] += input[i] * file[i + 1] - input[i + 1] * file[i];
      }
      for (double t : torque) EXPECT_NEAR(t, 0.0, 1e-6);
      // The grads.xyz records are the same numbers.
      ASSERT_TRUE(job.has("grads.xyz"));
      std::ifstream raw(job.file("grads.xyz"), std::ios::binary);
      std::vector<double> binary(file.size());
      raw.read(reinterpret_cast<char*>(binary.data()), static_cast<std::streamsize>(binary.size() * sizeof(double)));
      for (std::size_t k = 0; k < file.size(); ++k) EXPECT_NEAR(binary[k], file[k], 1e-13) << k;
      // Every combination gives the same file.
      if (first.empty()) first = file;
      for (std::size_t k = 0; k < file.size(); ++k) EXPECT_NEAR(file[k], first[k], 1e-6) << k;  // symmetrised geometries differ in the 7th decimal
    }
  }
}

namespace {

// The job directory's next run, on another deck.
void runAgain(Job& job, const std::string& deck) {
  for (const char* name : {"output", "ret_code", "GRADqv", "grads.xyz"}) fs::remove(job.file(name));
  writeFile(job.file("input"), deck);
  job.result = run(backendPath("qv_abinitio"), jobOptions(job));
  job.output.clear();
  job.retCode.clear();
  job.collect();
}

const char kWaterAtoms[] =
    "O     0.000000     0.000000     0.117790\n"
    "H     0.000000     0.755453    -0.471161\n"
    "H     0.000000    -0.755453    -0.471161\n";

mode_t modeOf(const fs::path& p) { return static_cast<mode_t>(fs::status(p).permissions() & fs::perms::all); }

double distanceOf(const std::vector<double>& x, int a, int b) {
  double s = 0.0;
  for (int k = 0; k < 3; ++k) s += (x[3 * a + k] - x[3 * b + k]) * (x[3 * a + k] - x[3 * b + k]);
  return std::sqrt(s);
}

double angleOf(const std::vector<double>& x, int a, int c, int b) {
  const double ab = distanceOf(x, a, b), ac = distanceOf(x, a, c), cb = distanceOf(x, c, b);
  return std::acos((ac * ac + cb * cb - ab * ab) / (2 * ac * cb)) * 180.0 / M_PI;
}

// The value on the last line that starts with the text.
double lastValueAfter(const Job& job, const std::string& start) {
  double v = -1.0;
  for (const std::string& l : job.output)
    if (l.rfind(start, 0) == 0) v = std::atof(l.c_str() + start.size());
  return v;
}

}  // namespace

// A run that fails leaves the archive of the good run before it byte for byte (the next step
// reads it); the next good run replaces it and keeps its permissions.
TEST(AbinitioArchive, FailedRunLeavesThePreviousArchiveByteForByte) {
  Job job = runDeck(deckOf("RHF 6-31G*", "water", kWaterAtoms));
  expectEnd(job, 0, "Successful completion");
  ::chmod(job.file("archive").c_str(), 0600);
  const std::string good = readFile(job.file("archive"));
  struct Case {
    const char* name;
    const char* keywords;
    int status;
  } cases[] = {
      {"energy whose SCF stops at its cycle limit", "RHF 6-31G* MAXCYCLE=2", 29},
      {"gradient whose SCF stops at its cycle limit", "RHF 6-31G* GRADIENT=1 MAXCYCLE=2", 29},
      {"optimisation whose first SCF fails", "RHF 6-31G* OPT MAXCYCLE=2", 29},
      {"refused optimisation", "RHF 6-31G* OPT LST", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    runAgain(job, deckOf(c.keywords, "water", kWaterAtoms));
    ASSERT_TRUE(job.result.exited);
    EXPECT_EQ(job.result.exitStatus, c.status);
    EXPECT_EQ(readFile(job.file("archive")), good);
    EXPECT_TRUE(hasLine(job.output, "  The job failed: the archive of the previous run is kept"));
  }
  runAgain(job, deckOf("RHF 3-21G", "water", kWaterAtoms));
  expectEnd(job, 0, "Successful completion");
  EXPECT_NE(readFile(job.file("archive")), good);
  EXPECT_EQ(modeOf(job.file("archive")), 0600u);
}

namespace {

const char kPyramidalPh3[] =
    "P   0.000000   0.000000   0.350000\n"
    "H   1.350000   0.000000   0.000000\n"
    "H  -0.675000   1.169134   0.000000\n"
    "H  -0.675000  -1.169134   0.000000\n";

}  // namespace

// PH3 inversion: from the guess Hessian (the model, its umbrella mode climbed) and from the FREQ
// Hessian of the start the search reaches the planar saddle, and ends as converged only at a point
// within TOLG (a diagonal guess once left it with no negative curvature, its gradient near 0.05
// hartree/bohr while its steps vanished). A start Hessian left in this job's own archive is not
// read, and the output says where the job looked.
TEST(AbinitioSaddleSearch, OnlyAPointWithinTolgEndsASearchAsConverged) {
  const Job freq = runDeck(deckOf("RHF 3-21G FREQ", "PH3", kPyramidalPh3));
  expectEnd(freq, 0, "Successful completion");
  struct Case {
    const char* name;
    bool previous;  // the FREQ archive as the previous archive, else as this job's own
  } cases[] = {{"guess Hessian", false}, {"FREQ Hessian", true}};
  std::vector<double> energies;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Job job{makeJobDir(fixture("gradient_water_sto3g")), {}, {}, {}};
    writeFile(job.file("input"), deckOf("TSOPT RHF 3-21G", "PH3 inversion", kPyramidalPh3));
    fs::copy_file(freq.file("archive"), job.file(c.previous ? "parchive" : "archive"));
    job.result = run(backendPath("qv_abinitio"), jobOptions(job));
    job.collect();
    ASSERT_TRUE(job.result.exited);
    EXPECT_EQ(job.result.exitStatus, 0);
    EXPECT_TRUE(hasLine(job.output, "  Reason for exit: Successful completion"));
    EXPECT_TRUE(hasLineStarting(job.output, "  Convergence tests: gradient met"));
    const double gmax = lastValueAfter(job, "  Largest gradient component ");
    EXPECT_GE(gmax, 0.0);
    EXPECT_LE(gmax, 3e-4);
    energies.push_back(lastValueAfter(job, "  E(HF)  = "));
    if (c.previous) {
      EXPECT_TRUE(hasLineStarting(job.output, "   Hessian from "));
    } else {
      EXPECT_TRUE(hasLine(job.output, "  Saddle search along the lowest mode of the start Hessian"));
      EXPECT_TRUE(hasLine(job.output, "  No previous archive " + job.file("parchive").string() +
                                          ": the start Hessian is the guess"));
      EXPECT_TRUE(hasLine(job.output, "  (" + job.file("archive").string() + " holds a Hessian: the previous archive " +
                                          job.file("parchive").string() + " is read, not this one)"));
    }
  }
  ASSERT_EQ(energies.size(), 2u);
  EXPECT_NEAR(energies[0], energies[1], 1e-6);
}

// An angle constraint on a linear molecule: a straight start has no direction to bend in, so
// every method refuses it at once naming the constraint; a start bent by 10 degrees reaches the
// target (the penalty within its balance) with the bonds intact.
TEST(AbinitioConstrainedOptimisation, LinearMoleculeReachesAnAngleOrFailsNamingIt) {
  const std::string straight =
      "H 0.0 0.0 -1.06\n"
      "C 0.0 0.0 0.0\n"
      "N 0.0 0.0 1.15\n";
  const std::string bent =
      "H 0.0 0.184 -1.044\n"
      "C 0.0 0.0 0.0\n"
      "N 0.0 0.0 1.15\n";
  const std::string constraint = "CONSTRAINT\nANGL 1 2 3 150.0\nENDCON\n";
  struct Case {
    const char* keywords;
    double tolerance;  // degrees
  } methods[] = {{"CONSTRAIN", 0.1}, {"CONSTRAIN NOSYMTRY", 0.1}, {"CONSTRAIN=PENALTY", 5.0}};
  for (const Case& m : methods) {
    for (bool isStraight : {true, false}) {
      SCOPED_TRACE(std::string(m.keywords) + (isStraight ? " straight" : " bent"));
      const std::string deck = std::string("OPT RHF STO-3G ") + m.keywords + "\nHCN\n0 1\n" +
                               (isStraight ? straight : bent) + "ENDCART\n" + constraint + "ENDJOB\n";
      const Job job = runDeck(deck);
      ASSERT_TRUE(job.result.exited);
      if (isStraight) {
        EXPECT_EQ(job.result.exitStatus, 1);
        EXPECT_TRUE(hasLine(job.output, "  Constraint 1 (angle 1 2 3) starts at 180.000 degrees: a straight angle has no "
                                        "direction to bend in"));
        EXPECT_FALSE(hasLineStarting(job.output, " Cycle "));
        continue;
      }
      expectEnd(job, 0, "Successful completion");
      const std::vector<double> x = archiveGeometry(job);
      ASSERT_EQ(x.size(), 9u);
      EXPECT_NEAR(angleOf(x, 0, 1, 2), 150.0, m.tolerance);
      EXPECT_NEAR(distanceOf(x, 1, 2) / kBohrPerAngstrom, 1.15, 0.1);  // C-N
      EXPECT_NEAR(distanceOf(x, 0, 1) / kBohrPerAngstrom, 1.07, 0.1);  // C-H
    }
  }
}

// MP2 optimisations that cannot run say so in the words the README uses, and fail.
TEST(AbinitioRefusals, MissingOptimisationsAreNotAvailableInThisInstallation) {
  struct Case {
    const char* keywords;
    const char* line;
  } cases[] = {
      // Refused before any SCF is spent, whatever the gradient.
      {"MP2 3-21G OPT", "  MP2 optimisations are not available in this installation"},
      {"MP2 3-21G OPT=NUMERICAL", "  MP2 optimisations are not available in this installation"},
      {"RHF 3-21G OPT=NUMERICAL",
       "  Geometry optimisations on numerical gradients without constraints are not available in this installation"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keywords);
    const Job job = runDeck(deckOf(c.keywords, "water", kWaterAtoms));
    ASSERT_TRUE(job.result.exited);
    EXPECT_EQ(job.result.exitStatus, 1);
    EXPECT_TRUE(hasLine(job.output, c.line));
  }
}

namespace {

// The archive's HESSIAN section (lower triangle by rows) and its geometry.
std::vector<double> archiveHessian(const Job& job) {
  std::vector<double> values;
  const auto lines = linesOf(readFile(job.file("archive")));
  for (std::size_t k = 0; k < lines.size(); ++k) {
    if (lines[k].rfind("HESSIAN ", 0) != 0) continue;
    for (std::size_t j = k + 2; j < lines.size() && !lines[j].empty() && !std::isalpha(static_cast<unsigned char>(lines[j][0])); ++j)
      for (std::size_t p = 0; p + 19 <= lines[j].size(); p += 19) values.push_back(std::stod(lines[j].substr(p, 19)));
    break;
  }
  return values;
}

}  // namespace

// The displaced points of a frequency run start their SCF from the reference's orbitals: with
// symmetry they must stay in the reference frame, or an open shell lands on an excited state at
// the points of lower symmetry (NH2: 0.07 hartree, its bend 76 cm-1 off). With and without
// NOSYMTRY the Hessians agree.
TEST(AbinitioFrequencies, SymmetryGivesTheHessianOfNosymtryForOpenAndClosedShells) {
  struct Case {
    const char* name;
    const char* keywords;
    int multiplicity;
    const char* atoms;
  } cases[] = {
      {"NH2 doublet", "UHF 3-21G FREQ CONVERGE=0.0000000001", 2,
       "N 0.0 0.0 0.1400\nH 0.0 0.8050 -0.4800\nH 0.0 -0.8050 -0.4800\n"},
      {"CH2 triplet", "UHF 3-21G FREQ CONVERGE=0.0000000001", 3,
       "C 0.0 0.0 0.1000\nH 0.0 0.9900 -0.3000\nH 0.0 -0.9900 -0.3000\n"},
      {"water", "RHF 3-21G FREQ CONVERGE=0.0000000001", 1, kWaterAtoms},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<double>> hessians, geometries;
    for (const char* more : {"", " NOSYMTRY"}) {
      const std::string deck = std::string(c.keywords) + more + "\n" + c.name + "\n0 " + std::to_string(c.multiplicity) +
                               "\n" + c.atoms + "ENDCART\nENDJOB\n";
      const Job job = runDeck(deck);
      expectEnd(job, 0, "Successful completion");
      hessians.push_back(archiveHessian(job));
      geometries.push_back(archiveGeometry(job));
    }
    // The same axes (the symmetric run may move the origin): the Hessians compare element by element.
    ASSERT_EQ(geometries[0].size(), geometries[1].size());
    for (std::vector<double>& g : geometries)
      for (int c = 0; c < 3; ++c) {
        double mean = 0.0;
        for (std::size_t k = c; k < g.size(); k += 3) mean += g[k] / static_cast<double>(g.size() / 3);
        for (std::size_t k = c; k < g.size(); k += 3) g[k] -= mean;
      }
    for (std::size_t k = 0; k < geometries[0].size(); ++k) ASSERT_NEAR(geometries[0][k], geometries[1][k], 1e-6) << k;
    ASSERT_EQ(hessians[0].size(), 45u);
    ASSERT_EQ(hessians[1].size(), 45u);
    for (std::size_t k = 0; k < hessians[0].size(); ++k) EXPECT_NEAR(hessians[0][k], hessians[1][k], 2e-6) << k;
  }
}
