#include "objectives.h"
#include "qv/minimiser/sparse_solver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace qv;
using qv::minimiser::minimumDegreeOrder;
using qv::minimiser::orderSparseMatrix;
using qv::minimiser::sparseFactorSolve;
using qv::minimiser::detail::FactorForm;

namespace {

// A symmetric matrix kept dense for checking and stored as its upper triangle by rows.
struct Sparse {
  int N = 0;
  std::vector<double> dense;
  std::vector<std::int32_t> ia, ja;
  std::vector<double> a;
  void store() {
    ia.assign(N + 1, 0);
    ja.clear();
    a.clear();
    for (int r = 0; r < N; ++r) {
      ia[r] = static_cast<std::int32_t>(ja.size()) + 1;
      for (int c = r; c < N; ++c)
        if (c == r || dense[r * N + c] != 0) {
          ja.push_back(c + 1);
          a.push_back(dense[r * N + c]);
        }
    }
    ia[N] = static_cast<std::int32_t>(ja.size()) + 1;
  }
};

Sparse randomSymmetric(int N, double density, bool definite, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> val(-1, 1), pick(0, 1);
  Sparse s;
  s.N = N;
  s.dense.assign(N * N, 0.0);
  for (int r = 0; r < N; ++r)
    for (int c = r + 1; c < N; ++c)
      if (pick(rng) < density) s.dense[r * N + c] = s.dense[c * N + r] = val(rng);
  for (int r = 0; r < N; ++r) {
    double sum = 0;
    for (int c = 0; c < N; ++c)
      if (c != r) sum += std::fabs(s.dense[r * N + c]);
    s.dense[r * N + r] = definite ? sum + 0.5 + pick(rng) : 2 * val(rng);
  }
  s.store();
  return s;
}

struct Factor {
  std::vector<std::int32_t> p, ip, isp;
  std::vector<double> rsp;
  std::int32_t nsp = 0, flag = 0, esp = 0;
};

// Orders, reorders and factorises (in the form given, or the one the solver chooses); returns
// the numeric flag.
Factor factorise(Sparse& s, std::int32_t nsp, FactorForm form = FactorForm::Chosen) {
  Factor f;
  f.nsp = nsp;
  f.p.resize(s.N);
  f.ip.resize(s.N);
  f.isp.assign(nsp, 0);
  f.rsp.assign(nsp, 0.0);
  for (int i = 0; i < s.N; ++i) f.p[i] = f.ip[i] = i + 1;
  orderSparseMatrix(s.N, s.ia.data(), s.ja.data(), s.a.data(), f.p.data(), f.ip.data(), nsp, f.isp.data(), 4,
                    &f.flag);
  if (f.flag != 0) return f;
  const qv::minimiser::SparseMatrix m{s.N, f.p.data(), f.ip.data(), s.ia.data(), s.ja.data(), s.a.data()};
  const qv::minimiser::SparseArea area{nsp, f.isp.data(), f.rsp.data(), &f.esp};
  if (form == FactorForm::Chosen) {
    sparseFactorSolve(m, nullptr, nullptr, area, 5, &f.flag);
    return f;
  }
  qv::minimiser::detail::symbolicFactor(m, area, form, &f.flag);
  if (f.flag == 0) sparseFactorSolve(m, nullptr, nullptr, area, 6, &f.flag);
  return f;
}

std::vector<double> solve(const Sparse& s, Factor& f, const std::vector<double>& b) {
  std::vector<double> z(s.N);
  std::int32_t flag = 0;
  sparseFactorSolve({s.N, f.p.data(), f.ip.data(), s.ia.data(), s.ja.data(), s.a.data()}, b.data(), z.data(),
                    {f.nsp, f.isp.data(), f.rsp.data(), &f.esp}, 3, &flag);
  EXPECT_LE(flag, 0);
  return z;
}

bool denseCholeskyOk(std::vector<double> m, int n) {
  for (int j = 0; j < n; ++j) {
    double d = m[j * n + j];
    for (int k = 0; k < j; ++k) d -= m[j * n + k] * m[j * n + k];
    if (d <= 0) return false;
    d = std::sqrt(d);
    m[j * n + j] = d;
    for (int i = j + 1; i < n; ++i) {
      double v = m[i * n + j];
      for (int k = 0; k < j; ++k) v -= m[i * n + k] * m[j * n + k];
      m[i * n + j] = v / d;
    }
  }
  return true;
}

}  // namespace

TEST(SparseSolver, PositiveDefiniteMatricesFactorExactly) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    for (int N : {1, 7, 40}) {
      Sparse s = randomSymmetric(N, 0.15, true, seed);
      Sparse original = s;
      Factor f = factorise(s, 20 * N * N + 100);
      ASSERT_EQ(f.flag, 0) << "seed " << seed << " N " << N;
      std::mt19937 rng(seed + 100);
      std::uniform_real_distribution<double> val(-1, 1);
      std::vector<double> b(N);
      for (double& v : b) v = val(rng);
      const std::vector<double> z = solve(s, f, b);
      double worst = 0;
      for (int r = 0; r < N; ++r) {
        double mz = 0;
        for (int c = 0; c < N; ++c) mz += original.dense[r * N + c] * z[c];
        worst = std::max(worst, std::fabs(mz - b[r]));
      }
      EXPECT_LE(worst, 1e-10) << "seed " << seed << " N " << N;
    }
  }
}

TEST(SparseSolver, IndefiniteMatricesGetAPositiveDefiniteModifiedFactor) {
  for (unsigned seed : {5u, 6u, 7u}) {
    const int N = 25;
    Sparse s = randomSymmetric(N, 0.2, false, seed);
    Factor f = factorise(s, 20 * N * N);
    ASSERT_LT(f.flag, 0);
    EXPECT_GE(-f.flag, 1);
    EXPECT_LE(-f.flag, N);
    // The inverse of U'DU, column by column, must be symmetric positive definite.
    std::vector<double> inv(N * N);
    for (int j = 0; j < N; ++j) {
      std::vector<double> e(N, 0.0);
      e[j] = 1;
      const std::vector<double> z = solve(s, f, e);
      for (int i = 0; i < N; ++i) inv[i * N + j] = z[i];
    }
    for (int i = 0; i < N; ++i)
      for (int j = 0; j < i; ++j) EXPECT_NEAR(inv[i * N + j], inv[j * N + i], 1e-8 * (1 + std::fabs(inv[i * N + j])));
    EXPECT_TRUE(denseCholeskyOk(inv, N)) << "seed " << seed;
  }
}

// Hessian-like: 3x3 blocks on the diagonal and for each pair of "atoms" closer than a cut-off, so
// the factor has dense trailing rows beside gapped ones.
Sparse blockSymmetric(int atoms, double cutoff, bool definite, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> val(-1, 1), pos(0, 10);
  std::vector<double> xyz(3 * atoms);
  for (double& v : xyz) v = pos(rng);
  Sparse s;
  s.N = 3 * atoms;
  const int N = s.N;
  s.dense.assign(N * N, 0.0);
  for (int i = 0; i < atoms; ++i)
    for (int j = i; j < atoms; ++j) {
      const double dx = xyz[3 * i] - xyz[3 * j], dy = xyz[3 * i + 1] - xyz[3 * j + 1],
                   dz = xyz[3 * i + 2] - xyz[3 * j + 2];
      if (i != j && dx * dx + dy * dy + dz * dz > cutoff * cutoff) continue;
      for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b) {
          const int r = 3 * i + a, c = 3 * j + b;
          if (r < c) s.dense[r * N + c] = s.dense[c * N + r] = val(rng);
        }
    }
  for (int r = 0; r < N; ++r) {
    double sum = 0;
    for (int c = 0; c < N; ++c)
      if (c != r) sum += std::fabs(s.dense[r * N + c]);
    s.dense[r * N + r] = definite ? sum + 0.1 : 0.3 * sum * val(rng);
  }
  s.store();
  return s;
}

struct NamedMatrix {
  const char* what;
  Sparse s;
};

std::vector<NamedMatrix> layoutCases() {
  return {
      {"dense", randomSymmetric(70, 1.0, true, 11)},
      {"dense indefinite", randomSymmetric(61, 1.0, false, 12)},
      {"half full", randomSymmetric(80, 0.5, true, 13)},
      {"sparse", randomSymmetric(90, 0.04, true, 14)},
      {"sparse indefinite", randomSymmetric(50, 0.1, false, 15)},
      {"blocks, near pairs", blockSymmetric(40, 4.0, true, 16)},
      {"blocks, most pairs", blockSymmetric(45, 9.0, false, 17)},
      {"blocks, all pairs", blockSymmetric(30, 100.0, true, 18)},
  };
}

TEST(SparseSolver, TheFactorIsTheSameBitForBitWhateverTheRowGroup) {
  for (const NamedMatrix& c : layoutCases()) {
    Sparse s = c.s;
    const int N = s.N;
    const std::int32_t nsp = 8 * N * N + 100;
    Factor f = factorise(s, nsp, FactorForm::Sparse);
    ASSERT_LE(f.flag, 0) << c.what;
    ASSERT_FALSE(qv::minimiser::detail::denseFactorChosen(N, f.isp.data())) << c.what;
    const std::vector<double> production = f.rsp;
    const std::int32_t productionFlag = f.flag;
    for (std::int32_t group : {1, 2, 3, 5, 8}) {
      std::vector<std::int32_t> isp = f.isp;
      std::vector<double> rsp(nsp, 0.0);
      std::int32_t flag = 0;
      qv::minimiser::detail::numericFactor(N, f.p.data(), f.ip.data(), s.ia.data(), s.ja.data(), s.a.data(),
                                           nsp, isp.data(), rsp.data(), &flag, group);
      EXPECT_EQ(flag, productionFlag) << c.what << ", group " << group;
      EXPECT_EQ(std::memcmp(rsp.data(), production.data(), sizeof(double) * rsp.size()), 0)
          << c.what << ", group " << group;
    }
  }
}

TEST(SparseSolver, IsolatedZeroPivotBecomesTheSmallestPivot) {
  Sparse s;
  s.N = 2;
  s.dense = {0, 0, 0, 0};
  s.store();
  Factor f = factorise(s, 200);
  EXPECT_LT(f.flag, 0);
  const std::vector<double> z = solve(s, f, {1, 2});
  EXPECT_NEAR(z[0], 1e6, 1e-3);
  EXPECT_NEAR(z[1], 2e6, 1e-3);
}

TEST(SparseSolver, ErrorWords) {
  // Tridiagonal of order 5: no fill under any minimum-degree order, 4 entries in U.
  Sparse tri;
  tri.N = 5;
  tri.dense.assign(25, 0.0);
  for (int i = 0; i < 5; ++i) {
    tri.dense[i * 5 + i] = 4;
    if (i + 1 < 5) tri.dense[i * 5 + i + 1] = tri.dense[(i + 1) * 5 + i] = -1;
  }
  tri.store();
  const int N = 5;
  struct Case {
    const char* what;
    std::int32_t nsp;
    std::int32_t expected;
  };
  // Symbolic work: header 3 + row starts 6 + 4 entries + 3N scratch = 28; the numeric
  // factorisation needs 23 more words (the entries' run ends 4, the supernodes N, N pivots, 4
  // values, N of work), so (12N + 1 + 23 / N).
  const Case cases[] = {
      {"index structure", 3 + 6 + 15, 6 * N + 1}, {"values", 28, 12 * N + 1 + 23 / N}, {"enough", 51, 0}};
  for (const Case& c : cases) {
    Sparse s = tri;
    Factor f;
    f.p.resize(N);
    f.ip.resize(N);
    for (int i = 0; i < N; ++i) f.p[i] = f.ip[i] = i + 1;
    std::vector<std::int32_t> isp(200);
    std::vector<double> rsp(200);
    std::int32_t flag = -99, esp = 0;
    orderSparseMatrix(N, s.ia.data(), s.ja.data(), s.a.data(), f.p.data(), f.ip.data(), 200, isp.data(), 4,
                      &flag);
    ASSERT_EQ(flag, 0);
    sparseFactorSolve({N, f.p.data(), f.ip.data(), s.ia.data(), s.ja.data(), s.a.data()}, nullptr, nullptr,
                      {c.nsp, isp.data(), rsp.data(), &esp}, 4, &flag);
    EXPECT_EQ(flag, c.expected) << c.what;
  }
  // Duplicate entry: row 2 lists column 3 twice.
  {
    std::vector<std::int32_t> ia = {1, 3, 6, 7, 8}, ja = {1, 2, 2, 3, 3, 3, 4};
    std::vector<double> a = {4, -1, 4, -1, -1, 4, 4};
    std::vector<std::int32_t> p = {1, 2, 3, 4}, ip = {1, 2, 3, 4}, isp(400);
    std::vector<double> rsp(400);
    std::int32_t flag = 0, esp = 0;
    orderSparseMatrix(4, ia.data(), ja.data(), a.data(), p.data(), ip.data(), 400, isp.data(), 4, &flag);
    ASSERT_EQ(flag, 0);
    sparseFactorSolve({4, p.data(), ip.data(), ia.data(), ja.data(), a.data()}, nullptr, nullptr,
                      {400, isp.data(), rsp.data(), &esp}, 4, &flag);
    EXPECT_EQ(flag / 4, 2);
    EXPECT_EQ(flag % 4, std::min(ip[1], ip[2]));  // the row, in the new order, that holds the pair
  }
  {
    Sparse s = tri;
    std::vector<std::int32_t> p(N), ip(N), isp(400);
    std::vector<double> rsp(400);
    std::int32_t flag = 0, esp = 0;
    orderSparseMatrix(N, s.ia.data(), s.ja.data(), s.a.data(), p.data(), ip.data(), 400, isp.data(), 6,
                      &flag);
    EXPECT_EQ(flag, 11 * N + 1);
    orderSparseMatrix(N, s.ia.data(), s.ja.data(), s.a.data(), p.data(), ip.data(), 2 * N, isp.data(), 4,
                      &flag);
    EXPECT_EQ(flag, 10 * N + 1);
    sparseFactorSolve({N, p.data(), ip.data(), s.ia.data(), s.ja.data(), s.a.data()}, nullptr, nullptr,
                      {400, isp.data(), rsp.data(), &esp}, 7, &flag);
    EXPECT_EQ(flag, 11 * N + 1);
  }
}

TEST(SparseSolver, MinimumDegreeEliminatesLeavesBeforeTheHub) {
  // A star: the hub has degree 4, the leaves 1; eliminating the hub first would fill everything.
  Sparse s;
  s.N = 5;
  s.dense.assign(25, 0.0);
  for (int i = 0; i < 5; ++i) s.dense[i * 5 + i] = 5;
  for (int i = 1; i < 5; ++i) s.dense[i] = s.dense[i * 5] = 1;
  s.store();
  std::vector<std::int32_t> p(5), ip(5);
  std::int32_t flag = 0;
  minimumDegreeOrder(5, s.ia.data(), s.ja.data(), p.data(), ip.data(), &flag);
  EXPECT_EQ(flag, 0);
  EXPECT_NE(p[0], 1);
  EXPECT_GE(ip[0], 4);  // the hub goes last or next to last
}

namespace {

// A Hessian of the minimiser's pattern from tests/fixtures.
Sparse moleculeHessian(const std::string& name) {
  Sparse s;
  s.dense = mintest::fixtureHessian(name, &s.N);
  EXPECT_GT(s.N, 0) << name;
  s.store();
  return s;
}

// The modified factorisation written out densely on the matrix in its new order (row k of U'DU
// from row k of the matrix less the earlier rows; pivot max(|c_kk|, theta^2 / beta^2, delta)),
// and its solve.
struct DenseReference {
  int N = 0, flag = 0;
  std::vector<std::int32_t> p;
  std::vector<double> U, d;
};

DenseReference referenceFactor(const Sparse& s, const std::vector<std::int32_t>& p) {
  const int N = s.N;
  DenseReference f;
  f.N = N;
  f.p = p;
  double gamma = 0, xi = 0;
  for (int r = 0; r < N; ++r)
    for (int c = 0; c < N; ++c)
      (r == c ? gamma : xi) = std::max(r == c ? gamma : xi, std::fabs(s.dense[r * N + c]));
  const double beta2 = std::max({gamma, xi / N, 1e-6}), delta = std::max(1e-6 * std::max(gamma, xi), 1e-6);
  f.U.assign(static_cast<std::size_t>(N) * N, 0.0);
  f.d.assign(N, 0.0);
  double largest = 0;
  for (int k = 0; k < N; ++k) {
    std::vector<double> c(N, 0.0);
    for (int j = k; j < N; ++j) {
      double v = s.dense[(p[k] - 1) * N + (p[j] - 1)];
      for (int i = 0; i < k; ++i) v -= f.U[i * N + k] * f.d[i] * f.U[i * N + j];
      c[j] = v;
    }
    double theta = 0;
    for (int j = k + 1; j < N; ++j) theta = std::max(theta, std::fabs(c[j]));
    f.d[k] = std::max({std::fabs(c[k]), theta * theta / beta2, delta});
    if (f.d[k] - c[k] > largest) {
      largest = f.d[k] - c[k];
      f.flag = -p[k];
    }
    f.U[k * N + k] = 1;
    for (int j = k + 1; j < N; ++j) f.U[k * N + j] = c[j] / f.d[k];
  }
  return f;
}

std::vector<double> referenceSolve(const DenseReference& f, const std::vector<double>& b) {
  const int N = f.N;
  std::vector<double> y(N), z(N);
  for (int k = 0; k < N; ++k) y[k] = b[f.p[k] - 1];
  for (int k = 0; k < N; ++k)
    for (int j = k + 1; j < N; ++j) y[j] -= f.U[k * N + j] * y[k];
  for (int k = 0; k < N; ++k) y[k] /= f.d[k];
  for (int k = N - 1; k >= 0; --k)
    for (int j = k + 1; j < N; ++j) y[k] -= f.U[k * N + j] * y[j];
  for (int k = 0; k < N; ++k) z[f.p[k] - 1] = y[k];
  return z;
}

// (U'DU) applied to v in the original order, and the largest row sum of |U'DU|.
std::vector<double> referenceProduct(const DenseReference& f, const std::vector<double>& v) {
  const int N = f.N;
  std::vector<double> y(N, 0.0), w(N, 0.0), out(N);
  for (int k = 0; k < N; ++k)
    for (int j = k; j < N; ++j) y[k] += f.U[k * N + j] * v[f.p[j] - 1];
  for (int k = 0; k < N; ++k) y[k] *= f.d[k];
  for (int k = 0; k < N; ++k)
    for (int j = k; j < N; ++j) w[j] += f.U[k * N + j] * y[k];
  for (int k = 0; k < N; ++k) out[f.p[k] - 1] = w[k];
  return out;
}

double referenceNorm(const DenseReference& f) {
  const int N = f.N;
  double worst = 0;
  for (int r = 0; r < N; ++r) {
    double sum = 0;
    for (int c = 0; c < N; ++c) {
      double m = 0;
      for (int k = 0; k <= std::min(r, c); ++k) m += f.U[k * N + r] * f.d[k] * f.U[k * N + c];
      sum += std::fabs(m);
    }
    worst = std::max(worst, sum);
  }
  return worst;
}

double largestMagnitude(const std::vector<double>& v) {
  double m = 0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

}  // namespace

// MMFF94 Hessians of drug molecules, nearly full after the ordering: indefinite at the start
// geometries, singular along the rigid motions near the minimum, so the pivot rule raises pivots
// in both. Each form of the factor gives the preconditioner of a plain dense modified
// factorisation up to rounding: the same row of largest raise, and solves that the dense
// reference's U'DU takes back to the right-hand side.
TEST(SparseSolver, BothFormsMatchADenseModifiedFactorisationOnMoleculeHessians) {
  // Near the minimum the rows of the rigid motions get the pivot delta, and their rounding is
  // magnified in the solution; at the starts the solutions themselves agree.
  const struct {
    const char* name;
    bool solutionsAgree;
  } cases[] = {{"paracetamol_start", true}, {"paracetamol_end", false}, {"diclofenac_start", true}};
  for (const auto& [name, solutionsAgree] : cases) {
    const Sparse original = moleculeHessian(name);
    const int N = original.N;
    ASSERT_GT(N, 0) << name;
    for (FactorForm form : {FactorForm::Chosen, FactorForm::Sparse, FactorForm::Dense}) {
      Sparse s = original;
      Factor f = factorise(s, 8 * N * N + 100, form);
      ASSERT_LE(f.flag, 0) << name;
      // Filled to more than half: the solver takes the dense form itself.
      EXPECT_EQ(qv::minimiser::detail::denseFactorChosen(N, f.isp.data()), form != FactorForm::Sparse)
          << name;
      const DenseReference ref = referenceFactor(original, f.p);
      EXPECT_LT(ref.flag, 0) << name << ": the modification acts";
      EXPECT_EQ(f.flag, ref.flag) << name;
      const double norm = referenceNorm(ref);
      std::mt19937 rng(7);
      std::uniform_real_distribution<double> val(-1, 1);
      for (int trial = 0; trial < 4; ++trial) {
        std::vector<double> b(N);
        for (double& v : b) v = val(rng);
        if (trial == 0) std::fill(b.begin(), b.end(), 0.0), b[N / 2] = 1;
        const std::vector<double> z = solve(s, f, b), back = referenceProduct(ref, z);
        std::vector<double> residual(N);
        for (int i = 0; i < N; ++i) residual[i] = back[i] - b[i];
        EXPECT_LE(largestMagnitude(residual), 1e-12 * (norm * largestMagnitude(z) + largestMagnitude(b)))
            << name << ", form " << static_cast<int>(form) << ", rhs " << trial;
        if (solutionsAgree) {
          const std::vector<double> want = referenceSolve(ref, b);
          for (int i = 0; i < N; ++i) residual[i] = z[i] - want[i];
          EXPECT_LE(largestMagnitude(residual), 1e-10 * largestMagnitude(want)) << name << ", rhs " << trial;
        }
      }
    }
  }
}

// The room check of the symbolic step counts the dense form's own words: short by k-1 .. k whole
// multiples of N it says 12N + k, and k N more words are enough.
TEST(SparseSolver, DenseFormReportsTheRoomItLacks) {
  Sparse s = moleculeHessian("paracetamol_start");
  const int N = s.N;
  Factor big = factorise(s, 8 * N * N + 100, FactorForm::Dense);
  ASSERT_LE(big.flag, 0);
  const std::int32_t needed = 8 * N * N + 100 - big.esp;
  for (std::int32_t nsp : {needed - 1, needed - N - 5, needed - 3 * N}) {
    Sparse t = moleculeHessian("paracetamol_start");
    std::vector<std::int32_t> p(N), ip(N), isp(8 * N * N + 100);
    std::vector<double> rsp(8 * N * N + 100);
    for (int i = 0; i < N; ++i) p[i] = ip[i] = i + 1;
    std::int32_t flag = 0, esp = 0;
    orderSparseMatrix(N, t.ia.data(), t.ja.data(), t.a.data(), p.data(), ip.data(), nsp, isp.data(), 4,
                      &flag);
    ASSERT_EQ(flag, 0);
    const qv::minimiser::SparseMatrix m{N, p.data(), ip.data(), t.ia.data(), t.ja.data(), t.a.data()};
    sparseFactorSolve(m, nullptr, nullptr, {nsp, isp.data(), rsp.data(), &esp}, 4, &flag);
    ASSERT_EQ(flag / N, 12) << nsp;
    const std::int32_t k = flag % N;
    EXPECT_EQ(k, 1 + (needed - nsp) / N) << nsp;
    sparseFactorSolve(m, nullptr, nullptr, {nsp + k * N, isp.data(), rsp.data(), &esp}, 5, &flag);
    EXPECT_LE(flag, 0) << nsp;
  }
}

// The dense form goes by blocks of rows, in another order of summation than the sparse form:
// on every matrix, full or sparse, definite or not, of every size modulo the block, its factor
// is the dense reference's to rounding (1e-12 of the largest entry of U and of D), with the same
// row of largest raise as both, and solves the reference takes back to the right-hand side. Near
// a minimum the rows of the rigid motions get the pivot delta, which magnifies rounding in the
// rows after them (the reference itself, summed in the reverse order, moves by 5e-8 there): on
// that Hessian the raise and the solves are compared.
TEST(SparseSolver, TheDenseFormIsTheModifiedFactorToRounding) {
  std::vector<NamedMatrix> cases = layoutCases();
  cases.push_back({"dense indefinite, 63", randomSymmetric(63, 1.0, false, 19)});
  cases.push_back({"dense, 3", randomSymmetric(3, 1.0, true, 20)});
  cases.push_back({"paracetamol, start", moleculeHessian("paracetamol_start")});
  cases.push_back({"paracetamol, near its minimum", moleculeHessian("paracetamol_end")});
  cases.push_back({"diclofenac, start", moleculeHessian("diclofenac_start")});
  for (const NamedMatrix& c : cases) {
    const bool nearMinimum = c.what == std::string("paracetamol, near its minimum");
    Sparse sparse = c.s, dense = c.s;
    const int N = c.s.N;
    ASSERT_GT(N, 0) << c.what;
    Factor fs = factorise(sparse, 8 * N * N + 100, FactorForm::Sparse);
    Factor fd = factorise(dense, 8 * N * N + 100, FactorForm::Dense);
    ASSERT_LE(fs.flag, 0) << c.what;
    ASSERT_TRUE(qv::minimiser::detail::denseFactorChosen(N, fd.isp.data())) << c.what;
    const DenseReference ref = referenceFactor(c.s, fd.p);
    EXPECT_EQ(fd.flag, ref.flag) << c.what;
    EXPECT_EQ(fd.flag, fs.flag) << c.what;
    std::vector<double> U(static_cast<std::size_t>(N) * N), d(N);
    qv::minimiser::detail::denseFactorValues(N, fd.isp.data(), fd.rsp.data(), U.data(), d.data());
    const double uScale = largestMagnitude(ref.U), dScale = largestMagnitude(ref.d);
    double uWorst = 0, dWorst = 0;
    for (std::size_t e = 0; e < U.size(); ++e) uWorst = std::max(uWorst, std::fabs(U[e] - ref.U[e]));
    for (int k = 0; k < N; ++k) dWorst = std::max(dWorst, std::fabs(d[k] - ref.d[k]));
    if (!nearMinimum) {
      EXPECT_LE(uWorst, 1e-12 * uScale) << c.what;
      EXPECT_LE(dWorst, 1e-12 * dScale) << c.what;
    }
    const double norm = referenceNorm(ref);
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> val(-1, 1);
    for (int trial = 0; trial < 3; ++trial) {
      std::vector<double> b(N);
      for (double& v : b) v = val(rng);
      const std::vector<double> z = solve(dense, fd, b), back = referenceProduct(ref, z);
      std::vector<double> residual(N);
      for (int i = 0; i < N; ++i) residual[i] = back[i] - b[i];
      EXPECT_LE(largestMagnitude(residual), 1e-12 * (norm * largestMagnitude(z) + largestMagnitude(b)))
          << c.what << ", rhs " << trial;
    }
  }
}
