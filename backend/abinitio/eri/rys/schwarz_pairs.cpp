// (ab|ab) kernels of the Schwarz bounds. The S-S kernel sums F_0 over the primitive quartets; the
// others use the molecular-frame Rys method of the quartet kernels, without screening: the L
// classes in the pair's local frame and turned to molecular axes afterwards, the D classes in
// molecular axes for their diagonal elements only.
#include "qv/schwarz_pairs.h"

#include <cmath>

#include "qv/boys_function.h"
#include "rys_quartet.h"

namespace qv {
namespace {

using rys::kKindD;
using rys::kKindL;
using rys::kKindS;
using rys::RysElement;
using rys::RysElementSet;

// Local-frame centres: A at the origin, B on z at R, the ket's first centre at (x0, y0, z0) and
// its second R further along (sin, 0, cos).
struct LocalCentres {
  double A[3], B[3], C[3], D[3];
  LocalCentres(double R, double cosg, double sing, double x0, double y0, double z0)
      : A{0, 0, 0}, B{0, 0, R}, C{x0, y0, z0}, D{x0 + R * sing, y0, z0 + R * cosg} {}
};

// Turns every p index of a local-frame block into molecular axes: v -> P v on each triple.
void rotatePIndices(double* block, const int m[4], const int kind[4], const double* P) {
  int stride[4];
  stride[3] = 1;
  for (int s = 2; s >= 0; --s) stride[s] = stride[s + 1] * m[s + 1];
  const int size = m[0] * m[1] * m[2] * m[3];
  for (int s = 0; s < 4; ++s) {
    if (kind[s] != kKindL) continue;
    for (int base = 0; base < size; ++base) {
      if ((base / stride[s]) % m[s] != 0) continue;  // component s of base is the s function
      double v[3], w[3];
      for (int c = 0; c < 3; ++c) v[c] = block[base + (c + 1) * stride[s]];
      for (int r = 0; r < 3; ++r) w[r] = P[3 * r] * v[0] + P[3 * r + 1] * v[1] + P[3 * r + 2] * v[2];
      for (int c = 0; c < 3; ++c) block[base + (c + 1) * stride[s]] = w[c];
    }
  }
}

template <int KA, int KB, int NROOT>
void pairLocal(double* block, std::int32_t nprimA, const double* expoA, const PrimCoefRecord* coefA,
               std::int32_t nprimB, const double* expoB, const PrimCoefRecord* coefB, double R,
               double cosg, double sing, const double* P, double x0, double y0, double z0,
               std::int32_t ld, const double* K, std::int32_t offA, std::int32_t offB) {
  const LocalCentres c(R, cosg, sing, x0, y0, z0);
  rys::RysQuartetArgs a{block,
                        {{nprimA, expoA, coefA, c.A, offA},
                         {nprimB, expoB, coefB, c.B, offB},
                         {nprimA, expoA, coefA, c.C, offA},
                         {nprimB, expoB, coefB, c.D, offB}},
                        1.0, ld, K, 1.0, 1.0, 0.0, 0.0, rys::RysScreen::kNone, 0u};
  rys::rysQuartet<KA, KB, KA, KB, NROOT>(a);
  const int m[4] = {kComponents[KA], kComponents[KB], kComponents[KA], kComponents[KB]};
  const int kind[4] = {KA, KB, KA, KB};
  rotatePIndices(block, m, kind, P);
}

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

void pairSS(double* block, std::int32_t nprimA, const double* expoA, const PrimCoefRecord* coefA,
            std::int32_t nprimB, const double* expoB, const PrimCoefRecord* coefB, double R, double,
            double cosg, double sing, const double*, double x0, double y0, double z0, std::int32_t ld,
            const double* K, std::int32_t offA, std::int32_t offB) {
  auto pf = [&](int p, int q) { return K[(p - 1) + static_cast<std::int64_t>(q - 1) * ld]; };
  double sum = 0.0;
  for (int k = 1; k <= nprimA; ++k)
    for (int l = 1; l <= nprimB; ++l) {
      const double q = expoA[k - 1] + expoB[l - 1];
      const double u = expoB[l - 1] * R / q;
      const double Qx = u * sing + x0, Qy = y0, Qz = u * cosg + z0;
      const double f = coefA[k - 1].s * coefB[l - 1].s * pf(offA + k, offB + l) / q;
      for (int i = 1; i <= nprimA; ++i)
        for (int j = 1; j <= nprimB; ++j) {
          const double p = expoA[i - 1] + expoB[j - 1];
          const double Pz = expoB[j - 1] * R / p;
          const double w = kTwoPiToFiveHalves * coefA[i - 1].s * coefB[j - 1].s * pf(offA + i, offB + j) / p;
          const double delta = Qz - Pz;
          const double rho = 1.0 / (1.0 / q + 1.0 / p);
          const double T = rho * (delta * delta + Qx * Qx + Qy * Qy);
          double F0;
          if (T < 20.0)
            boysint(T, &F0, 1);
          else
            boysLarge(T, &F0, 1);
          sum += f * w * F0 / std::sqrt(p + q);
        }
    }
  block[0] = sum;
}

void pairSL(double* block, std::int32_t nprimA, const double* expoA, const PrimCoefRecord* coefA,
            std::int32_t nprimB, const double* expoB, const PrimCoefRecord* coefB, double R, double,
            double cosg, double sing, const double* P, double x0, double y0, double z0, std::int32_t ld,
            const double* K, std::int32_t offA, std::int32_t offB) {
  pairLocal<kKindS, kKindL, 2>(block, nprimA, expoA, coefA, nprimB, expoB, coefB, R, cosg, sing, P, x0,
                               y0, z0, ld, K, offA, offB);
}

void pairLL(double* block, std::int32_t nprimA, const double* expoA, const PrimCoefRecord* coefA,
            std::int32_t nprimB, const double* expoB, const PrimCoefRecord* coefB, double R, double,
            double cosg, double sing, const double* P, double x0, double y0, double z0, std::int32_t ld,
            const double* K, std::int32_t offA, std::int32_t offB) {
  pairLocal<kKindL, kKindL, 3>(block, nprimA, expoA, coefA, nprimB, expoB, coefB, R, cosg, sing, P, x0,
                               y0, z0, ld, K, offA, offB);
}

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
