// The steps of the d-quartet derivative code one by one: the factor table against its recurrence
// and against the transfer-built tables of the s/L code, the derivative kernels' position maps,
// origins and bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "d_quartet_kernels.h"
#include "rys_tables.h"

using qv::gradient::DgClass;
using qv::gradient::PrimPair;
using qv::gradient::RysRanges;
using qv::gradient::RysTables;
using qv::gradient::dgdesc;

using namespace qv;

namespace {

// The fifteen patterns of s, L and d with a d shell last, as index ranges.
const std::vector<std::array<int, 4>>& dClasses() {
  static const std::vector<std::array<int, 4>> c = {
      {0, 0, 0, 2}, {0, 0, 1, 2}, {0, 1, 0, 2}, {0, 1, 1, 2}, {1, 1, 0, 2}, {1, 1, 1, 2}, {0, 0, 2, 2}, {0, 1, 2, 2},
      {0, 2, 0, 2}, {0, 2, 1, 2}, {1, 1, 2, 2}, {1, 2, 1, 2}, {0, 2, 2, 2}, {1, 2, 2, 2}, {2, 2, 2, 2}};
  return c;
}

// Row inputs of one made-up primitive quartet; origins 1 in x and y, a weight in z.
struct Rows {
  DgClass k;
  std::vector<double> F, PQ, PB, PA, QD, QC, b;
  double m = -0.5 / 1.7, h = 0.5 / 2.3;
  explicit Rows(const std::array<int, 4>& l, double bscale = 1.0) : k(dgdesc(l[0], l[1], l[2], l[3])) {
    const int rows = 3 * k.n;
    F.assign(static_cast<std::size_t>(rows * k.bs) + 8, -777.0);  // sentinels past the table
    for (int r = 0; r < rows; ++r) {
      PQ.push_back(0.3 - 0.11 * r);
      PB.push_back(-0.4 + 0.07 * r);
      PA.push_back(0.25 + 0.05 * r);
      QD.push_back(-0.15 + 0.09 * r);
      QC.push_back(0.6 - 0.04 * r);
      b.push_back(bscale * (0.2 + 0.1 * (r % k.n)));
      F[static_cast<std::size_t>(r * k.bs)] = r < 2 * k.n ? 1.0 : 0.8 - 0.1 * (r % k.n);
    }
    dgfact(F.data(), PQ.data(), PB.data(), PA.data(), QD.data(), QC.data(), b.data(), m, h, rows, k);
  }
  double at(int row, int i, int j, int kk, int l) const {
    return F[static_cast<std::size_t>(row * k.bs + i * k.stride[0] + j * k.stride[1] + kk * k.stride[2] + l)];
  }
};

TEST(DgFact, WorkedEntriesFollowTheRecurrence) {
  // SSSD: two entries per row.
  const Rows sssd({0, 0, 0, 2});
  for (int r = 0; r < 3 * sssd.k.n; ++r) {
    const double F0 = sssd.at(r, 0, 0, 0, 0), bb = sssd.b[r], he = -sssd.m;
    const double C4 = sssd.QD[r] + bb * sssd.m * sssd.PQ[r], B01 = he * (1.0 - bb * he);
    EXPECT_DOUBLE_EQ(sssd.at(r, 0, 0, 0, 1), C4 * F0);
    EXPECT_NEAR(sssd.at(r, 0, 0, 0, 2), C4 * C4 * F0 + B01 * F0, 1e-15);
  }
  EXPECT_EQ(sssd.F[static_cast<std::size_t>(3 * sssd.k.n * sssd.k.bs)], -777.0);
  // SSLD: the five entries of a row.
  const Rows ssld({0, 0, 1, 2});
  for (int r = 0; r < 3 * ssld.k.n; ++r) {
    const double F0 = ssld.at(r, 0, 0, 0, 0), bb = ssld.b[r], he = -ssld.m;
    const double C3 = ssld.QC[r] + bb * ssld.m * ssld.PQ[r], C4 = ssld.QD[r] + bb * ssld.m * ssld.PQ[r];
    const double B01 = he * (1.0 - bb * he);
    EXPECT_NEAR(ssld.at(r, 0, 0, 1, 0), C3 * F0, 1e-15);
    EXPECT_NEAR(ssld.at(r, 0, 0, 1, 1), C4 * ssld.at(r, 0, 0, 1, 0) + B01 * F0, 1e-15);
    EXPECT_NEAR(ssld.at(r, 0, 0, 1, 2),
                C4 * ssld.at(r, 0, 0, 1, 1) + B01 * ssld.at(r, 0, 0, 1, 0) + B01 * ssld.at(r, 0, 0, 0, 1), 1e-15);
  }
  // LLSD: the bra entries.
  const Rows llsd({1, 1, 0, 2});
  for (int r = 0; r < 3 * llsd.k.n; ++r) {
    const double F0 = llsd.at(r, 0, 0, 0, 0), bb = llsd.b[r];
    const double C1 = llsd.PA[r] + bb * llsd.h * llsd.PQ[r], C2 = llsd.PB[r] + bb * llsd.h * llsd.PQ[r];
    const double B10 = llsd.h * (1.0 - bb * llsd.h);
    EXPECT_NEAR(llsd.at(r, 1, 0, 0, 0), C1 * F0, 1e-15);
    EXPECT_NEAR(llsd.at(r, 0, 1, 0, 0), C2 * F0, 1e-15);
    EXPECT_NEAR(llsd.at(r, 1, 1, 0, 0), C1 * C2 * F0 + B10 * F0, 1e-15);
  }
}

TEST(DgFact, WithoutCouplingTheBraAndKetSeparate) {
  // b = 0: F(i,j,k,l) F0 = F(i,j,0,0) F(0,0,k,l) in every row.
  const Rows t({2, 2, 2, 2}, 0.0);
  for (int r = 0; r < 3 * t.k.n; ++r)
    for (int i = 0; i <= 2; ++i)
      for (int j = 0; j <= 2; ++j)
        for (int k = 0; k <= 2; ++k)
          for (int l = 0; l <= 2; ++l)
            EXPECT_NEAR(t.at(r, i, j, k, l) * t.at(r, 0, 0, 0, 0), t.at(r, i, j, 0, 0) * t.at(r, 0, 0, k, l), 1e-14);
}

TEST(DgFact, EqualsTheTransferBuiltTablesOfTheSameRoot) {
  // One primitive quartet, one root: the recurrence with a power on every centre against the
  // vertical recurrence and the transfers of the s/L code's tables.
  const double A[3] = {0.1, -0.2, 0.3}, B[3] = {1.3, 0.4, -0.5}, C[3] = {-0.6, 1.5, 0.9}, D[3] = {0.8, -1.1, 1.7};
  const double a = 1.3, bx = 0.7, c = 2.1, d = 0.9, u = 0.37;
  PrimPair bra{a, bx, a + bx, 1.0, {}, 0, 0}, ket{c, d, c + d, 1.0, {}, 0, 0};
  double AB[3], CD[3], PA[3], QC[3];
  for (int k = 0; k < 3; ++k) {
    bra.P[k] = (a * A[k] + bx * B[k]) / bra.p;
    ket.P[k] = (c * C[k] + d * D[k]) / ket.p;
    AB[k] = A[k] - B[k];
    CD[k] = C[k] - D[k];
    PA[k] = bra.P[k] - A[k];
    QC[k] = ket.P[k] - C[k];
  }
  RysTables<5, 3, 5, 3> ref;
  rysTables(u, bra, ket, AB, CD, PA, QC, RysRanges{4, 4, 2, 2}, ref);
  const DgClass k = dgdesc(2, 2, 2, 2);
  const double rho = bra.p * ket.p / (bra.p + ket.p);
  std::vector<double> F(static_cast<std::size_t>(3 * k.bs)), PQ(3), PB(3), PAr(3), QD(3), QCr(3), b(3, 2.0 * rho * u);
  for (int x = 0; x < 3; ++x) {
    F[static_cast<std::size_t>(x * k.bs)] = 1.0;
    PQ[x] = ket.P[x] - bra.P[x];
    PB[x] = bra.P[x] - B[x];
    PAr[x] = PA[x];
    QD[x] = ket.P[x] - D[x];
    QCr[x] = QC[x];
  }
  dgfact(F.data(), PQ.data(), PB.data(), PAr.data(), QD.data(), QCr.data(), b.data(), -0.5 / ket.p, 0.5 / bra.p, 3, k);
  for (int x = 0; x < 3; ++x)
    for (int i = 0; i <= 2; ++i)
      for (int j = 0; j <= 2; ++j)
        for (int kk = 0; kk <= 2; ++kk)
          for (int l = 0; l <= 2; ++l) {
            const double want = ref.X[x][i][j][kk][l];
            const double got = F[static_cast<std::size_t>(x * k.bs + i * k.stride[0] + j * k.stride[1] + kk * k.stride[2] + l)];
            EXPECT_NEAR(got, want, 1e-13 * std::max(1.0, std::abs(want))) << x << i << j << kk << l;
          }
}

TEST(DgRys, PositionMapsOriginsAndBounds) {
  for (const auto& l : dClasses()) {
    SCOPED_TRACE(testing::Message() << l[0] << l[1] << l[2] << l[3]);
    const Rows t(l);
    const DgClass& k = t.k;
    const int n = k.n, size = 3 * n * k.bs;
    std::vector<double> c(3 * n), p(n), s(n), w(n), zero(n, 0.0);
    for (int r = 0; r < 3 * n; ++r) c[r] = 0.9 - 0.2 * r;
    for (int r = 0; r < n; ++r) {
      p[r] = 0.3 + 0.1 * r;
      s[r] = -0.7 + 0.05 * r;
      w[r] = 0.45 - 0.15 * r;
    }
    auto table = [&] { return std::vector<double>(static_cast<std::size_t>(size) + 8, -555.0); };
    // dgrys2 with (p, s, s) and dgrys1 with (p, p, s) give positions 1-4 the vectors p, p, s, s.
    std::vector<double> T1 = table(), T2 = table(), T3 = table(), T0 = table();
    dgrys1(t.F.data(), T1.data(), c.data(), p.data(), p.data(), s.data(), k);
    dgrys2(t.F.data(), T2.data(), c.data(), p.data(), s.data(), s.data(), k);
    dgrys3(t.F.data(), T3.data(), c.data(), p.data(), p.data(), s.data(), s.data(), k);
    EXPECT_EQ(T1, T2);
    EXPECT_EQ(T1, T3);
    // Nothing is written past the table; origins are the derivative factors (times the z origin).
    for (int e = size; e < size + 8; ++e) EXPECT_EQ(T1[static_cast<std::size_t>(e)], -555.0);
    for (int r = 0; r < 3 * n; ++r)
      EXPECT_DOUBLE_EQ(T1[static_cast<std::size_t>(r * k.bs)], c[r] * t.F[static_cast<std::size_t>(r * k.bs)]);
    // Zero vectors: the factor table times the derivative factors.
    dgrys3(t.F.data(), T0.data(), c.data(), zero.data(), zero.data(), zero.data(), zero.data(), k);
    for (int r = 0; r < 3 * n; ++r)
      for (int e = 0; e < k.bs; ++e)
        EXPECT_DOUBLE_EQ(T0[static_cast<std::size_t>(r * k.bs + e)], c[r] * t.F[static_cast<std::size_t>(r * k.bs + e)]);
    // dgrys1's first vector reaches only entries with i > 0, dgrys2's second only those with k > 0.
    std::vector<double> U1 = table(), U2 = table(), V2 = table();
    dgrys1(t.F.data(), U1.data(), c.data(), w.data(), p.data(), s.data(), k);
    dgrys2(t.F.data(), U2.data(), c.data(), p.data(), w.data(), s.data(), k);
    dgrys2(t.F.data(), V2.data(), c.data(), p.data(), s.data(), s.data(), k);
    for (int r = 0; r < 3 * n; ++r)
      for (int e = 0; e < k.bs; ++e) {
        const std::size_t q = static_cast<std::size_t>(r * k.bs + e);
        const int i = e / k.stride[0], kk = (e / k.stride[2]) % (l[2] + 1);
        if (i == 0) {
          EXPECT_EQ(U1[q], T1[q]);
        }
        if (kk == 0) {
          EXPECT_EQ(U2[q], V2[q]);
        }
      }
  }
}

}  // namespace
