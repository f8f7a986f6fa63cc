// The deck's settings the SCF engine reads, as typed records.
#include "scf_request.h"

#include "qv/common/backend_run.h"
#include "qv/common/named_memory.h"
#include "qv/io/keyword_registry.h"

using qv::io::DeckSettings;

namespace qv::driver {

scf::ScfSettings scfSettings(const DeckSettings& o) {
  scf::ScfSettings s;
  const std::int32_t kind = o.convergeForm;
  if (kind == 1 || kind == 2)
    s.converge = qv::scf::ScfConvergence{kind == 1 ? scf::ScfConvergenceKind::rmsDensity : scf::ScfConvergenceKind::energy,
                                    o.converge};
  else if (o.mp2Level == 1)  // an MP2 energy, for its frequencies' SCFs too (HF gradients)
    s.converge = scf::ScfConvergence{scf::ScfConvergenceKind::rmsDensity,
                                     io::keywordDefault("CONVERGE", io::KeywordStage::mp2)};
  s.maxCycles = o.maxCycles;
  // Damping runs with a DAMP= factor, or under the core guess (at the engine's 0.5); else not at all.
  s.damping = !o.noDamping && (o.damping != 0.0 || o.guess == 1);
  s.dampingFactor = o.damping;
  s.diis = !o.noDiis;
  s.diisStart = o.diisStart;
  s.printLevel = o.printLevel;
  s.guess = o.guess == 1 ? scf::ScfGuess::core : o.guess == 2 ? scf::ScfGuess::huckel : scf::ScfGuess::read;
  s.guessAll = o.guessAll;
  s.scfKind = o.scfKind;
  s.abelian = o.abelian;
  s.huckelParameters = o.sto3gStar ? 1 : 0;
  s.orbitalMix = o.orbitalMix;
  s.correlated = o.mp2Level != 0;
  return s;
}

scf::ScfSettings scfSettings(const DeckSettings& o, const ScfOverride& override) {
  return scfSettings(scfSettings(o), override);
}

scf::ScfSettings scfSettings(const scf::ScfSettings& job, const ScfOverride& override) {
  scf::ScfSettings s = job;
  if (override.threshold) {
    const bool energy = s.converge && s.converge->kind == scf::ScfConvergenceKind::energy;
    s.converge = scf::ScfConvergence{energy ? scf::ScfConvergenceKind::energy : scf::ScfConvergenceKind::rmsDensity,
                                     *override.threshold};
  }
  if (override.keepOrbitals && !s.guessAll) s.keepOrbitals = true;
  return s;
}

mp2::Mp2Request mp2Request(const DeckSettings& o, common::BackendRun& run) {
  mp2::Mp2Request r;
  r.level = o.mp2Level;
  r.allElectrons = o.allElectrons;
  r.densities = o.mp2Densities;
  r.printLevel = o.printLevel;
  r.byteLimit = o.memoryGiven ? o.memoryBytes : static_cast<std::int64_t>(io::keywordDefault("MEMORY")) << 20;
  // The job's scratch is sized for one orbital's arrays (estimateWorkMemory), so a molecule whose arrays
  // outgrow the default byte limit still runs; a MEMORY= the user gave stays a hard limit.
  r.arraysInWork = !o.memoryGiven;
  // What the job memory (AVAILRAM=, else the job's limit) holds beyond that scratch takes more
  // orbitals a pass.
  const std::int32_t availram = o.availRam;
  r.jobMemoryWords = availram >= 1 ? availram : run.jobMemoryWords();
  r.threads = run.threads();
  r.memoryModel = o.scfAlgorithm;
  return r;
}

ScfResources scfResources(const DeckSettings& o) {
  const std::int32_t words = o.availRam;
  const double ratio = o.jkRatio ? *o.jkRatio : io::keywordDefault("JKRATIO");
  return {o.scfAlgorithm, words >= 1 ? words : 0, ratio};
}

qmmm::QmmmRecord qmmmRecord(const DeckSettings& o) { return {o.qmmm}; }

}  // namespace qv::driver
