// The job options the SCF engine reads, as typed records.
#include "scf_request.h"

#include "qv/common/named_memory.h"
#include "qv/io/keyword_registry.h"

using qv::io::JobOptions;
using qv::io::optionWord;

namespace qv::driver {

scf::ScfSettings scfSettings(const JobOptions& o) {
  scf::ScfSettings s;
  const std::int32_t kind = o.I(io::opt::converge);
  if (kind == 1 || kind == 2)
    s.converge = qv::scf::ScfConvergence{kind == 1 ? scf::ScfConvergenceKind::rmsDensity : scf::ScfConvergenceKind::energy,
                                    o.R(io::opt::converge)};
  else if (o.I(io::opt::mp2Level) == 1)  // an MP2 energy, for its frequencies' SCFs too (HF gradients)
    s.converge = scf::ScfConvergence{scf::ScfConvergenceKind::rmsDensity,
                                     io::keywordDefault("CONVERGE", io::KeywordStage::mp2)};
  s.energyDefault = io::keywordDefault("CONVERGE");
  s.gradientDefault = io::keywordDefault("CONVERGE", io::KeywordStage::gradient);
  s.maxCycles = o.I(io::opt::MAXCYCLE);
  // Damping runs with a DAMP= factor, or under the core guess (at the engine's 0.5); else not at all.
  s.damping = o.I(io::opt::NODAMP) == 0 && (o.R(io::opt::DAMP) != 0.0 || o.I(io::opt::GUESS) == 1);
  s.dampingFactor = o.R(io::opt::DAMP);
  s.diis = o.I(io::opt::NODIIS) == 0;
  if (o.I(io::opt::DIIS) == 1) s.diisStart = o.R(io::opt::DIIS);
  s.printLevel = optionWord(o, io::opt::PRINTLEV);
  const std::int32_t guess = o.I(io::opt::GUESS);
  s.guess = guess == 1 ? scf::ScfGuess::core : guess == 2 ? scf::ScfGuess::huckel : scf::ScfGuess::read;
  s.guessAll = o.I(io::opt::guessMode) == 2;
  s.scfKind = optionWord(o, io::opt::scfKind);
  s.abelian = o.I(io::opt::ABEL) >= 1;
  s.huckelParameters = o.I(io::opt::sto3gStar);
  s.orbitalMix = o.I(io::opt::EXCHANGE);
  s.correlated = o.I(io::opt::mp2Level) != 0;
  return s;
}

scf::ScfSettings scfSettings(const JobOptions& o, const ScfOverride& override) {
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

mp2::Mp2Request mp2Request(const JobOptions& o) {
  mp2::Mp2Request r;
  r.level = o.I(io::opt::mp2Level);
  r.allElectrons = o.I(io::opt::CORE) != 0;
  r.densities = o.I(io::opt::MP2DEN) != 0;
  r.printLevel = optionWord(o, io::opt::PRINTLEV);
  r.byteLimit = o.memoryGiven ? o.memoryBytes : static_cast<std::int64_t>(io::keywordDefault("MEMORY")) << 20;
  // The job's scratch is sized for one orbital's arrays (estimateWorkMemory), so a molecule whose arrays
  // outgrow the default byte limit still runs; a MEMORY= the user gave stays a hard limit.
  r.arraysInWork = !o.memoryGiven;
  // What the job memory (AVAILRAM=, else the job's limit) holds beyond that scratch takes more
  // orbitals a pass.
  const std::int32_t availram = o.I(io::opt::AVAILRAM);
  r.jobMemoryWords = availram >= 1 ? availram : common::readJobMemoryLimit(nullptr);
  r.memoryModel = optionWord(o, io::opt::scfAlgorithm);
  return r;
}

ScfResources scfResources(const JobOptions& o) {
  const std::int32_t words = o.I(io::opt::AVAILRAM);
  const double ratio = o.I(io::opt::JKRATIO) != 0 ? o.R(io::opt::JKRATIO) : io::keywordDefault("JKRATIO");
  return {optionWord(o, io::opt::scfAlgorithm), words >= 1 ? words : 0, ratio};
}

qmmm::QmmmRecord qmmmRecord(const JobOptions& o) { return {o.I(io::opt::QMMM)}; }

}  // namespace qv::driver
