// Electron counts of a molecule: the one rule for alpha and beta electrons that the molecule
// check, the job dispatcher, the memory estimate and the SCF all use, and the limits a count must
// respect before anything is sized from it.
#pragma once

#include <cstdint>
#include <string>

namespace qv::common {

struct ElectronCounts {
  std::int32_t nalpha = 0, nbeta = 0;
  std::int32_t unrestricted = 0;  // -1 true, 0 false
  std::int64_t electrons = 0;     // nuclear charges less the charge; negative for an impossible charge
};

// scfKind: 0 restricted, 1 unrestricted, 2 by multiplicity (the keyword reader's default). A closed
// shell has nalpha = nbeta. Counts that do not fit 32 bits are clamped (they fail the checks).
ElectronCounts electronCounts(std::int32_t natoms, const std::int32_t* atomicNumbers, std::int32_t charge,
                              std::int32_t multiplicity, std::int32_t scfKind);

// Why the counts cannot be used, or empty when they can: a negative electron count, a multiplicity
// below 1, of the wrong parity or beyond the electrons (nbeta < 0), and, when the basis is known
// (nbf >= 0), more alpha electrons than basis functions. The text is the message line, without
// its leading blanks.
std::string electronCountProblem(const ElectronCounts& counts, std::int32_t multiplicity, std::int64_t nbf = -1);

}  // namespace qv::common
