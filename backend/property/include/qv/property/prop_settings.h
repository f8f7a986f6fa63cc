// The property words as the records of the stages that read them, built once from the options
// the keyword reader filled (propSettings); the driver lays what the archive settles over them and
// a previous property archive may switch computations off (chkisotopes). The stages read these
// fields, never the option slots.
#pragma once

#include <cstdint>

#include "qv/esp/chelp_settings.h"
#include "qv/property/prop_stop.h"

namespace qv::property {

// The step as a whole.
struct RunSettings {
  std::int32_t printLevel = 0;        // PRINTLEV, PROPPRINT
  std::int32_t printCoordinates = 0;  // PRINTCOORDS (PRINTMO and PRINTVIBCOOR set it too)
  std::int32_t keepVerbose = -1;      // KEEPVERBOSE
  bool rerun = false;                 // PROPRERUN
  std::int32_t referenceCheck = 0;    // TESTPROPS
  std::int32_t recipe = 0;            // GXTHERMO
  bool energyInKcal = false;          // a mechanics or semi-empirical archive (set by the driver)
  std::int32_t pruneArchive = 0;      // PRUNEARCHIVE (read by no stage)
  bool operator==(const RunSettings&) const = default;
};

struct SymmetrySettings {
  bool noSymmetry = false;  // NOSYMTRY (also the deck keyword)
  bool fixedFrame = false;  // NOMOVE
  bool tidy = false;        // TIDYSYM
  bool abelian = false;     // ABEL (read by no stage)
  bool operator==(const SymmetrySettings&) const = default;
};

struct OrbitalSettings {
  bool ignoreOrbitals = false;  // IGNOREWVFN; USEBADWAVEFN and GXTHERMO=T1 clear it
  bool printOrbitals = false;   // PRINTMO
  std::int32_t energies = 1;    // ORBE
  std::int32_t postHf = -1;     // POSTHF 2, NOPOSTHF 0; -1 settled by the driver from the level
  std::int32_t pseudo = -1;     // the core-potential threshold (from the archive)
  std::int32_t exchange = 0;    // EXCHANGE, MIX
  std::int32_t deorthog = 0;    // DEORTHOG
  bool unrestricted = false;    // an unrestricted archive (set by the driver)
  bool operator==(const OrbitalSettings&) const = default;
};

struct GeometrySettings {
  std::int32_t nearest = 0;    // NEAREST 2, BTABLE 1
  std::int32_t tables = 0;     // BTABLE bits: 1 bonds, 2 angles, 4 dihedrals
  double nearestFactor = 1.2;  // NEAREST
  bool averageMasses = false;  // AVGMASS
  bool operator==(const GeometrySettings&) const = default;
};

struct PopulationSettings {
  std::int32_t natural = 1;       // POP
  std::int32_t nbo = 0;           // NBO: 2 normal, 1 ionic, 3 three-centre
  bool printNbo = false;          // PRINTNBO
  std::int32_t mulliken = 1;      // MULPOP
  std::int32_t bondOrders = 0;    // BONDORDER
  std::int32_t dipole = 1;        // DIPOLE
  std::int32_t moments = 1;       // MOMENTS (also the moments of inertia)
  std::int32_t printOverlap = 0;  // PRINTS
  bool ignoreWarnings = false;    // IGNORE_WARN
  bool operator==(const PopulationSettings&) const = default;
};

struct ChargeFitSettings {
  std::int32_t resolution = 1;          // ELCHARGE: 0 no fit, -999 too many atoms
  std::int32_t print = 0;               // CHELPPRINT
  std::int32_t weights = 0;             // CHELPWEIGHTS
  std::int32_t extraCentres = 2;        // CHELPXTRA
  std::int32_t points = 1;              // CHELPPOINTS
  std::int32_t polarisation = 0;        // ELP
  std::int32_t svd = 2;                 // SVD
  std::int32_t externalPotential = -1;  // USEQCPOT
  double within = 0.0;                  // WITHIN
  double svdThreshold = 1.0e-5;         // SVDTHRESH
  double shell = 5.5;                   // SHELL
  bool operator==(const ChargeFitSettings&) const = default;
};

struct DescriptorSettings {
  std::int32_t qsar = 1;            // QSAR
  std::int32_t maxVolumeAtoms = 0;  // MAXVOLSIZE
  double maxWeight = 600.0;         // MAXPROPWEIGHT, NOAREAVOL
  std::int32_t logp = 4;            // LOGP bits: 0x4 Ghose-Crippen, 0x1 Villar, 0x2 Dixon; 0x40.. printed
  std::int32_t volumePoints = 0;    // VPTS, AARCS, APTS (read by no stage)
  std::int32_t areaArcs = 0;
  std::int32_t areaPoints = 0;
  bool operator==(const DescriptorSettings&) const = default;
};

struct ThermoSettings {
  bool temperatureGiven = false;  // TEMPERATURE
  double temperature = 298.15;
  bool pressureGiven = false;  // PRESSURE
  double pressure = 1.0;
  double scale = 1.0;    // FSCALE
  bool dropLow = false;  // DROPVIBS
  double dropBelow = 0.0;
  double clamp = 0.0;            // CLAMPTHERMO
  std::int32_t energyUnits = 0;  // DEFUNITS: 1 kcal, 2 hartree, else kJ
  bool operator==(const ThermoSettings&) const = default;
};

struct FrequencySettings {
  std::int32_t level = 0;         // FREQ (deck), THERMO 2, PRINTFREQ 3; -1 a transition-state archive
  bool approximate = false;       // APPROXFREQ
  bool printModes = false;        // PRINTVIBCOOR
  std::int32_t recordFormat = 0;  // PARCFORMAT
  ThermoSettings thermo;
  bool operator==(const FrequencySettings&) const = default;
};

// Read by no stage: the reader checks the words and keeps what they say.
struct SolvationSettings {
  std::int32_t model = 0;  // SOLVENT bits
  double radius = 0.0;     // SOLVRAD
  bool operator==(const SolvationSettings&) const = default;
};

struct PropSettings {
  RunSettings run;
  SymmetrySettings symmetry;
  OrbitalSettings orbitals;
  GeometrySettings geometry;
  PopulationSettings populations;
  ChargeFitSettings chargeFit;
  DescriptorSettings descriptors;
  FrequencySettings frequencies;
  SolvationSettings solvation;
  bool operator==(const PropSettings&) const = default;
};

// The charge-fit library's settings (qv::esp::qvchelp) from the records: the fit's own with the
// populations', the descriptors' and the print level.
esp::ChelpSettings chelpSettings(const PropSettings& settings);

}  // namespace qv::property
