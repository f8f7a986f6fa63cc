#include "kernel_fixture.h"

namespace qv::eri_test {

std::vector<double> runKernel(int cls, const std::array<TestShell, 4>& sh, const Screening& sc,
                              std::int32_t same12) {
  const KernelInputs in = makeInputs(sh);
  std::vector<double> block(kClassBlockSize[cls], -999.0);
  const double* pf = in.pairFactor.data();
#define SHELLS                                                                           \
  in.nprim[0], in.expo(0), in.co(0), in.nprim[1], in.expo(1), in.co(1), in.nprim[2], in.expo(2), \
      in.co(2), in.nprim[3], in.expo(3), in.co(3)
#define TAIL                                                                                  \
  sc.multiplier, in.n, pf, in.poff[0], in.poff[1], in.poff[2], in.poff[3], sc.wbra, sc.wket, \
      sc.cutpair, sc.cutquart
  double* b = block.data();
  switch (cls) {
    case 1: eriSSSS(b, SHELLS, in.geo, TAIL); break;
    case 2: eriSSSL(b, SHELLS, in.geo, TAIL, same12); break;
    case 3: eriSSLL(b, SHELLS, in.geo, TAIL, same12); break;
    case 4: eriSLSL(b, SHELLS, in.geo, TAIL); break;
    case 5: eriSLLL(b, SHELLS, in.geo, TAIL); break;
    case 6: eriLLLL(b, SHELLS, in.geo, TAIL); break;
  }
#undef SHELLS
#undef TAIL
  return block;
}

}  // namespace qv::eri_test
