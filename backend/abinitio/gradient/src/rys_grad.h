// Rys roots and weights of the one-electron attraction derivatives (1 to 3 points), and the Boys
// function table of the gradient code. The roots come from cubic splines over the same tabulated
// values the two-electron code uses, knot i at T = i/20, with the Gauss-Hermite limits from the
// switch point on.
#pragma once

#include <cstdint>
#include <vector>

namespace qv::gradient {

// Per point count n (1..3): for each of its 2n functions (roots t_1^2 < ... < t_n^2, then their
// weights) the knot values Y, forward differences D and curvature terms M.
struct RysGradSet {
  int knots = 0;
  std::vector<double> Y, D, M;  // [function][knot], knots per function
};

struct RysGradTables {
  RysGradSet set[4];  // set[n], n = 1..3; set[0] unused
};

// Switch point of n points: 33, 40, 47.
double rysSwitch(int n);

// Builds the tables once per process; later calls return at once (the values never change).
void dgsplini();

// The tables, built on first use.
const RysGradTables& rysGrdTab();

// For nucleus k (0-based) the n roots and weights of argument nucArg[k] >= 0 go to slots
// 5k .. 5k + n - 1 of rysRoot and rysWeight; the other slots are left alone.
void rysgrd(std::int32_t natom, const double* nucArg, double* rysRoot, double* rysWeight, int n);

// F_m(T), m = 0..5, on T_k = 0.05 (k - 1), k = 1..305: block m holds 915 doubles, values (0..304),
// forward differences (305..609) and (delta2 - 0.184 delta4)/6 (610..914).
inline constexpr int kBoysGrdPoints = 305;
inline constexpr int kBoysGrdBlock = 3 * kBoysGrdPoints;
struct BoysGrdTab {
  double v[6 * kBoysGrdBlock];
};

void boysgrd(BoysGrdTab& tab);

}  // namespace qv::gradient
