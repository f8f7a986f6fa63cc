// Starting and finishing a calculation on a prepared molecule, the wrapper that puts the isomer
// check and the property records around the driver, and the release of the run arrays.
#pragma once

#include <cstdint>

namespace qv::inline mm {

struct MmMolecule;

// Modes 0, 3, 7 select the mode; 6 and 8 also run the calculation at once; 1 and 2 (child
// process and thread) are not available in this build and, like any other mode, return -1 with
// no output written. Every output may be null.
std::int32_t startMmMinimize2(MmMolecule* mol, std::int32_t mode, std::int32_t** stepOut, std::int32_t** statusOut,
                              double** energyOut, double** gradNormOut, double** coordsOut, double** orientationOut,
                              double** hessianOut, double** bufferBOut, double** bufferAOut, void* spare,
                              double** auxOut, std::int32_t* checkpointCountOut, unsigned char** framesOut,
                              unsigned char** extrasOut);
std::int32_t startMmMinimize(MmMolecule* mol, std::int32_t mode, std::int32_t** stepOut, std::int32_t** statusOut,
                             double** energyOut, double** gradNormOut, double** coordsOut, double** orientationOut,
                             double** hessianOut);
std::int32_t finishMmMinimize(MmMolecule* mol);
std::int32_t interruptMmMinimizer(MmMolecule* mol);
std::int32_t mechWrapper(MmMolecule* mol);
void destroy_hold(MmMolecule* mol);

}  // namespace qv::inline mm
