// The charge fit's settings from the stage records.
#include "qv/property/prop_settings.h"

namespace qv::property {

// Gathers the charge fit's input from four stage records into one ChelpSettings, copying values
// unchanged, so limits and defaults must already be settled. Some names differ: svd becomes
// fitMode, points becomes pointShells and shell becomes shellRadius.
esp::ChelpSettings chelpSettings(const PropSettings& s) {
  const ChargeFitSettings& fit = s.chargeFit;
  esp::ChelpSettings c;
  c.naturalPopulations = s.populations.natural;
  c.mullikenPopulations = s.populations.mulliken;
  c.print = fit.print;
  c.weights = fit.weights;
  c.extraCentres = fit.extraCentres;
  c.pointShells = fit.points;
  c.resolution = fit.resolution;
  c.polarisation = fit.polarisation;
  c.fitMode = fit.svd;
  c.externalPotential = fit.externalPotential;
  c.printLevel = s.run.printLevel;
  c.qsar = s.descriptors.qsar;
  c.within = fit.within;
  c.svdThreshold = fit.svdThreshold;
  c.shellRadius = fit.shell;
  return c;
}

}  // namespace qv::property
