// The constraint hooks of the psi4 engine (qv/engines/kelvo_job.h) over the ab initio driver's
// constraint section.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv/engines/kelvo_job.h"

namespace qv::kelvo {

bool readConstraints(const std::string& input, int natoms, int inputAtoms, const std::int32_t* map, const double* bohr,
                     std::vector<engines::KelvoConstraint>& constraints, std::string& printed);
std::string reportConstraints(int natoms, const std::vector<engines::KelvoConstraint>& constraints, const double* bohr);

}  // namespace qv::kelvo
