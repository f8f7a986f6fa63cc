// What the job's settings ask of the SCF engine, typed once: the SCF settings, the MP2 step and
// the QM/MM loop.
#pragma once

#include <cstdint>
#include <optional>

#include "qv/io/deck_settings.h"
#include "qv/mp2/mp2_stage.h"
#include "qv/qmmm/qmmm.h"
#include "qv/scf/scf_driver.h"
#include "qv/scf/scf_settings.h"

namespace qv::driver {

scf::ScfSettings scfSettings(const io::DeckSettings& settings);

// What a stage above one SCF (the optimiser) asks of it instead of the job's own words: the
// threshold of this geometry, in the job's ENERGY= form when it asked for one and as an RMS
// density change otherwise, and a start from the orbitals just converged (not under GUESS=ALL,
// where every SCF makes its own guess).
struct ScfOverride {
  std::optional<double> threshold;
  bool keepOrbitals = false;
};
scf::ScfSettings scfSettings(const io::DeckSettings& settings, const ScfOverride& override);
// The job's own settings with a stage's override.
scf::ScfSettings scfSettings(const scf::ScfSettings& job, const ScfOverride& override);
// MP2 level, frozen core or all electrons (FU, THAW), the densities (MP2DEN), MEMORY= as the byte
// limit, print level; the job memory (unless AVAILRAM= gives it) and the threads of the run.
mp2::Mp2Request mp2Request(const io::DeckSettings& settings, common::BackendRun& run);

// The SCF's memory model (scfAlgorithm as the dispatcher settled it), its work memory in words
// (AVAILRAM=, 0: the job's limit) and the exchange weight (JKRATIO=).
struct ScfResources {
  std::int32_t memoryModel = 1;
  std::int64_t jobMemoryWords = 0;
  double exchangeRatio = 1.0;
};
ScfResources scfResources(const io::DeckSettings& settings);

// QMMM=: the mode of the QM/MM loop that follows the SCF (0 none).
qmmm::QmmmRecord qmmmRecord(const io::DeckSettings& settings);

}  // namespace qv::driver
