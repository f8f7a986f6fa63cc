// What the property palette's molecule pane shows of a molecule: the energy rows of its last
// calculation, the dipole, formula, weight, CPK area and volume, the thermochemistry of a
// frequency job, and the lock box. Energies are held in hartrees and shown in the record's unit;
// orbital energies in eV; thermochemistry in the units the properties back end stores it in.
#pragma once

#include <string>

namespace qv::molecule {
struct MoleculeRecord;
}

namespace qv::sheet {

// What the application knows of the molecule beyond its record.
struct MoleculePaneFacts {
  bool hasDipole = false;
  double dipole = 0;     // debyes
  int totalCharge = 0;   // of the calculation set-up
  bool showDipole = false;
  std::string formula;
  int lockState = 0;     // 0 unlocked, 1 locked, 2 locked while a job runs
  bool ownsFile = false; // the user may change the file's write bits
  std::string resultWarning;  // the last job's warning on its result ("saddle point: ...")
  bool solvationAsked = false;  // the property input asks for the aqueous energy
};

struct MoleculePaneTexts {
  std::string title = "Molecule Properties";
  std::string label = " ";  // the molecule's name
  bool energyActive = false;
  std::string energyCaption = "Energy:", energy = "Pending", aqueousCaption = "aqueous:", aqueous = "Pending",
              homo = "Pending", lumo = "Pending";
  std::string dipole = " ";
  bool dipoleBoxActive = false, dipoleBoxTicked = false;
  std::string formula = "---", weight = " ", area = " ", volume = " ";
  // Zero-point energy, thermal enthalpy, entropy and free energy (H - TS) corrections, at the
  // temperature of the job; absent without a frequency job's results.
  bool thermoShown = false;
  std::string thermoTitle, zeroPoint, enthalpy, entropy, freeEnergy;
  // Over the energy rows: the last job's warning on its result, empty without one.
  std::string warning;
  std::string lockTitle = "Read-Only";
  bool lockTicked = false, lockActive = false, labelEditable = false;
};

// The energy rows of the molecule's second energy record, else its first. Without a solvation
// energy the aqueous row waits ("Pending") only when one was asked for, else reads "N/A".
void fillEnergyRows(molecule::MoleculeRecord* molecule, MoleculePaneTexts& texts, bool solvationAsked = true);
// The thermochemistry rows from the ZEROPOINT, H_TOT, S_TOT, G_THERMO and THERMO_TEMP properties.
void fillThermoRows(molecule::MoleculeRecord* molecule, MoleculePaneTexts& texts);
// The whole pane. Area and volume not stored are computed for fewer than 100 atoms and kept as
// SURF_1 and VOLUME_1.
MoleculePaneTexts fillMoleculePane(molecule::MoleculeRecord* molecule, const MoleculePaneFacts& facts);

// Why a molecule cannot be locked now ("" when it can): unsaved structural changes.
struct LockRefusal {
  std::string message, detail;
};
LockRefusal lockRefusal(const std::string& name, bool unsavedChanges);

}  // namespace qv::sheet
