// The records the pair and grid kernels take instead of long runs of loose pointers: the tables
// they read, what the call asks for, the class sorting on the way and where the results go.
#pragma once

#include "qv/mm/mm_calc_data.h"

#include <cstdint>

namespace qv::nonbonded {

// Charges per atom, the van der Waals type per atom and the pair tables at
// max(ti, tj) + S min(ti, tj): R*, well depth, and 3 taper coefficients per pair (null for the
// untapered forms).
struct PairTables {
  const double* charges = nullptr;
  const std::int32_t* types = nullptr;
  const double* rStar = nullptr;
  const double* eps = nullptr;
  const double* taper = nullptr;
};

// Gradient; second derivatives (with the gradient only), into the sparse map when sparse, else as
// 6-value diagonal blocks per atom; switchHess: the grid kernels' second derivatives of the group
// switch.
struct PairWants {
  std::int32_t grad = 0, hess = 0, sparse = 0, switchHess = 0;
};

// Pairs crossing a class boundary: nearer than nearThresh to nearList, farther than farThresh to
// farList (> 0 a distance, < 0 a multiple of R*, 0 off).
struct PairSorting {
  std::int32_t sort = 0;
  mm::PairList* nearList = nullptr;
  mm::PairList* farList = nullptr;
  double nearThresh = 0, farThresh = 0;
};

// Energies are stored; the gradient, second derivatives and per-atom energies are added. hessGroup
// and groupBlockStart: the grid kernels' group blocks; atomEnergy may be null.
struct PairOutput {
  double* eElec = nullptr;
  double* eVdw = nullptr;
  double* grad = nullptr;
  double* hess = nullptr;
  double* hessDiag = nullptr;
  double* hessGroup = nullptr;
  const std::int32_t* groupBlockStart = nullptr;
  double* atomEnergy = nullptr;
};

// The electric field of the charges (3 per atom), its gradient (6 per atom) and 12 values per
// listed pair for the polarisation term.
struct PairField {
  double* field = nullptr;
  double* fieldGrad = nullptr;
  double* records = nullptr;
};

}  // namespace qv::nonbonded
