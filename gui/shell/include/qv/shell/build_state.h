// The builder's state in the application: the model kit and the minimiser's driver, the picks of
// the bond and measuring modes so far, the one-step undo of the current molecule and the
// space-bar drag. Held by the application object for the whole run (main thread).
#pragma once

#include <QPointer>
#include <optional>
#include <string>

#include "qv/builder/kit/minimize_driver.h"
#include "qv/builder/kit/model_kit.h"
#include "qv/builder/pick_modes.h"
#include "qv/molecule/molecule.h"

namespace qv::shell {

struct ListEntry;

// The undo state: the molecule's structure text before the last recorded change, with its title,
// for the molecule it belongs to. One step deep: an undo swaps it with the present state and turns
// the title between its "Undo" and "Redo" forms; a new edit replaces it.
struct UndoStep {
  std::string structure;
  std::string title;
  unsigned flags = 0;  // the molecule's change flags in that state: whether its results were valid
};
struct UndoStore {
  const ListEntry* entry = nullptr;
  const molecule::MoleculeRecord* molecule = nullptr;
  std::optional<UndoStep> step;
  std::string pending;
  unsigned pendingFlags = 0;
  bool havePending = false;
  // Whether the store is the current list's current molecule's.
  bool owns() const;
  // Empties the store for the current molecule unless it is already its.
  void takeOver();
};

// The drag word of the molecule under a space-bar drag: bit 0x1 once its undo geometry was saved.
struct BondDrag {
  const molecule::MoleculeRecord* molecule = nullptr;
  int word = 0;
};

struct BuildState {
  QPointer<builder::kit::ModelKit> kit;
  builder::kit::MinimizeDriver* driver = nullptr;
  molecule::CenterRecord* firstBondAtom = nullptr;  // Make Bond's first atom, until its second is clicked
  builder::PickStack measureStack;                  // the measuring modes' picks so far
  UndoStore undo;
  BondDrag bondDrag;
  int minimizeStart = 0;  // the status of the last minimise-mode start
};

}  // namespace qv::shell
