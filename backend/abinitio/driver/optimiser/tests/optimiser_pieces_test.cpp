// The numerical pieces of the optimiser: updates, projection, modes, RFO lambdas, GDIIS, line
// search guards, frozen atoms and the start Hessian.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "qv/numeric/ssqeig.h"
#include "qv/common/messages.h"
#include "qv/optimiser/optimiser.h"
#include "qv/testing/unit6_capture.h"

using qv::common::fortOutputCB;
using qv::optimiser::cntneg;
using qv::optimiser::ConvergenceResult;
using qv::optimiser::ConvergenceTest;
using qv::optimiser::diagonalHessian;
using qv::optimiser::DiagRequest;
using qv::optimiser::eiglim;
using qv::optimiser::frzhess;
using qv::optimiser::GdiisStore;
using qv::optimiser::gdiisSubspace;
using qv::optimiser::HessianModes;
using qv::optimiser::InternalStepper;
using qv::optimiser::hessianProduct;
using qv::optimiser::LineSearchState;
using qv::optimiser::modelHessian;
using qv::optimiser::parab3;
using qv::optimiser::projectOutRigidMotion;
using qv::optimiser::rotateHessian;
using qv::optimiser::rotateVectors;
using qv::optimiser::rotchk;
using qv::optimiser::StepRequest;
using qv::optimiser::StepState;
using qv::optimiser::updateHessian;
using qv::optimiser::zeroFrozenAtoms;

using namespace qv;
using qv::numeric::ssqeig_ab;

namespace {

// The back end prints its messages on channel 6; so do these tests, to read them back.
const bool kChannel6 = [] {
  qv::common::activeRun().output.sink = fortOutputCB;
  return true;
}();

using Matrix = std::vector<double>;

// A fixed symmetric positive definite n x n matrix.
Matrix spd(int n, double shift) {
  Matrix a(static_cast<std::size_t>(n * n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j <= i; ++j) {
      const double v = i == j ? shift + 0.3 * i : 0.1 * std::cos(1.0 + i + 2.0 * j);
      a[i + j * n] = a[j + i * n] = v;
    }
  return a;
}

Matrix times(int n, const Matrix& a, const double* x) {
  Matrix y(static_cast<std::size_t>(n));
  hessianProduct(n, a.data(), x, y.data());
  return y;
}

std::vector<double> eigenvalues(int n, Matrix a) {
  std::vector<double> w(static_cast<std::size_t>(n));
  ssqeig_ab(n, a.data(), w.data());
  return w;
}

int zeroCount(const std::vector<double>& w, double tol) {
  return static_cast<int>(std::count_if(w.begin(), w.end(), [&](double x) { return std::fabs(x) < tol; }));
}

TEST(HessianUpdate, BfgsAndPowellMeetTheSecantConditionAndStaySymmetric) {
  const int n = 6;
  const Matrix A = spd(n, 2.0);  // the true Hessian of a quadratic
  const double s[n] = {0.1, -0.05, 0.02, 0.07, -0.03, 0.04};
  const double gOld[n] = {0.3, 0.1, -0.2, 0.05, 0.0, -0.1};
  const Matrix As = times(n, A, s);
  double g[n];
  for (int i = 0; i < n; ++i) g[i] = gOld[i] + As[i];
  for (int mode : {2, 1, 0}) {
    SCOPED_TRACE(mode);
    Matrix H = spd(n, 1.0);
    updateHessian(n, mode, 0, H.data(), s, g, gOld);
    const Matrix Hs = times(n, H, s);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(Hs[i], As[i], 1e-12) << i;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) EXPECT_EQ(H[i + j * n], H[j + i * n]);
  }
}

TEST(HessianUpdate, ZeroStepOrCurvatureLeavesTheHessianAsItWas) {
  const int n = 3;
  const double zero[n] = {0.0, 0.0, 0.0}, g[n] = {0.1, 0.2, 0.3}, gOld[n] = {0.0, 0.1, 0.1};
  for (int mode : {2, 1, 0}) {
    SCOPED_TRACE(mode);
    Matrix H = spd(n, 1.0);
    const Matrix before = H;
    const auto lines = qvtest::unit6Lines([&] { updateHessian(n, mode, 2, H.data(), zero, g, gOld); });
    EXPECT_EQ(H, before);
    for (double v : H) EXPECT_TRUE(std::isfinite(v));
    if (mode == 2) {
      const std::vector<std::string> expected = {"  Hessian updated using BFGS update",
                                                 "  Hereditary positive definiteness endangered",
                                                 "  Hessian update skipped this cycle"};
      std::vector<std::string> said;
      for (const auto& l : lines)
        if (!l.empty()) said.push_back(l);
      EXPECT_EQ(said, expected);
    }
  }
}

// Water-like and linear molecules in a few axis orders and signs.
std::vector<double> turned(const std::vector<double>& xyz, const int perm[3], const double sign[3]) {
  std::vector<double> out(xyz.size());
  for (std::size_t a = 0; a < xyz.size() / 3; ++a)
    for (int k = 0; k < 3; ++k) out[3 * a + k] = sign[k] * xyz[3 * a + perm[k]];
  return out;
}

TEST(Projection, RemovesSixRigidMotionsOrFiveForALinearMolecule) {
  const std::vector<double> bent = {0.0, 0.0, 0.22, 0.0, 1.43, -0.89, 0.0, -1.43, -0.89, 0.7, 0.3, 1.9};
  const std::vector<double> linear = {0.0, 0.0, -2.0, 0.0, 0.0, 0.1, 0.0, 0.0, 2.3};
  const int perms[3][3] = {{0, 1, 2}, {2, 0, 1}, {1, 2, 0}};
  const double signs[2][3] = {{1, 1, 1}, {-1, 1, -1}};
  struct Case {
    const std::vector<double>* xyz;
    int zeros;
  } cases[] = {{&bent, 6}, {&linear, 5}};
  for (const Case& c : cases)
    for (const auto& p : perms)
      for (const auto& sg : signs) {
        const std::vector<double> xyz = turned(*c.xyz, p, sg);
        const int N = static_cast<int>(xyz.size() / 3), n = 3 * N;
        Matrix H = spd(n, 1.5);
        projectOutRigidMotion(N, n, 0, xyz.data(), H.data());
        for (int i = 0; i < n; ++i)
          for (int j = 0; j < n; ++j) ASSERT_EQ(H[i + j * n], H[j + i * n]);
        EXPECT_EQ(zeroCount(eigenvalues(n, H), 1e-10), c.zeros) << N;
        // P is idempotent: projecting again changes nothing.
        Matrix again = H;
        projectOutRigidMotion(N, n, 0, xyz.data(), again.data());
        for (int i = 0; i < n * n; ++i) EXPECT_NEAR(again[i], H[i], 1e-10);
      }
}

TEST(Projection, UnitHessianGivesNMinusSixOnesAndNoNegativeMode) {
  const std::vector<double> xyz = {0.0, 0.0, 0.22, 0.0, 1.43, -0.89, 0.0, -1.43, -0.89};
  const int N = 3, n = 9;
  Matrix H(n * n, 0.0);
  for (int i = 0; i < n; ++i) H[i + i * n] = 1.0;
  DiagRequest r;
  r.natoms = N;
  r.n = n;
  r.coords = xyz.data();
  r.printLevel = 0;
  HessianModes modes;
  bool symmetric = false;
  diaghess(r, H.data(), symmetric, modes);
  EXPECT_EQ(modes.nm, 3);
  EXPECT_EQ(modes.nneg, 0);
  for (int i = 0; i < modes.nm; ++i) EXPECT_NEAR(modes.b[i], 1.0, 1e-12);
}

TEST(EigenvalueLimits, SmallValuesTakeEigminAndLargeOnesTheCap) {
  struct Case {
    std::vector<double> in, out;
  } cases[] = {
      {{0.0, 0.5}, {1e-4, 0.5}},
      {{-3e-5, 0.5}, {-1e-4, 0.5}},
      {{-30.0, 0.5, 40.0}, {-25.0, 0.5, 25.0}},
      {{-30.0, -2.0}, {-30.0, -2.0}},  // nothing above EIGMIN: the caps are not applied
  };
  for (Case& c : cases) {
    eiglim(static_cast<int>(c.in.size()), 1e-4, 25.0, c.in.data(), 0);
    EXPECT_EQ(c.in, c.out);
  }
  const double b[] = {-0.2, -0.1, 0.3};
  EXPECT_EQ(cntneg(3, b), 2);
}

// Modes of a diagonal Hessian with the given eigenvalues in a fixed rotated basis.
HessianModes modesOf(const std::vector<double>& b) {
  const int n = static_cast<int>(b.size());
  Matrix A = spd(n, 0.0);
  std::vector<double> w(static_cast<std::size_t>(n));
  ssqeig_ab(n, A.data(), w.data());  // A's eigenvectors: an orthonormal basis
  HessianModes m;
  m.V = A;
  m.b = b;
  m.nm = n;
  m.nneg = cntneg(n, b.data());
  return m;
}

TEST(RfoStep, MinimisingLambdaSolvesItsEquation) {
  const std::vector<std::vector<double>> spectra = {{0.2, 0.5, 1.1, 2.0}, {-0.3, 0.4, 0.9, 1.5}, {0.0, 0.3, 0.8, 1.2}};
  const double g[4] = {0.05, -0.02, 0.03, 0.01};
  for (const auto& b : spectra) {
    const HessianModes m = modesOf(b);
    StepState st;
    StepRequest r{1, 4, 4, 0, m.nneg, 10.0, 0};
    std::int32_t mode = 0;
    double F[4], step[4], followed[4] = {}, predicted = 0.0;
    optstep(st, r, mode, m, g, F, step, followed, predicted);
    if (b[0] == 0.0) {
      EXPECT_EQ(st.lambdaN, -1e-8);  // lambda started on an eigenvalue
      continue;
    }
    double t = 0.0;
    for (int j = 0; j < 4; ++j) t += F[j] * F[j] / (st.lambdaN - b[j]);
    EXPECT_NEAR(st.lambdaN, t, 1e-8);
    EXPECT_LT(st.lambdaN, b[0]);
    EXPECT_LT(predicted, 0.0);
  }
}

TEST(RfoStep, LongStepIsCutToTheTrustRadius) {
  const HessianModes m = modesOf({0.01, 0.02, 0.05});
  const double g[3] = {0.3, 0.2, -0.4};
  StepState st;
  StepRequest r{1, 3, 3, 0, 0, 0.3, 0};
  std::int32_t mode = 0;
  double F[3], step[3], followed[3] = {}, predicted = 0.0;
  optstep(st, r, mode, m, g, F, step, followed, predicted);
  EXPECT_NEAR(std::sqrt(step[0] * step[0] + step[1] * step[1] + step[2] * step[2]), 0.3, 1e-15);
}

TEST(Gdiis, QuadraticWithItsExactHessianLandsOnTheMinimum) {
  const int n = 6;
  const Matrix A = spd(n, 1.0);
  const double xmin[n] = {0.1, 0.2, -0.1, 0.05, 0.3, -0.2};
  auto gradientAt = [&](const std::vector<double>& x) {
    std::vector<double> d(n);
    for (int i = 0; i < n; ++i) d[i] = x[i] - xmin[i];
    return times(n, A, d.data());
  };
  HessianModes m;
  m.V = A;
  m.b.assign(n, 0.0);
  ssqeig_ab(n, m.V.data(), m.b.data());
  m.nm = n;
  GdiisStore store;
  store.m = 3;
  const double R[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  std::vector<double> x = {0.15, 0.25, -0.05, 0.1, 0.25, -0.15}, step(n, 0.0);
  EXPECT_FALSE(gdiis(store, 2, n, 1.0, 0, false, R, m, x.data(), gradientAt(x).data(), step.data()));
  EXPECT_EQ(store.count, 1);
  x = {0.12, 0.21, -0.08, 0.06, 0.28, -0.18};
  ASSERT_TRUE(gdiis(store, 2, n, 1.0, 0, false, R, m, x.data(), gradientAt(x).data(), step.data()));
  EXPECT_EQ(store.count, 2);
  for (int i = 0; i < n; ++i) EXPECT_NEAR(x[i] + step[i], xmin[i], 1e-10) << i;
}

TEST(Gdiis, SubspaceSizes) {
  struct Case {
    int n;
    bool keyword, ts;
    int m;
  } cases[] = {{6, true, false, 1}, {9, true, false, 2}, {3, true, false, 0}, {9, true, true, 0}, {9, false, false, 0}};
  for (const Case& c : cases) EXPECT_EQ(gdiisSubspace(c.n, c.keyword, c.ts), c.m) << c.n;
}

TEST(LineSearch, CollinearPointsGiveNoVertexAndTheSearchStaysFinite) {
  double c = 2.0;
  EXPECT_FALSE(parab3(3.0, 2.0, 1.0, 0.0, 1.0, c));  // on one line
  EXPECT_EQ(c, 2.0);
  EXPECT_FALSE(parab3(1.0, 1.0, 1.0, 0.0, 1.0, c));
  double v = 1.0;
  ASSERT_TRUE(parab3(1.0, 0.0, 1.0, -1.0, 0.0, v));  // y = x^2 through (-1,1), (0,0), (1,1)
  EXPECT_NEAR(v, 0.0, 1e-15);

  // A rise whose interpolated point is no better: the retry keeps lengths finite.
  LineSearchState ls;
  const int n = 2;
  double s[n] = {0.3, 0.0};
  const double gOld[n] = {-0.1, 0.0}, Xold[n] = {0.0, 0.0};
  double trial[n], scale = 0.0;
  std::int32_t state = 0;
  linesearch(ls, n, -0.99, -1.0, s, gOld, Xold, trial, state, scale);
  ASSERT_GT(state, 0);
  for (int k = 0; k < 4 && state > 0; ++k) {
    linesearch(ls, n, -0.99, -1.0, s, gOld, Xold, trial, state, scale);
    EXPECT_TRUE(std::isfinite(trial[0]) && std::isfinite(scale));
  }
  EXPECT_EQ(state, 0);
}

TEST(LineSearch, ShortStepIsNeverSearched) {
  LineSearchState ls;
  double s[2] = {0.005, 0.0}, trial[2] = {9.0, 9.0}, scale = 0.0;
  const double g[2] = {0.1, 0.0}, X[2] = {0.0, 0.0};
  std::int32_t state = 0;
  linesearch(ls, 2, 1.0, 0.0, s, g, X, trial, state, scale);
  EXPECT_EQ(state, 0);
  EXPECT_EQ(s[0], 0.005);
}

TEST(StepReduction, WrongSignScalesTheStepByAQuarterThenHalvesIt) {
  LineSearchState ls;
  const double X[1] = {1.0}, s[1] = {0.4};
  double trial[1];
  std::int32_t state = 0;
  stepred(ls, 1, 0.01, -0.01, X, s, trial, state);
  EXPECT_EQ(state, 1);
  EXPECT_EQ(ls.d, 0.25);
  EXPECT_EQ(trial[0], 1.1);
  stepred(ls, 1, 0.01, -0.01, X, s, trial, state);
  EXPECT_EQ(ls.d, 0.125);
  std::int32_t quiet = 0;
  stepred(ls, 1, 0.01, -5e-6, X, s, trial, quiet);
  EXPECT_EQ(quiet, 0);
}

TEST(FrozenAtoms, FrozenBlocksTakeTheirFixedDiagonal) {
  const int N = 3, n = 9;
  Matrix H = spd(n, 1.0);
  const Matrix before = H;
  const std::int32_t freeFlags[N] = {1, 0, 1};
  frzhess(N, n, H.data(), freeFlags);
  EXPECT_EQ(H[3 + 3 * n], 1.2000000476837158);
  EXPECT_EQ(H[4 + 4 * n], 1.220000047236681);
  EXPECT_EQ(H[5 + 5 * n], 1.2400000467896461);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const bool frozen = (i >= 3 && i < 6) || (j >= 3 && j < 6);
      if (!frozen) {
        EXPECT_EQ(H[i + j * n], before[i + j * n]);
      } else if (i != j) {
        EXPECT_EQ(H[i + j * n], 0.0);
      }
    }
  double g[n] = {1, 1, 1, 1, 1, 1, 1, 1, 1};
  zeroFrozenAtoms(N, g, freeFlags);
  EXPECT_EQ(g[3] + g[4] + g[5], 0.0);
  EXPECT_EQ(g[0] + g[8], 2.0);
}

TEST(FrozenAtoms, RotationKeepsHessianSymmetricAndVectorLengths) {
  const double c = std::cos(0.4), s = std::sin(0.4);
  const double R[9] = {c, s, 0, -s, c, 0, 0, 0, 1};
  const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  EXPECT_FALSE(rotchk(I, 0));
  EXPECT_TRUE(rotchk(R, 0));
  const int N = 2, n = 6;
  Matrix H = spd(n, 1.0);
  rotateHessian(N, n, R, H.data());
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) EXPECT_EQ(H[i + j * n], H[j + i * n]);
  double a[6] = {1, 2, 3, -1, 0.5, 2}, b[6] = {0, 1, 0, 3, 0, 0};
  rotateVectors(N, R, a, b);
  EXPECT_NEAR(a[0] * a[0] + a[1] * a[1] + a[2] * a[2], 14.0, 1e-13);
  EXPECT_NEAR(b[3] * b[3] + b[4] * b[4] + b[5] * b[5], 9.0, 1e-13);
}

TEST(StartHessian, DiagonalGuessIsOnePlusAHundredthOfZInSinglePrecision) {
  const std::int32_t Z[3] = {8, 1, 1};
  Matrix H(81);
  diagonalHessian(3, 9, Z, H.data());
  EXPECT_EQ(H[0], 1.0799999982118607);
  EXPECT_EQ(H[3 + 3 * 9], 1.0099999997764826);
  EXPECT_EQ(H[1], 0.0);
  const std::int32_t C[1] = {6};
  Matrix c(9);
  diagonalHessian(1, 3, C, c.data());
  EXPECT_EQ(c[0], 1.0599999986588955);
}

// The model start Hessian on molecules with and without torsions and a linear one (bohr). Every
// internal motion has curvature, rigid motions none; H2 holds the stretch constant and its damping.
TEST(StartHessian, ModelHasCurvatureInEveryInternalMotionAndNoneInRigidOnes) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> Z;
    std::vector<double> xyz;
    int rigid;  // translations and rotations
  } cases[] = {
      {"water", {8, 1, 1}, {0.0, 0.0, 0.22, 0.0, 1.43, -0.89, 0.0, -1.43, -0.89}, 6},
      {"hydrogen peroxide", {8, 8, 1, 1}, {0.0, 1.37, -0.12, 0.0, -1.37, -0.12, 1.6, 1.6, 0.95, -1.1, -1.7, 1.3}, 6},
      {"hydrogen cyanide, bent by 2 degrees", {1, 6, 7},
       {0.0, 0.0, -2.01, 0.0, 0.0, 0.0, 2.18 * std::sin(0.035), 0.0, 2.18 * std::cos(0.035)}, 6},
      {"hydrogen cyanide, linear", {1, 6, 7}, {0.0, 0.0, -2.01, 0.0, 0.0, 0.0, 0.0, 0.0, 2.18}, 5},
      {"hydrogen", {1, 1}, {0.0, 0.0, 0.0, 0.0, 0.0, 1.4}, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int N = static_cast<int>(c.Z.size()), n = 3 * N;
    Matrix H(static_cast<std::size_t>(n * n));
    modelHessian(N, c.Z.data(), c.xyz.data(), H.data());
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) EXPECT_NEAR(H[i + j * n], H[j + i * n], 1e-14);
    // Translations and rotations (about the origin) are null vectors.
    for (int m = 0; m < 6; ++m) {
      std::vector<double> v(static_cast<std::size_t>(n), 0.0);
      for (int a = 0; a < N; ++a) {
        const double* r = &c.xyz[3 * a];
        if (m < 3) {
          v[3 * a + m] = 1.0;
        } else {
          const int p = (m - 3 + 1) % 3, q = (m - 3 + 2) % 3;  // rotation about axis m - 3
          v[3 * a + p] = -r[q];
          v[3 * a + q] = r[p];
        }
      }
      const Matrix Hv = times(n, H, v.data());
      for (int i = 0; i < n; ++i) EXPECT_NEAR(Hv[i], 0.0, 1e-10) << "rigid motion " << m;
    }
    const std::vector<double> w = eigenvalues(n, H);
    EXPECT_EQ(zeroCount(w, 1e-9), c.rigid);
    for (double x : w) EXPECT_GT(x, -1e-10);
    EXPECT_EQ(static_cast<int>(std::count_if(w.begin(), w.end(), [](double x) { return x > 1e-4; })), n - c.rigid);
  }
  // H2: 0.45 exp(1.35^2 - 1.4^2) along the bond.
  Matrix H(36);
  const std::int32_t Z[2] = {1, 1};
  const double xyz[6] = {0.0, 0.0, 0.0, 0.0, 0.0, 1.4};
  modelHessian(2, Z, xyz, H.data());
  EXPECT_NEAR(H[2 + 2 * 6], 0.45 * std::exp(1.35 * 1.35 - 1.4 * 1.4), 1e-14);
  EXPECT_NEAR(H[2 + 5 * 6], -0.45 * std::exp(1.35 * 1.35 - 1.4 * 1.4), 1e-14);
}

// Redundant internal coordinates: which molecules they serve, and their derivatives (B) against
// differences of their values, torsions included (bohr).
TEST(InternalCoordinates, ServeOneBentFragmentAndTheirDerivativesAreThoseOfTheirValues) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> Z;
    std::vector<double> xyz;
    bool serves;
    int count;  // bonds, bends and torsions
  } cases[] = {
      {"hydrogen peroxide", {8, 8, 1, 1}, {0.0, 1.37, -0.12, 0.0, -1.37, -0.12, 1.6, 1.6, 0.95, -1.1, -1.7, 1.3}, true, 6},
      {"methanol",
       {6, 8, 1, 1, 1, 1},
       {0.0, 0.0, 0.0, 2.68, 0.0, 0.0, 3.3, 1.7, 0.3, -0.7, 1.9, 0.2, -0.7, -1.1, 1.6, -0.6, -0.9, -1.7},
       true, 5 + 7 + 3},
      {"two waters apart", {8, 1, 1, 8, 1, 1},
       {0.0, 0.0, 0.22, 0.0, 1.43, -0.89, 0.0, -1.43, -0.89, 9.0, 0.0, 0.22, 9.0, 1.43, -0.89, 9.0, -1.43, -0.89},
       false, 0},
      {"hydrogen cyanide", {1, 6, 7}, {0.0, 0.0, -2.01, 0.0, 0.0, 0.0, 0.0, 0.0, 2.18}, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int N = static_cast<int>(c.Z.size()), n = 3 * N;
    InternalStepper internal;
    ASSERT_EQ(internal.build(N, c.Z.data(), c.xyz.data()), c.serves);
    if (!c.serves) continue;
    const int m = internal.count();
    EXPECT_EQ(m, c.count);
    std::vector<double> B(static_cast<std::size_t>(m * n)), qp(m), qm(m), x = c.xyz;
    internal.wilsonB(c.xyz.data(), B.data());
    for (int k = 0; k < n; ++k) {
      x[k] = c.xyz[k] + 1e-5;
      internal.values(x.data(), qp.data());
      x[k] = c.xyz[k] - 1e-5;
      internal.values(x.data(), qm.data());
      x[k] = c.xyz[k];
      for (int a = 0; a < m; ++a) EXPECT_NEAR(B[a * n + k], (qp[a] - qm[a]) / 2e-5, 1e-7) << "coordinate " << a << ", x" << k;
    }
  }
}

// A given Cartesian Hessian away from its surface's minimum: on a surface harmonic in the
// coordinates (E = sum k (q - q0)^2 / 2, water and hydrogen peroxide, whose bonds, bends and
// torsion are independent), strained well away from q0, the Hessian taken into the coordinates with
// the surface's gradient is diag(k); without the gradient the bonds' tension shows in the bends.
TEST(InternalCoordinates, GivenHessianWithItsGradientIsTheSurfacesCurvatureInThem) {
  struct Case {
    const char* name;
    std::vector<std::int32_t> Z;
    std::vector<double> xyz;
  } cases[] = {
      {"water", {8, 1, 1}, {0.0, 0.0, 0.22, 0.0, 1.43, -0.89, 0.0, -1.43, -0.89}},
      {"hydrogen peroxide", {8, 8, 1, 1}, {0.0, 1.37, -0.12, 0.0, -1.37, -0.12, 1.6, 1.6, 0.95, -1.1, -1.7, 1.3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int N = static_cast<int>(c.Z.size()), n = 3 * N;
    InternalStepper probe;
    ASSERT_TRUE(probe.build(N, c.Z.data(), c.xyz.data()));
    const int m = probe.count();
    ASSERT_EQ(m, n - 6);
    std::vector<double> q0(m), k(m);
    probe.values(c.xyz.data(), q0.data());
    // Bonds first, then bends, then torsions: their constants and how far the start is from q0.
    for (int a = 0; a < m; ++a) {
      const bool bond = a < N - 1, bend = !bond && a < N - 1 + (N == 3 ? 1 : 2);
      k[a] = bond ? 0.4 : bend ? 0.15 : 0.02;
      q0[a] -= bond ? 0.3 : bend ? 0.2 : 0.3;
    }
    auto gradient = [&](const double* x, double* g) {
      std::vector<double> q(m), B(static_cast<std::size_t>(m * n));
      probe.values(x, q.data());
      probe.wilsonB(x, B.data());
      for (int i = 0; i < n; ++i) {
        g[i] = 0.0;
        for (int a = 0; a < m; ++a) g[i] += B[a * n + i] * k[a] * (q[a] - q0[a]);
      }
    };
    std::vector<double> g(n), H(static_cast<std::size_t>(n * n)), gp(n), gm(n), x = c.xyz;
    gradient(c.xyz.data(), g.data());
    for (int j = 0; j < n; ++j) {
      x[j] = c.xyz[j] + 1e-5;
      gradient(x.data(), gp.data());
      x[j] = c.xyz[j] - 1e-5;
      gradient(x.data(), gm.data());
      x[j] = c.xyz[j];
      for (int i = 0; i < n; ++i) H[i + j * n] = (gp[i] - gm[i]) / 2e-5;
    }
    auto largestError = [&](const InternalStepper& s) {
      double e = 0.0;
      for (int j = 0; j < m; ++j)
        for (int i = 0; i < m; ++i) e = std::max(e, std::fabs(s.hessian()[i + j * m] - (i == j ? k[i] : 0.0)));
      return e;
    };
    InternalStepper withGradient, without;
    ASSERT_TRUE(withGradient.build(N, c.Z.data(), c.xyz.data(), H.data(), g.data()));
    ASSERT_TRUE(without.build(N, c.Z.data(), c.xyz.data(), H.data()));
    EXPECT_LT(largestError(withGradient), 1e-6);
    EXPECT_GT(largestError(without), 2e-2);
    // And back: the coordinates' Hessian with the gradient's curvature term is the surface's own
    // Cartesian Hessian (the Lagrange optimiser steps in Cartesians on it).
    std::vector<double> back(H.size(), 0.0);
    ASSERT_TRUE(withGradient.cartesianHessian(c.xyz.data(), g.data(), back.data()));
    double largest = 0.0;
    for (std::size_t i = 0; i < H.size(); ++i) largest = std::max(largest, std::fabs(back[i] - H[i]));
    EXPECT_LT(largest, 1e-5);
  }
}

// Two hydrogens 1.4 bohr apart (a bonded pair). A row says which tests hold: the gradient and the
// energy change, the energy flat (kGradient, 5e-7 hartree) or still falling (kFalling, 4e-6, as along
// a soft torsion); the bonded-pair measure and the energy change with the gradient above TOLG
// (kSteps); or the energy change alone (kOne).
TEST(ConvergenceTest, SufficientRuleEndsAfterThreeCyclesWithTwoOfThreeCriteriaOneTheGradient) {
  enum Row { kGradient, kFalling, kSteps, kOne };
  struct Case {
    const char* name;
    bool sufficient;
    std::int32_t nneg;
    std::vector<Row> rows;
    std::vector<bool> converged;
    std::int32_t T = 0;
  } cases[] = {
      {"three in a row", true, 0, {kGradient, kGradient, kGradient}, {false, false, true}},
      {"a cycle with one criterion starts the count again", true, 0, {kGradient, kGradient, kOne, kGradient, kGradient, kGradient},
       {false, false, false, false, false, true}},
      {"NOSUFF", false, 0, {kGradient, kGradient, kGradient, kGradient}, {false, false, false, false}},
      {"negative eigenvalue in a minimum search", true, 1, {kGradient, kGradient, kGradient, kGradient}, {false, false, false, false}},
      // Short steps and small energy changes while the gradient is above TOLG: far from a minimum
      // under a stiff Hessian, or a saddle search without negative curvature. They never end a run.
      {"minimum search above TOLG", true, 0, {kSteps, kSteps, kSteps, kSteps, kSteps}, {false, false, false, false, false}},
      {"saddle search above TOLG", true, 1, {kSteps, kSteps, kSteps, kSteps, kSteps}, {false, false, false, false, false}, 1},
      {"saddle search with its gradient met", true, 1, {kGradient, kGradient, kGradient}, {false, false, true}, 1},
      // The step test is waived only once the energy has stopped falling: a run that still lowers
      // it by more than the SCF's noise goes on to the first flat cycle.
      {"energy still falling", true, 0, {kFalling, kFalling, kFalling, kFalling, kGradient},
       {false, false, false, false, true}},
      {"falling only at first", true, 0, {kFalling, kFalling, kGradient}, {false, false, true}},
  };
  const std::int32_t Z[2] = {1, 1};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::int32_t counter = 0;
    double X[6] = {0, 0, 0, 1.4, 0, 0};
    for (std::size_t r = 0; r < c.rows.size(); ++r) {
      const bool met = c.rows[r] == kGradient || c.rows[r] == kFalling;
      const double gradient = met ? 2e-4 : 1e-3;  // hartree/bohr on each atom, TOLG 3e-4
      ConvergenceTest t;
      t.natoms = 2;
      t.atomicNumbers = Z;
      t.n = 6;
      t.nneg = c.nneg;
      t.T = c.T;
      t.sufficient = c.sufficient;
      // Both atoms move by 0.005 bohr: D = 1e-4 bohr^2 passes TOLBOND although the step is 2.6e-3 Angstrom.
      const double g[6] = {gradient, 0, 0, -gradient, 0, 0}, s[6] = {0.005, 0, 0, 0.005, 0, 0};
      t.dE = c.rows[r] == kGradient ? -5e-7 : c.rows[r] == kFalling ? -4e-6 : -1e-4;
      if (c.rows[r] != kSteps) t.tolbond = 5e-5;  // the pair measure fails this cycle
      t.rmsGradient = gradient / std::sqrt(3.0);
      const double before = X[0];
      std::vector<std::string> lines;
      ConvergenceResult res;
      lines = qvtest::unit6Lines([&] {
        res = newgeom(t, counter, X, g, s);
        convergenceReport(res);
      });
      EXPECT_EQ(res.converged, c.converged[r]) << "cycle " << r + 1;
      // The end says which tests held and how large the gradient is.
      const bool said = std::find(lines.begin(), lines.end(),
                                  "  Convergence tests: gradient met, coordinate changes not met, energy change met"
                                  " (sufficient convergence: two of the three for three cycles)") != lines.end();
      EXPECT_EQ(said, res.converged);
      char largest[96];
      std::snprintf(largest, sizeof largest, "  Largest gradient component %10.7f hartree/bohr (TOLG  0.0003000)",
                    gradient);
      EXPECT_EQ(std::find(lines.begin(), lines.end(), std::string(largest)) != lines.end(), res.converged);
      EXPECT_NEAR(res.D, 1e-4, 1e-15);
      EXPECT_EQ(X[0], res.converged ? before : before + 0.005);
    }
  }
}

}  // namespace
