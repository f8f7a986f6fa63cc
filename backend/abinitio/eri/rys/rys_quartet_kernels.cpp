// Entry points of the molecular-frame Rys quartet kernels: each fixes its shell kinds, root count,
// screening and identical-shell flags and runs the shared method.
#include "qv/rys/eri_rys.h"

#include "rys_quartet.h"

namespace qv {
namespace {

using rys::kKindD;
using rys::kKindL;
using rys::kKindS;
using rys::RysQuartetArgs;
using rys::RysScreen;

#define QV_RYS_ARGS(screen, flags, wbra, wket, cutpair, cutquart)                                  \
  RysQuartetArgs {                                                                                 \
    block,                                                                                         \
        {{nprim1, expo1, coef1, cen1, poff1},                                                      \
         {nprim2, expo2, coef2, cen2, poff2},                                                      \
         {nprim3, expo3, coef3, cen3, poff3},                                                      \
         {nprim4, expo4, coef4, cen4, poff4}},                                                     \
        multiplier, pairld, primPairFactor, wbra, wket, cutpair, cutquart, screen, flags                           \
  }

unsigned bit(std::int32_t flag, unsigned mask) { return isSet(flag) ? mask : 0u; }

// Class 20: the step of rysacc20 for the elements whose shell-2 component does not come after
// shell 1's, the remaining ones (only formed without same12) by the plain products.
struct Class20RootSum {
  void operator()(double* q, const rys::RysElementSet& set, const double* X, const double* Y,
                  const double* Z, double W) const {
    double Zw[54];
    for (int m = 1; m <= 53; ++m) Zw[m] = W * Z[m];
    rysacc20(q, X + 1, Y + 1, Zw + 1, X[1], Y[1], X[3], Y[3], W);
    if (set.computed.size() == 864)
      for (const rys::RysElement& e : set.computed)
        if (e.j[1] > e.j[0]) q[e.pos] += W * X[e.ix] * Y[e.iy] * Z[e.iz];
  }
};

}  // namespace

void eriSSSD(QV_RYS_SHELLS, double wbra, double wket, double cutpair, double cutquart) {
  rys::rysQuartet<kKindD, kKindS, kKindS, kKindS, 2>(
      QV_RYS_ARGS(RysScreen::kBounds, 0u, wbra, wket, cutpair, cutquart));
}

void eriSSLD(QV_RYS_SHELLS, double wbra, double wket, double cutpair, double cutquart) {
  rys::rysQuartet<kKindD, kKindL, kKindS, kKindS, 2>(
      QV_RYS_ARGS(RysScreen::kBounds, 0u, wbra, wket, cutpair, cutquart));
}

void eriSSDD(QV_RYS_SHELLS, std::int32_t same12, double wbra, double wket, double cutpair, double cutquart) {
  rys::rysQuartet<kKindD, kKindD, kKindS, kKindS, 3>(
      QV_RYS_ARGS(RysScreen::kBounds, bit(same12, rys::kSame12), wbra, wket, cutpair, cutquart));
}

void eriSLDD(QV_RYS_SHELLS, std::int32_t same12, double wbra, double wket, double cutpair, double cutquart) {
  rys::rysQuartet<kKindD, kKindD, kKindL, kKindS, 3>(
      QV_RYS_ARGS(RysScreen::kBounds, bit(same12, rys::kSame12), wbra, wket, cutpair, cutquart));
}

void eriSDSD(QV_RYS_SHELLS, std::int32_t samepair, double wbra, double wket, double cutpair, double cutquart) {
  rys::rysQuartet<kKindD, kKindS, kKindD, kKindS, 3>(
      QV_RYS_ARGS(RysScreen::kBounds, bit(samepair, rys::kSamePair), wbra, wket, cutpair, cutquart));
}

void eriSDLD(QV_RYS_SHELLS, double wbra, double wket, double cutpair, double cutquart) {
  rys::rysQuartet<kKindD, kKindL, kKindD, kKindS, 3>(
      QV_RYS_ARGS(RysScreen::kBoundsClass16, 0u, wbra, wket, cutpair, cutquart));
}

void eriLLDD(QV_RYS_SHELLS, std::int32_t same12, std::int32_t same34, double wbra, double wket, double cutpair,
             double cutquart) {
  rys::rysQuartet<kKindD, kKindD, kKindL, kKindL, 4>(QV_RYS_ARGS(
      RysScreen::kBounds, bit(same12, rys::kSame12) | bit(same34, rys::kSame34), wbra, wket, cutpair,
      cutquart));
}

void eriLDLD(QV_RYS_SHELLS, std::int32_t samepair, double wbra, double wket, double cutpair, double cutquart) {
  rys::rysQuartet<kKindD, kKindL, kKindD, kKindL, 4>(
      QV_RYS_ARGS(RysScreen::kBounds, bit(samepair, rys::kSamePair), wbra, wket, cutpair, cutquart));
}

void eriSDDD(QV_RYS_SHELLS, std::int32_t same12, double wbra, double wket, double cutpair, double cutquart) {
  rys::rysQuartet<kKindD, kKindD, kKindD, kKindS, 4>(
      QV_RYS_ARGS(RysScreen::kBounds, bit(same12, rys::kSame12), wbra, wket, cutpair, cutquart));
}

void eriLDDD(QV_RYS_SHELLS, std::int32_t same12, double wbra, double wket, double cutpair, double cutquart) {
  rys::rysQuartet<kKindD, kKindD, kKindD, kKindL, 4, Class20RootSum>(
      QV_RYS_ARGS(RysScreen::kBounds, bit(same12, rys::kSame12), wbra, wket, cutpair, cutquart));
}

void eriDDDD(QV_RYS_SHELLS, std::int32_t same12, std::int32_t same34, std::int32_t samepair) {
  rys::rysQuartet<kKindD, kKindD, kKindD, kKindD, 5>(QV_RYS_ARGS(
      RysScreen::kExponent30,
      bit(same12, rys::kSame12) | bit(same34, rys::kSame34) | bit(samepair, rys::kSamePair), 1.0, 1.0,
      0.0, 0.0));
}

}  // namespace qv
