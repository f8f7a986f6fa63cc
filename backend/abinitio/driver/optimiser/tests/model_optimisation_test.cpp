// Whole optimisations on a model potential behind the energy interface: Morse bonds and a bend
// with a double well whose minima and saddle are known, cycle limits, frozen atoms and the line
// search after a rising first step, a step that leaves the point group. Every test runs its own
// optimiser, many in one process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "qv/common/backend_run.h"
#include "qv/common/messages.h"
#include "qv/optimiser/optimiser.h"
#include "qv/symmetry/symmetry.h"
#include "qv/testing/unit6_capture.h"

using qv::common::fortOutputCB;
using qv::io::DeckSettings;
using qv::optimiser::EnergySurface;
using qv::optimiser::GeometryOptimiser;
using qv::optimiser::OptimiserInput;
using qv::optimiser::OptimiserOutcome;
using qv::optimiser::diagonalHessian;
using qv::optimiser::gdiisSubspace;
using qv::optimiser::optimiserWords;

using namespace qv;
using qv::symmetry::kMaxOps;

namespace {

// The back end prints its messages on channel 6; so do these tests, to read them back.
const bool kChannel6 = [] {
  qv::common::activeRun().output.sink = fortOutputCB;
  return true;
}();

constexpr double kRe = 1.8;         // bohr
constexpr double kHalfWell = 0.35;  // radians either side of a right angle

double bondLength(const double* x, int a, int b) {
  double s = 0.0;
  for (int k = 0; k < 3; ++k) s += (x[3 * a + k] - x[3 * b + k]) * (x[3 * a + k] - x[3 * b + k]);
  return std::sqrt(s);
}

double angleAt(const double* x, int a, int centre, int b) {
  double u[3], v[3], uv = 0.0, uu = 0.0, vv = 0.0;
  for (int k = 0; k < 3; ++k) {
    u[k] = x[3 * a + k] - x[3 * centre + k];
    v[k] = x[3 * b + k] - x[3 * centre + k];
    uv += u[k] * v[k];
    uu += u[k] * u[k];
    vv += v[k] * v[k];
  }
  return std::acos(uv / std::sqrt(uu * vv));
}

// A bent triatomic X-Y-X: two Morse bonds at the centre and a double-well bend,
// V(theta) = k ((theta - pi/2)^2 - w^2)^2: minima at pi/2 +- w, a saddle at pi/2.
double model(const double* x) {
  double e = 0.0;
  for (int h : {1, 2}) {
    const double t = 1.0 - std::exp(-1.1 * (bondLength(x, 0, h) - kRe));
    e += 0.18 * t * t;
  }
  const double d = angleAt(x, 1, 0, 2) - M_PI / 2.0;
  const double q = d * d - kHalfWell * kHalfWell;
  return e + 0.8 * q * q;
}

class ModelSurface : public EnergySurface {
 public:
  explicit ModelSurface(double (*f)(const double*), int n) : f_(f), n_(n) {}
  std::int32_t energy(std::int32_t request, const double* xyz, double, bool, double energies[2],
                      double* gradient) override {
    ++evaluations;
    energies[0] = f_(xyz);
    energies[1] = 0.0;
    if (request == 2) this->gradient(xyz, gradient);
    return 0;
  }
  std::int32_t gradient(const double* xyz, double* g) override {
    std::vector<double> x(xyz, xyz + n_);
    const double h = 1e-5;
    for (int i = 0; i < n_; ++i) {
      const double keep = x[i];
      x[i] = keep + h;
      const double ep = f_(x.data());
      x[i] = keep - h;
      const double em = f_(x.data());
      x[i] = keep;
      g[i] = (ep - em) / (2 * h);
    }
    return 0;
  }
  bool checkpoint(const Checkpoint&) override {
    ++checkpoints;
    return true;
  }
  int evaluations = 0;
  int checkpoints = 0;

 private:
  double (*f_)(const double*);
  int n_;
};

struct Outcome {
  OptimiserOutcome outcome;
  std::vector<double> xyz;
  std::vector<double> hessian;
  int evaluations = 0;
  std::vector<std::string> lines;
};

// The point group each cycle, as the job dispatcher hands it over.
struct SymmetryWatch {
  bool on = false;
  bool useSymmetry = true;
  char group[4] = "C1 ";
  std::int32_t order = 1, nop = 1, ndof = 0, nunique = 0;
  std::vector<double> ops = std::vector<double>(9 * kMaxOps);
  std::vector<std::int32_t> NEQA, unique;
  double orientation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
};

Outcome optimise(std::vector<double> xyz, DeckSettings o, double (*f)(const double*), std::vector<std::int32_t> freeFlags = {},
                 std::vector<double> hessian = {}, std::int64_t lessWork = 0, SymmetryWatch* watch = nullptr,
                 bool hessianSymmetry = false, bool internalSteps = false, bool hessianIntoInternals = false,
                 qv::common::BackendRun* backendRun = nullptr) {
  const int N = static_cast<int>(xyz.size() / 3), n = 3 * N;
  std::vector<std::int32_t> Z(N, 1);
  Z[0] = 8;
  if (freeFlags.empty()) freeFlags.assign(N, 1);
  std::vector<std::int32_t> index(N);
  for (int i = 0; i < N; ++i) index[i] = i + 1;
  std::vector<std::string> labels(N, std::string(8, ' '));
  if (hessian.empty()) {
    hessian.resize(static_cast<std::size_t>(n * n));
    diagonalHessian(N, n, Z.data(), hessian.data());
  }
  std::vector<double> work(static_cast<std::size_t>(optimiserWords(N, gdiisSubspace(n, o.gdiis.has_value(), false))));
  const qv::optimiser::OptimiserSettings settings = qv::optimiser::optimiserSettings(o);
  OptimiserInput in;
  in.natoms = N;
  in.atomicNumbers = Z.data();
  in.xyz = xyz.data();
  in.settings = &settings;
  in.freeFlags = freeFlags.data();
  in.labelIndex = index.data();
  in.labels = &labels;
  in.hessianSymmetry = hessianSymmetry;
  if (watch != nullptr) {
    watch->NEQA.assign(static_cast<std::size_t>(N) * kMaxOps, 0);
    watch->unique.assign(N, 0);
    in.symmetry = {true,         &watch->useSymmetry, watch->group,        &watch->order, &watch->nop, watch->ops.data(),
                   watch->NEQA.data(), watch->orientation, &watch->ndof, &watch->nunique, watch->unique.data()};
  }
  in.hessian = hessian.data();
  in.internalSteps = internalSteps;
  in.hessianIntoInternals = hessianIntoInternals;
  in.work = work.data();
  in.workWords = static_cast<std::int64_t>(work.size()) - lessWork;
  ModelSurface surface(f, n);
  GeometryOptimiser optimiser;
  Outcome run;
  qvtest::Unit6Capture capture;
  run.outcome = optimiser.optimize(in, surface, backendRun != nullptr ? *backendRun : qv::common::activeRun());
  run.lines = capture.lines();
  run.xyz = xyz;
  run.hessian = hessian;
  run.evaluations = surface.evaluations;
  return run;
}

DeckSettings options(int printLevel = 1) {
  DeckSettings o;
  o.printLevel = printLevel;
  return o;
}

// Start of the model: 1.9 and 1.7 bohr, 120 degrees at the centre atom.
std::vector<double> bentStart(double angleDegrees) {
  const double t = angleDegrees * M_PI / 180.0;
  return {0.0, 0.0, 0.0, 1.9, 0.0, 0.0, 1.7 * std::cos(t), 1.7 * std::sin(t), 0.0};
}

// The model's Hessian by differences of its gradient.
std::vector<double> modelHessian(const std::vector<double>& x0) {
  const int n = static_cast<int>(x0.size());
  ModelSurface s(model, n);
  std::vector<double> H(static_cast<std::size_t>(n * n)), gp(n), gm(n), x = x0;
  for (int j = 0; j < n; ++j) {
    x[j] = x0[j] + 1e-4;
    s.gradient(x.data(), gp.data());
    x[j] = x0[j] - 1e-4;
    s.gradient(x.data(), gm.data());
    x[j] = x0[j];
    for (int i = 0; i < n; ++i) H[i + j * n] = (gp[i] - gm[i]) / 2e-4;
  }
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < j; ++i) H[i + j * n] = H[j + i * n] = 0.5 * (H[i + j * n] + H[j + i * n]);
  return H;
}

TEST(ModelOptimisation, MinimumAndSaddleOfTheDoubleWellBend) {
  struct Case {
    const char* name;
    bool ts;
    double startAngle;
    double angle;  // expected, radians
    bool gdiis;
  } cases[] = {{"minimum", false, 120.0, M_PI / 2 + kHalfWell, false},
               {"minimum by GDIIS", false, 120.0, M_PI / 2 + kHalfWell, true},
               {"saddle", true, 95.0, M_PI / 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeckSettings o = options();
    o.transitionState = c.ts;
    o.tolg = 1e-6;
    o.noSufficient = true;
    if (c.gdiis) o.gdiis = 0.0;
    const std::vector<double> start = bentStart(c.startAngle);
    const Outcome run = optimise(start, o, model, {}, c.ts ? modelHessian(start) : std::vector<double>{});
    EXPECT_EQ(run.outcome.status, 0);  // no checkpoints: the plain code
    EXPECT_NEAR(bondLength(run.xyz.data(), 0, 1), kRe, 1e-3);
    EXPECT_NEAR(bondLength(run.xyz.data(), 0, 2), kRe, 1e-3);
    // Angle within 1e-3 bohr of atom displacement at 1.8 bohr.
    EXPECT_NEAR(angleAt(run.xyz.data(), 1, 0, 2), c.angle, 1e-3 / kRe);
    const bool diis = std::find(run.lines.begin(), run.lines.end(), "  Switching on GDIIS") != run.lines.end();
    EXPECT_EQ(diis, c.gdiis);
  }
}

// The optimiser prints to the run it works for, whichever run is active: a sub-job's optimisation
// must not write into its parent's output.
TEST(ModelOptimisation, MessagesGoToTheRunItWorksFor) {
  static std::string heard;
  heard.clear();
  qv::common::BackendRun job;
  job.output.sink = [](const char* text) { heard += text; };
  const Outcome run = optimise(bentStart(120.0), options(), model, {}, {}, 0, nullptr, false, false, false, &job);
  EXPECT_EQ(run.outcome.status, 0);
  EXPECT_NE(heard.find(" Cycle     Energy       Grad."), std::string::npos) << heard;
  EXPECT_TRUE(run.lines.empty());
  EXPECT_EQ(qv::common::activeRun().output.sink, &fortOutputCB);  // the active run again after it
}

// From the model start Hessian a minimum search steps in the bonds and the bend; it reaches the
// same minimum as Cartesian steps do, in fewer cycles from a wide bend.
TEST(ModelOptimisation, StepsInInternalCoordinatesReachTheSameMinimum) {
  DeckSettings o = options();
  o.tolg = 1e-6;
  o.noSufficient = true;
  const std::vector<double> start = bentStart(160.0);
  std::vector<double> H(81);
  const std::int32_t Z[3] = {8, 1, 1};
  qv::optimiser::modelHessian(3, Z, start.data(), H.data());
  const Outcome cartesian = optimise(start, o, model, {}, H);
  const Outcome internal = optimise(start, o, model, {}, H, 0, nullptr, false, true);
  for (const Outcome* run : {&cartesian, &internal}) {
    EXPECT_EQ(run->outcome.status, 0);
    EXPECT_NEAR(bondLength(run->xyz.data(), 0, 1), kRe, 1e-4);
    EXPECT_NEAR(bondLength(run->xyz.data(), 0, 2), kRe, 1e-4);
    EXPECT_NEAR(angleAt(run->xyz.data(), 1, 0, 2), M_PI / 2 + kHalfWell, 1e-4);
  }
  EXPECT_NE(std::find(internal.lines.begin(), internal.lines.end(), "  Steps in 3 redundant internal coordinates"),
            internal.lines.end());
  EXPECT_LT(internal.evaluations, cartesian.evaluations);
}

// A given Cartesian Hessian (an archive's, such as the force field's the composer hands over) is
// taken into the internal coordinates: the exact one at the start, and one whose bend has negative
// curvature (the model's constant takes that mode), reach the minimum; the exact one in fewer
// cycles than Cartesian steps from it.
TEST(ModelOptimisation, GivenCartesianHessianIsTakenIntoTheInternalCoordinates) {
  DeckSettings o = options();
  o.tolg = 1e-6;
  o.noSufficient = true;
  const std::vector<double> start = bentStart(160.0);
  const std::vector<double> exact = modelHessian(start);
  std::vector<double> bent = modelHessian(bentStart(90.0));  // the top of the double well: negative bend
  struct Case {
    const char* name;
    const std::vector<double>* H;
  } cases[] = {{"exact", &exact}, {"negative bend", &bent}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Outcome run = optimise(start, o, model, {}, *c.H, 0, nullptr, false, true, true);
    EXPECT_EQ(run.outcome.status, 0);
    EXPECT_NEAR(bondLength(run.xyz.data(), 0, 1), kRe, 1e-4);
    EXPECT_NEAR(bondLength(run.xyz.data(), 0, 2), kRe, 1e-4);
    EXPECT_NEAR(angleAt(run.xyz.data(), 1, 0, 2), M_PI / 2 + kHalfWell, 1e-4);
    if (c.H == &exact) {
      const Outcome cartesian = optimise(start, o, model, {}, exact);
      EXPECT_LT(run.evaluations, cartesian.evaluations);
    }
  }
}

// Stepping in the internal coordinates, a given Hessian's negative mode is the model's there: the
// search has no negative curvature, so the summary shows none and the sufficient rule may end it
// (the Cartesian Hessian carried beside the steps keeps its negative bend, and counted it kept the
// rule away).
TEST(ModelOptimisation, InternalStepsCountTheirOwnHessiansNegativeModes) {
  const std::vector<double> start = bentStart(160.0);
  const std::vector<double> bent = modelHessian(bentStart(90.0));
  const Outcome run = optimise(start, options(), model, {}, bent, 0, nullptr, false, true, true);
  EXPECT_EQ(run.outcome.status, 0);
  int summaries = 0, negative = 0;
  for (const std::string& l : run.lines) {
    int c = 0;
    double e = 0.0, g = 0.0, d = 0.0;
    if (l.size() >= 41 && l[13] == '.' && std::sscanf(l.c_str(), "%d %lf %lf %lf", &c, &e, &g, &d) == 4) {
      ++summaries;
      if (l.size() > 41) ++negative;
    }
  }
  EXPECT_GE(summaries, 2);
  EXPECT_EQ(negative, 0);
}

double pulled(const double* x) { return -0.05 * bondLength(x, 0, 1) - 0.05 * bondLength(x, 0, 2) + 0.01 * angleAt(x, 1, 0, 2); }

// The pulling model lowers the energy every cycle with a gradient of 0.05: within a hundred times
// TOLG (TOLG 0.01) a minimum search still making progress goes on past its default limit of n + 20 up
// to three times it; with its gradient farther out, or under OPTCYCLE, it stops at the limit.
TEST(ModelOptimisation, CycleLimitsOfMinimumAndTransitionStateSearches) {
  struct Case {
    bool ts;
    bool convergeZero;
    double tolg;
    int cycles;
    bool extended;
  } cases[] = {{false, false, 3e-4, 29, false}, {true, false, 3e-4, 27, false},  {false, true, 3e-4, 87, false},
               {true, true, 3e-4, 81, false},   {false, false, 1e-2, 87, true}, {true, false, 1e-2, 27, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.cycles) + (c.ts ? " saddle" : " minimum") + " TOLG " + std::to_string(c.tolg));
    DeckSettings o = options();
    o.transitionState = c.ts;
    if (c.convergeZero) o.optCycles = -1;
    o.stepKind = 2;  // keeps one evaluation per cycle under the pulling model
    o.noSufficient = true;
    o.tolg = c.tolg;
    const Outcome run = optimise(bentStart(120.0), o, pulled);
    EXPECT_EQ(run.outcome.status, -2);
    EXPECT_EQ(run.evaluations, c.cycles);
    char line[64];
    std::snprintf(line, sizeof line, "  Optimization has exceeded %4d steps - stop", c.cycles);
    EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), line), run.lines.end());
    const bool said = std::find(run.lines.begin(), run.lines.end(),
                                "  Optimization still making progress at   29 steps: going on, at most   87") !=
                      run.lines.end();
    EXPECT_EQ(said, c.extended);
  }
}

// A harmonic bond 4 bohr from its length, with its exact Hessian: every step's energy change is
// the quadratic model's, so the trust radius doubles from MAXSTEP (0.3, 0.6, then 1 bohr, where
// the RFO step itself is shorter) and the run takes far fewer cycles than with MAXSTEP given,
// which holds every step within it.
double harmonicBond(const double* x) {
  const double d = bondLength(x, 0, 1) - 1.8;
  return 0.25 * d * d;
}

TEST(ModelOptimisation, TrustRadiusGrowsWhileTheQuadraticModelPredictsTheEnergy) {
  const std::vector<double> start = {0.0, 0.0, 0.0, 0.0, 0.0, 5.8};
  std::vector<double> H(36, 0.0);
  for (int a = 0; a < 2; ++a)
    for (int b = 0; b < 2; ++b) H[(3 * a + 2) + 6 * (3 * b + 2)] = a == b ? 0.5 : -0.5;
  struct Case {
    bool maxStepGiven;
    double shortest, longest;  // bounds of the longest step taken, bohr
    int mostCycles, fewestCycles;
  } cases[] = {{false, 0.7, 1.0, 8, 1}, {true, 0.3, 0.3, 100, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.maxStepGiven ? "MAXSTEP=0.3" : "default");
    DeckSettings o = options(2);
    if (c.maxStepGiven) {
      o.maxStep = 0.3;
    }
    const Outcome run = optimise(start, o, harmonicBond, {}, H);
    EXPECT_EQ(run.outcome.status, 0);
    EXPECT_NEAR(bondLength(run.xyz.data(), 0, 1), 1.8, 1e-3);
    EXPECT_LE(run.evaluations, c.mostCycles);
    EXPECT_GE(run.evaluations, c.fewestCycles);
    double longest = 0.0;
    for (const std::string& l : run.lines)
      if (l.rfind("  Step taken. Stepsize is ", 0) == 0) longest = std::max(longest, std::stod(l.substr(26)));
    EXPECT_GE(longest, c.shortest - 1e-6);
    EXPECT_LE(longest, c.longest + 1e-6);
  }
}

TEST(ModelOptimisation, AllAtomsFrozenConvergesInTheFirstCycle) {
  DeckSettings o = options();
  o.partial = true;
  const std::vector<double> start = bentStart(120.0);
  const Outcome run = optimise(start, o, model, {0, 0, 0});
  EXPECT_EQ(run.outcome.status, 0);
  EXPECT_EQ(run.evaluations, 1);
  for (std::size_t i = 0; i < start.size(); ++i) EXPECT_NEAR(run.xyz[i], start[i], 1e-12);
}

TEST(ModelOptimisation, RisingFirstStepIsSearchedAlong) {
  DeckSettings o = options();
  o.maxStep = 1.5;
  // A soft start Hessian makes the first step overshoot far up the bond's wall.
  const int n = 9;
  std::vector<double> H(n * n, 0.0);
  for (int i = 0; i < n; ++i) H[i + i * n] = 0.02;
  const Outcome run = optimise(bentStart(120.0), o, model, {}, H);
  bool searched = false;
  for (const std::string& l : run.lines) searched = searched || l.find("LineSearch") != std::string::npos;
  EXPECT_TRUE(searched);
  EXPECT_EQ(run.outcome.status, 0);
  EXPECT_NEAR(bondLength(run.xyz.data(), 0, 1), kRe, 2e-2);
}

TEST(ModelOptimisation, RequestsTheOptimiserRefuses) {
  struct Case {
    void (*set)(DeckSettings&);
    std::int32_t status;
    const char* line;
  } cases[] = {{[](DeckSettings& o) { o.mode = 12; }, 1, "  You want to follow mode  12 but there are only   9 variables"},
               {[](DeckSettings& o) { o.numericalGradient = true; }, 1, " NUMERICAL GRADIENTS NOT SUPPORTED ....STOP"}};
  for (const Case& c : cases) {
    DeckSettings o = options();
    c.set(o);
    const Outcome run = optimise(bentStart(120.0), o, model);
    EXPECT_EQ(run.outcome.status, c.status);
    EXPECT_EQ(run.evaluations, 0);
    EXPECT_NE(std::find(run.lines.begin(), run.lines.end(), c.line), run.lines.end()) << c.line;
  }
}

TEST(ModelOptimisation, AtomsTooCloseStopTheRunBeforeTheirEnergy) {
  std::vector<double> start = bentStart(120.0);
  start[3] = 0.05;  // bohr from the centre atom
  const Outcome run = optimise(start, options(), model);
  EXPECT_EQ(run.outcome.status, 1);
  EXPECT_EQ(run.evaluations, 0);
}

TEST(ModelOptimisation, WorkBlockTooSmallForTheOptimiserIsStatusNine) {
  for (bool withGdiis : {false, true}) {
    DeckSettings o = options();
    if (withGdiis) o.gdiis = 0.0;
    const Outcome run = optimise(bentStart(120.0), o, model, {}, {}, 1);
    EXPECT_EQ(run.outcome.status, 9);
    EXPECT_EQ(run.evaluations, 0);
  }
  EXPECT_GT(optimiserWords(3, 2), optimiserWords(3, 0));
}

// A start Hessian coupling the symmetric stretch to the antisymmetric one, as an archived
// Hessian that no longer carries the point group would: its first step leaves C2v by an amount
// that grows with the coupling.
std::vector<double> coupledStretches(const std::vector<double>& x, double c) {
  const int n = static_cast<int>(x.size());
  std::vector<double> H(static_cast<std::size_t>(n) * n, 0.0);
  std::vector<std::int32_t> Z = {8, 1, 1};
  diagonalHessian(3, n, Z.data(), H.data());
  std::vector<double> us(n, 0.0), ua(n, 0.0);
  for (int h : {1, 2}) {
    const double r = bondLength(x.data(), 0, h);
    for (int k = 0; k < 3; ++k) {
      const double e = (x[3 * h + k] - x[k]) / r / std::sqrt(2.0);
      us[3 * h + k] = e;
      ua[3 * h + k] = h == 1 ? e : -e;
    }
  }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) H[i + j * n] += c * (us[i] * ua[j] + ua[i] * us[j]);
  return H;
}

TEST(ModelOptimisation, StepThatBreaksThePointGroupIsRecoveredOrTurnsSymmetryOff) {
  struct Case {
    const char* name;
    double coupling;
    bool lost;
  } cases[] = {{"slightly off C2v: a wider tolerance finds the group again", 1e-3, false},
               {"well off C2v: ten doublings, then symmetry off", 0.9, true}};
  // Equal bonds: C2v at the start.
  const std::vector<double> start = {0.0, 0.0, 0.0, 1.9, 0.0, 0.0, 1.9 * std::cos(2.0), 1.9 * std::sin(2.0), 0.0};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeckSettings o = options(3);
    o.archiveMode = 1;
    o.tolg = 1e-6;
    o.noSufficient = true;
    SymmetryWatch watch;
    const Outcome run = optimise(start, o, model, {}, coupledStretches(start, c.coupling), 0, &watch, false);
    int widened = 0;
    for (const std::string& l : run.lines) widened += l.rfind(" New Space-group:", 0) == 0 ? 1 : 0;
    const auto has = [&](const char* line) {
      return std::find(run.lines.begin(), run.lines.end(), line) != run.lines.end();
    };
    EXPECT_GT(widened, 0);  // the group did drop after a step
    EXPECT_EQ(has(" Loss of Symmetry (2). Turning symmetry off."), c.lost);
    EXPECT_EQ(has(" To enforce symmetry use a good initial geometry"), c.lost);
    EXPECT_EQ(has(" and start with a frequency calculation."), c.lost);
    // Ten doublings before the verdict: searches 0 to 10 in the cycle that lost the group.
    EXPECT_EQ(has(" New Space-group:   10 CS  2 3"), c.lost);
    EXPECT_EQ(watch.useSymmetry, !c.lost);
    EXPECT_EQ(std::string(watch.group), c.lost ? "C1 " : "CNV");
    // The Hessian came without its symmetry: checkpoints turn the converged code into 99.
    EXPECT_EQ(run.outcome.status, 99);
    EXPECT_NEAR(bondLength(run.xyz.data(), 0, 1), kRe, 1e-3);
    EXPECT_NEAR(bondLength(run.xyz.data(), 0, 2), kRe, 1e-3);
    EXPECT_NEAR(angleAt(run.xyz.data(), 1, 0, 2), M_PI / 2 + kHalfWell, 1e-3 / kRe);
  }
}

// From a wide bend the last cycles move the atoms by little and lower the energy by less than
// 5e-4 hartree while the gradient is still above TOLG: the run goes on until the gradient test
// holds, with or without the sufficient-convergence rule, and both end at the same minimum.
TEST(ModelOptimisation, SmallStepsAndEnergyChangesNeverEndARunAboveTheGradientTolerance) {
  auto largestGradient = [](const std::vector<double>& x) {
    ModelSurface s(model, static_cast<int>(x.size()));
    std::vector<double> g(x.size());
    s.gradient(x.data(), g.data());
    double m = 0.0;
    for (double v : g) m = std::max(m, std::fabs(v));
    return m;
  };
  DeckSettings plain = options(), strict = options();
  strict.noSufficient = true;
  const Outcome rule = optimise(bentStart(170.0), plain, model);
  const Outcome full = optimise(bentStart(170.0), strict, model);
  EXPECT_EQ(rule.outcome.status, 0);
  EXPECT_EQ(full.outcome.status, 0);
  EXPECT_LE(largestGradient(rule.xyz), 3e-4);
  EXPECT_LE(largestGradient(full.xyz), 3e-4);
  EXPECT_LT(std::fabs(model(rule.xyz.data()) - model(full.xyz.data())), 1e-6);
}

// An X-Y-X model whose equal-bond form is a saddle: a double well in r1 - r2 with minima at
// r1 - r2 = +-0.4 bohr, a plain bend at 100 degrees.
constexpr double kHalfSplit = 0.2;
double splitBonds(const double* x) {
  const double r1 = bondLength(x, 0, 1), r2 = bondLength(x, 0, 2);
  const double u = (r1 - r2) * (r1 - r2) - 4.0 * kHalfSplit * kHalfSplit;
  const double s = 0.5 * (r1 + r2) - kRe, t = angleAt(x, 1, 0, 2) - 100.0 * M_PI / 180.0;
  return 0.5 * u * u + 0.3 * s * s + 0.2 * t * t;
}

// A start within the search's tolerance of C2v is made exactly symmetric and the run keeps the
// group, so it ends on the symmetric saddle; a start distorted beyond it has no group to keep and
// falls into one of the wells.
TEST(ModelOptimisation, StartCloseToTheGroupKeepsItAndEndsOnTheSymmetricSaddle) {
  struct Case {
    double distortion;  // bohr, added to the first bond
    const char* group;
    double split;  // |r1 - r2| at the end, bohr
  } cases[] = {{1e-7, "CNV", 0.0}, {1e-2, "CS ", 2 * kHalfSplit}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.distortion);
    const double t = 110.0 * M_PI / 180.0, r = kRe + 0.05;
    const std::vector<double> start = {0, 0, 0, r + c.distortion, 0, 0, r * std::cos(t), r * std::sin(t), 0};
    DeckSettings o = options(2);
    o.tolg = 1e-6;
    o.noSufficient = true;
    SymmetryWatch watch;
    const Outcome run = optimise(start, o, splitBonds, {}, {}, 0, &watch, true);
    EXPECT_EQ(run.outcome.status, 0);
    EXPECT_TRUE(watch.useSymmetry);
    EXPECT_EQ(std::string(watch.group), c.group);
    int groupLines = 0;
    for (const std::string& l : run.lines)
      groupLines += l.rfind("    Point Group: ", 0) == 0 ? (l.compare(17, 3, c.group) == 0 ? 1 : -1000) : 0;
    EXPECT_EQ(groupLines, run.evaluations);  // the same group every cycle
    // Kept in the group, the bonds stay equal to rounding: the start's 1e-7 is gone.
    EXPECT_NEAR(std::fabs(bondLength(run.xyz.data(), 0, 1) - bondLength(run.xyz.data(), 0, 2)), c.split,
                c.split == 0.0 ? 1e-10 : 1e-3);
  }
}

}  // namespace

// A curved valley: the second bond must follow half the square of the first, so Cartesian steps
// from a poor start Hessian overshoot its wall. Minimum at r1 = 1.8, r2 = 1.62, 1.9 radians.
double valley(const double* x) {
  const double r1 = bondLength(x, 0, 1), r2 = bondLength(x, 0, 2), t = angleAt(x, 1, 0, 2) - 1.9;
  const double a = r2 - 0.5 * r1 * r1;
  return 2.0 * a * a + 0.05 * (r1 - 1.8) * (r1 - 1.8) + 0.2 * t * t;
}

// After a first step that lowers the energy, a later one rises (by 1e-3 and by 0.34 hartree when
// it is kept): the run goes back to the last point, takes the step again shorter, and no cycle it
// goes on from lies above the one before.
TEST(ModelOptimisation, LaterRisingStepIsRejectedAndTakenAgainShorter) {
  struct Case {
    const char* name;
    double r1, angleDegrees;
    double xCurvature;  // of the diagonal start Hessian's x entries; the others 0.05 or 0.3
    double others;
  } cases[] = {{"soft start Hessian", 2.6, 150.0, 0.05, 0.05}, {"indefinite start Hessian", 1.2, 100.0, -0.02, 0.3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const double t = c.angleDegrees * M_PI / 180.0;
    const std::vector<double> start = {0.0, 0.0, 0.0, c.r1, 0.0, 0.0, 1.7 * std::cos(t), 1.7 * std::sin(t), 0.0};
    const int n = 9;
    std::vector<double> H(n * n, 0.0);
    for (int i = 0; i < n; ++i) H[i + i * n] = i % 3 == 0 ? c.xCurvature : c.others;
    const Outcome run = optimise(start, options(), valley, {}, H);
    EXPECT_EQ(run.outcome.status, 0);
    EXPECT_NEAR(bondLength(run.xyz.data(), 0, 1), 1.8, 1e-2);
    EXPECT_NEAR(bondLength(run.xyz.data(), 0, 2), 1.62, 1e-2);
    EXPECT_NEAR(angleAt(run.xyz.data(), 1, 0, 2), 1.9, 1e-2);
    std::vector<double> kept;
    bool rejected = false;
    for (const std::string& l : run.lines) {
      // The summary lines: "   %3d%15.7f  ..." (cycle, energy).
      if (l.size() < 23 || l.compare(0, 3, "   ") != 0 || l.find_first_not_of(" 0123456789", 0) < 6 ||
          l.compare(21, 2, "  ") != 0 || l[13] != '.')
        continue;
      if (l.find("step rejected") != std::string::npos)
        rejected = true;
      else
        kept.push_back(std::stod(l.substr(6, 15)));
    }
    EXPECT_TRUE(rejected);
    ASSERT_GE(kept.size(), 2u);
    EXPECT_LT(kept[1], kept[0]);  // the first step lowered the energy
    for (std::size_t k = 1; k < kept.size(); ++k) EXPECT_LE(kept[k], kept[k - 1] + 1e-5) << "cycle " << k + 1;
  }
}
