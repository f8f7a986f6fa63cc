// What the main window's 3D view shows: model molecules made from the current list's molecules
// (elements and coordinates, bonds perceived from the geometry), made again only when what is
// shown changes, so the view keeps its turns and zoom while the same molecules stay.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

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
  // Takes the current list as shown without making its models again (a builder change that
  // was written back into the list's molecule).
  void adopt();
  // Forgets the display settings kept for a list's molecules (the list closes).
  void forget(const ListEntry* entry);

 private:
  ViewerWidget* view_;
  std::unique_ptr<MolList> models_;
  _Molecule* current_ = nullptr;
  std::string key_;
  // The models shown (list index, model) and the display settings of molecules shown before,
  // so a molecule keeps its style when the list steps away from it and back.
  const ListEntry* entry_ = nullptr;
  std::vector<std::pair<int, _Molecule*>> shown_;
  std::map<std::pair<const ListEntry*, int>, DisplaySettings> kept_;
};

// The shown molecules' signature: the list, the current index and every atom's element and
// position, so an edit of the stand-in list is seen as a change.
std::string sceneKey(const ListEntry* entry);

}  // namespace qv::inline fe
