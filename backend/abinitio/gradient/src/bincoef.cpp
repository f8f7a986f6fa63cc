/*
 * Expands products of two shifted powers about the centre of a primitive pair and integrates them
 * against the pair's Gaussian. One slot map, built during static initialisation, fixes where each
 * coefficient sits: bincoef writes through it and binOverlap reads through it. A table must
 * therefore be filled for a class that covers (i, j) before it is integrated.
 */
#include "bincoef.h"

#include <cmath>
#include <numbers>

namespace qv::gradient {

namespace {

struct SlotMap {
  int slot[6][3][7];
  SlotMap() {
    for (auto& a : slot)
      for (auto& b : a)
        for (int& c : b) c = -1;
    int s = 0;
    for (int i = 0; i <= 5; ++i)
      for (int j = 0; j <= 2; ++j)
        for (int k = 0; k < i + j; ++k)
          if (i <= 2 || k % 2 == 0) slot[i][j][k] = s++;
  }
};

const SlotMap gSlots;

// Indexed by pair class; row 0 is filler because classes start at 1.
constexpr int kLevels[7][2] = {{0, 0}, {0, 0}, {0, 1}, {0, 2}, {1, 1}, {1, 2}, {2, 2}};

constexpr double kBinom[6][6] = {{1}, {1, 1}, {1, 2, 1}, {1, 3, 3, 1}, {1, 4, 6, 4, 1}, {1, 5, 10, 10, 5, 1}};

}  // namespace

int pairClass(int l1, int l2) {
  static constexpr int table[3][3] = {{1, 2, 3}, {2, 4, 5}, {3, 5, 6}};
  return table[l1][l2];
}

int binSlot(int i, int j, int k) {
  if (i < 0 || i > 5 || j < 0 || j > 2 || k < 0 || k >= i + j) return -1;
  return gSlots.slot[i][j][k];
}

void bincoef(const double pa[3], const double pb[3], double binCoef[3 * kBinSlots], int cls) {
  const int lA = kLevels[cls][0], lB = kLevels[cls][1];
  for (int d = 0; d < 3; ++d) {
    double powA[6] = {1.0}, powB[3] = {1.0};
    for (int e = 1; e <= 5; ++e) powA[e] = powA[e - 1] * pa[d];
    for (int e = 1; e <= 2; ++e) powB[e] = powB[e - 1] * pb[d];
    double* out = binCoef + d * kBinSlots;
    for (int i = 0; i <= lA + 3; ++i)
      for (int j = 0; j <= lB; ++j)
        for (int k = 0; k < i + j; ++k) {
          const int s = gSlots.slot[i][j][k];
          if (s < 0 || (k % 2 == 1 && i > lA + 1)) continue;
          double f = 0.0;
          // r powers of t come from the first factor and k - r from the second, hence the start at
          // k - j: f_0(1, 1) = PA PB, f_1(1, 1) = PA + PB.
          for (int r = (k - j > 0 ? k - j : 0); r <= i && r <= k; ++r)
            f += kBinom[i][r] * kBinom[j][k - r] * powA[i - r] * powB[j - k + r];
          out[s] = f;
        }
  }
}

double binOverlap(const double* table, int i, int j, double p) {
  // Moments int t^k exp(-p t^2) dt = (k - 1)!! / (2p)^(k/2) sqrt(pi/p) for even k.
  const double o2p = 0.5 / p;
  double moment = std::sqrt(std::numbers::pi / p), sum = 0.0;
  for (int k = 0; k <= i + j; k += 2) {
    // The leading 1 has no slot, so k = i + j must not index the table: S(1, 1) = (f_0 + 1/(2p))
    // sqrt(pi/p).
    sum += (k == i + j ? 1.0 : table[gSlots.slot[i][j][k]]) * moment;
    moment *= (k + 1) * o2p;
  }
  return sum;
}

}  // namespace qv::gradient
