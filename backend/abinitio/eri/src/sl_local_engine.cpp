// Local-axis s/p primitive integrals: vertical recurrence to [e 0 | f 0], transfer to B and D.
#include "sl_local_engine.h"

namespace qv::eri_detail {

void slVertical(const SlPrimitive& q, double out[10][10]) {
  const int Lab = q.lb[0] + q.lb[1], Lcd = q.lb[2] + q.lb[3];
  switch (3 * Lab + Lcd) {
    case 0: return slVerticalOf<0, 0>(q, out);
    case 1: return slVerticalOf<0, 1>(q, out);
    case 2: return slVerticalOf<0, 2>(q, out);
    case 3: return slVerticalOf<1, 0>(q, out);
    case 4: return slVerticalOf<1, 1>(q, out);
    case 5: return slVerticalOf<1, 2>(q, out);
    case 6: return slVerticalOf<2, 0>(q, out);
    case 7: return slVerticalOf<2, 1>(q, out);
    default: return slVerticalOf<2, 2>(q, out);
  }
}

void slTransfer(const int lb[4], const double AB[3], const double CD[3],
                const double (*sums)[4][10][10], double* out) {
  const int n1 = lb[0] ? 4 : 1, n2 = lb[1] ? 4 : 1, n3 = lb[2] ? 4 : 1, n4 = lb[3] ? 4 : 1;
  for (int a = 0; a < n1; ++a)
    for (int b = 0; b < n2; ++b) {
      const int bk = 2 * (a > 0) + (b > 0);
      for (int c = 0; c < n3; ++c)
        for (int d = 0; d < n4; ++d) {
          const double(&S)[10][10] = sums[bk][2 * (c > 0) + (d > 0)];
          // (a b| at ket triple f: transfer to B on the bra index.
          auto bra = [&](int f) {
            if (b == 0) return S[f][a];
            const int j = b - 1;
            return S[f][sl_tables::up(a, j)] + AB[j] * S[f][a];
          };
          double v;
          if (d == 0) v = bra(c);
          else {
            const int j = d - 1;
            v = bra(sl_tables::up(c, j)) + CD[j] * bra(c);
          }
          out[d + n4 * (c + n3 * (b + n2 * a))] = v;
        }
    }
}

void rotatePIndices(const double* rot, const int n[4], double* block) {
  int stride[4];
  stride[3] = 1;
  for (int k = 2; k >= 0; --k) stride[k] = stride[k + 1] * n[k + 1];
  const int total = stride[0] * n[0];
  for (int k = 0; k < 4; ++k) {
    if (n[k] != 4) continue;
    const int s = stride[k], outer = total / (4 * s);
    for (int o = 0; o < outer; ++o)
      for (int i = 0; i < s; ++i) {
        double* x = block + o * 4 * s + s + i;  // the group's x element
        const double l1 = x[0], l2 = x[s], l3 = x[2 * s];
        for (int j = 0; j < 3; ++j)
          x[j * s] = rot[0 + 3 * j] * l1 + rot[1 + 3 * j] * l2 + rot[2 + 3 * j] * l3;
      }
  }
}

}  // namespace qv::eri_detail
