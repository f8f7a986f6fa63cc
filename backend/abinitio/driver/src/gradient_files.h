// The gradient files a gradient job leaves for other programs: KVGRAD (direct access, one
// 24-byte record of x, y, z per atom, machine byte order) and JBGRAD (text: "$energy", the energy,
// "$gradient", one line per atom, "$end"). JBGRAD must not exist yet.
#pragma once

#include <cstdint>

namespace qv::driver {

// Gradient in hartree per bohr, three per atom. Failures end the job ("Internal file error").
void writeGradientFiles(std::int32_t natoms, const double* gradient, double energy);

}  // namespace qv::driver
