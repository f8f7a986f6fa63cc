#include "rys_grad.h"

#include <cmath>
#include <mutex>

#include "qv/basis/boys_one.h"
#include "rys_table_data.h"

using qv::basis::splcof;

namespace qv::gradient {

namespace {

constexpr double kSwitch[4] = {0.0, 33.0, 40.0, 47.0};
constexpr int kTabulated[4] = {0, 666, 806, 946};
constexpr int kBlock = 512;
constexpr double kQuarterPi = 0.785398163397448;

// Gauss-Hermite limits: squared nodes and the weights after the first, which is S minus these.
constexpr double kAsymRoot[4][3] = {{},
                                    {0.5},
                                    {0.275255128608411, 2.72474487139158},
                                    {0.190163509193487, 1.78449274854325, 5.52534374226326}};
constexpr double kAsymWeight[4][3] = {{}, {}, {0.0, 0.0917517095361369}, {0.0, 0.177231492083829, 0.00511156880411248}};

const double* tabulated(int n, int function) {
  switch (n) {
    case 1: return rys::kRysGrid1[function];
    case 2: return rys::kRysGrid2[function];
    default: return rys::kRysGrid3[function];
  }
}

RysGradTables gTables;
std::once_flag gOnce;

void build() {
  for (int n = 1; n <= 3; ++n) {
    RysGradSet& s = gTables.set[n];
    s.knots = kTabulated[n] - 4;
    const std::size_t size = static_cast<std::size_t>(2 * n) * static_cast<std::size_t>(s.knots);
    s.Y.assign(size, 0.0);
    s.D.assign(size, 0.0);
    s.M.assign(size, 0.0);
    // Knot i is tabulated value i + 2: knot 0 is T = 0, the two values below it feed its differences.
    for (int r = 0; r < n; ++r)
      for (int f : {r, n + r}) {
        const std::size_t off = static_cast<std::size_t>(f) * static_cast<std::size_t>(s.knots);
        splcof(kTabulated[n], &s.Y[off], &s.D[off], &s.M[off], tabulated(n, f));
      }
  }
}

void spline(const RysGradSet& s, int n, double T, double* root, double* weight) {
  const double x = 20.0 * T;
  const int i = static_cast<int>(x);
  const double f = x - i;
  const double c0 = (f - 2.0) * (f - 1.0) * f, c1 = (f - 1.0) * f * (f + 1.0);
  for (int fn = 0; fn < 2 * n; ++fn) {
    const std::size_t k = static_cast<std::size_t>(fn) * static_cast<std::size_t>(s.knots) + static_cast<std::size_t>(i);
    const double v = s.D[k] * f + s.Y[k] - s.M[k] * c0 + s.M[k + 1] * c1;
    if (fn < n)
      root[fn] = v;
    else
      weight[fn - n] = v;
  }
}

void asymptotic(int n, double T, double* root, double* weight) {
  const double u = 1.0 / T;
  const double S = std::sqrt(u * kQuarterPi);
  double rest = 0.0;
  for (int r = 1; r < n; ++r) {
    weight[r] = kAsymWeight[n][r] * S;
    rest += weight[r];
  }
  // The first weight closes the sum, so the weights add up to S exactly.
  weight[0] = S - rest;
  for (int r = 0; r < n; ++r) root[r] = kAsymRoot[n][r] * u;
}

// F_m(T) by its power series exp(-T) sum_k T^k / ((2m+1)(2m+3)...(2m+2k+1)), in extended precision
// until a term no longer changes the sum. The terms are positive for T >= 0 and alternate only for
// the two points below 0, so the value rounds to F_m correctly or within one unit in the last place.
double boysSeries(int m, double T) {
  long double term = 1.0L / (2.0L * m + 1.0L), sum = term;
  for (int k = 1; k < 400; ++k) {
    term *= static_cast<long double>(T) / (m + k + 0.5L);
    const long double next = sum + term;
    if (next == sum) break;
    sum = next;
  }
  return static_cast<double>(std::exp(-static_cast<long double>(T)) * sum);
}

}  // namespace

double rysSwitch(int n) { return kSwitch[n]; }

void dgsplini() { std::call_once(gOnce, build); }

const RysGradTables& rysGrdTab() {
  dgsplini();
  return gTables;
}

void rysgrd(std::int32_t natom, const double* nucArg, double* rysRoot, double* rysWeight, int n) {
  const RysGradSet& s = rysGrdTab().set[n];
  const double limit = kSwitch[n];
  std::int32_t small[kBlock], large[kBlock];
  for (std::int32_t first = 0; first < natom; first += kBlock) {
    const std::int32_t len = natom - first < kBlock ? natom - first : kBlock;
    int ns = 0, nl = 0;
    for (std::int32_t k = first; k < first + len; ++k) {
      if (nucArg[k] < limit)
        small[ns++] = k;
      else
        large[nl++] = k;
    }
    for (int j = 0; j < ns; ++j) {
      const std::int64_t k = small[j];
      spline(s, n, nucArg[k], rysRoot + 5 * k, rysWeight + 5 * k);
    }
    for (int j = 0; j < nl; ++j) {
      const std::int64_t k = large[j];
      asymptotic(n, nucArg[k], rysRoot + 5 * k, rysWeight + 5 * k);
    }
  }
}

void boysgrd(BoysGrdTab& tab) {
  constexpr int kWork = kBoysGrdPoints + 4;  // T = -0.10 .. 15.30
  for (int m = 0; m <= 5; ++m) {
    double F[kWork];
    double T = -0.15;
    for (double& value : F) {
      T += 0.05;  // repeated addition: the grid points carry its rounding
      value = boysSeries(m, T);
    }
    double* b = tab.v + m * kBoysGrdBlock;
    for (int k = 0; k < kBoysGrdPoints; ++k) {
      const int j = k + 2;
      const double d2 = F[j + 1] - 2.0 * F[j] + F[j - 1];
      const double d4 = F[j + 2] - 4.0 * F[j + 1] + 6.0 * F[j] - 4.0 * F[j - 1] + F[j - 2];
      b[k] = F[j];
      b[kBoysGrdPoints + k] = F[j + 1] - F[j];
      b[2 * kBoysGrdPoints + k] = (d2 - 0.184 * d4) / 6.0;
    }
  }
}

}  // namespace qv::gradient
