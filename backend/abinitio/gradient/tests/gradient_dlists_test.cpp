// Density-weighted quartet lists of d quartets, the local frames and the rotation of density
// blocks: enumeration, weights, parity routing, cursors past screened entries, and the local
// frame's gradient against the molecular-frame kernel.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "d_class.h"
#include "d_quartet_kernels.h"
#include "d_quartet_lists.h"

using qv::gradient::DgClass;
using qv::gradient::DgDensities;
using qv::gradient::DgListShell;
using qv::gradient::DgListTables;
using qv::gradient::DgQuartetList;
using qv::gradient::dgClassOf;
using qv::gradient::dgframe2;
using qv::gradient::dgframe3;
using qv::gradient::dgframe4;
using qv::gradient::dgltab;
using qv::gradient::dgrotden;
using qv::gradient::dgrotset;
using qv::gradient::dgshape;

using namespace qv;

namespace {

// A density over n functions with no zero element and its pair numbers.
struct Dens {
  std::int32_t n;
  std::vector<double> D;
  std::vector<std::int32_t> pairNo;
  explicit Dens(std::int32_t nf)
      : n(nf), D(static_cast<std::size_t>(nf) * static_cast<std::size_t>(nf)), pairNo(D.size()) {
    for (int i = 0; i < n; ++i)
      for (int j = 0; j <= i; ++j) {
        const double v = 0.3 + 0.2 * std::sin(1.1 * i + 0.6 * j + 0.4) + (i == j ? 0.4 : 0.0);
        D[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(n)] =
            D[static_cast<std::size_t>(j) + static_cast<std::size_t>(i) * static_cast<std::size_t>(n)] = v;
        pairNo[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(n)] =
            pairNo[static_cast<std::size_t>(j) + static_cast<std::size_t>(i) * static_cast<std::size_t>(n)] =
                i * (i + 1) / 2 + j;
      }
  }
  DgDensities view(double exchange = 1.0) const {
    DgDensities d;
    d.n = n;
    d.d1 = D.data();
    d.pairNumber = pairNo.data();
    d.exchange = exchange;
    return d;
  }
  double at(int i, int j) const {
    return D[static_cast<std::size_t>(i) + static_cast<std::size_t>(j) * static_cast<std::size_t>(n)];
  }
};

// Powers of the function quartet behind an entry of a D D D D list (strides 27, 9, 3, 1).
std::array<int, 3> powerSums(const DgQuartetList& l, int e, std::int32_t K) {
  std::array<int, 3> s{};
  const std::int32_t pos[3] = {l.px[static_cast<std::size_t>(e)], l.py[static_cast<std::size_t>(e)] - K,
                               l.pz[static_cast<std::size_t>(e)] - 2 * K};
  for (int d = 0; d < 3; ++d)
    for (int m = pos[d], p = 0; p < 4; ++p, m /= 3) s[static_cast<std::size_t>(d)] += m % 3;
  return s;
}

int find(const DgQuartetList& l, std::int32_t px, std::int32_t py, std::int32_t pz) {
  for (int e = 0; e < l.count; ++e)
    if (l.px[static_cast<std::size_t>(e)] == px && l.py[static_cast<std::size_t>(e)] == py &&
        l.pz[static_cast<std::size_t>(e)] == pz)
      return e;
  return -1;
}

TEST(DgLists, FourEqualDShellsVisitTheUniqueQuartetsOnly) {
  const Dens d(6);
  const DgListShell s[4] = {{0, 2, 0, false}, {0, 2, 0, false}, {0, 2, 0, false}, {0, 2, 0, false}};
  DgQuartetList l1, l2, l3;
  double bound = 0.0;
  // 21 function pairs, 231 pairs of pairs, whichever builder.
  dgprim4(21, s, d.view(), l1, bound, 0.0);
  EXPECT_EQ(l1.count, 231);
  dgprim(21, 0, nullptr, s, d.view(), l1, l2, bound, dgltab(), 0.0);
  EXPECT_EQ(l1.count + l2.count, 231);
  const DgListTables& t = dgltab();
  EXPECT_EQ(t.start[0][1][21] - t.start[0][0][21], 231);
  // On two atoms every quartet with odd x and odd y sums is dropped, whatever its value; the rest
  // goes by parity (x odd: list 1, y odd: list 2, both even: list 3).
  dgprim2(21, 0, nullptr, s, d.view(), l1, l2, l3, bound, 0.0);
  const std::int32_t K = 81 * 5;
  int oddOdd = 0;
  const int N = 6;
  const int pw[6][3] = {{2, 0, 0}, {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
  for (int i = 0; i < N; ++i)
    for (int j = 0; j <= i; ++j)
      for (int k = 0; k <= i; ++k)
        for (int l = 0; l <= (k == i ? j : k); ++l)
          oddOdd += (pw[i][0] + pw[j][0] + pw[k][0] + pw[l][0]) % 2 == 1 &&
                    (pw[i][1] + pw[j][1] + pw[k][1] + pw[l][1]) % 2 == 1;
  EXPECT_GT(oddOdd, 0);
  EXPECT_EQ(l1.count + l2.count + l3.count, 231 - oddOdd);
  const DgQuartetList* lists[3] = {&l1, &l2, &l3};
  for (int q = 0; q < 3; ++q)
    for (int e = 0; e < lists[q]->count; ++e) {
      const auto sum = powerSums(*lists[q], e, K);
      EXPECT_EQ(sum[0] % 2, q == 0 ? 1 : 0) << q;
      EXPECT_EQ(sum[1] % 2, q == 1 ? 1 : 0) << q;
    }
  double largest = 0.0;
  for (const DgQuartetList* l : lists)
    for (int e = 0; e < l->count; ++e)
      largest = std::max(largest, std::abs(l->value[static_cast<std::size_t>(e)]));
  EXPECT_EQ(bound, largest);
}

TEST(DgLists, WeightsHalveEqualFunctionsAndDoubleDistinctOnes) {
  // Entry value = weight x (AB CD - X/4 (AC BD + AD BC)); the weight from the normalisation of the
  // four functions, halved for one function at positions 1 and 2, doubled for two functions at 3
  // and 4, doubled again for two different function pairs.
  const double X = 0.7;
  struct Case {
    const char* what;
    DgListShell s[4];
    int f[4];       // functions (0-based, within each shell)
    double weight;  // expected, before the normalisation
  };
  const double r3 = 1.73205080756888;
  const Case cases[] = {
      // S S | D D, bra one shell, ket one shell: (s s | xx xx) and (s s | yy xx).
      {"same s at 1, 2; one d function at 3, 4",
       {{0, 0, 0}, {0, 0, 0}, {1, 2, 1}, {1, 2, 1}},
       {0, 0, 0, 0},
       1.0},
      {"same s at 1, 2; two d functions", {{0, 0, 0}, {0, 0, 0}, {1, 2, 1}, {1, 2, 1}}, {0, 0, 1, 0}, 2.0},
      {"xy and xx at 3, 4 carry sqrt 3",
       {{0, 0, 0}, {0, 0, 0}, {1, 2, 1}, {1, 2, 1}},
       {0, 0, 3, 0},
       2.0 * r3},
      // D D | D D, one shell: (yy xx | yy xx) is one pair met with itself.
      {"one pair with itself", {{0, 2, 0}, {0, 2, 0}, {0, 2, 0}, {0, 2, 0}}, {1, 0, 1, 0}, 2.0},
      {"two pairs of one shell", {{0, 2, 0}, {0, 2, 0}, {0, 2, 0}, {0, 2, 0}}, {1, 0, 0, 0}, 2.0},
      {"xz xy | xz xy", {{0, 2, 0}, {0, 2, 0}, {0, 2, 0}, {0, 2, 0}}, {4, 3, 4, 3}, 2.0 * r3 * r3 * r3 * r3},
      // Four different shells: every quartet weighs 4.
      {"four shells", {{0, 0, 0}, {1, 1, 1}, {2, 2, 5}, {3, 2, 14}}, {0, 2, 4, 1}, 4.0 * r3},
  };
  const Dens d(20);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int L[3] = {0, 1, 2};
    const int cls = dgClassOf(L[c.s[0].type], L[c.s[1].type], L[c.s[2].type], L[c.s[3].type]);
    ASSERT_GT(cls, 0);
    DgQuartetList l1;
    double bound = 0.0;
    dgprim4(cls, c.s, d.view(X), l1, bound, 0.0);
    const DgClass k = dgshape(cls);
    const int pw[10][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0},
                           {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
    int comp[4], fn[4];
    for (int p = 0; p < 4; ++p) {
      comp[p] = (c.s[p].type == 2 ? 4 : 0) + c.f[p];
      fn[p] = c.s[p].first + c.f[p];
    }
    std::int32_t pos[3];
    for (int x = 0; x < 3; ++x) {
      pos[x] = x * k.bs * k.n;
      for (int p = 0; p < 4; ++p) pos[x] += pw[comp[p]][x] * k.stride[p];
    }
    const int e = find(l1, pos[0], pos[1], pos[2]);
    ASSERT_GE(e, 0);
    const double g =
        d.at(fn[0], fn[1]) * d.at(fn[2], fn[3]) -
        X * 0.25 * (d.at(fn[0], fn[2]) * d.at(fn[1], fn[3]) + d.at(fn[0], fn[3]) * d.at(fn[1], fn[2]));
    EXPECT_DOUBLE_EQ(l1.value[static_cast<std::size_t>(e)], c.weight * g);
  }
}

TEST(DgLists, ScreenedEntriesAreSkippedWithTheirCursors) {
  // Three shells on two atoms and one D shell: lists without a screen, then with a screen equal
  // to one entry's value, which is not kept (strictly above), and smaller entries.
  const Dens d(20);
  const DgListShell s[4] = {{0, 1, 0}, {1, 2, 4}, {2, 1, 10}, {3, 2, 14}};
  DgQuartetList a1, a2, b1, b2;
  double boundA = 0.0, boundB = 0.0;
  for (const bool uhf : {false, true}) {
    SCOPED_TRACE(uhf ? "two densities" : "one density");
    DgDensities v = d.view(0.9);
    std::vector<double> half(d.D.size());
    for (std::size_t q = 0; q < half.size(); ++q) half[q] = 0.5 * d.D[q];
    if (uhf) {
      v.d1 = v.d2 = half.data();
      v.uhf = true;
    }
    dgprim(18, 0, nullptr, s, v, a1, a2, boundA, dgltab(), 0.0);
    ASSERT_GT(a1.count, 3);
    const double cut = std::abs(a1.value[2]);
    dgprim(18, 0, nullptr, s, v, b1, b2, boundB, dgltab(), cut);
    const DgQuartetList* all[2] = {&a1, &a2};
    const DgQuartetList* kept[2] = {&b1, &b2};
    for (int q = 0; q < 2; ++q) {
      int m = 0;
      for (int e = 0; e < all[q]->count; ++e) {
        const std::size_t ue = static_cast<std::size_t>(e);
        if (!(std::abs(all[q]->value[ue]) > cut)) continue;
        ASSERT_LT(m, kept[q]->count);
        const std::size_t um = static_cast<std::size_t>(m);
        EXPECT_EQ(kept[q]->value[um], all[q]->value[ue]);
        EXPECT_EQ(kept[q]->px[um], all[q]->px[ue]);
        EXPECT_EQ(kept[q]->py[um], all[q]->py[ue]);
        EXPECT_EQ(kept[q]->pz[um], all[q]->pz[ue]);
        EXPECT_EQ(kept[q]->cc[um], all[q]->cc[ue]);
        ++m;
      }
      EXPECT_EQ(m, kept[q]->count);
    }
    EXPECT_EQ(find(b1, a1.px[2], a1.py[2], a1.pz[2]), -1);
  }
  // Everything screened: empty lists and a zero bound.
  dgprim(18, 0, nullptr, s, d.view(), b1, b2, boundB, dgltab(), 1e300);
  EXPECT_EQ(b1.count + b2.count, 0);
  EXPECT_EQ(boundB, 0.0);
}

TEST(DgLists, HalfDensitiesForBothSpinsEqualTheClosedShellDensity) {
  const Dens d(20);
  const DgListShell cases[][4] = {{{0, 1, 0}, {1, 2, 4}, {2, 1, 10}, {3, 2, 14}},
                                  {{0, 2, 4}, {0, 2, 4}, {1, 2, 11}, {1, 2, 11}},
                                  {{1, 2, 4}, {1, 2, 4}, {1, 2, 4}, {1, 2, 4}}};
  std::vector<double> half(d.D.size());
  for (std::size_t q = 0; q < half.size(); ++q) half[q] = 0.5 * d.D[q];
  for (const auto& s : cases) {
    const int cls = dgClassOf(s[0].type, s[1].type, s[2].type, s[3].type);
    DgDensities u = d.view(0.6);
    u.d1 = u.d2 = half.data();
    u.uhf = true;
    DgQuartetList r[3], o[3];
    double br = 0.0, bo = 0.0;
    dgprim2(cls, 0, nullptr, s, d.view(0.6), r[0], r[1], r[2], br, 0.0);
    dgprim2(cls, 0, nullptr, s, u, o[0], o[1], o[2], bo, 0.0);
    for (int q = 0; q < 3; ++q) {
      ASSERT_EQ(r[q].count, o[q].count);
      for (int e = 0; e < r[q].count; ++e) {
        const double want = r[q].value[static_cast<std::size_t>(e)];
        // The same sum in another order of additions.
        EXPECT_NEAR(o[q].value[static_cast<std::size_t>(e)], want, 1e-14 * std::abs(want));
      }
    }
    EXPECT_NEAR(bo, br, 1e-14 * br);
  }
}

TEST(DgLists, AnIdentityRotationChangesNothing) {
  const Dens d(20);
  const DgListShell s[4] = {{0, 1, 0}, {1, 2, 4}, {2, 1, 10}, {3, 2, 14}};
  const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  double rot[500];
  dgrotset(I, rot);
  DgQuartetList a[3], b[3];
  double ba = 0.0, bb = 0.0;
  dgprim2(18, 0, nullptr, s, d.view(), a[0], a[1], a[2], ba, 0.0);
  dgprim2(18, -1, rot, s, d.view(), b[0], b[1], b[2], bb, 0.0);
  for (int q = 0; q < 3; ++q) {
    ASSERT_EQ(a[q].count, b[q].count);
    for (int e = 0; e < a[q].count; ++e)
      EXPECT_EQ(a[q].value[static_cast<std::size_t>(e)], b[q].value[static_cast<std::size_t>(e)]);
  }
  dgprim(18, 0, nullptr, s, d.view(), a[0], a[1], ba, dgltab(), 0.0);
  dgprim(18, -1, rot, s, d.view(), b[0], b[1], bb, dgltab(), 0.0);
  for (int q = 0; q < 2; ++q) {
    ASSERT_EQ(a[q].count, b[q].count);
    for (int e = 0; e < a[q].count; ++e)
      EXPECT_EQ(a[q].value[static_cast<std::size_t>(e)], b[q].value[static_cast<std::size_t>(e)]);
  }
}

TEST(DgRotden, BlocksTurnOnlyWhereTheirShellsHaveDirections) {
  // A rotation about a tilted axis.
  const double c = std::cos(0.7), sn = std::sin(0.7);
  const double M[9] = {c, sn, 0, -sn * 0.8, c * 0.8, 0.6, sn * 0.6, -c * 0.6, 0.8};
  double rot[500], eye[500];
  dgrotset(M, rot);
  const double I[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
  dgrotset(I, eye);
  double in[100];
  for (int q = 0; q < 100; ++q) in[q] = std::sin(0.37 * q + 0.1);
  const int count[4] = {1, 1, 4, 6};
  for (int p = 1; p <= 3; ++p)
    for (int q = 1; q <= 3; ++q) {
      SCOPED_TRACE(testing::Message() << p << " " << q);
      double out[100], same[100];
      std::fill(out, out + 100, -9.0);
      dgrotden(p, q, in, same, eye);
      dgrotden(p, q, in, out, rot);
      for (int j = 0; j < 10; ++j)
        for (int i = 0; i < 10; ++i) {
          const int e = i + 10 * j;
          if (i < count[p] && j < count[q]) {
            EXPECT_DOUBLE_EQ(same[e], in[e]);
          } else {
            EXPECT_EQ(out[e], -9.0);  // outside the leading part: untouched
          }
        }
      // The s row and column of an L shell do not turn; an S shell's single element neither.
      if (p == 2 && q <= 2) {
        EXPECT_EQ(out[0], in[0]);
      }
      if (p == 1 && q == 1) {
        EXPECT_EQ(out[0], in[0]);
      }
    }
  // Codes other than 2 and 3 are S shells.
  double a[100], b[100];
  for (int bad : {0, 4, -1}) {
    dgrotden(bad, 3, in, a, rot);
    dgrotden(1, 3, in, b, rot);
    for (int j = 0; j < 6; ++j) EXPECT_EQ(a[10 * j], b[10 * j]) << bad;
  }
}

TEST(DgFrames, AtomsLandOnTheAxisOrPlaneTheirCodeSays) {
  struct Case {
    int atoms;
    double x[4][3];
    int code;
  };
  const Case cases[] = {
      {2, {{0.3, -0.2, 0.1}, {1.1, 0.7, -0.4}}, 3},
      {2, {{0.3, -0.2, 0.1}, {0.3, -0.2, 1.4}}, 3},  // on z: identity
      {3, {{0.3, -0.2, 0.1}, {1.1, 0.7, -0.4}, {-0.5, 0.9, 0.6}}, 2},
      {3, {{0.3, -0.2, 0.1}, {1.3, -0.2, 0.4}, {-0.5, -0.2, 0.6}}, 2},                   // in xz: identity
      {3, {{0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}, {2.0, 2.0, 2.0}}, 2},                       // on one line
      {4, {{0.3, -0.2, 0.1}, {1.1, 0.7, -0.4}, {-0.5, 0.9, 0.6}, {0.4, 1.8, -0.6}}, 2},  // coplanar
      {4, {{0.3, -0.2, 0.1}, {1.1, 0.7, -0.4}, {-0.5, 0.9, 0.6}, {0.8, -1.1, 1.7}}, 1},
      {4, {{0.0, 0.0, 0.0}, {1.0, 1.0, 1.0}, {2.0, 2.0, 2.0}, {0.5, -1.0, 0.3}}, 2},  // three on a line
  };
  // Make the coplanar case coplanar: atom 4 = atom 1 + 0.6 (2 - 1) + 0.8 (3 - 1).
  Case co = cases[5];
  for (int d = 0; d < 3; ++d)
    co.x[3][d] = co.x[0][d] + 0.6 * (co.x[1][d] - co.x[0][d]) + 0.8 * (co.x[2][d] - co.x[0][d]);
  for (Case c : cases) {
    if (c.atoms == 4 && c.code == 2 && c.x[1][0] == 1.1) c = co;
    double M[9];
    std::int32_t flag = 0, code = 0;
    if (c.atoms == 2) dgframe2(c.x[0], c.x[1], M, flag, code);
    if (c.atoms == 3) dgframe3(c.x[0], c.x[1], c.x[2], M, flag, code);
    if (c.atoms == 4) dgframe4(c.x[0], c.x[1], c.x[2], c.x[3], M, flag, code);
    EXPECT_EQ(code, c.code);
    double y[4][3];
    for (int a = 0; a < c.atoms; ++a)
      for (int r = 0; r < 3; ++r) y[a][r] = M[r] * c.x[a][0] + M[r + 3] * c.x[a][1] + M[r + 6] * c.x[a][2];
    for (int a = 1; a < c.atoms; ++a) {
      if (code == 3) {
        EXPECT_NEAR(y[a][0], y[0][0], 1e-12);
      }
      if (code != 1) {
        EXPECT_NEAR(y[a][1], y[0][1], 1e-12);
      }
    }
    // A rotation: orthonormal columns.
    for (int p = 0; p < 3; ++p)
      for (int q = 0; q < 3; ++q) {
        double s = 0.0;
        for (int r = 0; r < 3; ++r) s += M[r + 3 * p] * M[r + 3 * q];
        EXPECT_NEAR(s, p == q ? 1.0 : 0.0, 1e-14);
      }
  }
}

}  // namespace
