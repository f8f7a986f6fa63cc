// The quartet dispatcher: calls the kernel of a canonically ordered quartet's class with the shell
// order, geometry, flags, weights and cut-offs that kernel takes.
#pragma once

#include <cstdint>

#include "qv/chem/basis_set.h"
#include "qv/eri/eri_convention.h"

namespace qv::eri {

// One shell of the canonical quartet as eridisp receives it (type and first function are carried
// but not read).
struct DispatchShell {
  std::int32_t index;          // shell number (1-based), for the same-shell flags
  std::int32_t nprim;
  std::int32_t type;
  std::int32_t firstFunction;
  const double* expo;          // from the shell's first primitive
  const chem::PrimCoefRecord* coef;  // from the shell's first primitive
  const double* cen;           // the shell's atom centre
};

// mode (3 for quartets whose atoms share one y) is accepted and not read: every class takes its
// standard kernel.
// batch: at least 1296 doubles.
// geo: pairGeometry of the four centres in canonical order; primPairFactor: n x n.
void eridisp(std::int32_t cls, const DispatchShell& s1, const DispatchShell& s2,
             const DispatchShell& s3, const DispatchShell& s4, const QuartetGeometry& geo,
             double weight, std::int32_t n, const double* primPairFactor,
             const std::int32_t* shellPrimOffset, std::int32_t mode, double* batch);

}  // namespace qv::eri
