// The frequency words of the deck's settings, with the registry's default step.
#include "qv/frequencies/frequency_settings.h"

#include "qv/io/keyword_registry.h"

namespace qv::frequencies {

FrequencySettings frequencySettings(const io::DeckSettings& o) {
  FrequencySettings s;
  s.oneSided = o.oneSided;
  s.step = o.displacement != 0.0 ? o.displacement : io::keywordDefault("FD") * (s.oneSided ? 0.5 : 1.0);
  s.restart = o.freqMode == 2;
  s.checkpoints = o.archiveMode != 0;
  s.printLevel = o.printLevel;
  s.mp2 = o.mp2Level != 0;
  s.guessAll = o.guessAll;
  return s;
}

}  // namespace qv::frequencies
