/*
 * Computes the Boys function F_m(T) for orders 0 to 4, by cubic interpolation in tables below
 * kBoysSwitch and by the large-T asymptotic form from there up. The tables are shared and built
 * once through initBoysTables; evalBoysList and boysAllOrders read them without building them, so
 * that call has to come first. The two lay out their output differently: F[m * n + i] in the
 * first, F[5 * i + m] in the second.
 */
#include "qv/graphics/potential/boys.h"

#include <cmath>
#include <mutex>

namespace qv::graphics::potential {
namespace {

struct BoysTables {
  float seed[kBoysSeedPoints];
  float value[5][kBoysNodes];
  float diff[5][kBoysNodes];
  float second[5][kBoysNodes];
  float c1[5][kBoysIntervals];
  float c2[5][kBoysIntervals];
  float c3[5][kBoysIntervals];
};

BoysTables g_tables;
std::once_flag g_once;

// F_m(T) in double: the series e^-T sum (2T)^k / ((2M+1)(2M+3)...(2M+2k+1)) at a high order M,
// which converges for every T of the table (negative ones included), then downward recursion,
// which is stable, to the order asked for.
double boysDouble(int m, double t) {
  constexpr int kTop = 32;
  double term = 1.0 / (2 * kTop + 1);
  double sum = term;
  for (int k = 1; k < 400; ++k) {
    term *= 2.0 * t / (2 * kTop + 2 * k + 1);
    sum += term;
    if (std::fabs(term) < 1e-18 * std::fabs(sum)) break;
  }
  const double e = std::exp(-t);
  double f = e * sum;
  for (int n = kTop - 1; n >= m; --n) f = (2.0 * t * f + e) / (2 * n + 1);
  return f;
}

void build() {
  BoysTables& b = g_tables;
  float work[kBoysSeedPoints];
  for (int k = 0; k < kBoysSeedPoints; ++k) {
    // Point k stands at T = (k - 2) / 40. The two points before zero, at -0.05 and -0.025, exist
    // because the fourth difference at node 0 reaches two points back.
    b.seed[k] = static_cast<float>(boysDouble(6, (k - 2) / 40.0));
    work[k] = b.seed[k];
  }
  const float reciprocal[6] = {1.0f, 1.0f / 3.0f, 1.0f / 5.0f, 1.0f / 7.0f, 1.0f / 9.0f, 1.0f / 11.0f};
  for (int m = 5; m >= 0; --m) {
    for (int k = 0; k < kBoysSeedPoints; ++k) {
      const float t = static_cast<float>(k - 2) / 40.0f;
      // One downward step, F_m = (2T F_(m+1) + e^-T) / (2m + 1), done in place: work must still
      // hold order m + 1, so m has to fall, starting from the order 6 seed.
      work[k] = (2.0f * t * work[k] + std::exp(-t)) * reciprocal[m];
    }
    if (m <= 4) boysTableDifferences(kBoysSeedPoints, b.value[m], b.diff[m], b.second[m], work);
  }
  for (int m = 0; m <= 4; ++m)
    for (int i = 0; i < kBoysIntervals; ++i) {
      // Everett's interpolation expanded in powers of p, so that evalBoysList can use Horner's
      // form; boysAllOrders evaluates the same cubic from the unexpanded differences.
      b.c1[m][i] = b.diff[m][i] - 2.0f * b.second[m][i] - b.second[m][i + 1];
      b.c2[m][i] = 3.0f * b.second[m][i];
      b.c3[m][i] = b.second[m][i + 1] - b.second[m][i];
    }
}

}  // namespace

void initBoysTables() { std::call_once(g_once, build); }

float boysSeedValue(int k) {
  initBoysTables();
  return g_tables.seed[k];
}

void boysTableDifferences(int n, float* values, float* differences, float* modifiedSecond, const float* y) {
  for (int b = 0; b + 4 < n; ++b) {
    values[b] = y[b + 2];
    differences[b] = y[b + 3] - y[b + 2];
    const float d2 = y[b + 3] - 2.0f * y[b + 2] + y[b + 1];
    // A fraction of the fourth difference is folded into the second, so interpolation needs only
    // two numbers per node besides the value. n inputs give n - 4 nodes, and node b belongs to y[b
    // + 2].
    const float d4 = y[b + 4] - 4.0f * y[b + 3] + 6.0f * y[b + 2] - 4.0f * y[b + 1] + y[b];
    modifiedSecond[b] = (d2 - 0.18393f * d4) / 6.0f;
  }
}

int boysMaxOrder(int pairClass) {
  switch (pairClass) {
    case 2: return 1;
    case 3:
    case 4: return 2;
    case 5: return 3;
    case 6: return 4;
    default: return 0;
  }
}

// work must hold 2n indices, and F needs n values for each order up to the class's highest.
void evalBoysList(const float* T, float* F, int pairClass, int n, std::int32_t* work) {
  if (n <= 0) return;
  const BoysTables& b = g_tables;
  const int top = boysMaxOrder(pairClass);
  // Two index lists keep the branch out of the evaluation loops.
  std::int32_t* low = work;
  std::int32_t* high = work + n;
  int nlow = 0, nhigh = 0;
  for (int i = 0; i < n; ++i) {
    if (T[i] < kBoysSwitch)
      low[nlow++] = i;
    else
      high[nhigh++] = i;
  }
  for (int j = 0; j < nlow; ++j) {
    const int i = low[j];
    const float x = 40.0f * T[i];
    const int node = static_cast<int>(x);
    const float p = x - static_cast<float>(node);
    for (int m = 0; m <= top; ++m)
      F[m * n + i] = b.value[m][node] + p * (b.c1[m][node] + p * (b.c2[m][node] + p * b.c3[m][node]));
  }
  const float factor[4] = {0.63661975f, 1.9098593f, 3.1830988f, 4.4563384f};
  for (int j = 0; j < nhigh; ++j) {
    const int i = high[j];
    const float u = 0.7853982f / T[i];
    float f = std::sqrt(u);
    F[i] = f;
    for (int m = 1; m <= top; ++m) {
      // With u = (pi/4) / T this multiplies by (2m - 1) / (2T); the first factor is 0.5 /
      // 0.7853982 = 0.6366.
      f *= factor[m - 1] * u;
      F[m * n + i] = f;
    }
  }
}

bool boysAllOrders(const float* T, float* F, int n) {
  if (n > kBoysMaxArguments) return false;
  const BoysTables& b = g_tables;
  for (int i = 0; i < n; ++i) {
    const float t = T[i];
    if (t < kBoysSwitch) {
      const double x = 40.0 * static_cast<double>(t);
      const int node = static_cast<int>(x);
      const float p = static_cast<float>(x - node);
      const float wLow = (p - 2.0f) * (p - 1.0f) * p;
      const float wHigh = (p - 1.0f) * p * (p + 1.0f);
      for (int m = 0; m <= 4; ++m)
        F[5 * i + m] = b.value[m][node] + p * b.diff[m][node] - b.second[m][node] * wLow +
                       b.second[m][node + 1] * wHigh;
    } else {
      const float r = 1.0f / t;
      float f = std::sqrt(0.7853982f * r);
      F[5 * i] = f;
      const float step[4] = {0.5f, 1.5f, 2.5f, 3.5f};
      for (int m = 1; m <= 4; ++m) {
        f *= step[m - 1] * r;
        F[5 * i + m] = f;
      }
    }
  }
  return true;
}

}  // namespace qv::graphics::potential
