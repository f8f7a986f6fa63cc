// Calculation entry, wrapper and release.
#include "qv/mmdriver/mm_entry.h"

#include "qv/common/clocks.h"
#include "qv/common/messages.h"
#include "qv/mmdriver/mm_driver.h"
#include "qv/mmdriver/mm_props.h"
#include "qv/minimiser/run_modes.h"
#include "qv/mm/isomer_fingerprint.h"
#include "qv/mm/mm_molecule.h"
#include "qv/symmetry/symmetry.h"

#include <new>
#include <vector>

using qv::common::cpuTime;
using qv::common::jobPrintf;
using qv::minimiser::finishSharedRun;
using qv::minimiser::interruptMinimizerThread;
using qv::minimiser::startSharedRun;

namespace qv::mmdriver {

using namespace mm;

// Runs the calculation to its end in the calling thread and, with RUN_ISOMERCHECK set, compares
// the isomer fingerprint before and after it. A dynamics request gives status 99 without
// minimising, yet the steps behind it (second fingerprint, property records, CPU time) still run.
std::int32_t mechWrapper(MmForceFieldServices& field, MmMolecule* mol) {
  const std::int32_t n = mol->atomCount;
  const bool check = mol->runFlags & RUN_ISOMERCHECK;
  std::vector<std::int32_t> before;
  if (check) {
    try {
      // The print is made in the molecule's own array and then copied, because the second call
      // below overwrites that array. Running out of memory does not stop the job: an empty copy
      // just switches off the comparison.
      before.assign(n, 0);
      if (mol->isomerPrint.size() < static_cast<std::size_t>(n)) mol->isomerPrint.assign(n, 0);
      fingerPrintIsomer(n, mol->bondTable.get(), mol->elements.data(), mol->coords.data(),
                        mol->isomerPrint.data());
      before = mol->isomerPrint;
    } catch (const std::bad_alloc&) {
      jobPrintf("Unable to allocate memory for chiral checking\n");
      before.clear();
    }
  }
  std::int32_t status = 0;
  if (mol->modelFlags & MOD_DYNAMICS) {
    jobPrintf(" Dynamics not implemented in this product.\n");
    status = 99;
  } else {
    status = doMinimize(field, mol);
  }
  qv::symmetry::printableGroupName(mol->pointGroup, mol->symAxisOrder);
  if (check && !mol->isomerPrint.empty()) {
    fingerPrintIsomer(n, mol->bondTable.get(), mol->elements.data(), mol->coords.data(),
                      mol->isomerPrint.data());
    if (printLevel(mol->runFlags) >= 3) {
      jobPrintf("\n  Isomer fingerprint for molecule:");
      for (std::int32_t i = 0; i < n; ++i) {
        // A new row starts every 30 atoms, headed by the 1-based number of its first atom: 1, 31,
        // 61.
        if (i % 30 == 0) jobPrintf("\n fp: (%3d) ", i + 1);
        jobPrintf(" %2d", mol->isomerPrint[i]);
      }
      jobPrintf("\n");
    }
    bool marked = false;
    if (mol->verbosity != 0 && !before.empty())
      for (std::int32_t i = 0; i < n; ++i) switch (classifyIsomerChange(before[i], mol->isomerPrint[i])) {
          case IsomerChange::None: break;
          case IsomerChange::Flip:
            jobPrintf("Planar Atom %d has flipped\n", i + 1);
            marked = true;
            break;
          case IsomerChange::Chirality:
            jobPrintf("Atom %4d has changed chirality\n", i + 1);
            marked = true;
            break;
          // A changed type is reported but does not set the mark, so it leaves the status alone.
          case IsomerChange::Type: jobPrintf("Atom %d has changed type\n", i + 1); break;
        }
    // A status the minimiser has already set wins: a flip turns 0 into 21, while 99 stays 99.
    if (marked && status == 0) status = 21;
  }
  if (mol->calcData && (mol->runFlags & RUN_PROPARC))
    // The minimiser's entries (the builder's, the QM/MM step's) are handed no run: the active one.
    doProps(qv::common::activeRun(), field, mol->calcData.get(), mol->coords.data(),
            check && !mol->isomerPrint.empty() ? mol->isomerPrint.data() : nullptr);
  mol->cpuTime = cpuTime();
  return status;
}

namespace {

// Hands out addresses inside the molecule, not copies, so the caller can watch the values while a
// run goes on. They hold until the vectors are resized or cleared, as destroy_hold does with
// several of them. An empty vector is handed out as null.
void fillOutputs(MmMolecule* mol, MmRunOutputs& out) {
  out.step = &mol->publishedStep;
  out.status = &mol->runStatus;
  out.energy = &mol->publishedEnergy;
  out.gradNorm = &mol->publishedGradNorm;
  out.coords = mol->publishedCoords.empty() ? nullptr : mol->publishedCoords.data();
  out.orientation = mol->orientation;
  out.hessian = mol->denseHessian.empty() ? nullptr : mol->denseHessian.data();
  // Made on request, three numbers per atom; each call zeroes what an earlier run left in them.
  if (out.wantOptimiserBuffers) {
    mol->optBufferB.assign(3 * static_cast<std::size_t>(mol->atomCount), 0.0);
    out.bufferB = mol->optBufferB.data();
    mol->optBufferA.assign(3 * static_cast<std::size_t>(mol->atomCount), 0.0);
    out.bufferA = mol->optBufferA.data();
  }
  out.aux = &mol->auxResult;
  // Unless all three counts are positive, the checkpoint fields keep what the caller had in them.
  if (mol->checkpointEvery > 0 && mol->maxCheckpoints > 0 && mol->checkpointCount > 0) {
    out.checkpointCount = mol->checkpointCount;
    out.frames = mol->checkpointFrames.data();
    out.extras = mol->checkpointExtras.empty() ? nullptr : mol->checkpointExtras.data();
  }
}

}  // namespace

// Modes 0, 3 and 7 just record the mode, 1 and 2 go through startSharedRun, and 6 and 8 finish the
// whole calculation before returning. An unknown mode or a refused mode 1 returns -1 before
// handOut, so the outputs stay untouched.
std::int32_t startMmMinimize2(MmForceFieldServices& field, MmMolecule* mol, std::int32_t mode,
                              MmRunOutputs* outputs) {
  const auto handOut = [&] {
    if (outputs) fillOutputs(mol, *outputs);
  };
  std::int32_t status = 0;
  switch (mode) {
    case 0:
    case 3:
    case 7: mol->runMode = mode; break;
    case 1:
      if (startSharedRun(1, mol, nullptr) != 0) return -1;
      break;
    case 2:
      // Must come before handOut, which takes the vector's data pointer; resizing it later could
      // leave the caller with a stale address.
      mol->publishedCoords.assign(3 * static_cast<std::size_t>(mol->atomCapacity) + 3, 0.0);
      // The thread owns the molecule once it runs: hand out the addresses first.
      handOut();
      // This run calls doMinimize directly, so the isomer check, the dynamics refusal and the
      // property records of mechWrapper play no part in it. The services are captured by reference
      // and must outlive the run.
      return startSharedRun(2, mol, nullptr, [&field](MmMolecule* m) { return doMinimize(field, m); });
    case 6:
      mol->publishedCoords.assign(3 * static_cast<std::size_t>(mol->atomCapacity) + 3, 0.0);
      mol->runMode = mode;
      status = mechWrapper(field, mol);
      break;
    // Same calculation as mode 6, but the published coordinates are not prepared: if that vector
    // is empty, the caller gets null for it.
    case 8:
      mol->runMode = mode;
      status = mechWrapper(field, mol);
      break;
    default: return -1;
  }
  handOut();
  return status;
}

std::int32_t startMmMinimize(MmForceFieldServices& field, MmMolecule* mol, std::int32_t mode,
                             std::int32_t** stepOut, std::int32_t** statusOut, double** energyOut,
                             double** gradNormOut, double** coordsOut, double** orientationOut,
                             double** hessianOut) {
  MmRunOutputs out;
  const std::int32_t status = startMmMinimize2(field, mol, mode, &out);
  // A mode refused before it ran hands out nothing: the caller's values stay.
  if (!out.step) return status;
  if (stepOut) *stepOut = out.step;
  if (statusOut) *statusOut = out.status;
  if (energyOut) *energyOut = out.energy;
  if (gradNormOut) *gradNormOut = out.gradNorm;
  if (coordsOut) *coordsOut = out.coords;
  if (orientationOut) *orientationOut = out.orientation;
  if (hessianOut) *hessianOut = out.hessian;
  return status;
}

// The run is finished first, since runStatus is read after that: in mode 2 a value of 4 there
// replaces the returned status with 14. Modes 6 and 8 ended inside the start call, so there is
// nothing to wait for.
std::int32_t finishMmMinimize(MmMolecule* mol) {
  switch (mol->runMode) {
    case 1:
    case 2: {
      const std::int32_t status = finishSharedRun(mol);
      return mol->runMode == 2 && mol->runStatus == 4 ? 14 : status;
    }
    case 0:
    case 4:
    case 5:
    case 6:
    case 8: return 0;
    default: return -1;
  }
}

// A nonzero result is the run mode and means nothing was interrupted; mode 0 also returns 0
// without interrupting.
std::int32_t interruptMmMinimizer(MmMolecule* mol) {
  if (mol->runMode != 2) return mol->runMode;
  interruptMinimizerThread(mol);
  return 0;
}

void destroy_hold(MmMolecule* mol) {
  // A run still going uses the calculation data: stop it before anything is freed.
  stopMmRun(mol);
  // In mode 1 the calculation data stays attached to the molecule.
  if (mol->runMode != 1) mol->calcData.reset();
  mol->savedCoords.clear();
  mol->symWork.clear();
  mol->symOps.clear();
  mol->symAtomMap.clear();
  mol->symUniqueFlags.clear();
  mol->denseHessian.clear();
  mol->groupFirst.clear();
  mol->groupLast.clear();
  mol->cellTable.clear();
  mol->auxGradient.clear();
  mol->atomOrder.clear();
  mol->inputOrder.clear();
  mol->optBufferA.clear();
  mol->optBufferB.clear();
  mol->checkpointFrames.clear();
  mol->checkpointExtras.clear();
}

}  // namespace qv::mmdriver
