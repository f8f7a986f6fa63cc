// Whether a previous archive belongs to the job's molecule: its atoms and geometry, read from the
// GEOMETRY section, against the job's. A restart and a gradient from archived orbitals both need
// the archive of the same molecule at the same geometry.
#pragma once

#include <cstdint>
#include <vector>

namespace qv::frequencies {

// Tolerance of the geometry comparison (the archive holds seven decimals of a bohr).
inline constexpr double kSameGeometryBohr = 1.0e-6;

// natoms lines of atomic number and x, y, z from the current position of unit (just after the
// GEOMETRY keyword); false when a line is missing or not of that form.
bool readGeometryLines(int unit, std::int32_t natoms, std::vector<std::int32_t>& z, std::vector<double>& xyz);

// The atoms of the previous archive (PREVARC, opened and closed here); false when it cannot be
// opened or read.
bool previousArchiveMolecule(std::vector<std::int32_t>& z, std::vector<double>& xyz);

// The same atoms in the same order at the same positions.
bool sameMolecule(const std::vector<std::int32_t>& z, const std::vector<double>& xyz, std::int32_t n,
                  const std::int32_t* elementNumbers, const double* X);

}  // namespace qv::frequencies
