// The Boys function F_m(T), m = 0..4, of the one-electron integrals, exact to rounding: a Taylor
// series about the points of a grid of step 1/40 below T = 20 and upward recursion from T = 20
// on; and the spline-coefficient routine every spline table of the back end is built with.
#pragma once

#include <cstdint>

namespace qv::basis {

// From n values F(1..n) on a uniform grid: VAL, DIF and CUR (n - 4 entries each), entry i belonging
// to grid point i + 2. Writes nothing when n < 5.
void splcof(std::int32_t n, double* VAL, double* DIF, double* CUR, const double* F);

// (Re)builds the one-electron tables (process-wide; not reentrant).
void boysone();

// FM(5(k-1)+1 .. 5k) = F_0..F_4 of T(k), k = 1..n, all T >= 0; list: 2n integers of scratch.
// boysone must have been run.
void boysvec(const double* T, double* FM, std::int32_t n, std::int32_t* list);

// F_6 at T_j = (j - 2)/40, j = 0..805 (computed once, correct to about 1e-15 relative).
const double* boysf6();

}  // namespace qv::basis
