// McMurchie-Davidson pieces shared by the potential kernels: Cartesian components of the shell
// blocks, Hermite expansion coefficients per axis, and the Hermite integrals R_tuv written as
// sums of (number) x (-2p)^m F_m x monomials of P - Q.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace qv::graphics::potential::detail {

// Components 0..9: s; p_x p_y p_z; d_xx d_yy d_zz d_xy d_xz d_yz.
inline constexpr std::int8_t kComponentPowers[10][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 0, 0},
                                                       {0, 2, 0}, {0, 0, 2}, {1, 1, 0}, {1, 0, 1}, {0, 1, 1}};
inline constexpr float kSqrt3 = 1.7320508f;
inline constexpr float kComponentNorm[10] = {1, 1, 1, 1, 1, 1, 1, kSqrt3, kSqrt3, kSqrt3};

// First component and component count of a shell type in a Cartesian block.
inline constexpr int kFirstComponent[3] = {0, 0, 4};
inline constexpr int kComponentCount[3] = {1, 4, 6};
inline constexpr int kShellPower[3] = {0, 1, 2};

// Hermite index of (t, u, v), t + u + v <= 4: 35 entries.
inline constexpr int kHermiteCount = 35;
int hermiteIndex(int t, int u, int v);

// Monomial index of (a, b, c), degree <= 4, in order of degree then descending a, then b.
inline constexpr int kMonomialCount = 35;
int monomialIndex(int a, int b, int c);
const std::array<std::int8_t, 3>& monomialPowers(int index);

// The 46 slots of a folded primitive pair: (Boys order, monomial), ordered by order, then by
// decreasing degree.
inline constexpr int kSlotCount = 46;
struct Slot {
  std::int8_t order;
  std::int8_t monomial;
  std::int8_t hermiteDegree;  // t + u + v of the R_tuv that feed it: 2 order - degree
};
const std::array<Slot, kSlotCount>& slots();
int slotIndex(int order, int monomial);

// R_tuv = sum over terms of number x (-2p)^order F_order x X^a Y^b Z^c, X = P_x - Q_x.
struct HermiteTerm {
  std::int8_t order;
  std::int8_t monomial;
  float number;
};
const std::vector<HermiteTerm>& hermiteTerms(int hermite);

// E^{ij}_t on one axis for i, j <= 2, t <= 4: e[i][j][t].
struct AxisExpansion {
  float e[3][3][5];
};
void axisExpansion(int maxI, int maxJ, float halfInvP, float pa, float pb, AxisExpansion& out);

// R^0_tuv at one point for t + u + v <= maxL from F_0..F_maxL, written at hermiteIndex(t, u, v).
void hermiteIntegrals(int maxL, float p, float X, float Y, float Z, const float* F, float* R);

}  // namespace qv::graphics::potential::detail
