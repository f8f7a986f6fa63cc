// The hooks: numerical-basis molecules are served here from the basis file under QUOR_DFT, the
// others pass to the hooks installed before; a failed set-up fails every request that needs it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "basis_fixture.h"
#include "qv/graphics/density.h"
#include "qv/graphics/numerical/engines.h"
#include "qv/graphics/numerical/points.h"
#include "qv/graphics/run.h"

namespace qv::graphics::numerical {
namespace {

namespace fs = std::filesystem;

// QUOR_DFT pointed at a folder holding a basis file of the blocks, for one test.
class BasisFolder {
 public:
  explicit BasisFolder(const std::vector<fixture::Block>& blocks, const char* tag) {
    root_ =
        fs::temp_directory_path() / (std::string("qv_numerical_") + tag + "_" + std::to_string(::getpid()));
    fs::create_directories(root_ / "qv_dft_basis/frz");
    const auto image = fixture::image(blocks);
    std::ofstream(root_ / "qv_dft_basis/frz/BASIS.99au", std::ios::binary)
        .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    ::setenv("QUOR_DFT", root_.c_str(), 1);
  }
  ~BasisFolder() {
    ::unsetenv("QUOR_DFT");
    std::error_code ec;
    fs::remove_all(root_, ec);
  }

 private:
  fs::path root_;
};

// Water-like: a carbon-like centre with two hydrogens, DN (9 + 2 + 2 functions), one orbital.
std::unique_ptr<GraphMolecule> molecule(const std::string& word) {
  auto m = std::make_unique<GraphMolecule>();
  m->kind = kWaveFunction;
  m->atoms.natoms = 3;
  m->basisCount = 13;
  m->atoms.z = {6, 1, 1};
  m->atoms.coords = {0, 0, 0.2f, 0, 1.4f, -0.9f, 0, -1.4f, -0.9f};
  m->numericalBasis = true;
  m->basisName = word;
  m->orbitalCount = 2;
  for (int k = 0; k < 2 * 13; ++k) m->alphaOrbitals.push_back(0.1f * ((k * 7) % 5) - 0.2f);
  DensityMatrix d;
  d.name = "total";
  for (int k = 0; k < 13 * 14 / 2; ++k) d.values.push_back(k % 13 == 0 ? 1.0f : 0.01f);
  m->densities.push_back(d);
  return m;
}

GraphObject points() {
  GraphObject o;
  o.form = kPointSet;
  o.x = {0.5f, -1.0f, 2.0f};
  o.y = {0.3f, 0.7f, -0.4f};
  o.z = {0.1f, -0.2f, 1.5f};
  o.pointCount = 3;
  o.values.assign(3, 0.0f);
  return o;
}

TEST(NumericalEngines, OrbitalAndDensityThroughTheHooks) {
  const BasisFolder folder({fixture::carbon(), fixture::hydrogen()}, "ok");
  Engines e;
  installNumericalEngines(e);
  GraphicsRun run;
  run.molecules.push_back(molecule("DN"));
  GraphMolecule& m = *run.firstMolecule();
  GraphRequest r;
  r.terms.resize(1);
  r.terms[0].component = 2;
  r.terms[0].variant = 1;
  e.numericalSetup(run, m);
  const NumericalBasis* b = numericalBasisOf(m);
  ASSERT_NE(b, nullptr);

  GraphObject o = points();
  ASSERT_EQ(e.gridMO(run, r, 0, o), 0);
  std::vector<float> expect(3, 0.0f);
  const Points p{3, o.x.data(), o.y.data(), o.z.data()};
  orbitalOnPoints(*b, m.atoms.coords.data(), p, expect.data(), 2, m.alphaOrbitals.data());
  EXPECT_EQ(std::vector<float>(o.values.begin(), o.values.begin() + 3), expect);

  GraphObject d = points();
  ASSERT_EQ(e.gridDensity(run, r, 0, d, false), 0);
  std::fill(expect.begin(), expect.end(), 0.0f);
  densityOnPoints(*b, m.atoms.coords.data(), p, expect.data(), m.densities.front().values.data());
  EXPECT_EQ(std::vector<float>(d.values.begin(), d.values.begin() + 3), expect);

  GraphObject g = points();
  ASSERT_EQ(e.gridMOGradient(run, r, 0, g, nullptr, 2, 1), 0);
  for (int i = 0; i < 3; ++i) {
    const float len =
        std::sqrt(g.normalX[i] * g.normalX[i] + g.normalY[i] * g.normalY[i] + g.normalZ[i] * g.normalZ[i]);
    EXPECT_NEAR(len, 1.0f, 1e-6f);
    EXPECT_GT(g.values[i], 0.0f);  // |∇ψ|, not 1
  }
  // An orbital the archive lacks is refused.
  r.terms[0].component = 3;
  GraphObject bad = points();
  EXPECT_EQ(e.gridMO(run, r, 0, bad), 3);
}

TEST(NumericalEngines, FailedSetupFailsEveryRequestNeedingIt) {
  ::unsetenv("QUOR_DFT");
  Engines e;
  int before = 0;
  e.gridDensity = [&](GraphicsRun&, GraphRequest&, int, GraphObject&, bool) { return ++before, 0; };
  installNumericalEngines(e);
  GraphicsRun run;
  run.molecules.push_back(molecule("DN"));
  GraphRequest r;
  r.terms.resize(1);
  e.numericalSetup(run, *run.firstMolecule());
  EXPECT_EQ(numericalBasisOf(*run.firstMolecule()), nullptr);
  GraphObject o = points();
  EXPECT_EQ(e.gridDensity(run, r, 0, o, false), 7);
  EXPECT_EQ(e.gridDensity(run, r, 0, o, false), 7);
  EXPECT_EQ(before, 0);

  // A wrong basis word, with the file present, fails the same way.
  const BasisFolder folder({fixture::carbon(), fixture::hydrogen()}, "word");
  GraphicsRun other;
  other.molecules.push_back(molecule("DNX"));
  GraphObject p = points();
  EXPECT_EQ(e.gridDensity(other, r, 0, p, false), 7);

  // A molecule without a numerical basis goes to the hook before.
  GraphicsRun gaussian;
  gaussian.molecules.push_back(std::make_unique<GraphMolecule>());
  EXPECT_EQ(e.gridDensity(gaussian, r, 0, o, false), 0);
  EXPECT_EQ(before, 1);
}

TEST(NumericalEngines, PotentialKindsAndAMissingArchive) {
  const BasisFolder folder({fixture::carbon(), fixture::hydrogen()}, "pot");
  Engines e;
  int before = 0;
  e.gridElpot = [&](GraphicsRun&, GraphRequest&, int, GraphObject&) { return ++before, 0; };
  installNumericalEngines(e);
  GraphicsRun run;
  run.molecules.push_back(molecule("DN"));
  GraphRequest r;
  r.terms.resize(1);
  GraphObject o = points();
  r.terms[0].variant = kPotentialPolarisation;
  EXPECT_EQ(e.gridElpot(run, r, 0, o), 7);
  r.terms[0].variant = kPotentialChargeModel;  // charges need no wave function: the hook before
  EXPECT_EQ(e.gridElpot(run, r, 0, o), 0);
  EXPECT_EQ(before, 1);
  // No archive in this process: the request fails, and so does the next without a second try.
  r.terms[0].variant = kPotentialDensity;
  testing::internal::CaptureStdout();
  EXPECT_EQ(e.gridElpot(run, r, 0, o), 7);
  EXPECT_EQ(e.gridElpot(run, r, 0, o), 7);
  const std::string out = testing::internal::GetCapturedStdout();
  const auto first = out.find("  Unable to find DFT archive\n");
  EXPECT_NE(first, std::string::npos) << out;
  EXPECT_EQ(out.find("  Unable to find DFT archive\n", first + 1), std::string::npos) << out;
}

}  // namespace
}  // namespace qv::graphics::numerical
