// qv_graphics on archives of a numerical-basis wave function (water and methane DN and DN*, ammonia DN*,
// UHF hydroxyl DN):
// values on a point list against psi4's orbitals (tests/reference/graphics/numerical_psi4_water.py),
// gradients against central differences of our own values, and the failures of the basis file and of
// the POTENTIAL block as failed requests of a run that goes on.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "qv/e2e/e2e.h"
#include "qv/graphfiles/graphfiles.h"

namespace {

namespace fs = std::filesystem;
namespace gf = qv::graphfiles;
using namespace qv::e2e;

const fs::path kBasisFile = "backend/graphics/numerical/tests/reference/BASIS.99au";
const std::string kIncomplete = "Unable to complete all graphics, see output.";

struct Job {
  JobDir dir;
  RunResult result;
  std::vector<std::string> output;
  std::string info;
  fs::path file(const std::string& name) const { return dir.path / name; }
};

Job prepare(const std::string& name) {
  Job job{makeJobDir(fs::path("tests/e2e/graphics") / (name + ".qmol_Fld")), {}, {}, {}};
  writeFile(job.dir.root.path() / "dft/qv_dft_basis/frz/BASIS.99au", readFile(sourceRoot() / kBasisFile));
  return job;
}

void run(Job& job, bool withBasis = true) {
  RunOptions options;
  options.args = {(job.dir.path / "input").string()};
  options.env = isolatedHome(job.dir.root.path());
  if (withBasis) options.env.emplace_back("QUOR_DFT", (job.dir.root.path() / "dft").string());
  options.timeout = std::chrono::seconds(60);
  job.result = qv::e2e::run(backendPath("qv_graphics"), options);
  if (fs::exists(job.file("output"))) job.output = linesOf(readFile(job.file("output")));
  if (fs::exists(job.file("info"))) job.info = readFile(job.file("info"));
}

void expectExit(const Job& job, int status) {
  ASSERT_TRUE(job.result.started) << job.result.spawnError;
  ASSERT_TRUE(job.result.exited);
  EXPECT_EQ(job.result.exitStatus, status) << readFile(job.file("output"));
}

std::vector<float> pointValues(const Job& job, const std::string& name) {
  gf::PointListFile p;
  EXPECT_TRUE(gf::decodePointList(readFile(job.file(name)), true, p)) << name;
  EXPECT_TRUE(p.hasValues) << name;
  return p.values;
}

struct Reference {
  int points = 0, base = 0;
  std::vector<double> rho, spin, homo, lumo, potential;
  std::vector<double> x, y, z;  // bohr, as the program reads them
};

Reference readReference(const Job& job) {
  Reference r;
  std::ifstream in(job.file("reference.txt"));
  std::string header;
  std::getline(in, header);
  in >> r.points >> r.base;
  for (int i = 0; i < r.points; ++i) {
    double v[5];
    for (double& x : v) in >> x;
    r.rho.push_back(v[0]);
    r.spin.push_back(v[1]);
    r.homo.push_back(v[2]);
    r.lumo.push_back(v[3]);
    r.potential.push_back(v[4]);
  }
  gf::PointListFile p;
  EXPECT_TRUE(gf::decodePointList(readFile(job.file("pts.txt")), true, p));
  const double toBohr = 1 / 0.529177249;
  for (std::size_t i = 0; i < p.x.size(); ++i) {
    r.x.push_back(p.x[i] * toBohr);
    r.y.push_back(p.y[i] * toBohr);
    r.z.push_back(p.z[i] * toBohr);
  }
  EXPECT_EQ(r.x.size(), static_cast<std::size_t>(r.points));
  return r;
}

// |∇f| at base point i from the six shifted points that follow the base points (+x, -x, +y, ...).
double centralGradient(const Reference& r, const std::vector<float>& f, int i) {
  const std::vector<double>* axis[3] = {&r.x, &r.y, &r.z};
  double sum = 0;
  for (int a = 0; a < 3; ++a) {
    const int plus = r.base + 6 * i + 2 * a, minus = plus + 1;
    const double d = (double(f[plus]) - f[minus]) / ((*axis[a])[plus] - (*axis[a])[minus]);
    sum += d * d;
  }
  return std::sqrt(sum);
}

}  // namespace

struct Molecule {
  const char* folder;
  std::vector<int32_t> atoms;
};

class NumericalJobs : public testing::TestWithParam<Molecule> {};

TEST_P(NumericalJobs, DensityOrbitalsAndPotentialOnPointsAgainstPsi4) {
  Job job = prepare(GetParam().folder);
  run(job);
  expectExit(job, 0);
  for (int n = 1; n <= 7; ++n)
    EXPECT_NE(job.info.find("completed\ngr_request." + std::to_string(n) + "\n"), std::string::npos) << n;
  const Reference ref = readReference(job);
  const std::vector<float> rho = pointValues(job, "rho.txt"), homo = pointValues(job, "homo.txt"),
                           lumo = pointValues(job, "lumo.txt"), pot = pointValues(job, "pot.txt"),
                           rhog = pointValues(job, "rhog.txt"), homog = pointValues(job, "homog.txt");
  ASSERT_EQ(rho.size(), ref.rho.size());
  double homoMax = 0, lumoMax = 0;
  for (int i = 0; i < ref.points; ++i) {
    homoMax = std::max(homoMax, std::fabs(ref.homo[i]));
    lumoMax = std::max(lumoMax, std::fabs(ref.lumo[i]));
  }
  for (int i = 0; i < ref.points; ++i) {
    EXPECT_NEAR(rho[i], ref.rho[i], 1e-4 * ref.rho[i] + 1e-6) << i;
    // Mapped onto points, an orbital is given as its magnitude.
    EXPECT_NEAR(homo[i], std::fabs(ref.homo[i]), 2e-4 * homoMax) << i;
    EXPECT_NEAR(lumo[i], std::fabs(ref.lumo[i]), 2e-4 * lumoMax) << i;
    // Free atoms (F = 0): the sum of their electrostatic potentials by scipy quadrature.
    EXPECT_NEAR(pot[i], ref.potential[i], 1e-4 * std::fabs(ref.potential[i]) + 1e-3) << i;
  }
  for (int i = 0; i < (ref.points - ref.base) / 6; ++i) {
    EXPECT_NEAR(rhog[i], centralGradient(ref, rho, i), 1e-3 * rhog[i] + 1e-6) << i;
    EXPECT_NEAR(homog[i], centralGradient(ref, homo, i), 1e-3 * homog[i] + 1e-6) << i;
  }
  gf::VolumeFile v;
  ASSERT_TRUE(gf::decodeVolume(readFile(job.file("gr_request.7")), v));
  EXPECT_EQ(v.atoms.numbers, GetParam().atoms);
  float largest = 0, smallest = 1;
  for (float x : v.values) largest = std::max(largest, x), smallest = std::min(smallest, x);
  EXPECT_FLOAT_EQ(largest, 0.7f);  // the core, held at the density's cutoff
  EXPECT_GT(smallest, 0.0f);
  EXPECT_LT(smallest, 2e-3f);  // and the box reaches beyond the default surface
}

INSTANTIATE_TEST_SUITE_P(Molecules, NumericalJobs,
                         testing::Values(Molecule{"water_dn", {8, 1, 1}}, Molecule{"water_dnstar", {8, 1, 1}},
                                         Molecule{"methane_dn", {6, 1, 1, 1, 1}},
                                         Molecule{"methane_dnstar", {6, 1, 1, 1, 1}},
                                         Molecule{"ammonia_dnstar", {7, 1, 1, 1}}),
                         [](const testing::TestParamInfo<Molecule>& info) { return std::string(info.param.folder); });

TEST(NumericalJobs, UnrestrictedHydroxylSpinDensity) {
  Job job = prepare("hydroxyl_dn");
  run(job);
  expectExit(job, 0);
  const Reference ref = readReference(job);
  const std::vector<float> spin = pointValues(job, "spin.txt"), rho = pointValues(job, "rho.txt"),
                           homo = pointValues(job, "homo.txt");
  ASSERT_EQ(spin.size(), ref.spin.size());
  double homoMax = 0;
  for (double v : ref.homo) homoMax = std::max(homoMax, std::fabs(v));
  for (int i = 0; i < ref.points; ++i) {
    EXPECT_NEAR(spin[i], ref.spin[i], 1e-4 * std::fabs(ref.spin[i]) + 1e-6) << i;
    EXPECT_NEAR(rho[i], ref.rho[i], 1e-4 * ref.rho[i] + 1e-6) << i;
    EXPECT_NEAR(homo[i], std::fabs(ref.homo[i]), 2e-4 * homoMax) << i;  // the alpha HOMO
  }
}

TEST(NumericalJobs, DensityFunctionalRequestsRefusedAtCreation) {
  Job job = prepare("water_dn");
  writeFile(job.file("info"),
            "readsurface=pts.txt_ascii property=locali pending\ngr_request.1\n"
            "readsurface=pts.txt_ascii property=polpot pending\ngr_request.2\n"
            "readsurface=pts.txt_ascii property=density posthf writesurface=rho.txt_ascii pending\n"
            "gr_request.3\n");
  run(job);
  expectExit(job, 5);
  EXPECT_TRUE(hasLine(job.output, "LOCALI is not supported at this time for DFT-based graphics"));
  EXPECT_TRUE(hasLine(job.output, "Unable to create Request # 1"));
  EXPECT_TRUE(hasLine(job.output, "POLPOT is not supported for DFT-based graphics"));
  EXPECT_TRUE(hasLine(job.output, "Unable to create Request # 2"));
  EXPECT_TRUE(hasLine(job.output, "POSTHF has no meaning for DFT-based graphics"));
  EXPECT_NE(job.info.find("posthf writesurface=rho.txt_ascii completed"), std::string::npos) << job.info;
}

namespace {

void replaceOnce(std::string& text, const std::string& from, const std::string& to) {
  const auto at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

// An archive of one s function per atom (the loader's counts only), DN, with a free-atom POTENTIAL block.
std::string syntheticArchive(const std::vector<int>& z) {
  const int n = static_cast<int>(z.size());
  char line[160];
  std::string t = "QUORVEL KESTRIN DFT Program:  (x86/Darwin)                    build  126       \nSYNTHETIC\n";
  std::snprintf(line, sizeof line, "%4d%4d%4d%4d%4d%4d%4d%4d %-8s %-15s NOOPT         C1\n", n, n, n, n, 0, 1, 1,
                0, "LDA", "DN");
  t += line;
  t += "GEOMETRY\n";
  for (int a = 0; a < n; ++a) {
    std::snprintf(line, sizeof line, "%3d %13.7f %13.7f %13.7f\n", z[a], 1.5 * (a % 6), 1.5 * (a / 6 % 6),
                  1.5 * (a / 36));
    t += line;
  }
  t += "BASIS   \n";
  for (int a = 0; a < n; ++a) {
    std::snprintf(line, sizeof line, "%4d%4d%4d%4d%4d\n", 0, 1, a + 1, a + 1, 0);
    t += line;
  }
  for (int a = 0; a < n; ++a) t += "  1.0E+00\n  1.0E+00  0.0E+00  0.0E+00  0.0E+00\n";
  t += "ENERGY  \n  -1.0E+00  0.0E+00\nWAVEFUNC    DN\n  -0.5E+00\n";
  for (int a = 0; a < n; ++a) t += a % 4 == 3 || a == n - 1 ? "  0.0E+00\n" : "  0.0E+00";
  return t;
}

}  // namespace

// Each failure fails the request that meets it with its message; the requests that do not need what
// failed run, info is rewritten and the run ends with 5.
TEST(NumericalJobs, BasisAndPotentialFailuresFailTheirRequestsOnly) {
  const std::string requests =
      "readsurface=pts.txt_ascii property=density writesurface=rho.txt_ascii pending\ngr_request.1\n"
      "readsurface=pts.txt_ascii property=elpot writesurface=pot.txt_ascii pending\ngr_request.2\n"
      "volume=vdw writevolume=vdw.grd pending\ngr_request.3\n";
  auto patchBasis = [](std::string& basis, int32_t points) {
    // The first block (H) holds its point count after its 16-character name and four doubles.
    for (int k = 0; k < 4; ++k) basis[48 + k] = static_cast<char>((points >> (8 * k)) & 0xff);
  };
  std::vector<int> many(201, 1), thirteen, caesium = {55};
  for (int z = 1; z <= 13; ++z) thirteen.push_back(z);
  const struct Case {
    const char* name;
    std::vector<int> atoms;  // a synthetic archive when not empty
    bool withBasis;
    int32_t basisPoints;  // 0: the file as stored
    std::string from, to;  // an edit of the water archive
    bool densityFails;
    std::string message;
  } cases[] = {
      {"201 atoms", many, true, 0, "", "", true, "Natoms>NMATOM in serdft"},
      {"13 elements", thirteen, true, 0, "", "", true, "Nbas>NMBAS in setfrz"},
      {"caesium", caesium, true, 0, "", "", true, "atomic number 55 has no numerical basis"},
      {"no QUOR_DFT", {}, false, 0, "", "", true, "cannot find env variable QUOR_DFT"},
      {"no block for fluorine", {}, true, 0, "  1     0.0000000     1.4309000", "  9     0.0000000     1.4309000",
       true, "check basis sets"},
      {"301 radial points", {}, true, 301, "", "", true, "n300 in read_basis() > 300"},
      {"G = 73", {}, true, 0, " 0 30 30\n", " 0 73 30\n", false, "G=73"},
      {"N = 1", {}, true, 0, " 0 30 30\n", " 0 30 1\n", false, "N=1"},
      {"a radius off the mapping", {}, true, 0, "2.1653106976E-03", "2.1653306976E-03", false,
       "tpotlio: the archive needs to be regenerated for consistency"},
      {"wrong centre count", {}, true, 0, "POTENTIAL\n 0 3\n", "POTENTIAL\n 0 2\n", false,
       "in reading POTENTIAL 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Job job = prepare("water_dn");
    if (!c.atoms.empty()) writeFile(job.file("archive"), syntheticArchive(c.atoms));
    if (!c.from.empty()) {
      std::string archive = readFile(job.file("archive"));
      replaceOnce(archive, c.from, c.to);
      writeFile(job.file("archive"), archive);
    }
    if (c.basisPoints != 0) {
      std::string basis = readFile(sourceRoot() / kBasisFile);
      patchBasis(basis, c.basisPoints);
      writeFile(job.dir.root.path() / "dft/qv_dft_basis/frz/BASIS.99au", basis);
    }
    writeFile(job.file("info"), requests);
    run(job, c.withBasis);
    expectExit(job, 5);
    const std::string output = readFile(job.file("output"));
    EXPECT_NE(output.find(c.message), std::string::npos) << output;
    EXPECT_NE(job.info.find(std::string("rho.txt_ascii ") + (c.densityFails ? "failed" : "completed")),
              std::string::npos)
        << job.info;
    EXPECT_NE(job.info.find("pot.txt_ascii failed"), std::string::npos) << job.info;
    EXPECT_NE(job.info.find("writevolume=vdw.grd completed"), std::string::npos) << job.info;
  }
}

// A POTENTIAL block of the molecule's own charge (psi4's density less the free atoms, split by Becke
// cells, components up to l + 1 of each atom's basis): our potential is the block's, as scipy integrates
// it, point by point; psi4's GRID_ESP it follows only as far as that truncated expansion allows.
TEST(NumericalJobs, PotentialOfTheArchiveBlockAgainstScipyAndPsi4) {
  Job job = prepare("water_potential");
  run(job);
  expectExit(job, 0);
  std::ifstream in(job.file("reference.txt"));
  std::string header;
  std::getline(in, header);
  int n = 0;
  in >> n;
  std::vector<double> psi4(n), model(n);
  for (int i = 0; i < n; ++i) in >> psi4[i] >> model[i];
  const std::vector<float> pot = pointValues(job, "pot.txt");
  ASSERT_EQ(pot.size(), static_cast<std::size_t>(n));
  double error = 0, size = 0;
  for (int i = 0; i < n; ++i) {
    EXPECT_NEAR(pot[i], model[i], 1e-4 * std::fabs(model[i]) + 2e-3) << i;
    error += (pot[i] - psi4[i]) * (pot[i] - psi4[i]);
    size += psi4[i] * psi4[i];
  }
  EXPECT_LT(std::sqrt(error / size), 0.15);  // 0.12 measured; free atoms alone leave nearly all of it
}
