// The (ab|ab) kernels from which the Schwarz bound Q(a,b) = sqrt(max |(ab|ab)|) of each shell pair
// is taken: one kernel per pair class (1 SS, 4 SL, 6 LL, 15 SD, 18 LD, 21 DD). The first shell a
// is the one of lower type (for two D shells the lower-numbered one). Not reentrant.
#pragma once

#include <cstdint>

#include "qv/chem/basis_set.h"

namespace qv {

// Classes 1, 4, 6, in the pair's local frame from pairgeo of (A, B, A, B): R = |AB|, R2 = R^2,
// cos and sin of the angle between the two pair axes, the rotation P (row by row, columns the
// local axes in molecular coordinates) and the ket's first centre in the local frame (x0, y0, z0).
// The whole block, in molecular axes: (a_i b_j | a_k b_l) at ((i nb + j) na + k) nb + l.
#define QV_PAIR_LOCAL_ARGS                                                                      \
  double *block, std::int32_t nprimA, const double *expoA, const PrimCoefRecord *coefA,          \
      std::int32_t nprimB, const double *expoB, const PrimCoefRecord *coefB, double R, double R2, \
      double cosg, double sing, const double *P, double x0, double y0, double z0,               \
      std::int32_t npairld, const double *K, std::int32_t offA, std::int32_t offB
void pairSS(QV_PAIR_LOCAL_ARGS);
void pairSL(QV_PAIR_LOCAL_ARGS);
void pairLL(QV_PAIR_LOCAL_ARGS);
#undef QV_PAIR_LOCAL_ARGS

// Classes 15, 18, 21: shell b (the D shell) first, then a, with the atom centres. Only the
// diagonal elements (a_i b_k | a_i b_k) are formed, at k_ab (N + 1) with k_ab = i + na k and
// N = 6 na; every other element is 0, except that pairDD with sameShell set also stores each
// (a_i b_k|a_i b_k), i < k, at (a_k b_i|a_k b_i), (a_i b_k|a_k b_i) and (a_k b_i|a_i b_k).
// The D components carry no normalisation factor; the caller applies it.
#define QV_PAIR_D_ARGS                                                                          \
  double *block, std::int32_t nprimB, const double *expoB, const PrimCoefRecord *coefB,          \
      std::int32_t nprimA, const double *expoA, const PrimCoefRecord *coefA, const double *cenB, \
      const double *cenA, std::int32_t ldK, const double *K, std::int32_t offB, std::int32_t offA
void pairSD(QV_PAIR_D_ARGS);
void pairLD(QV_PAIR_D_ARGS);
void pairDD(QV_PAIR_D_ARGS, std::int32_t sameShell);
#undef QV_PAIR_D_ARGS

}  // namespace qv
