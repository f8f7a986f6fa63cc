// Binomial product coefficients of a primitive pair and the overlap factors built from them.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <set>
#include <vector>

#include "bincoef.h"

namespace qv::gradient {
namespace {

// Coefficients of (t + a)^i (t + b)^j by multiplying out the polynomials.
std::vector<double> expanded(int i, int j, double a, double b) {
  std::vector<double> c = {1.0};
  auto times = [&c](double s) {
    std::vector<double> r(c.size() + 1, 0.0);
    for (std::size_t k = 0; k < c.size(); ++k) {
      r[k] += s * c[k];
      r[k + 1] += c[k];
    }
    c = r;
  };
  for (int e = 0; e < i; ++e) times(a);
  for (int e = 0; e < j; ++e) times(b);
  return c;
}

TEST(GradientBinomialCoefficients, EveryStoredSlotIsTheExpandedProduct) {
  const double pa[3] = {0.37, -1.21, 0.0}, pb[3] = {-0.58, 0.44, 2.05};
  double tab[3 * kBinSlots];
  bincoef(pa, pb, tab, 6);
  int stored = 0;
  for (int i = 0; i <= 5; ++i)
    for (int j = 0; j <= 2; ++j)
      for (int k = 0; k < i + j; ++k) {
        const int s = binSlot(i, j, k);
        if (i >= 3 && k % 2 == 1) {
          EXPECT_EQ(s, -1);
          continue;
        }
        ASSERT_EQ(s, stored++) << i << j << k;
        for (int d = 0; d < 3; ++d)
          EXPECT_NEAR(tab[d * kBinSlots + s], expanded(i, j, pa[d], pb[d])[k], 1e-13) << i << j << k << " d" << d;
      }
  EXPECT_EQ(stored, kBinSlots);
  // Rows of the layout by hand: slot 22 (1-based) is 3 PA PB + 3 PA^2, slot 43 is 5 PA + 2 PB.
  EXPECT_DOUBLE_EQ(tab[21], 3 * pa[0] * pb[0] + 3 * pa[0] * pa[0]);
  EXPECT_DOUBLE_EQ(tab[42], 5 * pa[0] + 2 * pb[0]);
}

TEST(GradientBinomialCoefficients, EachClassWritesItsOwnSlotsOnly) {
  // 1-based slots of each class, per direction.
  auto range = [](int a, int b) {
    std::set<int> s;
    for (int k = a; k <= b; ++k) s.insert(k);
    return s;
  };
  std::set<int> c3 = range(1, 10), c4 = {1, 4, 5, 6};
  for (int k : {12, 14, 15, 17}) c3.insert(k);
  for (int k = 19; k <= 25; ++k) c3.insert(k);
  for (int k : {10, 11, 12, 13, 14, 19, 20, 21, 22, 26, 27, 28, 29, 30}) c4.insert(k);
  const std::vector<std::set<int>> written = {{},
                                              {4, 10, 19, 20},
                                              {1, 4, 5, 6, 10, 12, 14, 19, 20, 21, 22},
                                              c3,
                                              c4,
                                              range(1, 33),
                                              range(1, 43)};
  const double pa[3] = {0.7, 0.2, -0.4}, pb[3] = {-0.3, 0.9, 0.6};
  const double zero[3] = {0.0, 0.0, 0.0};
  for (int cls = 1; cls <= 6; ++cls) {
    double tab[3 * kBinSlots], nul[3 * kBinSlots];
    for (int k = 0; k < 3 * kBinSlots; ++k) tab[k] = nul[k] = 1e300;
    bincoef(pa, pb, tab, cls);
    bincoef(zero, zero, nul, cls);
    for (int d = 0; d < 3; ++d)
      for (int s = 1; s <= kBinSlots; ++s) {
        const bool w = written[static_cast<std::size_t>(cls)].count(s) != 0;
        EXPECT_EQ(tab[d * kBinSlots + s - 1] != 1e300, w) << "class " << cls << " slot " << s;
        // With P on both centres every written coefficient vanishes.
        EXPECT_EQ(nul[d * kBinSlots + s - 1], w ? 0.0 : 1e300) << "class " << cls << " slot " << s;
      }
  }
  EXPECT_EQ(pairClass(2, 0), 3);
  EXPECT_EQ(pairClass(1, 2), 5);
}

TEST(GradientBinomialCoefficients, OverlapFactorsAreTheOneDimensionalIntegrals) {
  // int (x - A)^i (x - B)^j exp(-a (x - A)^2 - b (x - B)^2) dx by the trapezoid rule on a fine grid
  // (exact to rounding for a Gaussian integrand), divided by the pair's exp(-ab/p (A - B)^2).
  const double a = 1.3, b = 0.45, A = 0.2, B = -0.9, p = a + b, P = (a * A + b * B) / p;
  const double pa[3] = {P - A, 0, 0}, pb[3] = {P - B, 0, 0};
  double tab[3 * kBinSlots];
  bincoef(pa, pb, tab, 6);
  const double K = std::exp(-a * b / p * (A - B) * (A - B));
  for (int i = 0; i <= 5; ++i)
    for (int j = 0; j <= 2; ++j) {
      double sum = 0.0;
      const double h = 1e-3;
      for (int s = -12000; s <= 12000; ++s) {
        const double x = P + s * h;
        sum += std::pow(x - A, i) * std::pow(x - B, j) * std::exp(-a * (x - A) * (x - A) - b * (x - B) * (x - B));
      }
      EXPECT_NEAR(binOverlap(tab, i, j, p), sum * h / K, 1e-12) << i << " " << j;
    }
}

}  // namespace
}  // namespace qv::gradient
