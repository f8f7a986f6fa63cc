#include "objectives.h"
#include "qv/common/backend_run.h"
#include "qv/common/signals.h"
#include "qv/minimiser/minimiser.h"
#include "qv/minimiser/sparse_hessian.h"
#include "qv/mm/mm_molecule.h"

#include <gtest/gtest.h>

#include "qv/mm/read_keys.h"

#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <cmath>
#include <random>
#include <vector>

using qv::common::clearSoftKill;
using qv::common::onSoftKillSignal;

using namespace qv;
using mintest::makeCalc;
using qv::minimiser::MinimiserOutcome;
using qv::minimiser::minimiseTruncatedNewton;
using qv::minimiser::MmEnergyFn;
using qv::minimiser::writeCheckpoint;
using qv::mm::MmCalcData;
using qv::mm::MmMolecule;

namespace {

struct Result {
  std::int32_t status = 99, iterations = 0;
  double energy = 0, gMax = 0;
  std::vector<double> x;
};

template <class Obj>
Result minimise(Obj& obj, MmCalcData& d, std::vector<double> x, std::int32_t maxIter, double gradTol = 1e-4,
                std::int32_t startCount = 0, std::int32_t verbosity = 0, std::int32_t innerFlags = 3) {
  Result r;
  const int N = static_cast<int>(x.size());
  std::vector<double> g(N);
  r.iterations = startCount;
  d.verbosity = verbosity;
  MinimiserOutcome out{r.energy, r.status, r.iterations};
  minimiseTruncatedNewton(N, x.data(), g.data(),
                          {4 * N, innerFlags, 1, 10, 0, 1e-8, gradTol, 0.0005, maxIter}, out, nullptr, &d,
                          mintest::seam(obj));
  r.energy = out.energy, r.status = out.status, r.iterations = out.iterations;
  for (int i = 0; i + 2 < N; i += 3) r.gMax = std::max(r.gMax, std::sqrt(g[i] * g[i] + g[i + 1] * g[i + 1] + g[i + 2] * g[i + 2]));
  r.x = x;
  return r;
}

// A bent triatomic and a four-atom chain held by bond and 1-3 springs.
mintest::Springs chain() {
  mintest::Springs s;
  s.springs = {{0, 1, 350, 1.09}, {1, 2, 320, 1.53}, {2, 3, 350, 1.09}, {0, 2, 40, 2.18}, {1, 3, 40, 2.18}};
  return s;
}

mintest::Quadratic randomQuadratic(int n, unsigned seed) {
  // Block-tridiagonal over atoms, positive definite.
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> val(-1, 1);
  mintest::Quadratic q;
  q.N = 3 * n;
  q.A.assign(q.N * q.N, 0.0);
  q.b.assign(q.N, 0.0);
  for (int i = 0; i < q.N; ++i) {
    q.b[i] = 3 * val(rng);
    for (int j = i + 1; j < q.N && j / 3 <= i / 3 + 1; ++j) q.A[i * q.N + j] = q.A[j * q.N + i] = val(rng);
  }
  for (int i = 0; i < q.N; ++i) {
    double s = 0;
    for (int j = 0; j < q.N; ++j)
      if (j != i) s += std::fabs(q.A[i * q.N + j]);
    q.A[i * q.N + i] = s + 1 + std::fabs(val(rng)) * 20;
  }
  return q;
}

std::vector<std::pair<int, int>> neighbours(int n) {
  std::vector<std::pair<int, int>> p;
  for (int a = 0; a + 1 < n; ++a) p.push_back({a, a + 1});
  return p;
}

}  // namespace

TEST(Minimiser, QuadraticReachesItsMinimum) {
  const int n = 12;
  mintest::Quadratic q = randomQuadratic(n, 31);
  auto d = makeCalc(n, neighbours(n));
  const Result r = minimise(q, *d, std::vector<double>(3 * n, 0.0), 200);
  EXPECT_EQ(r.status, 0);
  EXPECT_LT(r.gMax, 1e-4);
  // The exact minimum solves A x = -b; compare the energy with it.
  std::vector<double> xs(3 * n, 0.0);
  std::vector<double> g(3 * n);
  for (int it = 0; it < 2000; ++it) {  // Gauss-Seidel on the diagonally dominant system
    for (int i = 0; i < 3 * n; ++i) {
      double s = -q.b[i];
      for (int j = 0; j < 3 * n; ++j)
        if (j != i) s -= q.A[i * 3 * n + j] * xs[j];
      xs[i] = s / q.A[i * 3 * n + i];
    }
  }
  double comps[30];
  q(3 * n, xs.data(), comps, g.data(), 1, nullptr);
  EXPECT_NEAR(r.energy, comps[0], 1e-7);
  EXPECT_LT(r.iterations, 30);
}

// The calculation data keeps the ordering of the last pattern for the next build: a run after
// one on the same pattern, and one after the pattern changed, give the bits of a run on fresh data.
TEST(Minimiser, RunsOnUsedCalculationDataGiveTheBitsOfFreshOnes) {
  const int n = 12;
  const mintest::Quadratic q = randomQuadratic(n, 47);
  const std::vector<double> start(3 * n, 0.25);
  auto fresh = [&](const std::vector<std::pair<int, int>>& pairs) {
    mintest::Quadratic copy = q;
    auto d = makeCalc(n, pairs);
    return minimise(copy, *d, start, 200);
  };
  auto wider = neighbours(n);
  wider.push_back({0, 7});  // a block the quadratic leaves zero: another pattern, another ordering
  const Result once = fresh(neighbours(n)), widened = fresh(wider);
  ASSERT_EQ(once.status, 0);
  mintest::Quadratic copy = q;
  auto used = makeCalc(n, neighbours(n));
  minimise(copy, *used, start, 200);
  const Result again = minimise(copy, *used, start, 200);
  EXPECT_EQ(again.iterations, once.iterations);
  EXPECT_EQ(again.x, once.x);
  EXPECT_EQ(again.energy, once.energy);
  minimiser::pairListAdd(used->shortRangePairs, 0, 7);
  ASSERT_EQ(minimiser::setUpHessianStorage(used.get()), 0);
  const Result after = minimise(copy, *used, start, 200);
  EXPECT_EQ(after.iterations, widened.iterations);
  EXPECT_EQ(after.x, widened.x);
  EXPECT_EQ(after.energy, widened.energy);
}

TEST(Minimiser, SpringMoleculeRelaxesToZeroStrain) {
  mintest::Springs s = chain();
  auto d = makeCalc(4, {{0, 1}, {1, 2}, {2, 3}, {0, 2}, {1, 3}});
  const std::vector<double> start = {0, 0, 0, 1.3, 0.2, 0.1, 2.0, 1.4, -0.1, 3.4, 1.2, 0.3};
  const Result r = minimise(s, *d, start, 100);
  EXPECT_EQ(r.status, 0);
  EXPECT_LT(r.energy, 1e-8);
  EXPECT_LT(r.gMax, 1e-4);
  auto dist = [&](int a, int b) {
    return std::hypot(r.x[3 * a] - r.x[3 * b], r.x[3 * a + 1] - r.x[3 * b + 1], r.x[3 * a + 2] - r.x[3 * b + 2]);
  };
  EXPECT_NEAR(dist(1, 2), 1.53, 1e-4);
  EXPECT_NEAR(dist(0, 2), 2.18, 1e-4);
}

TEST(Minimiser, RosenbrockValleyIsFollowedToTheMinimum) {
  mintest::Rosenbrock rb;
  auto d = makeCalc(4, neighbours(4));
  std::vector<double> start(12, 0.0);
  for (int i = 0; i < 12; ++i) start[i] = i % 2 ? 1.0 : -1.2;
  const Result r = minimise(rb, *d, start, 500, 1e-5);
  EXPECT_EQ(r.status, 0);
  EXPECT_LT(r.energy, 1e-9);
  for (double v : r.x) EXPECT_NEAR(v, 1.0, 1e-4);
}

// The line search's trials ask for energies and gradients only; the Hessian is asked once per
// iteration, at the point the search accepted, whose energy and gradient the last trial already
// gave. The path is the one of the run that re-sorts on every step, bit for bit.
TEST(Minimiser, TheHessianIsAskedOnlyAtAcceptedPoints) {
  struct Call {
    std::int32_t request;
    std::vector<double> x;
  };
  auto run = [](std::int32_t refreshMode, std::vector<Call>& calls, Result& r) {
    mintest::Rosenbrock rb;
    auto d = makeCalc(4, neighbours(4));
    std::vector<double> x(12, 0.0), g(12);
    for (int i = 0; i < 12; ++i) x[i] = i % 2 ? 1.0 : -1.2;
    const MmEnergyFn energy = [&](std::int32_t n, const double* xv, double* c, double* gv, std::int32_t req,
                                  MmCalcData* cd) {
      calls.push_back({req, std::vector<double>(xv, xv + n)});
      return rb(n, xv, c, gv, req, cd);
    };
    MinimiserOutcome out{r.energy, r.status, r.iterations};
    minimiseTruncatedNewton(12, x.data(), g.data(), {48, 3, 1, refreshMode, 0, 1e-8, 1e-5, 0.0005, 500}, out,
                            nullptr, d.get(), energy);
    r.energy = out.energy, r.status = out.status, r.iterations = out.iterations;
    r.x = x;
  };
  std::vector<Call> calls, resorting;
  Result a, b;
  run(10, calls, a);
  run(1, resorting, b);
  EXPECT_EQ(a.status, 0);
  EXPECT_EQ(a.status, b.status);
  EXPECT_EQ(a.iterations, b.iterations);
  EXPECT_GT(a.iterations, 5);
  EXPECT_EQ(a.energy, b.energy);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(a.x[i], b.x[i]) << i;
  ASSERT_EQ(calls.size(), resorting.size());
  ASSERT_FALSE(calls.empty());
  EXPECT_NE(calls[0].request & 2, 0);
  std::size_t hessians = 1;
  for (std::size_t k = 1; k < calls.size(); ++k) {
    EXPECT_EQ(calls[k].x, resorting[k].x) << k;
    if (!(calls[k].request & 2)) continue;
    ++hessians;
    // At the search's last trial, which asked for no Hessian.
    EXPECT_EQ(calls[k].x, calls[k - 1].x) << k;
    EXPECT_EQ(calls[k - 1].request & 2, 0) << k;
  }
  EXPECT_LE(hessians, static_cast<std::size_t>(a.iterations) + 1);
  EXPECT_GE(hessians, static_cast<std::size_t>(a.iterations));
}

// The inner solver's variants (factor every iteration, the iterative preconditioner, the
// subspace mode with and without the factor) find the same minima as the default. The spring
// networks are invariant under rigid motion, as force fields are (the solver projects it out).
TEST(Minimiser, EveryInnerVariantReachesTheSameMinima) {
  // Twelve atoms on a bent ladder, each joined to its next three; the rest lengths are 5 % off
  // the start's distances, so the minimum is strained.
  mintest::Springs net;
  std::vector<double> start;
  for (int a = 0; a < 12; ++a) {
    start.insert(start.end(), {0.8 * a, (a % 2) * 1.1, 0.05 * a * a});
  }
  std::vector<std::pair<int, int>> pairs;
  for (int a = 0; a < 12; ++a)
    for (int b = a + 1; b < 12 && b <= a + 3; ++b) {
      const double r = std::hypot(start[3 * a] - start[3 * b], start[3 * a + 1] - start[3 * b + 1],
                                  start[3 * a + 2] - start[3 * b + 2]);
      net.springs.push_back({a, b, 100.0 + 10 * (a % 3), r * (1 + 0.05 * (((a + b) % 3) - 1))});
      pairs.push_back({a, b});
    }
  const Result ref = minimise(net, *makeCalc(12, pairs), start, 300, 1e-6);
  ASSERT_EQ(ref.status, 0);
  ASSERT_GT(ref.energy, 1e-3);
  const struct {
    std::int32_t flags;
    const char* name;
  } variants[] = {{1, "factor every step"}, {2, "iterative preconditioner"}, {0x20, "subspace"},
                  {0x23, "subspace and factor"}};
  for (const auto& v : variants) {
    SCOPED_TRACE(v.name);
    // Without a preconditioner the subspace run on this strained ladder is ill-conditioned: its
    // energy and step tests hold long before the gradient test (at |g| 0.039, 2.5 above the
    // minimum, with one BLAS kernel's rounding), and it converges only once that test holds too
    // (about 270 cycles with every kernel).
    const Result r = minimise(net, *makeCalc(12, pairs), start, 600, 1e-6, 0, 0, v.flags);
    EXPECT_EQ(r.status, 0);
    EXPECT_NEAR(r.energy, ref.energy, 1e-6);
    EXPECT_LT(r.gMax, 1e-6);
    mintest::Springs s = chain();
    const std::vector<double> bent = {0, 0, 0, 1.3, 0.2, 0.1, 2.0, 1.4, -0.1, 3.4, 1.2, 0.3};
    const Result c = minimise(s, *makeCalc(4, {{0, 1}, {1, 2}, {2, 3}, {0, 2}, {1, 3}}), bent, 100, 1e-5, 0, 0, v.flags);
    EXPECT_EQ(c.status, 0);
    EXPECT_LT(c.energy, 1e-8);
  }
}

// A gradient that cannot reach the test at the minimum (the objective's gradient carries a fixed
// bias): the energy and step tests come to hold, but the run must not end as converged.
TEST(Minimiser, EnergyAndStepTestsAloneAreNoConvergence) {
  mintest::Springs s = chain();
  const std::vector<double> bent = {0, 0, 0, 1.3, 0.2, 0.1, 2.0, 1.4, -0.1, 3.4, 1.2, 0.3};
  struct Biased {
    mintest::Springs& springs;
    std::int32_t operator()(std::int32_t n, const double* x, double* c, double* g, std::int32_t req, MmCalcData* d) {
      const std::int32_t rc = springs(n, x, c, g, req, d);
      if (g) g[0] += 0.003;
      return rc;
    }
  } biased{s};
  for (std::int32_t flags : {3, 0x20}) {
    SCOPED_TRACE(flags);
    const Result r = minimise(biased, *makeCalc(4, {{0, 1}, {1, 2}, {2, 3}, {0, 2}, {1, 3}}), bent, 200, 1e-4, 0, 0,
                              flags);
    EXPECT_GT(r.gMax, 1e-4);  // above the gradient test
    EXPECT_TRUE(r.status == -5 || r.status == -6) << r.status;
  }
}

TEST(Minimiser, IterationLimits) {
  mintest::Springs s = chain();
  const std::vector<double> start = {0, 0, 0, 1.3, 0.2, 0.1, 2.0, 1.4, -0.1, 3.4, 1.2, 0.3};
  struct Case {
    const char* what;
    std::int32_t maxIter, startCount, status, iterations, evaluations;
  };
  const Case cases[] = {
      {"evaluate only", 0, 0, 0, 0, 1},
      {"one iteration", 1, 0, -6, 1, -1},
      {"counter already past the limit", 3, 5, -6, 5, 1},
  };
  for (const Case& c : cases) {
    mintest::Springs obj = s;
    auto d = makeCalc(4, {{0, 1}, {1, 2}, {2, 3}, {0, 2}, {1, 3}});
    const Result r = minimise(obj, *d, start, c.maxIter, 1e-4, c.startCount);
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.iterations, c.iterations) << c.what;
    if (c.evaluations >= 0) {
      EXPECT_EQ(obj.evaluations, c.evaluations) << c.what;
    }
    if (c.maxIter == 0) {
      EXPECT_EQ(r.x, start);
    }
  }
}

TEST(Minimiser, ConvergenceInTheLastAllowedIterationIsNotALimitFailure) {
  mintest::Springs s = chain();
  const std::vector<double> start = {0, 0, 0, 1.3, 0.2, 0.1, 2.0, 1.4, -0.1, 3.4, 1.2, 0.3};
  auto d = makeCalc(4, {{0, 1}, {1, 2}, {2, 3}, {0, 2}, {1, 3}});
  mintest::Springs probe = s;
  const Result free = minimise(probe, *d, start, 100);
  ASSERT_EQ(free.status, 0);
  mintest::Springs again = s;
  auto d2 = makeCalc(4, {{0, 1}, {1, 2}, {2, 3}, {0, 2}, {1, 3}});
  const Result tight = minimise(again, *d2, start, free.iterations);
  EXPECT_EQ(tight.status, 0);
  EXPECT_EQ(tight.iterations, free.iterations);
  auto d3 = makeCalc(4, {{0, 1}, {1, 2}, {2, 3}, {0, 2}, {1, 3}});
  mintest::Springs shorter = s;
  EXPECT_EQ(minimise(shorter, *d3, start, free.iterations - 1).status, -6);
}

TEST(Minimiser, StartAtAMinimumReturnsAtOnce) {
  mintest::Springs s;
  s.springs = {{0, 1, 300, 1.0}};
  auto d = makeCalc(2, {{0, 1}});
  const Result r = minimise(s, *d, {0, 0, 0, 1, 0, 0}, 50);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.iterations, 0);
  EXPECT_EQ(s.evaluations, 1);
}

TEST(Minimiser, AnySoftKillSignalStopsTheLoop) {
  for (int sig : {SIGTERM, SIGUSR1, SIGUSR2}) {
    mintest::Springs s = chain();
    auto d = makeCalc(4, {{0, 1}, {1, 2}, {2, 3}, {0, 2}, {1, 3}});
    onSoftKillSignal(sig);
    const std::vector<double> start = {0, 0, 0, 1.3, 0.2, 0.1, 2.0, 1.4, -0.1, 3.4, 1.2, 0.3};
    const Result r = minimise(s, *d, start, 100);
    clearSoftKill();
    EXPECT_EQ(r.status, 1) << sig;
    EXPECT_EQ(r.iterations, 1) << sig;
    EXPECT_EQ(r.x, start) << sig;  // the last accepted point: the start
  }
}

// A stop request that arrives inside an evaluation of the cycles ends that evaluation (a long one
// answers at once): the run stops at its last accepted point with that point's energy, never at
// the trial point the evaluation was for. Calls are counted: the first is the start's, the second
// the first trial of the first line search, the third (a Hessian at an accepted point) or later
// ones those of the second cycle.
TEST(Minimiser, AStopInsideAnEvaluationEndsAtTheLastAcceptedPoint) {
  for (int stopAt : {2, 3, 5, 8}) {
    SCOPED_TRACE(stopAt);
    mintest::Rosenbrock rb;
    auto d = makeCalc(4, neighbours(4));
    std::vector<double> x(12, 0.0), g(12);
    for (int i = 0; i < 12; ++i) x[i] = i % 2 ? 1.0 : -1.2;
    int calls = 0;
    std::vector<double> stoppedAt;
    const MmEnergyFn energy = [&](std::int32_t n, const double* xv, double* c, double* gv, std::int32_t req,
                                  MmCalcData* cd) {
      if (++calls == stopAt) {
        stoppedAt.assign(xv, xv + n);
        onSoftKillSignal(SIGTERM);
        qv::mm::stopEvaluationIfAsked();
      }
      return rb(n, xv, c, gv, req, cd);
    };
    MinimiserOutcome out{0, 99, 0};
    minimiseTruncatedNewton(12, x.data(), g.data(), {48, 3, 1, 10, 0, 1e-8, 1e-5, 0.0005, 500}, out, nullptr,
                            d.get(), energy);
    clearSoftKill();
    EXPECT_FALSE(qv::mm::gEvaluationStopArmed);
    EXPECT_EQ(out.status, 1);
    EXPECT_EQ(calls, stopAt);  // nothing evaluated after the stop
    // The point kept is one whose energy was computed, and the energy kept is its own.
    double c[32] = {}, gAt[12] = {};
    rb(12, x.data(), c, gAt, 1, d.get());
    EXPECT_EQ(out.energy, c[0]);
    if (stopAt == 2) {
      EXPECT_NE(x, stoppedAt);  // the first trial of the first search, never accepted
    }
  }
}

TEST(Minimiser, HeavyFillGetsALargerFactorArea) {
  // A 6 x 6 x 6 lattice: the pattern's first estimate and the factor's first area are both short.
  // The 13 x 13 x 13 lattice (2,197 atoms) outgrows the doubled area too; the numeric factor's
  // shortfall then adds to the area that was tried (it ended with 12 before the first iteration).
  for (const int side : {6, 13}) {
    mintest::Lattice net = mintest::springLattice(side);
    auto d = makeCalc(net.n, net.pairs);
    const Result r = minimise(net.springs, *d, net.start, 200);
    EXPECT_EQ(r.status, 0) << side;
    EXPECT_LT(r.energy, 1e-10) << side;
    EXPECT_GT(r.iterations, 0) << side;
    EXPECT_LT(r.iterations, 40) << side;
  }
}

TEST(Minimiser, WorkStorageIsReusedAcrossRuns) {
  mintest::Springs s = chain();
  auto d = makeCalc(4, {{0, 1}, {1, 2}, {2, 3}, {0, 2}, {1, 3}});
  const std::vector<double> start = {0, 0, 0, 1.3, 0.2, 0.1, 2.0, 1.4, -0.1, 3.4, 1.2, 0.3};
  const Result a = minimise(s, *d, start, 100);
  const double* values = d->minWork5.data();
  const std::int32_t* work = d->minInt5.data();
  const Result b = minimise(s, *d, start, 100);
  EXPECT_EQ(d->minWork5.data(), values);
  EXPECT_EQ(d->minInt5.data(), work);
  EXPECT_EQ(a.x, b.x);
  EXPECT_EQ(a.status, b.status);
}

TEST(Minimiser, CheckpointReplacesTheArchiveWhole) {
  namespace fs = std::filesystem;
  const fs::path dir = fs::temp_directory_path() / ("qv_ckpt_" + std::to_string(getpid()));
  fs::create_directories(dir);
  qv::common::BackendRun job;
  const qv::common::ActiveRun active(job);
  std::snprintf(job.paths.jobDirectory, sizeof job.paths.jobDirectory, "%s/", dir.c_str());
  job.paths.fileNameMode = 2;
  const fs::path archive = dir / "archive";
  const fs::path temporary = dir / "archive.ckpt.tmp";
  {
    std::ofstream old(archive);
    old << "previous archive\n";
  }
  MmMolecule mol;
  mol.atomCount = 2;
  mol.elements = {1, 1};
  std::memcpy(mol.pointGroup, "C1", 3);
  MmCalcData d;
  d.mol = &mol;
  d.nAtoms = 2;
  d.nVar = 6;
  const double xyz[6] = {0, 0, 0, 0.74, 0, 0};
  writeCheckpoint(xyz, -1.5, 7, &mol, &d);
  std::ifstream in(archive);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Temporary Checkpoint, step 7"), std::string::npos);
  EXPECT_EQ(text.find("previous archive"), std::string::npos);
  EXPECT_FALSE(fs::exists(temporary));
  // A link planted at the temporary name is not followed; the archive keeps its last record.
  const fs::path victim = dir / "victim";
  { std::ofstream v(victim); v << "untouched\n"; }
  fs::create_symlink(victim, temporary);
  writeCheckpoint(xyz, -2.5, 8, &mol, &d);
  std::ifstream v(victim);
  const std::string vtext((std::istreambuf_iterator<char>(v)), std::istreambuf_iterator<char>());
  EXPECT_EQ(vtext, "untouched\n");
  std::ifstream again(archive);
  const std::string atext((std::istreambuf_iterator<char>(again)), std::istreambuf_iterator<char>());
  EXPECT_NE(atext.find("step 7"), std::string::npos);
  fs::remove_all(dir);
}
