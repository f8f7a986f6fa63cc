// MolList: the molecules one file reads into (a list of one for most formats, one per frame,
// record or model for the others), and the canonical dump that tests and qv_molconv compare.
#pragma once

#include <string>
#include <vector>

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

 private:
  molecule::MoleculeList* target_ = nullptr;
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
