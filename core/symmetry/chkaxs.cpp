// Final choice among the labellings of the axes that a group leaves equivalent: heavy atoms go
// into the xz plane first, then the yz plane, and more heavy-atom weight onto -x than +x.
#include "qv/symmetry/symmetry.h"
#include "symmetry_internal.h"

#include <cmath>
#include <cstring>

namespace qv::symmetry {

using namespace detail;

void chkaxs(int natoms, int nop, const int* weights, double* coords, double* frame, double* ops,
            double tol) {
  static const double Pxy[9] = {0, 1, 0, -1, 0, 0, 0, 0, 1};   // (x, y, z) -> (y, -x, z)
  static const double Pyz[9] = {1, 0, 0, 0, 0, 1, 0, -1, 0};   // (x, y, z) -> (x, z, -y)
  static const double Pxz[9] = {0, 0, -1, 0, 1, 0, 1, 0, 0};   // (x, y, z) -> (-z, y, x)
  static const double C2z[9] = {-1, 0, 0, 0, -1, 0, 0, 0, 1};
  for (int pass = 0; pass < 2; ++pass) {
    double T[9];
    setIdentity(T);
    int cx = 0, cy = 0, cz = 0;
    double plus = 0.0, minus = 0.0;
    for (int i = 0; i < natoms; ++i) {
      if (weights[i] <= 1) continue;
      const double* p = coords + 3 * i;
      const bool x0 = std::fabs(p[0]) < tol, y0 = std::fabs(p[1]) < tol, z0 = std::fabs(p[2]) < tol;
      cx += x0;
      cy += y0;
      cz += z0;
      if (y0 && !x0) {
        const double u = z0 ? double(weights[i]) : double(weights[i]) * weights[i];
        if (p[0] > 0.0) plus += u;
        else if (p[0] < 0.0) minus += u;
      }
    }
    auto leftMultiply = [&](const double* P) {
      double t[9];
      rowProduct(P, T, t);
      std::memcpy(T, t, sizeof t);
    };
    bool applied = false;
    if (cy < cx) {
      leftMultiply(Pxy);
      std::swap(cx, cy);
      applied = true;
    }
    if (cy < cz) {
      leftMultiply(Pyz);
      cz = cy;
      applied = true;
    }
    if (cx < cz) {
      leftMultiply(Pxz);
      applied = true;
    }
    if (!applied) {
      if (minus < plus) leftMultiply(C2z);
      else continue;
    }
    for (int i = 0; i < natoms; ++i) rowRule(T, coords + 3 * i, coords + 3 * i);
    double f[9];
    rowProductT(frame, T, f);
    std::memcpy(frame, f, sizeof f);
    for (int k = 1; k <= nop; ++k) conjugate(T, opSlot(ops, k));
  }
}

}  // namespace qv::symmetry
