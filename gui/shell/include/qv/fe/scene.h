// What the main window's 3D view shows: model molecules made from the current list's molecules
// (elements and coordinates, bonds perceived from the geometry), made again only when what is
// shown changes, so the view keeps its turns and zoom while the same molecules stay.
#pragma once

#include <memory>
#include <string>

#include "qv/viewer/widget.h"

namespace qv::inline formats {
class MolList;
}

namespace qv::inline fe {

struct ListEntry;

class ViewScene {
 public:
  explicit ViewScene(ViewerWidget* view);
  ~ViewScene();
  ViewScene(const ViewScene&) = delete;
  ViewScene& operator=(const ViewScene&) = delete;
  // Shows the current molecule of the current list, or all of the list's molecules when it shows
  // several. True when the model molecules were made again.
  bool sync();
  // Fits what is shown into the view again, about its centre.
  void fit();
  // The model of the current molecule (null without one).
  _Molecule* currentModel() const { return current_; }
  // Drops the models (the view shows nothing) until the next sync.
  void clear();

 private:
  ViewerWidget* view_;
  std::unique_ptr<MolList> models_;
  _Molecule* current_ = nullptr;
  std::string key_;
};

// The shown molecules' signature: the list, the current index and every atom's element and
// position, so an edit of the stand-in list is seen as a change.
std::string sceneKey(const ListEntry* entry);

}  // namespace qv::inline fe
