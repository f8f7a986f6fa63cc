// Local-axis s/p primitive integrals: vertical recurrence to [e 0 | f 0], transfer to B and D.
#include "sl_local_engine.h"

namespace qv::eri::eri_detail {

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

}  // namespace qv::eri::eri_detail
