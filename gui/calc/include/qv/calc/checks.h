// The checks a set-up passes for each molecule before it is committed: charge and multiplicity
// fields, electrons against multiplicity, and the elements the chosen method and basis support.
// Qt-free; a refusal carries the alert's texts.
#pragma once

#include <string>
#include <vector>

#include "qv/calc/setup.h"
#include "qv/molecule/molecule.h"

namespace qv::calc {

struct SetupCheck {
  bool accepted = true;
  std::string message;
  std::string informative;
};

// Valence electrons by atomic number (0 below 1 and from 87 on).
int ValenceElectrons(int atomicNumber);
// Over the molecule's atoms with atomic number above 0.
int ValenceElectronTotal(const qv::molecule::MoleculeRecord* molecule);

// A charge word (Dianion .. Dication) or a number (no number reads as 0) not above twice the
// valence total; the value goes to *charge.
SetupCheck validateCharge(const std::string& text, const std::string& moleculeName, int valenceTotal, int* charge);
// A multiplicity word (Singlet .. 10) or 1 to 4; the value goes to *multiplicity.
SetupCheck validateMultiplicity(const std::string& text, int* multiplicity);
// Refused when the electron count and the multiplicity have the same parity.
SetupCheck CheckElectChargeMult(int valenceTotal, const std::string& moleculeName, int charge, int multiplicity);

// The elements (1 to 102) a set-up's method and basis can treat: the semi-empirical methods from
// the "atnum" lines of params.<method> and params.<method>D in paramsDir, the bases from what our
// basis library holds; all for anything else.
std::vector<bool> SupportedElements(const NewSetup& setup, const std::string& paramsDir);
SetupCheck CheckElements(const qv::molecule::MoleculeRecord* molecule, const std::string& moleculeName, const NewSetup& setup,
                         const std::string& paramsDir);

// The commit's checks for one molecule in order: charge, multiplicity, electrons (not for
// mechanics), elements (skipped while Option is held). Accepted values go into setup.
SetupCheck CheckMoleculeSetup(const qv::molecule::MoleculeRecord* molecule, const std::string& moleculeName, NewSetup& setup,
                              const std::string& chargeText, const std::string& multiplicityText, bool optionHeld,
                              const std::string& paramsDir);

}  // namespace qv::calc
