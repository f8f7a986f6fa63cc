// One shell pair of every class against Obara-Saika integrals in double precision: the folded
// electronic potential of a density on that pair alone, and the matrix V(Q) of the polarisation
// potential.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "polpot_pairs.h"
#include "potential_pair_reference.inc"
#include "qv/eri/shell_tables.h"
#include "qv/graphics/potential/boys.h"
#include "qv/graphics/potential/potential_integrals.h"
#include "qv/graphics/potential/pure_shells.h"

namespace qv::graphics::potential {
namespace {

namespace ref = reference;

// One shell pair and its reference integrals. With sameShell both sides are a single shell on the
// first atom and typeB is not used to build a second one.
struct PairCase {
  std::string name;
  int typeA, typeB;
  bool sameShell;
  const std::vector<double>* integrals;
};

// Primitives come as rows of four numbers, the exponent and three contraction coefficients. Types
// other than 0 and 1 get the third table.
const std::vector<double>& prims(int type) {
  return type == 0 ? ref::kShellPrims0 : type == 1 ? ref::kShellPrims1 : ref::kShellPrims2;
}

// Two atoms (or one), one shell each (or one shared), Cartesian.
struct PairBasis {
  std::vector<float> coords, exponents, contractions;
  std::vector<chem::ShellRecord> shells;
  std::vector<std::int32_t> core, first;
  std::vector<std::int64_t> index;
  std::int32_t nbf = 0;
  // The view holds raw pointers into the vectors above. They stay valid only while those vectors
  // are not resized, and a copied PairBasis would still point into the object it was copied from.
  WaveFunctionView view;

  explicit PairBasis(const PairCase& c) {
    for (double v : ref::kPairCentreA) coords.push_back(static_cast<float>(v));
    for (double v : ref::kPairCentreB) coords.push_back(static_cast<float>(v));
    core = {0, 0};
    auto add = [&](int type, int atom) {
      const std::vector<double>& p = prims(type);
      // Primitive and atom numbers count from 1. If the first shell has three primitives, the
      // second starts at 4.
      const auto firstPrim = static_cast<std::int32_t>(exponents.size()) + 1;
      for (std::size_t k = 0; k < p.size(); k += 4) {
        exponents.push_back(static_cast<float>(p[k]));
        for (int j = 1; j <= 3; ++j) contractions.push_back(static_cast<float>(p[k + j]));
        // The basis stores four coefficients for each primitive and the reference table has three,
        // so the fourth is filled with zero to keep the stride.
        contractions.push_back(0.0f);
      }
      shells.push_back({type, static_cast<std::int32_t>(p.size() / 4), firstPrim, atom, 0});
    };
    add(c.typeA, 1);
    // For a shell with itself the second atom stays in the geometry but carries no functions.
    if (!c.sameShell) add(c.typeB, 2);
    first.resize(shells.size());
    std::vector<std::int32_t> count(shells.size());
    shellFunctionOffsets(static_cast<std::int32_t>(shells.size()), shells.data(), first.data(), count.data());
    for (auto n : count) nbf += n;
    index.resize(static_cast<std::size_t>(nbf) * nbf);
    std::vector<std::int32_t> rowCol(static_cast<std::size_t>(nbf) * (nbf + 1));
    // index[i + nbf * j] becomes the position of element (i, j) in the packed triangle. The
    // positions count from 1, hence the "- 1" wherever the tests address the density.
    eri::trimap(nbf, static_cast<std::int64_t>(nbf) * (nbf + 1) / 2, index.data(), rowCol.data());
    view.atoms = {2, nullptr, coords.data(), core.data(), nullptr};
    view.basisCount = nbf;
    view.shellCount = static_cast<std::int32_t>(shells.size());
    view.shells = shells.data();
    view.exponents = exponents.data();
    view.contractions = contractions.data();
  }
  std::int32_t functionsA() const { return c_count(shells[0]); }
  static std::int32_t c_count(const chem::ShellRecord& s) { return shellFunctions(s); }
};

// The static vector keeps the cases at a fixed address for the references handed out. Their order
// matters: the screening test below takes cases()[5], the DD pair.
const std::vector<PairCase>& cases() {
  static const std::vector<PairCase> c = {
      {"SS", 0, 0, false, &ref::kPairSS},     {"SL", 0, 1, false, &ref::kPairSL},
      {"SD", 0, 2, false, &ref::kPairSD},     {"LL", 1, 1, false, &ref::kPairLL},
      {"LD", 1, 2, false, &ref::kPairLD},     {"DD", 2, 2, false, &ref::kPairDD},
      {"LLself", 1, 1, true, &ref::kPairLLself}, {"DDself", 2, 2, true, &ref::kPairDDself}};
  return c;
}

class PairIntegrals : public ::testing::TestWithParam<PairCase> {
 protected:
  static void SetUpTestSuite() { initBoysTables(); }
};

TEST_P(PairIntegrals, FoldedPotentialOfOnePairDensity) {
  const PairCase& c = GetParam();
  PairBasis b(c);
  const int na = shellFunctions(b.shells[0]);
  const int nb = c.sameShell ? na : shellFunctions(b.shells[1]);
  const int offB = c.sameShell ? 0 : na;
  // A density on that pair alone, symmetric for a shell with itself.
  std::vector<float> density(static_cast<std::size_t>(b.nbf) * (b.nbf + 1) / 2, 0.0f);
  auto dens = [&](int i, int j) {
    // In a shell with itself (i, j) and (j, i) share one packed element, which the loops write
    // twice. Ordering the indices makes both writes equal: dens(1, 2) and dens(2, 1) both give
    // 0.31 + 0.11 - 0.14 + 0.026 = 0.306.
    const int lo = c.sameShell ? std::min(i, j) : i, hi = c.sameShell ? std::max(i, j) : j;
    return 0.31 + 0.11 * lo - 0.07 * hi + 0.013 * lo * hi;
  };
  for (int i = 0; i < na; ++i)
    for (int j = 0; j < nb; ++j)
      density[b.index[i + static_cast<std::size_t>(b.nbf) * (offB + j)] - 1] = static_cast<float>(dens(i, j));
  const std::int32_t npts = static_cast<std::int32_t>(ref::kPairPoints.size() / 3);
  std::vector<float> x, y, z;
  for (std::int32_t k = 0; k < npts; ++k) {
    x.push_back(static_cast<float>(ref::kPairPoints[3 * k]));
    y.push_back(static_cast<float>(ref::kPairPoints[3 * k + 1]));
    z.push_back(static_cast<float>(ref::kPairPoints[3 * k + 2]));
  }
  std::vector<float> got(npts, 0.0f);
  elpotBlock(b.view, b.first.data(), b.nbf, b.index.data(), density.data(), 1.0f, npts, x.data(), y.data(), z.data(),
             got.data());
  for (std::int32_t k = 0; k < npts; ++k) {
    double want = 0.0, scale = 0.0;
    for (int i = 0; i < na; ++i)
      for (int j = 0; j < nb; ++j) {
        // The integrals are stored with j fastest, then i, then the point: (k * na + i) * nb + j.
        const double term = dens(i, j) * (*c.integrals)[(static_cast<std::size_t>(k) * na + i) * nb + j];
        // Electrons give a negative potential. Two different shells also stand for the transposed
        // block, which these loops do not visit, hence the factor 2; for a shell with itself the
        // loops already run over both orders.
        want -= c.sameShell ? term : 2.0 * term;
        scale += std::fabs(term);
      }
    // The bound follows the sum of the absolute terms, because terms of opposite sign may nearly
    // cancel and single precision cannot resolve the small rest relative to itself.
    EXPECT_NEAR(got[k], want, 1e-5 * scale) << c.name << " point " << k;
  }
  // The result is added to what the array holds.
  std::vector<float> twice = got;
  elpotBlock(b.view, b.first.data(), b.nbf, b.index.data(), density.data(), 1.0f, npts, x.data(), y.data(), z.data(),
             twice.data());
  for (std::int32_t k = 0; k < npts; ++k) EXPECT_NEAR(twice[k], 2.0f * got[k], 1e-6f * std::fabs(got[k]) + 1e-30f);
}

TEST_P(PairIntegrals, PolarisationMatrixElements) {
  const PairCase& c = GetParam();
  PairBasis b(c);
  const int na = shellFunctions(b.shells[0]);
  const int nb = c.sameShell ? na : shellFunctions(b.shells[1]);
  const int offB = c.sameShell ? 0 : na;
  std::vector<detail::PolarisationShellPair> pairs;
  // The pair data do not depend on the point, so they are prepared once and used for the whole
  // list.
  detail::preparePolarisationPairs(b.view, pairs);
  std::vector<float> V(static_cast<std::size_t>(b.nbf) * b.nbf);
  const std::int32_t npts = static_cast<std::int32_t>(ref::kPairPoints.size() / 3);
  for (std::int32_t k = 0; k < npts; ++k) {
    // Clearing the matrix for each point keeps an element that was not written from passing with
    // the value of the previous point.
    std::fill(V.begin(), V.end(), 0.0f);
    detail::potentialMatrix(b.view, pairs, b.first.data(), static_cast<float>(ref::kPairPoints[3 * k]),
                            static_cast<float>(ref::kPairPoints[3 * k + 1]),
                            static_cast<float>(ref::kPairPoints[3 * k + 2]), V.data());
    double scale = 0.0;
    // The largest integral at this point sets the tolerance, so elements that are zero or tiny by
    // symmetry are not held to a relative bound.
    for (int i = 0; i < na * nb; ++i) scale = std::max(scale, std::fabs((*c.integrals)[static_cast<std::size_t>(k) * na * nb + i]));
    for (int i = 0; i < na; ++i)
      for (int j = 0; j < nb; ++j) {
        // These are bare matrix elements with the electron's sign. No density is folded in, so the
        // factor 2 of the previous test does not appear.
        const double want = -(*c.integrals)[(static_cast<std::size_t>(k) * na + i) * nb + j];
        EXPECT_NEAR(V[i + static_cast<std::size_t>(b.nbf) * (offB + j)], want, 1e-5 * scale)
            << c.name << " point " << k << " (" << i << ", " << j << ")";
        // Both triangles have to be filled with identical floats, so the comparison is exact.
        EXPECT_EQ(V[i + static_cast<std::size_t>(b.nbf) * (offB + j)], V[offB + j + static_cast<std::size_t>(b.nbf) * i]);
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Classes, PairIntegrals, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<PairCase>& i) { return i.param.name; });

TEST(PairIntegralsScreen, OneCentreFlagDropsPairsOnTwoAtoms) {
  // This suite does not use the fixture above, so it fills the Boys tables itself before calling
  // elpotBlock.
  initBoysTables();
  PairBasis b(cases()[5]);
  std::vector<float> density(static_cast<std::size_t>(b.nbf) * (b.nbf + 1) / 2, 0.0f);
  // Only the cross block: with the one-centre flag nothing remains.
  for (int i = 0; i < 6; ++i)
    for (int j = 0; j < 6; ++j) density[b.index[i + static_cast<std::size_t>(b.nbf) * (6 + j)] - 1] = 0.5f;
  // A flag of 0 keeps only pairs on one atom, and -1 below lets the two-atom pairs in again.
  // elpotBlock adds to v, so the second call starts from the untouched zero.
  b.view.oneCentreFlag = 0;
  float x = 0.3f, y = 0.2f, z = 0.1f, v = 0.0f;
  elpotBlock(b.view, b.first.data(), b.nbf, b.index.data(), density.data(), 1.0f, 1, &x, &y, &z, &v);
  EXPECT_EQ(v, 0.0f);
  b.view.oneCentreFlag = -1;
  elpotBlock(b.view, b.first.data(), b.nbf, b.index.data(), density.data(), 1.0f, 1, &x, &y, &z, &v);
  EXPECT_LT(v, 0.0f);
  // A zero charge factor skips every primitive pair.
  float w = 1.25f;
  elpotBlock(b.view, b.first.data(), b.nbf, b.index.data(), density.data(), 0.0f, 1, &x, &y, &z, &w);
  // The value is compared exactly: a skipped pair adds nothing, not even a rounded zero
  // contribution.
  EXPECT_EQ(w, 1.25f);
}

TEST(PureShells, DensityTransformsOfPAndPureD) {
  // S, p-only L, pure D on one atom: pure numbering 1 + 3 + 5, Cartesian 1 + 4 + 6.
  const chem::ShellRecord shells[3] = {{0, 1, 1, 1, 0}, {1, 1, 2, 1, 1}, {2, 1, 3, 1, 1}};
  std::int32_t first[3], count[3];
  shellFunctionOffsets(3, shells, first, count);
  EXPECT_EQ(first[0], 1);
  EXPECT_EQ(first[1], 2);
  EXPECT_EQ(first[2], 5);
  EXPECT_EQ(count[2], 5);
  std::int32_t nCart = 0, cartFirst[3];
  eri::cartesianShellCounts(3, shells, nCart, cartFirst);
  ASSERT_EQ(nCart, 11);
  const std::int32_t n = 9;
  std::vector<std::int64_t> pi(n * n), ci(nCart * nCart);
  std::vector<std::int32_t> rc(n * (n + 1)), crc(nCart * (nCart + 1));
  eri::trimap(n, n * (n + 1) / 2, pi.data(), rc.data());
  eri::trimap(nCart, nCart * (nCart + 1) / 2, ci.data(), crc.data());
  // The -9 is a value the transform cannot produce from this input, so any element left unwritten
  // shows up in the last check.
  std::vector<float> pure(n * (n + 1) / 2, 0.0f), cart(nCart * (nCart + 1) / 2, -9.0f);
  auto P = [&](int i, int j) -> float& { return pure[pi[(i - 1) + n * (j - 1)] - 1]; };
  auto C = [&](int i, int j) { return cart[ci[(i - 1) + nCart * (j - 1)] - 1]; };
  P(5, 5) = 1.0f;  // d_z2 with itself
  P(1, 3) = 0.7f;  // s with p_y
  P(2, 2) = 0.4f;  // p_x with itself
  pureToCartesianDensity(3, shells, n, pi.data(), first, pure.data(), nCart, ci.data(), cartFirst, cart.data());
  // d block at Cartesian 6..11 (xx yy zz xy xz yz).
  EXPECT_FLOAT_EQ(C(6, 6), 0.25f);
  EXPECT_FLOAT_EQ(C(6, 7), 0.25f);
  EXPECT_FLOAT_EQ(C(7, 7), 0.25f);
  EXPECT_FLOAT_EQ(C(6, 8), -0.5f);
  EXPECT_FLOAT_EQ(C(7, 8), -0.5f);
  EXPECT_FLOAT_EQ(C(8, 8), 1.0f);
  EXPECT_FLOAT_EQ(C(9, 9), 0.0f);
  // The L block's s slot stays zero; its p slots carry the pure values.
  EXPECT_EQ(C(1, 2), 0.0f);
  // Cartesian function 2 is the empty s slot of the L shell, so p_x, p_y and p_z move from 2, 3
  // and 4 to 3, 4 and 5. The pure element (1, 3) therefore appears at (1, 4), and (2, 2) at (3,
  // 3).
  EXPECT_FLOAT_EQ(C(1, 4), 0.7f);
  EXPECT_EQ(C(2, 2), 0.0f);
  EXPECT_EQ(C(2, 3), 0.0f);
  EXPECT_FLOAT_EQ(C(3, 3), 0.4f);
  for (float v : cart) EXPECT_NE(v, -9.0f);  // every element of every shell pair written
}

TEST(PureShells, SquareProducts) {
  const float A[4] = {1, 2, 3, 4}, B[4] = {5, 6, 7, 8};  // column-major
  float R[4];
  squareMatMul(2, R, A, B);
  // Stored by columns, A has the rows (1, 3) and (2, 4), and B has the columns (5, 6) and (7, 8).
  // R[0] is the first row of A times the first column of B: 5 + 18 = 23.
  EXPECT_EQ(R[0], 1 * 5 + 3 * 6);
  EXPECT_EQ(R[3], 2 * 7 + 4 * 8);
  squareMatMulTransA(2, R, A, B);
  EXPECT_EQ(R[0], 1 * 5 + 2 * 6);
  // With A transposed its columns take the place of its rows. R[2] is row 0, column 1 of the
  // result: 7 + 16 = 23.
  EXPECT_EQ(R[2], 1 * 7 + 2 * 8);
  float untouched = 3.0f;
  // Size zero must return without writing to the result.
  squareMatMul(0, &untouched, A, B);
  EXPECT_EQ(untouched, 3.0f);
}

}  // namespace
}  // namespace qv::graphics::potential
