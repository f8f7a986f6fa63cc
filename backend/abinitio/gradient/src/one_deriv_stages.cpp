// Stages of the one-electron derivative terms of one primitive pair. The attraction to nucleus C
// at Rys root u: per direction the one-dimensional factor is the mean of (t + PA)^i (t + PB)^j
// over a Gaussian in t of mean u (C - P) and variance (1 - u)/(2p), from the pair's binomial
// coefficients against its moments; d/dA raises and lowers the power on A (the raised factor by
// the moments' recurrence), d/dC comes from the operator at the fixed root. Overlap and kinetic
// energy are differentiated on A from the pair's overlap factors.
#include "one_deriv_stages.h"

#include "gradient_shells.h"

namespace qv::gradient {

namespace {

// Highest power per direction on A and B of each pair class.
constexpr int kL1[7] = {0, 0, 0, 0, 1, 1, 2};
constexpr int kL2[7] = {0, 0, 1, 2, 1, 2, 2};

// Component range (1-based) of a level: s 1, L 1..4, d 5..10.
constexpr int kCompFirst[3] = {1, 1, 5};
constexpr int kCompLast[3] = {1, 4, 10};

inline int kindOf(int comp) { return comp == 1 ? 0 : comp <= 4 ? 1 : 2; }
// coefProd entry (0-based) of two component kinds, A's first.
inline int coefEntry(int kindA, int kindB) {
  static constexpr int e[3][3] = {{0, 1, 2}, {3, 4, 5}, {-1, -1, 6}};
  return e[kindA][kindB];
}

// Factor of slot (i, j) of entry e in one direction: slot (0, 0) is 1 in x and y.
inline double factor(const double* I, std::int64_t e, int i, int j, bool z) {
  if (i < 0 || j < 0) return 0.0;
  if (i == 0 && j == 0 && !z) return 1.0;
  return I[9 * e + 3 * i + j];
}

}  // namespace

OneDerivScratch& oneDerivScratch() {
  static OneDerivScratch s;
  return s;
}

int pairRoots(int pairClass) {
  static constexpr int roots[7] = {0, 1, 2, 2, 2, 3, 3};
  return roots[pairClass];
}

void nucrys(const double* binCoefX, const double* binCoefY, const double* binCoefZ, const double* invTwoP,
            const double* pcXr, const double* pcYr, const double* pcZr, const double* nucRootWt,
            const double* rootTwoP, int pairClass, std::int32_t natom, double* rysIx, double* rysIy, double* rysIz) {
  const int l1 = kL1[pairClass], l2 = kL2[pairClass];
  const std::int64_t entries = static_cast<std::int64_t>(natom) * pairRoots(pairClass);
  const double* bin[3] = {binCoefX, binCoefY, binCoefZ};
  const double* pc[3] = {pcXr, pcYr, pcZr};
  double* out[3] = {rysIx, rysIy, rysIz};
  for (std::int64_t e = 0; e < entries; ++e) {
    const double W = nucRootWt[e];
    rysIz[9 * e] = W;
    if (pairClass == 1) continue;
    const double t = rootTwoP[e];
    const double s2 = invTwoP[0] - invTwoP[1] * t;
    for (int d = 0; d < 3; ++d) {
      const double eta = invTwoP[0] * t * pc[d][e];
      double M[5];
      M[0] = 1.0;
      M[1] = eta;
      for (int k = 1; k < l1 + l2; ++k) M[k + 1] = eta * M[k] + k * s2 * M[k - 1];
      const double scale = d == 2 ? W : 1.0;
      for (int i = 0; i <= l1; ++i)
        for (int j = 0; j <= l2; ++j) {
          if (i == 0 && j == 0) continue;
          double v = M[i + j];
          for (int k = 0; k < i + j; ++k) v += bin[d][binSlot(i, j, k)] * M[k];
          out[d][9 * e + 3 * i + j] = v * scale;
        }
    }
  }
}

void nucdrys(const double* rootTwoP, double aOverP, double bOverP, const double* invTwoP, const double* pcXr,
             const double* pcYr, const double* pcZr, double gx, double gy, double gz, int pairClass,
             std::int32_t natom, const double* rysIx, const double* rysIy, const double* rysIz, double* rysDxA,
             double* rysDyA, double* rysDzA, double* rysDxC, double* rysDyC, double* rysDzC) {
  (void)bOverP;  // the coefficient -(b/p) - (a/p) u of i I(i-1, j) is formed as (a/p)(1 - u) - 1
  const int l1 = kL1[pairClass], l2 = kL2[pairClass];
  const std::int64_t entries = static_cast<std::int64_t>(natom) * pairRoots(pairClass);
  const double* pc[3] = {pcXr, pcYr, pcZr};
  const double* I[3] = {rysIx, rysIy, rysIz};
  const double g[3] = {gx, gy, gz};
  double* DA[3] = {rysDxA, rysDyA, rysDzA};
  double* DC[3] = {rysDxC, rysDyC, rysDzC};
  for (std::int64_t e = 0; e < entries; ++e) {
    const double t = rootTwoP[e];
    const double u = t * invTwoP[0];
    const double h = aOverP * (1.0 - u);
    for (int d = 0; d < 3; ++d) {
      const bool z = d == 2;
      const double G = aOverP * t * pc[d][e] + g[d];
      for (int i = 0; i <= l1; ++i)
        for (int j = 0; j <= l2; ++j) {
          const double v = factor(I[d], e, i, j, z);
          const double lowA = i * factor(I[d], e, i - 1, j, z);
          const double lowB = j * factor(I[d], e, i, j - 1, z);
          DA[d][9 * e + 3 * i + j] = G * v + h * (lowA + lowB) - lowA;
          DC[d][9 * e + 3 * i + j] = -t * pc[d][e] * v + u * (lowA + lowB);
        }
    }
  }
}

void nucsum(double* dNucC, double* dNucA, const double* coefProd, int pairClass, int pairDiffers,
            std::int32_t natom, const double* rysIx, const double* rysIy, const double* rysIz,
            const double* rysDxC, const double* rysDyC, const double* rysDzC, const double* rysDxA,
            const double* rysDyA, const double* rysDzA, const double* pairDens) {
  const int l1 = kL1[pairClass], l2 = kL2[pairClass];
  const int n = pairRoots(pairClass);
  const bool triangle = pairDiffers == 0 && (pairClass == 1 || pairClass == 4 || pairClass == 6);
  const double* I[3] = {rysIx, rysIy, rysIz};
  const double* DC[3] = {rysDxC, rysDyC, rysDzC};
  const double* DA[3] = {rysDxA, rysDyA, rysDzA};
  for (std::int64_t k = 0; k < natom; ++k) {
    double c[3] = {}, a[3] = {};
    for (int mu = kCompFirst[l1]; mu <= kCompLast[l1]; ++mu)
      for (int nu = kCompFirst[l2]; nu <= kCompLast[l2]; ++nu) {
        if (triangle && nu < mu) continue;
        const double w = pairDens[10 * (mu - 1) + nu - 1] * coefProd[coefEntry(kindOf(mu), kindOf(nu))];
        const int* pm = kPow[mu - 1];
        const int* pn = kPow[nu - 1];
        for (int r = 0; r < n; ++r) {
          const std::int64_t e = k * n + r;
          double v[3];
          for (int d = 0; d < 3; ++d) v[d] = factor(I[d], e, pm[d], pn[d], d == 2);
          for (int d = 0; d < 3; ++d) {
            const int s = 3 * pm[d] + pn[d];
            const double rest = v[(d + 1) % 3] * v[(d + 2) % 3];
            c[d] += w * DC[d][9 * e + s] * rest;
            a[d] += w * DA[d][9 * e + s] * rest;
          }
        }
      }
    for (int d = 0; d < 3; ++d) {
      dNucC[3 * k + d] = c[d];
      dNucA[3 * k + d] = a[d];
    }
  }
}

void ovlkin(double* ovlAcc, double* kinAcc, double sqrtPiOverP, const double* invTwoP, const double* binCoefX,
            const double* binCoefY, const double* binCoefZ, double KAB, double a, const double* coefProd,
            const double* pairWDens, const double* pairDens, int pairClass, int pairDiffers) {
  const int l1 = kL1[pairClass], l2 = kL2[pairClass];
  const double F = invTwoP[0];
  const double* bin[3] = {binCoefX, binCoefY, binCoefZ};
  // One-dimensional overlap factors over sqrt(pi/p) exp(..): the even coefficients times
  // (k - 1)!! F^(k/2); i <= l1 + 3.
  double O[3][6][3];
  for (int d = 0; d < 3; ++d)
    for (int i = 0; i <= l1 + 3; ++i)
      for (int j = 0; j <= l2; ++j) {
        double v = 0.0, dfact = 1.0, Fk = 1.0;
        for (int k = 0; k <= i + j; k += 2) {
          const double f = k == i + j ? 1.0 : bin[d][binSlot(i, j, k)];
          v += f * dfact * Fk;
          dfact *= k + 1;
          Fk *= F;
        }
        O[d][i][j] = v;
      }
  const double pre = KAB * sqrtPiOverP * sqrtPiOverP * sqrtPiOverP;
  auto S = [&](const int m[3], const int nn[3]) {
    for (int d = 0; d < 3; ++d)
      if (m[d] < 0) return 0.0;
    return pre * O[0][m[0]][nn[0]] * O[1][m[1]][nn[1]] * O[2][m[2]][nn[2]];
  };
  auto T = [&](const int m[3], const int nn[3]) {
    for (int d = 0; d < 3; ++d)
      if (m[d] < 0) return 0.0;
    const int L = m[0] + m[1] + m[2];
    double t = a * (2 * L + 3) * S(m, nn);
    for (int d = 0; d < 3; ++d) {
      int up[3] = {m[0], m[1], m[2]}, dn[3] = {m[0], m[1], m[2]};
      up[d] += 2;
      dn[d] -= 2;
      t -= 2.0 * a * a * S(up, nn);
      if (m[d] > 1) t -= 0.5 * m[d] * (m[d] - 1) * S(dn, nn);
    }
    return t;
  };
  const bool triangle = pairDiffers == 0 && (pairClass == 4 || pairClass == 6);
  for (int mu = kCompFirst[l1]; mu <= kCompLast[l1]; ++mu)
    for (int nu = kCompFirst[l2]; nu <= kCompLast[l2]; ++nu) {
      if (triangle && nu < mu) continue;
      const double c = coefProd[coefEntry(kindOf(mu), kindOf(nu))];
      const double D = pairDens[10 * (mu - 1) + nu - 1], W = pairWDens[10 * (mu - 1) + nu - 1];
      const int* pm = kPow[mu - 1];
      const int* pn = kPow[nu - 1];
      for (int d = 0; d < 3; ++d) {
        int up[3] = {pm[0], pm[1], pm[2]}, dn[3] = {pm[0], pm[1], pm[2]};
        up[d] += 1;
        dn[d] -= 1;
        const double dS = 2.0 * a * S(up, pn) - pm[d] * S(dn, pn);
        const double dT = 2.0 * a * T(up, pn) - pm[d] * T(dn, pn);
        ovlAcc[d] += c * W * dS;
        kinAcc[d] += c * D * dT;
      }
    }
}

}  // namespace qv::gradient
