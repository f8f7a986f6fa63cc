// Requests of the graphics back end run through its executor with the potential hooks: a point
// list read from a text file with the potential mapped onto it and written back, and a volume of
// the potential.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "potential_test_support.h"
#include "psi4_potential_reference.inc"
#include "qv/graphics/molecule.h"
#include "qv/graphics/potential/grid_potential.h"
#include "qv/graphics/potential/potential_engines.h"
#include "qv/graphics/program.h"
#include "qv/graphics/request.h"
#include "qv/graphics/run.h"

namespace qv::graphics::potential {
namespace {

namespace ref = reference;

// A job directory of its own for each test. The destructor removes it with everything the run
// wrote, also when an ASSERT returns early, so a test must read its output files while the Scratch
// object is alive.
struct Scratch {
  std::filesystem::path path;
  Scratch() {
    // mkdtemp replaces the X's in place, so the template has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/qv_potential_request_XXXXXX";
    path = mkdtemp(tmpl);
  }
  ~Scratch() {
    // The error_code overload reports a failed removal through ec instead of throwing, which would
    // end the program if it happened in this destructor.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::string file(const std::string& name) const { return (path / name).string(); }
};

// Copies a test wave function into the molecule record the executor works on. The method and basis
// names are fixed to a closed-shell 6-31G* run, whatever w holds, so a test with an open shell has
// to set the unrestricted flag and the method itself afterwards.
std::unique_ptr<GraphMolecule> molecule(const test::WaveFunction& w) {
  auto m = std::make_unique<GraphMolecule>();
  m->atoms.natoms = static_cast<std::int32_t>(w.mol.z.size());
  m->basisCount = w.nbf;
  m->shellCount = static_cast<std::int32_t>(w.shells.size());
  m->primitiveCount = static_cast<std::int32_t>(w.exponents.size());
  m->kind = kWaveFunction;
  m->semiEmpiricalSet = -1;
  m->orbitalCount = w.nbf;
  m->alphaCount = w.nalpha;
  m->betaCount = w.nbeta;
  m->method = "RHF";
  m->basisName = "6-31G*";
  m->atoms.coreCharges = w.core;
  m->atoms.z = w.mol.z;
  m->atoms.coords = w.coords;
  // The braces fill the shell record by position: type, number of primitives, first primitive,
  // atom, reduced flag. A change of the member order would silently mix these integers up.
  for (const chem::ShellRecord& s : w.shells) m->shells.push_back({s.type, s.nprim, s.firstPrim, s.atom, s.reduced});
  m->exponents = w.exponents;
  m->contractions = w.contractions;
  m->alphaOrbitals = w.orbitals;
  m->alphaEnergies = w.energies;
  // The density goes in under the label "total"; the requests below name no density of their own.
  m->densities.push_back({"total", w.density});
  return m;
}

// Runs the request lines in a job directory; returns the failure count.
int runLines(GraphicsRun& run, const Scratch& dir, const std::vector<std::string>& lines) {
  // The file names in the request lines are relative, and the tests look for them through
  // Scratch::file, so the job directory must be set before the lines run.
  run.jobDirectory = dir.path.string();
  installPotentialEngines(run.engines);
  int k = 0;
  // Each line is labelled with its position, counted from 1: gr_request.1, gr_request.2 and so on.
  for (const std::string& l : lines) run.lines.push_back({l, "gr_request." + std::to_string(++k), 0});
  std::vector<std::unique_ptr<GraphRequest>> requests;
  return runRequests(run, requests);
}

TEST(PotentialRequests, PointListFromATextFileAgainstPsi4) {
  const test::WaveFunction& w = test::wave("formaldehyde", "6-31G*");
  Scratch dir;
  test::Points p(ref::kPointsFormaldehyde631gs);
  {
    // The inner scope closes and flushes the stream, so that the complete file is on disk before
    // the run reads it. The format is a count on the first line, then one x y z row for each
    // point.
    std::ofstream pts(dir.file("pts.txt"));
    pts << p.size() << "\n";
    char line[128];
    for (std::int32_t k = 0; k < p.size(); ++k) {
      // The reference points are in bohr and the file is in Angstrom, hence the factor
      // 0.529177249; 1.8897269 bohr is written as 1.0000000.
      std::snprintf(line, sizeof line, "%.7f %.7f %.7f\n", p.x[k] * 0.529177249, p.y[k] * 0.529177249,
                    p.z[k] * 0.529177249);
      pts << line;
    }
  }
  GraphicsRun run;
  run.molecules.push_back(molecule(w));
  // The _ascii suffix belongs to the request and not to the file name: the run reads pts.txt and
  // writes v.txt.
  ASSERT_EQ(runLines(run, dir, {"readsurface=pts.txt_ascii property=elpot writesurface=v.txt_ascii pending"}), 0);
  std::ifstream in(dir.file("v.txt"));
  ASSERT_TRUE(in.good());
  int count = 0;
  in >> count;
  ASSERT_EQ(count, p.size());
  for (int k = 0; k < count; ++k) {
    double x, y, z, v;
    in >> x >> y >> z >> v;
    // 627.51 turns hartree into kcal/mol. The allowance has a fixed part for points where the
    // potential is near zero and a relative part for large values: at 100 kcal/mol it is 0.05 +
    // 0.01 = 0.06.
    const double want = 627.51 * ref::kEspFormaldehyde631gs[k];
    EXPECT_NEAR(v, want, 0.05 + 1e-4 * std::fabs(want)) << k;
  }
}

TEST(PotentialRequests, GradientOnAPointListAgainstPsi4Differences) {
  const test::WaveFunction& w = test::wave("water", "6-31G*");
  Scratch dir;
  test::Points p(ref::kGradPointsWater631gs);
  {
    std::ofstream pts(dir.file("pts.txt"));
    pts << p.size() << "\n";
    char line[128];
    for (std::int32_t k = 0; k < p.size(); ++k) {
      std::snprintf(line, sizeof line, "%.7f %.7f %.7f\n", p.x[k] * 0.529177249, p.y[k] * 0.529177249,
                    p.z[k] * 0.529177249);
      pts << line;
    }
  }
  GraphicsRun run;
  run.molecules.push_back(molecule(w));
  ASSERT_EQ(runLines(run, dir, {"readsurface=pts.txt_ascii property=elpotg writesurface=g.txt_ascii pending"}), 0);
  std::ifstream in(dir.file("g.txt"));
  ASSERT_TRUE(in.good());
  int count = 0;
  in >> count;
  ASSERT_EQ(count, p.size());
  const double h = 0.05;  // the default step 0.5 over 10
  for (int k = 0; k < count; ++k) {
    double x, y, z, v;
    in >> x >> y >> z >> v;
    const double* e = ref::kGradEspWater631gs.data();
    // The reference array holds four blocks of count potentials: at the points themselves, then at
    // the points moved by h along x, y and z. The components are forward differences between the
    // blocks, in hartree per bohr.
    const double g[3] = {(e[count + k] - e[k]) / h, (e[2 * count + k] - e[k]) / h, (e[3 * count + k] - e[k]) / h};
    const double m = 627.51 * std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
    EXPECT_NEAR(std::fabs(v), m, 1e-3 * m) << k;
    // The magnitude carries a sign opposite to that of the potential: where the potential is
    // positive the mapped value is negative. This is why the line above compares absolute values.
    EXPECT_EQ(v < 0.0, e[k] > 0.0) << k;
  }
}

TEST(PotentialRequests, VolumeOfThePotentialMatchesTheEvaluator) {
  const test::WaveFunction& w = test::wave("water", "6-31G*");
  Scratch dir;
  GraphicsRun run;
  run.molecules.push_back(molecule(w));
  ASSERT_EQ(runLines(run, dir, {"volume=elpot writevolume=v.grd_ascii pending"}), 0);
  std::ifstream in(dir.file("v.grd"));
  ASSERT_TRUE(in.good());
  double lo[3], hi[3], step[3];
  int n[3];
  // The text grid starts with one row for each axis, holding lower bound, upper bound, step and
  // number of points; the values follow with x running fastest.
  for (int a = 0; a < 3; ++a) in >> lo[a] >> hi[a] >> step[a] >> n[a];
  const int total = n[0] * n[1] * n[2];
  ASSERT_GT(total, 100);
  std::vector<double> values(static_cast<std::size_t>(total));
  for (double& v : values) in >> v;
  // Reading the last number may already reach the end of the file, so eof is accepted beside good.
  ASSERT_TRUE(in.good() || in.eof());
  // The grid's points at least 1 Angstrom from every nucleus, recomputed directly.
  std::vector<float> x, y, z;
  std::vector<double> stored;
  for (int k = 0; k < n[2]; ++k)
    for (int j = 0; j < n[1]; ++j)
      for (int i = 0; i < n[0]; ++i) {
        const double px = (lo[0] + i * step[0]) / 0.529177249, py = (lo[1] + j * step[1]) / 0.529177249,
                     pz = (lo[2] + k * step[2]) / 0.529177249;
        double nearest = 1e30;
        for (int a = 0; a < 3; ++a)
          nearest = std::min(nearest, std::hypot(px - w.coords[3 * a], py - w.coords[3 * a + 1], pz - w.coords[3 * a + 2]));
        // 1.8897269 bohr is 1 Angstrom. Nearer points are left out because the nuclear term is
        // steep there, and the coordinates rounded in the file header would shift the value too
        // much.
        if (nearest < 1.8897269) continue;
        x.push_back(static_cast<float>(px));
        y.push_back(static_cast<float>(py));
        z.push_back(static_cast<float>(pz));
        stored.push_back(values[(static_cast<std::size_t>(k) * n[1] + j) * n[0] + i]);
      }
  ASSERT_GT(x.size(), 50u);
  PotentialSource src;
  src.wave = w.view();
  src.density = w.density.data();
  std::vector<float> direct(x.size());
  // Variant 3 is the plain electrostatic potential, which is what the volume=elpot request has to
  // produce.
  ASSERT_EQ(gridPotential(src, 3, 0, static_cast<std::int32_t>(x.size()), x.data(), y.data(), z.data(), direct.data()),
            0);
  for (std::size_t k = 0; k < x.size(); ++k)
    EXPECT_NEAR(stored[k], direct[k], 1e-3 + 1e-5 * std::fabs(direct[k])) << k;
}

TEST(PotentialRequests, PruningByTheDecksDistanceDropsPointsNearTheAtoms) {
  const test::WaveFunction& w = test::wave("water", "6-31G*");
  Scratch dir;
  GraphicsRun run;
  run.molecules.push_back(molecule(w));
  run.settings.pruneByVdw = 1.0f;
  ASSERT_EQ(runLines(run, dir, {"volume=elpot writevolume=v.grd_ascii pending"}), 0);
  std::ifstream in(dir.file("v.grd"));
  ASSERT_TRUE(in.good());
  double lo[3], hi[3], step[3];
  int n[3];
  for (int a = 0; a < 3; ++a) in >> lo[a] >> hi[a] >> step[a] >> n[a];
  std::string word;
  int kept = 0, dropped = 0;
  // Words are read instead of numbers because stream extraction into a double fails on "nan",
  // while strtod below accepts it.
  for (int p = 0; p < n[0] * n[1] * n[2] && (in >> word); ++p) {
    // The running index is split with x fastest. With n = {10, 8, 6}, p = 93 gives 93 % 10 = 3,
    // (93 / 10) % 8 = 1 and 93 / 80 = 1.
    const double q[3] = {(lo[0] + step[0] * (p % n[0])) / 0.529177249,
                         (lo[1] + step[1] * ((p / n[0]) % n[1])) / 0.529177249,
                         (lo[2] + step[2] * (p / (n[0] * n[1]))) / 0.529177249};
    double d = 1e30;
    // d is the distance in Angstrom to the nearest van der Waals sphere, with radius 1.52 for the
    // oxygen, atom 0, and 1.2 for the hydrogens. A point 2.4 from the oxygen has d of at most 0.88
    // and must be dropped.
    for (int a = 0; a < 3; ++a)
      d = std::min(d, std::hypot(q[0] - w.coords[3 * a], q[1] - w.coords[3 * a + 1], q[2] - w.coords[3 * a + 2]) /
                          1.8897269 -
                      (a == 0 ? 1.52 : 1.2));
    const bool isNan = std::isnan(std::strtod(word.c_str(), nullptr));
    // Pruned points stay in the file as NaN, so the grid keeps its shape. Points within 0.01 of
    // the limit are not judged, because rounding of the printed header can put them on either
    // side.
    if (d < 0.99) {
      EXPECT_TRUE(isNan) << p << " d=" << d;
      ++dropped;
    } else if (d > 1.01) {
      EXPECT_FALSE(isNan) << p << " d=" << d;
      ++kept;
    }
  }
  // Both counts are checked, since a grid lying wholly on one side of the limit would pass the
  // loop without testing the other branch.
  EXPECT_GT(kept, 10);
  EXPECT_GT(dropped, 10);
}

TEST(PotentialRequests, PolarisationOfAnOpenShellIsRefused) {
  const test::WaveFunction& w = test::wave("hydroxyl", "6-31G*");
  Scratch dir;
  GraphicsRun run;
  run.molecules.push_back(molecule(w));
  run.firstMolecule()->unrestricted = 1;
  run.firstMolecule()->method = "UHF";
  // The refusal counts as one failed request, and no volume file may be left behind.
  EXPECT_EQ(runLines(run, dir, {"volume=polpot writevolume=v.grd_ascii pending"}), 1);
  EXPECT_FALSE(std::filesystem::exists(dir.file("v.grd")));
}

}  // namespace
}  // namespace qv::graphics::potential
