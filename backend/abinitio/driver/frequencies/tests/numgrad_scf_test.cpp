// numgrad: the group's shortcut for coordinates on a symmetry element, and gradients from HF
// energies against an analytic reference.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "freq_test_models.h"
#include "qv/frequencies/numfreq.h"
#include "qv/frequencies/numgrad.h"
#include "qv/frequencies/scf_step.h"
#include "scf_test_support.h"
#include "qv/testing/job_capture.h"

using qv::frequencies::EnergyStep;
using qv::frequencies::NumgradInput;
using qv::frequencies::ReferenceSymmetry;
using qv::frequencies::ScfEnergyStep;
using qv::frequencies::ScfStepSetup;
using qv::frequencies::StepGeometry;
using qv::frequencies::rotback;
using qv::io::DeckSettings;

using namespace qv;
using namespace qv::freq_test;

namespace {

DeckSettings gradOptions(int printLevel = 1) {
  DeckSettings o;
  o.printLevel = printLevel;
  return o;
}

std::vector<double> numgradOf(TestMolecule& m, const ReferenceSymmetry& sym, EnergyStep& step, double e0,
                              int printLevel, std::string* messages = nullptr) {
  NumgradInput in;
  in.n = static_cast<int>(m.z.size());
  in.elementNumbers = m.z.data();
  in.X = m.xyz.data();
  in.symmetry = sym;
  in.E0 = e0;
  std::vector<double> g(m.xyz.size(), 99.0);
  DeckSettings o = gradOptions(printLevel);
  qvtest::MessageCapture capture;
  numgrad(in, qv::frequencies::frequencySettings(o), step, g.data());
  if (messages != nullptr) *messages = capture.text();
  return g;
}

// A coordinate that is zero is skipped only when an operation of the group in use reverses it;
// without the group it is differentiated, and a model that is not symmetric shows why.
TEST(NumgradModel, ZeroBySymmetryOnlyWithTheGroupInUse) {
  const Grouped g = grouped(water());
  const Springs springs(g.mol, 0.3);
  // A field along x on the oxygen: the molecule lies in x = 0 and its x gradient is not zero.
  auto tilted = [&](const double* x, double* grad) {
    const double e = springs(x, grad);
    grad[0] += 0.05;
    return e + 0.05 * x[0];
  };
  struct Case {
    bool symmetric;
    ModelStep::Model model;
    double oxygenX;
    bool zeroLine;
  } cases[] = {{true, springs, 0.0, true}, {false, tilted, 0.05, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.symmetric ? "symmetry" : "no symmetry");
    TestMolecule m = g.mol;
    const std::vector<double> before = m.xyz;
    ModelStep step(m.q, c.model);
    std::vector<double> exact(m.xyz.size());
    const double e0 = c.model(m.xyz.data(), exact.data());
    std::string out;
    const std::vector<double> grad = numgradOf(m, g.symmetry(c.symmetric), step, e0, 2, &out);
    EXPECT_EQ(m.xyz, before);  // the geometry comes back as it was
    for (std::size_t i = 0; i < grad.size(); ++i) EXPECT_NEAR(grad[i], exact[i], 2e-6) << i;
    EXPECT_NEAR(grad[0], c.oxygenX, 1e-6);
    EXPECT_EQ(out.find(" gradient component zero by symmetry\n") != std::string::npos, c.zeroLine);
  }
}

struct Psi4Gradient {
  const char* name;
  std::vector<double> gradient;  // hartree/bohr, input orientation
};
const Psi4Gradient kPsi4[] = {
#include "psi4_numgrad.inc"
};

// HF/3-21G energies differenced over the unique atoms (symmetry frame, the gradient turned back
// to the input axes) or over every atom (input orientation), against psi4's analytic gradient.
TEST(NumgradScf, HfEnergiesGiveTheAnalyticGradient) {
  for (const Psi4Gradient& ref : kPsi4) {
    const TestMolecule input = std::string(ref.name) == "water" ? water() : ammonia();
    const Grouped g = grouped(input);
    for (const bool symmetric : {true, false}) {
      SCOPED_TRACE(std::string(ref.name) + (symmetric ? " with symmetry" : " without symmetry"));
      TestMolecule m = symmetric ? g.mol : input;
      const ReferenceSymmetry sym = g.symmetry(symmetric);
      scf_test::integralTables();
      const scf_test::TestMolecule sm{m.z, m.xyz};
      scf_test::Basis basis = scf_test::basisFor(sm, "3-21G");
      std::vector<double> scratch(4000000);
      ScfStepSetup setup;
      setup.run = &qv::common::activeRun();
      setup.basis = &basis.buf->get();
      setup.n = static_cast<std::int32_t>(m.z.size());
      setup.elementNumbers = m.z.data();
      setup.settings = scf_test::Options(1, 1e-10, 0);
      setup.scratch = scratch.data();
      setup.scratchWords = static_cast<std::int32_t>(scratch.size());
      ScfEnergyStep step(setup);
      double e0[2];
      const StepGeometry at{m.xyz.data(), symmetric, {g.group, g.order, g.nop, g.NEQA.data(), g.ops.data()}};
      ASSERT_EQ(step.run(1, at, e0, nullptr), 0);
      std::vector<double> grad = numgradOf(m, sym, step, e0[0], 0);
      if (symmetric) rotback(setup.n, g.frame, grad.data());
      for (std::size_t i = 0; i < grad.size(); ++i) EXPECT_NEAR(grad[i], ref.gradient[i], 1e-6) << i;
    }
  }
}

}  // namespace
