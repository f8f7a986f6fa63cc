#include "qv/minimiser/sparse_hessian.h"

#include "objectives.h"
#include "qv/common/messages.h"
#include "qv/minimiser/minimiser.h"
#include "qv/minimiser/sparse_solver.h"
#include "qv/mm/mm_options.h"
#include "qv/text/text_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>
#include <string>
#include <vector>


using namespace qv;
using mintest::makeCalc;
using qv::minimiser::addHessBlock;
using qv::minimiser::buildHessianPattern;
using qv::minimiser::clearHessValues;
using qv::minimiser::copyHessianToPattern;
using qv::minimiser::denseHD;
using qv::minimiser::denseHessian;
using qv::minimiser::DumpPCGatomPairs;
using qv::minimiser::hessianTimesVector;
using qv::minimiser::hessSlot;
using qv::minimiser::orderSparseMatrix;
using qv::minimiser::pairListAdd;
using qv::minimiser::pairListReset;
using qv::minimiser::printSparseHessian;
using qv::minimiser::setUpHessianStorage;
using qv::mm::MmCalcData;
using qv::mm::MmGridState;
using qv::mm::printSparse;
using qv::mm::RUN_USEFROZEN;
using qv::text::dble2eng;

namespace {

// Random symmetric blocks on the stored pairs; returns the dense 3n x 3n matrix they make.
std::vector<double> fillRandom(MmCalcData& d, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> val(-1, 1);
  const int n = d.nAtoms, N = 3 * n;
  std::vector<double> H(N * N, 0.0);
  clearHessValues(d);
  for (int a = 0; a < n; ++a) {
    double h[9];
    for (int r = 0; r < 3; ++r)
      for (int c = r; c < 3; ++c) h[3 * r + c] = h[3 * c + r] = val(rng) + (r == c ? 4 : 0);
    addHessBlock(d, a, a, h);
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) H[(3 * a + r) * N + 3 * a + c] = h[3 * r + c];
    for (int b = a + 1; b < n; ++b) {
      if (hessSlot(d, a, 0, b, 0) < 0) continue;
      for (double& v : h) v = val(rng);
      addHessBlock(d, a, b, h);
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) H[(3 * a + r) * N + 3 * b + c] = H[(3 * b + c) * N + 3 * a + r] = h[3 * r + c];
    }
  }
  return H;
}

std::string& printed() {
  static std::string text;
  return text;
}
void collect(const char* text) { printed() += text; }

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) out.push_back(l);
  return out;
}

std::size_t words(const std::string& line) {
  std::istringstream in(line);
  std::size_t n = 0;
  for (std::string w; in >> w;) ++n;
  return n;
}

}  // namespace

// Pages of three blocks: a row of five blocks takes two pages, every value under its own block's
// heading; a row of one block has 3, 2 and 1 values after 0, 1 and 2 placeholders.
TEST(SparseHessian, PrintedRowsKeepEachValueUnderItsBlock) {
  auto d = makeCalc(5, {{0, 1}, {0, 2}, {0, 3}, {0, 4}});
  // Each value is its own position in the storage.
  for (std::size_t k = 0; k < d->hessValues.size(); ++k) d->hessValues[k] = static_cast<double>(k);
  printed().clear();
  qv::common::activeRun().output.sink = &collect;
  printSparse(5, d->hessValues.data(), d->hessRowStart.data(), d->hessPartner.data());
  qv::common::activeRun().output.sink = nullptr;
  const std::vector<std::string> l = linesOf(printed());
  // Atom 1: page one (heading, x, y, z), page two (heading, x, y, z); then one page per atom.
  ASSERT_EQ(l.size(), 8u + 4 * 4);
  EXPECT_EQ(l[0].substr(0, 8), "====    ");
  EXPECT_EQ(words(l[0]), 1u + 3);  // "====" and three column atoms
  EXPECT_EQ(words(l[4]), 2u);      // two column atoms
  EXPECT_NE(l[4].find("4"), std::string::npos);
  EXPECT_NE(l[4].find("5"), std::string::npos);
  // "   1 x:" then 3 + 6 values; y: a placeholder, 2 + 6; z: two placeholders, 1 + 6.
  EXPECT_EQ(words(l[1]), 2u + 9);
  EXPECT_EQ(words(l[2]), 2u + 1 + 8);
  EXPECT_EQ(words(l[3]), 2u + 2 + 7);
  EXPECT_EQ(words(l[5]), 2u + 6);
  // Atom 1 has four partners: x row 0..14, y row 15..28, z row 29..41. The second page's first
  // value of each sub-row is that of partner 3.
  auto firstValue = [](const std::string& line) {
    std::istringstream in(line);
    std::string w;
    in >> w >> w >> w;
    return w;
  };
  auto eng = [](double v) {
    std::istringstream in(dble2eng(4, v));
    std::string w;
    in >> w;
    return w;
  };
  EXPECT_EQ(firstValue(l[5]), eng(9));
  EXPECT_EQ(firstValue(l[6]), eng(23));
  EXPECT_EQ(firstValue(l[7]), eng(36));
  // Atom 2 starts where atom 1's z row ended.
  EXPECT_EQ(firstValue(l[9]), eng(42));
  EXPECT_EQ(words(l[9]), 2u + 3);
  EXPECT_EQ(words(l[10]), 2u + 1 + 2);
  EXPECT_EQ(words(l[11]), 2u + 2 + 1);
}

TEST(SparseHessian, DumpsNameThePairsTheBlocksAndTheSolverEntries) {
  auto d = makeCalc(3, {{0, 1}, {1, 2}});
  fillRandom(*d, 5);
  char labels[3 * 4] = {'O', '1', 0, 0, 'H', '2', 0, 0, 'H', '3', 0, 0};
  d->labels = labels;
  d->labelWidth = 4;
  d->verbosity = 4;
  std::vector<std::int32_t> IA(10), JA(100);
  std::vector<double> a(100);
  d->pcgWorkSize = 100;
  std::int32_t nv = 0;
  buildHessianPattern(&nv, nullptr, a.data(), IA.data(), JA.data(), d.get());
  copyHessianToPattern(IA.data(), JA.data(), a.data(), d.get());
  printed().clear();
  qv::common::activeRun().output.sink = &collect;
  DumpPCGatomPairs(d.get());
  printSparseHessian(IA.data(), JA.data(), a.data(), d.get());
  qv::common::activeRun().output.sink = nullptr;
  const std::string& t = printed();
  EXPECT_NE(t.find("<   O1,   H2> <   H2,   H3> \n"), std::string::npos);
  EXPECT_NE(t.find("Mid/Far Block Diagonals of Hessian\n"), std::string::npos);
  EXPECT_NE(t.find("Group Block Diagonals of Hessian\n"), std::string::npos);
  // One map line per solver entry, the last that of atom 3's zz.
  const std::size_t map = t.find("PCG hessian map\n");
  ASSERT_NE(map, std::string::npos);
  const std::vector<std::string> l = linesOf(t.substr(map));
  ASSERT_EQ(l.size(), 1u + (IA[9] - 1));
  char last[80];
  std::snprintf(last, sizeof last, "%5d > %3d(%d) : [%3d(%d)] %10g ", IA[9] - 2, 3, 2, 3, 2, a[IA[9] - 2]);
  EXPECT_EQ(l.back(), last);
}

TEST(SparseHessian, AtomWithoutPartnersHasSixValuesAndRowsOfThreeTwoOne) {
  auto d = makeCalc(3, {{0, 2}});
  EXPECT_EQ(d->hessValueStart[1] - d->hessValueStart[0], 6 + 9);
  EXPECT_EQ(d->hessValueStart[2] - d->hessValueStart[1], 6);
  EXPECT_EQ(d->hessEntryCount, 9 + 9);
  std::vector<std::int32_t> IA(10), JA(100);
  std::vector<double> a(100);
  d->pcgWorkSize = 100;
  std::int32_t nv = 0;
  buildHessianPattern(&nv, nullptr, a.data(), IA.data(), JA.data(), d.get());
  // Atom 1 (rows 4..6): 3, 2 and 1 entries, diagonal first.
  EXPECT_EQ(IA[4] - IA[3], 3);
  EXPECT_EQ(IA[5] - IA[4], 2);
  EXPECT_EQ(IA[6] - IA[5], 1);
  EXPECT_EQ(JA[IA[3] - 1], 4);
  // Atom 0's x row: its diagonal block then the three columns of atom 2.
  const std::vector<std::int32_t> row1(JA.begin() + IA[0] - 1, JA.begin() + IA[1] - 1);
  EXPECT_EQ(row1, (std::vector<std::int32_t>{1, 2, 3, 7, 8, 9}));
  EXPECT_EQ(IA[9], 1 + (6 + 3 + 3 + 3) + 6 + 6);
}

TEST(SparseHessian, SolverValuesEqualTheDenseMatrix) {
  auto d = makeCalc(5, {{0, 1}, {1, 2}, {0, 3}, {2, 4}, {3, 4}});
  const std::vector<double> H = fillRandom(*d, 11);
  const int N = 15;
  std::vector<std::int32_t> IA(N + 1), JA(400);
  std::vector<double> a(400);
  d->pcgWorkSize = 400;
  std::int32_t nv = 0;
  buildHessianPattern(&nv, nullptr, a.data(), IA.data(), JA.data(), d.get());
  copyHessianToPattern(IA.data(), JA.data(), a.data(), d.get());
  int count = 0;
  for (int r = 0; r < N; ++r)
    for (int e = IA[r]; e < IA[r + 1]; ++e) {
      const int c = JA[e - 1] - 1;
      EXPECT_GE(c, r);
      EXPECT_DOUBLE_EQ(a[e - 1], H[r * N + c]) << r << "," << c;
      ++count;
    }
  // Every non-zero of the upper triangle is in the pattern.
  int nonzero = 0;
  for (int r = 0; r < N; ++r)
    for (int c = r; c < N; ++c) nonzero += (H[r * N + c] != 0 || r == c);
  EXPECT_EQ(count, nonzero);
}

// The solver's copy reads the values, the extra diagonals and the map of its own time: after new
// values, after the solver reorders the pattern (rows in elimination order, lower columns in
// upper rows) and after the map is laid out anew without a pair the pattern still holds (whose
// entries then read no stored block).
TEST(SparseHessian, EachCopyReadsTheValuesAndTheMapOfItsTime) {
  std::vector<std::pair<int, int>> pairs = {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {0, 5}, {1, 4}};
  auto d = makeCalc(6, pairs);
  const int N = 18;
  std::vector<std::int32_t> IA(N + 1), JA(600), perm(N), invPerm(N), isp(20000);
  std::vector<double> a(600);
  d->pcgWorkSize = 600;
  std::int32_t nv = 0;
  buildHessianPattern(&nv, nullptr, a.data(), IA.data(), JA.data(), d.get());
  auto copyAndCheck = [&](const std::vector<double>& H, const char* when) {
    copyHessianToPattern(IA.data(), JA.data(), a.data(), d.get());
    double diagMax = 0;
    for (int r = 0; r < N; ++r)
      for (int e = IA[r]; e < IA[r + 1]; ++e) {
        const int c = JA[e - 1] - 1;
        EXPECT_EQ(a[e - 1], H[r * N + c]) << when << ": " << r << "," << c;
        if (e == IA[r]) diagMax = std::max(diagMax, H[r * N + c]);
      }
    EXPECT_EQ(d->hessDiagMax, diagMax) << when;
  };
  copyAndCheck(fillRandom(*d, 21), "first");
  std::vector<double> H = fillRandom(*d, 22);
  d->hessMidDiag[6 * 3 + 0] = 0.5;  // atom 3's xx from the range terms
  H[9 * N + 9] += 0.5;
  copyAndCheck(H, "new values");
  d->hessMidDiag[6 * 3 + 0] = 0;
  for (int i = 0; i < N; ++i) perm[i] = invPerm[i] = i + 1;
  std::int32_t flag = 0;
  orderSparseMatrix(N, IA.data(), JA.data(), a.data(), perm.data(), invPerm.data(),
                    static_cast<std::int32_t>(isp.size()), isp.data(), 4, &flag);
  ASSERT_EQ(flag, 0);
  copyAndCheck(fillRandom(*d, 23), "reordered");
  pairs.pop_back();
  pairListReset(d->shortRangePairs, 6);
  for (auto [i, j] : pairs) pairListAdd(d->shortRangePairs, i, j);
  ASSERT_EQ(setUpHessianStorage(d.get()), 0);
  ASSERT_LT(hessSlot(*d, 1, 0, 4, 0), 0);
  copyAndCheck(fillRandom(*d, 24), "new map");
}

TEST(SparseHessian, ProductOfStoredBlocksEqualsDenseProduct) {
  auto d = makeCalc(6, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}, {0, 5}, {1, 4}});
  const std::vector<double> H = fillRandom(*d, 12);
  d->hessMidDiag[6 * 2 + 1] = 0.25;  // an extra xy of atom 2 from the range terms
  const int N = 18;
  std::vector<double> Hd = H;
  Hd[(6 + 0) * N + 6 + 1] += 0.25;
  Hd[(6 + 1) * N + 6 + 0] += 0.25;
  std::mt19937 rng(3);
  std::uniform_real_distribution<double> val(-1, 1);
  std::vector<double> v(N), hv(N);
  for (double& x : v) x = val(rng);
  hessianTimesVector(N, v.data(), hv.data(), nullptr, nullptr, d.get());
  for (int r = 0; r < N; ++r) {
    double s = 0;
    for (int c = 0; c < N; ++c) s += Hd[r * N + c] * v[c];
    EXPECT_NEAR(hv[r], s, 1e-12);
  }
}

// With every pair stored the inner solve copies the Hessian whole; its products must be the sparse
// products bit for bit (the minimiser's path may not depend on which one ran). A map with a gap
// or reduced variables keeps the sparse product.
TEST(SparseHessian, AFullMapCopiedWholeGivesTheSparseProductsExactly) {
  const int n = 7, N = 3 * n;
  std::vector<std::pair<int, int>> all;
  for (int a = 0; a < n; ++a)
    for (int b = a + 1; b < n; ++b) all.push_back({a, b});
  auto d = makeCalc(n, all);
  fillRandom(*d, 31);
  d->hessMidDiag.assign(6 * n, 0.0);
  d->hessFarDiag.assign(6 * n, 0.0);
  for (int k = 0; k < 6 * n; ++k) d->hessMidDiag[k] = 1e-3 * (k % 5), d->hessFarDiag[k] = -7e-4 * (k % 3);
  ASSERT_TRUE(denseHessian(N, d.get()));
  std::mt19937 rng(8);
  std::uniform_real_distribution<double> val(-1, 1);
  for (int trial = 0; trial < 4; ++trial) {
    std::vector<double> v(N), sparse(N), dense(N);
    for (double& x : v) x = val(rng) * std::pow(10.0, trial - 2);
    hessianTimesVector(N, v.data(), sparse.data(), nullptr, nullptr, d.get());
    denseHD(N, v.data(), dense.data(), d.get());
    for (int i = 0; i < N; ++i) EXPECT_EQ(dense[i], sparse[i]) << trial << " " << i;
  }
  EXPECT_FALSE(denseHessian(N - 3, d.get()));
  all.erase(all.begin() + 4);
  auto gap = makeCalc(n, all);
  fillRandom(*gap, 32);
  EXPECT_FALSE(denseHessian(N, gap.get()));
}

// The grid's intra-group blocks join the products for every pair of a group, and the solver's
// values where the pair is in the pattern.
TEST(SparseHessian, GroupBlocksJoinProductsAndSolverValues) {
  // Atoms 1..4 form one group (pairs 1-2, 1-3, 1-4, 2-3, 2-4, 3-4); atoms 0 and 5 are alone.
  auto d = makeCalc(6, {{0, 1}, {1, 2}, {2, 3}, {3, 4}, {4, 5}});
  std::vector<double> H = fillRandom(*d, 21);
  MmGridState& gs = d->gridState;
  gs.nGroups = 3;
  gs.groupFirst = {0, 1, 5};
  gs.groupLast = {0, 4, 5};
  gs.atomGroup = {0, 1, 1, 1, 1, 2};
  gs.groupBlockStart = {-1, 0, -1};
  gs.groupPairTotal = 6;
  std::mt19937 rng(4);
  std::uniform_real_distribution<double> val(-1, 1);
  d->hessGroupBlocks.resize(9 * 6);
  for (double& b : d->hessGroupBlocks) b = val(rng);
  const int N = 18;
  std::size_t block = 0;
  for (int a1 = 1; a1 <= 4; ++a1)
    for (int a2 = a1 + 1; a2 <= 4; ++a2, ++block)
      for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) {
          const double b = d->hessGroupBlocks[9 * block + 3 * r + c];
          H[(3 * a1 + r) * N + 3 * a2 + c] += b;
          H[(3 * a2 + c) * N + 3 * a1 + r] += b;
        }
  std::vector<double> v(N), hv(N);
  for (double& x : v) x = val(rng);
  hessianTimesVector(N, v.data(), hv.data(), nullptr, nullptr, d.get());
  for (int r = 0; r < N; ++r) {
    double s = 0;
    for (int c = 0; c < N; ++c) s += H[r * N + c] * v[c];
    EXPECT_NEAR(hv[r], s, 1e-12) << r;
  }
  std::vector<std::int32_t> IA(N + 1), JA(400);
  std::vector<double> a(400);
  d->pcgWorkSize = 400;
  std::int32_t nv = 0;
  buildHessianPattern(&nv, nullptr, a.data(), IA.data(), JA.data(), d.get());
  copyHessianToPattern(IA.data(), JA.data(), a.data(), d.get());
  for (int r = 0; r < N; ++r)
    for (int e = IA[r]; e < IA[r + 1]; ++e) EXPECT_DOUBLE_EQ(a[e - 1], H[r * N + JA[e - 1] - 1]) << r;
}

TEST(SparseHessian, ClassAboveTheKeptLevelKeepsStorageButLeavesThePattern) {
  auto d = std::make_unique<MmCalcData>();
  d->nAtoms = 3;
  d->hessLevel = 7;
  d->hessLevelB = 3;
  pairListReset(d->shortRangePairs, 3);
  pairListAdd(d->shortRangePairs, 0, 1);
  pairListReset(d->nbLists[3], 3);
  pairListAdd(d->nbLists[3], 1, 2);  // a mid-range pair: class 7
  ASSERT_EQ(setUpHessianStorage(d.get()), 0);
  EXPECT_GE(hessSlot(*d, 1, 0, 2, 0), 0);
  EXPECT_EQ(d->hessEntryCount, 9 + 9);  // only (0,1) counted
  std::vector<std::int32_t> IA(10), JA(100);
  std::vector<double> a(100);
  d->pcgWorkSize = 100;
  std::int32_t nv = 0;
  buildHessianPattern(&nv, nullptr, a.data(), IA.data(), JA.data(), d.get());
  for (int r = 3; r < 6; ++r)
    for (int e = IA[r]; e < IA[r + 1]; ++e) EXPECT_LE(JA[e - 1], 6);
}

// A pair that a re-sort moved from the mid to the near class enters the pattern of a kept level 6,
// and one moved out of it leaves: the pattern reads the classes the lists give now.
TEST(SparseHessian, ThePatternFollowsPairsThatChangedClass) {
  auto d = std::make_unique<MmCalcData>();
  d->nAtoms = 4;
  d->hessLevel = 7;
  d->hessLevelB = 6;
  for (auto* l : {&d->shortRangePairs, &d->nbLists[2], &d->nbLists[3]}) pairListReset(*l, 4);
  pairListAdd(d->shortRangePairs, 0, 1);
  pairListAdd(d->nbLists[2], 0, 3);  // near: class 6
  pairListAdd(d->nbLists[3], 1, 2);  // mid: class 7
  ASSERT_EQ(setUpHessianStorage(d.get()), 0);
  std::vector<std::int32_t> IA(13), JA(200);
  std::vector<double> a(200);
  d->pcgWorkSize = 200;
  std::int32_t nv = 0;
  // Columns of the first row of atom i's triple beyond its own block.
  auto partners = [&](int i) {
    std::vector<int> atoms;
    for (int e = IA[3 * i]; e < IA[3 * i + 1]; ++e)
      if ((JA[e - 1] - 1) / 3 != i && (JA[e - 1] - 1) % 3 == 0) atoms.push_back((JA[e - 1] - 1) / 3);
    return atoms;
  };
  buildHessianPattern(&nv, nullptr, a.data(), IA.data(), JA.data(), d.get());
  EXPECT_EQ(partners(0), (std::vector<int>{1, 3}));
  EXPECT_EQ(partners(1), std::vector<int>{});
  // The re-sort's moves: (1,2) mid -> near, (0,3) near -> mid; the map keeps its layout.
  pairListReset(d->nbLists[2], 4);
  pairListReset(d->nbLists[3], 4);
  pairListAdd(d->nbLists[2], 1, 2);
  pairListAdd(d->nbLists[3], 0, 3);
  buildHessianPattern(&nv, nullptr, a.data(), IA.data(), JA.data(), d.get());
  EXPECT_EQ(partners(0), std::vector<int>{1});
  EXPECT_EQ(partners(1), std::vector<int>{2});
}

TEST(SparseHessian, FrozenPairsAndRigidGroupsGetNoBlock) {
  std::vector<std::int32_t> movable = {0, 0, 1, 3, 3, 1};
  auto d = std::make_unique<MmCalcData>();
  d->nAtoms = 6;
  d->hessLevel = 5;
  d->hessLevelB = 7;
  d->movable = movable.data();
  d->runFlags = RUN_USEFROZEN;
  pairListReset(d->shortRangePairs, 6);
  const std::pair<int, int> pairs[] = {{0, 1}, {1, 2}, {3, 4}, {2, 5}, {0, 3}};
  for (auto [a, b] : pairs) pairListAdd(d->shortRangePairs, a, b);
  ASSERT_EQ(setUpHessianStorage(d.get()), 0);
  struct Case {
    int a, b;
    bool stored;
  };
  const Case cases[] = {{0, 1, false}, {3, 4, false}, {1, 2, true}, {2, 5, true}, {0, 3, true}};
  for (const Case& c : cases) EXPECT_EQ(hessSlot(*d, c.a, 0, c.b, 0) >= 0, c.stored) << c.a << "-" << c.b;
}

TEST(SparseHessian, TooSmallWorkSizeTruncatesToDiagonalRows) {
  auto d = makeCalc(4, {{0, 1}, {1, 2}, {2, 3}});
  fillRandom(*d, 13);
  std::vector<std::int32_t> IA(13), JA(200);
  std::vector<double> a(200);
  d->pcgWorkSize = 12;
  std::int32_t nv = 0;
  buildHessianPattern(&nv, nullptr, a.data(), IA.data(), JA.data(), d.get());
  // Every row keeps its diagonal, and the last rows have nothing else.
  for (int r = 0; r < 12; ++r) EXPECT_EQ(JA[IA[r] - 1], r + 1);
  EXPECT_EQ(IA[12] - IA[11], 1);
  EXPECT_EQ(IA[10] - IA[9], 1);
}

TEST(SparseHessian, SymmetryElementRowsGetTheShiftAndWeightedValues) {
  auto d = makeCalc(1, {});
  const double h[9] = {4, 0.25, 0.75, 0.25, 5, 0.5, 0.75, 0.5, 6};
  addHessBlock(*d, 0, 0, h);
  const double ops[18] = {1, 0, 0, 0, 1, 0, 0, 0, 1, -1, 0, 0, 0, 1, 0, 0, 0, 1};
  d->symOps = ops;
  d->symOrder = 2;
  d->nVar = 3;
  d->coordDefA = {5, 0, 0};
  d->coordDefB = {5, -5, 0};
  d->uniqueImages = {-1, -1};  // the mirror leaves the atom in place
  d->symWeight = {3};
  d->symAtomFlags = {0x1 | (3 << 4)};  // x fixed at zero: the atom lies in the mirror plane
  std::vector<std::int32_t> IA(4), JA(16);
  std::vector<double> a(16);
  d->pcgWorkSize = 16;
  std::int32_t nv = 3;
  buildHessianPattern(&nv, nullptr, a.data(), IA.data(), JA.data(), d.get());
  ASSERT_EQ(IA[3], 7);
  struct Case {
    double stored;  // hessDiagMax before the copy
    double xx;
  };
  // No history: shift 25; then a quarter of the largest diagonal of the last copy (6); a negative
  // stored value is the shift itself.
  for (const Case c : {Case{0, 4 + 2 * 25}, Case{6, 4 + 2 * 1.5}, Case{-2, 4 + 2 * -2}}) {
    d->hessDiagMax = c.stored;
    copyHessianToPattern(IA.data(), JA.data(), a.data(), d.get());
    EXPECT_DOUBLE_EQ(a[0], c.xx) << c.stored;
    EXPECT_EQ(a[1], 0);  // the rest of a row on the element is cleared
    EXPECT_EQ(a[2], 0);
    EXPECT_DOUBLE_EQ(a[3], 3 * 5);  // weighted by the orbit
    EXPECT_DOUBLE_EQ(a[4], 3 * 0.5);
    EXPECT_DOUBLE_EQ(a[5], 3 * 6);
    EXPECT_EQ(d->hessDiagMax, 6);
  }
}
