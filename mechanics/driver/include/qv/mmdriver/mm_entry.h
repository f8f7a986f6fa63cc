// Starting and finishing a calculation on a prepared molecule, the wrapper that puts the isomer
// check and the property records around the driver, and the release of the run arrays.
#pragma once

#include "qv/mm/mm_services.h"

#include <cstdint>

namespace qv::mm {
struct MmMolecule;
}

namespace qv::mmdriver {

// The addresses a started run hands out, for the caller to read while it runs (mode 2) and after
// it; they stay valid until destroy_hold. coords and hessian are null while the molecule has none.
// The configurations (CHECKPOINT=, layout in qv/mm/mm_configurations.h) are set only when the run
// kept some. The two optimiser buffers are allocated (3 reals per atom, zeroed) only when asked for.
struct MmRunOutputs {
  bool wantOptimiserBuffers = false;
  std::int32_t* step = nullptr;
  std::int32_t* status = nullptr;
  double* energy = nullptr;
  double* gradNorm = nullptr;
  double* coords = nullptr;
  double* orientation = nullptr;
  double* hessian = nullptr;
  double* bufferB = nullptr;
  double* bufferA = nullptr;
  double* aux = nullptr;
  std::int32_t checkpointCount = 0;
  unsigned char* frames = nullptr;
  unsigned char* extras = nullptr;
};

// Modes 0, 3, 7 select the mode; 6 and 8 also run the calculation at once; 2 starts the thread
// (qv/minimiser/run_modes.h) and returns while it runs; 1 starts the child (-1 when that fails).
// Any other mode returns -1 with no output written. outputs may be null. The calculation runs
// with field, which must outlive a thread started here (until finishMmMinimize).
std::int32_t startMmMinimize2(mm::MmForceFieldServices& field, mm::MmMolecule* mol, std::int32_t mode,
                              MmRunOutputs* outputs = nullptr);
// The same with the first addresses only; each may be null.
std::int32_t startMmMinimize(mm::MmForceFieldServices& field, mm::MmMolecule* mol, std::int32_t mode,
                             std::int32_t** stepOut, std::int32_t** statusOut, double** energyOut,
                             double** gradNormOut, double** coordsOut, double** orientationOut,
                             double** hessianOut);
// 0 for modes 0, 4, 5, 6, 8; modes 1 and 2 join the thread or reap the child (its result is in
// runResult) and give 0, 14 when the thread was stopped, or 16; -1 for any other mode.
std::int32_t finishMmMinimize(mm::MmMolecule* mol);
// Mode 2: asks the thread to stop at its next publication and returns 0 (the caller may hold
// the publication lock); any other mode: nothing, returns the mode.
std::int32_t interruptMmMinimizer(mm::MmMolecule* mol);
std::int32_t mechWrapper(mm::MmForceFieldServices& field, mm::MmMolecule* mol);
void destroy_hold(mm::MmMolecule* mol);

}  // namespace qv::mmdriver
