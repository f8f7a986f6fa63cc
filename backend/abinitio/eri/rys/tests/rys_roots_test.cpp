// Rys nodes and weights: moment identities against the Boys function, tabulated values, the
// switch to the asymptotic forms, and rysrtd against rysRootsWeights.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "qv/eri_reference/eri_reference.h"
#include "qv/rys/rys_roots.h"

namespace {

// Largest relative error of the 2n moment identities sum_i w_i u_i^k = F_k(X), k = 0 .. 2n-1.
double momentError(double X, int n) {
  double out[10];
  qv::rys::rysRootsWeights(X, out, n);
  double worst = 0.0;
  for (int k = 0; k < 2 * n; ++k) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += out[n + i] * std::pow(out[i], k);
    const double f = qv::eri::ref::boysReference(k, X);
    worst = std::max(worst, std::abs(s - f) / f);
  }
  return worst;
}

TEST(RysRoots, MomentIdentitiesHoldOverTheWholeRange) {
  // The spline through the 1/20 grid limits the interpolated values to about 1e-9 relative
  // (measured: below 1.6e-9 for every n and moment); the asymptotic forms are exact to rounding.
  for (int n = 1; n <= 5; ++n) {
    const double limit = qv::rys::rysRangeLimit(n);
    double worstTable = 0.0, worstAsym = 0.0;
    for (double X = 0.0; X < limit + 40.0; X += 0.00731) {
      const double e = momentError(X, n);
      (X < limit ? worstTable : worstAsym) = std::max(X < limit ? worstTable : worstAsym, e);
    }
    EXPECT_LT(worstTable, 3e-9) << "n = " << n;
    EXPECT_LT(worstAsym, 1e-13) << "n = " << n;
    EXPECT_LT(momentError(1e6, n), 1e-13);
  }
}

TEST(RysRoots, NodesAscendInsideTheUnitIntervalWithPositiveWeights) {
  for (int n = 1; n <= 5; ++n) {
    for (double X : {0.0, 1e-12, 0.049999, 0.05, 3.3, 32.99, 33.0, 52.999, 59.99, 60.0, 1e4}) {
      double out[10];
      qv::rys::rysRootsWeights(X, out, n);
      for (int i = 0; i < n; ++i) {
        EXPECT_GT(out[i], 0.0);
        EXPECT_LT(out[i], 1.0);
        EXPECT_GT(out[n + i], 0.0);
        if (i > 0) { EXPECT_GT(out[i], out[i - 1]); }
      }
    }
  }
}

TEST(RysRoots, KnownRowsAndGridPoints) {
  double out[10];
  qv::rys::rysRootsWeights(0.0, out, 1);
  EXPECT_DOUBLE_EQ(out[0], 1.0 / 3.0);
  EXPECT_DOUBLE_EQ(out[1], 1.0);
  qv::rys::rysRootsWeights(0.0, out, 2);  // squares of the 4-point Gauss-Legendre nodes, and their weights
  EXPECT_NEAR(out[0], 0.115587109997, 1e-12);
  EXPECT_NEAR(out[1], 0.7415557471458, 1e-12);
  EXPECT_NEAR(out[2], 0.6521451548626, 1e-12);
  EXPECT_NEAR(out[3], 0.3478548451374, 1e-12);
  qv::rys::rysRootsWeights(1.0, out, 1);  // a grid point: the tabulated value itself
  EXPECT_NEAR(out[0], 0.2537041018037, 1e-13);
  EXPECT_NEAR(out[1], 0.7468241328124, 1e-13);
  qv::rys::rysRootsWeights(1.0, out, 2);
  EXPECT_NEAR(out[0], 0.09552103737, 1e-11);
  EXPECT_NEAR(out[1], 0.6955622962155, 1e-12);
  EXPECT_NEAR(out[2], 0.5499461212094, 1e-12);
  EXPECT_NEAR(out[3], 0.196878011603, 1e-12);
  // At grid points the weights sum to F0 to rounding, away from them to the spline's accuracy.
  for (int n = 1; n <= 5; ++n)
    for (int k = 0; k < 20 * qv::rys::rysRangeLimit(n); k += 37) EXPECT_LT(momentError(k / 20.0, n), 1e-13);
}

TEST(RysRoots, AsymptoticFormFromTheRangeLimitOn) {
  const double a[6][5] = {{},
                          {0.5},
                          {0.275255128608411, 2.72474487139158},
                          {0.190163509193487, 1.78449274854325, 5.52534374226326},
                          {0.145303521503316, 1.33909728812636, 3.92696350135829, 8.58863568901199},
                          {0.117581320211778, 1.0745620124369, 3.08593744371754, 6.41472973366203,
                           11.8071894899717}};
  const double b[6][5] = {{},
                          {1.0},
                          {0.9082482904638631, 0.0917517095361369},
                          {0.8176569391120586, 0.177231492083829, 0.00511156880411248},
                          {0.7460245153581558, 0.234479815323517, 0.0192704402415764, 0.000225229076750736},
                          {0.6892846698640387, 0.270967405960535, 0.0382231610015404, 0.00151614186862443,
                           8.62130526143657e-6}};
  for (int n = 1; n <= 5; ++n) {
    const double X = qv::rys::rysRangeLimit(n);
    double out[10], below[10];
    qv::rys::rysRootsWeights(X, out, n);
    qv::rys::rysRootsWeights(std::nextafter(X, 0.0), below, n);
    for (int i = 0; i < n; ++i) {
      EXPECT_NEAR(out[i], a[n][i] / X, 1e-14 * a[n][i] / X) << n << " " << i;
      EXPECT_NEAR(out[n + i], b[n][i] * std::sqrt(0.785398163397448 / X), 2e-14 * out[n + i]);
      // the table meets the asymptotic form to about twelve digits
      EXPECT_NEAR(below[i], out[i], 1e-11 * out[i]) << n << " " << i;
      EXPECT_NEAR(below[n + i], out[n + i], 1e-11 * out[n + i]) << n << " " << i;
    }
  }
}

TEST(RysRoots, ListFormGivesExactlyWhatTheSingleFormGives) {
  for (int n = 1; n <= 5; ++n) {
    for (int m : {0, 1, 1296, 1297, 2592}) {
      std::vector<double> X(static_cast<std::size_t>(m) + 1);
      for (int i = 0; i < m; ++i) X[i] = std::fmod(i * 0.6180339887 * 7.3, 75.0);
      if (m > 3) X[3] = qv::rys::rysRangeLimit(n);
      std::vector<double> out(static_cast<std::size_t>(2 * n * m + 1), -7.0);
      qv::rys::rysrtd(m, X.data(), out.data(), n);
      EXPECT_EQ(out[2 * n * m], -7.0);  // nothing written past the last argument
      for (int i = 0; i < m; ++i) {
        double one[10];
        qv::rys::rysRootsWeights(X[i], one, n);
        for (int j = 0; j < 2 * n; ++j) ASSERT_EQ(out[2 * n * i + j], one[j]) << n << " " << m << " " << i;
      }
    }
  }
}

TEST(RysRoots, RebuildingTheTablesChangesNothing) {
  double before[10], after[10];
  qv::rys::rysRootsWeights(12.345, before, 5);
  qv::rys::spltab1();
  qv::rys::spltab2();
  qv::rys::rysRootsWeights(12.345, after, 5);
  for (int j = 0; j < 10; ++j) EXPECT_EQ(before[j], after[j]);
}

}  // namespace
