// The quartet driver of shell quartets with a d shell: canonical order, the local frame of the
// quartet's atoms, the density-weighted lists of the frame's builder, the class dispatcher, and the
// quartet gradient turned back into the molecular frame and handed out by the caller's positions.
#pragma once

#include <cstdint>
#include <vector>

#include "d_class.h"
#include "d_quartet_lists.h"
#include "gradient_shells.h"

namespace qv::gradient {

class DgQuartetDriver {
 public:
  // d1: the total density (closed shell) or alpha, d2 beta (uhf); n x n column-major, Cartesian.
  DgQuartetDriver(std::int32_t n, const double* d1, const double* d2, bool uhf, double exchange);

  // The derivative terms of (A B | C D), shells numbered idx (equal numbers: the same shell), the
  // quartet taken once with the weight given (1, or the symmetry weight of its orbit). Adds the
  // terms of the atoms of A, B and C to dA, dB, dC (each atom's share on the first of them not on
  // D's atom; D's atom is the caller's minus their sum). False, with nothing added, when no list
  // value reaches cut.
  bool quartet(const GradShell& A, const GradShell& B, const GradShell& C, const GradShell& D,
               const std::int32_t idx[4], double weight, double cut, double dA[3], double dB[3],
               double dC[3]);

 private:
  std::vector<std::int32_t> pairNumber_;
  DgDensities dens_;
  DgQuartetList lists_[3];
};

}  // namespace qv::gradient
