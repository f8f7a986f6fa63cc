// The property options as the records of their stages, and the charge fit's settings from them.
#include "qv/property/prop_settings.h"

namespace qv::property {

PropSettings propSettings(const PropOptions& o) {
  PropSettings s;
  RunSettings& run = s.run;
  run.printLevel = o.I(popt::PRINTLEV);
  run.printCoordinates = o.I(popt::PRINTCOORDS);
  run.keepVerbose = o.I(popt::KEEPVERBOSE);
  run.rerun = o.I(popt::PROPRERUN) != 0;
  run.referenceCheck = o.I(popt::TESTPROPS);
  run.recipe = o.I(popt::GXTHERMO);

  s.symmetry.noSymmetry = o.I(popt::NOSYMTRY) != 0;
  s.symmetry.fixedFrame = o.I(popt::NOMOVE) != 0;
  s.symmetry.tidy = o.I(popt::TIDYSYM) == 1;

  OrbitalSettings& orb = s.orbitals;
  orb.ignoreOrbitals = o.I(popt::WAVEFN) == 1;
  orb.printOrbitals = o.I(popt::PRINTMO) > 0;
  orb.energies = o.I(popt::ORBE);
  orb.postHf = o.I(popt::POSTHF);
  orb.pseudo = o.I(popt::PSEUDO);
  orb.exchange = o.I(popt::EXCHANGE);
  orb.deorthog = o.I(popt::DEORTHOG);

  s.geometry.nearest = o.I(popt::NEAREST);
  s.geometry.tables = o.I(popt::BTABLE);
  s.geometry.nearestFactor = o.R(ropt::NEAREST);
  s.geometry.averageMasses = o.I(popt::AVGMASS) != 0;

  PopulationSettings& pop = s.populations;
  pop.natural = o.I(popt::POP);
  pop.nbo = o.I(popt::NBO);
  pop.printNbo = o.I(popt::PRINTNBO) == 1;
  pop.mulliken = o.I(popt::MULPOP);
  pop.bondOrders = o.I(popt::BONDORDER);
  pop.dipole = o.I(popt::DIPOLE);
  pop.moments = o.I(popt::MOMENTS);
  pop.printOverlap = o.I(popt::PRINTS);
  pop.ignoreWarnings = o.I(popt::IGNORE_WARN) != 0;

  ChargeFitSettings& fit = s.chargeFit;
  fit.resolution = o.I(popt::ELCHARGE);
  fit.print = o.I(popt::CHELPPRINT);
  fit.weights = o.I(popt::CHELPWEIGHTS);
  fit.extraCentres = o.I(popt::CHELPXTRA);
  fit.points = o.I(popt::CHELPPOINTS);
  fit.polarisation = o.I(popt::ELP);
  fit.svd = o.I(popt::SVD);
  fit.externalPotential = o.I(popt::USEQCPOT);
  fit.within = o.R(ropt::WITHIN);
  fit.svdThreshold = o.R(ropt::SVDTHRESH);
  fit.shell = o.R(ropt::SHELL);

  s.descriptors.qsar = o.I(popt::QSAR);
  s.descriptors.maxVolumeAtoms = o.I(popt::MAXVOLSIZE);
  s.descriptors.maxWeight = o.R(ropt::MAXPROPWEIGHT);
  s.descriptors.logp = o.I(popt::LOGP);

  FrequencySettings& freq = s.frequencies;
  freq.level = o.I(popt::FREQ);
  freq.approximate = o.I(popt::APPROXFREQ) != 0;
  freq.printModes = o.I(popt::PRINTVIBCOOR) != 0;
  freq.recordFormat = o.I(popt::PARCFORMAT);
  ThermoSettings& th = freq.thermo;
  th.temperatureGiven = o.I(popt::TEMPERATURE) != 0;
  th.temperature = o.R(ropt::TEMPERATURE);
  th.pressureGiven = o.I(popt::PRESSURE) != 0;
  th.pressure = o.R(ropt::PRESSURE);
  th.scale = o.R(ropt::FSCALE);
  th.dropLow = o.I(popt::DROPVIBS) != 0;
  th.dropBelow = o.R(ropt::DROPVIBS);
  th.clamp = o.R(ropt::CLAMPTHERMO);
  th.energyUnits = o.I(popt::DEFUNITS);
  return s;
}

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
