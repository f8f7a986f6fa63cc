/*
 * Turns a molecule's record and a few facts about its document into the texts and switches of a
 * pane. Stored properties are read first; area and volume are measured for small molecules when
 * nothing is stored, and a result may be written back to the properties. The energy and
 * thermochemistry rows are filled last, by functions that can also be called alone and that accept
 * a null molecule. A missing number shows as "Pending", "N/A" or an empty text, depending on the
 * row.
 */
#include "qv/sheet/molecule_pane.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qv/documents/properties.h"
#include "qv/molecule/molecule.h"
#include "qv/sheet/vdw.h"

namespace qv::sheet {

namespace {

constexpr double kHartreeToKcal = 627.51, kHartreeToEv = 27.212, kSolvationKcalToHartree = 0.0015936001;

std::string printed(const char* format, double v, const char* unit = nullptr) {
  // snprintf cuts longer text to fit, so a very long unit is shortened and can't overrun the
  // buffer.
  char buf[128];
  if (unit) std::snprintf(buf, sizeof buf, format, v, unit);
  else std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

// Callers make sure m is not null. out keeps its old value when nothing is stored.
bool firstNumber(molecule::MoleculeRecord* m, const char* name, double& out) {
  const double* v = documents::propGetValue(*documents::molProps(m), name, 1, 1);
  if (!v) return false;
  out = *v;
  return true;
}

void store(molecule::MoleculeRecord* m, const char* name, double value) {
  // Ownership goes to the properties, so there is no free here. Without memory the number is
  // simply not kept and would be measured again.
  auto* v = static_cast<double*>(std::malloc(sizeof(double)));
  if (!v) return;
  *v = value;
  documents::propDeclareValue(documents::molProps(m), name, 1, 1, v);
}

}  // namespace

void fillEnergyRows(molecule::MoleculeRecord* m, MoleculePaneTexts& t, bool solvationAsked) {
  const molecule::EnergyRecord* first = m ? m->energies : nullptr;
  if (!first) {
    t.energy = t.aqueous = t.homo = t.lumo = "Pending";
    t.energyActive = false;
    return;
  }
  // The second energy record is shown when there is one, otherwise the first.
  const molecule::EnergyRecord* e = first->next ? first->next : first;
  if (std::strcmp(e->family, "Molecular Mechanics") == 0) {
    t.aqueous = t.homo = t.lumo = "N/A";
  } else {
    double s = 0;
    if (firstNumber(m, "SOLV_SM54_A", s) || firstNumber(m, "SOLV_SM54_P", s)) {
      // The sum is formed in hartree and then converted as a whole if the record's units are
      // kcal/mol. An energy of -76.4 with a stored -6.3 gives -76.4 - 0.010040 = -76.410040.
      double aq = e->energy + s * kSolvationKcalToHartree;
      if (std::strstr(e->units, "kcal/mol")) aq *= kHartreeToKcal;
      t.aqueous = printed("%.6f %s", aq, e->units);
    } else {
      t.aqueous = solvationAsked ? "Pending" : "N/A";
    }
    double v = 0;
    // Unlike the energy, a missing orbital shows as an empty text. A stored -0.3 is shown as
    // "-8.164 eV".
    t.homo = firstNumber(m, "E_HOMO", v) ? printed("%5.3f %s", v * kHartreeToEv, "eV") : std::string();
    t.lumo = firstNumber(m, "E_LUMO", v) ? printed("%5.3f %s", v * kHartreeToEv, "eV") : std::string();
  }
  if (e->display) {
    // The basis names the energy when there is one, otherwise the method does.
    t.energyCaption = std::string(e->basis[0] ? e->basis : e->method) + ":";
    t.energy = e->display;
  } else {
    t.energy = " ";
  }
  t.energyActive = true;
}

void fillThermoRows(molecule::MoleculeRecord* m, MoleculePaneTexts& t) {
  // kcal/mol for the energies and kcal/(mol K) for the entropy, as the back end stores them.
  double zpe = 0, h = 0, s = 0, g = 0, temperature = 0;
  // All four numbers are needed, or the whole block is hidden; only the temperature in the title
  // is optional. m is tested first because firstNumber needs it.
  t.thermoShown = m && firstNumber(m, "ZEROPOINT", zpe) && firstNumber(m, "H_TOT", h) && firstNumber(m, "S_TOT", s) &&
                  firstNumber(m, "G_THERMO", g);
  if (!t.thermoShown) {
    t.thermoTitle = t.zeroPoint = t.enthalpy = t.entropy = t.freeEnergy = "";
    return;
  }
  t.thermoTitle = firstNumber(m, "THERMO_TEMP", temperature) ? printed("Thermochemistry (%.2f K)", temperature)
                                                              : std::string("Thermochemistry");
  t.zeroPoint = printed("%.3f %s", zpe, "kcal/mol");
  t.enthalpy = printed("%.3f %s", h, "kcal/mol");
  // Shown in the smaller unit: a stored 0.045 becomes "45.000 cal/(mol K)".
  t.entropy = printed("%.3f %s", s * 1000.0, "cal/(mol K)");
  t.freeEnergy = printed("%.3f %s", g, "kcal/mol");
}

MoleculePaneTexts fillMoleculePane(molecule::MoleculeRecord* m, const MoleculePaneFacts& f) {
  MoleculePaneTexts t;
  if (!m) return t;
  t.label = m->nameString ? m->nameString : m->name ? m->name : "";
  t.labelEditable = f.lockState == 0;
  t.warning = f.resultWarning;
  // The dipole is shown for neutral molecules only; with a net charge its value depends on the
  // choice of origin.
  if (f.hasDipole && f.totalCharge == 0) {
    t.dipole = printed("%.2f debyes", f.dipole);
    t.dipoleBoxActive = true;
  } else {
    t.dipole = "N/A";
  }
  t.dipoleBoxTicked = f.showDipole;
  t.formula = f.formula;
  t.weight = printed("%5.3f", molecule::MolecularWeight(m));

  const int atoms = m->mainStructure ? m->mainStructure->centerCount : 0;
  double area = 0, volume = 0, computedVolume = 0;
  bool computed = false;
  if (firstNumber(m, "CPKAREA", area) || firstNumber(m, "SURF_1", area)) {
    t.area = printed("%5.3f", area);
  } else if (atoms <= 99 && checkSurfaceAreaVolume(m, &computedVolume, &area)) {
    // One measurement gives both numbers, and the flag lets the volume below use it without a
    // second one.
    computed = true;
    store(m, "SURF_1", area);
    t.area = printed("%5.3f", area);
  } else {
    t.area.clear();
  }
  if (firstNumber(m, "CPKVOLUME", volume) || firstNumber(m, "VOLUME_1", volume)) {
    t.volume = printed("%5.3f", volume);
  } else if (computed) {
    t.volume = printed("%5.3f", computedVolume);
  } else if (atoms <= 99 && checkSurfaceAreaVolume(m, &volume, &area)) {
    store(m, "VOLUME_1", volume);
    t.volume = printed("%5.3f", volume);
  } else {
    t.volume.clear();
  }

  // State 2 is a lock the user can't change here. Any other nonzero state ticks the box, which can
  // be changed only by the file's owner.
  if (f.lockState == 2) {
    t.lockTitle = "Run-Locked";
    t.lockTicked = true;
    t.lockActive = false;
  } else {
    t.lockTitle = "Read-Only";
    t.lockTicked = f.lockState != 0;
    t.lockActive = f.ownsFile;
  }
  fillEnergyRows(m, t, f.solvationAsked);
  fillThermoRows(m, t);
  return t;
}

LockRefusal lockRefusal(const std::string& name, bool unsavedChanges) {
  // An empty result means there is no objection to locking.
  if (!unsavedChanges) return {};
  return {"\"" + name + "\" has been modified since it was last saved, and can't be locked.",
          "You must save this molecule before locking it."};
}

}  // namespace qv::sheet
