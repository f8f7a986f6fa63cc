// Canonical order of s/L quartets and the choice of their derivative kernel.
#include <algorithm>
#include <utility>

#include "sl_kernels.h"

namespace qv::gradient {

// Shells move only within their pair or together with it, so order[0] and order[1] are both from
// {0, 1} or both from {2, 3}. Both callers rely on this when they pick the bra pair by testing
// order[0] < 2 alone.
int slCanonical(const GradShell* const given[4], int order[4]) {
  int o[4] = {0, 1, 2, 3};
  auto isL = [&](int k) { return given[k]->l > 0; };
  // Within each pair the L shell first; same type keeps the order.
  if (!isL(o[0]) && isL(o[1])) std::swap(o[0], o[1]);
  if (!isL(o[2]) && isL(o[3])) std::swap(o[2], o[3]);
  // The pair with more L shells first; equal counts keep it.
  const int n12 = isL(o[0]) + isL(o[1]), n34 = isL(o[2]) + isL(o[3]);
  // Whole pairs are exchanged, which keeps the L shell leading in each. For (s s | s L) the ket
  // step gives {0, 1, 3, 2} and this one {3, 2, 0, 1}, class 2.
  if (n34 > n12) {
    std::swap(o[0], o[2]);
    std::swap(o[1], o[3]);
  }
  int F[4];
  for (int q = 0; q < 4; ++q) {
    order[q] = o[q];
    F[q] = isL(o[q]) ? 4 : 1;
  }
  // With 4 for an L shell and 1 for s, canonical order makes this division exact: (L s|L s) gives
  // (4 + 1 + 8 + 1 - 2) / 3 = 4 and (L L|s s) gives (4 + 4 + 2 + 1 - 2) / 3 = 3. The weight 2 on
  // shell 3 is what separates these two.
  return (F[0] + F[1] + 2 * F[2] + F[3] - 2) / 3;
}

void slDerivative(int cls, bool xz, const SlQuartet& q, std::int32_t same12, std::int32_t same34,
                  std::int32_t samePair, double* qForce, const double* gammaBlk, double gammaMax) {
  // A kernel is passed just the coincidence flags its class can have: an L shell never equals an s
  // shell, so (L s|s s) takes same34 alone and (L L|L s) same12 alone.
  switch (cls) {
    case 1:
      derSSSS(q, same12, same34, samePair, qForce, gammaBlk);
      break;
    case 2:
      (xz ? derSSSLxz : derSSSL)(q, same34, qForce, gammaBlk, gammaMax);
      break;
    case 3:
      (xz ? derSSLLxz : derSSLL)(q, same12, same34, qForce, gammaBlk, gammaMax);
      break;
    case 4:
      // Each pair holds one L and one s shell here, so neither can be a shell with itself; xz has
      // no effect for this class.
      derSLSL(q, 0, 0, samePair, qForce, gammaBlk, gammaMax);
      break;
    case 5:
      (xz ? derSLLLxz : derSLLL)(q, same12, qForce, gammaBlk, gammaMax);
      break;
    default:
      (xz ? derLLLLxz : derLLLL)(q, same12, same34, samePair, qForce, gammaBlk, gammaMax);
      break;
  }
}

void slQuartetDerivative(const GradShell& A, const GradShell& B, const GradShell& C, const GradShell& D,
                         const std::vector<PrimPair>& ab, const std::vector<PrimPair>& cd, const double* gamma,
                         double dA[3], double dB[3], double dC[3]) {
  const GradShell* given[4] = {&A, &B, &C, &D};
  int order[4];
  const int cls = slCanonical(given, order);
  // The given density (components of D fastest) at the canonical block positions.
  double blk[kGammaBlock] = {};
  int stride[4], from[4];
  stride[3] = 1;
  // Strides follow the given order, not the canonical one: component counts 4, 1, 4, 1 give
  // strides 4, 4, 1, 1.
  for (int k = 2; k >= 0; --k) stride[k] = stride[k + 1] * given[k + 1]->ncomp;
  for (int k = 0; k < 4; ++k) from[k] = given[k]->comp0;
  int pos[4];
  const int s1 = order[0], s2 = order[1], s3 = order[2], s4 = order[3];
  for (int a = from[s1]; a < from[s1] + given[s1]->ncomp; ++a)
    for (int b = from[s2]; b < from[s2] + given[s2]->ncomp; ++b)
      for (int c = from[s3]; c < from[s3] + given[s3]->ncomp; ++c)
        for (int d = from[s4]; d < from[s4] + given[s4]->ncomp; ++d) {
          pos[s1] = a;
          pos[s2] = b;
          pos[s3] = c;
          pos[s4] = d;
          // pos is indexed by given shell, so the canonical loops still address gamma in the
          // caller's layout. Subtracting from[k] matters for a p-only shell, whose positions start
          // at 1 while its components in gamma start at 0.
          int f = 0;
          for (int k = 0; k < 4; ++k) f += (pos[k] - from[k]) * stride[k];
          blk[64 * a + 16 * b + 4 * c + d] = gamma[f];
        }
  double gmax = 0.0;
  for (double g : blk) gmax = std::max(gmax, std::abs(g));
  // Built on the first call and shared by later ones; as a static it outlives the pointer stored
  // in q.
  static const BoysGrdTab boys = [] {
    BoysGrdTab t;
    boysgrd(t);
    return t;
  }();
  // The bra pair is the pair of the given shells that leads in canonical order.
  const bool braFirst = s1 < 2;
  // swap is set when the leading canonical shell is the second of its given pair. For order {3, 2,
  // 0, 1} the bra reads cd exchanged and the ket reads ab as it is.
  SlQuartet q{{given[s1], given[s2], given[s3], given[s4]},
              {braFirst ? &ab : &cd, braFirst ? s1 == 1 : s1 == 3},
              {braFirst ? &cd : &ab, braFirst ? s3 == 3 : s3 == 1},
              &boys};
  const double y[4] = {A.centre[1], B.centre[1], C.centre[1], D.centre[1]};
  double qf[9] = {};
  // The flags stay 0 even if the same shell is passed twice: the kernels' halved primitive sums
  // need a density symmetric under that exchange, which gamma need not be.
  slDerivative(cls, sharedY(y), q, 0, 0, 0, qf, blk, gmax);
  double out[4][3] = {};
  for (int d = 0; d < 3; ++d) {
    out[s1][d] = qf[3 * d];
    out[s2][d] = qf[3 * d + 1];
    out[s3][d] = qf[3 * d + 2];
    // The fourth canonical shell need not be D. With order {3, 2, 0, 1} it is B, so dB comes from
    // this sum and D's directly computed part is not returned.
    out[s4][d] = -(qf[3 * d] + qf[3 * d + 1] + qf[3 * d + 2]);
  }
  for (int d = 0; d < 3; ++d) {
    dA[d] += out[0][d];
    dB[d] += out[1][d];
    dC[d] += out[2][d];
  }
}

}  // namespace qv::gradient

namespace qv::gradient {

namespace {
// A quartet whose two-particle density has no element of this size (or one that is not a
// number) is dropped.
constexpr double kSlGammaCut = 1e-12;
}  // namespace

// The shells are kept by reference and the densities by pointer, so all of them must outlive this
// object.
SlQuartets::SlQuartets(const std::vector<GradShell>& shells, std::int32_t nbf, const double* densA,
                       const double* densB, double exchRatio)
    : shells_(shells), nbf_(nbf), densA_(densA), densB_(densB), exchRatio_(exchRatio) {
  boysgrd(boys_);
}

// The density block is built in the member gammaBlk_, so calls on one object must not overlap in
// time. grad is added to, never cleared.
void SlQuartets::quartet(std::size_t i, std::size_t j, std::size_t k, std::size_t l, double w, double K,
                         const std::vector<PrimPair>& ij, const std::vector<PrimPair>& kl, double* grad) {
  const GradShell* given[4] = {&shells_[i], &shells_[j], &shells_[k], &shells_[l]};
  const std::size_t index[4] = {i, j, k, l};
  int o[4];
  const int cls = slCanonical(given, o);
  const GradShell &s1 = *given[o[0]], &s2 = *given[o[1]], &s3 = *given[o[2]], &s4 = *given[o[3]];
  const std::int32_t same12 = index[o[0]] == index[o[1]] ? -1 : 0;
  const std::int32_t same34 = index[o[2]] == index[o[3]] ? -1 : 0;
  // Shell 1 must match 3 and shell 2 match 4, since the kernel compares primitive indices in that
  // order to skip half of the quartets and double the rest.
  const std::int32_t samePair = index[o[0]] == index[o[2]] && index[o[1]] == index[o[3]] ? -1 : 0;
  double gammaMax = 0.0;
  const bool pOnly = s1.comp0 != 0 || s2.comp0 != 0 || s3.comp0 != 0 || s4.comp0 != 0;
  if (densB_ != nullptr || pOnly) {
    std::int64_t off[4];
    int cnt[4], from[4];
    for (int q = 0; q < 4; ++q) {
      const GradShell& s = *given[o[q]];
      // This is -1 for a p-only shell whose first function is 0, hence the signed type; from[q] =
      // 1 marks position 0 as not belonging to the shell.
      off[q] = s.first - s.comp0;
      cnt[q] = s.l > 0 ? 4 : 1;
      from[q] = s.comp0;
    }
    gamuhf(off, cnt, from, w, densA_, densB_, gammaBlk_, gammaMax, nbf_, exchRatio_);
  } else {
    using Gam = void (*)(std::int64_t, std::int64_t, std::int64_t, std::int64_t, double, const double*, double*,
                         double&, std::int32_t, double);
    // Entries stand in the order of slCanonical's classes 1 to 6; a change to either must be made
    // in both.
    static constexpr Gam kGam[6] = {gamSSSS, gamSSSL, gamSSLL, gamSLSL, gamSLLL, gamLLLL};
    kGam[cls - 1](s1.first, s2.first, s3.first, s4.first, w, densA_, gammaBlk_, gammaMax, nbf_, exchRatio_);
  }
  if (!(gammaMax >= kSlGammaCut)) return;
  // Canonical shells 1, 2 come from one of the loop's pairs, 3, 4 from the other.
  const bool braIJ = o[0] < 2;
  SlQuartet q{{&s1, &s2, &s3, &s4},
              {braIJ ? &ij : &kl, braIJ ? o[0] == 1 : o[0] == 3},
              {braIJ ? &kl : &ij, braIJ ? o[2] == 3 : o[2] == 1},
              &boys_};
  const double y[4] = {s1.centre[1], s2.centre[1], s3.centre[1], s4.centre[1]};
  double qf[9] = {};
  slDerivative(cls, cls != 1 && cls != 4 && sharedY(y), q, same12, same34, samePair, qf, gammaBlk_, gammaMax);
  const std::int64_t a1 = s1.atom, a2 = s2.atom, a3 = s3.atom, a4 = s4.atom;
  for (int d = 0; d < 3; ++d) grad[3 * a1 + d] += K * qf[3 * d];
  for (int d = 0; d < 3; ++d) grad[3 * a2 + d] += K * qf[3 * d + 1];
  for (int d = 0; d < 3; ++d) grad[3 * a3 + d] += K * qf[3 * d + 2];
  // Atoms may repeat, which the separate additions allow: with all four shells on one atom the
  // contributions cancel, up to rounding.
  for (int d = 0; d < 3; ++d) grad[3 * a4 + d] -= K * (qf[3 * d] + qf[3 * d + 1] + qf[3 * d + 2]);
}

}  // namespace qv::gradient
