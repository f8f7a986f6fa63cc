// The evaluators through the back end's records: the density matrices the molecule builds, grids
// and point sets, the total-density cache, the hooks and the surface caches of a molecule.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "graphics_wavefunction.h"
#include "qv/common/messages.h"
#include "qv/graphics/archive.h"
#include "qv/graphics/density.h"
#include "qv/graphics/evaluate/grid_engines.h"
#include "qv/graphics/program.h"
#include "qv/graphics/run.h"

namespace qv::graphics::evaluate {
namespace {

// Drives the grid evaluators with molecules converted from the test wave functions, and with a
// small archive written to a temporary directory. Each converted molecule goes into a run with a
// single request term; the evaluators fill grid or point objects, whose values are compared with
// direct kernel calls, with each other or with known numbers. The total-density cache outlives a
// single test, so the tests that compare densities clear it first. The archive tests go the whole
// way from loading through the request runner, and judge the outcome by status, failure count and
// captured messages.
std::unique_ptr<GraphMolecule> moleculeFrom(const test::Wavefunction& w) {
  auto m = std::make_unique<GraphMolecule>();
  m->atoms.natoms = static_cast<std::int32_t>(w.z.size());
  m->basisCount = w.nbf;
  // Shells arrive as flat records of five integers, so 15 integers are 3 shells; the loop that
  // fills m->shells steps by the same five.
  m->shellCount = static_cast<std::int32_t>(w.shells.size() / 5);
  m->primitiveCount = static_cast<std::int32_t>(w.exponents.size());
  // Taken from the unrestricted flag alone, not from the electron counts: unrestricted is treated
  // as a doublet here.
  m->multiplicity = w.unrestricted ? 2 : 1;
  m->orbitalCount = w.nbf;
  m->kind = kWaveFunction;
  // -1 stands for a Hartree-Fock wave function; the diagonal test switches this field to 1 and
  // back to choose what fdensity means.
  m->semiEmpiricalSet = -1;
  m->unrestricted = w.unrestricted ? 1 : 0;
  m->alphaCount = w.nalpha;
  m->betaCount = w.nbeta;
  m->atoms.z = w.z;
  m->atoms.coreCharges = w.z;
  m->atoms.coords = w.coords;
  for (std::size_t s = 0; s < w.shells.size(); s += 5)
    m->shells.push_back({w.shells[s], w.shells[s + 1], w.shells[s + 2], w.shells[s + 3], w.shells[s + 4]});
  m->atomShells = w.atomShells;
  m->exponents = w.exponents;
  m->contractions = w.contractions;
  m->alphaOrbitals = w.alpha;
  m->alphaEnergies = w.alphaEnergies;
  if (w.unrestricted) {
    m->betaOrbitals = w.beta;
    m->betaEnergies = w.betaEnergies;
  }
  // Runs after the orbitals and electron counts are filled in. The total comes first because later
  // tests read it as densities[0]. EXPECT is used since ASSERT can't return from a function with a
  // result.
  EXPECT_EQ(makeDensityMatrix("total", nullptr, *m, false, nullptr), 0);
  EXPECT_EQ(makeDensityMatrix("spin", nullptr, *m, false, nullptr), 0);
  EXPECT_EQ(makeDensityMatrix("alpha", nullptr, *m, false, nullptr), 0);
  return m;
}

struct Fixture {
  GraphicsRun run;
  GraphRequest request;
  explicit Fixture(const test::Wavefunction& w) {
    // The molecule must be in the run before the term is built, because the term keeps the pointer
    // that firstMolecule() returns.
    run.molecules.push_back(moleculeFrom(w));
    registerEvaluators(run.engines);
    RequestTerm t;
    t.termKind = kGridTerm;
    t.propertyCode = kPropDensity;
    t.molecule = run.firstMolecule();
    request.terms.push_back(t);
  }
  GraphMolecule& m() { return *run.firstMolecule(); }
};

// Sets only the box: 9 x 7 x 8 = 504 points, 0.5 apart. The point count and coordinates are left
// for the evaluator to fill. yMin is the one parameter, so two grids can differ in that field and
// nothing else.
GraphObject grid(float yMin) {
  GraphObject g;
  g.form = kRegularGrid;
  g.valueType = kFloatValues;
  g.nx = 9, g.ny = 7, g.nz = 8;
  g.xMin = -2.0f, g.yMin = yMin, g.zMin = -2.5f;
  g.xStep = g.yStep = g.zStep = 0.5f;
  // n points span n - 1 steps: x runs from -2.0 to -2.0 + 8 * 0.5 = 2.0.
  g.xMax = g.xMin + 8 * 0.5f, g.yMax = g.yMin + 6 * 0.5f, g.zMax = g.zMin + 7 * 0.5f;
  return g;
}

// The kernel's density of a matrix at the object's points, for comparison.
std::vector<float> direct(const test::Wavefunction& w, const GraphObject& o, const std::vector<float>& P,
                          bool diagonal = false) {
  // Needs pointCount and the coordinates already set, so for a grid the evaluator has to run
  // before this does.
  std::vector<float> v(o.pointCount, 0.0f);
  densityKernel(w.basis(), {o.pointCount, o.x.data(), o.y.data(), o.z.data()}, v.data(), P.data(), nullptr, diagonal);
  return v;
}

bool same(const std::vector<float>& a, const std::vector<float>& b) {
  // The sizes are compared first so that memcmp stays within both arrays. Comparing bytes is
  // stricter than comparing floats: 0.0 and -0.0 count as different.
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(GridEngines, DensityOfTheMoleculesMatricesOnGridsAndPointSets) {
  const test::Wavefunction w = test::hydroxyl();
  Fixture f(w);
  clearDensityCache();
  GraphObject g = grid(-1.5f);
  // Goes through the hook in run.engines, which shows that registerEvaluators set it; the later
  // calls use the function directly.
  ASSERT_EQ(f.run.engines.gridDensity(f.run, f.request, 0, g, false), 0);
  ASSERT_EQ(g.pointCount, 9 * 7 * 8);
  // This uses the wave function's own total matrix, not the one the molecule built, hence a
  // tolerance instead of equal bytes. A density of 0.1 may be off by 1e-6 + 1e-6 = 2e-6.
  const std::vector<float> expected = direct(w, g, w.total);
  for (std::int32_t i = 0; i < g.pointCount; ++i) ASSERT_NEAR(g.values[i], expected[i], 1e-6f + 1e-5f * expected[i]);
  // The spin matrix on the same grid is evaluated, and the total served afterwards is still the total.
  f.request.terms[0].densityMatrix = findDensityMatrix(f.m(), "spin");
  GraphObject s = grid(-1.5f);
  ASSERT_EQ(gridDensity(f.run, f.request, 0, s, false), 0);
  double spinSum = 0.0;
  // Spin density can be negative in places, so absolute values are summed to keep regions of
  // opposite sign from cancelling.
  for (float v : s.values) spinSum += std::fabs(v);
  EXPECT_GT(spinSum, 0.0);
  f.request.terms[0].densityMatrix = findDensityMatrix(f.m(), "total");
  GraphObject again = grid(-1.5f);
  ASSERT_EQ(gridDensity(f.run, f.request, 0, again, false), 0);
  EXPECT_TRUE(same(again.values, g.values));
  // A grid that differs only in yMin, and a point set with the same box fields, get their own values.
  GraphObject shifted = grid(-1.0f);
  ASSERT_EQ(gridDensity(f.run, f.request, 0, shifted, false), 0);
  // The same matrix goes to the evaluator and to the kernel, so here the bytes have to agree.
  EXPECT_TRUE(same(shifted.values, direct(w, shifted, f.m().densities[0].values)));
  GraphObject points = grid(-1.5f);
  // The box fields from grid() stay set although a point set takes its points from x, y and z.
  // Moving z by 0.25 makes the right values differ from those of the grid with the same box.
  points.form = kPointSet;
  points.pointCount = g.pointCount;
  points.x = g.x, points.y = g.y, points.z = g.z;
  for (float& v : points.z) v += 0.25f;
  ASSERT_EQ(gridDensity(f.run, f.request, 0, points, false), 0);
  EXPECT_TRUE(same(points.values, direct(w, points, f.m().densities[0].values)));
}

TEST(GridEngines, TheDiagonalFormIsNeverServedAsTheDensity) {
  const test::Wavefunction w = test::water631gs();
  Fixture f(w);
  clearDensityCache();
  f.m().semiEmpiricalSet = 1;  // as an AM1 wave function: fdensity takes the diagonal
  GraphObject a = grid(-2.0f);
  // The diagonal form is asked for first and the density second on the same box, so a diagonal
  // result kept as the density would show up in b.
  ASSERT_EQ(gridDensity(f.run, f.request, 0, a, true), 0);
  EXPECT_TRUE(same(a.values, direct(w, a, f.m().densities[0].values, true)));
  GraphObject b = grid(-2.0f);
  ASSERT_EQ(gridDensity(f.run, f.request, 0, b, false), 0);
  EXPECT_TRUE(same(b.values, direct(w, b, f.m().densities[0].values, false)));
  // On a Hartree-Fock wave function fdensity is the density.
  f.m().semiEmpiricalSet = -1;
  GraphObject c = grid(-2.0f);
  ASSERT_EQ(gridDensity(f.run, f.request, 0, c, true), 0);
  EXPECT_TRUE(same(c.values, b.values));
}

TEST(GridEngines, OrbitalsGradientsAndRefusals) {
  const test::Wavefunction w = test::water631gs();
  Fixture f(w);
  RequestTerm& t = f.request.terms[0];
  t.propertyCode = kPropOrbital;
  // Orbital numbers start at 1, so nalpha is the highest occupied alpha orbital.
  t.component = w.nalpha;
  t.variant = 1;
  GraphObject g = grid(-2.0f);
  ASSERT_EQ(gridMO(f.run, f.request, 0, g), 0);
  // With modelOrIndex at 1 the evaluator returns the square of the orbital; the exact comparison
  // requires it to be the float product of the plain value with itself.
  t.modelOrIndex = 1;
  GraphObject sq = grid(-2.0f);
  ASSERT_EQ(gridMO(f.run, f.request, 0, sq), 0);
  for (std::int32_t i = 0; i < g.pointCount; ++i) ASSERT_EQ(sq.values[i], g.values[i] * g.values[i]);
  // Both lobes in one call, each with unit normals and the gradient length.
  GraphObject one = grid(-2.0f), two = grid(0.0f);
  ASSERT_EQ(gridMOGradient(f.run, f.request, 0, one, &two, w.nalpha, 1), 0);
  for (const GraphObject* o : {&one, &two}) {
    ASSERT_EQ(o->normalX.size(), static_cast<std::size_t>(o->pointCount));
    for (std::int32_t i = 0; i < o->pointCount; ++i) {
      const float n = o->normalX[i] * o->normalX[i] + o->normalY[i] * o->normalY[i] + o->normalZ[i] * o->normalZ[i];
      // Where the gradient length is zero there is no direction, and the normal must be the zero
      // vector; elsewhere its squared length must be 1 within 1e-5.
      ASSERT_TRUE(o->values[i] == 0.0f ? n == 0.0f : std::fabs(n - 1.0f) < 1e-5f);
    }
  }
  // An orbital beyond those stored, and a molecule without a wave function, are refused.
  t.component = w.nbf + 1;
  GraphObject beyond = grid(-2.0f);
  EXPECT_EQ(gridMO(f.run, f.request, 0, beyond), 3);
  f.m().kind = kNoWaveFunction;
  // Back to an orbital that exists, so that the refusal comes from the molecule's kind alone.
  t.component = 1;
  GraphObject mech = grid(-2.0f);
  EXPECT_EQ(gridMO(f.run, f.request, 0, mech), 3);
  EXPECT_EQ(gridDensity(f.run, f.request, 0, mech, false), 3);
}

TEST(GridEngines, SurfaceFunctionsKeepTheirCachesInTheMolecule) {
  // mkdtemp writes the final name over the X characters, so this has to be a writable array and
  // not a pointer to a literal.
  char dir[] = "/tmp/qv_engine_prefsXXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  // Set before any surface is evaluated, so the preferences directory is a new, empty one and not
  // the user's.
  setenv("QUORVEL_PREFS_DIR", dir, 1);
  const test::Wavefunction w = test::water631gs();
  Fixture f(w);
  f.request.terms[0].propertyCode = kPropVdw;
  f.run.settings.solventRadius = 1.4f;
  GraphObject v = grid(-2.0f), s = grid(-2.0f);
  ASSERT_EQ(vdwSurfaceGrid(f.run, f.request, 0, v), 0);
  ASSERT_EQ(vdwSurfaceMarbles(f.run, f.request, 0, s), 0);
  EXPECT_TRUE(f.m().atomCellGrid != nullptr);
  // The oxygen nucleus is 1.52 Angstrom inside its sphere.
  GraphObject nucleus;
  nucleus.form = kPointSet;
  nucleus.pointCount = 1;
  nucleus.x = {w.coords[0]}, nucleus.y = {w.coords[1]}, nucleus.z = {w.coords[2]};
  ASSERT_EQ(vdwSurfaceGrid(f.run, f.request, 0, nucleus), 0);
  // Distances are negative inside a sphere. The tolerance is wide: anything from -1.82 to -1.22
  // passes.
  EXPECT_NEAR(nucleus.values[0], -1.52, 0.3);
  for (std::int32_t i = 0; i < v.pointCount; ++i) {
    // Only inside points are compared; nothing is required of the two surfaces where the van der
    // Waals value is zero or positive.
    if (v.values[i] < 0.0f) {
      ASSERT_EQ(s.values[i], v.values[i]);  // inside: both give the deepest sphere
    }
  }
  rmdir(dir);
}


// A one-function helium archive with one number replaced: what the loader and the requests make
// of it, through the real evaluators.
struct DamagedJob {
  // -1 means the step was not reached: failures keeps it when loading fails, and both keep it when
  // no directory could be made.
  int loadStatus = -1, failures = -1;
  std::string messages;
  bool refused = false;
};

DamagedJob runDamaged(const std::string& coordinate, const std::string& exponent, const std::string& coefficient,
                      const std::string& orbital, const std::string& energy) {
  char dir[] = "/tmp/qv_damaged_archive_XXXXXX";
  DamagedJob job;
  if (!mkdtemp(dir)) return job;
  const std::string d = dir;
  // The five arguments are spliced in as text, so "nan" or "1e30" passes through the loader's own
  // number reading. The coordinate becomes the middle one of the atom's three.
  const std::string archive = "t\nt\n   1   1   1   1   0   1   1   0 RHF      STO-3G\nGEOMETRY\n  2 0.0 " + coordinate +
                              " 0.0\nBASIS\n   0   1   1   1   0\n " + exponent + "\n " + coefficient +
                              " 0 0 0\nENERGY\n -2.8 0\nWAVEFUNC\n " + energy + "\n " + orbital + "\n";
  // The stream is a temporary that closes at the end of the statement, so each file is complete
  // before the loader opens it.
  auto write = [&](const char* name, const std::string& text) { std::ofstream(d + "/" + name) << text; };
  write("archive", archive);
  write("input", "HF\ntitle\n0 1\n2 0 0 0\nENDCART\n");
  write("pts", "2\n0 0 0\n0.2 0.1 0\n");
  GraphicsRun run;
  registerEvaluators(run.engines);
  // Every case asks for the same density grid; without this a value from an earlier case could be
  // served in place of an evaluation.
  clearDensityCache();
  run.jobDirectory = d;
  std::unique_ptr<GraphMolecule> m;
  std::string out;
  // A static pointer can be used by a lambda without a capture. It is aimed anew on each call
  // because out is local to the call.
  static std::string* sink;
  sink = &out;
  qv::common::activeRun().output.sink = [](const char* text) { *sink += text; };
  job.loadStatus = readGraphicsArchive(run, ArchivePaths{d + "/archive", d + "/input", false}, m);
  if (job.loadStatus == 0) {
    // Read before the move on the next line, which leaves m empty.
    job.refused = !m->waveFunctionRefusal.empty();
    run.molecules.push_back(std::move(m));
    // One request evaluates the density on a grid, the other the highest occupied orbital on a
    // point set, so a refused wave function has to fail both.
    run.lines = {{"volume=density x=-1~1 y=-1~1 z=-1~1 writevolume=rho.txt_ascii pending", "gr_request.1", 0},
                 {"readsurface=pts_ascii property=homo writesurface=mo.txt_ascii pending", "gr_request.2", 0}};
    std::vector<std::unique_ptr<GraphRequest>> requests;
    job.failures = runRequests(run, requests);
  }
  // The sink must be put back before out goes away, or later output would be written through a
  // dangling pointer.
  qv::common::activeRun().output.sink = &common::printToStdout;
  job.messages = out;
  std::error_code ec;
  std::filesystem::remove_all(d, ec);
  return job;
}

TEST(GridEngines, DamagedArchiveNumbersFailTheirRequests) {
  // The control case: the same archive with ordinary numbers must load and complete, otherwise the
  // failures below would prove nothing about the replaced number.
  const DamagedJob sound = runDamaged("0.0", "1.0", "1.0", "1.0", "-0.9");
  ASSERT_EQ(sound.loadStatus, 0) << sound.messages;
  EXPECT_EQ(sound.failures, 0) << sound.messages;
  // A negative exponent once read the table of exponentials before its start; the others gave
  // grids of NaN or nothing at all, reported as completed.
  const struct {
    // The first four are the texts put into the archive. The reason is what the messages must
    // contain, with the number as printed after parsing: "1e30" is reported as 1e+30.
    const char *exponent, *coefficient, *orbital, *energy, *reason;
  } cases[] = {
      {"-1.0", "1.0", "1.0", "-0.9", "basis exponent of primitive 1 is -1"},
      {"0.0", "1.0", "1.0", "-0.9", "basis exponent of primitive 1 is 0"},
      {"nan", "1.0", "1.0", "-0.9", "basis exponent of primitive 1 is nan"},
      {"inf", "1.0", "1.0", "-0.9", "basis exponent of primitive 1 is inf"},
      {"1e30", "1.0", "1.0", "-0.9", "basis exponent of primitive 1 is 1e+30"},
      {"1.0", "nan", "1.0", "-0.9", "contraction coefficient of primitive 1 is nan"},
      {"1.0", "-inf", "1.0", "-0.9", "contraction coefficient of primitive 1 is -inf"},
      {"1.0", "1e30", "1.0", "-0.9", "contraction coefficient of primitive 1 is 1e+30"},
      {"1.0", "1.0", "nan", "-0.9", "coefficient of alpha orbital 1 is nan"},
      {"1.0", "1.0", "1e20", "-0.9", "coefficient of alpha orbital 1 is 1e+20"},
      {"1.0", "1.0", "1.0", "inf", "energy of alpha orbital 1 is inf"},
  };
  for (const auto& c : cases) {
    const DamagedJob job = runDamaged("0.0", c.exponent, c.coefficient, c.orbital, c.energy);
    // Unusable basis or orbital numbers do not stop the loading: the molecule records the refusal,
    // and each of the two requests then fails.
    ASSERT_EQ(job.loadStatus, 0) << c.reason << job.messages;
    EXPECT_TRUE(job.refused) << c.reason;
    EXPECT_EQ(job.failures, 2) << c.reason << job.messages;
    EXPECT_NE(job.messages.find(c.reason), std::string::npos) << c.reason << job.messages;
  }
  // Atoms that are nowhere stop the run at loading.
  for (const char* coordinate : {"nan", "inf", "-1e30"}) {
    const DamagedJob job = runDamaged(coordinate, "1.0", "1.0", "1.0", "-0.9");
    EXPECT_EQ(job.loadStatus, 1) << coordinate;
    EXPECT_NE(job.messages.find("Atom 1 of the archive has the coordinate"), std::string::npos) << job.messages;
  }
}

}  // namespace
}  // namespace qv::graphics::evaluate
