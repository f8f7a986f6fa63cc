// Rys quadrature nodes and weights for the two-electron integral kernels.
//
// For n points (1 to 5) and an argument X >= 0 the nodes u_i = t_i^2 in (0, 1), ascending, and the
// weights w_i integrate int_0^1 p(t^2) exp(-X t^2) dt exactly for every polynomial p of degree below
// 2n; the weights add up to the Boys function F_0(X). Below a range limit per n the values are
// interpolated in spline tables on a grid of step 1/20; from the limit on, closed asymptotic forms.
// The tables are built when the program starts; spltab1 and spltab2 rebuild them (same values).
// Not reentrant while spltab1 or spltab2 runs; rysRootsWeights and rysrtd only read.
#pragma once

#include <cstdint>

namespace qv::rys {

// Range limit X_max(n) of the tables: 33, 40, 47, 53, 60 for n = 1 .. 5.
int rysRangeLimit(int n);

// out(1..n) = the n nodes t^2, out(n+1..2n) = their weights, for argument X and n points.
void rysRootsWeights(double X, double* out, int n);

// The same for m arguments X(1..m); the results of argument i start at out[2n(i-1)].
// Works in blocks of 1296 arguments; each gets exactly what rysRootsWeights gives it.
void rysrtd(std::int32_t m, const double* X, double* out, int n);

// Build the spline tables read by rysrtd (spltab1) and rysRootsWeights (spltab2). Both share one table set.
void spltab1();
void spltab2();

}  // namespace qv::rys
