// The builder's state in the application: the model kit and the minimiser's driver, the picks of
// the bond and measuring modes so far, the one-step undo of the current molecule and the
// space-bar drag. Held by the application object for the whole run (main thread).
#pragma once

#include <QPointer>
#include <functional>
#include <optional>
#include <string>

#include "qv/builder/kit/minimize_driver.h"
#include "qv/builder/kit/model_kit.h"
#include "qv/builder/library.h"
#include "qv/builder/pick_modes.h"
#include "qv/molecule/molecule.h"
#include "qv/molecule/services.h"

class QAction;
class QMenu;

namespace qv::labelpalette {
class LabelPalette;
}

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

// The kit's library: it lives as long as the kit; its molecules sit on a view collection of their own.
struct LibraryStore {
  builder::KitLibrary library;
  molecule::ViewerGLX* pools = nullptr;
  void release();
};

// The label palette and the list and molecule it was last pointed at.
struct LabelPaletteTarget {
  QPointer<labelpalette::LabelPalette> palette;
  const void* list = nullptr;
  const void* molecule = nullptr;
};

// What the model asks of the application: alerts and questions in boxes, the status bar's entry,
// the builder's undo steps, redraws and recentring, the main view's picks.
class ShellModelServices final : public molecule::Alerts,
                                 public molecule::StatusEntry,
                                 public molecule::EditLog,
                                 public molecule::PickLog {
 public:
  void alert(const char* text, int kind, int sound) override;
  void notice(const char* text) override;
  int question(const char* text, const char* informative, const char* defaultButton,
               const char* otherButton) override;
  int threeButtonQuestion(const char* text, const char* informative, const char* defaultButton,
                          const char* otherButton, const char* thirdButton) override;
  void saveUndoGeometry(molecule::MoleculeRecord* m) override;
  void geometryChange(molecule::MoleculeRecord* m, const char* undoText) override;
  void redraw(molecule::MoleculeRecord* m) override;
  void recentre(molecule::MoleculeRecord* m, int hadAtoms) override;
  void setConstrainedState(int state) override;
  bool numericEntry(char* text, int size) override;
  void clearPickStack(molecule::MoleculeRecord* m) override;
};

struct BuildState {
  BuildState() = default;
  // The services point into the state itself.
  BuildState(const BuildState&) = delete;
  BuildState& operator=(const BuildState&) = delete;
  ShellModelServices answers;
  molecule::ModelServices modelServices{&answers, &answers, &answers,
                                        &answers};  // every list molecule holds it
  builder::BuildContext context;  // the kit's choice, which the kit window writes and the clicks read
  QPointer<builder::kit::ModelKit> kit;
  builder::kit::MinimizeDriver* driver = nullptr;
  molecule::CenterRecord* firstBondAtom = nullptr;  // Make Bond's first atom, until its second is clicked
  builder::PickStack measureStack;                  // the measuring modes' picks so far
  UndoStore undo;
  BondDrag bondDrag;
  int minimizeStart = 0;  // the status of the last minimise-mode start
  std::string scrap;      // the builder's private clipboard: the structure text of the last copy
  LibraryStore library;
  LabelPaletteTarget labels;
  // Scripted runs choose the builder's contextual menu item themselves (null: the menu is shown).
  std::function<QAction*(QMenu&)> contextMenuScript;
};

}  // namespace qv::shell
