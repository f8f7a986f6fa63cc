// Boys function F_m(T), m = 0..4, from tables built once: cubic interpolation on a 1/40 grid below
// T = 20, the asymptotic form at and above. Single precision throughout.
#pragma once

#include <cstdint>

namespace qv::graphics::potential {

inline constexpr int kBoysSeedPoints = 806;   // F_6 at (k - 2) / 40, k = 0..805
inline constexpr int kBoysNodes = 802;        // nodes b / 40, b = 0..801
inline constexpr int kBoysIntervals = 801;    // cubic pieces b = 0..800
inline constexpr int kBoysMaxArguments = 200; // most arguments of one boysAllOrders call
inline constexpr float kBoysSwitch = 20.0f;

// Builds every table; safe to call from any thread, any number of times (only the first builds).
void initBoysTables();

// The F_6 seed value at point k (0..805), as rounded once from double precision.
float boysSeedValue(int k);

// Central differences of n values on a uniform grid: n - 4 entries centred on y[2..n-3]; nothing
// for n < 5.
void boysTableDifferences(int n, float* values, float* differences, float* modifiedSecond, const float* y);

// Highest order a potential pair class needs: SS 1 -> 0, SL 2 -> 1, SD 3 and LL 4 -> 2, LD 5 -> 3,
// DD 6 -> 4, anything else 0.
int boysMaxOrder(int pairClass);

// F[m * n + i] = F_m(T[i]) for m = 0..boysMaxOrder(pairClass). work: at least 7 n words. T >= 0.
void evalBoysList(const float* T, float* F, int pairClass, int n, std::int32_t* work);

// F[5 i + m] = F_m(T[i]), m = 0..4, in the Everett form of the same interpolant. Returns false
// (writing nothing) when n exceeds kBoysMaxArguments.
bool boysAllOrders(const float* T, float* F, int n);

}  // namespace qv::graphics::potential
