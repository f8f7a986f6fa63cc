// The driver's wave-function analyses: the archive's basis and orbitals handed to the population
// library's stage, with the driver's own steps (overlap print, spin contamination, Villar LogP,
// NBO coefficient tables) at their places in it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "qv/property/job_archive.h"
#include "qv/property/prop_settings.h"
#include "qv/property/vibrations.h"

namespace qv::property {

struct WavefunctionContext {
  const JobArchive& archive;
  const ArchiveBasis& basis;
  const ArchiveWave& wave;
  const PropSettings& settings;
  const PropPointGroup& group;
  const std::vector<std::string>& labels;
  const std::vector<std::int32_t>& coreCharges;
  std::int32_t nalpha = 0, nbeta = 0;
  bool unrestricted = false;
  const std::vector<std::int32_t>& bonds;   // natoms x natoms, the geometry's bond matrix
  std::vector<double> postAlpha, postBeta;  // the correlated density with POSTHF 2
  std::int32_t status = 0;                  // the exit status an analysis leaves (0, 1, 33, 99)
  std::string reason{};                     // its message, for the exit after the later steps
};

// The shell counts by kind (printed above print level 0); pure g or unknown kinds stop with status 1.
void basisSummary(const ArchiveBasis& basis, std::int32_t nbf, std::int32_t printLevel);

// The valence functions of a semi-empirical archive, which has no basis section: s on H and He,
// s x y z on every other atom, without primitives. False, after saying so, when their count is
// not the archive's.
bool valenceBasis(const JobArchive& archive, ArchiveBasis& basis);

// The correlated density of POSTHF 2: false, after saying so, when the archive has none.
bool postHfDensity(const JobArchive& archive, bool unrestricted, std::vector<double>& alpha, std::vector<double>& beta);

void runWavefunctionAnalyses(WavefunctionContext& context);

// The driver reaches the analyses through a stage the program installs, so that a program that
// runs the driver on force-field archives only (the conformer search) links none of their
// libraries. Without one, an archive with a wave function ends the run with status 1.
using WavefunctionStage = void (*)(WavefunctionContext& context);
void setWavefunctionStage(WavefunctionStage stage);
// Installs runWavefunctionAnalyses as the stage (the properties program does at its start).
void enableWavefunctionAnalyses();

}  // namespace qv::property
