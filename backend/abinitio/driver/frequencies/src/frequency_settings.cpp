// The frequency words of the deck's settings, with the registry's default step.
#include "qv/frequencies/frequency_settings.h"

namespace qv::frequencies {

FrequencySettings frequencySettings(const io::DeckSettings& o) {
  FrequencySettings s;
  s.oneSided = o.oneSided;
  if (o.displacement != 0.0)
    s.step = o.displacement;
  else if (s.oneSided)
    s.step *= 0.5;
  s.restart = o.freqMode == 2;
  s.checkpoints = o.archiveMode != 0;
  s.printLevel = o.printLevel;
  s.mp2 = o.mp2Level != 0;
  s.guessAll = o.guessAll;
  return s;
}

}  // namespace qv::frequencies
