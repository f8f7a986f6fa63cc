// The table of ready-made columns and rows and how an entry becomes a column or a row.
#include "qv/sheet/ready_items.h"

namespace qv::sheet {

namespace {

// An entry's position is its identity: kRules, isOrbitalItem and the index tests in makeReadyItem
// all count on this order. Inserting or moving an entry means changing each of them too.
constexpr ReadyItemEntry kItems[kReadyItemCount] = {
    {"E ", "Citm", UnitKind::energy},
    {"E aq ", "Citm", UnitKind::energy},
    {"rel. E ", "Citm", UnitKind::energy},
    {"rel. E aq ", "Citm", UnitKind::energy},
    {"E LUMO ", "Citm", UnitKind::energy},
    {"E HOMO ", "Citm", UnitKind::energy},
    {"Dipole (debye)", "Citm", UnitKind::none},
    {"CPK Area ", "Citm", UnitKind::length},
    {"CPK Volume ", "Citm", UnitKind::length},
    {"Molecular Weight (amu) ", "Citm", UnitKind::none},
    {"Boltzmann Distribution ", "Citm", UnitKind::none},
    {"Totals", "Ritm", UnitKind::none},
    {"Averages", "Ritm", UnitKind::none},
};

// The label is appended to the item's title and the factor to the text of its rule; an empty
// factor leaves the rule's own unit.
struct Unit {
  const char* label;
  const char* factor;
};
constexpr Unit kEnergyUnits[kEnergyUnitCount] = {
    {"(kcal/mol)", "*@hart2kcal"}, {"(au)", ""}, {"(kJ/mol)", "*@hart2kj"}, {"(eV)", "*@hart2ev"}};
// Areas and volumes are computed in Å² and Å³; nm gives a factor for each.
struct LengthUnit {
  const char* label;
  const char* areaFactor;
  const char* volumeFactor;
};
// Both labels leave the bracket open; makeReadyItem closes it with the square or cube sign. The
// factors follow from 1 Å = 0.1 nm: 250 Å² times 0.01 is 2.5 nm².
constexpr LengthUnit kLengthUnits[kLengthUnitCount] = {{"(\xC3\x85", "", ""}, {"(nm", "*0.01", "*0.001"}};

// Orbital energies are read in eV; they follow the energy popup once the user has chosen in it.
constexpr int kOrbitalDefaultChoice = 3;

bool isOrbitalItem(int index) { return index == 4 || index == 5; }

}  // namespace

const ReadyItemEntry* readyItemEntry(int index) {
  return index >= 0 && index < kReadyItemCount ? &kItems[index] : nullptr;
}

// A choice out of range changes nothing, so energyChosen stays false and the orbital items keep
// their own default.
void UnitChoices::setEnergy(int choice) {
  if (choice < 0 || choice >= kEnergyUnitCount) return;
  energy = choice;
  energyChosen = true;
}
void UnitChoices::setLength(int choice) {
  if (choice >= 0 && choice < kLengthUnitCount) length = choice;
}
const char* energyUnitLabel(int choice) {
  return choice >= 0 && choice < kEnergyUnitCount ? kEnergyUnits[choice].label : "";
}
const char* lengthUnitLabel(int choice) {
  return choice >= 0 && choice < kLengthUnitCount ? kLengthUnits[choice].label : "";
}

// Fails just for an index outside the table, leaving item untouched. The fields of units index the
// unit tables directly, so they must be in range, as the setters keep them.
bool makeReadyItem(int index, const std::string& ref, const UnitChoices& units, ReadyItem& item) {
  const ReadyItemEntry* e = readyItemEntry(index);
  if (!e) return false;
  // The null entries are those the switch below builds itself; assigning a null pointer to a
  // std::string is undefined, so each needs its own case.
  static const char* const kRules[kReadyItemCount] = {
      "=@energy", nullptr, nullptr, nullptr, "=@lumo", "=@homo", "=@dipole", "=@cpkarea", "=@cpkvolume",
      "=@weight", "=@boltzDist(298.15)", "=@sum", "=@avg"};
  // Leaves the @ref bracket open for each use to close. With ref "water", index 2 becomes
  // =(@energy-@ref(@row("water"),@energy)), and the unit factor then follows.
  const std::string refRow = "@ref(@row(\"" + ref + "\"),";
  item.title = e->description;
  switch (index) {
    case 1: item.rule = "=(@energyaq+@energy)"; break;
    case 2: item.rule = "=(@energy-" + refRow + "@energy))"; break;
    case 3:
      item.rule = "=((@energy-" + refRow + "@energy))+(@energyaq-" + refRow + "@energyaq)))";
      break;
    default: item.rule = kRules[index];
  }
  if (e->unit == UnitKind::energy) {
    // Before any choice index 4 gives "E LUMO (eV)" with =@lumo*@hart2ev; after setEnergy(2) it
    // gives "(kJ/mol)" and *@hart2kj.
    const int choice = isOrbitalItem(index) && !units.energyChosen ? kOrbitalDefaultChoice : units.energy;
    item.title += kEnergyUnits[choice].label;
    item.rule += kEnergyUnits[choice].factor;
  } else if (e->unit == UnitKind::length) {
    const LengthUnit& u = kLengthUnits[units.length];
    item.title += u.label;
    item.title += index == 7 ? "\xC2\xB2)" : index == 8 ? "\xC2\xB3)" : ")";
    item.rule += index == 7 ? u.areaFactor : u.volumeFactor;
  }
  if (index == 10) item.title = "Boltzmann Dist.";
  item.customRow = index >= 11;
  return true;
}

int addReadyItem(Sheet& sheet, int index, int referenceRow, const UnitChoices& units) {
  std::string ref;
  // Row 0 is the header and cannot be a reference; without a usable row the name stays empty.
  if (sheet.valid(referenceRow, 0) && referenceRow >= 1) ref = sheet.cell(referenceRow, 0).title;
  ReadyItem item;
  if (!makeReadyItem(index, ref, units, item)) return -1;
  const int at = item.customRow ? sheet.addCustomRow(item.title, item.rule) : sheet.addColumn(item.title, item.rule);
  // The new cells are merely flagged when added; this evaluates them.
  sheet.update(nullptr);
  return at;
}

int addDroppedReadyItem(Sheet& sheet, int index, int selectedRow, const UnitChoices& units) {
  return addReadyItem(sheet, index, selectedRow >= 1 ? selectedRow : 1, units);
}

}  // namespace qv::sheet
