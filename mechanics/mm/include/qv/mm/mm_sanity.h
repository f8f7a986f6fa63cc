// Reconciling a molecule's options with each other and with the molecule before a run.
#pragma once

#include <cstdint>

namespace qv::mm {

struct MmMolecule;

// 1 for too many or no atoms, the creation status when creation failed, else mmSanityCheck.
std::int32_t checkMmSanity(MmMolecule* mol);
// 0, 1 when the molecule cannot be run, 12 when the pins or checkpoint buffers cannot be had.
std::int32_t mmSanityCheck(MmMolecule* mol);

}  // namespace qv::mm
