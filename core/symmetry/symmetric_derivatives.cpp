// Completing and averaging numerical derivatives by symmetry: gradients of image atoms from their
// unique atoms, the group average of a Cartesian Hessian, and dipole-derivative blocks.
#include "qv/symmetry/symmetry.h"
#include "symmetry_internal.h"

#include <cstring>

namespace qv::symmetry {

using namespace detail;

void symgrad(int natoms, int nunique, const int* unique, int nop, const int* NEQA, const double* ops,
             int* /*work*/, double* grad) {
  if (nunique == natoms || nunique <= 0) return;
  // The same placement rule as the regeneration of coordinates, applied to gradient vectors.
  forcesym(natoms, nunique, unique, nop, NEQA, ops, grad);
}

void symhess(int natoms, int n, int nop, const int* NEQA, const double* ops, const double* hin,
             double* /*work1*/, double* /*work2*/, double* hout) {
  auto H = [&](int row, int col) { return hin[(row - 1) + std::size_t(col - 1) * n]; };
  auto O = [&](int row, int col) -> double& { return hout[(row - 1) + std::size_t(col - 1) * n]; };
  for (std::size_t i = 0; i < std::size_t(n) * n; ++i) hout[i] = 0.0;
  if (nop < 1) return;
  // T_j^T H T_j block by block: block (i', k') of the result gains P H_ik P^T, where i' and k'
  // are the images of atoms i and k under operation j.
  for (int j = 1; j <= nop; ++j) {
    const double* P = opSlot(ops, j);
    for (int i = 1; i <= natoms; ++i) {
      const int ip = neqa(NEQA, i, j);
      if (ip < 1 || ip > natoms) continue;
      for (int k = 1; k <= natoms; ++k) {
        const int kp = neqa(NEQA, k, j);
        if (kp < 1 || kp > natoms) continue;
        double B[9], PB[9];
        for (int r = 0; r < 3; ++r)
          for (int s = 0; s < 3; ++s) B[3 * r + s] = H(3 * (i - 1) + r + 1, 3 * (k - 1) + s + 1);
        rowProduct(P, B, PB);
        double out[9];
        rowProductT(PB, P, out);
        for (int r = 0; r < 3; ++r)
          for (int s = 0; s < 3; ++s) O(3 * (ip - 1) + r + 1, 3 * (kp - 1) + s + 1) += out[3 * r + s];
      }
    }
  }
  const double scale = 1.0 / nop;
  for (std::size_t i = 0; i < std::size_t(n) * n; ++i) hout[i] *= scale;
}

void symtrmat(int natoms, int /*n*/, int nop, const int* NEQA, const double* ops, int nunique,
              const int* unique, double* dipder) {
  for (int m = 0; m < nunique; ++m) {
    const int u = unique[m];
    if (u < 1 || u > natoms) continue;
    for (int j = 1; j <= nop; ++j) {
      const int t = neqa(NEQA, u, j);
      if (t < 1 || t > natoms || t == u) continue;
      const double* P = opSlot(ops, j);
      double PD[9];
      rowProduct(P, dipder + 9 * (u - 1), PD);
      rowProductT(PD, P, dipder + 9 * (t - 1));
    }
  }
}

}  // namespace qv::symmetry
