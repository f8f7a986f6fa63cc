// Dense matrix utilities, the orthogonaliser and the Fock diagonalisers.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <unistd.h>
#include <atomic>
#include <limits>
#include <random>
#include <vector>

#include "qv/farray/farray.h"
#include "qv/fortio/fortio.h"
#include "qv/numeric/ssqeig.h"
#include "qv/scf/scf_linalg.h"
#include "qv/scf/team.h"
#include "qv/testing/unit6_capture.h"

namespace {

std::vector<double> randomMatrix(int n, unsigned seed) {
  std::mt19937 g(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> m(static_cast<std::size_t>(n) * n);
  for (double& x : m) x = u(g);
  return m;
}

// Q diag(lambda) Q^T (column-major), Q orthogonal from Gram-Schmidt on random columns.
std::vector<double> withEigenvalues(const std::vector<double>& lambda, unsigned seed) {
  const int n = static_cast<int>(lambda.size());
  std::vector<double> q = randomMatrix(n, seed);
  for (int j = 0; j < n; ++j) {
    for (int k = 0; k < j; ++k) {
      double d = 0.0;
      for (int i = 0; i < n; ++i) d += q[i + k * n] * q[i + j * n];
      for (int i = 0; i < n; ++i) q[i + j * n] -= d * q[i + k * n];
    }
    double norm = 0.0;
    for (int i = 0; i < n; ++i) norm += q[i + j * n] * q[i + j * n];
    for (int i = 0; i < n; ++i) q[i + j * n] /= std::sqrt(norm);
  }
  std::vector<double> full(static_cast<std::size_t>(n) * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double v = 0.0;
      for (int k = 0; k < n; ++k) v += q[i + k * n] * lambda[k] * q[j + k * n];
      full[i + j * n] = v;
    }
  return full;
}

TEST(DenseMatrix, BlockedProductsEqualThePlainProduct) {
  for (int n : {1, 5, 180, 181, 182, 363}) {
    SCOPED_TRACE(n);
    const auto a = randomMatrix(n, 1), b = randomMatrix(n, 2);
    std::vector<double> r(a.size()), rt(a.size());
    qv::numeric::mxmblk(n, r.data(), a.data(), b.data());
    qv::numeric::mxmblkt(n, rt.data(), a.data(), b.data());
    double err = 0.0, errt = 0.0;
    for (int j = 0; j < n; j += std::max(1, n / 17))
      for (int i = 0; i < n; ++i) {
        double s = 0.0, st = 0.0;
        for (int k = 0; k < n; ++k) {
          s += a[i + k * n] * b[k + j * n];
          st += a[k + i * n] * b[k + j * n];
        }
        err = std::max(err, std::abs(s - r[i + j * n]));
        errt = std::max(errt, std::abs(st - rt[i + j * n]));
      }
    EXPECT_LT(err, 1e-12 * n);
    EXPECT_LT(errt, 1e-12 * n);
  }
}

// Threads share a product by column ranges, so each range must give the bits of the plain
// index-order sums and leave the other columns alone, whatever the range's start and length.
TEST(DenseMatrix, ColumnRangesKeepTheBitsOfThePlainSums) {
  const double untouched = std::numeric_limits<double>::quiet_NaN();
  for (int n : {1, 3, 6, 183}) {
    const auto a = randomMatrix(n, 3), b = randomMatrix(n, 4);
    std::vector<double> plain(a.size()), plainT(a.size());
    for (int j = 0; j < n; ++j)
      for (int i = 0; i < n; ++i) {
        double s = 0.0, st = 0.0;
        for (int k = 0; k < n; ++k) {
          s += a[i + k * n] * b[k + j * n];
          st += a[k + i * n] * b[k + j * n];
        }
        plain[i + j * n] = s;
        plainT[i + j * n] = st;
      }
    for (int parts : {1, 2, 3, 5}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " parts " << parts);
      std::vector<double> r(a.size(), untouched), rt(a.size(), untouched);
      for (int p = 0; p < parts; ++p) {
        const qv::scf::ColumnRange c = qv::scf::columnRange(n, parts, p);
        std::vector<double> alone(a.size(), untouched);
        qv::numeric::mxmblkColumns(n, alone.data(), a.data(), b.data(), c.begin, c.end);
        for (int t = 0; t < n * n; ++t) {
          const bool inside = t / n >= c.begin && t / n < c.end;
          ASSERT_EQ(std::isnan(alone[t]), !inside) << t;
        }
        qv::numeric::mxmblkColumns(n, r.data(), a.data(), b.data(), c.begin, c.end);
        qv::numeric::mxmblktColumns(n, rt.data(), a.data(), b.data(), c.begin, c.end);
      }
      EXPECT_EQ(r, plain);
      EXPECT_EQ(rt, plainT);
    }
  }
}

// Every part runs exactly once, also when the runtime grants a single thread (a team inside a team).
TEST(TeamOfThreads, EveryPartRunsOnceWhateverTheThreadsGranted) {
  for (int parts : {0, 1, 2, 3, 8}) {
    for (bool nested : {false, true}) {
      SCOPED_TRACE(testing::Message() << "parts " << parts << (nested ? " nested" : ""));
      std::vector<std::atomic<int>> runs(8 * 2);
      auto slot = [](int o, int p) { return static_cast<std::size_t>(o) * 8 + static_cast<std::size_t>(p); };
      const int outer = nested ? 2 : 1;
      qv::scf::runTeam(outer, [&](int o) { qv::scf::runTeam(parts, [&](int p) { runs[slot(o, p)].fetch_add(1); }); });
      for (int o = 0; o < 2; ++o)
        for (int p = 0; p < 8; ++p)
          EXPECT_EQ(runs[slot(o, p)].load(), o < outer && p < parts ? 1 : 0) << o << " " << p;
    }
  }
}

TEST(DenseMatrix, GaussJordanInverse) {
  std::int32_t L[8], M[8];
  double d = -1.0;
  double one[1] = {4.0};
  qv::numeric::matinv(one, 1, d, L, M);
  EXPECT_EQ(d, 1.0);
  EXPECT_EQ(one[0], 0.25);
  double zero[1] = {0.0};
  qv::numeric::matinv(zero, 1, d, L, M);
  EXPECT_EQ(d, 0.0);
  double border[4] = {0.0, -1.0, -1.0, 0.0};
  qv::numeric::matinv(border, 2, d, L, M);
  EXPECT_EQ(d, 1.0);
  EXPECT_EQ(L[0], 2);
  EXPECT_EQ(M[0], 1);
  EXPECT_EQ(std::vector<double>(border, border + 4), (std::vector<double>{0.0, -1.0, -1.0, 0.0}));
  double twoRows[4] = {1.0, 1.0, 2.0, 2.0};
  qv::numeric::matinv(twoRows, 2, d, L, M);
  EXPECT_EQ(d, 0.0);
  const int n = 8;
  auto a = randomMatrix(n, 7);
  const auto a0 = a;
  qv::numeric::matinv(a.data(), n, d, L, M);
  ASSERT_EQ(d, 1.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double s = 0.0;
      for (int k = 0; k < n; ++k) s += a0[i + k * n] * a[k + j * n];
      EXPECT_NEAR(s, i == j ? 1.0 : 0.0, 1e-12);
    }
}

TEST(Orthogonaliser, InverseSquareRootAndInstability) {
  qv::fortio::resetAll();
  const qvtest::Unit6Capture out;
  // S = [[1, 0.5], [0.5, 1]] packed: X S X = 1.
  double s[3] = {1.0, 0.5, 1.0}, x[4], w[4], e[2];
  std::int32_t flag = -1;
  qv::scf::inverseSqrtOverlap(2, s, x, w, e, flag);
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(x[1], x[2]);
  const double full[4] = {1.0, 0.5, 0.5, 1.0};
  double t[4], u[4];
  qv::numeric::mxmblk(2, t, full, x);
  qv::numeric::mxmblk(2, u, x, t);
  EXPECT_NEAR(u[0], 1.0, 1e-14);
  EXPECT_NEAR(u[1], 0.0, 1e-14);
  EXPECT_NEAR(u[3], 1.0, 1e-14);
  double same[3] = {1.0, 1.0, 1.0};
  qv::scf::inverseSqrtOverlap(2, same, x, w, e, flag);
  EXPECT_EQ(flag, 1);
  EXPECT_EQ(out.text(), "\n  Numerical instability detected in FORMV: \n");
}

// Metrics of the kind a basis set gives: eigenvalue clusters (equivalent atoms) and a small
// eigenvalue (near-dependent functions). X S X must be the unit matrix to working precision:
// an error of 1e-9 in it moved SCF energies by 1e-8 hartree with the molecule's position.
TEST(Orthogonaliser, ClusteredAndSmallEigenvaluesGiveAnExactInverseSquareRoot) {
  struct Case {
    const char* what;
    std::vector<double> lambda;
  };
  const Case cases[] = {
      {"clusters", {0.02, 0.5, 0.5 + 1e-10, 1.0, 1.0 + 3e-9, 1.0 + 6e-9, 1.7, 2.5, 2.5 + 1e-11, 4.0}},
      {"small eigenvalue", {2e-5, 3e-4, 0.1, 0.9, 1.0, 1.1, 1.1 + 1e-9, 2.0, 3.0, 6.0, 6.0 + 2e-10, 7.5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int n = static_cast<int>(c.lambda.size());
    const std::vector<double> full = withEigenvalues(c.lambda, 11);
    std::vector<double> packed;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j <= i; ++j) packed.push_back(full[i + j * n]);
    std::vector<double> x(full.size()), w(full.size()), e(n);
    std::int32_t flag = -1;
    qv::scf::inverseSqrtOverlap(n, packed.data(), x.data(), w.data(), e.data(), flag);
    EXPECT_EQ(flag, 0);
    double worst = 0.0, asym = 0.0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        double v = 0.0;
        for (int k = 0; k < n; ++k)
          for (int l = 0; l < n; ++l) v += x[k + i * n] * full[k + l * n] * x[l + j * n];
        worst = std::max(worst, std::fabs(v - (i == j ? 1.0 : 0.0)));
        asym = std::max(asym, std::fabs(x[i + j * n] - x[j + i * n]));
      }
    EXPECT_LT(worst, 1e-11);
    EXPECT_EQ(asym, 0.0);
  }
}

// Orbitals to working precision, with and without symmetry blocks, for spectra with levels closer
// than the solver's absolute deflation of 1e-9: vectors only that accurate left a point group's
// density off its group by 1e-10 each cycle (benzene 6-31G* in D6h: energies jumping by 1e-8, 3e-9
// hartree from the run without symmetry and five cycles more).
TEST(FockDiagonalisation, OrbitalsOfClusteredLevelsAreExact) {
  const std::vector<double> lambda = {-11.2, -11.2 + 4e-10, -1.3,         -0.61, -0.61 + 2e-9, -0.49,
                                      -0.33, 0.14,          0.14 + 7e-10, 0.52,  0.9,          1.4};
  const int n = static_cast<int>(lambda.size());
  // F = Q diag(lambda) Q^T in an orthonormal basis (X = 1), so the orbitals must be orthonormal.
  const std::vector<double> F = withEigenvalues(lambda, 23);
  std::vector<double> X(F.size(), 0.0);
  for (int i = 0; i < n; ++i) X[i + i * n] = 1.0;
  const std::int32_t oneBlockA[1] = {n}, oneBlockB[1] = {1};
  for (int road = 0; road < 2; ++road) {
    SCOPED_TRACE(road == 0 ? "one block" : "symmetry blocks");
    std::vector<double> c = F, w(F.size()), e(n);
    if (road == 0)
      qv::scf::diagonaliseFockOneBlock(n, c.data(), X.data(), e.data(), w.data());
    else
      qv::scf::diagonaliseFock(n, c.data(), X.data(), e.data(), w.data(), nullptr, 1, oneBlockA, oneBlockB);
    double residual = 0.0, orthonormal = 0.0;
    for (int t = 0; t < n; ++t) {
      EXPECT_NEAR(e[t], lambda[t], 1e-13) << t;
      for (int i = 0; i < n; ++i) {
        double fc = 0.0;
        for (int k = 0; k < n; ++k) fc += F[i + k * n] * c[k + t * n];
        residual = std::max(residual, std::fabs(fc - e[t] * c[i + t * n]));
      }
      for (int u = 0; u < n; ++u) {
        double d = 0.0;
        for (int k = 0; k < n; ++k) d += c[k + t * n] * c[k + u * n];
        orthonormal = std::max(orthonormal, std::fabs(d - (t == u ? 1.0 : 0.0)));
      }
    }
    EXPECT_LT(residual, 1e-13);
    EXPECT_LT(orthonormal, 1e-14);
  }
}

TEST(FockDiagonalisation, BlocksAreSortedTogether) {
  // Block 1 gives (-1, 2), block 2 gives (0); X = 1.
  const int n = 3;
  double f[9] = {0.5, 1.5, 0.0, 1.5, 0.5, 0.0, 0.0, 0.0, 0.0};
  const double x[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double e[3], w[9];
  const std::int32_t a[2] = {2, 1}, b[2] = {1, 1};
  qv::scf::diagonaliseFock(n, f, x, e, w, nullptr, 2, a, b);
  EXPECT_NEAR(e[0], -1.0, 1e-14);
  EXPECT_NEAR(e[1], 0.0, 1e-14);
  EXPECT_NEAR(e[2], 2.0, 1e-14);
  EXPECT_NEAR(std::abs(f[3 * 1 + 2]), 1.0, 1e-14);  // the block-2 vector moved to column 2
  // diagonaliseFockOneBlock with n = 1: e = F/S, C = X.
  double f1[1] = {3.0}, x1[1] = {0.5}, e1[1], w1[1];
  qv::scf::diagonaliseFockOneBlock(1, f1, x1, e1, w1);
  EXPECT_DOUBLE_EQ(e1[0], 0.75);
  EXPECT_DOUBLE_EQ(f1[0], 0.5);
  // diagonaliseFockOneBlock on a general symmetric problem: F C = S C e with X = S^-1/2.
  double sp[3] = {1.0, 0.3, 1.0}, xs[4], ws[4], es[2], fs[4] = {-1.0, -0.4, -0.4, -0.5};
  std::int32_t flag;
  qv::scf::inverseSqrtOverlap(2, sp, xs, ws, es, flag);
  double eo[2];
  qv::scf::diagonaliseFockOneBlock(2, fs, xs, eo, ws);
  EXPECT_LT(eo[0], eo[1]);
  const double F[4] = {-1.0, -0.4, -0.4, -0.5}, S[4] = {1.0, 0.3, 0.3, 1.0};
  for (int k = 0; k < 2; ++k)
    for (int i = 0; i < 2; ++i) {
      const double fc = F[i] * fs[2 * k] + F[i + 2] * fs[2 * k + 1];
      const double sc = S[i] * fs[2 * k] + S[i + 2] * fs[2 * k + 1];
      EXPECT_NEAR(fc, eo[k] * sc, 1e-13);
    }
}

// diagonaliseFockOneBlock forms X F X, diagonalises it and back-transforms with dot products run side by
// side; each must keep the bits of a plain index-order dot product (the SCF's results rest on them), at sizes
// with every leftover of the column pairs and groups of four.
TEST(FockDiagonalisation, Fockdiag2KeepsThePlainProductsBits) {
  for (int n : {3, 4, 5, 6, 7, 9, 13}) {
    SCOPED_TRACE(n);
    std::vector<double> F = randomMatrix(n, 11 + n), X = randomMatrix(n, 97 + n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < i; ++j) {
        F[i + n * j] = F[j + n * i];
        X[i + n * j] = X[j + n * i];
      }
    auto dot = [n](const double* u, const double* v) {
      double s = 0.0;
      for (int k = 0; k < n; ++k) s += u[k] * v[k];
      return s;
    };
    std::vector<double> W(n * n), A(n * n), C(n * n), e(n);
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < n; ++k) W[j + n * k] = dot(&F[n * j], &X[n * k]);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j <= i; ++j) A[i + n * j] = A[j + n * i] = dot(&X[n * i], &W[n * j]);
    const std::vector<double> orthogonalFock = A;
    qv::numeric::ssqeig_ab(n, A.data(), e.data());
    qv::scf::polishEigenpairs(n, orthogonalFock.data(), A.data(), e.data());
    for (int i = 0; i < n; ++i)
      for (int t = 0; t < n; ++t) C[i + n * t] = dot(&X[n * i], &A[n * t]);

    std::vector<double> f = F, w(n * n), eo(n);
    qv::scf::diagonaliseFockOneBlock(n, f.data(), X.data(), eo.data(), w.data());
    EXPECT_EQ(eo, e);
    EXPECT_EQ(f, C);
  }
}

// The threaded products of diagonaliseFockOneBlock give the bits of one thread, at sizes whose column and
// triangle splits leave every kind of remainder.
TEST(FockDiagonalisation, Fockdiag2GivesTheSameBitsOnAnyThreadCount) {
  for (int n : {24, 41, 67}) {
    std::vector<double> F = randomMatrix(n, 5 + n), X = randomMatrix(n, 7 + n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < i; ++j) {
        F[i + n * j] = F[j + n * i];
        X[i + n * j] = X[j + n * i];
      }
    std::vector<double> one = F, w(n * n), eOne(n);
    qv::scf::diagonaliseFockOneBlock(n, one.data(), X.data(), eOne.data(), w.data(), 1);
    for (int threads : {2, 3, 5}) {
      SCOPED_TRACE(testing::Message() << "n " << n << " threads " << threads);
      std::vector<double> f = F, e(n);
      qv::scf::diagonaliseFockOneBlock(n, f.data(), X.data(), e.data(), w.data(), threads);
      EXPECT_EQ(e, eOne);
      EXPECT_EQ(f, one);
    }
  }
}

TEST(FockDiagonalisation, EigsortKeepsEqualValuesInPlace) {
  double e3[3] = {2.0, 1.0, 1.0};
  double c3[9] = {1, 1, 1, 2, 2, 2, 3, 3, 3};
  qv::scf::eigsort(3, e3, c3);
  EXPECT_EQ(std::vector<double>(e3, e3 + 3), (std::vector<double>{1.0, 1.0, 2.0}));
  EXPECT_EQ(std::vector<double>(c3, c3 + 9), (std::vector<double>{2, 2, 2, 3, 3, 3, 1, 1, 1}));
}

}  // namespace
