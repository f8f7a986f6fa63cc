// Potentials of SCF wave functions over the same basis against psi4 (stored references): the
// potential at points at least 1 Angstrom from the nuclei, the far field against psi4's moments,
// the potential gradient against differences of psi4's potential and its field, and the
// polarisation potential against E2 on psi4's orbitals.
#include <gtest/gtest.h>

#include <omp.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "potential_test_support.h"
#include "psi4_potential_reference.inc"
#include "qv/graphics/potential/grid_potential.h"

namespace qv::graphics::potential {
namespace {

namespace ref = reference;
using test::Points;

// One parameter set. The arrays are held by pointer to the reference data, so copying a case is
// cheap. The tag becomes part of the test name and therefore must be unique and made of letters,
// digits or underscores.
struct EspCase {
  std::string tag, molecule, basis;
  bool pure;
  const std::vector<double>* points;
  const std::vector<double>* esp;
};

// Each esp array belongs to the points array beside it, one potential in hartree for each point;
// the two must be changed together.
std::vector<EspCase> espCases() {
  return {{"Water631gs", "water", "6-31G*", false, &ref::kPointsWater631gs, &ref::kEspWater631gs},
          {"Water631gsPure", "water", "6-31G*", true, &ref::kPointsWater631gsPure, &ref::kEspWater631gsPure},
          {"Formaldehyde631gs", "formaldehyde", "6-31G*", false, &ref::kPointsFormaldehyde631gs,
           &ref::kEspFormaldehyde631gs},
          {"Formaldehyde631gsPure", "formaldehyde", "6-31G*", true, &ref::kPointsFormaldehyde631gsPure,
           &ref::kEspFormaldehyde631gsPure},
          {"Hydroxyl631gs", "hydroxyl", "6-31G*", false, &ref::kPointsHydroxyl631gs, &ref::kEspHydroxyl631gs},
          {"Hydroxide631pgs", "hydroxide", "6-31+G*", false, &ref::kPointsHydroxide631pgs, &ref::kEspHydroxide631pgs}};
}

// The source points into w and does not own the density, so w has to outlive it. An open shell is
// recognised by a multiplicity other than 1.
PotentialSource sourceOf(const test::WaveFunction& w) {
  PotentialSource s;
  s.wave = w.view();
  s.density = w.density.data();
  s.unrestricted = w.mol.multiplicity != 1;
  return s;
}

// Compares a result in kcal/mol with a reference in hartree. The fixed 0.05 covers values near
// zero, the relative part large ones: a reference of 500 kcal/mol allows 0.05 + 0.05 = 0.1.
void expectKcal(float got, double wantHartree, const std::string& what) {
  const double want = 627.51 * wantHartree;
  EXPECT_NEAR(got, want, 0.05 + 1e-4 * std::fabs(want)) << what;
}

class Potential : public ::testing::TestWithParam<EspCase> {};

TEST_P(Potential, AgreesWithPsi4AwayFromTheNuclei) {
  const EspCase& c = GetParam();
  const test::WaveFunction& w = test::wave(c.molecule, c.basis, c.pure);
  Points p(*c.points);
  std::vector<float> v(p.size());
  ASSERT_EQ(gridPotential(sourceOf(w), 3, 0, p.size(), p.x.data(), p.y.data(), p.z.data(), v.data()), 0);
  if (c.molecule == "hydroxyl") {
    // The radical's hole sits in one of two degenerate pi orbitals, or a mixture, as the SCF
    // happens to choose; the average over the points and the points turned by 90 degrees about
    // the bond does not depend on that choice.
    std::vector<float> tx(p.size()), turned(p.size());
    // Turning (x, y, z) by 90 degrees about z gives (-y, x, z). Only the new x needs an array of
    // its own; the old x is passed as the new y in the call below, and z is unchanged.
    for (std::int32_t k = 0; k < p.size(); ++k) tx[k] = -p.y[k];
    ASSERT_EQ(gridPotential(sourceOf(w), 3, 0, p.size(), tx.data(), p.x.data(), p.z.data(), turned.data()), 0);
    // The reference is averaged in the same way, from stored values at the original and the turned
    // points. For a hole in cos(a) px + sin(a) py, the turn exchanges the roles of the two
    // orbitals, and in the sum the weights cos^2(a) + sin^2(a) = 1 no longer depend on a.
    for (std::int32_t k = 0; k < p.size(); ++k)
      expectKcal(0.5f * (v[k] + turned[k]), 0.5 * ((*c.esp)[k] + ref::kEspTurnedHydroxyl631gs[k]),
                 c.tag + " point " + std::to_string(k));
    return;
  }
  for (std::int32_t k = 0; k < p.size(); ++k) expectKcal(v[k], (*c.esp)[k], c.tag + " point " + std::to_string(k));
}

// The prefix makes the parameterised suite Molecules/Potential, so the plain tests below can use
// the suite name Potential without a clash.
INSTANTIATE_TEST_SUITE_P(Molecules, Potential, ::testing::ValuesIn(espCases()),
                         [](const ::testing::TestParamInfo<EspCase>& i) { return i.param.tag; });

TEST(Potential, FarFieldIsTheMultipoleSeries) {
  struct Row {
    const char* molecule;
    const char* basis;
    const std::vector<double>* points;
    const std::vector<double>* values;
  };
  for (const Row& r : {Row{"water", "6-31G*", &ref::kFarPointsWater631gs, &ref::kFarMultipoleWater631gs},
                       Row{"hydroxide", "6-31+G*", &ref::kFarPointsHydroxide631pgs, &ref::kFarMultipoleHydroxide631pgs}}) {
    const test::WaveFunction& w = test::wave(r.molecule, r.basis);
    Points p(*r.points);
    std::vector<float> v(p.size());
    ASSERT_EQ(gridPotential(sourceOf(w), 3, 0, p.size(), p.x.data(), p.y.data(), p.z.data(), v.data()), 0);
    // The bound is a fixed 0.01 kcal/mol, without a relative part, so what remains after electrons
    // and nuclei cancel has to be right in absolute terms.
    for (std::int32_t k = 0; k < p.size(); ++k)
      EXPECT_NEAR(v[k], 627.51 * (*r.values)[k], 0.01) << r.molecule << " " << k;
  }
}

TEST(Potential, ResultsDoNotDependOnTheThreadCount) {
  const test::WaveFunction& w = test::wave("formaldehyde", "6-31G*", true);
  Points p(ref::kPointsFormaldehyde631gsPure);
  // 300 points: three blocks, the last one short.
  Points many(std::vector<double>{});
  // Each repetition shifts the points a little, so the blocks hold different coordinates. The cut
  // to 300 takes at least 38 base points, as 8 * 38 = 304; with fewer, resize would fill the rest
  // with points at the origin.
  for (int rep = 0; rep < 8; ++rep)
    for (std::int32_t k = 0; k < p.size(); ++k) {
      many.x.push_back(p.x[k] + 0.01f * rep);
      many.y.push_back(p.y[k]);
      many.z.push_back(p.z[k] - 0.02f * rep);
    }
  many.x.resize(300);
  many.y.resize(300);
  many.z.resize(300);
  auto run = [&](int threads, int variant) {
    // The thread count stays in force for later parallel regions started from this thread, so it
    // is set before each evaluation and not restored.
    omp_set_num_threads(threads);
    std::vector<float> v(300);
    EXPECT_EQ(gridPotential(sourceOf(w), variant, 0, 300, many.x.data(), many.y.data(), many.z.data(), v.data()), 0);
    return v;
  };
  for (int variant : {3, 6}) {
    const std::vector<float> one = run(1, variant), three = run(3, variant);
    // The comparison is bit for bit, not within a tolerance: a sum whose order depended on how the
    // work is shared among threads would fail here.
    EXPECT_EQ(0, std::memcmp(one.data(), three.data(), one.size() * sizeof(float))) << variant;
  }
}

TEST(PotentialGradient, MatchesDifferencesOfPsi4AndItsField) {
  struct Row {
    const char* molecule;
    const char* basis;
    const std::vector<double>* points;
    const std::vector<double>* esp;
    const std::vector<double>* field;
  };
  for (const Row& r : {Row{"water", "6-31G*", &ref::kGradPointsWater631gs, &ref::kGradEspWater631gs,
                           &ref::kGradFieldWater631gs},
                       Row{"hydroxide", "6-31+G*", &ref::kGradPointsHydroxide631pgs, &ref::kGradEspHydroxide631pgs,
                           &ref::kGradFieldHydroxide631pgs}}) {
    const test::WaveFunction& w = test::wave(r.molecule, r.basis);
    Points p(*r.points);
    const std::int32_t n = p.size();
    std::vector<float> nx(n), ny(n), nz(n), v(n);
    // A step of 0.5 makes the evaluator displace the points by a tenth of it, 0.05 bohr, the same
    // h as the reference differences below.
    const float steps[3] = {0.5f, 0.5f, 0.5f};
    ASSERT_EQ(gridPotentialGradient(sourceOf(w), 3, 0, steps, n, p.x.data(), p.y.data(), p.z.data(), nx.data(),
                                    ny.data(), nz.data(), v.data()),
              0);
    const double h = 0.05;
    for (std::int32_t k = 0; k < n; ++k) {
      const double v0 = (*r.esp)[k];
      // The stored potentials lie in four blocks of n: undisplaced, then moved along x, y and z.
      // If the potential falls from 0.0100 to 0.0095 along x and is flat otherwise, g[0] = -0.0005
      // / 0.05 = -0.01 and m = 6.2751.
      const double g[3] = {((*r.esp)[n + k] - v0) / h, ((*r.esp)[2 * n + k] - v0) / h, ((*r.esp)[3 * n + k] - v0) / h};
      const double m = 627.51 * std::sqrt(g[0] * g[0] + g[1] * g[1] + g[2] * g[2]);
      EXPECT_NEAR(std::fabs(v[k]), m, 1e-3 * m) << r.molecule << " " << k;
      // The sign of v is the reverse of the sign of the potential; the gradient's magnitude alone
      // cannot supply it.
      EXPECT_EQ(v[k] < 0.0f, v0 > 0.0) << r.molecule << " " << k;
      // The unit vector points against the gradient, that is along the field.
      const double* E = &(*r.field)[3 * k];
      const double e = std::sqrt(E[0] * E[0] + E[1] * E[1] + E[2] * E[2]);
      // Only E is divided by its length, so the cosine is right only if (nx, ny, nz) has unit
      // length.
      const double cosine = (nx[k] * E[0] + ny[k] * E[1] + nz[k] * E[2]) / e;
      // The reference field belongs to the point itself, while the evaluator uses forward
      // differences over 0.05 bohr. The two directions differ slightly, and up to 2 degrees is
      // accepted.
      EXPECT_GT(cosine, std::cos(2.0 * M_PI / 180.0)) << r.molecule << " " << k;
    }
  }
}

TEST(Polarisation, SecondOrderEnergyOfAUnitCharge) {
  struct Row {
    const char* molecule;
    bool pure;
    const std::vector<double>* points;
    const std::vector<double>* e2;
  };
  for (const Row& r : {Row{"water", false, &ref::kPointsWater631gs, &ref::kPolarisationWater631gs},
                       Row{"water", true, &ref::kPointsWater631gsPure, &ref::kPolarisationWater631gsPure},
                       Row{"formaldehyde", false, &ref::kPointsFormaldehyde631gs, &ref::kPolarisationFormaldehyde631gs}}) {
    const test::WaveFunction& w = test::wave(r.molecule, "6-31G*", r.pure);
    // The second-order energies may cover only the leading points of the set, so the list is cut
    // to three coordinates for each stored energy.
    Points p(std::vector<double>(r.points->begin(), r.points->begin() + 3 * r.e2->size()));
    const std::int32_t n = p.size();
    std::vector<float> pol(n), el(n), both(n);
    const PotentialSource s = sourceOf(w);
    // Variant 5 gives the polarisation term alone, 3 the electrostatic potential and 6 their sum,
    // which the last check in the loop confirms point by point.
    ASSERT_EQ(gridPotential(s, 5, 0, n, p.x.data(), p.y.data(), p.z.data(), pol.data()), 0);
    ASSERT_EQ(gridPotential(s, 3, 0, n, p.x.data(), p.y.data(), p.z.data(), el.data()), 0);
    ASSERT_EQ(gridPotential(s, 6, 0, n, p.x.data(), p.y.data(), p.z.data(), both.data()), 0);
    for (std::int32_t k = 0; k < n; ++k) {
      const double want = 627.51 * (*r.e2)[k];
      // The bound is purely relative, because this term can be much smaller than the electrostatic
      // one and a fixed allowance could hide a wrong value.
      EXPECT_NEAR(pol[k], want, 1e-3 * std::fabs(want)) << r.molecule << (r.pure ? " pure " : " ") << k;
      EXPECT_NEAR(both[k], el[k] + pol[k], 1e-5 * std::fabs(el[k]) + 1e-4) << k;
    }
  }
}

TEST(Polarisation, OpenShellsAreRefused) {
  const test::WaveFunction& w = test::wave("hydroxyl", "6-31G*");
  std::vector<std::string> messages;
  PotentialSource s = sourceOf(w);
  s.print = [&](const std::string& m) { messages.push_back(m); };
  float x = 3.0f, y = 0.0f, z = 0.0f, v = 0.0f;
  // The refusal is a return code of 3 together with one message through the print hook. sourceOf
  // has already set the unrestricted flag, as the radical's multiplicity is not 1.
  EXPECT_EQ(gridPotential(s, 5, 0, 1, &x, &y, &z, &v), 3);
  EXPECT_EQ(messages, std::vector<std::string>{"\nNot supported for open-shell molecules\n"});
}

TEST(Driver, WorkspaceAndBlocks) {
  const test::WaveFunction& w = test::wave("water", "6-31G*", true);
  const WaveFunctionView view = w.view();
  const std::int64_t enough = potentialWorkspaceWords(view.basisCount, view.shellCount);
  // The driver wants 1667 words beyond the need computed from the view. The general estimate, made
  // from the basis and shell counts alone, must never fall below that.
  EXPECT_GE(enough, potentialWorkspaceNeed(view) + 1667);
  std::vector<std::string> messages;
  float x = 3.0f, y = 0.0f, z = 0.0f, v = 0.0f;
  // One word less than the minimum: the driver has to return 2, print its message and leave v as
  // it was.
  EXPECT_EQ(elpotDriver(view, potentialWorkspaceNeed(view) + 1666, w.density.data(), 1.0f, 1, &x, &y, &z, &v, 3,
                        [&](const std::string& m) { messages.push_back(m); }),
            2);
  EXPECT_EQ(messages, std::vector<std::string>{"Insufficient workspace\n"});
  EXPECT_EQ(v, 0.0f);
  // No points: nothing runs, nothing is touched.
  EXPECT_EQ(elpotDriver(view, enough, w.density.data(), 1.0f, 0, &x, &y, &z, &v, 3), 0);
  EXPECT_EQ(v, 0.0f);
  // Variant 5 has no nuclear term; a nucleus makes the plain potential infinite.
  float ox = view.atoms.coords[0], oy = view.atoms.coords[1], oz = view.atoms.coords[2];
  float onNucleus = 0.0f;
  // The point gets the very floats of the first nucleus, so the distance is exactly zero and the
  // nuclear term divides by zero. The infinity is the expected result, and the call still returns
  // 0.
  EXPECT_EQ(elpotDriver(view, enough, w.density.data(), 1.0f, 1, &ox, &oy, &oz, &onNucleus, 3), 0);
  EXPECT_TRUE(std::isinf(onNucleus));
  float pol = 0.0f;
  EXPECT_EQ(elpotDriver(view, enough, w.density.data(), 1.0f, 1, &ox, &oy, &oz, &pol, 5), 0);
  EXPECT_TRUE(std::isfinite(pol));
  // The second-order energy of a closed-shell ground state is negative, since each term is a
  // square divided by an occupied minus virtual orbital energy.
  EXPECT_LT(pol, 0.0f);
}

}  // namespace
}  // namespace qv::graphics::potential
