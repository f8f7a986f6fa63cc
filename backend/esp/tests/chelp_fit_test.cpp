// The constrained fit recovers the point charges that made the potential, in every mode and
// through the fallbacks, and the charges add up to the total charge.
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

#include "qv/esp/chelp_fit.h"
#include "qv/esp/chelp_points.h"
#include "qv/testing/job_capture.h"

using qv::esp::ChelpFitInput;
using qv::esp::ChelpFitOutput;
using qv::esp::ChelpSettings;
using qv::esp::chelpshell;
using qv::esp::chelpsym;
using qv::esp::lusolve;

using namespace qv;

namespace {

// The centres are the atoms (no extra-centre table).
struct Options : ChelpSettings {
  Options() { extraCentres = 0; }
};

// Points on shells around the centres and the exact potential of the charges.
struct Fixture {
  std::vector<double> centres;
  std::vector<double> q;
  std::vector<double> x, y, z, pot, weights;
  // The points come from chelpshell with a radius of 2.5 on each centre, an outer distance of 7.0
  // and a spacing of 1.0. The potential is then summed directly from the charges, so a correct fit
  // has no residual and the charges themselves are the reference.
  explicit Fixture(std::vector<double> c, std::vector<double> charges) : centres(std::move(c)), q(std::move(charges)) {
    const auto n = static_cast<std::int32_t>(q.size());
    std::vector<double> radii(static_cast<std::size_t>(n), 2.5);
    std::vector<double> px(20000), py(20000), pz(20000);
    // The 20000 passed here is the capacity of px, py and pz. The null pointer asks for no
    // weights, because the constructor makes its own below.
    const std::int64_t npts =
        chelpshell(n, centres.data(), radii.data(), 0.0, 7.0, 1.0, 20000, px.data(), py.data(), pz.data(), nullptr, 0, 2);
    x.assign(px.begin(), px.begin() + npts);
    y.assign(py.begin(), py.begin() + npts);
    z.assign(pz.begin(), pz.begin() + npts);
    for (std::int64_t k = 0; k < npts; ++k) {
      // Coulomb sum in atomic units: the potential at a point is the sum of q_j over its distance
      // to centre j.
      double v = 0.0;
      for (std::int32_t j = 0; j < n; ++j)
        v += q[j] / std::sqrt(std::pow(x[k] - centres[3 * j], 2) + std::pow(y[k] - centres[3 * j + 1], 2) +
                              std::pow(z[k] - centres[3 * j + 2], 2));
      pot.push_back(v);
      // The weights vary between 0.9 and 1.1. Being uneven they change the equations of a weighted
      // fit, yet the potential is exact, so the recovered charges must stay the same.
      weights.push_back(1.0 + 0.1 * std::sin(static_cast<double>(k)));
    }
    // Both arrays get one entry more than there are points, to match the npts + 1 rows of the
    // design matrix. npts() counts x and so leaves this entry out.
    pot.push_back(0.0);
    weights.push_back(1.0);
  }
  std::int32_t npts() const { return static_cast<std::int32_t>(x.size()); }
};

// Owns its vectors, so the results stay valid after the work arrays of fitOf are gone.
struct FitRun {
  std::vector<double> charges;
  std::vector<std::int32_t> mapping;
  std::int32_t status = 0;
  std::vector<std::string> lines;
};

// The centres to fit are passed apart from those in the fixture, so a test can fit with more
// centres than the ones that made the potential.
FitRun fitOf(Fixture& f, Options& o, double total, const std::vector<double>& fitCentres) {
  const auto n = static_cast<std::int32_t>(fitCentres.size() / 3);
  std::vector<std::int32_t> kinds(static_cast<std::size_t>(n), 6);
  // One row per point plus one, and one column per centre plus one: 500 points and 4 centres need
  // 501 * 5 = 2505 words. The cast makes the product 64 bits wide before it can overflow.
  const std::int64_t words = (static_cast<std::int64_t>(f.npts()) + 1) * (n + 1);
  std::vector<double> design(static_cast<std::size_t>(words)), left(static_cast<std::size_t>(words));
  FitRun run;
  run.charges.assign(static_cast<std::size_t>(n + 1), 0.0);
  run.mapping.assign(static_cast<std::size_t>(n + 1), 0);
  std::vector<double> mm(static_cast<std::size_t>(10 * n));
  ChelpFitInput in;
  in.charge = total;
  in.n = n;
  in.kinds = kinds.data();
  in.settings = o;
  in.centres = fitCentres.data();
  in.npts = f.npts();
  in.x = f.x.data();
  in.y = f.y.data();
  in.z = f.z.data();
  in.pot = f.pot.data();
  // A null pointer stands for an unweighted fit, so the fixture's weights reach the fit just when
  // the weights option is positive.
  in.weights = o.weights > 0 ? f.weights.data() : nullptr;
  in.design = design.data();
  in.left = left.data();
  ChelpFitOutput out;
  out.charges = run.charges.data();
  out.mapping = run.mapping.data();
  out.atomicMM = mm.data();
  out.natoms = n;
  // The capture has to exist before chelpfit runs and be read before it goes out of scope, or the
  // printed lines would be missed.
  qvtest::CapturedOutput capture;
  chelpfit(in, out);
  // Charges and mapping are written through pointers straight into run, but the status is a plain
  // member of out and has to be copied.
  run.status = out.status;
  run.lines = capture.lines();
  return run;
}

bool printed(const FitRun& r, const std::string& text) {
  for (const auto& l : r.lines)
    if (l.find(text) != std::string::npos) return true;
  return false;
}

const std::vector<double> kCentres = {0, 0, 0, 2.1, 0, 0.3, -0.7, 1.9, -0.4, 0.2, -1.1, 1.8};
const std::vector<double> kCharges = {-0.8, 0.35, 0.25, -0.3};  // total -0.5

}  // namespace

TEST(ChelpFit, EveryModeRecoversThePointCharges) {
  struct Case {
    int mode;
    int weights;
  };
  for (const Case c : {Case{0, 0}, Case{1, 0}, Case{2, 0}, Case{3, 0}, Case{2, 2}, Case{3, 2}}) {
    Fixture f(kCentres, kCharges);
    // fitOf hands the fit a pointer to f.pot itself, so this copy is what shows whether the
    // potential was left as it was given.
    const std::vector<double> pot0 = f.pot;
    Options o;
    o.fitMode = c.mode;
    o.weights = c.weights;
    o.svdThreshold = 1e-5;
    const FitRun r = fitOf(f, o, -0.5, kCentres);
    ASSERT_EQ(r.status, 0) << c.mode;
    double sum = 0.0;
    for (std::size_t j = 0; j < kCharges.size(); ++j) {
      EXPECT_NEAR(r.charges[j], kCharges[j], 1e-8) << "mode " << c.mode << " weights " << c.weights << " centre " << j;
      sum += r.charges[j];
    }
    // The sum is held to 1e-13 while a single charge may be off by 1e-8, because the total is a
    // constraint of the fit and not a result of its accuracy.
    EXPECT_NEAR(sum, -0.5, 1e-13) << c.mode;
    // The statistics see the given potential again after a weighted fit.
    for (int k = 0; k < f.npts(); ++k) ASSERT_NEAR(f.pot[k], pot0[k], 1e-15) << c.mode;
  }
}

TEST(ChelpFit, ASingularBorderedMatrixFallsBackToTheReducedFit) {
  // Two coincident centres make the normal matrix exactly singular; the reduced fit keeps one.
  Fixture f(kCentres, kCharges);
  std::vector<double> centres = kCentres;
  centres.insert(centres.end(), {0, 0, 0});
  Options o;
  o.fitMode = 0;
  o.svdThreshold = 1e-5;
  const FitRun r = fitOf(f, o, -0.5, centres);
  ASSERT_EQ(r.status, 0);
  EXPECT_TRUE(printed(r, "Pure CHELP failed, trying SVD"));
  // The potential fixes just the sum over the two coincident centres 0 and 4. How the -0.8 is
  // split between them is open, so the test does not look at the parts.
  EXPECT_NEAR(r.charges[0] + r.charges[4], kCharges[0], 1e-8);
  // A zero in the mapping marks a centre that the reduced fit dropped; either of the two may be
  // the one.
  EXPECT_TRUE(r.mapping[0] == 0 || r.mapping[4] == 0);
  for (int j = 1; j <= 3; ++j) EXPECT_NEAR(r.charges[j], kCharges[j], 1e-8);
  EXPECT_NEAR(r.charges[0] + r.charges[1] + r.charges[2] + r.charges[3] + r.charges[4], -0.5, 1e-13);
}

TEST(ChelpFit, AThresholdAboveOneDropsEverySingularValue) {
  Fixture f(kCentres, kCharges);
  Options o;
  o.fitMode = 2;
  o.print = 1;
  o.svdThreshold = 2.0;
  const FitRun r = fitOf(f, o, -0.5, kCentres);
  // With all four terms discarded the points have no influence and the total charge alone decides:
  // -0.5 / 4 = -0.125 on each centre.
  for (int j = 0; j < 4; ++j) EXPECT_DOUBLE_EQ(r.charges[j], -0.125);
  EXPECT_TRUE(printed(r, "  Ignoring   4 nearly linearly dependent terms."));
}

TEST(ChelpFit, SymmetryAveragingGivesEquivalentAtomsOneCharge) {
  std::vector<double> q = {-0.7, 0.36, 0.34};
  // The table has 48 slots per atom, one for each possible operation, and holds atom numbers
  // counted from 1. Entry k + 48 * j is the atom onto which operation k carries atom j.
  std::vector<std::int32_t> equiv(48 * 3, 0);
  // Identity and a mirror that swaps atoms 2 and 3.
  const std::int32_t images[2][3] = {{1, 2, 3}, {1, 3, 2}};
  for (int j = 0; j < 3; ++j)
    for (int k = 0; k < 2; ++k) equiv[k + 48 * j] = images[k][j];
  chelpsym(3, 2, equiv.data(), q.data());
  EXPECT_DOUBLE_EQ(q[0], -0.7);
  // Atoms 2 and 3 are images of one another and get the mean (0.36 + 0.34) / 2 = 0.35. Atom 1 maps
  // onto itself and keeps its charge.
  EXPECT_DOUBLE_EQ(q[1], 0.35);
  EXPECT_DOUBLE_EQ(q[2], 0.35);
}

TEST(ChelpFit, GaussJordanInverseWithFullPivoting) {
  std::vector<double> a = {0, 2, 1, 1, 0, 3, 4, 1, 0};  // by columns, zero diagonal
  // lusolve overwrites the matrix with its inverse, so the check below needs this copy.
  const std::vector<double> orig = a;
  std::vector<std::int32_t> rp(3), cp(3);
  double flag = 0.0;
  lusolve(a.data(), 3, flag, rp.data(), cp.data());
  ASSERT_EQ(flag, 1.0);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      // Both matrices are stored by columns, so this is element (i, j) of the original times its
      // inverse, which must be the unit matrix.
      double s = 0.0;
      for (int k = 0; k < 3; ++k) s += orig[i + 3 * k] * a[k + 3 * j];
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-14);
    }
  // The second column is twice the first, so no pivot is left after the first step and the flag
  // comes back as 0 instead of 1.
  std::vector<double> singular = {1, 2, 2, 4};
  lusolve(singular.data(), 2, flag, rp.data(), cp.data());
  EXPECT_EQ(flag, 0.0);
}

TEST(ChelpFit, ASingularReducedRefitReportsAndSetsNoCharges) {
  // Threshold 0 keeps every variable, so the refit meets the same singular matrix.
  Fixture f(kCentres, kCharges);
  std::vector<double> centres = kCentres;
  centres.insert(centres.end(), {0, 0, 0});
  Options o;
  o.fitMode = 1;
  o.svdThreshold = 0.0;
  FitRun r = fitOf(f, o, -0.5, centres);
  EXPECT_EQ(r.status, -1);
  EXPECT_TRUE(printed(r, "  Unable to invert A matrix"));
  EXPECT_FALSE(printed(r, "Atom          Charge"));
  // fitOf fills the charges with zeros beforehand, so exact zeros, also in the extra last slot,
  // show that the failed fit wrote nothing.
  for (double q : r.charges) EXPECT_EQ(q, 0.0);
}
