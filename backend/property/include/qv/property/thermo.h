// Ideal-gas thermodynamic quantities from harmonic frequencies, and the principal moments of inertia.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "qv/chem/molecule_view.h"
#include "qv/io/prop_dict.h"
#include "qv/property/prop_settings.h"

namespace qv::property {

// ZPE, G, E_t, E_r, H_vib, S_t, S_r, S_vib (kcal/(mol K)), Cv_t, Cv_r, Cv_vib (cal/(mol K)),
// H_tot, S_tot (kcal/(mol K)), Cv_tot; energies in kcal/mol.
using ThermoResult = std::array<double, 14>;

// The principal moments (amu A^2, ascending) and the total mass, from coordinates in bohr.
void inertia(std::int32_t natoms, const double* bohr, const double* masses, double& totalMass, double moments[3]);

struct ThermoCalc {
  double sTot = 0, hTot = 0, g = 0, cvTot = 0;
  double sElectronic = 0;  // R ln(multiplicity), cal/(mol K), inside sTot
  std::int32_t modified = 0;
  std::vector<std::array<double, 5>> table;  // rows of the work table (nv + 4)
};
// The statistical mechanics; `group` as chosen by thermo (linear "CIV"/"DIH").
ThermoCalc thermcalc(const std::string& group, std::int32_t order, const std::vector<double>& nu,
                     const double moments[3], double mass, double cutoff, double clamp, double T, double P,
                     double scale, std::int32_t multiplicity = 1);

struct ThermoInput {
  chem::MoleculeView atoms;  // bohr
  std::string group = "C1 ";
  std::int32_t order = 1;
  const double* masses = nullptr;
  double T = 298.15, P = 1.0;
  std::vector<double> frequencies;
  std::vector<std::string> labels;
  const double* intensities = nullptr;  // may be null
  ThermoSettings settings;              // units, scale, low-frequency cut-off and clamp (T and P are above)
  std::int32_t printLevel = 0;
  std::int32_t multiplicity = 1;  // 2S+1 of the ground state: its electronic entropy
};
// Prints the table at the print level and returns the results; stores the MM4 entries when the
// dictionary holds MM4_HOFTERM1.
ThermoResult thermo(const ThermoInput& in, qv::io::PropDict* dict);

}  // namespace qv::property
