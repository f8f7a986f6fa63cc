// Molecular descriptors: van der Waals volume, area and ovality with their shares per atom, weight,
// frontier-orbital energies, electronegativity, hardness and the estimated polarizability.
#pragma once

#include <cstdint>
#include <vector>

#include "qv/chem/molecule_view.h"
#include "qv/property/prop_settings.h"

namespace qv::property {

struct DescriptorInput {
  chem::MoleculeView atoms;  // bohr; no volume without coordinates
  std::int32_t multiplicity = 1;
  const double* alphaE = nullptr;  // orbital energies, hartree (unitsFlag < 0) or eV
  const double* betaE = nullptr;
  std::int32_t norb = 0;           // orbital energies held
  std::int32_t unitsFlag = -1;
  bool orbitals = false;
  std::int32_t homoAlpha = 0, homoBeta = 0;  // from 1
  double mass = 0.0;
  DescriptorSettings settings;  // QSAR print, the volume's atom and weight limits
};

// Stores the volume descriptors, WEIGHT and the orbital descriptors (global dictionary); prints at
// QSAR level 2.
void qsardesc(const DescriptorInput& in);
// The descriptor weight table's molecular weight (g/mol).
double molecularWeight(std::int32_t natoms, const std::int32_t* z);

}  // namespace qv::property
