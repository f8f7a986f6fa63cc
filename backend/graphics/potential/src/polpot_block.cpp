// The polarisation potential needs the whole matrix V(Q) at every point, so each primitive pair's
// expansion is prepared once and the potential integrals of all component pairs are assembled per
// point from the Hermite integrals. V goes to the orbital basis before the double sum.
#include <cmath>
#include <vector>

#include "hermite.h"
#include "polpot_pairs.h"
#include "qv/graphics/potential/boys.h"
#include "qv/graphics/potential/pure_shells.h"

namespace qv::graphics::potential {
namespace detail {
namespace {

constexpr float kTwoPi = 6.2831855f;

// Rows (or columns) of a shell's block that its functions take, and the factor or transform.
void shellOutput(const chem::ShellRecord& s, float block[10][10], bool rowSide, float out[10][10], int& count) {
  // Works on one side: rows when rowSide, columns otherwise; the other index passes through.
  const float* M = pureToCartesianMatrix();
  // The result is collected here and copied at the end, with zeros wherever the shell has no
  // function.
  float tmp[10][10] = {};
  if (s.type == chem::kShellD && s.reduced != 0) {
    count = 5;
    for (int q = 0; q < 5; ++q)
      for (int o = 0; o < 10; ++o) {
        // A pure d function is a row of the matrix applied to the six normalised Cartesian
        // components at 4..9. For q = 2 only c = 3 counts, giving sqrt(3) times component 7, the
        // xy one.
        float v = 0.0f;
        for (int c = 0; c < 6; ++c) {
          const float t = M[q + 6 * c] * kComponentNorm[4 + c];
          if (t != 0.0f) v += t * (rowSide ? block[4 + c][o] : block[o][4 + c]);
        }
        if (rowSide)
          tmp[q][o] = v;
        else
          tmp[o][q] = v;
      }
  } else {
    // A reduced L shell holds p functions only, so it skips the s component at 0 and takes 1..3.
    // Other shells take their whole Cartesian range.
    const int first = (s.type == chem::kShellL && s.reduced != 0) ? 1 : kFirstComponent[s.type];
    count = (s.type == chem::kShellL && s.reduced != 0) ? 3 : kComponentCount[s.type];
    for (int q = 0; q < count; ++q)
      for (int o = 0; o < 10; ++o) {
        const int c = first + q;
        if (rowSide)
          tmp[q][o] = block[c][o] * kComponentNorm[c];
        else
          tmp[o][q] = block[o][c] * kComponentNorm[c];
      }
  }
  for (int r = 0; r < 10; ++r)
    for (int c = 0; c < 10; ++c) out[r][c] = tmp[r][c];
}

}  // namespace

void preparePolarisationPairs(const WaveFunctionView& wave, std::vector<PolarisationShellPair>& out) {
  out.clear();
  const chem::ShellRecord* sh = wave.shells;
  for (std::int32_t j = 0; j < wave.shellCount; ++j)
    for (std::int32_t i = 0; i <= j; ++i) {
      // Unless the flag is -1, pairs on different atoms are dropped. Their elements of V are then
      // never written and keep the zeros set when the scratch was sized.
      if (wave.oneCentreFlag != -1 && sh[i].atom != sh[j].atom) continue;
      std::int32_t a = i, b = j;
      // The shell of the lower type becomes A. For equal types the order i <= j stays, so each
      // unordered pair is listed once.
      if (sh[a].type > sh[b].type) std::swap(a, b);
      PolarisationShellPair sp;
      sp.a = a;
      sp.b = b;
      const chem::ShellRecord& A = sh[a];
      const chem::ShellRecord& B = sh[b];
      sp.total = kShellPower[A.type] + kShellPower[B.type];
      const float* RA = wave.atoms.atom(A.atom - 1);
      const float* RB = wave.atoms.atom(B.atom - 1);
      const float ab2 = (RA[0] - RB[0]) * (RA[0] - RB[0]) + (RA[1] - RB[1]) * (RA[1] - RB[1]) +
                        (RA[2] - RB[2]) * (RA[2] - RB[2]);
      for (std::int32_t pa = 0; pa < A.nprim; ++pa) {
        // Atom and primitive numbers in the shell records count from 1. The contraction array
        // holds four values for each primitive, hence the stride of 4.
        const std::int32_t primA = A.firstPrim - 1 + pa;
        const float alpha = wave.exponents[primA];
        const float* cA = wave.contractions + 4 * primA;
        for (std::int32_t pb = 0; pb < B.nprim; ++pb) {
          const std::int32_t primB = B.firstPrim - 1 + pb;
          const float beta = wave.exponents[primB];
          const float* cB = wave.contractions + 4 * primB;
          PolarisationPrimPair pp;
          pp.p = alpha + beta;
          const float invP = 1.0f / pp.p;
          // Gaussian product factor exp(-alpha beta / (alpha + beta) |AB|^2), which is 1 for two
          // shells on one atom.
          const float K = std::exp(-beta * (alpha * ab2) * invP);
          const float pref = -kTwoPi * invP * K;
          // One number serves both s and d components, which needs the coefficient of the kind a
          // shell lacks to be zero. The p coefficient stays apart because an L shell uses it
          // beside the s one.
          const float sdA = cA[0] + cA[2], sdB = cB[0] + cB[2];
          // The index is 2 if A's component is p, plus 1 if B's is; potentialMatrix picks its
          // factor by the same rule.
          pp.k[0] = sdA * sdB * pref;
          pp.k[1] = sdA * cB[1] * pref;
          pp.k[2] = cA[1] * sdB * pref;
          pp.k[3] = cA[1] * cB[1] * pref;
          for (int ax = 0; ax < 3; ++ax) {
            pp.P[ax] = (alpha * RA[ax] + beta * RB[ax]) * invP;
            axisExpansion(kShellPower[A.type], kShellPower[B.type], 0.5f * invP, pp.P[ax] - RA[ax], pp.P[ax] - RB[ax],
                          pp.E[ax]);
          }
          sp.prims.push_back(pp);
        }
      }
      out.push_back(std::move(sp));
    }
}

// Fills V for one point from the prepared pairs. Elements are assigned, not added, so V can be
// reused from point to point, but shell pairs missing from the list are left as they were.
void potentialMatrix(const WaveFunctionView& wave, const std::vector<PolarisationShellPair>& pairs,
                     const std::int32_t* first, float qx, float qy, float qz, float* V) {
  const std::int32_t n = wave.basisCount;
  const chem::ShellRecord* sh = wave.shells;
  float T[kBoysMaxArguments];
  float F[5 * kBoysMaxArguments];
  for (const PolarisationShellPair& sp : pairs) {
    const chem::ShellRecord& A = sh[sp.a];
    const chem::ShellRecord& B = sh[sp.b];
    const int ca0 = kFirstComponent[A.type], nca = kComponentCount[A.type];
    const int cb0 = kFirstComponent[B.type], ncb = kComponentCount[B.type];
    float block[10][10] = {};
    const std::size_t nprim = sp.prims.size();
    // The Boys routine takes a limited number of arguments, so long primitive lists go through in
    // batches. The block keeps summing across them and is transformed only after the last.
    for (std::size_t start = 0; start < nprim; start += kBoysMaxArguments) {
      const int count = static_cast<int>(nprim - start < kBoysMaxArguments ? nprim - start : kBoysMaxArguments);
      for (int q = 0; q < count; ++q) {
        const PolarisationPrimPair& pp = sp.prims[start + q];
        const float dx = qx - pp.P[0], dy = qy - pp.P[1], dz = qz - pp.P[2];
        T[q] = pp.p * (dx * dx + dy * dy + dz * dz);
      }
      boysAllOrders(T, F, count);
      for (int q = 0; q < count; ++q) {
        const PolarisationPrimPair& pp = sp.prims[start + q];
        float R[kHermiteCount];
        // F holds five orders for each primitive, hence the stride. The vector runs from Q to P,
        // the opposite of dx above; the sign matters for odd degrees but not for T.
        hermiteIntegrals(sp.total, pp.p, pp.P[0] - qx, pp.P[1] - qy, pp.P[2] - qz, F + 5 * q, R);
        for (int c = ca0; c < ca0 + nca; ++c) {
          const bool pc = c >= 1 && c <= 3;
          const std::int8_t* ic = kComponentPowers[c];
          for (int d = cb0; d < cb0 + ncb; ++d) {
            const bool pd = d >= 1 && d <= 3;
            const float kcd = pp.k[(pc ? 2 : 0) + (pd ? 1 : 0)];
            if (kcd == 0.0f) continue;
            const std::int8_t* jd = kComponentPowers[d];
            float sum = 0.0f;
            // The three upper limits add up to the powers of both components, which never exceed
            // sp.total, so each R read here was filled by the call above.
            for (int t = 0; t <= ic[0] + jd[0]; ++t) {
              const float et = pp.E[0].e[ic[0]][jd[0]][t];
              for (int u = 0; u <= ic[1] + jd[1]; ++u) {
                const float eu = et * pp.E[1].e[ic[1]][jd[1]][u];
                for (int v = 0; v <= ic[2] + jd[2]; ++v) sum += eu * pp.E[2].e[ic[2]][jd[2]][v] * R[hermiteIndex(t, u, v)];
              }
            }
            block[c][d] += kcd * sum;
          }
        }
      }
    }
    float rows[10][10], both[10][10];
    int na = 0, nb = 0;
    // Rows are turned into A's functions first, then columns into B's. The first pass carries all
    // ten columns through, so the second still finds B's components in their places.
    shellOutput(A, block, true, rows, na);
    shellOutput(B, rows, false, both, nb);
    for (int r = 0; r < na; ++r)
      for (int c = 0; c < nb; ++c) {
        // The offsets count from 1. Writing both (mu, nu) and (nu, mu) gives the full symmetric
        // matrix, although each shell pair occurs once.
        const std::int64_t mu = first[sp.a] - 1 + r, nu = first[sp.b] - 1 + c;
        V[mu + n * nu] = both[r][c];
        V[nu + n * mu] = both[r][c];
      }
  }
}

}  // namespace detail

// Adds to result rather than setting it, so the caller must have initialised the array. The pairs
// and the scratch are made once and serve all n points.
void polpotBlock(const WaveFunctionView& wave, std::int32_t n, const float* x, const float* y, const float* z,
                 float* result) {
  std::vector<detail::PolarisationShellPair> pairs;
  detail::preparePolarisationPairs(wave, pairs);
  detail::PolarisationScratch scratch;
  for (std::int32_t k = 0; k < n; ++k) result[k] += detail::polarisationAt(wave, pairs, scratch, x[k], y[k], z[k]);
}

namespace detail {

// Second-order energy at one point: twice the sum over occupied o and virtual v of V_ov^2 / (e_o -
// e_v). With no occupied or no virtual orbitals the sum is empty and the result is 0.
float polarisationAt(const WaveFunctionView& wave, const std::vector<PolarisationShellPair>& pairs,
                     PolarisationScratch& s, float qx, float qy, float qz) {
  const std::int32_t n = wave.basisCount;
  const std::int32_t norb = wave.orbitalCount > 0 ? wave.orbitalCount : n;
  const std::int32_t nocc = wave.occupiedCount;
  const std::int32_t nvirt = norb - nocc;
  if (nocc <= 0 || nvirt <= 0) return 0.0f;
  const std::size_t nn = static_cast<std::size_t>(n) * n;
  // The function offsets are computed only when the size changes, so one scratch belongs to one
  // wave function. The zero fill also matters, as potentialMatrix skips pairs that are not listed.
  if (s.V.size() != nn) {
    s.V.assign(nn, 0.0f);
    s.first.resize(n > 0 ? static_cast<std::size_t>(wave.shellCount) : 0);
    s.count.resize(static_cast<std::size_t>(wave.shellCount));
    shellFunctionOffsets(wave.shellCount, wave.shells, s.first.data(), s.count.data());
  }
  potentialMatrix(wave, pairs, s.first.data(), qx, qy, qz, s.V.data());
  // VC = V C_virt (n x nvirt), then B(o, v) = C_o^T VC_v.
  s.VC.assign(static_cast<std::size_t>(n) * nvirt, 0.0f);
  const float* C = wave.orbitals;
  for (std::int32_t v = 0; v < nvirt; ++v) {
    // Orbitals are columns of length n with the occupied ones first, so virtual v is column nocc +
    // v. Forming VC once spares a full product with V for each occupied orbital.
    const float* cv = C + static_cast<std::size_t>(n) * (nocc + v);
    float* out = s.VC.data() + static_cast<std::size_t>(n) * v;
    for (std::int32_t i = 0; i < n; ++i) {
      const float c = cv[i];
      if (c == 0.0f) continue;
      const float* col = s.V.data() + static_cast<std::size_t>(n) * i;
      for (std::int32_t f = 0; f < n; ++f) out[f] += col[f] * c;
    }
  }
  float total = 0.0f;
  for (std::int32_t o = 0; o < nocc; ++o) {
    const float* co = C + static_cast<std::size_t>(n) * o;
    const float eo = wave.orbitalEnergies[o];
    for (std::int32_t v = 0; v < nvirt; ++v) {
      const float ev = wave.orbitalEnergies[nocc + v];
      // Equal energies would divide by zero. A NaN energy passes the first test, since NaN differs
      // from everything, and is caught by the second.
      if (!(eo != ev) || std::isnan(eo - ev)) continue;
      const float* vc = s.VC.data() + static_cast<std::size_t>(n) * v;
      float sum = 0.0f;
      for (std::int32_t f = 0; f < n; ++f) sum += co[f] * vc[f];
      // With V_ov = 0.1 and e_o - e_v = -0.5 the term is 0.01 / -0.5 = -0.02, and the doubling at
      // the end, for two electrons in each orbital, makes it -0.04.
      total += sum * sum / (eo - ev);
    }
  }
  return total + total;
}

}  // namespace detail
}  // namespace qv::graphics::potential
