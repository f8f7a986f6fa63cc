// The frequency words of the job options, with the registry's default step.
#include "qv/frequencies/frequency_settings.h"

#include "qv/io/keyword_registry.h"

namespace qv::frequencies {

FrequencySettings frequencySettings(const io::JobOptions& o) {
  namespace opt = qv::io::opt;
  FrequencySettings s;
  s.oneSided = o.I(opt::freqDifference) == 1;
  const double given = o.R(opt::FD);
  s.step = given != 0.0 ? given : io::keywordDefault("FD") * (s.oneSided ? 0.5 : 1.0);
  s.restart = o.I(opt::freqMode) == 2;
  s.checkpoints = io::optionWord(o, opt::archiveMode) != 0;
  s.printLevel = io::optionWord(o, opt::PRINTLEV);
  s.mp2 = o.I(opt::mp2Level) != 0;
  s.guessAll = o.I(opt::guessMode) == 2;
  return s;
}

}  // namespace qv::frequencies
