// The quartet dispatcher of the stored-integral drivers.
#include "qv/eri/eri_dispatch.h"

#include "qv/eri/eri_kernels.h"
#include "qv/rys/eri_rys.h"
#include "qv/rys/eri_shared_y.h"
#include "qv/eri/quartet_class.h"

using qv::rys::eriDDDD;
using qv::rys::eriDDDDxz;
using qv::rys::eriLDDD;
using qv::rys::eriLDDDxz;
using qv::rys::eriLDLD;
using qv::rys::eriLDLDxz;
using qv::rys::eriLLDD;
using qv::rys::eriLLDDxz;
using qv::rys::eriSDDD;
using qv::rys::eriSDDDxz;
using qv::rys::eriSDLD;
using qv::rys::eriSDLDxz;
using qv::rys::eriSDSD;
using qv::rys::eriSDSDxz;
using qv::rys::eriSLDD;
using qv::rys::eriSSDD;
using qv::rys::eriSSDDxz;
using qv::rys::eriSSLD;
using qv::rys::eriSSLDxz;
using qv::rys::eriSSSD;
using qv::rys::eriSSSDxz;

namespace qv::eri {

// Builds the quartet in the given and in reversed shell order, fills one screening record, and
// hands both to the kernel that cls selects. Classes 1 to 6 take the given order, 7 to 21 the
// reversed one. In mode 3 a class listed in the first switch returns there, so at most one kernel
// writes batch.
void eridisp(std::int32_t cls, const DispatchShell& s1, const DispatchShell& s2,
             const DispatchShell& s3, const DispatchShell& s4, const QuartetGeometry& geo,
             double weight, std::int32_t n, const double* primPairFactor,
             const std::int32_t* shellPrimOffset, std::int32_t mode, double* batch) {
  const IntegralCutoffs cut = kDispatcherCutoffs;
  const SameShellFlags fl = sameShellFlags(s1.index, s2.index, s3.index, s4.index);
  const std::int32_t F12 = fl.same12, F34 = fl.same34, F1234 = fl.samepair;
  auto shell = [&](const DispatchShell& s) {
    // The index counts from 1 and the offset table from 0, so shell 3 reads entry 2.
    return QuartetShell{s.nprim, s.expo, s.coef, s.cen, shellPrimOffset[s.index - 1]};
  };
  const ShellQuartet canon{{shell(s1), shell(s2), shell(s3), shell(s4)}, &geo};
  // Reversal brings a D shell in fourth place to the front, where the class 9 to 12 kernel reads
  // it: S, L, S, D becomes D, S, L, S.
  const ShellQuartet rev = reversed(canon);
  Screening sc;
  sc.primPairFactor = primPairFactor;
  sc.pairld = n;
  // In classes 9 to 12 this enters the bra prefactor, so it scales the integrals and the bra
  // cutoff tests alike, but not the ket pair test.
  sc.multiplier = weight;
  sc.wbra = sc.wket = 1.0;
  sc.cutpair = cut.cutpair;
  sc.cutquart = cut.cutquart;
  // Quartets in one plane of constant y: the kernels that work in x and z, where a class has one.
  if (mode == 3) switch (cls) {
      case 7: return eriSSSDxz(batch, rev, sc);
      case 8: return eriSSLDxz(batch, rev, sc);
      case 13: return eriSSDDxz(batch, rev, sc, F34);
      case 15: return eriSDSDxz(batch, rev, sc, F1234);
      case 16: return eriSDLDxz(batch, rev, sc);
      case 17: return eriLLDDxz(batch, rev, sc, F34, F12);
      case 18: return eriLDLDxz(batch, rev, sc, F1234);
      case 19: return eriSDDDxz(batch, rev, sc, F34);
      case 20: return eriLDDDxz(batch, rev, sc, F34);
      case 21: return eriDDDDxz(batch, rev, sc, F34, F12, F1234);
      // Class 14 and the others not listed here go on to their general kernel below, even in mode
      // 3.
      default: break;
    }
  switch (cls) {
    case 1: eriSSSS(batch, canon, sc); break;
    case 2: eriSSSL(batch, canon, sc, F12); break;
    case 3: eriSSLL(batch, canon, sc, F12); break;
    case 4: eriSLSL(batch, canon, sc); break;
    case 5: eriSLLL(batch, canon, sc); break;
    case 6: eriLLLL(batch, canon, sc); break;
    case 7: eriSSSD(batch, rev, sc); break;
    case 8: eriSSLD(batch, rev, sc); break;
    case 9: eriSLSD(batch, rev, sc); break;
    case 10: eriSLLD(batch, rev, sc); break;
    case 11: eriLLSD(batch, rev, sc); break;
    case 12: eriLLLD(batch, rev, sc); break;
    case 13: eriSSDD(batch, rev, sc, F34); break;
    case 14: eriSLDD(batch, rev, sc, F34); break;
    case 15: eriSDSD(batch, rev, sc, F1234); break;
    case 16: eriSDLD(batch, rev, sc); break;
    // The flags keep the caller's numbering: shells 3 and 4 become the kernel's first pair, so F34
    // comes before F12.
    case 17: eriLLDD(batch, rev, sc, F34, F12); break;
    case 18: eriLDLD(batch, rev, sc, F1234); break;
    case 19: eriSDDD(batch, rev, sc, F34); break;
    case 20: eriLDDD(batch, rev, sc, F34); break;
    case 21: eriDDDD(batch, rev, sc, F34, F12, F1234); break;
    // A class outside 1 to 21 leaves batch as it was.
    default: break;
  }
}

}  // namespace qv::eri
