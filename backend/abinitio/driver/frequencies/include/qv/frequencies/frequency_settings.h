// What the numerical frequencies and the gradient from energies read of the job's settings, typed
// once per run; the defaults are the keyword registry's.
#pragma once

#include <cstdint>

#include "qv/io/deck_settings.h"
#include "qv/io/keyword_registry.h"

namespace qv::frequencies {

struct FrequencySettings {
  bool oneSided = false;        // FREQ=FD: one-sided differences
  // FD= in bohr; without it the registry's default, half of it one-sided.
  double step = io::keywordDefault("FD");
  bool restart = false;         // RESTART: from the previous archive's checkpoint
  bool checkpoints = true;      // not NOARC: a checkpoint archive after every displaced atom
  std::int32_t printLevel = 1;  // PRINTLEV
  bool mp2 = false;             // E(MP2) is printed, and the gradient from energies differentiates it
  // GUESS=ALL: every SCF makes its own guess (no start from the last orbitals), and a displaced
  // point keeps the reference group whatever its own.
  bool guessAll = false;
};

FrequencySettings frequencySettings(const io::DeckSettings& settings);

}  // namespace qv::frequencies
