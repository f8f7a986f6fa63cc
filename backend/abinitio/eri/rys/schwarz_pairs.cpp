// (ab|ab) kernels of the pair classes with a D shell: the molecular-frame Rys method of the quartet
// kernels, without screening, for the diagonal elements (a_i b_k | a_i b_k) only.
#include "qv/rys/schwarz_pairs.h"

#include <cmath>

#include "rys_quartet.h"

namespace qv {
namespace {

using rys::kKindD;
using rys::kKindL;
using rys::kKindS;
using rys::RysElement;
using rys::RysElementSet;

// Diagonal elements of a D pair block in the engine's order (b, a | b, a): element (j1 j2 | j3 j4)
// with j1 = j3 (b) and j2 = j4 (a). With sameShell only j2 <= j1, and each value is copied into
// the three positions that equal it when a = b.
RysElementSet pairElements(int kindA, bool sameShell) {
  const int kinds[4] = {kKindD, kindA, kKindD, kindA};
  const RysElementSet all = rys::buildElementSet(kinds, 0u);
  const int na = kComponents[kindA];
  const int N = 6 * na;
  RysElementSet set;
  set.size = all.size;
  for (const RysElement& e : all.computed) {
    if (e.j[0] != e.j[2] || e.j[1] != e.j[3]) continue;
    if (sameShell && e.j[1] > e.j[0]) continue;
    set.computed.push_back(e);
    if (sameShell && e.j[1] < e.j[0]) {
      const int i = e.j[1], k = e.j[0];  // a_i b_k; the mirror pair is a_k b_i
      const int g = i + na * k, h = k + na * i;
      for (int to : {h + N * h, g + N * h, h + N * g}) {
        set.copyTo.push_back(static_cast<std::int16_t>(to));
        set.copyFrom.push_back(e.pos);
      }
    }
  }
  return set;
}

template <int KA, int NROOT>
void pairWithD(double* block, std::int32_t nprimB, const double* expoB, const PrimCoefRecord* coefB,
               std::int32_t nprimA, const double* expoA, const PrimCoefRecord* coefA, const double* cenB,
               const double* cenA, std::int32_t ldK, const double* K, std::int32_t offB, std::int32_t offA,
               bool sameShell) {
  static const RysElementSet sets[2] = {pairElements(KA, false), pairElements(KA, true)};
  rys::RysQuartetArgs a{block,
                        {{nprimB, expoB, coefB, cenB, offB},
                         {nprimA, expoA, coefA, cenA, offA},
                         {nprimB, expoB, coefB, cenB, offB},
                         {nprimA, expoA, coefA, cenA, offA}},
                        1.0, ldK, K, 1.0, 1.0, 0.0, 0.0, rys::RysScreen::kNone, 0u,
                        &sets[sameShell ? 1 : 0]};
  rys::rysQuartet<kKindD, KA, kKindD, KA, NROOT, rys::PlainRootSum, 1>(a);
}

}  // namespace

void pairSD(double* block, std::int32_t nprimB, const double* expoB, const PrimCoefRecord* coefB,
            std::int32_t nprimA, const double* expoA, const PrimCoefRecord* coefA, const double* cenB,
            const double* cenA, std::int32_t ldK, const double* K, std::int32_t offB, std::int32_t offA) {
  pairWithD<kKindS, 3>(block, nprimB, expoB, coefB, nprimA, expoA, coefA, cenB, cenA, ldK, K, offB, offA,
                       false);
}

void pairLD(double* block, std::int32_t nprimB, const double* expoB, const PrimCoefRecord* coefB,
            std::int32_t nprimA, const double* expoA, const PrimCoefRecord* coefA, const double* cenB,
            const double* cenA, std::int32_t ldK, const double* K, std::int32_t offB, std::int32_t offA) {
  pairWithD<kKindL, 4>(block, nprimB, expoB, coefB, nprimA, expoA, coefA, cenB, cenA, ldK, K, offB, offA,
                       false);
}

void pairDD(double* block, std::int32_t nprimB, const double* expoB, const PrimCoefRecord* coefB,
            std::int32_t nprimA, const double* expoA, const PrimCoefRecord* coefA, const double* cenB,
            const double* cenA, std::int32_t ldK, const double* K, std::int32_t offB, std::int32_t offA,
            std::int32_t sameShell) {
  pairWithD<kKindD, 5>(block, nprimB, expoB, coefB, nprimA, expoA, coefA, cenB, cenA, ldK, K, offB, offA,
                       isSet(sameShell));
}

}  // namespace qv
