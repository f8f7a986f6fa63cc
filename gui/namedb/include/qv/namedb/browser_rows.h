// What the database browsers list, without their windows: the mini browser's rows per theory with
// relative energies, the browser's rows per hit under the theory filter, its options text and its
// column widths.
#pragma once

#include <string>
#include <vector>

namespace qv::namedb {

struct NameCluster;
struct NameEntry;

// kJ/mol per hartree, as the captions use it.
inline constexpr double kKJPerHartree = 2625.5;

struct BrowserRow {
  const NameEntry* entry = nullptr;
  std::string caption;  // mini browser: the theory, or "rel.Energy:%f" for a child
  std::string weight;   // browser: "%8.3f"
  std::string theory;
  std::vector<const NameEntry*> children;
};

// One top-level row per theory (its lowest-energy entry), the others of that theory its children
// in ascending energy.
std::vector<BrowserRow> MiniBrowserRows(const NameCluster& cluster);
// The caption of a child row under its parent row's entry.
std::string RelativeEnergyCaption(const NameEntry& child, const NameEntry& parent);

// The theory filter of the browser's options: name~flag~ pairs, the "Other" option for theories
// no option names.
struct TheoryOptions {
  struct Option {
    std::string name;
    int enabled = 0;
  };
  std::vector<Option> options;
  int other = 0;
  int destination = 0;  // 0 a new molecule list, 1 the current document
  static TheoryOptions Parse(const std::string& text, const std::string& destination);
  static const char* Default() {
    return "3-21G~1~6-31G*~0~EDF1/6-31G*~0~B3LYP/6-31G*~0~MP2/6-31G*~0~Other~0~";
  }
  std::string Text() const;
  // "CurrDocument" or "NewDocument", as the preference stores the destination.
  std::string DestinationText() const { return destination == 1 ? "CurrDocument" : "NewDocument"; }
  bool Matches(const std::string& theory) const;
  // The flag of the option of that name (case-insensitive); found says whether one exists.
  int Enabled(const std::string& name, bool* found = nullptr) const;
  // Sets the option of that name, appending it when no option has it; "Other" also sets other.
  void Set(const std::string& name, int enabled);
  // The first enabled option, or "" when none is.
  std::string PrimaryTheory() const;
};

// A hit's row: its first entry of a listed theory, the further ones of that cluster its children;
// false when no entry of the cluster is listed.
bool BrowserRowForHit(const NameCluster& cluster, const TheoryOptions& filter, BrowserRow* row);

// Column widths of the hit table (name, weight, theory) for a table of that width less its
// scroll bar.
struct ColumnWidths {
  int name, weight, theory;
};
ColumnWidths BrowserColumnWidths(int tableWidth, int scrollBarWidth, bool theoryColumn);

}  // namespace qv::namedb
