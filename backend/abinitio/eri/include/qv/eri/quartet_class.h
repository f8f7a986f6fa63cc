// Quartet classes and the canonical order of a shell quartet, the unordered-quartet key, and the
// local axis system of a quartet (pairGeometry).
#pragma once

#include <cstdint>

#include "qv/chem/basis_set.h"
#include "qv/eri/eri_convention.h"

namespace qv::eri {

// Class 1..21 of the canonical type combination (t1 t2 | t3 t4) at t1*27 + t2*9 + t3*3 + t4;
// every other entry is 0.
extern const std::int32_t eriClassTable[81];

// Canonical order of the quartet (i j | k l) of 1-based shell indices: ordered[0..3], its class
// and the permutation code 1 + (bra swapped) + 2 (ket swapped) + 4 (pairs exchanged).
void qclass(std::int32_t i, std::int32_t j, std::int32_t k, std::int32_t l,
            const chem::ShellRecord* shells, std::int32_t* ordered, std::int32_t& cls,
            std::int32_t& code);

// Key of the unordered quartet (p1 p2 | q1 q2), equal for every exchange within and between the
// pairs, ordering quartets by (U1, U2, V1, V2). M is larger than every index. 64-bit, so it holds
// for any number of shells (M^4 below 2^63).
std::int64_t pairidx(std::int32_t p1, std::int32_t p2, std::int32_t q1, std::int32_t q2,
                     std::int32_t M);

// The local axis system of the quartet with bra centres A, B and ket centres G, H.
void pairGeometry(const double* A, const double* B, const double* G, const double* H, QuartetGeometry& geo);

// The same-shell flags from the shell indices of a quartet in the order the kernel takes it.
struct SameShellFlags {
  std::int32_t same12, same34, samepair;
};
inline SameShellFlags sameShellFlags(std::int32_t s1, std::int32_t s2, std::int32_t s3,
                                     std::int32_t s4) {
  return {s1 == s2 ? kTrue : kFalse, s3 == s4 ? kTrue : kFalse,
          (s1 == s3 && s2 == s4) ? kTrue : kFalse};
}

}  // namespace qv::eri
