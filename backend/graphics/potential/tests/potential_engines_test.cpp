// The potential hooks on the graphics back end's records: a molecule, a request operand and a
// point set or grid, the property archive of the run for the fitted charges.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "potential_test_support.h"
#include "psi4_potential_reference.inc"
#include "qv/chem/elements.h"
#include "qv/graphics/molecule.h"
#include "qv/graphics/objects.h"
#include "qv/graphics/potential/grid_potential.h"
#include "qv/graphics/potential/potential_engines.h"
#include "qv/graphics/request.h"
#include "qv/graphics/run.h"
#include "qv/io/prop_dict.h"

namespace qv::graphics::potential {
namespace {

namespace ref = reference;

std::unique_ptr<GraphMolecule> graphMolecule(const test::WaveFunction& w) {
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
  m->atoms.coreCharges = w.core;
  m->atoms.z = w.mol.z;
  m->atoms.coords = w.coords;
  for (const chem::ShellRecord& s : w.shells) m->shells.push_back({s.type, s.nprim, s.firstPrim, s.atom, s.reduced});
  m->exponents = w.exponents;
  m->contractions = w.contractions;
  m->alphaOrbitals = w.orbitals;
  m->alphaEnergies = w.energies;
  m->densities.push_back({"total", w.density});
  return m;
}

struct RunFixture {
  GraphicsRun run;
  GraphRequest request;
  GraphObject* target = nullptr;
  explicit RunFixture(const test::WaveFunction& w, std::int32_t variant, std::int32_t model = 0) {
    run.molecules.push_back(graphMolecule(w));
    installPotentialEngines(run.engines);
    RequestTerm t;
    t.termKind = kPropertyTerm;
    t.propertyCode = kPropPotential;
    t.variant = variant;
    t.modelOrIndex = model;
    t.molecule = run.firstMolecule();
    request.terms.push_back(t);
    request.xStep = request.yStep = request.zStep = 0.5f;
    target = run.objects.create();
    target->form = kPointSet;
    target->valueType = kFloatValues;
  }
  void points(const std::vector<double>& xyz) {
    test::Points p(xyz);
    target->x = p.x;
    target->y = p.y;
    target->z = p.z;
    target->pointCount = target->madeCount = p.size();
    target->values.assign(static_cast<std::size_t>(p.size()), 0.0f);
  }
};

TEST(PotentialEngines, PointListPotentialAgainstPsi4) {
  const test::WaveFunction& w = test::wave("water", "6-31G*", true);
  RunFixture s(w, kPotentialDensity);
  s.points(ref::kPointsWater631gsPure);
  ASSERT_EQ(s.run.engines.gridElpot(s.run, s.request, 0, *s.target), 0);
  for (std::int32_t k = 0; k < s.target->pointCount; ++k) {
    const double want = 627.51 * ref::kEspWater631gsPure[k];
    EXPECT_NEAR(s.target->values[k], want, 0.05 + 1e-4 * std::fabs(want)) << k;
  }
}

TEST(PotentialEngines, TruncatedGridKeepsTheShellAroundTheSurface) {
  const test::WaveFunction& w = test::wave("water", "6-31G*");
  RunFixture s(w, kPotentialDensity + kPotentialTruncatedOffset);
  GraphObject& g = *s.target;
  g.form = kRegularGrid;
  g.xMin = -5.0f, g.yMin = -5.0f, g.zMin = -4.5f;
  g.xStep = g.yStep = g.zStep = 1.0f;
  g.nx = g.ny = g.nz = 11;
  g.xMax = g.xMin + 10.0f, g.yMax = g.yMin + 10.0f, g.zMax = g.zMin + 10.0f;
  g.pointCount = 11 * 11 * 11;
  ASSERT_EQ(s.run.engines.gridElpot(s.run, s.request, 0, g), 0);
  ASSERT_EQ(g.x.size(), static_cast<std::size_t>(g.pointCount));
  int kept = 0, dropped = 0;
  for (std::int32_t k = 0; k < g.pointCount; ++k) {
    double d = 1e30;
    for (int a = 0; a < 3; ++a) {
      const double r = std::sqrt(std::pow(g.x[k] - w.coords[3 * a], 2) + std::pow(g.y[k] - w.coords[3 * a + 1], 2) +
                                 std::pow(g.z[k] - w.coords[3 * a + 2], 2));
      d = std::min(d, r / 1.8897269 - chem::builtinVdwRadius(w.mol.z[a]));
    }
    if (std::fabs(d + 0.75) < 1e-4 || std::fabs(d - 2.5) < 1e-4) continue;  // too close to call
    const bool keep = d >= -0.75 && d <= 2.5;
    EXPECT_EQ(!isNoValue(g.values[k]), keep) << k << " d=" << d;
    (keep ? kept : dropped) += 1;
  }
  EXPECT_GT(kept, 100);
  EXPECT_GT(dropped, 50);
}

TEST(PotentialEngines, FittedChargesFromTheRunsPropertyArchive) {
  const test::WaveFunction& w = test::wave("water", "6-31G*");
  const double count = 2.0;
  const double coords[6] = {0.0, 0.0, 0.5, 0.0, 1.5, -1.0};
  const double charges[2] = {-0.8, 0.4};
  io::addProperty("Q1_POINTS", 1, 1, 1, &count, nullptr);
  io::addProperty("Q1_COORDS", 2, 3, 4, coords, nullptr);
  io::addProperty("Q1_CHARGES", 2, 1, 4, charges, nullptr);
  RunFixture s(w, kPotentialChargeModel, kFitted);
  s.points({3.0, 1.0, 2.0, -2.5, 0.5, -3.0});
  ASSERT_EQ(s.run.engines.gridElpot(s.run, s.request, 0, *s.target), 0);
  for (int k = 0; k < 2; ++k) {
    double want = 0.0;
    for (int j = 0; j < 2; ++j)
      want += charges[j] / std::sqrt(std::pow(s.target->x[k] - coords[3 * j], 2) +
                                     std::pow(s.target->y[k] - coords[3 * j + 1], 2) +
                                     std::pow(s.target->z[k] - coords[3 * j + 2], 2));
    EXPECT_NEAR(s.target->values[k], 627.51 * want, 1e-6 * std::fabs(627.51 * want)) << k;
  }
  // A count larger than the rows stored fails the operand.
  const double three = 3.0;
  io::deleteDprop("Q1_POINTS", &io::globalProperties.entries);
  io::addProperty("Q1_POINTS", 1, 1, 1, &three, nullptr);
  EXPECT_EQ(s.run.engines.gridElpot(s.run, s.request, 0, *s.target), 1);
  io::deleteDprop("Q1_POINTS", &io::globalProperties.entries);
  io::deleteDprop("Q1_COORDS", &io::globalProperties.entries);
  io::deleteDprop("Q1_CHARGES", &io::globalProperties.entries);
}

TEST(PotentialEngines, AtomicChargeModelsOfTheMolecule) {
  const test::WaveFunction& w = test::wave("water", "6-31G*");
  const std::vector<float> mulliken = {-0.86f, 0.43f, 0.43f}, natural = {-0.92f, 0.46f, 0.46f},
                           esp = {-0.80f, 0.40f, 0.40f};
  struct Row {
    std::int32_t model;
    const std::vector<float>* charges;
  };
  for (const Row& r : {Row{kMulliken, &mulliken}, Row{kNatural, &natural}, Row{kEspCharges, &esp},
                       Row{kMechanics, nullptr}}) {
    RunFixture s(w, kPotentialChargeModel, r.model);
    GraphMolecule& m = *s.run.firstMolecule();
    m.mullikenCharges = mulliken;
    m.naturalCharges = natural;
    m.espCharges = esp;
    s.points({3.0, 1.0, 2.0, -2.5, 0.5, -3.0, 0.0, 0.0, 0.2217 + 1e-6});
    const int status = s.run.engines.gridElpot(s.run, s.request, 0, *s.target);
    if (r.charges == nullptr) {
      EXPECT_EQ(status, 1);
      continue;
    }
    ASSERT_EQ(status, 0) << r.model;
    for (int k = 0; k < 3; ++k) {
      double want = 0.0;
      for (int a = 0; a < 3; ++a) {
        const double d = std::sqrt(std::pow(s.target->x[k] - w.coords[3 * a], 2) +
                                   std::pow(s.target->y[k] - w.coords[3 * a + 1], 2) +
                                   std::pow(s.target->z[k] - w.coords[3 * a + 2], 2));
        want += (*r.charges)[a] / (d < 2e-5 ? 4e-5 : d);
      }
      EXPECT_NEAR(s.target->values[k], 627.51 * want, 1e-6 * std::fabs(627.51 * want)) << r.model << " " << k;
    }
  }
}

TEST(PotentialEngines, GradientTakesTheResultGridsSteps) {
  const test::WaveFunction& w = test::wave("water", "6-31G*");
  RunFixture s(w, kPotentialDensity);
  s.points(std::vector<double>(ref::kGradPointsWater631gs.begin(), ref::kGradPointsWater631gs.begin() + 9));
  s.target->normalX.assign(3, 0.0f);
  s.target->normalY.assign(3, 0.0f);
  s.target->normalZ.assign(3, 0.0f);
  GraphObject* grid = s.run.objects.create();
  grid->xStep = grid->yStep = grid->zStep = 0.4f;
  s.request.result = grid;
  ASSERT_EQ(s.run.engines.gridElpotGradient(s.run, s.request, 0, *s.target, nullptr, kPotentialDensity), 0);
  PotentialSource src;
  src.wave = w.view();
  src.density = w.density.data();
  std::vector<float> nx(3), ny(3), nz(3), v(3);
  const float steps[3] = {0.4f, 0.4f, 0.4f};
  ASSERT_EQ(gridPotentialGradient(src, 3, 0, steps, 3, s.target->x.data(), s.target->y.data(), s.target->z.data(),
                                  nx.data(), ny.data(), nz.data(), v.data()),
            0);
  EXPECT_EQ(0, std::memcmp(v.data(), s.target->values.data(), 3 * sizeof(float)));
  EXPECT_EQ(0, std::memcmp(nx.data(), s.target->normalX.data(), 3 * sizeof(float)));
}

}  // namespace
}  // namespace qv::graphics::potential
