// Two-dimensional Rys integrals of one root for a primitive quartet (a b | c d): per axis the
// vertical recurrence on the bra and ket centres, then the transfer to the second centre of each
// pair. The table extents are the class's (NI > i, NJ > j, NK > k, NL > l); the ranges say how far
// each index is filled, so every kernel gets the same bits for the same entries.
#pragma once

#include "gradient_shells.h"

namespace qv::gradient {

template <int NI, int NJ, int NK, int NL>
struct RysTables {
  double X[3][NI][NJ][NK][NL];
};

// nmax: highest power on A before the transfer (i + j <= nmax), mmax the same on C, jmax and
// lmax the highest powers transferred to B and D.
struct RysRanges {
  int nmax, mmax, jmax, lmax;
};

template <int NI, int NJ, int NK, int NL>
void rysTables(double u, const PrimPair& bra, const PrimPair& ket, const double AB[3], const double CD[3],
               const double PA[3], const double QC[3], const RysRanges& r, RysTables<NI, NJ, NK, NL>& t) {
  const double p = bra.p, q = ket.p, pq = p + q;
  const double B00 = 0.5 * u / pq;
  const double B10 = 0.5 / p * (1.0 - q * u / pq);
  const double B01 = 0.5 / q * (1.0 - p * u / pq);
  for (int d = 0; d < 3; ++d) {
    const double PQ = bra.P[d] - ket.P[d];
    const double C00 = PA[d] - q * u * PQ / pq;
    const double D00 = QC[d] + p * u * PQ / pq;
    double G[NI][NK];
    G[0][0] = 1.0;
    for (int n = 0; n < r.nmax; ++n) G[n + 1][0] = C00 * G[n][0] + (n > 0 ? n * B10 * G[n - 1][0] : 0.0);
    for (int m = 0; m < r.mmax; ++m)
      for (int n = 0; n <= r.nmax; ++n)
        G[n][m + 1] =
            D00 * G[n][m] + (m > 0 ? m * B01 * G[n][m - 1] : 0.0) + (n > 0 ? n * B00 * G[n - 1][m] : 0.0);
    // Transfer to B: H[i][j][m], i + j <= nmax.
    double H[NI][NJ][NK];
    for (int i = 0; i <= r.nmax; ++i)
      for (int m = 0; m <= r.mmax; ++m) H[i][0][m] = G[i][m];
    for (int j = 0; j < r.jmax; ++j)
      for (int i = 0; i + j + 1 <= r.nmax; ++i)
        for (int m = 0; m <= r.mmax; ++m) H[i][j + 1][m] = H[i + 1][j][m] + AB[d] * H[i][j][m];
    // Transfer to D.
    auto& X = t.X[d];
    for (int j = 0; j <= r.jmax; ++j)
      for (int i = 0; i + j <= r.nmax; ++i) {
        for (int k = 0; k <= r.mmax; ++k) X[i][j][k][0] = H[i][j][k];
        for (int l = 0; l < r.lmax; ++l)
          for (int k = 0; k + l + 1 <= r.mmax; ++k)
            X[i][j][k][l + 1] = X[i][j][k + 1][l] + CD[d] * X[i][j][k][l];
      }
  }
}

}  // namespace qv::gradient
