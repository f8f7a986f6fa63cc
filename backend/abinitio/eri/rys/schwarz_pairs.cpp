// (ab|ab) kernels of the pair classes with a D shell: the molecular-frame Rys method of the quartet
// kernels, without screening, for the diagonal elements (a_i b_k | a_i b_k) only.
#include "qv/rys/schwarz_pairs.h"

#include <cmath>

#include "rys_quartet.h"

using qv::eri::Screening;
using qv::eri::ShellQuartet;
using qv::eri::isSet;
using qv::eri::kComponents;

namespace qv::rys {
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
void pairWithD(double* block, const ShellPair& pair, const double* primPairFactor,
               std::int32_t pairld, bool sameShell) {
  static const RysElementSet sets[2] = {pairElements(KA, false), pairElements(KA, true)};
  // (b a | b a): the pair twice, no screening, unit multiplier.
  const ShellQuartet quartet{{pair.sh[0], pair.sh[1], pair.sh[0], pair.sh[1]}, nullptr};
  Screening screening;
  screening.primPairFactor = primPairFactor;
  screening.pairld = pairld;
  const rys::RysMode mode{rys::RysScreen::kNone, 0u, &sets[sameShell ? 1 : 0]};
  rys::rysQuartet<kKindD, KA, kKindD, KA, NROOT, rys::PlainRootSum, 1>(block, quartet, screening,
                                                                       mode);
}

}  // namespace

void pairSD(double* block, const ShellPair& pair, const double* primPairFactor,
            std::int32_t pairld) {
  pairWithD<kKindS, 3>(block, pair, primPairFactor, pairld, false);
}

void pairLD(double* block, const ShellPair& pair, const double* primPairFactor,
            std::int32_t pairld) {
  pairWithD<kKindL, 4>(block, pair, primPairFactor, pairld, false);
}

void pairDD(double* block, const ShellPair& pair, const double* primPairFactor,
            std::int32_t pairld, std::int32_t sameShell) {
  pairWithD<kKindD, 5>(block, pair, primPairFactor, pairld, isSet(sameShell));
}

}  // namespace qv::rys
