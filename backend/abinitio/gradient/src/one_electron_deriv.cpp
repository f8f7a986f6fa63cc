// One-electron terms of the gradient: sum over shell pairs of P dT/dR + P dV/dR - W dS/dR, shell
// A of each pair the one of the lower level. Per primitive pair the stages run in turn: binomial
// coefficients, Rys roots of every nucleus, attraction factors, their derivatives about A and the
// nucleus, their contraction, overlap and kinetic energy. Overlap and kinetic energy move with the
// pair (dB = -dA); the attraction to nucleus C gives dB = -(dA + dC).
#include <cmath>

#include "bincoef.h"
#include "one_deriv_stages.h"
#include "gradient_terms.h"
#include "one_deriv_work.h"
#include "rys_grad.h"
#include "shell_orbits.h"

namespace qv::gradient {

void onegrad(const std::vector<GradShell>& shells, const chem::MoleculeView& mol, std::int32_t n,
             const double* P, const double* W, double* grad, const ShellOrbits* orbits) {
  // Per nucleus and root in the process's work arrays, which one evaluation uses at a time.
  OneDerivWork& work = oneDerivWork();
  const std::lock_guard<std::mutex> hold(work.lock);
  onedrvini(&mol.natoms);
  OneDerivScratch& sc = oneDerivScratch();
  double* const* w = work.array;
  const std::int32_t natom = mol.natoms;
  constexpr int kFirst[3] = {1, 1, 5}, kLast[3] = {1, 4, 10};
  for (std::size_t si = 0; si < shells.size(); ++si)
    for (std::size_t sj = 0; sj <= si; ++sj) {
      // A pair the group maps onto a representative is left to that one's rotated copies.
      const double wsym =
          orbits != nullptr ? orbits->pairWeight(static_cast<std::int64_t>(si), static_cast<std::int64_t>(sj)) : 1.0;
      if (wsym == 0.0) continue;
      // Shell A is the one of the lower level; on equal levels the outer one.
      const bool swap = shells[si].l > shells[sj].l;
      const GradShell& A = swap ? shells[sj] : shells[si];
      const GradShell& B = swap ? shells[si] : shells[sj];
      const int pairDiffers = si != sj ? 1 : 0;
      const int cls = pairClass(A.l, B.l);
      const int nroot = pairRoots(cls);
      // Density blocks with the factor 2 of the element the pair loop does not visit and the
      // sqrt(3) of dxy, dxz, dyz; components a shell lacks (the s of a p-only shell) hold 0.
      for (int mu = kFirst[A.l]; mu <= kLast[A.l]; ++mu)
        for (int nu = kFirst[B.l]; nu <= kLast[B.l]; ++nu) {
          double d = 0.0, e = 0.0;
          const int ca = mu - 1, cb = nu - 1;
          if (!(pairDiffers == 0 && nu < mu) && ca >= A.comp0 && ca < A.comp0 + A.ncomp && cb >= B.comp0 &&
              cb < B.comp0 + B.ncomp) {
            const std::int64_t bm = A.first + ca - A.comp0, bn = B.first + cb - B.comp0;
            const double f = (bm == bn ? 1.0 : 2.0) * (ca >= 7 ? kRoot3 : 1.0) * (cb >= 7 ? kRoot3 : 1.0);
            d = f * P[bm + bn * n];
            e = f * W[bm + bn * n];
          }
          sc.pairDens[10 * (mu - 1) + nu - 1] = d;
          sc.pairWDens[10 * (mu - 1) + nu - 1] = e;
        }
      for (int d = 0; d < 3; ++d) sc.kinAcc[d] = sc.ovlAcc[d] = sc.nucAccA[d] = sc.nucAccB[d] = 0.0;
      double ab2 = 0.0;
      for (int d = 0; d < 3; ++d) ab2 += (B.centre[d] - A.centre[d]) * (B.centre[d] - A.centre[d]);
      for (int ia = 0; ia < A.nprim; ++ia)
        for (int ib = 0; ib < B.nprim; ++ib) {
          const double a = A.exps[ia], b = B.exps[ib], p = a + b;
          double g[3];
          for (int d = 0; d < 3; ++d) {
            const double Pd = (a * A.centre[d] + b * B.centre[d]) / p;
            sc.paVec[d] = Pd - A.centre[d];
            sc.pbVec[d] = Pd - B.centre[d];
            g[d] = 2.0 * a * b / p * (B.centre[d] - A.centre[d]);
          }
          const double h = 0.5 / p;
          sc.invTwoP[0] = h;
          sc.invTwoP[1] = h * h;
          sc.invTwoP[2] = 3.0 * h * h;
          sc.invTwoP[3] = h * h * h;
          sc.invTwoP[4] = 6.0 * h * h * h;
          sc.invTwoP[5] = h * h * h * h;
          const double sqrtPiP = std::sqrt(1.0 / p) * 1.77245385090552;
          const double csA = A.l == 2 ? A.cd[ia] : A.cs[ia], csB = B.l == 2 ? B.cd[ib] : B.cs[ib];
          sc.coefProd[0] = csA * csB;
          sc.coefProd[1] = csA * B.cp[ib];
          sc.coefProd[2] = csA * csB;
          sc.coefProd[3] = A.cp[ia] * csB;
          sc.coefProd[4] = A.cp[ia] * B.cp[ib];
          sc.coefProd[5] = A.cp[ia] * csB;
          sc.coefProd[6] = csA * csB;
          const double x = a * b / p * ab2;
          const double K = x <= 300.0 ? std::exp(-x) : 0.0;
          bincoef(sc.paVec, sc.pbVec, sc.binCoef, cls);
          double* nucPref = w[kNucPref];
          for (std::int64_t k = 0; k < natom; ++k) {
            nucPref[k] = -mol.z[k] * (6.28318530717958 / p) * K;
            double r2 = 0.0;
            for (int d = 0; d < 3; ++d) {
              const double pc = mol.coords[3 * k + d] - (sc.paVec[d] + A.centre[d]);
              w[kPcX + d][k] = pc;
              r2 += pc * pc;
            }
            w[kNucArg][k] = p * r2;
          }
          rysgrd(natom, w[kNucArg], w[kRysRoot], w[kRysWeight], nroot);
          for (std::int64_t k = 0; k < natom; ++k)
            for (int r = 0; r < nroot; ++r) {
              const std::int64_t e = k * nroot + r;
              w[kNucRootWt][e] = nucPref[k] * w[kRysWeight][5 * k + r];
              for (int d = 0; d < 3; ++d) w[kPcXr + d][e] = w[kPcX + d][k];
              w[kRootTwoP][e] = 2.0 * p * w[kRysRoot][5 * k + r];
            }
          nucrys(sc.binCoef, sc.binCoef + kBinSlots, sc.binCoef + 2 * kBinSlots, sc.invTwoP, w[kPcXr], w[kPcYr],
                 w[kPcZr], w[kNucRootWt], w[kRootTwoP], cls, natom, w[kRysIx], w[kRysIy], w[kRysIz]);
          nucdrys(w[kRootTwoP], a / p, b / p, sc.invTwoP, w[kPcXr], w[kPcYr], w[kPcZr], g[0], g[1], g[2], cls, natom,
                  w[kRysIx], w[kRysIy], w[kRysIz], w[kRysDxA], w[kRysDyA], w[kRysDzA], w[kRysDxC], w[kRysDyC],
                  w[kRysDzC]);
          nucsum(w[kDNucC], w[kDNucA], sc.coefProd, cls, pairDiffers, natom, w[kRysIx], w[kRysIy], w[kRysIz],
                 w[kRysDxC], w[kRysDyC], w[kRysDzC], w[kRysDxA], w[kRysDyA], w[kRysDzA], sc.pairDens);
          const double* dC = w[kDNucC];
          const double* dA = w[kDNucA];
          for (std::int64_t k = 0; k < natom; ++k)
            for (int d = 0; d < 3; ++d) {
              grad[3 * k + d] += wsym * dC[3 * k + d];
              sc.nucAccA[d] += dA[3 * k + d];
              sc.nucAccB[d] -= dC[3 * k + d] + dA[3 * k + d];
            }
          ovlkin(sc.ovlAcc, sc.kinAcc, sqrtPiP, sc.invTwoP, sc.binCoef, sc.binCoef + kBinSlots,
                 sc.binCoef + 2 * kBinSlots, K, a, sc.coefProd, sc.pairWDens, sc.pairDens, cls, pairDiffers);
        }
      for (int d = 0; d < 3; ++d) {
        grad[3 * A.atom + d] += wsym * (sc.nucAccA[d] + sc.kinAcc[d] - sc.ovlAcc[d]);
        grad[3 * B.atom + d] += wsym * (sc.nucAccB[d] - sc.kinAcc[d] + sc.ovlAcc[d]);
      }
    }
}

}  // namespace qv::gradient
