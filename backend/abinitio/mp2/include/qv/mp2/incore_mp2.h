// The in-core MP2: the correlation energy from the atomic-orbital integrals an in-core SCF left in
// memory (after mix3tri has restored the plain integrals). The exchange-type integrals (ia|jb) of
// each spin case are formed in the work area and summed; the o x o matrix of all orbital
// integrals is never formed.
#pragma once

#include <cstdint>

#include "qv/mp2/direct_mp2.h"

namespace qv::mp2 {

// Status of mp2drv when the work area is too small.
inline constexpr std::int32_t kIncoreMp2Shortage = -1;

// The integral store: the Coulomb integrals as a symmetric o x o matrix over function pairs
// (positions of trimap), packed (upper triangle by rows: (P, Q), P <= Q, at off(P) + Q with
// off(P) = (P-1)(2o-P)/2) or square ((P, Q) at (P-1) o + Q).
struct IntegralStore {
  bool packed = true;
  std::int64_t o = 0;
  const double* S = nullptr;
};

struct IncoreMp2Input {
  std::int32_t mode = 1;        // 2: energy and density; anything else: energy only
  std::int32_t printLevel = 1;
  bool openShell = false;
  std::int32_t nfc = 0;         // frozen core, both spins
  std::int32_t nalpha = 0;      // closed shell: the doubly occupied orbitals
  std::int32_t nbeta = 0;       // closed shell: 0
  std::int32_t n = 0;           // basis functions = orbitals
  Mp2Orbitals alpha, beta;      // n x n coefficients and n energies; beta read for an open shell
  const std::int64_t* packIndex = nullptr;  // n x n pair positions (1-based)
  IntegralStore store;
};

// Words mp2drv needs beyond nothing else: the larger of its stated requirement and the layout of
// the arrays the mode writes.
std::int64_t mp2drvWords(const IncoreMp2Input& in);

// E2 on success (status left non-negative: the words the layout reached); with fewer than the
// words needed, the shortage line (one and a half times the shortfall) and status -1, nothing
// computed. Mode 2 also writes the unrelaxed second-order density corrections over the basis,
// packed lower triangles of o values: closed shell both spins into firstDensity, open shell alpha
// into firstDensity and beta into secondDensity (else untouched).
void mp2drv(const IncoreMp2Input& in, double* work, std::int64_t t, double& E2, double* firstDensity,
            double* secondDensity, std::int32_t& status);

}  // namespace qv::mp2
