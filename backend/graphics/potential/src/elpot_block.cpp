/*
 * Turns a density over Cartesian shells into the electrostatic potential of its electrons at a set
 * of points. The work splits in two: foldDensity does what does not depend on the point and
 * leaves, for each primitive pair, one coefficient per Boys order and monomial; accumulateFolded
 * then needs only distances, Boys values and powers of the displacement. Both must agree on the
 * slot numbering and the pair classes. elpotBlock folds once and then evaluates block by block;
 * the Boys tables must have been built beforehand.
 */
#include <cmath>

#include "folded_pairs.h"
#include "qv/graphics/potential/boys.h"

namespace qv::graphics::potential {

// Types are 0 for S, 1 for L and 2 for D, and only typeA <= typeB has a class: (1, 2) gives 5
// while (2, 1) gives 0, as do types out of range. Callers therefore order the pair first.
int pairClass(std::int32_t typeA, std::int32_t typeB) {
  static constexpr int kClass[3][3] = {{1, 2, 3}, {0, 4, 5}, {0, 0, 6}};
  if (typeA < 0 || typeB < 0 || typeA > 2 || typeB > 2) return 0;
  return kClass[typeA][typeB];
}

namespace detail {
namespace {

constexpr float kTwoPi = 6.2831855f;

// Slots a class reads: those whose R_tuv have t + u + v up to the class's total power.
struct ClassSlots {
  std::vector<int> used[7];
  ClassSlots() {
    static constexpr int kTotal[7] = {0, 0, 1, 2, 2, 3, 4};
    for (int c = 0; c <= 6; ++c)
      for (int s = 0; s < kSlotCount; ++s)
        if (slots()[s].hermiteDegree <= kTotal[c]) used[c].push_back(s);
  }
};
// Built on the first call and only read afterwards. C++ makes the initialisation of a local static
// thread-safe, which matters because elpotDriver calls accumulateFolded from parallel threads.
const ClassSlots& classSlots() {
  static const ClassSlots t;
  return t;
}

}  // namespace

void foldDensity(const WaveFunctionView& wave, const std::int32_t* cartFirst, std::int32_t nCart,
                 const std::int64_t* cartIndex, const float* cartDensity, float chargeFactor,
                 std::vector<FoldedPair>& out) {
  out.clear();
  const chem::ShellRecord* sh = wave.shells;
  for (std::int32_t j = 0; j < wave.shellCount; ++j)
    for (std::int32_t i = 0; i <= j; ++i) {
      // With any flag other than -1, only pairs of shells on the same atom contribute.
      if (wave.oneCentreFlag != -1 && sh[i].atom != sh[j].atom) continue;
      std::int32_t a = i, b = j;
      if (sh[a].type > sh[b].type) std::swap(a, b);
      const chem::ShellRecord& A = sh[a];
      const chem::ShellRecord& B = sh[b];
      const int cls = pairClass(A.type, B.type);
      const int ca0 = kFirstComponent[A.type], nca = kComponentCount[A.type];
      const int cb0 = kFirstComponent[B.type], ncb = kComponentCount[B.type];
      // Only i <= j is visited, so a pair of distinct shells counts twice. Within one shell the
      // loops over c and d already meet both (c, d) and (d, c), hence the factor 1.
      const float f = (a == b) ? 1.0f : 2.0f;
      float W[10][10] = {};
      bool any = false;
      for (int c = 0; c < nca; ++c)
        for (int d = 0; d < ncb; ++d) {
          const std::int64_t mu = cartFirst[a] - 1 + c, nu = cartFirst[b] - 1 + d;
          const float dens = cartDensity[cartIndex[mu + static_cast<std::int64_t>(nCart) * nu] - 1];
          W[ca0 + c][cb0 + d] = dens * kComponentNorm[ca0 + c] * kComponentNorm[cb0 + d] * f;
          any = any || dens != 0.0f;
        }
      if (!any) continue;
      const float* RA = wave.atoms.atom(A.atom - 1);
      const float* RB = wave.atoms.atom(B.atom - 1);
      const float ab2 = (RA[0] - RB[0]) * (RA[0] - RB[0]) + (RA[1] - RB[1]) * (RA[1] - RB[1]) +
                        (RA[2] - RB[2]) * (RA[2] - RB[2]);
      const int la = kShellPower[A.type], lb = kShellPower[B.type];
      const int total = la + lb;
      for (std::int32_t pa = 0; pa < A.nprim; ++pa) {
        const std::int32_t primA = A.firstPrim - 1 + pa;
        const float alpha = wave.exponents[primA];
        const float* cA = wave.contractions + 4 * primA;
        // One sum serves the s and d components; the p coefficient stays apart because an L shell
        // carries s and p functions over the same primitives.
        const float sdA = cA[0] + cA[2], cpA = cA[1];
        for (std::int32_t pb = 0; pb < B.nprim; ++pb) {
          const std::int32_t primB = B.firstPrim - 1 + pb;
          const float beta = wave.exponents[primB];
          const float* cB = wave.contractions + 4 * primB;
          const float sdB = cB[0] + cB[2], cpB = cB[1];
          const float p = alpha + beta;
          const float invP = 1.0f / p;
          const float half = 0.5f * invP;
          const float K = std::exp(-beta * (alpha * ab2) * invP);
          // The minus sign is the electrons' charge: positive density with a positive chargeFactor
          // lowers the potential. K is the Gaussian product factor exp(-alpha beta |AB|^2 / p).
          const float R = -chargeFactor * kTwoPi * invP * K;
          const float k[4] = {sdA * sdB * R, sdA * cpB * R, cpA * sdB * R, cpA * cpB * R};
          const float big = std::fmax(std::fmax(std::fabs(k[0]), std::fabs(k[1])), std::fmax(std::fabs(k[2]), std::fabs(k[3])));
          // The screen looks at the prefactor with its contraction coefficients, not at the
          // density; shell pairs whose density is all zero were skipped earlier.
          if (!(big > 1.0e-6f)) continue;
          FoldedPair fp{};
          fp.pairClass = cls;
          fp.p = p;
          float PA[3], PB[3];
          for (int ax = 0; ax < 3; ++ax) {
            fp.P[ax] = (alpha * RA[ax] + beta * RB[ax]) * invP;
            PA[ax] = fp.P[ax] - RA[ax];
            PB[ax] = fp.P[ax] - RB[ax];
          }
          AxisExpansion E[3];
          for (int ax = 0; ax < 3; ++ax) axisExpansion(la, lb, half, PA[ax], PB[ax], E[ax]);
          float H[kHermiteCount] = {};
          for (int c = ca0; c < ca0 + nca; ++c) {
            const bool pc = c >= 1 && c <= 3;
            for (int d = cb0; d < cb0 + ncb; ++d) {
              if (W[c][d] == 0.0f) continue;
              const bool pd = d >= 1 && d <= 3;
              // k is indexed by p character: 0 for none, 1 for p on B, 2 for p on A, 3 for both.
              // An s on A with a p on B thus takes k[1] = sdA * cpB * R.
              const float w = W[c][d] * k[(pc ? 2 : 0) + (pd ? 1 : 0)];
              const std::int8_t* ic = kComponentPowers[c];
              const std::int8_t* jd = kComponentPowers[d];
              for (int t = 0; t <= ic[0] + jd[0]; ++t) {
                const float et = w * E[0].e[ic[0]][jd[0]][t];
                for (int u = 0; u <= ic[1] + jd[1]; ++u) {
                  const float eu = et * E[1].e[ic[1]][jd[1]][u];
                  for (int v = 0; v <= ic[2] + jd[2]; ++v) H[hermiteIndex(t, u, v)] += eu * E[2].e[ic[2]][jd[2]][v];
                }
              }
            }
          }
          const float m2p = -2.0f * p;
          float powers[5] = {1.0f, m2p, m2p * m2p, m2p * m2p * m2p, m2p * m2p * m2p * m2p};
          // Number of (t, u, v) with t + u + v <= total, for instance 5 * 6 * 7 / 6 = 35 for two D
          // shells. The loop relies on hermiteIndex numbering lower degrees first.
          const int hcount = (total + 1) * (total + 2) * (total + 3) / 6;
          for (int h = 0; h < hcount; ++h) {
            if (H[h] == 0.0f) continue;
            for (const HermiteTerm& term : hermiteTerms(h)) {
              const auto& pw = monomialPowers(term.monomial);
              // X = P - Q = -d: odd monomials of d change sign.
              const float sign = ((pw[0] + pw[1] + pw[2]) & 1) ? -1.0f : 1.0f;
              // Terms from different Hermite indices that share an order and a monomial merge
              // here, with density, contraction and powers of p already multiplied in.
              fp.slot[slotIndex(term.order, term.monomial)] += H[h] * term.number * powers[term.order] * sign;
            }
          }
          out.push_back(fp);
        }
      }
    }
}

void accumulateFolded(const std::vector<FoldedPair>& pairs, std::int32_t n, const float* x, const float* y,
                      const float* z, double* result) {
  float T[kBlockPoints];
  float F[5 * kBlockPoints];
  std::int32_t work[7 * kBlockPoints];
  float mono[kMonomialCount][kBlockPoints];
  const auto& slotTable = slots();
  const ClassSlots& cs = classSlots();
  for (const FoldedPair& fp : pairs) {
    const int total = fp.pairClass == 1 ? 0 : fp.pairClass == 2 ? 1 : fp.pairClass <= 4 ? 2 : fp.pairClass == 5 ? 3 : 4;
    for (std::int32_t k = 0; k < n; ++k) {
      const float dx = x[k] - fp.P[0], dy = y[k] - fp.P[1], dz = z[k] - fp.P[2];
      T[k] = fp.p * (dx * dx + dy * dy + dz * dz);
      mono[0][k] = 1.0f;
      if (total >= 1) {
        mono[1][k] = dx;
        mono[2][k] = dy;
        mono[3][k] = dz;
      }
    }
    // Higher monomials: each is a lower one times dx, dy or dz.
    int m = 4;
    // The nesting must count m in the order of monomialIndex (xx, xy, xz, yy, yz, zz for degree
    // 2), because slots look monomials up by that number. For example, xy has a = 1, b = 1, so it
    // is made from y times dx.
    for (int L = 2; L <= total; ++L)
      for (int a = L; a >= 0; --a)
        for (int b = L - a; b >= 0; --b, ++m) {
          const int c = L - a - b;
          int from, axis;
          if (a > 0) {
            from = monomialIndex(a - 1, b, c);
            axis = 1;
          } else if (b > 0) {
            from = monomialIndex(a, b - 1, c);
            axis = 2;
          } else {
            from = monomialIndex(a, b, c - 1);
            axis = 3;
          }
          for (std::int32_t k = 0; k < n; ++k) mono[m][k] = mono[from][k] * mono[axis][k];
        }
    evalBoysList(T, F, fp.pairClass, n, work);
    for (std::int32_t k = 0; k < n; ++k) {
      float sum = 0.0f;
      for (int s : cs.used[fp.pairClass]) sum += fp.slot[s] * F[slotTable[s].order * n + k] * mono[slotTable[s].monomial][k];
      result[k] += static_cast<double>(sum);
    }
  }
}

}  // namespace detail

void elpotBlock(const WaveFunctionView& wave, const std::int32_t* cartFirst, std::int32_t nCart,
                const std::int64_t* cartIndex, const float* cartDensity, float chargeFactor, std::int32_t n,
                const float* x, const float* y, const float* z, float* result) {
  std::vector<detail::FoldedPair> pairs;
  detail::foldDensity(wave, cartFirst, nCart, cartIndex, cartDensity, chargeFactor, pairs);
  double sum[kBlockPoints];
  for (std::int32_t start = 0; start < n; start += kBlockPoints) {
    const std::int32_t count = n - start < kBlockPoints ? n - start : kBlockPoints;
    for (std::int32_t k = 0; k < count; ++k) sum[k] = 0.0;
    detail::accumulateFolded(pairs, count, x + start, y + start, z + start, sum);
    // Adds to result without the kcal conversion that elpotDriver applies.
    for (std::int32_t k = 0; k < count; ++k) result[start + k] += static_cast<float>(sum[k]);
  }
}

}  // namespace qv::graphics::potential
