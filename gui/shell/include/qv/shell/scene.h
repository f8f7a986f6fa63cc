// What the main window's 3D view shows: the current list's model molecules themselves, entered
// into the viewer again only when what is shown changes (another list, molecule, or the list
// showing several), so the view keeps its turns and zoom while the same molecules stay. Each
// molecule keeps its own display settings.
#pragma once

#include <string>
#include <vector>

#include "qv/viewer/widget.h"

namespace qv::documents {
struct MolDoc;
}

namespace qv::shell {

struct ListEntry;

// The molecule's dipole as its view draws it: the vector of its last results, drawn while the
// molecule's show-dipole switch is on and it has a dipole.
void ShowDipoleOf(viewer::ViewedMolecule* mv, const documents::MolDoc* d);
// The show-dipole switch of a molecule: saved with its structure text, and for a molecule of an
// open list also kept by its identity in the list, so that it outlives the molecule being read
// again before a save.
bool DipoleSwitchOn(const molecule::MoleculeRecord* m);
void SetDipoleSwitch(molecule::MoleculeRecord* m, bool on);

class ViewScene {
 public:
  explicit ViewScene(viewer::ViewerWidget* view);
  ~ViewScene();
  ViewScene(const ViewScene&) = delete;
  ViewScene& operator=(const ViewScene&) = delete;
  // Shows the current molecule of the current list, or all of the list's molecules when it shows
  // several. True when the viewer's molecules were entered again.
  bool sync();
  // Fits what is shown into the view again, about its centre.
  void fit();
  // The model of the current molecule (null without one).
  qv::molecule::MoleculeRecord* currentModel() const { return current_; }
  bool shows(const qv::molecule::MoleculeRecord* m) const;
  // Lets go of the molecules (the view shows nothing) until the next sync.
  void clear();
  // The list closes: the view lets go of its molecules first.
  void forget(const ListEntry* entry);

 private:
  viewer::ViewerWidget* view_;
  molecule::MoleculeRecord* current_ = nullptr;
  std::string key_;
  const ListEntry* entry_ = nullptr;
  std::vector<qv::molecule::MoleculeRecord*> shown_;
};

// The shown molecules' signature: the list, its molecules' revision, the current index and
// whether it shows several.
std::string sceneKey(const ListEntry* entry);

// Shrinks and moves the current molecule into the part of the view the list's plots leave free
// (above its spectra, left of its other plots), when it reaches into them.
void MakeRoomForPlots(viewer::ViewerGLX* view);

}  // namespace qv::shell
