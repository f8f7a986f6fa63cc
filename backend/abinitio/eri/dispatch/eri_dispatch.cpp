// The quartet dispatcher of the stored-integral drivers.
#include "qv/eri/eri_dispatch.h"

#include "qv/eri/eri_kernels.h"
#include "qv/rys/eri_rys.h"
#include "qv/eri/quartet_class.h"

namespace qv {

void eridisp(std::int32_t cls, const DispatchShell& s1, const DispatchShell& s2,
             const DispatchShell& s3, const DispatchShell& s4, const double* cen1,
             const double* cen2, const double* cen3, const double* cen4,
             const QuartetGeometry& geo, double weight, std::int32_t n,
             const double* primPairFactor, const std::int32_t* shellPrimOffset, std::int32_t mode,
             double* batch) {
  (void)mode;  // no alternate kernel is built yet: every class takes its standard kernel
  const IntegralCutoffs cut = kDispatcherCutoffs;
  const double wbra = 1.0, wket = 1.0;
  const SameShellFlags fl = sameShellFlags(s1.index, s2.index, s3.index, s4.index);
  const std::int32_t F12 = fl.same12, F34 = fl.same34, F1234 = fl.samepair;
  auto off = [&](const DispatchShell& s) { return shellPrimOffset[s.index - 1]; };
#define CANON                                                                                 \
  batch, s1.nprim, s1.expo, s1.coef, s2.nprim, s2.expo, s2.coef, s3.nprim, s3.expo, s3.coef,     \
      s4.nprim, s4.expo, s4.coef, geo, weight, n, primPairFactor, off(s1), off(s2), off(s3),     \
      off(s4), wbra, wket, cut.cutpair, cut.cutquart
#define REVERSED                                                                              \
  batch, s4.nprim, s4.expo, s4.coef, s3.nprim, s3.expo, s3.coef, s2.nprim, s2.expo, s2.coef,     \
      s1.nprim, s1.expo, s1.coef, cen4, cen3, cen2, cen1, weight, n, primPairFactor, off(s4),    \
      off(s3), off(s2), off(s1)
#define SCREEN wbra, wket, cut.cutpair, cut.cutquart
  switch (cls) {
    case 1: eriSSSS(CANON); break;
    case 2: eriSSSL(CANON, F12); break;
    case 3: eriSSLL(CANON, F12); break;
    case 4: eriSLSL(CANON); break;
    case 5: eriSLLL(CANON); break;
    case 6: eriLLLL(CANON); break;
    case 7: eriSSSD(REVERSED, SCREEN); break;
    case 8: eriSSLD(REVERSED, SCREEN); break;
    case 9: eriSLSD(REVERSED, SCREEN); break;
    case 10: eriSLLD(REVERSED, SCREEN); break;
    case 11: eriLLSD(REVERSED, SCREEN); break;
    case 12: eriLLLD(REVERSED, SCREEN); break;
    case 13: eriSSDD(REVERSED, F34, SCREEN); break;
    case 14: eriSLDD(REVERSED, F34, SCREEN); break;
    case 15: eriSDSD(REVERSED, F1234, SCREEN); break;
    case 16: eriSDLD(REVERSED, SCREEN); break;
    case 17: eriLLDD(REVERSED, F34, F12, SCREEN); break;
    case 18: eriLDLD(REVERSED, F1234, SCREEN); break;
    case 19: eriSDDD(REVERSED, F34, SCREEN); break;
    case 20: eriLDDD(REVERSED, F34, SCREEN); break;
    case 21: eriDDDD(REVERSED, F34, F12, F1234); break;
    default: break;
  }
#undef CANON
#undef REVERSED
#undef SCREEN
}

}  // namespace qv
