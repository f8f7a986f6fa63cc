#include "objectives.h"
#include "qv/minimiser/minimiser.h"
#include "qv/minimiser/sparse_solver.h"
#include "qv/nonbonded/dense_solve.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace qv;
using mintest::makeCalc;
using qv::minimiser::addHessBlock;
using qv::minimiser::centreCoordinates;
using qv::minimiser::hessianTimesVector;
using qv::minimiser::innerConjugateGradient;
using qv::minimiser::InnerOutcome;
using qv::minimiser::InnerWork;
using qv::minimiser::MmEnergyFn;
using qv::minimiser::numericalHessianProduct;
using qv::minimiser::orderSparseMatrix;
using qv::minimiser::projectRigidMotion;
using qv::minimiser::solv_sym;
using qv::minimiser::sparseFactorSolve;
using qv::mm::MmCalcData;

namespace {

double dot(const std::vector<double>& a, const std::vector<double>& b) {
  double s = 0;
  for (std::size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

struct InnerRun {
  std::int32_t code = 0, iters = 0, prec = 0;
  std::vector<double> p;
};

InnerRun runInner(MmCalcData& d, const std::vector<double>& g, std::int32_t flags, std::int32_t* negCurv,
                  std::int32_t maxInner = 10, std::int32_t truncTest = 1, double eta = 0.5) {
  const int N = static_cast<int>(g.size());
  const std::size_t K = static_cast<std::size_t>(maxInner);
  std::vector<double> x(N, 0.0), r(N), z(N), blk(4 * N), vecs(2 * N * K + K * (K + 1)), steps(4 * K), prec(4 * N);
  std::vector<std::int32_t> pivots(K);
  InnerWork w;
  w.work = blk.data();
  w.z = z.data();
  w.d = blk.data() + N;
  w.hd = blk.data() + 2 * N;
  w.V = vecs.data();
  w.HV = w.V + N * K;
  w.T = w.HV + N * K;
  w.Tcopy = w.T + K * (K + 1) / 2;
  w.steps = steps.data();
  w.pivots = pivots.data();
  w.precWork = prec.data();
  InnerRun out;
  out.p.assign(N, 0.0);
  InnerOutcome o;
  truncatedNewtonStep(N, {maxInner, flags, truncTest, 3, 0, eta}, x.data(), g.data(), out.p.data(), r.data(),
                      o, w, negCurv, &d, MmEnergyFn{});
  out.code = o.innerCode;
  out.iters = o.innerIters;
  out.prec = o.precondIters;
  return out;
}

// A random symmetric 3n x 3n matrix over atom pairs (a, a + 1), positive definite when shift is
// large, written into the stored blocks; the dense copy is returned.
std::vector<double> storeRandomHessian(MmCalcData& d, int n, unsigned seed, double shift) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> val(-1, 1);
  const int N = 3 * n;
  std::vector<double> A(N * N, 0.0);
  for (int i = 0; i < N; ++i)
    for (int j = i; j < N && j / 3 <= i / 3 + 1; ++j) A[i * N + j] = A[j * N + i] = val(rng) + (i == j ? shift : 0);
  for (int a = 0; a < n; ++a)
    for (int c = a; c < n && c <= a + 1; ++c) {
      double h[9];
      for (int r = 0; r < 3; ++r)
        for (int s = 0; s < 3; ++s) h[3 * r + s] = A[(3 * a + r) * N + 3 * c + s];
      addHessBlock(d, a, c, h);
    }
  return A;
}

std::vector<double> times(const std::vector<double>& A, const std::vector<double>& v) {
  const std::size_t N = v.size();
  std::vector<double> out(N, 0.0);
  for (std::size_t i = 0; i < N; ++i)
    for (std::size_t j = 0; j < N; ++j) out[i] += A[i * N + j] * v[j];
  return out;
}

std::vector<std::pair<int, int>> chainPairs(int n) {
  std::vector<std::pair<int, int>> p;
  for (int a = 0; a + 1 < n; ++a) p.push_back({a, a + 1});
  return p;
}

}  // namespace

// Negative curvature is followed to the step bound (largest atom 0.5) along the direction that
// found it, from the step so far: the model falls without bound there, so a shorter step (the
// Cauchy step along -g, or the step so far alone) would stall where the Hessian has a soft or
// negative mode. One atom, no preconditioner.
TEST(InnerSolver, NegativeCurvatureIsFollowedToTheStepBound) {
  const double r5 = std::sqrt(5.0);
  const struct {
    const char* what;
    double h[3];
    std::vector<double> g, p;
    std::int32_t code;
  } cases[] = {
      // The first direction -g has curvature -1: half a unit along it.
      {"at the first step", {-1, 2, 1}, {1, 0, 0}, {-0.5, 0, 0}, 1},
      // -g = (-1, -1, 0) has curvature 1, so the first step is (-2, -2, 0); the next direction,
      // along (-1, -2, 0), has curvature 2 - 4 < 0.
      {"after a step", {2, -1, 1}, {1, 1, 0}, {-2 - 0.5 / r5, -2 - 1 / r5, 0}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    auto d = makeCalc(1, {});
    const double h[9] = {c.h[0], 0, 0, 0, c.h[1], 0, 0, 0, c.h[2]};
    addHessBlock(*d, 0, 0, h);
    std::int32_t neg = 0;
    const InnerRun run = runInner(*d, c.g, 0, &neg);
    EXPECT_EQ(run.code, c.code);
    EXPECT_EQ(neg, 1);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(run.p[i], c.p[i], 1e-12) << i;
    EXPECT_LT(dot(run.p, c.g), 0);
  }
}

TEST(InnerSolver, PositiveDefiniteSystemConvergesToTheNewtonStep) {
  auto d = makeCalc(2, {{0, 1}});
  const double h0[9] = {4, 1, 0, 1, 3, 0, 0, 0, 2};
  const double h1[9] = {5, 0, 1, 0, 4, 0, 1, 0, 3};
  const double c[9] = {0.5, 0, 0, 0, 0.5, 0, 0, 0, 0.5};
  addHessBlock(*d, 0, 0, h0);
  addHessBlock(*d, 1, 1, h1);
  addHessBlock(*d, 0, 1, c);
  const std::vector<double> g = {0.1, -0.2, 0.05, 0.1, 0.0, -0.1};
  std::int32_t neg = 0;
  const InnerRun run = runInner(*d, g, 0, &neg);
  std::vector<double> hp(6);
  hessianTimesVector(6, run.p.data(), hp.data(), nullptr, nullptr, d.get());
  double worst = 0;
  for (int i = 0; i < 6; ++i) worst = std::max(worst, std::fabs(hp[i] + g[i]));
  EXPECT_LT(worst, 0.05 * std::sqrt(dot(g, g)));
  EXPECT_LT(dot(run.p, g), 0);
}

// A Hessian stored both for the products and as the factor's pattern (upper triangle by rows),
// ordered and analysed as the outer loop does, with the work of the inner solves.
struct FactoredHessian {
  int n, N;
  std::unique_ptr<MmCalcData> d;
  std::vector<std::int32_t> ia, ja, perm, invPerm, isp;
  std::vector<double> a, rsp, x, r, z, blk;
  InnerWork w;
  // The Hessian A (dense, 3n x 3n) is already in d's stored blocks.
  FactoredHessian(int atoms, std::unique_ptr<MmCalcData>&& calc, const std::vector<double>& A)
      : n(atoms), N(3 * atoms), d(std::move(calc)), x(N, 0.0), r(N), z(N), blk(4 * N) {
    ia.push_back(1);
    for (int i = 0; i < N; ++i) {
      for (int j = i; j < N; ++j)
        if (j == i || A[i * N + j] != 0) ja.push_back(j + 1), a.push_back(A[i * N + j]);
      ia.push_back(static_cast<std::int32_t>(ja.size()) + 1);
    }
    const std::int32_t nsp = 8 * N * N + 100;
    isp.assign(nsp, 0);
    rsp.assign(nsp, 0.0);
    perm.resize(N);
    invPerm.resize(N);
    for (int i = 0; i < N; ++i) perm[i] = invPerm[i] = i + 1;
    std::int32_t flag = 0, esp = 0;
    orderSparseMatrix(N, ia.data(), ja.data(), a.data(), perm.data(), invPerm.data(), nsp, isp.data(), 4, &flag);
    EXPECT_EQ(flag, 0);
    sparseFactorSolve({N, perm.data(), invPerm.data(), ia.data(), ja.data(), a.data()}, nullptr, nullptr,
                      {nsp, isp.data(), rsp.data(), &esp}, 4, &flag);
    EXPECT_EQ(flag, 0);
    w.perm = perm.data();
    w.invPerm = invPerm.data();
    w.ia = ia.data();
    w.ja = ja.data();
    w.a = a.data();
    w.isp = isp.data();
    w.rsp = rsp.data();
    w.storageSize = nsp;
    w.work = blk.data();
    w.z = z.data();
    w.d = blk.data() + N;
    w.hd = blk.data() + 2 * N;
  }
  // One preconditioned solve (by default the factor in every step) on the Hessian now stored.
  std::vector<double> solve(const std::vector<double>& g, std::int32_t maxInner = 20, std::int32_t flags = 1) {
    std::vector<double> p(N, 0.0);
    InnerOutcome o;
    std::int32_t neg = 0;
    truncatedNewtonStep(N, {maxInner, flags, 0, 3, 0, 1e-6}, x.data(), g.data(), p.data(), r.data(), o, w, &neg, d.get(),
                        MmEnergyFn{});
    return p;
  }
  // The largest element of H p + g.
  double newtonResidual(const std::vector<double>& p, const std::vector<double>& g) const {
    std::vector<double> hp(N);
    hessianTimesVector(N, p.data(), hp.data(), nullptr, nullptr, d.get());
    double worst = 0;
    for (int i = 0; i < N; ++i) worst = std::max(worst, std::fabs(hp[i] + g[i]));
    return worst;
  }
};

// A chain of five atoms with a random positive definite Hessian over neighbours.
struct FactoredChain : FactoredHessian {
  static constexpr int atoms = 5;
  explicit FactoredChain(unsigned seed) : FactoredChain(makeCalc(atoms, chainPairs(atoms)), seed) {}

 private:
  FactoredChain(std::unique_ptr<MmCalcData>&& calc, unsigned seed)
      : FactoredHessian(atoms, std::move(calc), storeRandomHessian(*calc, atoms, seed, 6.0)) {}
};

// The factor of an earlier cycle's Hessian serves the next cycles: it is kept while it is young
// and its last solve took few inner steps, and made again after two cycles, after a solve that
// needed many steps, and for a new pattern (age -1). A solve with a kept factor still reaches the
// Newton step of the Hessian now stored.
TEST(InnerSolver, AFactorIsKeptOverCyclesWhileItServes) {
  const struct {
    std::int32_t age, lastSteps;
    bool remade;
  } cases[] = {{-1, 1, true}, {0, 3, false}, {1, 5, false}, {2, 1, true}, {0, 6, true}};
  const std::vector<double> g = {0.3, -0.2, 0.1, 0.0, 0.4, -0.1, 0.2, 0.2, -0.3, 0.1, 0.0, 0.5, -0.2, 0.1, 0.3};
  for (const auto& c : cases) {
    FactoredChain chain(11);
    chain.solve(g);
    ASSERT_EQ(chain.w.factorAge, 0);
    const std::vector<double> first = chain.rsp;
    // The next cycle's Hessian, in both stores.
    FactoredChain next(12);
    chain.d = std::move(next.d);
    chain.a = next.a;
    chain.w.a = chain.a.data();
    chain.w.factorAge = c.age;
    chain.w.lastInnerIters = c.lastSteps;
    const std::vector<double> p = chain.solve(g);
    EXPECT_EQ(chain.rsp != first, c.remade) << c.age << " " << c.lastSteps;
    EXPECT_EQ(chain.w.factorAge, c.remade ? 0 : c.age + 1) << c.age << " " << c.lastSteps;
    EXPECT_LT(chain.newtonResidual(p, g), 1e-4 * std::sqrt(dot(g, g))) << c.age << " " << c.lastSteps;
  }
}

// An MMFF94 Hessian of paracetamol at its minimum (tests/fixtures), stored whole.
struct FactoredMolecule : FactoredHessian {
  explicit FactoredMolecule(const std::vector<double>& A)
      : FactoredMolecule(static_cast<int>(std::lround(std::sqrt(static_cast<double>(A.size())))) / 3, A) {}

 private:
  FactoredMolecule(int atoms, const std::vector<double>& A) : FactoredHessian(atoms, stored(atoms, A), A) {}
  static std::unique_ptr<MmCalcData> stored(int atoms, const std::vector<double>& A) {
    std::vector<std::pair<int, int>> pairs;
    for (int a = 0; a < atoms; ++a)
      for (int c = a + 1; c < atoms; ++c) pairs.push_back({a, c});
    auto d = makeCalc(atoms, pairs);
    const int N = 3 * atoms;
    for (int a = 0; a < atoms; ++a)
      for (int c = a; c < atoms; ++c) {
        double h[9];
        for (int r = 0; r < 3; ++r)
          for (int s = 0; s < 3; ++s) h[3 * r + s] = A[(3 * a + r) * N + 3 * c + s];
        addHessBlock(*d, a, c, h);
      }
    return d;
  }
};

// Near a minimum the factor of a free molecule's Hessian has raised pivots (the rigid motions
// make it singular), and it is still the Hessian everywhere else; along a soft torsion the Newton
// step is many times longer than the gradient. The first step of a solve that starts from the
// factor is that step already; taken from the gradient, it is a steepest-descent step, far from it.
TEST(InnerSolver, AFactorWithRaisedPivotsPreconditionsTheFirstStep) {
  const std::vector<double> A = mintest::fixtureHessian("paracetamol_end");
  ASSERT_FALSE(A.empty());
  const int N = static_cast<int>(std::lround(std::sqrt(static_cast<double>(A.size()))));
  // v mostly along the softest vibration (eigenvalue 0.17 kcal/mol/A^2; the rigid motions have 0):
  // inverse iteration shifted to 0.15. g = H v has no rigid part, as a free molecule's gradient.
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> val(-1, 1);
  std::vector<double> v(N);
  for (double& e : v) e = val(rng);
  for (int it = 0; it < 4; ++it) {
    std::vector<double> shifted = A;
    for (int i = 0; i < N; ++i) shifted[i * N + i] -= 0.15;
    ASSERT_TRUE(qv::nonbonded::solveDense(N, shifted.data(), v.data()));
    const double norm = std::sqrt(dot(v, v));
    for (double& e : v) e *= 0.05 / norm;
  }
  // Some of the stiffer modes as well: along one mode alone, steepest descent is the Newton step.
  for (double& e : v) e += 0.002 * val(rng);
  std::vector<double> g(N, 0.0);
  for (int i = 0; i < N; ++i)
    for (int j = 0; j < N; ++j) g[i] += A[i * N + j] * v[j];
  for (std::int32_t flags : {1, 3}) {  // the factor at every inner step, at every other one
    FactoredMolecule m(A);
    const std::vector<double> p = m.solve(g, 1, flags);
    // The rigid motions' rounding, magnified by the factor, bounds the accuracy.
    EXPECT_LT(m.newtonResidual(p, g), 1e-2 * std::sqrt(dot(g, g))) << flags;
  }
}

// Without a preconditioner the subspace vectors span the same Krylov space as the conjugate
// gradients, so the projected solution after j steps is the conjugate-gradient iterate.
TEST(InnerSolver, SubspaceSolutionIsTheConjugateGradientIterate) {
  const int n = 5, N = 3 * n;
  auto d = makeCalc(n, chainPairs(n));
  storeRandomHessian(*d, n, 4, 6.0);
  std::vector<double> g(N);
  std::mt19937 rng(9);
  std::uniform_real_distribution<double> val(-1, 1);
  for (double& c : g) c = val(rng);
  for (std::int32_t steps : {1, 2, 3, 5, 8}) {
    SCOPED_TRACE(steps);
    std::int32_t neg = 0;
    // Truncation test 0 with eta 0: only the iteration limit stops the loop.
    const InnerRun cg = runInner(*d, g, 0, &neg, steps, 0, 0.0);
    const InnerRun sub = runInner(*d, g, 0x20, &neg, steps, 0, 0.0);
    EXPECT_EQ(cg.code, 3);
    EXPECT_EQ(sub.code, 3);
    EXPECT_EQ(sub.iters, steps);
    for (int i = 0; i < N; ++i) EXPECT_NEAR(sub.p[i], cg.p[i], 1e-10) << i;
  }
  // Enough steps solve the system.
  std::int32_t neg = 0;
  const InnerRun full = runInner(*d, g, 0x20, &neg, N, 0, 1e-9);
  std::vector<double> hp(N);
  hessianTimesVector(N, full.p.data(), hp.data(), nullptr, nullptr, d.get());
  for (int i = 0; i < N; ++i) EXPECT_NEAR(hp[i], -g[i], 1e-8);
}

// Mode 2 preconditions each residual with a short inner solve and still reaches the residual
// the truncation test asks for.
TEST(InnerSolver, IterativePreconditionerSolvesTheNewtonSystem) {
  const int n = 6, N = 3 * n;
  auto d = makeCalc(n, chainPairs(n));
  storeRandomHessian(*d, n, 12, 4.0);
  std::vector<double> g(N);
  for (int i = 0; i < N; ++i) g[i] = std::sin(1.0 + i);
  const double gn = std::sqrt(dot(g, g));
  std::int32_t neg = 0;
  const InnerRun run = runInner(*d, g, 2, &neg, 40, 0, 1e-3);
  EXPECT_EQ(run.code, 0);
  EXPECT_GT(run.prec, 0);
  std::vector<double> hp(N);
  hessianTimesVector(N, run.p.data(), hp.data(), nullptr, nullptr, d.get());
  double rr = 0;
  for (int i = 0; i < N; ++i) rr += (hp[i] + g[i]) * (hp[i] + g[i]);
  EXPECT_LT(std::sqrt(rr), 1e-3 * gn);
}

TEST(InnerSolver, IterativePreconditionerEndings) {
  const int n = 2, N = 3 * n;
  std::vector<double> prec(4 * N), z(N), x(N, 0.0);
  InnerWork w;
  w.precWork = prec.data();
  std::int32_t code = -1, iters = -1;
  {
    // Positive definite: converges to |r|^2 < 0.1 |rhs|^2 and keeps the iterate.
    auto d = makeCalc(n, chainPairs(n));
    const std::vector<double> A = storeRandomHessian(*d, n, 3, 5.0);
    const std::vector<double> rhs = {1, -0.5, 0.25, 0.3, 0.1, -0.7};
    innerConjugateGradient(N, &code, 20, &iters, 0, x.data(), rhs.data(), z.data(), w, 2, 0.1, d.get());
    EXPECT_EQ(code, 0);
    EXPECT_GE(iters, 1);
    const std::vector<double> hz = times(A, z);
    double rr = 0, bb = 0;
    for (int i = 0; i < N; ++i) rr += (rhs[i] - hz[i]) * (rhs[i] - hz[i]), bb += rhs[i] * rhs[i];
    EXPECT_LT(rr, 0.1 * bb);
  }
  {
    // Negative curvature along rhs at once: code 1, and rhs comes back, cut to a 0.5 move.
    auto d = makeCalc(n, {});
    const double h[9] = {-1, 0, 0, 0, -1, 0, 0, 0, -1};
    addHessBlock(*d, 0, 0, h);
    addHessBlock(*d, 1, 1, h);
    const std::vector<double> rhs = {3, 0, 4, 0.3, 0, 0.4};
    innerConjugateGradient(N, &code, 20, &iters, 0, x.data(), rhs.data(), z.data(), w, 2, 0.1, d.get());
    EXPECT_EQ(code, 1);
    for (int i = 0; i < N; ++i) EXPECT_NEAR(z[i], rhs[i] * 0.1, 1e-15);
  }
  {
    // Nothing to solve.
    auto d = makeCalc(n, {});
    const std::vector<double> rhs(N, 0.0);
    innerConjugateGradient(N, &code, 20, &iters, 0, x.data(), rhs.data(), z.data(), w, 2, 0.1, d.get());
    EXPECT_EQ(code, 0);
    for (double c : z) EXPECT_EQ(c, 0);
  }
}

TEST(SymmetricSolve, ClosedFormsAndThePackedLapackPath) {
  double x[6], inv[3], work[21];
  std::int32_t piv[6];
  const double one[1] = {4}, b1[1] = {2};
  ASSERT_EQ(solv_sym(1, one, x, b1, inv, work, piv), 0);
  EXPECT_EQ(x[0], 0.5);
  EXPECT_EQ(inv[0], 0.25);
  const double two[3] = {2, 1, 3}, b2[2] = {3, 4};  // [[2, 1], [1, 3]]
  ASSERT_EQ(solv_sym(2, two, x, b2, inv, work, piv), 0);
  EXPECT_NEAR(x[0], 1.0, 1e-15);
  EXPECT_NEAR(x[1], 1.0, 1e-15);
  EXPECT_NEAR(inv[1], -0.2, 1e-15);
  const double singular[3] = {1, 2, 4};
  EXPECT_EQ(solv_sym(2, singular, x, b2, inv, work, piv), 1);
  // Six unknowns, indefinite: dspsv's answer satisfies the full symmetric system.
  std::mt19937 rng(5);
  std::uniform_real_distribution<double> val(-1, 1);
  const int n = 6;
  double A[21], b[6], dense[36];
  for (int j = 0; j < n; ++j)
    for (int i = 0; i <= j; ++i) {
      const double v = val(rng) + (i == j ? (j % 2 ? 3 : -3) : 0);
      A[j * (j + 1) / 2 + i] = v;
      dense[i * n + j] = dense[j * n + i] = v;
    }
  for (double& c : b) c = val(rng);
  const double kept[21] = {A[0], A[1], A[2], A[3], A[4], A[5], A[6], A[7], A[8], A[9], A[10],
                           A[11], A[12], A[13], A[14], A[15], A[16], A[17], A[18], A[19], A[20]};
  ASSERT_EQ(solv_sym(n, A, x, b, inv, work, piv), 0);
  for (int i = 0; i < 21; ++i) EXPECT_EQ(A[i], kept[i]);  // A itself is left alone
  for (int i = 0; i < n; ++i) {
    double s = 0;
    for (int j = 0; j < n; ++j) s += dense[i * n + j] * x[j];
    EXPECT_NEAR(s, b[i], 1e-12);
  }
}

TEST(InnerSolver, NumericalProductMatchesTheAnalyticHessian) {
  // Dense random positive definite quadratic over three atoms: forward differences are exact up
  // to rounding.
  std::mt19937 rng(8);
  std::uniform_real_distribution<double> val(-1, 1);
  mintest::Quadratic obj;
  obj.N = 9;
  obj.A.assign(81, 0.0);
  obj.b.assign(9, 0.0);
  for (int i = 0; i < 9; ++i) {
    obj.b[i] = val(rng);
    for (int j = i; j < 9; ++j) obj.A[i * 9 + j] = obj.A[j * 9 + i] = val(rng) + (i == j ? 12 : 0);
  }
  auto d = makeCalc(3, {{0, 1}, {1, 2}, {0, 2}});
  std::vector<double> x = {0.4, 0, 0, 1.2, 0.1, 0, 1.9, 1.0, 0.2}, g(9), v = {0.3, -0.1, 0.2, 0.5, 0.4, -0.3, 0.1, 0.2, 0.6};
  double comps[30];
  obj(9, x.data(), comps, g.data(), 3, d.get());
  std::vector<double> hv(9), num(9), work(9);
  hessianTimesVector(9, v.data(), hv.data(), x.data(), nullptr, d.get());
  for (int i = 0; i < 9; ++i) {
    double s = 0;
    for (int j = 0; j < 9; ++j) s += obj.A[i * 9 + j] * v[j];
    EXPECT_NEAR(hv[i], s, 1e-12);
  }
  double h = -1;
  numericalHessianProduct(9, v.data(), num.data(), x.data(), g.data(), work.data(), &h, d.get(),
                          mintest::seam(obj));
  EXPECT_GT(h, 0);  // the step base is kept for the next call
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(num[i], hv[i], 1e-6) << i;
  const double kept = h;
  numericalHessianProduct(9, v.data(), num.data(), x.data(), g.data(), work.data(), &h, d.get(),
                          mintest::seam(obj));
  EXPECT_EQ(h, kept);
}

TEST(RigidBodyProjection, ResultIsOrthogonalToTranslationsAndRotations) {
  std::mt19937 rng(21);
  std::uniform_real_distribution<double> val(-2, 2);
  const int n = 7, N = 3 * n;
  std::vector<double> x(N), v(N);
  for (double& c : x) c = val(rng) + 5;  // off the origin on purpose
  for (double& c : v) c = val(rng);
  double centre[3];
  std::int32_t status = 0, mode = 1;
  projectRigidMotion(&N, x.data(), v.data(), centre, &status, &mode);
  EXPECT_EQ(status, 1);
  auto check = [&](const std::vector<double>& u) {
    double t[3] = {0, 0, 0}, L[3] = {0, 0, 0};
    for (int a = 0; a < n; ++a) {
      const double r[3] = {x[3 * a] - centre[0], x[3 * a + 1] - centre[1], x[3 * a + 2] - centre[2]};
      const double* q = u.data() + 3 * a;
      for (int k = 0; k < 3; ++k) t[k] += q[k];
      L[0] += r[1] * q[2] - r[2] * q[1];
      L[1] += r[2] * q[0] - r[0] * q[2];
      L[2] += r[0] * q[1] - r[1] * q[0];
    }
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(t[k], 0, 1e-12);
      EXPECT_NEAR(L[k], 0, 1e-12);
    }
  };
  check(v);
  // The follow-up mode reuses the centre on a new vector.
  std::vector<double> w(N);
  for (double& c : w) c = val(rng);
  std::int32_t follow = 0;
  projectRigidMotion(&N, x.data(), w.data(), centre, &status, &follow);
  check(w);
  // Switched off: the vector is left alone until a new set-up.
  std::int32_t off = 2;
  projectRigidMotion(&N, x.data(), w.data(), centre, &status, &off);
  EXPECT_EQ(status, -1);
  std::vector<double> u = w;
  u[0] += 1;
  const std::vector<double> before = u;
  projectRigidMotion(&N, x.data(), u.data(), centre, &status, &follow);
  EXPECT_EQ(u, before);
}

TEST(RigidBodyProjection, SingleAtomLosesOnlyItsTranslation) {
  const std::int32_t N = 3;
  double x[3] = {1, 2, 3}, v[3] = {0.5, -0.5, 2}, centre[3];
  std::int32_t status = 0, mode = 1;
  projectRigidMotion(&N, x, v, centre, &status, &mode);
  for (double c : v) EXPECT_NEAR(c, 0, 1e-15);
}

TEST(RigidBodyProjection, CentringMovesTheCentroidToTheOrigin) {
  const std::int32_t n = 3;
  double x[9] = {1, 0, 0, 0, 2, 0, 0, 0, 3}, shift[3] = {0, 0, 0};
  EXPECT_GE(centreCoordinates(&n, x, shift), -1);
  EXPECT_NEAR(shift[0], 1.0 / 3, 1e-15);
  EXPECT_NEAR(x[0] + x[3] + x[6], 0, 1e-15);
  double y[9] = {1, 0, 0, -1, 0, 0, 0, 0, 0}, s2[3] = {0, 0, 0};
  EXPECT_EQ(centreCoordinates(&n, y, s2), -2);
  EXPECT_EQ(s2[0], 0);
}
