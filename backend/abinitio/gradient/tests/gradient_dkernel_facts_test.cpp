// The d-quartet kernels by class number: worked entries of the derivative kernels and the factor
// table, what a NaN in one coefficient vector reaches, the pattern of a zero factor table, the
// unread origins, the fallback class and the bounds of every table; the contractions' routing and
// threshold; the dispatcher's selection, code fallback and folded bra loop.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "d_class.h"
#include "d_quartet_kernels.h"
#include "d_quartet_lists.h"

using qv::gradient::DgClass;
using qv::gradient::DgClassInput;
using qv::gradient::DgDensities;
using qv::gradient::DgListShell;
using qv::gradient::DgQuartetList;
using qv::gradient::GradShell;
using qv::gradient::dgcoincidence;
using qv::gradient::dgfact;
using qv::gradient::dgltab;
using qv::gradient::dgrys1;
using qv::gradient::dgrys2;
using qv::gradient::dgrys3;
using qv::gradient::dgshape;
using qv::gradient::kRoot3;

using namespace qv;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kSentinel = -4242.0;

// Arbitrary tables of one class: the kernels are linear and read whatever they are given.
struct Fixture {
  DgClass k;
  int size;
  std::vector<double> F, c, v[4];
  explicit Fixture(int cls) : k(dgshape(cls)) {
    size = 3 * k.n * k.bs;
    F.assign(static_cast<std::size_t>(size) + 16, kSentinel);
    for (int e = 0; e < size; ++e) F[static_cast<std::size_t>(e)] = 1.3 + std::sin(0.37 * e + 0.11);
    for (int r = 0; r < 2 * k.n; ++r)
      F[static_cast<std::size_t>(r) * static_cast<std::size_t>(k.bs)] = 1.0;  // x and y origins
    for (int r = 0; r < 3 * k.n; ++r) c.push_back(0.8 - 0.07 * r);
    for (int y = 0; y < 4; ++y)
      for (int r = 0; r < k.n; ++r) v[y].push_back(0.3 + 0.11 * y - 0.05 * r);
  }
  std::vector<double> table() const {
    return std::vector<double>(static_cast<std::size_t>(size) + 16, kSentinel);
  }
};

enum Kernel { k1, k2, k3 };

void run(Kernel kern, const Fixture& f, const std::vector<double>& F, std::vector<double>& T, int cls,
         const std::vector<double>* v = nullptr) {
  const std::vector<double>* w = v ? v : f.v;
  if (kern == k1) dgrys1(F.data(), T.data(), f.c.data(), w[0].data(), w[1].data(), w[2].data(), cls);
  if (kern == k2) dgrys2(F.data(), T.data(), f.c.data(), w[0].data(), w[1].data(), w[2].data(), cls);
  if (kern == k3)
    dgrys3(F.data(), T.data(), f.c.data(), w[0].data(), w[1].data(), w[2].data(), w[3].data(), cls);
}

// One worked entry: T(position) = sum of mult x coefficient x F(fpos); coefficient 0 is the
// derivative factor c, 1-4 the vectors.
struct Term {
  int coef, mult, fpos;
};
struct Worked {
  Kernel kern;
  int cls, pos;
  std::vector<Term> terms;
};

const std::vector<Worked>& worked() {
  static const std::vector<Worked> w = {
      // First kernel: class 11, one block.
      {k1, 11, 0, {{0, 1, 0}}},
      {k1, 11, 1, {{0, 1, 1}, {3, 1, 0}}},
      {k1, 11, 2, {{0, 1, 2}, {3, 2, 1}}},
      {k1, 11, 3, {{0, 1, 3}, {2, 1, 0}}},
      {k1, 11, 4, {{0, 1, 4}, {2, 1, 1}, {3, 1, 3}}},
      {k1, 11, 5, {{0, 1, 5}, {2, 1, 2}, {3, 2, 4}}},
      {k1, 11, 6, {{0, 1, 6}, {1, 1, 0}}},
      {k1, 11, 7, {{0, 1, 7}, {1, 1, 1}, {3, 1, 6}}},
      {k1, 11, 8, {{0, 1, 8}, {1, 1, 2}, {3, 2, 7}}},
      {k1, 11, 9, {{0, 1, 9}, {1, 1, 3}, {2, 1, 6}}},
      {k1, 11, 10, {{0, 1, 10}, {1, 1, 4}, {2, 1, 7}, {3, 1, 9}}},
      {k1, 11, 11, {{0, 1, 11}, {1, 1, 5}, {2, 1, 8}, {3, 2, 10}}},
      // First kernel: class 8 (positions 3 and 4 share vector 3) and further entries.
      {k1, 8, 3, {{0, 1, 3}, {3, 1, 0}}},
      {k1, 8, 4, {{0, 1, 4}, {3, 1, 1}, {3, 1, 3}}},
      {k1, 8, 5, {{0, 1, 5}, {3, 2, 4}, {3, 1, 2}}},
      {k1, 7, 2, {{0, 1, 2}, {3, 2, 1}}},
      {k1, 15, 8, {{0, 1, 8}, {2, 2, 5}, {3, 2, 7}}},
      {k1, 16, 17, {{0, 1, 17}, {2, 2, 11}, {3, 1, 14}, {3, 2, 16}}},
      {k1, 17, 27, {{0, 1, 27}, {1, 1, 9}, {2, 1, 18}}},
      {k1, 17, 35, {{0, 1, 35}, {1, 1, 17}, {2, 1, 26}, {3, 2, 32}, {3, 2, 34}}},
      {k1, 18, 28, {{0, 1, 28}, {1, 1, 10}, {2, 1, 22}, {3, 1, 25}, {3, 1, 27}}},
      {k1, 19, 26, {{0, 1, 26}, {2, 2, 17}, {3, 2, 23}, {3, 2, 25}}},
      {k1, 20, 27, {{0, 1, 27}, {1, 1, 0}}},
      {k1, 21, 65, {{0, 1, 65}, {1, 2, 38}, {2, 1, 56}, {3, 2, 64}}},
      {k1, 21, 80, {{0, 1, 80}, {1, 2, 53}, {2, 2, 71}, {3, 2, 77}, {3, 2, 79}}},
      // Second kernel: class 13, one block.
      {k2, 13, 0, {{0, 1, 0}}},
      {k2, 13, 1, {{0, 1, 1}, {3, 1, 0}}},
      {k2, 13, 2, {{0, 1, 2}, {3, 2, 1}}},
      {k2, 13, 3, {{0, 1, 3}, {2, 1, 0}}},
      {k2, 13, 4, {{0, 1, 4}, {2, 1, 1}, {3, 1, 3}}},
      {k2, 13, 5, {{0, 1, 5}, {2, 1, 2}, {3, 2, 4}}},
      {k2, 13, 6, {{0, 1, 6}, {2, 2, 3}}},
      {k2, 13, 7, {{0, 1, 7}, {2, 2, 4}, {3, 1, 6}}},
      {k2, 13, 8, {{0, 1, 8}, {2, 2, 5}, {3, 2, 7}}},
      // Second kernel: class 11 (positions 1 and 2 share vector 1) and further entries.
      {k2, 11, 3, {{0, 1, 3}, {1, 1, 0}}},
      {k2, 11, 6, {{0, 1, 6}, {1, 1, 0}}},
      {k2, 11, 9, {{0, 1, 9}, {1, 1, 3}, {1, 1, 6}}},
      {k2, 11, 10, {{0, 1, 10}, {1, 1, 4}, {1, 1, 7}, {3, 1, 9}}},
      {k2, 11, 11, {{0, 1, 11}, {1, 1, 5}, {1, 1, 8}, {3, 2, 10}}},
      {k2, 15, 8, {{0, 1, 8}, {1, 2, 5}, {3, 2, 7}}},
      {k2, 16, 17, {{0, 1, 17}, {1, 2, 11}, {2, 1, 14}, {3, 2, 16}}},
      {k2, 17, 27, {{0, 1, 27}, {1, 1, 9}, {1, 1, 18}}},
      {k2, 17, 35, {{0, 1, 35}, {1, 1, 17}, {1, 1, 26}, {2, 2, 32}, {3, 2, 34}}},
      {k2, 18, 35, {{0, 1, 35}, {1, 1, 17}, {1, 2, 29}, {2, 1, 32}, {3, 2, 34}}},
      {k2, 19, 26, {{0, 1, 26}, {1, 2, 17}, {2, 2, 23}, {3, 2, 25}}},
      {k2, 20, 53, {{0, 1, 53}, {1, 1, 26}, {1, 2, 44}, {2, 2, 50}, {3, 2, 52}}},
      {k2, 21, 40, {{0, 1, 40}, {1, 1, 13}, {1, 1, 31}, {2, 1, 37}, {3, 1, 39}}},
      {k2, 21, 65, {{0, 1, 65}, {1, 2, 38}, {1, 1, 56}, {3, 2, 64}}},
      {k2, 21, 80, {{0, 1, 80}, {1, 2, 53}, {1, 2, 71}, {2, 2, 77}, {3, 2, 79}}},
      // Third kernel (one vector per position: 1 alpha, 2 beta, 3 gamma, 4 delta).
      {k3, 7, 0, {{0, 1, 0}}},
      {k3, 7, 1, {{0, 1, 1}, {4, 1, 0}}},
      {k3, 7, 2, {{0, 1, 2}, {4, 2, 1}}},
      {k3, 8, 4, {{0, 1, 4}, {3, 1, 1}, {4, 1, 3}}},
      {k3, 8, 5, {{0, 1, 5}, {3, 1, 2}, {4, 2, 4}}},
      {k3, 12, 23, {{0, 1, 23}, {1, 1, 11}, {2, 1, 17}, {3, 1, 20}, {4, 2, 22}}},
  };
  return w;
}

TEST(DgKernelFacts, WorkedEntriesInXAndZBlocks) {
  for (const Worked& w : worked()) {
    SCOPED_TRACE(testing::Message() << "kernel " << w.kern + 1 << " class " << w.cls << " position "
                                    << w.pos);
    const Fixture f(w.cls);
    std::vector<double> T = f.table();
    run(w.kern, f, f.F, T, w.cls);
    // Root 2 of x (origin 1) and root 1 of z (origin read).
    for (const int row : {1, 2 * f.k.n}) {
      const int r = row % f.k.n;
      double want = 0.0;
      for (const Term& t : w.terms) {
        const double coef =
            t.coef == 0 ? f.c[static_cast<std::size_t>(row)] : f.v[t.coef - 1][static_cast<std::size_t>(r)];
        want += t.mult * coef *
                f.F[static_cast<std::size_t>(row) * static_cast<std::size_t>(f.k.bs) +
                    static_cast<std::size_t>(t.fpos)];
      }
      EXPECT_NEAR(T[static_cast<std::size_t>(row * f.k.bs + w.pos)], want, 1e-14 * std::abs(want))
          << "row " << row;
    }
  }
}

TEST(DgKernelFacts, FactorTableWorkedEntriesAndFallback) {
  // Class 8: the five entries of each row; class 7 (also for classes 0 and 22, with the block size
  // passed in) writes two entries per row; origins and entries past the block are never written.
  const int rows = 9;
  std::vector<double> PQ, PB, PA, QD, QC, b;
  for (int r = 0; r < rows; ++r) {
    PQ.push_back(0.3 - 0.11 * r);
    PB.push_back(-0.4 + 0.07 * r);
    PA.push_back(0.25 + 0.05 * r);
    QD.push_back(-0.15 + 0.09 * r);
    QC.push_back(0.6 - 0.04 * r);
    b.push_back(0.2 + 0.1 * (r % 3));
  }
  const double m = -0.5 / 1.7, h = 0.5 / 2.3, he = -m;
  for (const int cls : {8, 7, 0, 22}) {
    SCOPED_TRACE(cls);
    const int bs = 6;  // class 8's block; class 7 runs in the same rows
    std::vector<double> F(static_cast<std::size_t>(rows) * static_cast<std::size_t>(bs) + 4, kSentinel);
    for (int r = 0; r < rows; ++r)
      F[static_cast<std::size_t>(r) * static_cast<std::size_t>(bs)] = 0.5 + 0.1 * r;
    dgfact(F.data(), PQ.data(), PB.data(), PA.data(), QD.data(), QC.data(), b.data(), m, h, rows, bs, cls);
    for (int r = 0; r < rows; ++r) {
      const double* f = F.data() + r * bs;
      const double F0 = 0.5 + 0.1 * r, C3 = QC[r] + b[r] * m * PQ[r], C4 = QD[r] + b[r] * m * PQ[r];
      const double B01 = he * (1.0 - b[r] * he);
      EXPECT_EQ(f[0], F0);
      EXPECT_NEAR(f[1], C4 * F0, 1e-15);
      EXPECT_NEAR(f[2], C4 * f[1] + B01 * F0, 1e-15);
      if (cls == 8) {
        EXPECT_NEAR(f[3], C3 * F0, 1e-15);
        EXPECT_NEAR(f[4], C4 * f[3] + B01 * F0, 1e-15);
        EXPECT_NEAR(f[5], C4 * f[4] + B01 * f[3] + B01 * f[1], 1e-15);
      } else {
        for (int e = 3; e < bs; ++e) EXPECT_EQ(f[e], kSentinel);
      }
    }
    for (int e = rows * bs; e < rows * bs + 4; ++e) EXPECT_EQ(F[static_cast<std::size_t>(e)], kSentinel);
  }
}

// Entries a NaN in one vector reaches, by kernel and class 7-21.
struct Reach {
  Kernel kern;
  int vec;  // 1-3
  int count[15];
};

TEST(DgKernelFacts, ANaNInOneVectorReachesExactlyTheEntriesItServes) {
  const Reach reach[] = {
      // Second kernel: every class.
      {k2, 1, {0, 0, 27, 54, 81, 216, 0, 108, 54, 144, 324, 360, 216, 675, 1080}},
      {k2, 2, {0, 27, 0, 54, 0, 144, 54, 144, 0, 108, 288, 216, 216, 540, 810}},
      {k2, 3, {12, 36, 36, 72, 72, 192, 54, 144, 54, 144, 288, 288, 216, 540, 810}},
      // First kernel: the classes its facts name (-1 where they name none).
      {k1, 1, {0, 0, 0, 0, -1, -1, 0, 0, 0, 0, 216, 216, 0, 405, 810}},
      {k1, 2, {0, 0, -1, -1, -1, -1, 0, -1, 54, 144, 216, 288, -1, -1, -1}},
      {k1, 3, {-1, -1, -1, -1, -1, -1, -1, -1, 54, 180, 384, 360, -1, -1, -1}},
  };
  for (const Reach& q : reach)
    for (int cls = 7; cls <= 21; ++cls) {
      const int want = q.count[cls - 7];
      if (want < 0) continue;
      SCOPED_TRACE(testing::Message() << "kernel " << q.kern + 1 << " vector " << q.vec << " class " << cls);
      const Fixture f(cls);
      std::vector<double> v[4] = {f.v[0], f.v[1], f.v[2], f.v[3]};
      v[q.vec - 1][1] = kNaN;  // root 2
      std::vector<double> T = f.table();
      run(q.kern, f, f.F, T, cls, v);
      int nan = 0;
      for (int e = 0; e < f.size; ++e) nan += std::isnan(T[static_cast<std::size_t>(e)]) ? 1 : 0;
      // Only root 2's blocks can be reached: count them over the three directions.
      EXPECT_EQ(nan * f.k.n, want);
    }
  // The third kernel never reads the vector of an S position.
  for (int cls = 7; cls <= 21; ++cls) {
    const Fixture f(cls);
    for (int p = 0; p < 4; ++p) {
      if (f.k.l[p] != 0) continue;
      std::vector<double> v[4] = {f.v[0], f.v[1], f.v[2], f.v[3]};
      for (double& x : v[p]) x = kNaN;
      std::vector<double> T = f.table();
      run(k3, f, f.F, T, cls, v);
      for (int e = 0; e < f.size; ++e)
        EXPECT_FALSE(std::isnan(T[static_cast<std::size_t>(e)])) << cls << " " << p;
    }
  }
}

TEST(DgKernelFacts, AZeroFactorTableLeavesTheCoefficientsAtTheirPositions) {
  // Zeros everywhere, the x and y origins included: the first two kernels count those as 1.
  struct Named {
    Kernel kern;
    int cls;
    std::vector<std::pair<int, int>> at;  // (position, coefficient 0 c, 1-3 b1-b3)
  };
  const Named named[] = {
      {k1, 15, {{0, 0}, {1, 3}, {3, 2}}},
      {k1, 17, {{0, 0}, {1, 3}, {3, 3}, {9, 2}, {18, 1}}},
      {k1, 20, {{0, 0}, {1, 3}, {3, 3}, {9, 2}, {27, 1}}},
      {k1, 21, {{0, 0}, {1, 3}, {3, 3}, {9, 2}, {27, 1}}},
      {k2, 15, {{0, 0}, {1, 3}, {3, 1}}},
      {k2, 17, {{0, 0}, {1, 3}, {3, 2}, {9, 1}, {18, 1}}},
      {k2, 20, {{0, 0}, {1, 3}, {3, 2}, {9, 1}, {27, 1}}},
      {k2, 21, {{0, 0}, {1, 3}, {3, 2}, {9, 1}, {27, 1}}},
  };
  for (const Named& w : named) {
    SCOPED_TRACE(testing::Message() << "kernel " << w.kern + 1 << " class " << w.cls);
    const Fixture f(w.cls);
    std::vector<double> Z(f.F.size(), 0.0), T = f.table();
    run(w.kern, f, Z, T, w.cls);
    for (int row = 0; row < 3 * f.k.n; ++row)
      for (int e = 0; e < f.k.bs; ++e) {
        double want = 0.0;
        if (row < 2 * f.k.n)
          for (const auto& [pos, coef] : w.at)
            if (pos == e)
              want = coef == 0 ? f.c[static_cast<std::size_t>(row)]
                               : f.v[coef - 1][static_cast<std::size_t>(row % f.k.n)];
        EXPECT_EQ(T[static_cast<std::size_t>(row * f.k.bs + e)], want) << row << " " << e;
      }
  }
}

TEST(DgKernelFacts, OriginsFallbackAndBounds) {
  for (int cls = 7; cls <= 21; ++cls) {
    SCOPED_TRACE(cls);
    const Fixture f(cls);
    for (const Kernel kern : {k1, k2}) {
      // Whatever the x and y origins hold, the first two kernels give the same table.
      std::vector<double> G = f.F, T = f.table(), U = f.table();
      for (int r = 0; r < 2 * f.k.n; ++r)
        G[static_cast<std::size_t>(r) * static_cast<std::size_t>(f.k.bs)] = kNaN;
      run(kern, f, f.F, T, cls);
      run(kern, f, G, U, cls);
      EXPECT_EQ(T, U);
      for (int r = 0; r < 2 * f.k.n; ++r)
        EXPECT_EQ(T[static_cast<std::size_t>(r) * static_cast<std::size_t>(f.k.bs)],
                  f.c[static_cast<std::size_t>(r)]);
      // Nothing past the table is written.
      for (int e = f.size; e < f.size + 16; ++e) EXPECT_EQ(T[static_cast<std::size_t>(e)], kSentinel);
    }
    // The third kernel reads every origin as stored.
    std::vector<double> G = f.F, T = f.table();
    G[0] = 2.5;
    run(k3, f, G, T, cls);
    EXPECT_EQ(T[0], f.c[0] * 2.5);
    for (int e = f.size; e < f.size + 16; ++e) EXPECT_EQ(T[static_cast<std::size_t>(e)], kSentinel);
    // dgrys2 with (p, s, s) is dgrys1 with (p, p, s); one array may serve twice.
    std::vector<double> A = f.table(), B = f.table();
    const std::vector<double>& p = f.v[0];
    const std::vector<double>& s = f.v[2];
    dgrys1(f.F.data(), A.data(), f.c.data(), p.data(), p.data(), s.data(), cls);
    dgrys2(f.F.data(), B.data(), f.c.data(), p.data(), s.data(), s.data(), cls);
    for (int e = 0; e < f.size; ++e)
      EXPECT_NEAR(A[static_cast<std::size_t>(e)], B[static_cast<std::size_t>(e)],
                  1e-14 * std::abs(A[static_cast<std::size_t>(e)]));
  }
  // A z block reads its origin: class 17, entry 18 of root 1's z block.
  {
    const Fixture f(17);
    std::vector<double> T = f.table();
    run(k1, f, f.F, T, 17);
    const int z = 2 * f.k.n * f.k.bs;
    EXPECT_NEAR(T[static_cast<std::size_t>(z + 18)],
                f.c[static_cast<std::size_t>(2) * static_cast<std::size_t>(f.k.n)] *
                        f.F[static_cast<std::size_t>(z + 18)] +
                    f.v[0][0] * f.F[static_cast<std::size_t>(z)],
                1e-15);
  }
  // Class values outside 7-21 run class 7 and touch its 18 entries only.
  const Fixture seven(7);
  for (const Kernel kern : {k1, k2, k3}) {
    std::vector<double> want = seven.table();
    run(kern, seven, seven.F, want, 7);
    for (const int bad : {0, 6, 22, -5, -1}) {
      std::vector<double> T = seven.table();
      run(kern, seven, seven.F, T, bad);
      EXPECT_EQ(T, want) << bad;
    }
  }
}

// A list with one term at the given positions and combination.
DgQuartetList oneTerm(double value, std::int32_t px, std::int32_t py, std::int32_t pz, std::int32_t cc) {
  DgQuartetList l;
  l.add(value, px, py, pz, cc);
  return l;
}

TEST(DgContractions, ListsFeedTheirComponentsAndTheThresholdIsStrict) {
  const int bs = 3, n = 2, K = bs * n;  // class 7
  std::vector<double> F(3 * K), T1(3 * K), T2(3 * K), T3(3 * K), W(16);
  for (int e = 0; e < 3 * K; ++e) {
    F[static_cast<std::size_t>(e)] = 0.5 + 0.1 * e;
    T1[static_cast<std::size_t>(e)] = -0.3 + 0.07 * e;
    T2[static_cast<std::size_t>(e)] = 0.2 - 0.05 * e;
    T3[static_cast<std::size_t>(e)] = 0.9 - 0.03 * e;
  }
  for (int c = 0; c < 16; ++c) W[static_cast<std::size_t>(c)] = 0.25 + 0.5 * c;
  const std::int32_t px = 1, py = K + 2, pz = 2 * K;
  const DgQuartetList term = oneTerm(0.6, px, py, pz, 2), none;
  const double f = W[2] * 0.6;
  auto S = [&](const std::vector<double>& X, const std::vector<double>& Y, const std::vector<double>& Z) {
    return X[px] * Y[py] * Z[pz] + X[px + bs] * Y[py + bs] * Z[pz + bs];
  };
  // dgsum2: list 1 x, list 2 y, list 3 z, every term whatever the threshold.
  for (int which = 0; which < 3; ++which) {
    double g[3] = {0, 0, 0};
    const DgQuartetList* l[3] = {&none, &none, &none};
    l[which] = &term;
    dgsum2(g, F.data(), T1.data(), W.data(), *l[0], *l[1], *l[2], bs, n, 1e300);
    const double want = which == 0 ? f * S(T1, F, F) : which == 1 ? f * S(F, T1, F) : f * S(F, F, T1);
    for (int d = 0; d < 3; ++d) EXPECT_DOUBLE_EQ(g[d], d == which ? want : 0.0) << which;
  }
  // dgsum3: list 1 only the y components, list 2 only x and z.
  {
    double g1[3] = {0, 0, 0}, g2[3] = {0, 0, 0};
    dgsum3(g1, g2, F.data(), T1.data(), T2.data(), W.data(), term, none, bs, n, 0.0);
    EXPECT_DOUBLE_EQ(g1[1], f * S(F, T1, F));
    EXPECT_DOUBLE_EQ(g2[1], f * S(F, T2, F));
    EXPECT_EQ(g1[0] + g1[2] + g2[0] + g2[2], 0.0);
    double h1[3] = {0, 0, 0}, h2[3] = {0, 0, 0};
    dgsum3(h1, h2, F.data(), T1.data(), T2.data(), W.data(), none, term, bs, n, 0.0);
    EXPECT_EQ(h1[1] + h2[1], 0.0);
    EXPECT_DOUBLE_EQ(h1[0], f * S(T1, F, F));
    EXPECT_DOUBLE_EQ(h2[2], f * S(F, F, T2));
  }
  // dgsum4 and dgsum4b: every slot; twice adds twice.
  {
    double g[9] = {}, gb[9] = {};
    dgsum4(g, F.data(), T1.data(), T2.data(), T3.data(), W.data(), term, term, bs, n, 0.0);
    dgsum4b(gb, F.data(), T1.data(), T2.data(), T3.data(), W.data(), term, bs, n, 0.0);
    const std::vector<double>* T[3] = {&T1, &T2, &T3};
    for (int s = 0; s < 3; ++s) {
      EXPECT_DOUBLE_EQ(g[3 * s], f * S(*T[s], F, F));
      EXPECT_DOUBLE_EQ(g[3 * s + 1], f * S(F, *T[s], F));
      EXPECT_DOUBLE_EQ(g[3 * s + 2], f * S(F, F, *T[s]));
      for (int d = 0; d < 3; ++d) EXPECT_EQ(gb[3 * s + d], g[3 * s + d]);
    }
    dgsum4b(gb, F.data(), T1.data(), T2.data(), T3.data(), W.data(), term, bs, n, 0.0);
    for (int e = 0; e < 9; ++e) EXPECT_DOUBLE_EQ(gb[e], 2.0 * g[e]);
  }
  // |f| equal to the threshold: the screened contractions leave the slots alone.
  {
    const double thr = std::abs(f);
    double g1[3] = {0, 0, 0}, g2[3] = {0, 0, 0}, g[9] = {}, gb[9] = {};
    dgsum3(g1, g2, F.data(), T1.data(), T2.data(), W.data(), term, term, bs, n, thr);
    dgsum4(g, F.data(), T1.data(), T2.data(), T3.data(), W.data(), term, term, bs, n, thr);
    dgsum4b(gb, F.data(), T1.data(), T2.data(), T3.data(), W.data(), term, bs, n, thr);
    for (int d = 0; d < 3; ++d) EXPECT_EQ(g1[d] + g2[d], 0.0);
    for (int e = 0; e < 9; ++e) EXPECT_EQ(g[e] + gb[e], 0.0);
    double h[3] = {0, 0, 0};
    dgsum2(h, F.data(), T1.data(), W.data(), term, none, none, bs, n, thr);
    EXPECT_NE(h[0], 0.0);
    // Empty lists add nothing.
    double e2[3] = {0, 0, 0};
    dgsum2(e2, F.data(), T1.data(), W.data(), none, none, none, bs, n, 0.0);
    for (double x : e2) EXPECT_EQ(x, 0.0);
  }
}

TEST(DgCoincidence, CodesOfTheAtomPatterns) {
  const struct {
    std::int32_t atom[4];
    int code;
  } cases[] = {{{0, 0, 0, 1}, 1},  {{0, 1, 1, 1}, 2},  {{0, 0, 1, 1}, 3},  {{0, 1, 0, 1}, 4},
               {{0, 0, 1, 2}, 5},  {{0, 1, 0, 2}, 6},  {{0, 1, 1, 2}, 7},  {{0, 1, 2, 1}, 8},
               {{0, 1, 2, 2}, 9},  {{0, 1, 2, 3}, 10}, {{0, 0, 1, 0}, 11}, {{0, 1, 0, 0}, 12},
               {{0, 1, 1, 0}, 13}, {{0, 1, 2, 0}, 14}, {{4, 4, 4, 4}, 0}};
  for (const auto& c : cases) EXPECT_EQ(dgcoincidence(c.atom), c.code);
}

// A small quartet for the dispatcher's own facts: class 8 (S S L D) on three atoms.
struct SmallQuartet {
  GradShell sh[4];
  std::vector<double> D;
  std::vector<std::int32_t> pairNo;
  DgListShell ls[4];
  DgQuartetList l1, l2;
  double bound = 0.0;
  SmallQuartet(bool sameBraShell) {
    const double centre[3][3] = {{0.1, 0.0, 0.3}, {1.2, 0.0, -0.4}, {-0.5, 0.0, 0.8}};
    const int l[4] = {0, 0, 1, 2}, atom[4] = {0, 0, 1, 2};
    int first = 0;
    for (int p = 0; p < 4; ++p) {
      GradShell& s = sh[p];
      s.atom = atom[p];
      s.l = l[p];
      s.comp0 = l[p] == 2 ? 4 : 0;
      s.ncomp = l[p] == 0 ? 1 : l[p] == 1 ? 4 : 6;
      s.nprim = 2;
      for (int d = 0; d < 3; ++d) s.centre[static_cast<std::size_t>(d)] = centre[atom[p]][d];
      for (int k = 0; k < 2; ++k) {
        s.exps[static_cast<std::size_t>(k)] = (p < 2 ? 2.1 : 1.3 + p) / (1.0 + 3.0 * k);
        s.cs[static_cast<std::size_t>(k)] = s.cd[static_cast<std::size_t>(k)] = 0.6 - 0.2 * k;
        s.cp[static_cast<std::size_t>(k)] = 0.4 + 0.1 * k;
        s.cd3[static_cast<std::size_t>(k)] = s.cd[static_cast<std::size_t>(k)] * kRoot3;
      }
      s.first = (p == 1 && sameBraShell) ? 0 : first;
      if (!(p == 1 && sameBraShell)) first += s.ncomp;
      ls[p] = {(p == 1 && sameBraShell) ? 0 : p, l[p], s.first, false};
    }
    const int n = first;
    D.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    pairNo.resize(D.size());
    for (int i = 0; i < n; ++i)
      for (int j = 0; j <= i; ++j) {
        D[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(n)] =
            D[static_cast<std::size_t>(j) + static_cast<std::size_t>(i) * static_cast<std::size_t>(n)] =
                0.5 + 0.3 * std::cos(i + 2.0 * j);
        pairNo[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(n)] =
            pairNo[static_cast<std::size_t>(j) + static_cast<std::size_t>(i) * static_cast<std::size_t>(n)] =
                i * (i + 1) / 2 + j;
      }
    DgDensities d;
    d.n = n;
    d.d1 = D.data();
    d.pairNumber = pairNo.data();
    dgprim(8, 0, nullptr, ls, d, l1, l2, bound, dgltab(), 0.0);
  }
  DgClassInput input(int code) const {
    DgClassInput in;
    in.cls = 8;
    in.code = code;
    in.bound = bound;
    in.frameCode = 2;
    in.lists[0] = &l1;
    in.lists[1] = &l2;
    for (int p = 0; p < 4; ++p) {
      in.pos[p].index = ls[p].index;
      in.pos[p].shell = &sh[p];
      for (int d = 0; d < 3; ++d) in.pos[p].centre[d] = sh[p].centre[static_cast<std::size_t>(d)];
      in.pos[p].atom = sh[p].atom;
    }
    return in;
  }
};

TEST(DgClassFacts, SelectionFallbackScreensAndTheFoldedBra) {
  const SmallQuartet q(false);
  double g[9];
  DgClassInput in = q.input(5);
  dgclass(in, g);
  double norm = 0.0;
  for (double x : g) norm += std::abs(x);
  EXPECT_GT(norm, 0.0);
  EXPECT_EQ(g[3] + g[4] + g[5], 0.0);  // code 5: slots 1 and 3
  // Selection: none of the four atoms selected gives zeros; mode 0 ignores the flags.
  const std::int32_t none[3] = {0, 0, 0}, one[3] = {0, 0, 1};
  in.selected = none;
  in.selectMode = 1;
  double gs[9];
  dgclass(in, gs);
  for (double x : gs) EXPECT_EQ(x, 0.0);
  in.selected = one;
  dgclass(in, gs);
  for (int e = 0; e < 9; ++e) EXPECT_EQ(gs[e], g[e]);
  in.selected = none;
  in.selectMode = 0;
  dgclass(in, gs);
  for (int e = 0; e < 9; ++e) EXPECT_EQ(gs[e], g[e]);
  // Codes 0 and 15 run code 1.
  double g1[9], gb[9];
  DgClassInput c1 = q.input(1);
  dgclass(c1, g1);
  for (const int bad : {0, 15}) {
    DgClassInput c = q.input(bad);
    dgclass(c, gb);
    for (int e = 0; e < 9; ++e) EXPECT_EQ(gb[e], g1[e]) << bad;
  }
  // A bound of zero fails every pair estimate: nothing is added.
  DgClassInput z = q.input(5);
  z.bound = 0.0;
  dgclass(z, gb);
  for (double x : gb) EXPECT_EQ(x, 0.0);
  // The same S shell at positions 1 and 2: the triangle of bra pairs with doubled off-diagonal
  // factors gives the full double loop's gradient.
  const SmallQuartet same(true);
  DgClassInput folded = same.input(5);
  DgClassInput full = same.input(5);
  full.pos[1].index = 7;  // the shell's data under another number: every pair visited
  double gf[9], gu[9];
  dgclass(folded, gf);
  dgclass(full, gu);
  for (int e = 0; e < 9; ++e) EXPECT_NEAR(gf[e], gu[e], 1e-13 * std::max(1.0, std::abs(gu[e])));
}

}  // namespace
