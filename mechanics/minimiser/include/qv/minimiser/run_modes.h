// How a mechanics calculation runs and publishes its progress: in the caller's thread (modes 0,
// 6, 8), in a second thread the caller polls (mode 2), or in a child process working on a copy of
// the molecule in a System V shared-memory segment (mode 1).
//
// Mode 2 stops cooperatively: interruptMinimizerThread asks, and the run notices at its next
// publication or minimisation stage (runStatus 4, result 14). Mode 1's segment is a versioned,
// explicitly laid-out record (no byte copy of the molecule): a header in the first
// kSegmentRecordBytes, then the data areas from kSegmentDataOffset; the child checks every count
// against the segment's real size before it reads anything.
#pragma once

#include "qv/mm/mm_calc_data.h"
#include "qv/mm/mm_molecule.h"

#include <sys/types.h>

#include <cstdint>
#include <functional>

namespace qv::minimiser {

inline constexpr std::int32_t kSegmentRecordBytes = 3828;
inline constexpr std::int32_t kSegmentDataOffset = kSegmentRecordBytes + 28;
inline constexpr std::uint32_t kSegmentMagic = 0x51564D53;
inline constexpr std::uint32_t kSegmentVersion = 1;

// Progress callback: (published coordinates, energy, gradient norm, step).
using MmMinimizeCallback = std::function<std::int32_t(double*, double*, double*, std::int32_t*)>;
void MM_SetMinimizeCB(MmMinimizeCallback callback);

// The calculation a thread runs on the molecule (the driver's doMinimize with its force field).
using MmRunFn = std::function<std::int32_t(mm::MmMolecule*)>;
// 0, or 16 (unknown mode, no thread, no segment or child; mode 2 without a calculation to run).
std::int32_t startSharedRun(std::int32_t mode, mm::MmMolecule* mol, pid_t* pidOut, const MmRunFn& run = {});
// Ends a run: joins the thread (mode 2); reaps the child, reads its results back and removes the
// segment (mode 1). 0 or 16.
std::int32_t finishSharedRun(mm::MmMolecule* mol);
// Stops a run and releases its segment (qv::mm::stopMmRun; a segment without a child goes too).
void MM_destroy_shared(mm::MmMolecule* mol);
// Asks a threaded run to stop; returns the run mode.
std::int32_t interruptMinimizerThread(mm::MmMolecule* mol);
// The mode of the last successful set-up in this process.
std::int32_t sharedRunMode();

void grabSharedMolecule(mm::MmMolecule* mol);
void releaseSharedMolecule(mm::MmMolecule* mol);
// Publishes (energy and gradNorm may be null; cd may be null).
void copyToShared(const double* xyz, const double* energy, const double* gradNorm, std::int32_t step,
                  mm::MmMolecule* mol, mm::MmCalcData* cd);
// Records a soft-kill request (the signal number), or clears it with 0.
void MM_set_soft_kill(int sig);

// Mode 1 pieces. Segment size for a molecule (n atoms, connection table words, constraint room).
std::int32_t segmentSize(std::int32_t nAtoms, std::int32_t bondTableWords, std::int32_t consCapacity);
// Creates (0600, exclusive) and fills the segment; 0 or 16.
std::int32_t MM_create_shared_mem(mm::MmMolecule* mol);
// Starts $QUOR_MECHANICS/qv_mechanics -SM key size; 0 or 16 (the segment is removed on failure).
std::int32_t launch_shm(mm::MmMolecule* mol, pid_t* pidOut);
// Child side: attaches the segment of key and size and builds the molecule from it; 0, or 16
// when the segment is missing, of another layout or its counts do not fit its size.
std::int32_t attachSharedSegment(std::int32_t key, std::int32_t size, mm::MmMolecule* out);
// Child side: writes the molecule's results into the segment and detaches.
void leaveSharedSegment(mm::MmMolecule* mol, std::int32_t result);

}  // namespace qv::minimiser
