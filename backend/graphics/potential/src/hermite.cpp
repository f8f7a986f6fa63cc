/*
 * Supplies the Hermite side of the potential integrals in two forms: symbolic, as sums of
 * monomials worked out once and kept in a table, and numeric, evaluated at one point from Boys
 * values. Both rest on the same recurrence, which lowers one index while raising the order N. The
 * lookups and the numeric routine share one constant table, built on first use, so no setup call
 * is needed. The per-axis expansion uses no table and depends on its arguments alone.
 */
#include "hermite.h"

#include <functional>
#include <map>
#include <tuple>

namespace qv::graphics::potential::detail {
namespace {

struct Tables {
  int hermite[5][5][5];
  int monomial[5][5][5];
  std::array<std::array<std::int8_t, 3>, kMonomialCount> powers{};
  std::array<Slot, kSlotCount> slots{};
  int slotOf[5][kMonomialCount];
  std::vector<HermiteTerm> terms[kHermiteCount];

  // Both index tables are filled in one walk and so agree: (0,0,0) is 0, (1,0,0) is 1, (0,1,0) is
  // 2, (0,0,1) is 3. Only triples with a sum up to 4 are numbered, so callers must stay within
  // that.
  Tables() {
    int h = 0, m = 0;
    for (int L = 0; L <= 4; ++L)
      for (int a = L; a >= 0; --a)
        for (int b = L - a; b >= 0; --b) {
          const int c = L - a - b;
          hermite[a][b][c] = h++;
          monomial[a][b][c] = m;
          powers[m] = {static_cast<std::int8_t>(a), static_cast<std::int8_t>(b), static_cast<std::int8_t>(c)};
          ++m;
        }
    // A pair of order and monomial that gets no slot keeps -1, which cannot be mistaken for slot
    // 0.
    for (auto& row : slotOf)
      for (int& s : row) s = -1;
    int s = 0;
    for (int order = 0; order <= 4; ++order) {
      // The Hermite degree 2 order - degree may not pass 4, which bounds the degree from below:
      // order 3 stops at degree 2. The five orders then give 1 + 4 + 10 + 16 + 15 = 46 slots, the
      // size of the array.
      const int lowest = 2 * order - 4 > 0 ? 2 * order - 4 : 0;
      for (int degree = order; degree >= lowest; --degree)
        for (int a = degree; a >= 0; --a)
          for (int b = degree - a; b >= 0; --b) {
            const int mono = monomial[a][b][degree - a - b];
            slots[s] = {static_cast<std::int8_t>(order), static_cast<std::int8_t>(mono),
                        static_cast<std::int8_t>(2 * order - degree)};
            slotOf[order][mono] = s++;
          }
    }
    // R^N_tuv as a map (order, a, b, c) -> number, orders counted from 0 for N = 0.
    using Poly = std::map<std::tuple<int, int, int, int>, double>;
    std::map<std::tuple<int, int, int, int>, Poly> memo;
    // Each call raises N and lowers t + u + v, so the recursion ends at R^N_000, a single term of
    // order N. R_200, for example, becomes X^2 at order 2 plus 1 at order 1.
    std::function<Poly(int, int, int, int)> build = [&](int N, int t, int u, int v) -> Poly {
      const auto key = std::make_tuple(N, t, u, v);
      if (auto it = memo.find(key); it != memo.end()) return it->second;
      Poly out;
      if (t < 0 || u < 0 || v < 0) return out;
      if (t == 0 && u == 0 && v == 0) {
        out[{N, 0, 0, 0}] = 1.0;
      } else {
        // Lower the first non-zero index: R^N_{t+1} = t R^{N+1}_{t-1} + X R^{N+1}_t.
        int idx[3] = {t, u, v};
        int axis = t > 0 ? 0 : (u > 0 ? 1 : 2);
        idx[axis] -= 1;
        const int k = idx[axis];
        Poly lower = build(N + 1, idx[0], idx[1], idx[2]);
        for (const auto& [term, value] : lower) {
          auto [o, a, b, c] = term;
          int p3[3] = {a, b, c};
          p3[axis] += 1;
          out[{o, p3[0], p3[1], p3[2]}] += value;
        }
        if (k > 0) {
          int j[3] = {idx[0], idx[1], idx[2]};
          j[axis] -= 1;
          Poly back = build(N + 1, j[0], j[1], j[2]);
          for (const auto& [term, value] : back) out[term] += k * value;
        }
      }
      memo[key] = out;
      return out;
    };
    for (int L = 0; L <= 4; ++L)
      for (int t = L; t >= 0; --t)
        for (int u = L - t; u >= 0; --u) {
          const int v = L - t - u;
          for (const auto& [term, value] : build(0, t, u, v)) {
            auto [o, a, b, c] = term;
            terms[hermite[t][u][v]].push_back(
                {static_cast<std::int8_t>(o), static_cast<std::int8_t>(monomial[a][b][c]), static_cast<float>(value)});
          }
        }
  }
};

const Tables& tables() {
  static const Tables t;
  return t;
}

}  // namespace

int hermiteIndex(int t, int u, int v) { return tables().hermite[t][u][v]; }
int monomialIndex(int a, int b, int c) { return tables().monomial[a][b][c]; }
const std::array<std::int8_t, 3>& monomialPowers(int index) { return tables().powers[index]; }
const std::array<Slot, kSlotCount>& slots() { return tables().slots; }
int slotIndex(int order, int monomial) { return tables().slotOf[order][monomial]; }
const std::vector<HermiteTerm>& hermiteTerms(int hermite) { return tables().terms[hermite]; }

void axisExpansion(int maxI, int maxJ, float halfInvP, float pa, float pb, AxisExpansion& out) {
  for (auto& a : out.e)
    for (auto& b : a)
      for (float& v : b) v = 0.0f;
  out.e[0][0][0] = 1.0f;
  // One step raises i or j by one. Starting from E^00 = {1}, it gives E^10 = {pa, halfInvP}. It
  // also reads src[t + 1] beyond the source's last set entry, so the zero fill above is needed.
  auto up = [&](const float* src, float shift, float* dst, int tmax) {
    for (int t = 0; t <= tmax; ++t) {
      float v = shift * src[t];
      if (t > 0) v += halfInvP * src[t - 1];
      if (t + 1 <= 4) v += static_cast<float>(t + 1) * src[t + 1];
      dst[t] = v;
    }
  };
  for (int i = 0; i < maxI; ++i) up(out.e[i][0], pa, out.e[i + 1][0], i + 1);
  // The j steps start from the e[i][0] rows, so the loop over i must have finished first.
  for (int i = 0; i <= maxI; ++i)
    for (int j = 0; j < maxJ; ++j) up(out.e[i][j], pb, out.e[i][j + 1], i + j + 1);
}

void hermiteIntegrals(int maxL, float p, float X, float Y, float Z, const float* F, float* R) {
  // Rn[N][h]: R^N_tuv for t + u + v <= maxL - N, built from the highest N down.
  float Rn[5][kHermiteCount];
  const Tables& tb = tables();
  const float m2p = -2.0f * p;
  float power = 1.0f;
  float base[5];
  for (int N = 0; N <= maxL; ++N) {
    base[N] = power * F[N];
    power *= m2p;
  }
  // A value at N is made from values at N + 1 of lower degree, so N has to descend, and the range
  // of degrees grows by one each time.
  for (int N = maxL; N >= 0; --N) {
    const int top = maxL - N;
    for (int L = 0; L <= top; ++L)
      for (int t = L; t >= 0; --t)
        for (int u = L - t; u >= 0; --u) {
          const int v = L - t - u;
          float val;
          if (L == 0) {
            val = base[N];
          } else if (t > 0) {
            val = X * Rn[N + 1][tb.hermite[t - 1][u][v]];
            if (t > 1) val += static_cast<float>(t - 1) * Rn[N + 1][tb.hermite[t - 2][u][v]];
          } else if (u > 0) {
            val = Y * Rn[N + 1][tb.hermite[t][u - 1][v]];
            if (u > 1) val += static_cast<float>(u - 1) * Rn[N + 1][tb.hermite[t][u - 2][v]];
          } else {
            val = Z * Rn[N + 1][tb.hermite[t][u][v - 1]];
            if (v > 1) val += static_cast<float>(v - 1) * Rn[N + 1][tb.hermite[t][u][v - 2]];
          }
          Rn[N][tb.hermite[t][u][v]] = val;
        }
  }
  // Number of triples with a sum up to maxL: maxL = 2 gives 3 * 4 * 5 / 6 = 10. Entries of R from
  // there on are not written.
  const int count = (maxL + 1) * (maxL + 2) * (maxL + 3) / 6;
  for (int h = 0; h < count; ++h) R[h] = Rn[0][h];
}

}  // namespace qv::graphics::potential::detail
