// The (ab|ab) kernels from which the Schwarz bound Q(a,b) = sqrt(max |(ab|ab)|) of each shell pair
// is taken: one kernel per pair class (1 SS, 4 SL, 6 LL, 15 SD, 18 LD, 21 DD). The first shell a
// is the one of lower type (for two D shells the lower-numbered one). The pair-factor table is
// primPairFactor with leading dimension pairld, as for the quartet kernels. Not reentrant.
#pragma once

#include <cstdint>

#include "qv/chem/basis_set.h"
#include "qv/eri/eri_convention.h"

namespace qv::rys {

// The two shells of a pair kernel in the kernel's order. geo is read by classes 1, 4 and 6 only:
// pairGeometry of (A, B, A, B) when the caller has it, else null and the kernel builds it.
struct ShellPair {
  eri::QuartetShell sh[2];
  const eri::QuartetGeometry* geo = nullptr;
};

// Classes 1, 4, 6: shells a then b, in the pair's local frame (A at the origin, B on the z axis).
// The whole block, in molecular axes: (a_i b_j | a_k b_l) at ((i nb + j) na + k) nb + l.
void pairSS(double* block, const ShellPair& pair, const double* primPairFactor,
            std::int32_t pairld);
void pairSL(double* block, const ShellPair& pair, const double* primPairFactor,
            std::int32_t pairld);
void pairLL(double* block, const ShellPair& pair, const double* primPairFactor,
            std::int32_t pairld);

// Classes 15, 18, 21: shell b (the D shell) first, then a. Only the diagonal elements
// (a_i b_k | a_i b_k) are formed, at k_ab (N + 1) with k_ab = i + na k and N = 6 na; every other
// element is 0, except that pairDD with sameShell set also stores each (a_i b_k|a_i b_k), i < k,
// at (a_k b_i|a_k b_i), (a_i b_k|a_k b_i) and (a_k b_i|a_i b_k). The D components carry no
// normalisation factor; the caller applies it.
void pairSD(double* block, const ShellPair& pair, const double* primPairFactor,
            std::int32_t pairld);
void pairLD(double* block, const ShellPair& pair, const double* primPairFactor,
            std::int32_t pairld);
void pairDD(double* block, const ShellPair& pair, const double* primPairFactor,
            std::int32_t pairld, std::int32_t sameShell);

}  // namespace qv::rys
