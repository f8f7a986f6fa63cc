// Fuzzes the properties back end's reading of a job's deck: the atom lines it counts and labels,
// the property section, its keyword/value pairs, the registry's rows filling the stage records, and
// the charge-fit settings built from them, as qv_property reads its deck.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_job_dir.h"
#include "qv/property/prop_deck.h"
#include "qv/property/prop_keywords.h"
#include "qv/property/prop_registry.h"
#include "qv/property/prop_settings.h"

using namespace qv::property;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  (void)fuzzJobDir();  // messages dropped, stops thrown
  // The deck's lines as the back end's reader cuts them: at each newline, a last line without one kept.
  std::vector<std::string> lines;
  std::string line;
  for (std::size_t i = 0; i < size; ++i) {
    if (data[i] == '\n') {
      lines.push_back(line);
      line.clear();
    } else {
      line += static_cast<char>(data[i]);
    }
  }
  if (!line.empty()) lines.push_back(line);
  try {
    const PropDeck deck = readPropDeck(lines);
    PropKeywordTargets targets;
    targets.natoms = deck.atoms;
    targets.maxAtoms = deck.atoms + 5;
    targets.atomMap = deck.atomMap;
    targets.symThreshold = propKeywordDefault("SYMTHRESH");
    const std::vector<PropKeyword> list = readpropline(deck.propLines);
    const PropSettings settings = propkeywords(list, targets);
    (void)chelpSettings(settings);
    (void)keywordStrings(list);
    // What the stages are handed: finite reals, a usable symmetry tolerance.
    const FrequencySettings& f = settings.frequencies;
    const ChargeFitSettings& fit = settings.chargeFit;
    for (const double v : {settings.geometry.nearestFactor, fit.within, fit.svdThreshold, fit.shell,
                           settings.descriptors.maxWeight, f.thermo.temperature, f.thermo.pressure,
                           f.thermo.scale, f.thermo.dropBelow, f.thermo.clamp, settings.solvation.radius})
      if (!std::isfinite(v)) __builtin_trap();
    if (!(targets.symThreshold > 0.0) || !std::isfinite(targets.symThreshold)) __builtin_trap();
  } catch (const PropStop&) {
  } catch (const FuzzStopped&) {
  }
  return 0;
}
