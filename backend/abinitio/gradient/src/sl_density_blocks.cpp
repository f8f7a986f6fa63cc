// Two-particle density blocks of s/L quartets in canonical order. Restricted, P the total density:
//   w (P(ab) P(cd) - r/4 (P(ac) P(bd) + P(ad) P(bc)));
// unrestricted, T = A + B:
//   w (T(ab) T(cd) - r/2 (A(ac) A(bd) + A(ad) A(bc) + B(ac) B(bd) + B(ad) B(bc))).
// The class kernels fetch the density elements of the quartet's shell pairs once and fill their
// positions; every class is the same loop nest with its extents fixed at compile time.
#include <algorithm>
#include <cmath>

#include "sl_kernels.h"

namespace qv::gradient {

namespace {

// Restricted block of a quartet of N1..N4 positions (1 or 4), all from position 0.
template <int N1, int N2, int N3, int N4>
void gamClass(std::int64_t f1, std::int64_t f2, std::int64_t f3, std::int64_t f4, double w, const double* P,
              double* g, double& gammaMax, std::int32_t nbf, double r) {
  const std::int64_t n = nbf;
  auto at = [P, n](std::int64_t i, std::int64_t j) { return P[i + j * n]; };
  double pab[N1][N2], pcd[N3][N4], pac[N1][N3], pbd[N2][N4], pad[N1][N4], pbc[N2][N3];
  for (int a = 0; a < N1; ++a) {
    for (int b = 0; b < N2; ++b) pab[a][b] = at(f1 + a, f2 + b);
    for (int c = 0; c < N3; ++c) pac[a][c] = at(f1 + a, f3 + c);
    for (int d = 0; d < N4; ++d) pad[a][d] = at(f1 + a, f4 + d);
  }
  for (int b = 0; b < N2; ++b) {
    for (int d = 0; d < N4; ++d) pbd[b][d] = at(f2 + b, f4 + d);
    for (int c = 0; c < N3; ++c) pbc[b][c] = at(f2 + b, f3 + c);
  }
  for (int c = 0; c < N3; ++c)
    for (int d = 0; d < N4; ++d) pcd[c][d] = at(f3 + c, f4 + d);
  const double x = 0.25 * r;
  double big = 0.0;
  for (int a = 0; a < N1; ++a)
    for (int b = 0; b < N2; ++b)
      for (int c = 0; c < N3; ++c)
        for (int d = 0; d < N4; ++d) {
          const double e = w * (pab[a][b] * pcd[c][d] - x * (pac[a][c] * pbd[b][d] + pad[a][d] * pbc[b][c]));
          g[64 * a + 16 * b + 4 * c + d] = e;
          big = std::max(big, std::abs(e));
          // A value that does not compare must reach the caller's screen.
          if (std::isnan(e)) big = e;
        }
  gammaMax = big;
}

}  // namespace

void gamSSSS(std::int64_t f1, std::int64_t f2, std::int64_t f3, std::int64_t f4, double w, const double* P,
             double* gammaBlk, double& gammaMax, std::int32_t nbf, double exchRatio) {
  gamClass<1, 1, 1, 1>(f1, f2, f3, f4, w, P, gammaBlk, gammaMax, nbf, exchRatio);
}
void gamSSSL(std::int64_t f1, std::int64_t f2, std::int64_t f3, std::int64_t f4, double w, const double* P,
             double* gammaBlk, double& gammaMax, std::int32_t nbf, double exchRatio) {
  gamClass<4, 1, 1, 1>(f1, f2, f3, f4, w, P, gammaBlk, gammaMax, nbf, exchRatio);
}
void gamSSLL(std::int64_t f1, std::int64_t f2, std::int64_t f3, std::int64_t f4, double w, const double* P,
             double* gammaBlk, double& gammaMax, std::int32_t nbf, double exchRatio) {
  gamClass<4, 4, 1, 1>(f1, f2, f3, f4, w, P, gammaBlk, gammaMax, nbf, exchRatio);
}
void gamSLSL(std::int64_t f1, std::int64_t f2, std::int64_t f3, std::int64_t f4, double w, const double* P,
             double* gammaBlk, double& gammaMax, std::int32_t nbf, double exchRatio) {
  gamClass<4, 1, 4, 1>(f1, f2, f3, f4, w, P, gammaBlk, gammaMax, nbf, exchRatio);
}
void gamSLLL(std::int64_t f1, std::int64_t f2, std::int64_t f3, std::int64_t f4, double w, const double* P,
             double* gammaBlk, double& gammaMax, std::int32_t nbf, double exchRatio) {
  gamClass<4, 4, 4, 1>(f1, f2, f3, f4, w, P, gammaBlk, gammaMax, nbf, exchRatio);
}
void gamLLLL(std::int64_t f1, std::int64_t f2, std::int64_t f3, std::int64_t f4, double w, const double* P,
             double* gammaBlk, double& gammaMax, std::int32_t nbf, double exchRatio) {
  gamClass<4, 4, 4, 4>(f1, f2, f3, f4, w, P, gammaBlk, gammaMax, nbf, exchRatio);
}

void gamuhf(const std::int64_t off[4], const int cnt[4], const int from[4], double w, const double* densA,
            const double* densB, double* gammaBlk, double& gammaMax, std::int32_t nbf, double exchRatio) {
  const std::int64_t n = nbf;
  const bool uhf = densB != nullptr;
  auto A = [densA, n](std::int64_t i, std::int64_t j) { return densA[i + j * n]; };
  auto B = [densB, n](std::int64_t i, std::int64_t j) { return densB[i + j * n]; };
  auto T = [&](std::int64_t i, std::int64_t j) { return uhf ? A(i, j) + B(i, j) : A(i, j); };
  // Not re-entrant: one quartet at a time.
  static thread_local double mag[kGammaBlock];
  int nmag = 0;
  for (int a = 0; a < cnt[0]; ++a)
    for (int b = 0; b < cnt[1]; ++b)
      for (int c = 0; c < cnt[2]; ++c)
        for (int d = 0; d < cnt[3]; ++d) {
          double e = 0.0;
          if (a >= from[0] && b >= from[1] && c >= from[2] && d >= from[3]) {
            const std::int64_t i = off[0] + a, j = off[1] + b, k = off[2] + c, l = off[3] + d;
            if (uhf)
              e = w * (T(i, j) * T(k, l) -
                       0.5 * exchRatio * (A(i, k) * A(j, l) + A(i, l) * A(j, k) + B(i, k) * B(j, l) + B(i, l) * B(j, k)));
            else
              e = w * (A(i, j) * A(k, l) - 0.25 * exchRatio * (A(i, k) * A(j, l) + A(i, l) * A(j, k)));
          }
          gammaBlk[64 * a + 16 * b + 4 * c + d] = e;
          mag[nmag++] = std::abs(e);
        }
  double big = 0.0;
  for (int k = 0; k < nmag; ++k) {
    if (std::isnan(mag[k])) {
      big = mag[k];
      break;
    }
    big = std::max(big, mag[k]);
  }
  gammaMax = big;
}

}  // namespace qv::gradient
