// The in-core store between the SCF and the MP2: the SCF keeps the closed-shell supermatrix, each
// triple of elements of a function quartet mixed as x - (y + z)/4; the MP2 needs the plain
// integrals, so the one store is converted back instead of keeping a second copy.
#pragma once

#include <cstdint>

namespace qv::mp2 {

// Undoes the closed-shell mixing of the packed supermatrix X over the K = n(n+1)/2 function pairs
// in place: for every quartet i >= d >= k1 >= k2 the elements (ij|kl) of the three pairings become
// 1.2 x + 0.4 (y + z), the exact inverse. Element (a, b), a >= b, lies at a + smcol(b) (1-based);
// smcol (K entries) is recomputed here. packIndex: n x n pair positions (1-based); packRowCol is
// accepted for the store's interface and not read.
void mix3tri(std::int32_t n, std::int64_t K, double* X, const std::int32_t* packRowCol,
             const std::int64_t* packIndex, std::int64_t* smcol);

}  // namespace qv::mp2
