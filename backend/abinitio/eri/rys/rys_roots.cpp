// Rys nodes and weights: spline tables over the tabulated values, and the asymptotic forms.
#include "qv/rys/rys_roots.h"

#include <cmath>
#include <vector>

#include "qv/eri/boys_function.h"
#include "rys_table_data.h"

using qv::basis::splcof;

namespace qv::rys {
namespace {

constexpr int kMaxPoints = 5;
constexpr int kRangeLimit[kMaxPoints + 1] = {0, 33, 40, 47, 53, 60};
constexpr double kQuarterPi = 0.785398163397448;
constexpr int kBlock = 1296;  // arguments per block of rysrtd

// Interpolation coefficients of one point count: row k (X = k/20) holds the 2n values side by side.
struct SplineSet {
  int rows = 0;
  int width = 0;  // 2n
  std::vector<double> c0, c1, c2;
};

// Process-wide, built by spltab1 and spltab2.
SplineSet gSets[kMaxPoints + 1];

const double* gridColumn(int n, int col) {
  switch (n) {
    case 1: return rys::kRysGrid1[col];
    case 2: return rys::kRysGrid2[col];
    case 3: return rys::kRysGrid3[col];
    case 4: return rys::kRysGrid4[col];
    default: return rys::kRysGrid5[col];
  }
}

const double* asymRoots(int n) {
  const double* t[] = {nullptr, rys::kRysAsymRoot1, rys::kRysAsymRoot2, rys::kRysAsymRoot3,
                       rys::kRysAsymRoot4, rys::kRysAsymRoot5};
  return t[n];
}

const double* asymWeights(int n) {
  const double* t[] = {nullptr, rys::kRysAsymWeight1, rys::kRysAsymWeight2, rys::kRysAsymWeight3,
                       rys::kRysAsymWeight4, rys::kRysAsymWeight5};
  return t[n];
}

void buildTables() {
  for (int n = 1; n <= kMaxPoints; ++n) {
    SplineSet& s = gSets[n];
    const int npts = 20 * kRangeLimit[n] + 6;
    s.rows = npts - 4;
    s.width = 2 * n;
    s.c0.assign(static_cast<std::size_t>(s.rows * s.width), 0.0);
    s.c1.assign(s.c0.size(), 0.0);
    s.c2.assign(s.c0.size(), 0.0);
    std::vector<double> v(static_cast<std::size_t>(s.rows)), d(v.size()), c(v.size());
    for (int col = 0; col < 2 * n; ++col) {
      splcof(npts, v.data(), d.data(), c.data(), gridColumn(n, col));
      for (int k = 0; k < s.rows; ++k) {
        s.c0[k * s.width + col] = v[k];
        s.c1[k * s.width + col] = d[k];
        s.c2[k * s.width + col] = c[k];
      }
    }
  }
}

// The tables are there before main runs, so no caller can read them empty.
const bool gBuilt = (buildTables(), true);

inline void asymptotic(double X, double* out, int n) {
  const double rinv = 1.0 / X;
  const double f0 = std::sqrt(kQuarterPi * rinv);
  const double* a = asymRoots(n);
  const double* b = asymWeights(n);
  for (int i = 0; i < n; ++i) {
    out[i] = a[i] * rinv;
    out[n + i] = b[i] * f0;
  }
}

// Spline sums with the point count fixed, so that the loop over the 2n values unrolls.
template <int N>
inline void interpolateOf(double X, double* out) {
  constexpr int kWidth = 2 * N;
  const SplineSet& s = gSets[N];
  const double* c0 = s.c0.data();
  const double* c1 = s.c1.data();
  const double* c2 = s.c2.data();
  const double x20 = 20.0 * X;
  const int k = static_cast<int>(x20);
  const double t = x20 - k;
  const double p0 = t * (t - 1.0) * (t - 2.0);
  const double p1 = (t - 1.0) * t * (t + 1.0);
  const std::size_t r = static_cast<std::size_t>(k) * kWidth;
  const std::size_t r1 = r + kWidth;
  for (int i = 0; i < kWidth; ++i) out[i] = c0[r + i] + t * c1[r + i] - c2[r + i] * p0 + c2[r1 + i] * p1;
}

// rysRootsWeights with the point count fixed.
template <int N>
void rysrtOf(double X, double* out) {
  if (X >= kRangeLimit[N])
    asymptotic(X, out, N);
  else
    interpolateOf<N>(X, out);
}

// rysrtd with the point count fixed, so that the interpolation loops unroll.
template <int N>
void rysrtdOf(std::int32_t m, const double* X, double* out) {
  constexpr int n = N;
  std::int32_t large[kBlock], small[kBlock];
  const double limit = kRangeLimit[n];
  for (std::int32_t first = 0; first < m; first += kBlock) {
    const std::int32_t len = (m - first < kBlock) ? m - first : kBlock;
    int nl = 0, ns = 0;
    for (std::int32_t i = first; i < first + len; ++i) {
      if (X[i] >= limit)
        large[nl++] = i;
      else
        small[ns++] = i;
    }
    for (int j = 0; j < nl; ++j) asymptotic(X[large[j]], out + 2 * n * std::int64_t{large[j]}, n);
    for (int j = 0; j < ns; ++j) interpolateOf<N>(X[small[j]], out + 2 * n * std::int64_t{small[j]});
  }
}

}  // namespace

int rysRangeLimit(int n) { return kRangeLimit[n]; }

void rysRootsWeights(double X, double* out, int n) {
  switch (n) {
    case 1: rysrtOf<1>(X, out); break;
    case 2: rysrtOf<2>(X, out); break;
    case 3: rysrtOf<3>(X, out); break;
    case 4: rysrtOf<4>(X, out); break;
    default: rysrtOf<5>(X, out); break;
  }
}

void rysrtd(std::int32_t m, const double* X, double* out, int n) {
  switch (n) {
    case 1: rysrtdOf<1>(m, X, out); break;
    case 2: rysrtdOf<2>(m, X, out); break;
    case 3: rysrtdOf<3>(m, X, out); break;
    case 4: rysrtdOf<4>(m, X, out); break;
    default: rysrtdOf<5>(m, X, out); break;
  }
}

void spltab1() { buildTables(); }
void spltab2() { buildTables(); }

}  // namespace qv::rys
