// qv_graphics on job folders: qv_abinitio writes the archive, the request table asks for volumes
// on psi4's cube points, and the text grids come back compared with psi4's cubes and numpy's
// values (tests/reference/graphics).
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "graphics_job_folder.h"
#include "qv/e2e/e2e.h"
#include "qv/jobs/monitor_discovery.h"

namespace {

namespace fs = std::filesystem;
using namespace qv::e2e;

constexpr double kAngstromToBohr = 1.8897259885789233;  // the request language's factor

// Reference values read from one text file, a vector per named column. Every column uses the
// cube's own point order, while the program's text grids run x fastest, so a comparison has to
// pass its grid index through fromGrid first. Asking for a column the file does not name throws
// from at().
struct Cube {
  int n[3] = {0, 0, 0};
  double origin[3] = {0, 0, 0}, step[3] = {0, 0, 0};
  std::map<std::string, std::vector<double>> columns;  // cube order: z fastest
  const std::vector<double>& operator[](const std::string& c) const { return columns.at(c); }
  // The first count is widened before the multiplication, so the whole product is formed in size_t
  // and not in int.
  std::size_t size() const { return static_cast<std::size_t>(n[0]) * n[1] * n[2]; }
  // Cube index of the grid point whose x index runs fastest.
  std::size_t fromGrid(std::size_t p) const {
    // With n = {3, 4, 5} and p = 17: i = 17 % 3 = 2, j = (17 / 3) % 4 = 1, k = 17 / 12 = 1, and
    // the cube index is 1 + 5 * (1 + 4 * 2) = 46.
    const std::size_t i = p % n[0], j = (p / n[0]) % n[1], k = p / (static_cast<std::size_t>(n[0]) * n[1]);
    return k + n[2] * (j + n[1] * i);
  }
};

// The file's columns line has to come before its rows of numbers: each row is split by the names
// known so far, one value to each name in their order.
Cube loadCube(const std::string& name) {
  std::ifstream in((sourceRoot() / "backend/graphics/evaluate/tests/psi4_grids" / (name + ".txt")).string());
  Cube c;
  std::string line, word;
  std::vector<std::string> names;
  while (std::getline(in, line)) {
    std::istringstream s(line);
    if (line.empty() || line[0] == '#') continue;
    // rfind with start position 0 can match only at the beginning of the line, so this is a
    // starts-with test.
    if (line.rfind("grid", 0) == 0) {
      s >> word >> c.n[0] >> c.n[1] >> c.n[2] >> c.origin[0] >> c.origin[1] >> c.origin[2] >> c.step[0] >> c.step[1] >>
          c.step[2];
    } else if (line.rfind("columns", 0) == 0) {
      s >> word;
      while (s >> word) names.push_back(word);
    } else {
      for (const auto& n : names) {
        double v;
        s >> v;
        c.columns[n].push_back(v);
      }
    }
  }
  return c;
}

// A request over the cube's points moved by shift (bohr): ranges in Angstrom, a quarter step past
// the last point.
std::string volumeRequest(const Cube& c, const double* shift, const std::string& word, const std::string& file) {
  // Ten digits in place of the stream's default six keep the printed limits close enough to the
  // reference points for a pointwise comparison. The step goes out in bohr as it is, and only the
  // x step is sent, so the cube must have the same step on all three axes.
  std::ostringstream r;
  r.precision(10);
  r << "volume=" << word << " res=" << c.step[0];
  for (int k = 0; k < 3; ++k) {
    // With origin -2, step 0.5, 9 points and no shift, the last point lies at 2.0 and the range
    // ends at 2.125 bohr. The spare quarter step keeps rounding of the printed numbers from
    // cutting off the last point, and is too short to reach a tenth.
    const double lo = (c.origin[k] + shift[k]) / kAngstromToBohr;
    const double hi = (c.origin[k] + shift[k] + (c.n[k] - 1 + 0.25) * c.step[k]) / kAngstromToBohr;
    r << " " << "xyz"[k] << "=" << lo << "~" << hi;
  }
  r << " writevolume=" << file << ".txt_ascii pending";
  return r.str();
}

// Skips three heading lines, then takes one value from each line in file order. A wrong count is
// reported with EXPECT and the values are still returned, because gtest's ASSERT macros can only
// be used in functions returning void.
std::vector<double> readTextGrid(const fs::path& file, std::size_t expected) {
  std::ifstream in(file.string());
  EXPECT_TRUE(in.good()) << file;
  std::string line;
  // The body is empty on purpose: the getline in the condition does the skipping, and the loop
  // also ends early on a shorter file.
  for (int k = 0; k < 3 && std::getline(in, line); ++k) {
  }
  std::vector<double> v;
  while (std::getline(in, line)) v.push_back(std::strtod(line.c_str(), nullptr));
  EXPECT_EQ(v.size(), expected) << file;
  return v;
}

// One molecule's working folder and the grids read back from it. runJob fills folder and grids; as
// grids is keyed by the request word, a word asked for twice would keep only the later grid.
struct Job {
  TempDir dir;
  fs::path folder;
  std::map<std::string, std::vector<double>> grids;  // by request word
};

RunOptions options(const Job& job, int threads) {
  return qv::graphics::testing::jobFolderOptions(job.dir.path(), job.folder, threads);
}
using qv::graphics::testing::archiveAtoms;

// Runs qv_abinitio on the deck (atoms in bohr), then qv_graphics on one volume request per word
// over the cube's points, moved as the archive moved the molecule.
void runJob(Job& job, const std::string& deck, const std::vector<double>& atoms, const Cube& cube,
            const std::vector<std::string>& words) {
  // Both programs run on this folder: the first leaves the archive here, and the second finds the
  // request table beside it.
  job.folder = job.dir.path() / "molecule.qmol_Fld";
  fs::create_directories(job.folder);
  writeFile(job.folder / "input", deck);
  const RunOptions o = options(job, 2);
  const RunResult scf = run(backendPath("qv_abinitio"), o);
  // A failed ASSERT leaves runJob but not the test that called it. The grids are then absent, and
  // the grids.at calls of the comparison functions throw.
  ASSERT_TRUE(scf.exited && scf.exitStatus == 0) << scf.out << scf.err;
  const std::vector<double> moved = archiveAtoms(job.folder / "archive");
  ASSERT_EQ(moved.size(), atoms.size());
  // The first atom fixes the shift and the next line holds every other coordinate to it, a % 3
  // picking the axis: entry 5 is the second atom's z. A turned or reordered molecule fails there,
  // since a shift alone could not bring the reference points onto it.
  const double shift[3] = {moved[0] - atoms[0], moved[1] - atoms[1], moved[2] - atoms[2]};
  for (std::size_t a = 0; a < atoms.size(); ++a) ASSERT_NEAR(moved[a] - atoms[a], shift[a % 3], 2e-6);  // a translation
  // Each request takes two lines, its text and then the name of its result file. Volume files are
  // numbered from 0 and result files from 1, so words[1] writes grid1.txt and gr_request.2.
  std::string info;
  for (std::size_t k = 0; k < words.size(); ++k)
    info += volumeRequest(cube, shift, words[k], "grid" + std::to_string(k)) + "\ngr_request." + std::to_string(k + 1) + "\n";
  writeFile(job.folder / "info", info);
  const RunResult g = run(backendPath("qv_graphics"), o);
  ASSERT_TRUE(g.exited && g.exitStatus == 0) << readFile(job.folder / "output");
  for (std::size_t k = 0; k < words.size(); ++k)
    job.grids[words[k]] = readTextGrid(job.folder / ("grid" + std::to_string(k) + ".txt"), cube.size());
  // The program rewrites the table as it works, so no request may still be marked pending, even
  // when all the grid files are there.
  const std::string after = readFile(job.folder / "info");
  EXPECT_EQ(after.find("pending"), std::string::npos) << after;
}

// The absolute 1e-6 keeps the test meaningful far from the molecule, where the relative part
// vanishes: a reference of 0.3 allows an error of 1.51e-4, a reference of 0 allows 1e-6.
void expectDensity(const Job& job, const Cube& c, const std::string& word, const std::string& column) {
  const auto& ours = job.grids.at(word);
  for (std::size_t p = 0; p < ours.size(); ++p) {
    const double ref = c[column][c.fromGrid(p)];
    ASSERT_NEAR(ours[p], ref, 5e-4 * std::fabs(ref) + 1e-6) << word << " point " << p;
  }
}

// An orbital is defined only up to its sign, so the sum of products over all points decides
// whether the two programs agree or are opposite, and one sign is then used for the whole grid.
// Choosing it point by point would hide a wrong sign in a single lobe.
void expectOrbital(const Job& job, const Cube& c, const std::string& word, const std::string& column) {
  const auto& ours = job.grids.at(word);
  double dot = 0.0, peak = 0.0;
  for (std::size_t p = 0; p < ours.size(); ++p) {
    const double ref = c[column][c.fromGrid(p)];
    dot += ours[p] * ref;
    peak = std::max(peak, std::fabs(ref));
  }
  const double sign = dot < 0 ? -1.0 : 1.0;
  // The tolerance is a share of the largest reference value and not of the local one, which goes
  // to zero at the nodes. A peak of 0.8 allows 4e-4 at every point.
  for (std::size_t p = 0; p < ours.size(); ++p)
    ASSERT_NEAR(sign * ours[p], c[column][c.fromGrid(p)], 5e-4 * peak) << word << " point " << p;
}

// Gradient lengths to 1e-2 where the reference gradient exceeds 1e-3.
void expectGradientLength(const Job& job, const Cube& c, const std::string& word, const std::string& prefix) {
  const auto& ours = job.grids.at(word);
  for (std::size_t p = 0; p < ours.size(); ++p) {
    const std::size_t q = c.fromGrid(p);
    const double gx = c[prefix + "_gx"][q], gy = c[prefix + "_gy"][q], gz = c[prefix + "_gz"][q];
    // The length does not depend on the orbital's sign, so no alignment as in expectOrbital is
    // needed.
    const double l = std::sqrt(gx * gx + gy * gy + gz * gz);
    // Where the gradient nearly vanishes, a tolerance relative to it would shrink towards zero as
    // well, so those points are passed over.
    if (l > 1e-3) {
      ASSERT_NEAR(ours[p], l, 1e-2 * l) << word << " point " << p;
    }
  }
}

// Indices in only are in the program's grid order, not the cube's, and an empty list means every
// point. The job must have been run with the word locali.
void expectLocalIonization(const Job& job, const Cube& c, const std::vector<std::size_t>& only = {}) {
  const auto& ours = job.grids.at("locali");
  for (std::size_t p = 0; p < ours.size(); ++p) {
    if (!only.empty() && std::find(only.begin(), only.end(), p) == only.end()) continue;
    const std::size_t q = c.fromGrid(p);
    // The local ionization energy is a quotient with the density below the line, so points where
    // the density is very small are left out: there, small differences in the numerator and the
    // density grow large.
    if (c["rho"][q] < 1e-3) continue;
    ASSERT_NEAR(ours[p], c["locali"][q], 2e-3 + 1e-4 * c["locali"][q]) << "locali point " << p;
  }
}

// The coordinates are in bohr and are repeated, in the same order, in the atoms list each caller
// passes. The shift is the archive's coordinates less that list, so a change here has to be made
// there and in the reference grids too.
const char* kWater =
    "RHF 6-31G* UNITS=AU CONVERGE=1.0E-10\nWater\n0 1\nO 0.0 0.0 0.2217\nH 0.0 1.4309 -0.8867\nH 0.0 -1.4309 -0.8867\n"
    "ENDCART\nENDJOB\n";

TEST(GraphicsJobs, WaterDensityOrbitalsGradientsAndLocalIonization) {
  const Cube c = loadCube("water");
  Job job;
  runJob(job, kWater, {0, 0, 0.2217, 0, 1.4309, -0.8867, 0, -1.4309, -0.8867}, c,
         {"density", "homo", "homo-1", "lumo", "densityg", "homog", "locali"});
  expectDensity(job, c, "density", "rho");
  expectOrbital(job, c, "homo", "homo");
  expectOrbital(job, c, "homo-1", "homo-1");
  expectOrbital(job, c, "lumo", "lumo");
  // The word names the quantity whose gradient length is wanted, and the second name is the prefix
  // of the three reference columns: rho_gx, rho_gy and rho_gz here.
  expectGradientLength(job, c, "densityg", "rho");
  expectGradientLength(job, c, "homog", "homo");
  expectLocalIonization(job, c);
}

// PURED selects five pure d functions for a shell in place of six Cartesian ones. The water deck
// leaves it out, so the two tests together take both forms through the density.
TEST(GraphicsJobs, FormaldehydeWithPureDFunctions) {
  const Cube c = loadCube("formaldehyde");
  Job job;
  runJob(job,
         "RHF 6-31G* PURED UNITS=AU CONVERGE=1.0E-10\nFormaldehyde\n0 1\nC 0.0 0.0 -1.0\nO 0.0 0.0 1.2765\n"
         "H 0.0 1.7716 -2.0977\nH 0.0 -1.7716 -2.0977\nENDCART\nENDJOB\n",
         {0, 0, -1.0, 0, 0, 1.2765, 0, 1.7716, -2.0977, 0, -1.7716, -2.0977}, c, {"density"});
  expectDensity(job, c, "density", "rho");
}

// One and four threads write the same result bytes.
TEST(GraphicsJobs, ThreadCountsGiveIdenticalResultFiles) {
  const Cube c = loadCube("hydroxyl");
  Job job;
  const std::vector<std::string> words = {"density", "spin", "bhomo", "densityg", "locali", "vdw", "sas"};
  // This first run makes the archive and a table of finished requests; its grids are not compared.
  // The loop below repeats only the graphics step on the same archive, so a difference can come
  // only from that step.
  runJob(job, "UHF 6-31G* UNITS=AU CONVERGE=1.0E-10\nHydroxyl\n0 2\nO 0.0 0.0 0.0\nH 0.0 0.0 1.8324\nENDCART\nENDJOB\n",
         {0, 0, 0, 0, 0, 1.8324}, c, words);
  std::map<int, std::vector<std::string>> bytes;
  // Despite its name the string holds the table as the first run left it, with its requests marked
  // completed. Each pass starts again from this copy.
  const std::string pending = readFile(job.folder / "info");
  for (int threads : {1, 4}) {
    std::string info = pending;
    // Marks every request to be done again. 9 is the length of "completed", and the loop ends
    // because the word put in does not contain the word searched for.
    for (std::size_t at; (at = info.find("completed")) != std::string::npos;) info.replace(at, 9, "pending");
    writeFile(job.folder / "info", info);
    const RunResult g = run(backendPath("qv_graphics"), options(job, threads));
    ASSERT_TRUE(g.exited && g.exitStatus == 0) << readFile(job.folder / "output");
    // The results are read inside the loop because the next thread count writes to the same file
    // names.
    for (std::size_t k = 0; k < words.size(); ++k)
      bytes[threads].push_back(readFile(job.folder / ("gr_request." + std::to_string(k + 1))));
  }
  for (std::size_t k = 0; k < words.size(); ++k) {
    // Two empty results would compare equal, so emptiness is tested on its own. The comparison
    // below sits in EXPECT_TRUE so that a failure names the request without printing both files.
    EXPECT_FALSE(bytes[1][k].empty()) << words[k];
    EXPECT_TRUE(bytes[1][k] == bytes[4][k]) << words[k];
  }
}

// The beta hole of hydroxyl lies at an angle of each program's choosing in the plane of its two pi
// orbitals: the points on the bond axis, where every orientation agrees, are compared.
TEST(GraphicsJobs, HydroxylOnTheBondAxis) {
  const Cube c = loadCube("hydroxyl");
  Job job;
  runJob(job, "UHF 6-31G* UNITS=AU CONVERGE=1.0E-10\nHydroxyl\n0 2\nO 0.0 0.0 0.0\nH 0.0 0.0 1.8324\nENDCART\nENDJOB\n",
         {0, 0, 0, 0, 0, 1.8324}, c, {"density", "spin", "ahomo", "bhomo", "locali"});
  // Collects grid-order indices of the points with x = y = 0. The cube's unshifted origin is right
  // here, as the requested points moved together with the molecule and keep their index.
  std::vector<std::size_t> axis;
  for (std::size_t p = 0; p < c.size(); ++p) {
    const std::size_t i = p % c.n[0], j = (p / c.n[0]) % c.n[1];
    if (std::fabs(c.origin[0] + i * c.step[0]) < 1e-6 && std::fabs(c.origin[1] + j * c.step[1]) < 1e-6)
      axis.push_back(p);
  }
  // Exactly one point in each z plane lies on the axis. The check also matters for the last
  // comparison, where an empty list would mean all points and not none.
  ASSERT_EQ(axis.size(), static_cast<std::size_t>(c.n[2]));
  for (const char* word : {"density", "spin"}) {
    const auto& ours = job.grids.at(word);
    const std::string column = std::string(word) == "density" ? "rho" : "spin";
    for (std::size_t p : axis) {
      const double ref = c[column][c.fromGrid(p)];
      EXPECT_NEAR(ours[p], ref, 5e-4 * std::fabs(ref) + 1e-6) << word << " point " << p;
    }
  }
  // The reference is zero along the whole axis, so only an absolute tolerance can be used and no
  // sign has to be settled. An orbital of sigma type would show up here as values away from zero.
  for (const char* word : {"ahomo", "bhomo"}) {  // pi orbitals: nodes on the axis
    for (std::size_t p : axis) EXPECT_NEAR(job.grids.at(word)[p], 0.0, 1e-6) << word;
  }
  expectLocalIonization(job, c, axis);
}

// psi4's DFT integration grid as a point list of the request table, moved as the archive moved the
// molecule: our total density sums to the electron count and the spin density to Na - Nb.
struct Quadrature {
  // Points are stored three numbers to each weight. Positions are in Angstrom for the request
  // table, while the weights stay in bohr^3 so that weight times density per bohr^3 gives
  // electrons.
  int electrons = 0, spin = 0;
  std::vector<double> xyz, w;  // Angstrom, bohr^3
};

Quadrature loadQuadrature(const std::string& name) {
  std::istringstream in(readFile(sourceRoot() / "backend/graphics/evaluate/tests/psi4_grids" / (name + "_quadrature.txt")));
  Quadrature q;
  std::string line, word;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream s(line);
    if (line.rfind("electrons", 0) == 0) {
      // The line alternates names and numbers, so word takes each name and is thrown away:
      // "electrons 10 spin 0" gives 10 and 0.
      s >> word >> q.electrons >> word >> q.spin;
      continue;
    }
    double x, y, z, w;
    s >> x >> y >> z >> w;
    q.xyz.insert(q.xyz.end(), {x, y, z});
    q.w.push_back(w);
  }
  return q;
}

// Runs the requests (one word each, evaluated on the point list) and sums w times the values.
std::vector<double> integrate(const std::string& deck, const std::vector<double>& atoms, const Quadrature& q,
                              const std::vector<std::string>& words, const char* program = "qv_abinitio") {
  // Follows the steps of runJob, but checks with EXPECT because it returns a value, and goes on
  // after a failure.
  Job job;
  job.folder = job.dir.path() / "molecule.qmol_Fld";
  fs::create_directories(job.folder);
  writeFile(job.folder / "input", deck);
  const RunOptions o = options(job, 2);
  const RunResult scf = run(backendPath(program), o);
  EXPECT_TRUE(scf.exited && scf.exitStatus == 0) << scf.out << scf.err;
  const std::vector<double> moved = archiveAtoms(job.folder / "archive");
  EXPECT_EQ(moved.size(), atoms.size());
  std::ostringstream points;
  points.precision(10);
  points << q.w.size() << "\n";
  // The archive and atoms are in bohr and the list is in Angstrom, so the first atom's shift is
  // converted before it is added: a shift of 1 bohr moves a point by 0.529 Angstrom.
  for (std::size_t i = 0; i < q.w.size(); ++i)
    for (int k = 0; k < 3; ++k)
      points << q.xyz[3 * i + k] + (moved[k] - atoms[k]) * 0.52917720859 << (k == 2 ? "\n" : " ");
  writeFile(job.folder / "points.txt", points.str());
  std::string info;
  for (std::size_t k = 0; k < words.size(); ++k)
    info += "readsurface=points.txt_ascii property=" + words[k] + " writesurface=out" + std::to_string(k) +
            ".txt_ascii pending\ngr_request." + std::to_string(k + 1) + "\n";
  writeFile(job.folder / "info", info);
  const RunResult g = run(backendPath("qv_graphics"), o);
  EXPECT_TRUE(g.exited && g.exitStatus == 0) << readFile(job.folder / "output");
  std::vector<double> sums;
  for (std::size_t k = 0; k < words.size(); ++k) {
    // The output starts with the number of points, then has x, y, z and the value for each. Values
    // are paired with weights by position alone, so the program has to keep the order of the list.
    std::istringstream in(readFile(job.folder / ("out" + std::to_string(k) + ".txt")));
    std::size_t n = 0;
    in >> n;
    EXPECT_EQ(n, q.w.size());
    double sum = 0.0, x, y, z, v;
    // A file that ends early stops the sum, which then comes out wrong instead of using stale
    // numbers.
    for (std::size_t i = 0; i < n && (in >> x >> y >> z >> v); ++i) sum += q.w[i] * v;
    sums.push_back(sum);
  }
  return sums;
}

TEST(GraphicsJobs, DensitiesOnPsi4sIntegrationGridSumToTheElectronCounts) {
  const Quadrature water = loadQuadrature("water");
  const auto w = integrate(kWater, {0, 0, 0.2217, 0, 1.4309, -0.8867, 0, -1.4309, -0.8867}, water, {"density"});
  ASSERT_EQ(w.size(), 1u);
  // For water's 10 electrons this allows an error of 0.002.
  EXPECT_NEAR(w[0], water.electrons, 2e-4 * water.electrons);
  const Quadrature oh = loadQuadrature("hydroxyl");
  const auto h = integrate("UHF 6-31G* UNITS=AU CONVERGE=1.0E-10\nHydroxyl\n0 2\nO 0.0 0.0 0.0\nH 0.0 0.0 1.8324\nENDCART\nENDJOB\n",
                           {0, 0, 0, 0, 0, 1.8324}, oh, {"density", "spin"});
  ASSERT_EQ(h.size(), 2u);
  EXPECT_NEAR(h[0], oh.electrons, 2e-4 * oh.electrons);
  // The tolerance scales with the electron count, not the spin, since the spin density is a
  // difference of two densities that each carry an integration error: 9 electrons allow 0.0018 on
  // a spin of 1.
  EXPECT_NEAR(h[1], oh.spin, 2e-4 * oh.electrons);
}

// The diagonal form of a PM3 density (the request word fdensity) holds the valence electrons.
TEST(GraphicsJobs, SemiEmpiricalFdensityHoldsTheValenceElectrons) {
  if (::access("/usr/bin/mopac", X_OK) != 0 && ::access("/usr/local/bin/mopac", X_OK) != 0)
    GTEST_SKIP() << "mopac is not installed (Debian package mopac)";
  const Quadrature water = loadQuadrature("water");
  // The deck is written in Angstrom, but the atoms passed to integrate stay in bohr like the
  // archive's. std::to_string keeps six decimals, so 0.2217 bohr becomes 0.117319.
  const double a = 0.52917720859;  // the deck is in Angstrom
  const std::string deck = "PM3\nWater\n0 1\nO 0.0 0.0 " + std::to_string(0.2217 * a) + "\nH 0.0 " +
                           std::to_string(1.4309 * a) + " " + std::to_string(-0.8867 * a) + "\nH 0.0 " +
                           std::to_string(-1.4309 * a) + " " + std::to_string(-0.8867 * a) + "\nENDCART\nENDJOB\n";
  const auto f = integrate(deck, {0, 0, 0.2217, 0, 1.4309, -0.8867, 0, -1.4309, -0.8867}, water, {"fdensity"},
                           "qv_semiemp");
  ASSERT_EQ(f.size(), 1u);
  // PM3 treats valence electrons only: six from oxygen and one from each hydrogen. The quadrature
  // file's own count includes oxygen's two core electrons and would not fit.
  EXPECT_NEAR(f[0], 8.0, 2e-4 * 8.0);
}

// A molecule file as the application writes it with one graphics request: the input section and
// the request table section, each named in the header by offset and length.
std::string moleculeWithRequest(const std::string& keywords, const std::string& body, const std::string& request) {
  // Offsets count from the start of the file, and the header takes exactly 256 bytes. With an
  // input section of 100 bytes the header reads INPUT=256~100~ and, for the request table,
  // ISOD=356~ and its length.
  const std::string input = "BEGININPUT\n " + keywords + "\nwater\n" + body + "ENDCART\nENDINPUT\n";
  const std::string isod = "BEGINISODATA\n" + request + "~0\nENDISODATA\n";
  const char* keys[] = {"INPUT=", "ARCHIVE=", "PROPARC=", "PROPIN=", "MOLSTATE=", "VIBSTATE=",
                        "OUTPUT=", "CELLS=", "ISOD=", "ISOE=", "RETCODE=", "VOUT="};
  std::string header;
  // Only entries 0 and 8, the input and the request table, have contents; the others get offset
  // and length zero. The order of keys therefore matters to these two numbers.
  for (int i = 0; i < 12; ++i) {
    if (i == 0) header += std::string(keys[i]) + "256~" + std::to_string(input.size()) + "~";
    else if (i == 8) header += std::string(keys[i]) + std::to_string(256 + input.size()) + "~" + std::to_string(isod.size()) + "~";
    else header += std::string(keys[i]) + "0~0~";
  }
  // Blanks fill the header to 255 bytes and the newline added below is the 256th. Any other width
  // would put both sections off their stated offsets.
  header.resize(255, ' ');
  return header + "\n" + input + isod;
}

// Stepwell runs the graphics step of a pending request: the request comes back completed with
// its volume packed into the molecule file.
TEST(GraphicsJobs, StepwellCompletesAPendingVolumeRequest) {
  TempDir root("qv-graphics-road");
  const fs::path runtime = root.path() / "rt", prefs = root.path() / "prefs";
  fs::create_directories(runtime);
  fs::create_directories(prefs);
  ::setenv("QUORVEL_RUNTIME_DIR", runtime.c_str(), 1);
  ::setenv("QUORVEL_PREFS_DIR", prefs.c_str(), 1);
  // The two variables are set in this process before the monitor is contacted, and the same values
  // go to Stepwell through o.env, so both work with the same temporary folders.
  int port = 0;
  pid_t monitor = -1;
  qv::jobs::EstablishMonitorConnection((buildRoot() / "SharedSupport").string(), port);
  qv::jobs::findMonitorPID(monitor);
  const fs::path mol = root.path() / "water.qmol";
  writeFile(mol, moleculeWithRequest("HF 3-21G GUESS=CORE SKIPPROP",
                                     "0 1\n  8 0 0 0.1173\n  1 0 0.7572 -0.4692\n  1 0 -0.7572 -0.4692\n",
                                     "volume=density res=0.4 pending"));
  RunOptions o;
  o.args = {mol.string()};
  o.env = {{"QUORVEL_RUNTIME_DIR", runtime.string()}, {"QUORVEL_PREFS_DIR", prefs.string()}, {"OMP_NUM_THREADS", "2"}};
  o.timeout = std::chrono::seconds(300);
  const RunResult r = run(buildRoot() / "SharedSupport" / "Stepwell", o);
  // Done before the assertions, so that a failing one cannot leave the monitor running. The test
  // for a positive number matters because kill with -1, the starting value, would signal every
  // process this user may signal.
  if (monitor > 0) ::kill(monitor, SIGTERM);
  const std::string text = readFile(mol);
  EXPECT_EQ(r.exitStatus, 0) << r.out << r.err;
  // The end mark is looked for from the start mark onward. Both positions are asserted before
  // substr uses them.
  const std::size_t a = text.find("BEGINISODATA\n"), b = text.find("ENDISODATA", a == std::string::npos ? 0 : a);
  ASSERT_NE(a, std::string::npos) << text;
  ASSERT_NE(b, std::string::npos) << text;
  const std::string isod = text.substr(a, b - a);
  EXPECT_EQ(isod.find("pending"), std::string::npos) << isod.substr(0, 300);
  const std::size_t done = isod.find("completed~");
  ASSERT_NE(done, std::string::npos) << isod.substr(0, 300);
  // "completed~" is 10 characters long, so the number starts at done + 10, and strtol stops at the
  // first character that is not a digit. The request was written with 0 in that place.
  EXPECT_GT(std::strtol(isod.c_str() + done + 10, nullptr, 10), 0);  // the packed volume's bytes
}

}  // namespace
