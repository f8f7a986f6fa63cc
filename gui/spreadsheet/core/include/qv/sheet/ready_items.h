// The ready-made items a sheet offers: eleven columns of common quantities (energies in a chosen
// energy unit, orbitals, dipole, CPK area and volume in a chosen length unit, weight, Boltzmann
// distribution) and two custom rows (totals, averages).
#pragma once

#include <string>

#include "qv/sheet/sheet.h"

namespace qv::sheet {

inline constexpr int kReadyItemCount = 13;
enum class UnitKind { none, length, energy };

struct ReadyItemEntry {
  const char* description;
  const char* flavour;  // the drag kind: "Citm" a column, "Ritm" a custom row
  UnitKind unit;
};
// Entry 0..12, or null.
const ReadyItemEntry* readyItemEntry(int index);

// The unit choices, the application's and not saved: energy 0 kcal/mol, 1 au, 2 kJ/mol (the
// first), 3 eV; length 0 Å (the first), 1 nm. Orbital energies (E HOMO, E LUMO) come in eV
// until the user chooses an energy unit; from then on they take that choice. A fresh value is
// the choices as the application starts (nothing chosen yet).
inline constexpr int kEnergyUnitCount = 4, kLengthUnitCount = 2;
struct UnitChoices {
  int energy = 2, length = 0;
  bool energyChosen = false;
  void setEnergy(int choice);  // out-of-range choices are ignored
  void setLength(int choice);
};
const char* energyUnitLabel(int choice);
const char* lengthUnitLabel(int choice);

struct ReadyItem {
  std::string title, rule;
  bool customRow = false;
};
// The title and rule of an entry in the units chosen; referenceName names the molecule that
// relative energies refer to. False for an index that names no entry.
bool makeReadyItem(int index, const std::string& referenceName, const UnitChoices& units, ReadyItem& item);

// Adds an entry to a sheet as a column (or a custom row for the totals and averages), relative
// energies taken to the molecule of referenceRow. The undo and the list's changed mark are the
// caller's. Returns the new column or row, or -1 when the index names no entry.
int addReadyItem(Sheet& sheet, int index, int referenceRow, const UnitChoices& units);
// The same for an item dropped from the add-items list: the reference is the selected row when
// one of row 1 or below is selected (selectedRow), else row 1.
int addDroppedReadyItem(Sheet& sheet, int index, int selectedRow, const UnitChoices& units);

}  // namespace qv::sheet
