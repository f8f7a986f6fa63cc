// The D-shell rotation of the d-shell kernels (dshell_kernel.h).
#include "qv/eri/eri_kernels.h"

namespace qv::eri {

void drot6(const double* R, double* T) {
  // R(p, a) = R[(p-1) + 3(a-1)]; T(i, k) = T[(i-1) + 6(k-1)].
  static const int P[6] = {1, 2, 3, 1, 1, 2}, Q[6] = {1, 2, 3, 2, 3, 3};
  auto r = [&](int p, int a) { return R[(p - 1) + 3 * (a - 1)]; };
  for (int i = 0; i < 6; ++i)
    for (int k = 0; k < 6; ++k) {
      const int p = P[i], q = Q[i], a = P[k], b = Q[k];
      T[i + 6 * k] = p == q ? r(p, a) * r(p, b) : r(p, a) * r(q, b) + r(q, a) * r(p, b);
    }
}

}  // namespace qv::eri
