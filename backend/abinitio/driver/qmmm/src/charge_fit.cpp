// The QM/MM charge fit's settings as the fit library's.
#include "qv/qmmm/charge_fit.h"

namespace qv::qmmm {

// The noSymmetry setting is not carried over here; fitQuantumCharges turns it into the job's
// symFlag.
esp::ChelpSettings chelpSettings(const ChargeFitSettings& s) {
  esp::ChelpSettings c;
  // These three stay 0 whatever s holds, while printLevel below still follows s.
  c.naturalPopulations = 0;
  c.mullikenPopulations = 0;
  c.print = 0;
  c.weights = s.weights;
  // fitQuantumCharges sizes the work array through chelpCapacity from this same setting, so the
  // two must agree.
  c.extraCentres = s.extraCentres;
  c.pointShells = s.pointShells;
  c.resolution = s.resolution;
  c.polarisation = s.polarization;
  c.fitMode = s.fitMode;
  c.externalPotential = s.potential;
  c.printLevel = s.printLevel;
  c.qsar = s.qsar;
  c.within = s.within;
  c.svdThreshold = s.svdThreshold;
  c.shellRadius = s.shellRadius;
  return c;
}

}  // namespace qv::qmmm
