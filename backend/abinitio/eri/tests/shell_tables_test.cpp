// Function numberings, packed indices, atom ranges, primitive tables, symmetry maps, frozen core.
#include "qv/eri/shell_tables.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using qv::eri::atshells;
using qv::eri::cartesianShellCounts;
using qv::eri::nfrozen;
using qv::eri::pairPrimitives;
using qv::eri::shellOffsets;
using qv::eri::shlfun;
using qv::eri::symmapNoInverseMessage;
using qv::eri::SymmetryMaps;
using qv::eri::trimap;
using qv::eri::trindx;
using qv::eri::trpack;

using namespace qv;
using qv::chem::PrimCoefRecord;
using qv::chem::ShellRecord;

TEST(ShellTables, FunctionNumberingCountsReducedShells) {
  // S, L, pure-P, D, pure-D on two atoms.
  const std::vector<ShellRecord> sh = {
      {0, 3, 1, 1, 0}, {1, 2, 4, 1, 0}, {1, 1, 6, 1, 1}, {2, 1, 7, 2, 0}, {2, 1, 8, 2, 1}};
  std::vector<std::int32_t> first(5), count(5), firstCart(5);
  std::int32_t maxType = -1, cart = 0;
  shellOffsets(5, sh.data(), maxType, first.data(), count.data());
  EXPECT_EQ(maxType, 2);
  EXPECT_EQ(count, (std::vector<std::int32_t>{1, 4, 3, 6, 5}));
  // First functions are 1-based running sums of the counts: 1, 1 + 1 = 2, 2 + 4 = 6, 6 + 3 = 9, 9
  // + 6 = 15.
  EXPECT_EQ(first, (std::vector<std::int32_t>{1, 2, 6, 9, 15}));
  cartesianShellCounts(5, sh.data(), cart, firstCart.data());
  // In the Cartesian count a pure P shell takes 4 rows and a pure D shell 6, so the total is 1 + 4
  // + 4 + 6 + 6 = 21 against 19 functions in the reduced numbering.
  EXPECT_EQ(cart, 21);
  EXPECT_EQ(firstCart, (std::vector<std::int32_t>{1, 2, 6, 10, 16}));
  // One shell: first 1 and its count.
  shellOffsets(1, sh.data() + 3, maxType, first.data(), count.data());
  EXPECT_EQ(first[0], 1);
  EXPECT_EQ(count[0], 6);
}

TEST(ShellTables, ShlfunExpandsPureShellsOntoCartesianRows) {
  // Pure P (3 functions) then pure D (5): Cartesian 4 + 6 rows.
  const std::vector<ShellRecord> sh = {{1, 1, 1, 1, 1}, {2, 1, 2, 1, 1}};
  const int nbf = 8, ncart = 10;
  std::vector<double> src(nbf * nbf, 0.0);
  // With unit columns as the source, column j of the result is the Cartesian expansion of function
  // j alone.
  for (int j = 0; j < nbf; ++j) src[j + nbf * j] = 1.0;  // unit columns
  std::vector<std::int32_t> work(nbf), firstCart = {1, 5};
  // The filler 7.0 shows up in the comparisons if shlfun leaves a row unwritten, such as the s row
  // of a pure P shell.
  std::vector<double> tgt(ncart * nbf, 7.0);
  shlfun(2, sh.data(), nbf, src.data(), work.data(), ncart, firstCart.data(), tgt.data());
  auto col = [&](int j) { return std::vector<double>(tgt.begin() + ncart * j, tgt.begin() + ncart * (j + 1)); };
  EXPECT_EQ(col(0), (std::vector<double>{0, 1, 0, 0, 0, 0, 0, 0, 0, 0}));  // px; s row 0
  EXPECT_EQ(col(3), (std::vector<double>{0, 0, 0, 0, -0.5, -0.5, 1, 0, 0, 0}));  // d1
  EXPECT_EQ(col(4), (std::vector<double>{0, 0, 0, 0, 0.86602540378444, -0.86602540378444, 0, 0, 0, 0}));
  EXPECT_EQ(col(7), (std::vector<double>{0, 0, 0, 0, 0, 0, 0, 0, 0, 1}));  // d5 = yz
  // Without reduced shells it is a plain copy.
  const std::vector<ShellRecord> cart = {{1, 1, 1, 1, 0}};
  std::vector<double> s4 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, t4(16);
  std::vector<std::int32_t> w4(4), f4 = {1};
  shlfun(1, cart.data(), 4, s4.data(), w4.data(), 4, f4.data(), t4.data());
  EXPECT_EQ(t4, s4);
}

TEST(ShellTables, PackedIndexTables) {
  std::vector<std::int64_t> idx(9), idx2(9);
  std::vector<std::int32_t> rc(12);
  trimap(3, 6, idx.data(), rc.data());
  // For i >= j the packed index is i(i-1)/2 + j, for example 3 + 2 = 5 for (3, 2), and the full
  // table is symmetric. The second array is the way back: for each packed index the larger index,
  // then the smaller.
  EXPECT_EQ(idx, (std::vector<std::int64_t>{1, 2, 4, 2, 3, 5, 4, 5, 6}));
  EXPECT_EQ(rc, (std::vector<std::int32_t>{1, 1, 2, 1, 2, 2, 3, 1, 3, 2, 3, 3}));
  trindx(3, idx2.data());
  EXPECT_EQ(idx2, idx);
  // Each element holds its own packed index, so correct packing yields 1 to 6 in order.
  const std::vector<double> sq = {1, 2, 4, 2, 3, 5, 4, 5, 6};
  std::vector<double> packed(6);
  trpack(3, sq.data(), packed.data());
  EXPECT_EQ(packed, (std::vector<double>{1, 2, 3, 4, 5, 6}));
}

TEST(ShellTables, AtomShellRangesMarkAtomsWithoutShells) {
  const std::vector<ShellRecord> sh = {{0, 1, 1, 1, 0}, {1, 1, 2, 1, 0}, {0, 1, 3, 3, 0}};
  std::vector<std::int32_t> r(6, 99);
  atshells(3, 3, sh.data(), r.data());
  EXPECT_EQ(r[0], 1);
  EXPECT_EQ(r[1], 1);
  // Each atom has two entries, its first shell (1-based) and its number of shells minus one. Atom
  // 1 with two shells gives 1 and 1, atom 3 with one shell gives 3 and 0, and atom 2 without
  // shells is marked by -1.
  EXPECT_EQ(r[3], -1);
  EXPECT_EQ(r[4], 3);
  EXPECT_EQ(r[5], 0);
}

TEST(ShellTables, PairFactorsAndFinishedCoefficients) {
  // Two S primitives on atom 1, one D primitive on atom 2 at distance d.
  const std::vector<ShellRecord> sh = {{0, 2, 1, 1, 0}, {2, 1, 3, 2, 0}};
  const double a = 1.0, b = 2.0, c = 3.0;
  const std::vector<double> expo = {a, b, c};
  // Distance so that a*c/(a+c) |R|^2 = 200 exactly for the first pair.
  const double r2 = 200.0 * (a + c) / (a * c);
  const std::vector<double> coords = {0, 0, 0, 0, 0, std::sqrt(r2)};
  const std::vector<PrimCoefRecord> in = {{0.5, 0, 0, 0}, {-0.7, 0, 0, 0}, {0, 0, 0.9, 0}};
  std::vector<double> pexp(3), f(9);
  std::vector<std::int32_t> patom(3), poff(2);
  std::vector<PrimCoefRecord> out(3);
  pairPrimitives(2, sh.data(), 3, expo.data(), in.data(), 2, coords.data(), 3,
                 {pexp.data(), patom.data(), f.data(), poff.data(), out.data()});
  EXPECT_EQ(poff, (std::vector<std::int32_t>{0, 2}));
  EXPECT_EQ(patom, (std::vector<std::int32_t>{1, 1, 2}));
  EXPECT_EQ(f[0], 1.0);
  EXPECT_EQ(f[1], 1.0);  // same atom
  // The exponent is recomputed from the stored coordinate because squaring a rounded root may land
  // on either side of 200. The expectation below follows whichever side it is: up to and including
  // 200 the exponential is kept, above it the factor is exactly zero. For the second primitive 6/5
  // * 266.7 = 320 is clearly beyond the limit.
  const double x13 = a * c / (a + c) * coords[5] * coords[5];
  EXPECT_EQ(f[6], x13 <= 200 ? std::exp(-x13) : 0.0);
  EXPECT_EQ(f[6], f[2]);
  EXPECT_EQ(f[7], 0.0);  // b c/(b+c) r2 > 200
  // The D coefficient goes in through the third field and must come out in s as well. The fourth
  // field holds a magnitude, so -0.7 gives 0.7 below.
  EXPECT_EQ(out[2].s, 0.9);
  EXPECT_EQ(out[2].fourth, 0.9);
  EXPECT_EQ(out[1].fourth, 0.7);
}

TEST(ShellTables, SymmetryMapsAndMissingInverse) {
  // Two atoms swapped by C2 about z; one shell each.
  const std::vector<ShellRecord> sh = {{2, 1, 1, 1, 0}, {2, 1, 2, 2, 0}};
  // Image tables have 48 slots per atom, one for each possible operation, so operation k of atom a
  // (both 1-based) sits at k - 1 + 48 * (a - 1).
  std::vector<std::int32_t> imgIn(48 * 2, 0);
  imgIn[0] = 1;   // identity: atom 1 -> 1
  imgIn[48] = 2;  //           atom 2 -> 2
  imgIn[1] = 2;   // C2z:      atom 1 -> 2
  imgIn[49] = 1;  //           atom 2 -> 1
  const std::vector<double> ops = {1, 0, 0, 0, 1, 0, 0, 0, 1, -1, 0, 0, 0, -1, 0, 0, 0, 1};
  std::vector<std::int32_t> img(48 * 2), shImg(48 * 2), inv(2), work(3);
  std::vector<double> opsCopy(18), drot(72);
  const SymmetryMaps maps{img.data(), shImg.data(), inv.data(), opsCopy.data(), drot.data(),
                          work.data()};
  ASSERT_EQ(symmap(0, 2, 2, imgIn.data(), ops.data(), 2, sh.data(), maps), 0);
  EXPECT_EQ(shImg[1], 2);
  EXPECT_EQ(shImg[49], 1);
  // The identity and a twofold rotation are each their own inverse.
  EXPECT_EQ(inv, (std::vector<std::int32_t>{1, 2}));
  EXPECT_EQ(work, (std::vector<std::int32_t>{1, 2, 3}));
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) {
      EXPECT_NEAR(drot[i + 6 * j], i == j ? 1.0 : 0.0, 1e-14);  // identity operation
      const double want = i != j ? 0.0 : (i >= 4 ? -1.0 : 1.0);  // C2z flips xz and yz
      // Each operation has a 6 by 6 block, so the second one starts at element 36.
      EXPECT_NEAR(drot[36 + i + 6 * j], want, 1e-14);
    }
  // Pure form of the identity is the identity on d1..d5.
  ASSERT_EQ(symmap(1, 2, 1, imgIn.data(), ops.data(), 2, sh.data(), maps), 0);
  // The pure matrix is 5 by 5 but keeps the column stride of 6.
  for (int i = 0; i < 5; ++i)
    for (int j = 0; j < 5; ++j) EXPECT_NEAR(drot[i + 6 * j], i == j ? 1.0 : 0.0, 1e-14);
  // A lone C4 without its powers has no inverse.
  const std::vector<double> c4 = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 0, -1, 0, 0, 0, 0, 1};
  // The return value is the 1-based number of the first operation without an inverse, here 2, and
  // 0 on success. The same number goes into the message.
  EXPECT_EQ(symmap(0, 2, 2, imgIn.data(), c4.data(), 2, sh.data(), maps), 2);
  EXPECT_EQ(symmapNoInverseMessage(2),
            "\n  ***ERROR*** No inverse operation has been found for symmetry operation  2");
}

TEST(ShellTables, FrozenCoreCounts) {
  const std::vector<std::int32_t> water = {8, 1, 1}, hcl = {17, 1}, heavy = {55, 36, 54};
  // The counts are orbitals, not electrons: oxygen freezes 1s and hydrogen nothing. Chlorine
  // freezes 1s, 2s and 2p, which makes 1 + 1 + 3 = 5.
  EXPECT_EQ(nfrozen(3, water.data()), 1);
  EXPECT_EQ(nfrozen(2, hcl.data()), 5);
  // Atomic number 55 adds nothing to the sum, 36 adds 14 and 54 adds 23.
  EXPECT_EQ(nfrozen(3, heavy.data()), 0 + 14 + 23);
}
