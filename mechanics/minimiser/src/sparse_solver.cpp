// Minimum-degree ordering, symbolic factorisation (elimination tree, row structures of U) and
// the modified U'DU factorisation: with row-linked updates for a sparse factor, over whole rows
// by blocks for a factor that fills half its triangle or more.
#include "qv/minimiser/sparse_solver.h"
#include "qv/numeric/avx2_clones.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

namespace qv::minimiser {

namespace {

// Header words of a symbolic factorisation in the work area.
constexpr std::int32_t kHeader = 3;
constexpr std::int32_t kMagic = 0x51565950;
// The same symbolic structure, factorised and solved in the dense form.
constexpr std::int32_t kMagicDense = 0x51565944;
// Earlier rows' tails the numeric factorisation applies in one pass.
constexpr std::int32_t kRowGroup = 8;

struct Layout {
  std::int64_t iu = kHeader;  // N+1 row starts of U's structure (0-based into ju)
  std::int64_t ju = 0;        // nzu columns (0-based, new numbering)
  std::int64_t runEnd = 0;    // nzu: one past the gap-free run of columns each entry is in
  std::int64_t super = 0;     // N: the first row of each row's supernode
  std::int64_t links = 0;     // numeric temporaries: list heads, next, positions (3N ints)
  std::int64_t dinv = 0;      // N doubles
  std::int64_t u = 0;         // nzu doubles
  std::int64_t work = 0;      // N doubles
  std::int64_t end = 0;
};

Layout layoutFor(std::int32_t N, std::int64_t nzu) {
  Layout l;
  l.ju = l.iu + N + 1;
  l.runEnd = l.ju + nzu;
  l.super = l.runEnd + nzu;
  l.links = l.super + N;
  l.dinv = l.links + 3 * static_cast<std::int64_t>(N);
  l.u = l.dinv + N;
  l.work = l.u + nzu;
  l.end = l.work + N;
  return l;
}

void ssf(std::int32_t N, const std::int32_t* p, const std::int32_t* ip, const std::int32_t* ia,
         const std::int32_t* ja, std::int32_t nsp, std::int32_t* isp, std::int32_t* flag) {
  // Temporaries at the top of the area: mark, child-list head, child-list next.
  const std::int64_t top = static_cast<std::int64_t>(nsp) - 3 * static_cast<std::int64_t>(N);
  const std::int64_t juStart = kHeader + N + 1;
  if (top < juStart) {
    *flag = 6 * N + 1;
    return;
  }
  std::int32_t* mark = isp + top;
  std::int32_t* head = mark + N;
  std::int32_t* next = head + N;
  std::fill(mark, mark + 3 * static_cast<std::int64_t>(N), -1);
  std::int32_t* iu = isp + kHeader;
  std::int64_t pos = juStart;
  std::vector<std::int32_t> row;
  for (std::int32_t k = 0; k < N; ++k) {
    row.clear();
    iu[k] = static_cast<std::int32_t>(pos - juStart);  // also ends row k-1 for the child walk below
    const std::int32_t orig = p[k] - 1;
    bool diagSeen = false;
    for (std::int32_t e = ia[orig] - 1; e < ia[orig + 1] - 1; ++e) {
      const std::int32_t j = ip[ja[e] - 1] - 1;
      if (j == k) {
        if (diagSeen) {
          *flag = 2 * N + k + 1;
          return;
        }
        diagSeen = true;
        continue;
      }
      if (mark[j] == k) {
        *flag = 2 * N + k + 1;
        return;
      }
      mark[j] = k;
      if (j > k) row.push_back(j);
    }
    // Children in the elimination tree bring their structure beyond k.
    for (std::int32_t c = head[k]; c >= 0; c = next[c])
      for (std::int32_t e = iu[c]; e < iu[c + 1]; ++e) {
        const std::int32_t j = isp[juStart + e];
        if (j != k && mark[j] != k) {
          mark[j] = k;
          row.push_back(j);
        }
      }
    // A long row comes out in order from the marks (a full one from the marks alone).
    if (8 * static_cast<std::int64_t>(row.size()) > N - k) {
      row.clear();
      for (std::int32_t j = k + 1; j < N; ++j)
        if (mark[j] == k) row.push_back(j);
    } else {
      std::sort(row.begin(), row.end());
    }
    if (pos + static_cast<std::int64_t>(row.size()) > top) {
      *flag = 6 * N + k + 1;
      return;
    }
    for (std::int32_t j : row) isp[pos++] = j;
    if (!row.empty()) {
      const std::int32_t parent = row.front();
      next[k] = head[parent];
      head[parent] = k;
    }
  }
  iu[N] = static_cast<std::int32_t>(pos - juStart);
  isp[0] = kMagic;
  isp[1] = N;
  isp[2] = iu[N];
  *flag = 0;
}

// out[k] -= t v[k]: the columns of a row of U without gaps (the dense tail of a factor) as one run
// the compiler can vectorise, element by element the same operations as the indexed loop.
[[gnu::always_inline]] inline void subtractScaled(double* __restrict out, const double* __restrict v,
                                                  double t, std::int32_t n) {
  for (std::int32_t k = 0; k < n; ++k) out[k] -= t * v[k];
}

// True when the sorted columns ju[first..end) follow each other without a gap.
bool gapFree(const std::int32_t* ju, std::int32_t first, std::int32_t end) {
  return first < end && ju[end - 1] - ju[first] == end - 1 - first;
}

bool haveSymbolic(std::int32_t N, const std::int32_t* isp) {
  return (isp[0] == kMagic || isp[0] == kMagicDense) && isp[1] == N;
}

bool denseForm(const std::int32_t* isp) { return isp[0] == kMagicDense; }

// The dense form after the symbolic structure: as integers, where each row starts (N) and the
// earlier rows reducing the current block (N); as doubles, the reciprocal pivots, the solve's
// vector and U by rows: row k from rowAt[k] holds columns 4 (k / 4) .. N' - 1, N' = N rounded up
// to a multiple of four, those before k and from N on scratch that stays finite, so that the rows
// go by whole vectors.
struct DenseLayout {
  std::int64_t rowAt = 0, offs = 0, dinv = 0, t = 0, u = 0, end = 0;
};

std::int32_t denseWidth(std::int32_t N) { return (N + 3) / 4 * 4; }

DenseLayout denseLayoutFor(std::int32_t N, std::int64_t nzu) {
  DenseLayout l;
  l.rowAt = kHeader + N + 1 + nzu;
  l.offs = l.rowAt + N;
  l.dinv = l.offs + N;
  l.t = l.dinv + N;
  l.u = l.t + N;
  // The four rows from 4g hold N' - 4g words each.
  const std::int64_t w = denseWidth(N), groups = w / 4;
  l.end = l.u + 4 * (groups * w - 2 * groups * (groups - 1));
  return l;
}

// Words the numeric factorisation needs in the form the symbolic step chose.
std::int64_t numericEnd(std::int32_t N, const std::int32_t* isp) {
  return denseForm(isp) ? denseLayoutFor(N, isp[2]).end : layoutFor(N, isp[2]).end;
}

// out[k] -= t[0] v[0][k], then t[1] v[1][k], ... in that order: G rows' updates in one pass over
// out, each element getting the same operations in the same order as G passes of subtractScaled.
template <int G>
[[gnu::always_inline]] inline void subtractScaledRows(double* __restrict out, const double* const* v,
                                                      const double* t, std::int32_t n) {
  const double* __restrict r[G];
  double s[G];
  for (int q = 0; q < G; ++q) {
    r[q] = v[q];
    s[q] = t[q];
  }
  for (std::int32_t k = 0; k < n; ++k) {
    double o = out[k];
    for (int q = 0; q < G; ++q) o -= s[q] * r[q][k];
    out[k] = o;
  }
}

[[gnu::always_inline]] inline void subtractScaledRowsOf(std::int32_t g, double* out, const double* const* v,
                                                        const double* t, std::int32_t n) {
  switch (g) {
    case 2: subtractScaledRows<2>(out, v, t, n); break;
    case 3: subtractScaledRows<3>(out, v, t, n); break;
    case 4: subtractScaledRows<4>(out, v, t, n); break;
    case 5: subtractScaledRows<5>(out, v, t, n); break;
    case 6: subtractScaledRows<6>(out, v, t, n); break;
    case 7: subtractScaledRows<7>(out, v, t, n); break;
    default: subtractScaledRows<8>(out, v, t, n); break;
  }
}

// One pending update of row k: the tail u[first..end) of an earlier row, scaled by t; super is
// the first row of that row's supernode.
struct RowUpdate {
  double t;
  std::int32_t first, end, super;
};

// Applies the updates to w in their order. Runs of gap-free tails are applied together, up to
// maxGroup at a time: on the columns all of them cover in one pass, on the columns only some
// cover row by row, so each element of w still sees its updates in the list's order and the
// factor keeps every bit. A gapped tail goes run by run, with the next rows of its supernode.
[[gnu::always_inline]] inline void applyRowUpdates(double* w, const double* u, const std::int32_t* ju,
                                                   const std::int32_t* runEnd, const RowUpdate* up,
                                                   std::int32_t m, std::int32_t maxGroup) {
  constexpr std::int32_t kMaxGroup = 8;
  maxGroup = std::clamp(maxGroup, std::int32_t{1}, kMaxGroup);
  std::int32_t r = 0;
  while (r < m) {
    if (up[r].first >= up[r].end) {
      ++r;
      continue;
    }
    if (runEnd[up[r].first] != up[r].end) {
      // Run by run: the columns without a gap between them in one vector pass. The rows of one
      // supernode that follow in the list have the same columns: they go with it.
      const std::int32_t len = up[r].end - up[r].first;
      std::int32_t g = 1;
      while (g < maxGroup && r + g < m && up[r + g].super == up[r].super &&
             up[r + g].end - up[r + g].first == len)
        ++g;
      if (g == 1) {
        const double t = up[r].t;
        for (std::int32_t e = up[r].first; e < up[r].end; e = runEnd[e])
          subtractScaled(w + ju[e], u + e, t, runEnd[e] - e);
      } else {
        double t[kMaxGroup];
        const double* v[kMaxGroup];
        for (std::int32_t q = 0; q < g; ++q) t[q] = up[r + q].t;
        for (std::int32_t e = up[r].first; e < up[r].end; e = runEnd[e]) {
          for (std::int32_t q = 0; q < g; ++q) v[q] = u + up[r + q].first + (e - up[r].first);
          subtractScaledRowsOf(g, w + ju[e], v, t, runEnd[e] - e);
        }
      }
      r += g;
      continue;
    }
    // Columns [lo, hi) every row of the group covers; row q covers [start[q], stop[q]).
    std::int32_t g = 0, lo = 0, hi = 0;
    std::int32_t start[kMaxGroup], stop[kMaxGroup];
    const double* base[kMaxGroup];  // base[q][c - start[q]] is row q's value in column c
    double t[kMaxGroup];
    while (r + g < m && g < maxGroup) {
      const RowUpdate& x = up[r + g];
      if (x.first >= x.end || runEnd[x.first] != x.end) break;
      const std::int32_t s0 = ju[x.first], s1 = ju[x.end - 1] + 1;
      const std::int32_t nlo = g == 0 ? s0 : std::max(lo, s0), nhi = g == 0 ? s1 : std::min(hi, s1);
      if (nhi - nlo < 8 && g > 0) break;
      start[g] = s0;
      stop[g] = s1;
      base[g] = u + x.first;
      t[g] = x.t;
      lo = nlo;
      hi = nhi;
      ++g;
    }
    if (g == 1) {
      subtractScaled(w + start[0], base[0], t[0], stop[0] - start[0]);
      ++r;
      continue;
    }
    for (std::int32_t q = 0; q < g; ++q)
      if (start[q] < lo) subtractScaled(w + start[q], base[q], t[q], lo - start[q]);
    const double* mid[kMaxGroup];
    for (std::int32_t q = 0; q < g; ++q) mid[q] = base[q] + (lo - start[q]);
    double* out = w + lo;
    const std::int32_t n = hi - lo;
    subtractScaledRowsOf(g, out, mid, t, n);
    for (std::int32_t q = 0; q < g; ++q)
      if (stop[q] > hi) subtractScaled(w + hi, base[q] + (hi - start[q]), t[q], stop[q] - hi);
    r += g;
  }
}

// What the sparse form's numeric factorisation reads of the structure beyond its rows: where each
// run of columns without a gap ends, and the supernodes (row r+1 continues row r's when row r's
// columns are r+1 and row r+1's own; the rows of one supernode then have the same columns beyond
// any later column).
void sparseRuns(std::int32_t N, std::int32_t* isp) {
  const Layout L = layoutFor(N, isp[2]);
  const std::int32_t* iu = isp + L.iu;
  const std::int32_t* ju = isp + L.ju;
  std::int32_t* runEnd = isp + L.runEnd;
  std::int32_t* super = isp + L.super;
  for (std::int32_t r = 0; r < N; ++r)
    for (std::int32_t e = iu[r + 1] - 1; e >= iu[r]; --e)
      runEnd[e] = e + 1 < iu[r + 1] && ju[e + 1] == ju[e] + 1 ? runEnd[e + 1] : e + 1;
  for (std::int32_t r = 0; r < N; ++r) {
    super[r] = r;
    if (r == 0) continue;
    const std::int32_t a = iu[r - 1], n = iu[r] - iu[r - 1];
    if (n > 0 && ju[a] == r && n == iu[r + 1] - iu[r] + 1 && std::equal(ju + a + 1, ju + iu[r], ju + iu[r]))
      super[r] = super[r - 1];
  }
}

// Wider vectors where the processor has them: the same operations element by element (no fused
// multiply-adds), so the factor and the solves do not depend on the machine.
QV_AVX2_CLONES void snfmod(std::int32_t N, const std::int32_t* p, const std::int32_t* ip,
                           const std::int32_t* ia, const std::int32_t* ja, const double* a, std::int32_t nsp,
                           std::int32_t* isp, double* rsp, std::int32_t* flag, std::int32_t maxGroup) {
  const std::int64_t nzu = isp[2];
  const Layout L = layoutFor(N, nzu);
  if (L.end > nsp) {
    *flag = 7 * N + 1;
    return;
  }
  const std::int32_t* iu = isp + L.iu;
  const std::int32_t* ju = isp + L.ju;
  std::int32_t* head = isp + L.links;
  std::int32_t* next = head + N;
  std::int32_t* at = next + N;
  double* dinv = rsp + L.dinv;
  double* u = rsp + L.u;
  double* w = rsp + L.work;
  // Scale of the modification: largest diagonal and off-diagonal magnitudes.
  double gamma = 0, xi = 0;
  for (std::int32_t r = 0; r < N; ++r)
    for (std::int32_t e = ia[r] - 1; e < ia[r + 1] - 1; ++e) {
      if (ja[e] - 1 == r) gamma = std::max(gamma, std::fabs(a[e]));
      else xi = std::max(xi, std::fabs(a[e]));
    }
  const double beta2 = std::max({gamma, xi / N, 1e-6});
  const double delta = std::max(1e-6 * std::max(gamma, xi), 1e-6);
  std::fill(head, head + N, -1);
  std::fill(w, w + N, 0.0);
  double largestRaise = 0;
  *flag = 0;
  std::vector<RowUpdate> updates(static_cast<std::size_t>(N));
  const std::int32_t* runEnd = isp + L.runEnd;
  const std::int32_t* super = isp + L.super;
  for (std::int32_t k = 0; k < N; ++k) {
    const std::int32_t orig = p[k] - 1;
    for (std::int32_t e = ia[orig] - 1; e < ia[orig + 1] - 1; ++e) w[ip[ja[e] - 1] - 1] += a[e];
    // Rows whose next pending column is k: the pivot's share at once, their tails beyond k
    // (which never touch w[k] nor the lists walked here) after the walk, in the walk's order.
    std::int32_t m = 0;
    for (std::int32_t i = head[k]; i >= 0;) {
      const std::int32_t nextRow = next[i];
      const std::int32_t e0 = at[i];
      const double uik = u[e0];
      const double t = uik / dinv[i];  // U(i,k) D_i
      w[k] -= t * uik;
      updates[m++] = RowUpdate{t, e0 + 1, iu[i + 1], super[i]};
      if (e0 + 1 < iu[i + 1]) {
        at[i] = e0 + 1;
        const std::int32_t c = ju[e0 + 1];
        next[i] = head[c];
        head[c] = i;
      }
      i = nextRow;
    }
    applyRowUpdates(w, u, ju, runEnd, updates.data(), m, maxGroup);
    double theta = 0;
    for (std::int32_t e = iu[k]; e < iu[k + 1]; ++e) theta = std::max(theta, std::fabs(w[ju[e]]));
    const double wkk = w[k];
    const double d = std::max({std::fabs(wkk), theta * theta / beta2, delta});
    if (d - wkk > largestRaise) {
      largestRaise = d - wkk;
      *flag = -(orig + 1);
    }
    dinv[k] = 1.0 / d;
    w[k] = 0;
    for (std::int32_t e = iu[k]; e < iu[k + 1]; ++e) {
      u[e] = w[ju[e]] / d;
      w[ju[e]] = 0;
    }
    if (iu[k] < iu[k + 1]) {
      at[k] = iu[k];
      const std::int32_t c = ju[iu[k]];
      next[k] = head[c];
      head[c] = k;
    }
  }
}

QV_AVX2_CLONES void sns(std::int32_t N, const std::int32_t* p, const double* b, double* z,
                        const std::int32_t* isp, const double* rsp) {
  const Layout L = layoutFor(N, isp[2]);
  const std::int32_t* iu = isp + L.iu;
  const std::int32_t* ju = isp + L.ju;
  const double* dinv = rsp + L.dinv;
  const double* u = rsp + L.u;
  std::vector<double> y(static_cast<std::size_t>(N));
  for (std::int32_t k = 0; k < N; ++k) y[k] = b[p[k] - 1];
  for (std::int32_t k = 0; k < N; ++k) {
    const double yk = y[k];
    if (yk == 0) continue;
    if (gapFree(ju, iu[k], iu[k + 1]))
      subtractScaled(y.data() + ju[iu[k]], u + iu[k], yk, iu[k + 1] - iu[k]);
    else
      for (std::int32_t e = iu[k]; e < iu[k + 1]; ++e) y[ju[e]] -= u[e] * yk;
  }
  for (std::int32_t k = 0; k < N; ++k) y[k] *= dinv[k];
  for (std::int32_t k = N - 1; k >= 0; --k) {
    double s = y[k];
    if (gapFree(ju, iu[k], iu[k + 1])) {
      const std::int32_t shift = ju[iu[k]] - iu[k];
      for (std::int32_t e = iu[k]; e < iu[k + 1]; ++e) s -= u[e] * y[e + shift];
    } else {
      for (std::int32_t e = iu[k]; e < iu[k + 1]; ++e) s -= u[e] * y[ju[e]];
    }
    y[k] = s;
  }
  for (std::int32_t k = 0; k < N; ++k) z[p[k] - 1] = y[k];
}

// The row starts of the dense form (row k of U from rowAt[k], its first column 4 (k / 4)).
void denseRows(std::int32_t N, std::int32_t* isp) {
  const DenseLayout L = denseLayoutFor(N, isp[2]);
  std::int32_t* rowAt = isp + L.rowAt;
  const std::int32_t width = denseWidth(N);
  std::int64_t base = 0;
  for (std::int32_t k = 0; k < N; ++k) {
    const std::int32_t first = k / 4 * 4;
    rowAt[k] = static_cast<std::int32_t>(base - first);
    base += width - first;
  }
}

// Four doubles as one value: element by element the operations of scalar code (the default
// clone does them two by two), so both clones give the same bits.
typedef double V4 __attribute__((vector_size(32)));
typedef double V4u __attribute__((vector_size(32), aligned(8), may_alias));

// Rows r0 .. r0 + R - 1 of the block, columns c .. c + 4 NV: less t U(i, .) for each earlier row
// i of the list (at[q] is rowAt[i_q], t[16 q + 4 r ..] four copies of U(i_q, r0 + r) D_i, read as
// a vector: a scalar spread to a vector goes through memory without AVX), with R x NV vectors held
// in registers so that each loaded vector of an earlier row serves all the block's rows.
template <int R, int NV>
[[gnu::always_inline]] inline void reduceBlock(double* U, const std::int32_t* rowAt, std::int32_t r0,
                                               std::int32_t c, const std::int32_t* at, const double* t,
                                               std::int32_t m) {
  // Unrolled by hand: left as loops, the accumulators live on the stack and every update is a
  // load and a store.
  V4 acc[R][NV];
#pragma GCC unroll 4
  for (int r = 0; r < R; ++r)
#pragma GCC unroll 2
    for (int v = 0; v < NV; ++v) acc[r][v] = *reinterpret_cast<const V4u*>(U + rowAt[r0 + r] + c + 4 * v);
  const double* Uc = U + c;
  for (std::int32_t q = 0; q < m; ++q) {
    const double* ri = Uc + at[q];
    V4 x[NV];
#pragma GCC unroll 2
    for (int v = 0; v < NV; ++v) x[v] = *reinterpret_cast<const V4u*>(ri + 4 * v);
#pragma GCC unroll 4
    for (int r = 0; r < R; ++r) {
      const V4 sv = *reinterpret_cast<const V4u*>(t + 16 * q + 4 * r);
#pragma GCC unroll 2
      for (int v = 0; v < NV; ++v) acc[r][v] -= sv * x[v];
    }
  }
#pragma GCC unroll 4
  for (int r = 0; r < R; ++r)
#pragma GCC unroll 2
    for (int v = 0; v < NV; ++v) *reinterpret_cast<V4u*>(U + rowAt[r0 + r] + c + 4 * v) = acc[r][v];
}

// The largest |w[j]|, j0 <= j < n, four at a time where w allows (a NaN is passed over, as by
// std::max).
[[gnu::always_inline]] inline double largestMagnitude(const double* w, std::int32_t j0, std::int32_t n) {
  typedef long long I4 __attribute__((vector_size(32)));
  double m = 0;
  std::int32_t j = j0;
  for (; j < n && (j & 3) != 0; ++j) m = std::max(m, std::fabs(w[j]));
  V4 mv = {0, 0, 0, 0};
  const I4 noSign = {0x7fffffffffffffffLL, 0x7fffffffffffffffLL, 0x7fffffffffffffffLL, 0x7fffffffffffffffLL};
  for (; j + 4 <= n; j += 4) {
    const V4 a = (V4)((I4) * reinterpret_cast<const V4u*>(w + j) & noSign);
    mv = mv < a ? a : mv;
  }
  for (; j < n; ++j) m = std::max(m, std::fabs(w[j]));
  return std::max({m, mv[0], mv[1], mv[2], mv[3]});
}

template <int R>
[[gnu::always_inline]] inline void reduceRows(double* U, const std::int32_t* rowAt, std::int32_t r0,
                                              std::int32_t width, const std::int32_t* rows, const double* t,
                                              std::int32_t m) {
  std::int32_t c = r0;
  for (; c + 8 <= width; c += 8) reduceBlock<R, 2>(U, rowAt, r0, c, rows, t, m);
  if (c < width) reduceBlock<R, 1>(U, rowAt, r0, c, rows, t, m);
}

// The modified factorisation in the dense form, left-looking by blocks of four rows: a block is
// first reduced by all earlier rows at once, then its rows by each other in turn, and each row's
// pivot is modified as soon as the row is complete, so the rule sees the row it would see one row
// at a time. Entries outside the structure are zeros; the rows' columns before their diagonal and
// from N on are scratch that stays finite.
QV_AVX2_CLONES void denseFactor(std::int32_t N, const std::int32_t* p, const std::int32_t* ip,
                                const std::int32_t* ia, const std::int32_t* ja, const double* a,
                                std::int32_t nsp, std::int32_t* isp, double* rsp, std::int32_t* flag) {
  const DenseLayout L = denseLayoutFor(N, isp[2]);
  if (L.end > nsp) {
    *flag = 7 * N + 1;
    return;
  }
  const std::int32_t* rowAt = isp + L.rowAt;
  std::int32_t* rows = isp + L.offs;  // where the earlier rows reducing the current block start
  const std::int32_t width = denseWidth(N);
  double* dinv = rsp + L.dinv;
  double* U = rsp + L.u;
  // The rows of the matrix over zeros, and the scale of the modification from the same pass.
  double gamma = 0, xi = 0;
  for (std::int32_t k = 0; k < N; ++k) {
    double* __restrict w = U + rowAt[k];
    std::fill(w + k / 4 * 4, w + width, 0.0);
    const std::int32_t orig = p[k] - 1;
    for (std::int32_t e = ia[orig] - 1; e < ia[orig + 1] - 1; ++e) {
      const double v = a[e];
      if (ja[e] - 1 == orig)
        gamma = std::max(gamma, std::fabs(v));
      else
        xi = std::max(xi, std::fabs(v));
      w[ip[ja[e] - 1] - 1] += v;
    }
  }
  const double beta2 = std::max({gamma, xi / N, 1e-6});
  const double delta = std::max(1e-6 * std::max(gamma, xi), 1e-6);
  double largestRaise = 0;
  *flag = 0;
  std::vector<double> t(16 * static_cast<std::size_t>(N));
  for (std::int32_t r0 = 0; r0 < N; r0 += 4) {
    const std::int32_t nb = std::min(4, N - r0);
    // The earlier rows with an entry in one of the block's columns, with U(i, r0 + r) D_i.
    std::int32_t m = 0;
    for (std::int32_t i = 0; i < r0; ++i) {
      const double* ri = U + rowAt[i] + r0;
      const double d = 1.0 / dinv[i];
      bool any = false;
      double* tq = t.data() + 16 * static_cast<std::size_t>(m);
      for (int r = 0; r < 4; ++r) {
        const double v = r < nb ? ri[r] * d : 0.0;
        for (int lane = 0; lane < 4; ++lane) tq[4 * r + lane] = v;
        any = any || v != 0;
      }
      if (any) rows[m++] = rowAt[i];
    }
    switch (nb) {
      case 4: reduceRows<4>(U, rowAt, r0, width, rows, t.data(), m); break;
      case 3: reduceRows<3>(U, rowAt, r0, width, rows, t.data(), m); break;
      case 2: reduceRows<2>(U, rowAt, r0, width, rows, t.data(), m); break;
      default: reduceRows<1>(U, rowAt, r0, width, rows, t.data(), m); break;
    }
    for (std::int32_t k = r0; k < r0 + nb; ++k) {
      double* __restrict w = U + rowAt[k];  // w[j] is U(k, j), j >= k
      for (std::int32_t i = r0; i < k; ++i) {
        const double* __restrict ri = U + rowAt[i];
        const double s = ri[k] / dinv[i];
        for (std::int32_t j = k; j < N; ++j) w[j] -= s * ri[j];
      }
      const double theta = largestMagnitude(w, k + 1, N);
      const double wkk = w[k];
      const double d = std::max({std::fabs(wkk), theta * theta / beta2, delta});
      const std::int32_t orig = p[k] - 1;
      if (d - wkk > largestRaise) {
        largestRaise = d - wkk;
        *flag = -(orig + 1);
      }
      dinv[k] = 1.0 / d;
      // Quotients are exact to rounding one by one, so whole vectors give the same bits.
      std::int32_t j = k + 1;
      for (; j < N && (j & 3) != 0; ++j) w[j] /= d;
      const V4 dv = {d, d, d, d};
      for (; j + 4 <= N; j += 4) *reinterpret_cast<V4u*>(w + j) /= dv;
      for (; j < N; ++j) w[j] /= d;
    }
  }
}

// z = (U'DU)^-1 b in the dense form: the forward pass by rows of U, the backward one as dot
// products over whole vectors.
QV_AVX2_CLONES void denseSolve(std::int32_t N, const std::int32_t* p, const double* b, double* z,
                               const std::int32_t* isp, double* rsp) {
  const DenseLayout L = denseLayoutFor(N, isp[2]);
  const std::int32_t* rowAt = isp + L.rowAt;
  const double* dinv = rsp + L.dinv;
  const double* U = rsp + L.u;
  double* __restrict y = rsp + L.t;
  for (std::int32_t k = 0; k < N; ++k) y[k] = b[p[k] - 1];
  for (std::int32_t k = 0; k < N; ++k) {
    const double yk = y[k];
    if (yk == 0) continue;
    const double* __restrict row = U + rowAt[k];
    // Element by element, so whole vectors give the bits of one at a time.
    std::int32_t j = k + 1;
    for (; j < N && (j & 3) != 0; ++j) y[j] -= row[j] * yk;
    const V4 ykv = {yk, yk, yk, yk};
    for (; j + 4 <= N; j += 4)
      *reinterpret_cast<V4u*>(y + j) -= *reinterpret_cast<const V4u*>(row + j) * ykv;
    for (; j < N; ++j) y[j] -= row[j] * yk;
  }
  for (std::int32_t k = 0; k < N; ++k) y[k] *= dinv[k];
  for (std::int32_t k = N - 1; k >= 0; --k) {
    const double* row = U + rowAt[k];
    // Up to the next multiple of four one by one, then whole vectors while y lasts, then the rest.
    std::int32_t j = k + 1;
    double s = 0;
    for (; j < N && (j & 3) != 0; ++j) s += row[j] * y[j];
    V4 acc = {0, 0, 0, 0};
    for (; j + 4 <= N; j += 4)
      acc += *reinterpret_cast<const V4u*>(row + j) * *reinterpret_cast<const V4u*>(y + j);
    for (; j < N; ++j) s += row[j] * y[j];
    y[k] -= (acc[0] + acc[1]) + (acc[2] + acc[3]) + s;
  }
  for (std::int32_t k = 0; k < N; ++k) z[p[k] - 1] = y[k];
}

}  // namespace

void minimumDegreeOrder(std::int32_t N, const std::int32_t* ia, const std::int32_t* ja, std::int32_t* p,
                        std::int32_t* ip, std::int32_t* flag) {
  // Elimination graph over supervariables (consecutive variables with the same closed
  // neighbourhood, such as the three coordinates of an atom), exact external degrees, smallest
  // degree first, ties to the lowest supervariable so the order is reproducible.
  std::vector<std::vector<std::int32_t>> adj(static_cast<std::size_t>(N));
  for (std::int32_t r = 0; r < N; ++r)
    for (std::int32_t e = ia[r] - 1; e < ia[r + 1] - 1; ++e) {
      const std::int32_t c = ja[e] - 1;
      if (c == r || c < 0 || c >= N) continue;
      adj[r].push_back(c);
      adj[c].push_back(r);
    }
  for (auto& v : adj) {
    std::sort(v.begin(), v.end());
    v.erase(std::unique(v.begin(), v.end()), v.end());
  }
  auto closedEqual = [&](std::int32_t u, std::int32_t v) {  // closed neighbourhoods of u and v
    if (adj[u].size() != adj[v].size()) return false;
    if (!std::binary_search(adj[u].begin(), adj[u].end(), v)) return false;
    std::size_t i = 0, j = 0;
    while (i < adj[u].size() || j < adj[v].size()) {
      std::int32_t x = i < adj[u].size() ? adj[u][i] : N, y = j < adj[v].size() ? adj[v][j] : N;
      if (x == v) { ++i; continue; }
      if (y == u) { ++j; continue; }
      if (x != y) return false;
      ++i, ++j;
    }
    return true;
  };
  std::vector<std::int32_t> super(static_cast<std::size_t>(N)), first;
  for (std::int32_t v = 0; v < N; ++v) {
    if (v > 0 && closedEqual(v - 1, v)) {
      super[v] = super[v - 1];
    } else {
      super[v] = static_cast<std::int32_t>(first.size());
      first.push_back(v);
    }
  }
  const std::int32_t S = static_cast<std::int32_t>(first.size());
  first.push_back(N);
  std::vector<std::int32_t> weight(static_cast<std::size_t>(S));
  for (std::int32_t s = 0; s < S; ++s) weight[s] = first[s + 1] - first[s];
  std::vector<std::vector<std::int32_t>> g(static_cast<std::size_t>(S));
  for (std::int32_t s = 0; s < S; ++s) {
    for (std::int32_t c : adj[first[s]])
      if (super[c] != s) g[s].push_back(super[c]);
    std::sort(g[s].begin(), g[s].end());
    g[s].erase(std::unique(g[s].begin(), g[s].end()), g[s].end());
  }
  adj.clear();
  auto degreeOf = [&](std::int32_t s) {
    std::int64_t d = 0;
    for (std::int32_t t : g[s]) d += weight[t];
    return static_cast<std::int32_t>(std::min<std::int64_t>(d, 1 << 30));
  };
  // Smallest (degree, supervariable) first: a heap whose entries go stale when a degree changes
  // (a fresh entry is pushed then), so each pick is the one an ordered set would give.
  std::vector<std::pair<std::int32_t, std::int32_t>> heap;
  const auto later = std::greater<std::pair<std::int32_t, std::int32_t>>();
  std::vector<std::int32_t> degree(static_cast<std::size_t>(S));
  for (std::int32_t s = 0; s < S; ++s) {
    degree[s] = degreeOf(s);
    heap.push_back({degree[s], s});
  }
  std::make_heap(heap.begin(), heap.end(), later);
  std::vector<char> done(static_cast<std::size_t>(S), 0);
  std::vector<std::int32_t> merged;
  std::int32_t k = 0;
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end(), later);
    const auto [dv, v] = heap.back();
    heap.pop_back();
    if (done[v] || dv != degree[v]) continue;
    done[v] = 1;
    for (std::int32_t x = first[v]; x < first[v + 1]; ++x) {
      p[k] = x + 1;
      ip[x] = k + 1;
      ++k;
    }
    const std::vector<std::int32_t> nb = std::move(g[v]);
    g[v].clear();
    for (std::int32_t u : nb) {
      // The neighbours of v become a clique; v leaves the graph. One pass merges the two sorted
      // lists, drops u, v and the eliminated, and sums the new degree.
      merged.clear();
      std::int64_t d = 0;
      auto a = g[u].cbegin(), ae = g[u].cend();
      auto b = nb.cbegin(), be = nb.cend();
      while (a != ae || b != be) {
        std::int32_t x;
        if (b == be || (a != ae && *a < *b)) {
          x = *a++;
        } else if (a == ae || *b < *a) {
          x = *b++;
        } else {
          x = *a++;
          ++b;
        }
        if (x == u || x == v || done[x]) continue;
        merged.push_back(x);
        d += weight[x];
      }
      g[u].swap(merged);
      const std::int32_t dnew = static_cast<std::int32_t>(std::min<std::int64_t>(d, 1 << 30));
      if (dnew != degree[u]) {
        degree[u] = dnew;
        heap.push_back({dnew, u});
        std::push_heap(heap.begin(), heap.end(), later);
      }
    }
  }
  *flag = 0;
}

void symmetricReorder(std::int32_t N, const std::int32_t* ip, std::int32_t* ia, std::int32_t* ja, double* a,
                      bool dflag) {
  const std::int32_t nnz = ia[N] - 1;
  std::vector<std::int32_t> count(static_cast<std::size_t>(N), 0), target(static_cast<std::size_t>(nnz));
  for (std::int32_t r = 0; r < N; ++r)
    for (std::int32_t e = ia[r] - 1; e < ia[r + 1] - 1; ++e) {
      const std::int32_t c = ja[e] - 1;
      const std::int32_t row = ip[r] <= ip[c] ? r : c;
      target[e] = row;
      ++count[row];
    }
  std::vector<std::int32_t> start(static_cast<std::size_t>(N) + 1, 0);
  for (std::int32_t r = 0; r < N; ++r) start[r + 1] = start[r] + count[r];
  std::vector<std::int32_t> fill(start.begin(), start.end() - 1);
  std::vector<std::int32_t> nja(static_cast<std::size_t>(nnz));
  std::vector<double> na(static_cast<std::size_t>(nnz));
  // Diagonals first when asked, then the others in their stored order.
  for (int pass = dflag ? 0 : 1; pass < 2; ++pass)
    for (std::int32_t r = 0; r < N; ++r)
      for (std::int32_t e = ia[r] - 1; e < ia[r + 1] - 1; ++e) {
        const std::int32_t c = ja[e] - 1;
        const bool diag = c == r;
        if (dflag && (pass == 0) != diag) continue;
        const std::int32_t row = target[e];
        const std::int32_t other = row == r ? c : r;
        nja[fill[row]] = other + 1;
        na[fill[row]] = a[e];
        ++fill[row];
      }
  for (std::int32_t r = 0; r <= N; ++r) ia[r] = start[r] + 1;
  std::copy(nja.begin(), nja.end(), ja);
  std::copy(na.begin(), na.end(), a);
}

void orderSparseMatrix(std::int32_t N, std::int32_t* ia, std::int32_t* ja, double* a, std::int32_t* p,
                       std::int32_t* ip, std::int32_t nsp, std::int32_t*, std::int32_t path,
                       std::int32_t* flag) {
  *flag = 0;
  if (path < 1 || path > 5) {
    *flag = 11 * N + 1;
    return;
  }
  if (path == 1 || path == 2 || path == 4) {
    if ((nsp - N) / 2 < N) {
      *flag = 10 * N + 1;
      return;
    }
    minimumDegreeOrder(N, ia, ja, p, ip, flag);
    if (*flag != 0) return;
  }
  if (path >= 2) {
    if (nsp < N + ia[N] - 1) {
      *flag = 10 * N + 1;
      return;
    }
    symmetricReorder(N, ip, ia, ja, a, path == 4 || path == 5);
  }
}

void detail::numericFactor(std::int32_t N, const std::int32_t* p, const std::int32_t* ip,
                           const std::int32_t* ia, const std::int32_t* ja, const double* a, std::int32_t nsp,
                           std::int32_t* isp, double* rsp, std::int32_t* flag, std::int32_t rowGroup) {
  *flag = 0;
  if (!haveSymbolic(N, isp)) {
    *flag = 11 * N + 1;
    return;
  }
  if (denseForm(isp))
    denseFactor(N, p, ip, ia, ja, a, nsp, isp, rsp, flag);
  else
    snfmod(N, p, ip, ia, ja, a, nsp, isp, rsp, flag, rowGroup);
}

namespace {

// The symbolic step of paths 4 and 5 in the given form; the area check of path 4.
void symbolicStep(const SparseMatrix& m, const SparseArea& area, detail::FactorForm form, bool checkRoom,
                  std::int32_t* flag) {
  const std::int32_t N = m.N;
  std::int32_t* isp = area.isp;
  isp[0] = 0;
  ssf(N, m.p, m.ip, m.ia, m.ja, area.nsp, isp, flag);
  if (*flag != 0) return;
  // From half the triangle on, whole rows cost at most about twice the room of the sparse
  // values and indices and spare the indexed updates.
  const std::int64_t nzu = isp[2], triangle = static_cast<std::int64_t>(N) * (N - 1) / 2;
  const bool dense = form == detail::FactorForm::Dense ||
                     (form == detail::FactorForm::Chosen && nzu > 0 && 2 * nzu >= triangle);
  const std::int64_t end = dense ? denseLayoutFor(N, nzu).end : layoutFor(N, nzu).end;
  if (area.esp)
    *area.esp = static_cast<std::int32_t>(std::max<std::int64_t>(area.nsp - end, -(std::int64_t{1} << 30)));
  if (end > area.nsp && (checkRoom || dense)) {
    // The dense form's row starts live in the room it lacks: no structure is left to factorise.
    if (dense) isp[0] = 0;
    *flag = checkRoom ? 12 * N + 1 + static_cast<std::int32_t>((end - area.nsp) / N) : 7 * N + 1;
    return;
  }
  if (dense) {
    denseRows(N, isp);
    isp[0] = kMagicDense;
  } else if (end <= area.nsp) {
    sparseRuns(N, isp);
  }
}

}  // namespace

void detail::symbolicFactor(const SparseMatrix& m, const SparseArea& area, FactorForm form,
                            std::int32_t* flag) {
  *flag = 0;
  if (area.nsp < kHeader + m.N + 1) {
    *flag = 10 * m.N + 1;
    return;
  }
  symbolicStep(m, area, form, true, flag);
}

bool detail::denseFactorChosen(std::int32_t N, const std::int32_t* isp) {
  return haveSymbolic(N, isp) && denseForm(isp);
}

void detail::denseFactorValues(std::int32_t N, const std::int32_t* isp, const double* rsp, double* U,
                               double* d) {
  const DenseLayout L = denseLayoutFor(N, isp[2]);
  const std::int32_t* rowAt = isp + L.rowAt;
  for (std::int32_t k = 0; k < N; ++k) {
    const double* row = rsp + L.u + rowAt[k];
    double* out = U + static_cast<std::size_t>(k) * N;
    std::fill(out, out + k, 0.0);
    out[k] = 1;
    std::copy(row + k + 1, row + N, out + k + 1);
    d[k] = 1.0 / rsp[L.dinv + k];
  }
}

bool detail::haveSymbolicFactor(std::int32_t N, const std::int32_t* isp) { return haveSymbolic(N, isp); }

void sparseFactorSolve(const SparseMatrix& m, const double* b, double* z, const SparseArea& area,
                       std::int32_t path, std::int32_t* flag) {
  const std::int32_t N = m.N;
  const std::int32_t *p = m.p, *ip = m.ip, *ia = m.ia, *ja = m.ja;
  const double* a = m.a;
  const std::int32_t nsp = area.nsp;
  std::int32_t* isp = area.isp;
  double* rsp = area.rsp;
  *flag = 0;
  if (path < 1 || path > 6) {
    *flag = 11 * N + 1;
    return;
  }
  if (nsp < kHeader + N + 1) {
    *flag = 10 * N + 1;
    return;
  }
  const bool symbolic = path == 1 || path == 4 || path == 5;
  const bool numeric = path == 1 || path == 2 || path == 5 || path == 6;
  const bool solve = path == 1 || path == 2 || path == 3;
  if (symbolic) {
    symbolicStep(m, area, detail::FactorForm::Chosen, path == 4, flag);
    if (*flag != 0) return;
  } else if (!haveSymbolic(N, isp)) {
    *flag = 11 * N + 1;
    return;
  }
  if (numeric) {
    if (denseForm(isp))
      denseFactor(N, p, ip, ia, ja, a, nsp, isp, rsp, flag);
    else
      snfmod(N, p, ip, ia, ja, a, nsp, isp, rsp, flag, kRowGroup);
    if (*flag > 0) return;
  }
  if (solve) {
    const std::int32_t keep = *flag;
    if (numericEnd(N, isp) > nsp) {
      *flag = 7 * N + 1;
      return;
    }
    if (denseForm(isp))
      denseSolve(N, p, b, z, isp, rsp);
    else
      sns(N, p, b, z, isp, rsp);
    *flag = keep;
  }
}

}  // namespace qv::minimiser
