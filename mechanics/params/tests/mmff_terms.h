// A plain evaluator of the MMFF94 bonded terms over the rows of a calculation record, for the
// tests of the parameter builders (the energy library evaluates them for the runs).
#pragma once

#include "qv/mm/mm_calc_data.h"

namespace mmfftest {

struct BondedEnergies {
  double stretch = 0, bend = 0, stretchBend = 0, oop = 0, torsion = 0;
  double bendOpenBabel = 0;  // the bends as Open Babel 3.1 sums them (0.043844/2, cubic -0.007)
};

BondedEnergies evaluate(const qv::mm::MmCalcData& c, const double* xyz);

}  // namespace mmfftest
