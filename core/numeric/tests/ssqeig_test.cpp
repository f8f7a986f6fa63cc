// The eigen-solver against LAPACK dsyev: eigenvalues, eigenvector equations, invariant subspaces
// of degenerate spectra, the documented exact cases, scratch sizing and the sweep-cap fall-back.
#include "qv/numeric/ssqeig.h"

#include <gtest/gtest.h>
#include <lapacke.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <thread>
#include <vector>

namespace {

using Mat = std::vector<double>;  // n x n, column by column

struct Rng {  // small fixed generator so the cases are the same everywhere
  std::uint64_t s;
  double next() {
    s = s * 6364136223846793005ULL + 1442695040888963407ULL;
    return double(s >> 11) / double(1ULL << 53) * 2.0 - 1.0;
  }
};

double& at(Mat& a, int n, int i, int j) { return a[(i - 1) + std::size_t(j - 1) * n]; }
double at(const Mat& a, int n, int i, int j) { return a[(i - 1) + std::size_t(j - 1) * n]; }

Mat randomSymmetric(int n, std::uint64_t seed, double scale = 1.0) {
  Rng r{seed};
  Mat a(std::size_t(n) * n);
  for (int j = 1; j <= n; ++j)
    for (int i = j; i <= n; ++i) at(a, n, i, j) = at(a, n, j, i) = scale * r.next();
  return a;
}

// Random orthogonal matrix from dsyev's eigenvectors of a random symmetric matrix.
Mat randomOrthogonal(int n, std::uint64_t seed) {
  Mat q = randomSymmetric(n, seed);
  std::vector<double> w(n);
  LAPACKE_dsyev(LAPACK_COL_MAJOR, 'V', 'L', n, q.data(), n, w.data());
  return q;
}

Mat withSpectrum(const std::vector<double>& lambda, std::uint64_t seed) {
  const int n = int(lambda.size());
  Mat q = randomOrthogonal(n, seed), a(std::size_t(n) * n, 0.0);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      double s = 0;
      for (int k = 1; k <= n; ++k) s += at(q, n, i, k) * lambda[k - 1] * at(q, n, j, k);
      at(a, n, i, j) = s;
    }
  return a;
}

void referenceEigen(const Mat& a, int n, Mat& v, std::vector<double>& w) {
  v = a;
  w.assign(n, 0.0);
  ASSERT_EQ(LAPACKE_dsyev(LAPACK_COL_MAJOR, 'V', 'L', n, v.data(), n, w.data()), 0);
}

double maxAbs(const Mat& a) {
  double m = 0;
  for (double x : a) m = std::max(m, std::fabs(x));
  return m;
}

// Columns orthonormal and A v_j = w_j v_j, relative to the size of A.
void expectEigenpairs(const Mat& a, int n, const Mat& v, const std::vector<double>& w, double tol) {
  const double scale = std::max(1.0, maxAbs(a));
  for (int j = 1; j <= n; ++j) {
    for (int k = 1; k <= n; ++k) {
      double dot = 0;
      for (int i = 1; i <= n; ++i) dot += at(v, n, i, j) * at(v, n, i, k);
      EXPECT_NEAR(dot, j == k ? 1.0 : 0.0, tol) << "columns " << j << ", " << k;
    }
    for (int i = 1; i <= n; ++i) {
      double av = 0;
      for (int k = 1; k <= n; ++k) av += at(a, n, i, k) * at(v, n, k, j);
      EXPECT_NEAR(av, w[j - 1] * at(v, n, i, j), tol * scale) << "row " << i << " of pair " << j;
    }
  }
  for (int j = 1; j < n; ++j) EXPECT_LE(w[j - 1], w[j]);
}

// Projectors onto clusters of equal eigenvalues agree: degenerate vectors are compared as subspaces.
void expectSameSubspaces(int n, const Mat& v1, const Mat& v2, const std::vector<double>& w,
                         double clusterTol, double tol) {
  int first = 1;
  while (first <= n) {
    int last = first;
    while (last < n && std::fabs(w[last] - w[first - 1]) < clusterTol) ++last;
    for (int i = 1; i <= n; ++i)
      for (int k = 1; k <= n; ++k) {
        double p1 = 0, p2 = 0;
        for (int c = first; c <= last; ++c) {
          p1 += at(v1, n, i, c) * at(v1, n, k, c);
          p2 += at(v2, n, i, c) * at(v2, n, k, c);
        }
        EXPECT_NEAR(p1, p2, tol) << "cluster " << first << ".." << last;
      }
    first = last + 1;
  }
}

TEST(Ssqeig, RandomMatricesAgreeWithDsyev) {
  for (int n : {1, 2, 3, 4, 5, 7, 10, 16, 25, 40}) {
    SCOPED_TRACE(n);
    const Mat a = randomSymmetric(n, 1000 + n);
    Mat v = a, vr;
    std::vector<double> w(n), wr;
    qv::numeric::ssqeig_ab(n, v.data(), w.data());
    referenceEigen(a, n, vr, wr);
    double trace = 0, wsum = 0;
    for (int i = 1; i <= n; ++i) {
      EXPECT_NEAR(w[i - 1], wr[i - 1], 1e-10);
      trace += at(a, n, i, i);
      wsum += w[i - 1];
    }
    EXPECT_NEAR(wsum, trace, 1e-11 * n);
    expectEigenpairs(a, n, v, w, 5e-9);
    expectSameSubspaces(n, v, vr, wr, 1e-9, 1e-8);
  }
}

// The fall-back of a program linked without LAPACK (the conformer search): random and degenerate
// spectra against dsyev, eigenpairs and invariant subspaces as above.
TEST(Ssqeig, JacobiAgreesWithDsyev) {
  std::vector<Mat> cases;
  for (int n : {1, 2, 3, 4, 7, 16, 40}) cases.push_back(randomSymmetric(n, 3000 + n));
  cases.push_back(withSpectrum({1, 1, 2}, 91));
  cases.push_back(withSpectrum({-0.5, -0.5, -0.5, 3, 3, 7}, 92));
  cases.push_back(withSpectrum({2, 2, 2, 2, 2}, 93));
  for (const Mat& a : cases) {
    const int n = static_cast<int>(std::lround(std::sqrt(static_cast<double>(a.size()))));
    SCOPED_TRACE(n);
    Mat v = a, vr;
    std::vector<double> w(n), wr;
    qv::numeric::jacobiEigen(n, v.data(), w.data());
    referenceEigen(a, n, vr, wr);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(w[i], wr[i], 1e-10);
    expectEigenpairs(a, n, v, w, 5e-9);
    expectSameSubspaces(n, v, vr, wr, 1e-6, 1e-8);
  }
}

// Each part on its own thread, started last part first.
void threadPerPart(int parts, const std::function<void(int)>& part) {
  std::vector<std::thread> team;
  for (int p = parts - 1; p >= 0; --p) team.emplace_back(part, p);
  for (std::thread& t : team) t.join();
}

// Parts one after the other, last first.
void backwards(int parts, const std::function<void(int)>& part) {
  for (int p = parts - 1; p >= 0; --p) part(p);
}

// The eigenvector rotations shared out by rows give the one-thread bits, whatever the split,
// the order of the parts or the thread they run on.
TEST(Ssqeig, RowRangesOfTheRotationsKeepTheBits) {
  for (int n : {2, 7, 40, 101}) {
    const Mat a = randomSymmetric(n, 2000 + n);
    Mat v1 = a;
    std::vector<double> w1(n);
    qv::numeric::ssqeig_ab(n, v1.data(), w1.data());
    for (qv::numeric::SsqeigTeam team : {backwards, threadPerPart})
      for (int parts : {1, 2, 3, 8}) {
        SCOPED_TRACE(testing::Message() << "n " << n << " parts " << parts);
        Mat v = a;
        std::vector<double> w(n);
        qv::numeric::ssqeig_ab(n, v.data(), w.data(), parts, team);
        EXPECT_EQ(w, w1);
        EXPECT_EQ(v, v1);
      }
  }
}

TEST(Ssqeig, DegenerateSpectraGiveTheSameInvariantSubspaces) {
  const std::vector<std::vector<double>> spectra = {
      {1, 1, 2},
      {-0.5, -0.5, -0.5, 3, 3, 7},
      {2, 2, 2, 2, 2},  // a multiple of the identity
      {0, 0, 1e-3, 1e-3, 1, 1, 1, 4, 4, 9},
  };
  std::uint64_t seed = 77;
  for (const auto& lambda : spectra) {
    const int n = int(lambda.size());
    SCOPED_TRACE(n);
    const Mat a = withSpectrum(lambda, seed++);
    Mat v = a, vr;
    std::vector<double> w(n), wr;
    qv::numeric::ssqeig_ab(n, v.data(), w.data());
    referenceEigen(a, n, vr, wr);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(w[i], lambda[i], 1e-10);
    expectEigenpairs(a, n, v, w, 5e-9);
    expectSameSubspaces(n, v, vr, wr, 1e-6, 1e-8);
  }
}

TEST(Ssqeig, DiagonalMatrixBecomesTheSortingPermutation) {
  const int n = 5;
  const double diag[n] = {3, -1, 3, 0.5, -1};
  Mat a(n * n, 0.0);
  for (int i = 1; i <= n; ++i) at(a, n, i, i) = diag[i - 1];
  std::vector<double> w(n);
  qv::numeric::ssqeig_ab(n, a.data(), w.data());
  // Ascending, equal entries keep their order: -1 (col 2), -1 (col 5), 0.5 (4), 3 (1), 3 (3).
  const int from[n] = {2, 5, 4, 1, 3};
  for (int j = 1; j <= n; ++j) {
    EXPECT_EQ(w[j - 1], diag[from[j - 1] - 1]);
    for (int i = 1; i <= n; ++i) EXPECT_EQ(at(a, n, i, j), i == from[j - 1] ? 1.0 : 0.0);
  }
}

TEST(Ssqeig, ExactSmallCases) {
  {  // 1 x 1
    Mat a = {4.25};
    std::vector<double> w(1);
    qv::numeric::ssqeig_ab(1, a.data(), w.data());
    EXPECT_EQ(w[0], 4.25);
    EXPECT_EQ(a[0], 1.0);
  }
  {  // an off-diagonal element of 1e-10 counts as zero
    Mat a = {1.0, 1e-10, 1e-10, 2.0};
    std::vector<double> w(2);
    qv::numeric::ssqeig_ab(2, a.data(), w.data());
    EXPECT_EQ(w[0], 1.0);
    EXPECT_EQ(w[1], 2.0);
    EXPECT_EQ(a, (Mat{1, 0, 0, 1}));
  }
  {  // 2 x 2: the first shift is an exact eigenvalue
    Mat a = {2.0, 1.0, 1.0, 2.0};
    std::vector<double> w(2);
    qv::numeric::ssqeig_ab(2, a.data(), w.data());
    EXPECT_NEAR(w[0], 1.0, 1e-15);
    EXPECT_NEAR(w[1], 3.0, 1e-15);
    EXPECT_NEAR(std::fabs(a[0]), std::sqrt(0.5), 1e-15);
  }
}

TEST(Ssqeig, StrictUpperTriangleIsIgnored) {
  const int n = 6;
  const Mat a = randomSymmetric(n, 5);
  Mat clean = a, dirty = a;
  for (int j = 2; j <= n; ++j)
    for (int i = 1; i < j; ++i) at(dirty, n, i, j) = 1e6 * i + j;
  std::vector<double> w1(n), w2(n);
  qv::numeric::ssqeig_ab(n, clean.data(), w1.data());
  qv::numeric::ssqeig_ab(n, dirty.data(), w2.data());
  EXPECT_EQ(w1, w2);
  EXPECT_EQ(clean, dirty);
}

TEST(Ssqeig, NonPositiveOrderTouchesNothing) {
  qv::numeric::ssqeig_ab0(3);
  const auto before = qv::numeric::ssqeigScratch();
  double a = 7.0, w = 8.0;
  qv::numeric::ssqeig_ab(0, &a, &w);
  qv::numeric::ssqeig_ab(-4, &a, &w);
  qv::numeric::ssqeig2(0, &a, &w);
  EXPECT_EQ(a, 7.0);
  EXPECT_EQ(w, 8.0);
  const auto after = qv::numeric::ssqeigScratch();
  EXPECT_EQ(after.capacity, before.capacity);
  EXPECT_EQ(after.array, before.array);
}

TEST(Ssqeig, ScratchIsSizedOnGrowthAndReusedBelowCapacity) {
  qv::numeric::ssqeig_ab0(10);
  auto s = qv::numeric::ssqeigScratch();
  EXPECT_EQ(s.capacity, 10);
  EXPECT_EQ(s.size, 60);
  const double* sized = s.array;
  Mat a5 = randomSymmetric(5, 1);
  std::vector<double> w(12);
  qv::numeric::ssqeig_ab(5, a5.data(), w.data());
  s = qv::numeric::ssqeigScratch();
  EXPECT_EQ(s.capacity, 10);
  EXPECT_EQ(s.array, sized);
  Mat a12 = randomSymmetric(12, 2);
  qv::numeric::ssqeig_ab(12, a12.data(), w.data());
  s = qv::numeric::ssqeigScratch();
  EXPECT_EQ(s.capacity, 12);
  EXPECT_EQ(s.size, 70);
  qv::numeric::ssqeig_ab0(4);  // an explicit sizing always replaces the array, also downwards
  EXPECT_EQ(qv::numeric::ssqeigScratch().capacity, 4);
  EXPECT_EQ(qv::numeric::ssqeigScratch().size, 30);
}

TEST(Ssqeig, LapackEntryMatchesTheReference) {
  const int n = 9;
  const Mat a = randomSymmetric(n, 31);
  Mat v = a, vr;
  std::vector<double> w(n), wr;
  qv::numeric::ssqeig2(n, v.data(), w.data());
  referenceEigen(a, n, vr, wr);
  EXPECT_EQ(w, wr);
  expectEigenpairs(a, n, v, w, 1e-10);
}

// A block that does not deflate within the sweep cap goes to dsyev on the original matrix; the
// result is still sorted and correct. A cap of 1 forces that path on an ordinary matrix.
TEST(Ssqeig, SweepCapFallsBackToDsyev) {
  const int n = 8;
  const Mat a = randomSymmetric(n, 99);
  Mat v = a, vr;
  std::vector<double> w(n), wr;
  const auto before = qv::numeric::ssqeigFallbackCount();
  const int oldCap = qv::numeric::ssqeigSetSweepCap(1);
  qv::numeric::ssqeig_ab(n, v.data(), w.data());
  qv::numeric::ssqeigSetSweepCap(oldCap);
  EXPECT_EQ(qv::numeric::ssqeigFallbackCount(), before + 1);
  referenceEigen(a, n, vr, wr);
  EXPECT_EQ(w, wr);
  expectEigenpairs(a, n, v, w, 1e-12);
}

// Large and small magnitudes: the absolute deflation test still gives correct pairs.
TEST(Ssqeig, ScaledMatricesAgreeWithDsyev) {
  for (double scale : {1e-6, 1e-3, 1e4, 1e12}) {
    SCOPED_TRACE(scale);
    const int n = 12;
    const Mat a = randomSymmetric(n, 4242, scale);
    Mat v = a, vr;
    std::vector<double> w(n), wr;
    qv::numeric::ssqeig_ab(n, v.data(), w.data());
    referenceEigen(a, n, vr, wr);
    for (int i = 0; i < n; ++i) EXPECT_NEAR(w[i], wr[i], 1e-9 * std::max(scale, 1.0));
    expectEigenpairs(a, n, v, w, 1e-8);
  }
}

TEST(Ssqeig, OrdinaryMatricesNeverReachTheCap) {
  const auto before = qv::numeric::ssqeigFallbackCount();
  for (int n : {3, 20, 60}) {
    Mat a = randomSymmetric(n, 7 * n, 10.0);
    std::vector<double> w(n);
    qv::numeric::ssqeig_ab(n, a.data(), w.data());
  }
  EXPECT_EQ(qv::numeric::ssqeigFallbackCount(), before);
}

TEST(Ssqeig, NotANumberEndsTheIteration) {
  const int n = 4;
  Mat a = randomSymmetric(n, 3);
  at(a, n, 3, 2) = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> w(n);
  qv::numeric::ssqeig_ab(n, a.data(), w.data());
  bool anyNaN = false;
  for (double x : w) anyNaN = anyNaN || std::isnan(x);
  EXPECT_TRUE(anyNaN);
}

}  // namespace
