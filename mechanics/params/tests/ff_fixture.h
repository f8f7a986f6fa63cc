// A molecule record with its calculation record as the driver builds them, for fill-entry tests.
#pragma once

#include "qv/mm/mm_calc_data.h"
#include "qv/mm/mm_molecule.h"

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace fftest {

struct Prepared {
  qv::MmMoleculePtr mol;
  std::unique_ptr<qv::MmCalcData> calc;
};

// Atoms (elements, coordinates), bonds (1-based atoms, order) and a keyword line.
Prepared prepare(const std::vector<std::int32_t>& z, const std::vector<double>& xyz,
                 const std::vector<std::array<std::int32_t, 3>>& bonds, const char* keywords);
// A fresh calculation record for the molecule (views of its arrays).
std::unique_ptr<qv::MmCalcData> freshCalc(qv::MmMolecule* mol);

}  // namespace fftest
