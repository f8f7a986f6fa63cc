// MolList: the molecules one file reads into (a list of one for most formats, one per frame,
// record or model for the others), and the canonical dump that tests and qv_molconv compare.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "qv/molecule/list_services.h"
#include "qv/molecule/molecule.h"

namespace qv::molecule {
struct MoleculeList;
}

namespace qv::formats {

// One SD data item: its field name and the cell rule of its value ("='text'").
struct SDItem {
  std::string name, rule;
};

class MolList {
 public:
  MolList() = default;
  ~MolList();
  MolList(const MolList&) = delete;
  MolList& operator=(const MolList&) = delete;

  // A new empty molecule at the end; null when memory runs out.
  molecule::MoleculeRecord* Add();
  // Frees and drops the last molecule (a record that failed to read).
  void DropLast();
  int Count() const { return static_cast<int>(mols_.size()); }
  molecule::MoleculeRecord* operator[](int i) const { return mols_[static_cast<size_t>(i)]; }
  std::vector<SDItem>& Items(int i) { return items_[static_cast<size_t>(i)]; }
  // The application's list these molecules are read for, or null (tools, tests): names that
  // files give are then made unique in that list.
  void SetTargetList(molecule::MoleculeList* list) { target_ = list; }
  molecule::MoleculeList* TargetList() const { return target_; }
  // Where the readers' alerts and questions go (null: nothing shown, every question its default).
  void SetAlerts(molecule::Alerts* alerts) { alerts_ = alerts; }
  molecule::AlertsRef Alerts() const { return molecule::AlertsRef(alerts_); }
  // Where the readers report their progress: the status given, else the target list's owner's.
  void SetStatus(molecule::StatusSink* status) { status_ = status; }
  molecule::StatusSink& Status() const { return status_ ? *status_ : *molecule::servicesOf(target_).status; }

  // Where the readers of many-record files (XYZ frames, SD records) hand each record as soon as
  // it is complete, then drop it: a file of many records is then read one record at a time, so
  // that what it costs does not grow with the count. A status other than 0 stops the reading
  // with that status. Without a sink every record stays in the list.
  using RecordSink = std::function<int(molecule::MoleculeRecord*, std::vector<SDItem>&)>;
  void SetSink(RecordSink sink) { sink_ = std::move(sink); }
  // The readers' call after each complete record: the last molecule goes to the sink and out of
  // the list (nothing happens without a sink). 0, or the sink's status.
  int Pass();
  // Records handed to the sink so far, and whether any of them had atoms.
  int PassedCount() const { return passed_; }
  bool PassedAtoms() const { return passedAtoms_; }

 private:
  RecordSink sink_;
  int passed_ = 0;
  bool passedAtoms_ = false;
  molecule::MoleculeList* target_ = nullptr;
  molecule::Alerts* alerts_ = nullptr;
  molecule::StatusSink* status_ = nullptr;
  std::vector<molecule::MoleculeRecord*> mols_;
  std::vector<std::vector<SDItem>> items_;
};

// Replaces the molecule's name (an owned copy; null or "" clears it).
void SetMoleculeName(molecule::MoleculeRecord* molecule, const char* name);

// A name a file gives its molecule. Without a list it is taken as it is; with one it is made
// unique there first (a " copy" name, else the next "M" name) and kept only when that worked.
// An empty name changes nothing. 0, or the status of making the name unique.
int AdoptFileName(molecule::MoleculeRecord* molecule, std::string name, molecule::MoleculeList* list);

// Atoms (element, x y z, formal charge, mass number when not the element's default, residue),
// then the bonds sorted by their atom numbers (from 1) with their types.
std::string DumpMolecule(const molecule::MoleculeRecord* molecule);

// Whether every atom's coordinates fit fields of width and precision as AppendFixed writes them
// (width 0: free fields): 0, or kErrCoordinateTooLarge with why naming the first atom that does not.
int CheckCoordinates(const molecule::StructureRecord* structure, int width, int precision, std::string* why);

// An atom's bonds by type, as the atom-typing rules of the writers count them (zero-order
// links not counted).
struct BondTally {
  int single, dbl, triple, aromatic, total;
};
BondTally TallyBonds(const molecule::CenterRecord* atom);

// The completion every reader shares: bond frames, radii, unique labels; hydrogens and dummies
// become the builder's open valences.
void FinishForeignMolecule(molecule::MoleculeRecord* molecule);

}  // namespace qv::formats
