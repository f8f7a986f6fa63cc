// Degeneracy masks, coincidence codes, the reduced-basis matrix and the block maxima.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "qv/scf/direct_fock.h"
#include "qv/scf/fock_tables.h"

using qv::scf::classSize;
using qv::scf::degenMaskLength;
using qv::scf::dmaxblk;
using qv::scf::fockidx;
using qv::scf::puremat;
using qv::scf::qdegen;

using namespace qv;
using qv::chem::ShellRecord;

namespace {

// Sums one variant's mask of 0/1 entries. off holds 1-based starts and is indexed by cls - 1,
// while classSize is indexed by cls itself; the variants of a class follow each other,
// classSize[cls] entries apart.
int ones(const std::vector<std::int32_t>& m, int cls, int variant, const std::vector<std::int32_t>& off) {
  const std::int32_t* p = m.data() + (off[cls - 1] - 1) + (variant - 1) * classSize[cls];
  return std::accumulate(p, p + classSize[cls], 0);
}

TEST(FockTables, MasksKeepOneEntryOfEachEqualSet) {
  std::vector<double> wC(3), wX(3);
  std::vector<std::int32_t> spi(4), off(21);
  // fockidx receives bare pointers, so the masks must have their full length before the call; 6
  // and 21 are the numbers of classes covered.
  std::vector<std::int32_t> masks6(degenMaskLength(6)), masks21(degenMaskLength(21));
  EXPECT_EQ(masks6.size(), 2142u);
  EXPECT_EQ(masks21.size(), 29250u);
  fockidx(2, 2, wC.data(), wX.data(), spi.data(), 6, off.data(), masks6.data());
  // (LL|LL) has 16 x 16 entries. Variant 5 keeps the triangle over the 16 pairs, 16 * 17 / 2 =
  // 136; variant 6 first reduces each pair to 10 and keeps 10 * 11 / 2 = 55.
  EXPECT_EQ(ones(masks6, 6, 5, off), 136);
  EXPECT_EQ(ones(masks6, 6, 6, off), 55);
  EXPECT_EQ(ones(masks6, 3, 2, off), 10);  // (SS|LL), c = d: k3 >= k4
  EXPECT_EQ((std::vector<double>{1, 2, 1}), wC);
  EXPECT_EQ((std::vector<double>{2, 1, 2}), wX);
  EXPECT_EQ((std::vector<std::int32_t>{1, 2, 2, 3}), spi);
  // This call refills off, so the class 6 counts above have to be taken before it.
  fockidx(2, 2, wC.data(), wX.data(), spi.data(), 21, off.data(), masks21.data());
  // From 36 component pairs on each side, 21 of them distinct: 36 * 36, twice 36 * 21, 21 * 21,
  // then the triangles 36 * 37 / 2 = 666 and 21 * 22 / 2 = 231.
  const int want21[6] = {1296, 756, 756, 441, 666, 231};
  for (int v = 1; v <= 6; ++v) EXPECT_EQ(ones(masks21, 21, v, off), want21[v - 1]) << v;
  EXPECT_EQ(ones(masks21, 16, 2, off), 144);  // no condition for SDLD
}

TEST(FockTables, CoincidenceCodes) {
  struct C {
    int a, b, c, d, cls, code;
  };
  // The code depends on the class as well as on which shells coincide: 1 1 1 1 gives 6 in class 6
  // but 2 in class 1, and 1 2 1 2 gives 5 in class 6 but 2 in class 4.
  for (const C& c : {C{1, 2, 3, 4, 6, 0}, C{1, 1, 1, 1, 6, 6}, C{1, 1, 1, 1, 1, 2}, C{1, 2, 1, 2, 4, 2},
                     C{1, 1, 2, 3, 3, 1}, C{1, 1, 2, 2, 6, 4}, C{1, 2, 1, 2, 6, 5}, C{1, 2, 3, 3, 6, 2},
                     C{1, 1, 2, 3, 6, 3}, C{1, 2, 1, 3, 6, 1}, C{1, 1, 2, 3, 11, 2}, C{1, 2, 3, 1, 11, 1},
                     C{1, 2, 3, 3, 13, 2}, C{1, 1, 2, 2, 21, 4}}) {
    // No expected code is negative, so a call that leaves the code unset fails.
    std::int32_t code = -1;
    qdegen(c.a, c.b, c.c, c.d, c.cls, code);
    EXPECT_EQ(code, c.code) << c.a << c.b << c.c << c.d << " class " << c.cls;
  }
}

TEST(FockTables, ReducedBasisMatrixAndBlockMaxima) {
  // An S shell, a P shell (L without s) and a pure D shell.
  const ShellRecord shells[3] = {{0, 1, 1, 1, 0}, {1, 1, 2, 1, 1}, {2, 1, 3, 1, 1}};
  // Reduced sizes 1, 3 and 5 start at 1, 2 and 5; Cartesian sizes 1, 4 and 6 start at 1, 2 and 6.
  // The totals are the 9 and 11 below.
  const std::int32_t firstRed[3] = {1, 2, 5}, firstCart[3] = {1, 2, 6};
  const int nred = 9, ncart = 11;
  std::vector<double> T(nred * ncart);
  puremat(3, nred, ncart, shells, firstRed, firstCart, T.data());
  // 1-based access to a column-major matrix with the reduced functions as rows.
  auto t = [&](int r, int c) { return T[(r - 1) + nred * (c - 1)]; };
  EXPECT_EQ(t(1, 1), 1.0);
  EXPECT_EQ(t(2, 3), 1.0);  // the P shell skips the s component at Cartesian 2
  for (int r = 1; r <= nred; ++r) EXPECT_EQ(t(r, 2), 0.0);
  // xx + yy + zz has no pure D part.
  for (int r = 5; r <= 9; ++r) EXPECT_NEAR(t(r, 6) + t(r, 7) + t(r, 8), 0.0, 1e-15) << r;
  EXPECT_EQ(t(7, 9), 1.0);
  // Block maxima of a zero matrix.
  std::vector<std::int64_t> pack(nred * nred);
  // Symmetric table of 1-based packed positions: (9, 4) and (4, 9) both give 9 * 8 / 2 + 4 = 40.
  for (std::int64_t i = 1; i <= nred; ++i)
    for (std::int64_t j = 1; j <= nred; ++j) pack[(i - 1) + nred * (j - 1)] = i >= j ? i * (i - 1) / 2 + j : j * (j - 1) / 2 + i;
  std::vector<double> M(nred * (nred + 1) / 2, 0.0), dmax(9, 0.0);
  // A maximum of absolute values cannot be negative, so the zero found below must have been
  // written by dmaxblk.
  double W = -1;
  dmaxblk(3, nred, pack.data(), firstRed, M.data(), dmax.data(), W);
  EXPECT_EQ(W, 0.0);
  M[pack[8 + nred * 3] - 1] = -0.25;  // (9, 4): D shell row, P shell column
  // The negative element must come back as its absolute value, in both (D, P) and (P, D) of the 3
  // x 3 shell matrix, with the S block still zero.
  dmaxblk(3, nred, pack.data(), firstRed, M.data(), dmax.data(), W);
  EXPECT_EQ(W, 0.25);
  EXPECT_EQ(dmax[2 + 3 * 1], 0.25);
  EXPECT_EQ(dmax[1 + 3 * 2], 0.25);
  EXPECT_EQ(dmax[0], 0.0);
}

}  // namespace
