// One-electron terms of the gradient: sum over shell pairs of P dT/dR + P dV/dR - W dS/dR. The
// derivative of a Cartesian Gaussian about its centre raises and lowers one power,
// d/dAx x^i e^(-a x^2) = 2a x^(i+1) e^(..) - i x^(i-1) e^(..), so every term is built from the
// pair's ordinary integrals with one more power on one side. Overlap and kinetic energy move with
// the pair (dB = -dA); the attraction to nucleus C gives dC = -(dA + dB).
#include <cmath>
#include <numbers>

#include "bincoef.h"
#include "gradient_terms.h"
#include "one_deriv_work.h"
#include "rys_grad.h"
#include "shell_orbits.h"

namespace qv::inline gradient {

namespace {

// Overlap factors of one axis, S(i, j) for i <= lA + 3, j <= lB (X the shell of the lower level),
// from the pair's binomial coefficients.
struct Overlap1d {
  double S[6][3];
};

// Kinetic factor of one axis with the Laplacian on the lower shell, -1/2 <d2/dx2 i | j>.
double kinetic1d(int i, int j, double a, const Overlap1d& o) {
  double t = 4.0 * a * a * o.S[i + 2][j] - 2.0 * a * (2 * i + 1) * o.S[i][j];
  if (i > 1) t += i * (i - 1) * o.S[i - 2][j];
  return -0.5 * t;
}

}  // namespace

void onegrad(const std::vector<GradShell>& shells, const GradientMolecule& mol, std::int32_t n,
             const double* P, const double* W, double* grad, const ShellOrbits* orbits) {
  const double twoPi = 2.0 * std::numbers::pi;
  std::vector<PrimPair> pairs;
  double binCoef[3 * kBinSlots] = {};
  // Per nucleus: its argument, C - P, and five root and five weight slots, in the process's
  // work arrays, which one evaluation uses at a time.
  OneDerivWork& work = oneDerivWork();
  const std::lock_guard<std::mutex> hold(work.lock);
  onedrvini(&mol.natom);
  const std::size_t natom = static_cast<std::size_t>(mol.natom);
  double* const nucArg = work.array[kNucArg];
  double* const pcAxis[3] = {work.array[kPcX], work.array[kPcY], work.array[kPcZ]};
  double* const rysRoot = work.array[kRysRoot];
  double* const rysWeight = work.array[kRysWeight];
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
      const int nroots = (A.l + B.l + 1) / 2 + 1;
      double gA[3] = {}, gB[3] = {};
      // Overlap and kinetic terms are differentiated on the shell of the lower level, X; the other,
      // Y, takes the opposite.
      const bool swapXY = A.l > B.l;
      const GradShell& X = swapXY ? B : A;
      const GradShell& Y = swapXY ? A : B;
      double* gX = swapXY ? gB : gA;
      double* gY = swapXY ? gA : gB;
      const int cls = pairClass(X.l, Y.l);
      for (const PrimPair& pp : pairs) {
        // P - X, P - Y, and the primitives' exponent of X and indices.
        double PX[3], PY[3];
        for (int d = 0; d < 3; ++d) {
          PX[d] = pp.P[d] - X.centre[d];
          PY[d] = pp.P[d] - Y.centre[d];
        }
        const double ax = swapXY ? pp.b : pp.a;
        const int px = swapXY ? pp.ib : pp.ia, py = swapXY ? pp.ia : pp.ib;
        bincoef(PX, PY, binCoef, cls);
        // Overlap and kinetic energy.
        Overlap1d ov[3];
        for (int d = 0; d < 3; ++d)
          for (int i = 0; i <= X.l + 3; ++i)
            for (int j = 0; j <= Y.l; ++j) ov[d].S[i][j] = binOverlap(binCoef + d * kBinSlots, i, j, pp.p);
        for (int cx = X.comp0; cx < X.comp0 + X.ncomp; ++cx)
          for (int cy = Y.comp0; cy < Y.comp0 + Y.ncomp; ++cy) {
            const std::int64_t mu = X.first + cx - X.comp0, nu = Y.first + cy - Y.comp0;
            const double c = fac * pp.K * X.coef(cx, px) * Y.coef(cy, py);
            const double Pmn = P[mu + nu * n], Wmn = W[mu + nu * n];
            double s[3], ds[3], t[3], dt[3];
            for (int d = 0; d < 3; ++d) {
              const int i = kPow[cx][d], j = kPow[cy][d];
              const Overlap1d& o = ov[d];
              s[d] = o.S[i][j];
              t[d] = kinetic1d(i, j, ax, o);
              ds[d] = 2.0 * ax * o.S[i + 1][j] - (i > 0 ? i * o.S[i - 1][j] : 0.0);
              dt[d] = 2.0 * ax * kinetic1d(i + 1, j, ax, o) - (i > 0 ? i * kinetic1d(i - 1, j, ax, o) : 0.0);
            }
            for (int d = 0; d < 3; ++d) {
              const int e = (d + 1) % 3, f = (d + 2) % 3;
              const double dS = ds[d] * s[e] * s[f];
              const double dT = dt[d] * s[e] * s[f] + ds[d] * (t[e] * s[f] + s[e] * t[f]);
              const double g = c * (Pmn * dT - Wmn * dS);
              gX[d] += g;
              gY[d] -= g;
            }
          }
        // Attraction to every nucleus: the roots of all nuclei in one call.
        for (std::size_t C = 0; C < natom; ++C) {
          const double* Cx = mol.atomXyz + 3 * C;
          double pc2 = 0.0;
          for (int d = 0; d < 3; ++d) {
            pcAxis[d][C] = pp.P[d] - Cx[d];
            pc2 += pcAxis[d][C] * pcAxis[d][C];
          }
          nucArg[C] = pp.p * pc2;
        }
        rysgrd(mol.natom, nucArg, rysRoot, rysWeight, nroots);
        for (std::size_t C = 0; C < natom; ++C) {
          const double PC[3] = {pcAxis[0][C], pcAxis[1][C], pcAxis[2][C]};
          const double pref = -mol.atomZ[C] * twoPi / pp.p * pp.K * fac;
          double gC[3] = {};
          for (int r = 0; r < nroots; ++r) {
            const double u = rysRoot[5 * C + static_cast<std::size_t>(r)], w = rysWeight[5 * C + static_cast<std::size_t>(r)];
            // At root u the one-dimensional factor is the mean of (t + PX)^i (t + PY)^j for t of
            // mean -u PC and variance (1 - u)/(2p): the binomial coefficients against the moments
            // m_k of t. I[d][i][j] for i <= lX + 1, j <= lY.
            const int kmax = X.l + Y.l + 1;
            const double var = (1.0 - u) * 0.5 / pp.p;
            double I[3][4][3];
            for (int d = 0; d < 3; ++d) {
              double m[6];
              m[0] = 1.0;
              m[1] = -u * PC[d];
              for (int k = 1; k < kmax; ++k) m[k + 1] = m[1] * m[k] + k * var * m[k - 1];
              const double* f = binCoef + d * kBinSlots;
              // Powers up to 2 on X have every coefficient stored; the third (a d shell's raised
              // power) is (t + PX) times the second.
              for (int i = 0; i <= X.l + 1; ++i)
                for (int j = 0; j <= Y.l; ++j) {
                  const int i0 = i < 3 ? i : 2;
                  double v = m[i0 + j];
                  for (int k = 0; k < i0 + j; ++k) v += f[binSlot(i0, j, k)] * m[k];
                  if (i == 3) {
                    double shifted = m[i0 + j + 1];
                    for (int k = 0; k < i0 + j; ++k) shifted += f[binSlot(i0, j, k)] * m[k + 1];
                    v = shifted + PX[d] * v;
                  }
                  I[d][i][j] = v;
                }
            }
            // d/dX raises and lowers the power on X; d/dC, from the operator, is
            // u (2p PC I(i, j) + i I(i - 1, j) + j I(i, j - 1)); Y takes what is left.
            const double twoPU = 2.0 * pp.p * u;
            for (int cx = X.comp0; cx < X.comp0 + X.ncomp; ++cx)
              for (int cy = Y.comp0; cy < Y.comp0 + Y.ncomp; ++cy) {
                const std::int64_t mu = X.first + cx - X.comp0, nu = Y.first + cy - Y.comp0;
                const double c = w * pref * X.coef(cx, px) * Y.coef(cy, py) * P[mu + nu * n];
                double v[3], dx[3], dc[3];
                for (int d = 0; d < 3; ++d) {
                  const int i = kPow[cx][d], j = kPow[cy][d];
                  v[d] = I[d][i][j];
                  dx[d] = 2.0 * ax * I[d][i + 1][j] - (i > 0 ? i * I[d][i - 1][j] : 0.0);
                  dc[d] = twoPU * PC[d] * I[d][i][j] +
                          u * ((i > 0 ? i * I[d][i - 1][j] : 0.0) + (j > 0 ? j * I[d][i][j - 1] : 0.0));
                }
                for (int d = 0; d < 3; ++d) {
                  const int e = (d + 1) % 3, f = (d + 2) % 3;
                  const double gx = c * dx[d] * v[e] * v[f], gc = c * dc[d] * v[e] * v[f];
                  gX[d] += gx;
                  gC[d] += gc;
                  gY[d] -= gx + gc;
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
