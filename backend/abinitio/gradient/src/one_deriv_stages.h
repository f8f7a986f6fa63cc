// The stages of the one-electron derivative terms for one primitive pair (shell A of the lower
// level, B the other; components 1 s, 2..4 p, 5..10 d as in kPow + 1): the attraction factors
// at every root of every nucleus (nucrys), their derivatives about A and the nucleus (nucdrys),
// their contraction with the pair's density block (nucsum), and the overlap and kinetic-energy
// derivatives about A (ovlkin). Per-(nucleus, root) arrays hold entry e = k nroot + r (0-based),
// nine slots 3i + j per entry (power i on A, j on B); z quantities carry the entry's weight.
#pragma once

#include <cstdint>

#include "bincoef.h"

namespace qv::gradient {

// The current shell pair's and primitive pair's quantities the stages share. Blocks: element
// (mu, nu) at 10 (mu - 1) + nu - 1 (0-based), the sqrt(3) of dxy, dxz, dyz and the 2 of an
// off-diagonal element applied; for a shell with itself only nu >= mu is filled.
struct OneDerivScratch {
  double pairDens[100];
  double pairWDens[100];
  double binCoef[3 * kBinSlots];  // x, y, z tables one after the other
  double kinAcc[3], ovlAcc[3], nucAccB[3], nucAccA[3];
  // cs cs, cs cp, cs cd, cp cs, cp cp, cp cd, cd cd (A's coefficient first).
  double coefProd[7];
  double pbVec[3], paVec[3];
  // 1/(2p), its square, 3 times its square, its cube, 6 times its cube, its fourth power.
  double invTwoP[6];
};

// The process's one record; the stages are not re-entrant.
OneDerivScratch& oneDerivScratch();

// Roots per pair class 1..6.
int pairRoots(int pairClass);

void nucrys(const double* binCoefX, const double* binCoefY, const double* binCoefZ, const double* invTwoP,
            const double* pcXr, const double* pcYr, const double* pcZr, const double* nucRootWt,
            const double* rootTwoP, int pairClass, std::int32_t natom, double* rysIx, double* rysIy, double* rysIz);

void nucdrys(const double* rootTwoP, double aOverP, double bOverP, const double* invTwoP, const double* pcXr,
             const double* pcYr, const double* pcZr, double gx, double gy, double gz, int pairClass,
             std::int32_t natom, const double* rysIx, const double* rysIy, const double* rysIz, double* rysDxA,
             double* rysDyA, double* rysDzA, double* rysDxC, double* rysDyC, double* rysDzC);

void nucsum(double* dNucC, double* dNucA, const double* coefProd, int pairClass, int pairDiffers,
            std::int32_t natom, const double* rysIx, const double* rysIy, const double* rysIz,
            const double* rysDxC, const double* rysDyC, const double* rysDzC, const double* rysDxA,
            const double* rysDyA, const double* rysDzA, const double* pairDens);

void ovlkin(double* ovlAcc, double* kinAcc, double sqrtPiOverP, const double* invTwoP, const double* binCoefX,
            const double* binCoefY, const double* binCoefZ, double KAB, double a, const double* coefProd,
            const double* pairWDens, const double* pairDens, int pairClass, int pairDiffers);

}  // namespace qv::gradient
