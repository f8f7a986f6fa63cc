// One-electron terms of the gradient: sum over shell pairs of P dT/dR + P dV/dR - W dS/dR. The
// derivative of a Cartesian Gaussian about its centre raises and lowers one power,
// d/dAx x^i e^(-a x^2) = 2a x^(i+1) e^(..) - i x^(i-1) e^(..), so every term is built from the
// pair's ordinary integrals with one more power on one side. Overlap and kinetic energy move with
// the pair (dB = -dA); the attraction to nucleus C gives dC = -(dA + dB).
#include <cmath>
#include <numbers>

#include "gradient_terms.h"
#include "rys_grad.h"
#include "shell_orbits.h"

namespace qv::inline gradient {

namespace {

// Overlap factors of one axis: S(i, j) for i <= la + 2, j <= lb + 1 (one power above what the
// kinetic derivative needs on each side).
void overlap1d(double p, double PA, double PB, int la, int lb, double S[5][4]) {
  const double o2p = 0.5 / p;
  S[0][0] = std::sqrt(std::numbers::pi / p);
  for (int i = 0; i < la + 2; ++i) S[i + 1][0] = PA * S[i][0] + (i > 0 ? i * o2p * S[i - 1][0] : 0.0);
  for (int j = 0; j < lb + 1; ++j)
    for (int i = 0; i < la + 3; ++i)
      S[i][j + 1] = PB * S[i][j] + o2p * ((i > 0 ? i * S[i - 1][j] : 0.0) + (j > 0 ? j * S[i][j - 1] : 0.0));
}

// Kinetic factor of one axis, 1/2 <d/dx i | d/dx j>, for i <= la + 1, j <= lb.
double kinetic1d(int i, int j, double a, double b, const double S[5][4]) {
  double t = 4.0 * a * b * S[i + 1][j + 1];
  if (j > 0) t -= 2.0 * a * j * S[i + 1][j - 1];
  if (i > 0) t -= 2.0 * b * i * S[i - 1][j + 1];
  if (i > 0 && j > 0) t += i * j * S[i - 1][j - 1];
  return 0.5 * t;
}

}  // namespace

void onegrad(const std::vector<GradShell>& shells, const GradientMolecule& mol, std::int32_t n,
             const double* P, const double* W, double* grad, const ShellOrbits* orbits) {
  const double twoPi = 2.0 * std::numbers::pi;
  std::vector<PrimPair> pairs;
  // Per nucleus: its argument, C - P, and five root and five weight slots.
  const std::size_t natom = static_cast<std::size_t>(mol.natom);
  std::vector<double> nucArg(natom), pc(3 * natom), rysRoot(5 * natom), rysWeight(5 * natom);
  for (std::size_t sa = 0; sa < shells.size(); ++sa) {
    const GradShell& A = shells[sa];
    for (std::size_t sb = 0; sb <= sa; ++sb) {
      const GradShell& B = shells[sb];
      // A pair the group maps onto a representative is left to that one's rotated copies.
      const double wsym = orbits != nullptr ? orbits->pairWeight(static_cast<std::int64_t>(sa), static_cast<std::int64_t>(sb)) : 1.0;
      if (wsym == 0.0) continue;
      // Both triangles of P and W: the pair and its transpose.
      const double fac = (sa == sb ? 1.0 : 2.0) * wsym;
      primitivePairs(A, B, kPrimitiveCut, pairs);
      const int la = A.l, lb = B.l;
      const int nroots = (la + lb + 1) / 2 + 1;
      double gA[3] = {}, gB[3] = {};
      for (const PrimPair& pp : pairs) {
        double S[3][5][4];
        double PA[3], PB[3], AB[3];
        for (int d = 0; d < 3; ++d) {
          PA[d] = pp.P[d] - A.centre[d];
          PB[d] = pp.P[d] - B.centre[d];
          AB[d] = A.centre[d] - B.centre[d];
          overlap1d(pp.p, PA[d], PB[d], la, lb, S[d]);
        }
        // Overlap and kinetic energy.
        for (int ca = A.comp0; ca < A.comp0 + A.ncomp; ++ca)
          for (int cb = B.comp0; cb < B.comp0 + B.ncomp; ++cb) {
            const std::int64_t mu = A.first + ca - A.comp0, nu = B.first + cb - B.comp0;
            const double c = fac * pp.K * A.coef(ca, pp.ia) * B.coef(cb, pp.ib);
            const double Pmn = P[mu + nu * n], Wmn = W[mu + nu * n];
            double s[3], ds[3], t[3], dt[3];
            for (int d = 0; d < 3; ++d) {
              const int i = kPow[ca][d], j = kPow[cb][d];
              s[d] = S[d][i][j];
              t[d] = kinetic1d(i, j, pp.a, pp.b, S[d]);
              ds[d] = 2.0 * pp.a * S[d][i + 1][j] - (i > 0 ? i * S[d][i - 1][j] : 0.0);
              dt[d] = 2.0 * pp.a * kinetic1d(i + 1, j, pp.a, pp.b, S[d]) -
                      (i > 0 ? i * kinetic1d(i - 1, j, pp.a, pp.b, S[d]) : 0.0);
            }
            for (int d = 0; d < 3; ++d) {
              const int e = (d + 1) % 3, f = (d + 2) % 3;
              const double dS = ds[d] * s[e] * s[f];
              const double dT = dt[d] * s[e] * s[f] + ds[d] * (t[e] * s[f] + s[e] * t[f]);
              const double g = c * (Pmn * dT - Wmn * dS);
              gA[d] += g;
              gB[d] -= g;
            }
          }
        // Attraction to every nucleus: the roots of all nuclei in one call.
        for (std::size_t C = 0; C < natom; ++C) {
          const double* Cx = mol.atomXyz + 3 * C;
          double pc2 = 0.0;
          for (int d = 0; d < 3; ++d) {
            pc[3 * C + d] = pp.P[d] - Cx[d];
            pc2 += pc[3 * C + d] * pc[3 * C + d];
          }
          nucArg[C] = pp.p * pc2;
        }
        rysgrd(mol.natom, nucArg.data(), rysRoot.data(), rysWeight.data(), nroots);
        for (std::size_t C = 0; C < natom; ++C) {
          const double* PC = &pc[3 * C];
          const double pref = -mol.atomZ[C] * twoPi / pp.p * pp.K * fac;
          double gC[3] = {};
          for (int r = 0; r < nroots; ++r) {
            const double u = rysRoot[5 * C + static_cast<std::size_t>(r)], w = rysWeight[5 * C + static_cast<std::size_t>(r)];
            // I[d][i][j], i <= la + 1, j <= lb + 1, i + j <= la + lb + 1.
            double I[3][4][4] = {};
            const int nmax = la + lb + 1;
            for (int d = 0; d < 3; ++d) {
              double G[6];
              G[0] = 1.0;
              G[1] = PA[d] - u * PC[d];
              for (int k = 1; k < nmax; ++k) G[k + 1] = G[1] * G[k] + k * (1.0 - u) * 0.5 / pp.p * G[k - 1];
              double H[6][4];
              for (int i = 0; i <= nmax; ++i) H[i][0] = G[i];
              for (int j = 0; j < lb + 1; ++j)
                for (int i = 0; i + j + 1 <= nmax; ++i) H[i][j + 1] = H[i + 1][j] + AB[d] * H[i][j];
              for (int i = 0; i <= la + 1; ++i)
                for (int j = 0; j <= lb + 1 && i + j <= nmax; ++j) I[d][i][j] = H[i][j];
            }
            for (int ca = A.comp0; ca < A.comp0 + A.ncomp; ++ca)
              for (int cb = B.comp0; cb < B.comp0 + B.ncomp; ++cb) {
                const std::int64_t mu = A.first + ca - A.comp0, nu = B.first + cb - B.comp0;
                const double c = w * pref * A.coef(ca, pp.ia) * B.coef(cb, pp.ib) * P[mu + nu * n];
                double v[3], da[3], db[3];
                for (int d = 0; d < 3; ++d) {
                  const int i = kPow[ca][d], j = kPow[cb][d];
                  v[d] = I[d][i][j];
                  da[d] = 2.0 * pp.a * I[d][i + 1][j] - (i > 0 ? i * I[d][i - 1][j] : 0.0);
                  db[d] = 2.0 * pp.b * I[d][i][j + 1] - (j > 0 ? j * I[d][i][j - 1] : 0.0);
                }
                for (int d = 0; d < 3; ++d) {
                  const int e = (d + 1) % 3, f = (d + 2) % 3;
                  const double ga = c * da[d] * v[e] * v[f], gb = c * db[d] * v[e] * v[f];
                  gA[d] += ga;
                  gB[d] += gb;
                  gC[d] -= ga + gb;
                }
              }
          }
          for (int d = 0; d < 3; ++d) grad[3 * C + d] += gC[d];
        }
      }
      for (int d = 0; d < 3; ++d) {
        grad[3 * A.atom + d] += gA[d];
        grad[3 * B.atom + d] += gB[d];
      }
    }
  }
}

}  // namespace qv::inline gradient
