/*
 * Keeps a bounded history of configurations in the molecule's checkpoint buffers and works out the
 * interaction energy between frozen and non-frozen atoms. Recording fills one slot with atom
 * records, a head record and, if there is room, an energy record; once the slots are full, the
 * oldest makes way, so they stay in the order of recording. The count and last step held in the
 * molecule link successive calls, and a reset clears both. The buffers must have their full size
 * beforehand, as nothing here allocates them. Recorder and report obtain the frozen energies
 * through the same force-field service.
 */
#include "qv/mm/mm_configurations.h"

#include "qv/common/messages.h"
#include "qv/mm/mm_calc_data.h"
#include "qv/mm/mm_molecule.h"
#include "qv/mm/mm_options.h"
#include "qv/mm/mm_services.h"

#include <algorithm>
#include <cstring>

using qv::common::jobPrintf;

namespace qv::mm {

namespace {

constexpr std::size_t kRecordBytes = sizeof(double) * kConfigAtomDoubles;
constexpr std::size_t kEnergyBytes = sizeof(double) * kConfigEnergyDoubles;

void putDoubles(std::vector<unsigned char>& buffer, std::size_t at, const double* v, std::size_t count) {
  std::memcpy(buffer.data() + at, v, count * sizeof(double));
}

}  // namespace

// The buffers keep their contents; a count of 0 makes the next record go to the first slot, and a
// last step of -1 lets step 0 be recorded.
void resetMmConfigurations(MmMolecule* mol) {
  if (!mol) return;
  mol->checkpointCount = 0;
  mol->checkpointLastStep = -1;
}

// Does nothing when recording is off, the frame buffer is too small or the step was the last one
// recorded. checkpointEvery is only tested for being positive, so the caller decides which steps
// to pass.
void recordMmConfiguration(MmMolecule* mol, const double* xyz, double energy, std::int32_t step,
                           MmForceFieldServices* field) {
  if (!mol || !xyz || mol->checkpointEvery <= 0 || mol->maxCheckpoints <= 0) return;
  const std::size_t n = static_cast<std::size_t>(std::max(mol->atomCount, 0));
  const std::size_t m = static_cast<std::size_t>(mol->maxCheckpoints);
  // The frame buffer holds the atom records of all slots first and then one head per slot, all of
  // one size. With 3 atoms and 2 slots, the atoms take records 0 to 5 and the heads 6 and 7.
  if (mol->checkpointFrames.size() < (n * m + m) * kRecordBytes) return;
  if (step == mol->checkpointLastStep) return;
  const bool extras = mol->checkpointExtras.size() >= m * kEnergyBytes;
  std::size_t slot = static_cast<std::size_t>(mol->checkpointCount);
  if (slot == m) {
    // Full: the oldest configuration goes, the others move down by one.
    unsigned char* frames = mol->checkpointFrames.data();
    // Source and target overlap, which calls for memmove. Atoms, heads and extras must all shift
    // together, or a slot would mix two configurations.
    std::memmove(frames, frames + n * kRecordBytes, (m - 1) * n * kRecordBytes);
    std::memmove(frames + n * m * kRecordBytes, frames + (n * m + 1) * kRecordBytes, (m - 1) * kRecordBytes);
    if (extras)
      std::memmove(mol->checkpointExtras.data(), mol->checkpointExtras.data() + kEnergyBytes, (m - 1) * kEnergyBytes);
    slot = m - 1;
  }
  const MmCalcData* d = mol->calcData.get();
  for (std::size_t a = 0; a < n; ++a) {
    double rec[kConfigAtomDoubles] = {xyz[3 * a], xyz[3 * a + 1], xyz[3 * a + 2], 0, 0, 0, 0};
    // The charge stays 0 when no calculation data or no charge for this atom exists.
    if (d && a < d->partialCharges.size()) rec[3] = d->partialCharges[a];
    putDoubles(mol->checkpointFrames, (slot * n + a) * kRecordBytes, rec, kConfigAtomDoubles);
  }
  // The head fills a whole atom-sized record but uses only the first two values, the step and the
  // energy.
  const double head[kConfigAtomDoubles] = {static_cast<double>(step), energy, 0, 0, 0, 0, 0};
  putDoubles(mol->checkpointFrames, (n * m + slot) * kRecordBytes, head, kConfigAtomDoubles);
  if (extras) {
    double e[kConfigEnergyDoubles] = {energy};
    double elec[4] = {}, vdw[4] = {};
    // The service is called only when frozen tracking is on and a field was given; otherwise the
    // three interaction values stay 0.
    if ((mol->runFlags & RUN_TRACKFROZEN) && field && frozenInteraction(*field, mol, xyz, elec, vdw)) {
      const double q = elec[0] + elec[1] + elec[2] + elec[3], v = vdw[0] + vdw[1] + vdw[2] + vdw[3];
      e[1] = q + v;
      e[2] = v;
      e[3] = q;
    }
    putDoubles(mol->checkpointExtras, slot * kEnergyBytes, e, kConfigEnergyDoubles);
  }
  // Once the history is full, slot is m - 1, so the count stays at m.
  mol->checkpointCount = static_cast<std::int32_t>(slot + 1);
  mol->checkpointLastStep = step;
}

// Both arrays are cleared first, so a caller finds zeros when the early return gives false.
bool frozenInteraction(MmForceFieldServices& field, MmMolecule* mol, const double* xyz, double elec[4],
                       double vdw[4]) {
  std::fill(elec, elec + 4, 0.0);
  std::fill(vdw, vdw + 4, 0.0);
  if (!mol || !mol->calcData || !xyz) return false;
  return field.frozenInteraction(*mol->calcData, xyz, elec, vdw);
}

// Needs a molecule with calculation data, because the totals are stored there. They are stored at
// any verbosity, and as 0 when the force field cannot supply them; only the printing depends on
// the verbosity.
void frozenInteractionReport(MmForceFieldServices& field, MmMolecule* mol, const double* xyz) {
  double elec[4], vdw[4];
  if (!frozenInteraction(field, mol, xyz, elec, vdw)) {
    mol->calcData->frozenElec = mol->calcData->frozenVdw = 0;
    if (mol->verbosity > 0) jobPrintf("Frozen <--> Non-Frozen interaction energy not available for this force field\n");
    return;
  }
  double q = 0, v = 0;
  for (int k = 0; k < 4; ++k) {
    q += elec[k];
    v += vdw[k];
  }
  mol->calcData->frozenElec = q;
  mol->calcData->frozenVdw = v;
  if (mol->verbosity <= 0) return;
  jobPrintf("Frozen <--> Non-Frozen, non-bonded interaction energy:\n");
  jobPrintf(" Eq: ");
  // Each row has eight fields but only four classes exist, so the last four print as zero.
  for (int k = 0; k < 8; ++k) jobPrintf(" %12.8f ", k < 4 ? elec[k] : 0.0);
  jobPrintf("\n Er: ");
  for (int k = 0; k < 8; ++k) jobPrintf(" %12.8f ", k < 4 ? vdw[k] : 0.0);
  jobPrintf("\n Total %12.8f\n", q + v);
}

}  // namespace qv::mm
