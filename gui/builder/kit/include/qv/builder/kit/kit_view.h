// The kit's own 3D view of the current library fragment: the user turns the fragment with the
// mouse and clicks the free valence through which it will be attached.
#pragma once

#include "qv/builder/build_mode.h"
#include "qv/molecule/molecule.h"
#include "qv/viewer/widget.h"

namespace qv::builder::kit {

// Drag cursors of the kit view by modifier bits (0x100 command, 0x200 shift, 0x800 option).
inline constexpr int kCursorRotate = 130, kCursorTranslate = 134, kCursorScale = 138, kCursorSpin = 139,
                     kCursorShift = 141;
int kitDragCursor(unsigned modifiers);

// Carbon modifier bits of a Qt modifier set: Ctrl is command, Alt option, Meta control.
unsigned kitModifiers(Qt::KeyboardModifiers m);

class KitView : public qv::viewer::ViewerWidget {
 public:
  explicit KitView(QWidget* parent = nullptr);
  // Shows the molecule alone (null: nothing) fitted into the view, its first free valence
  // preselected as the attachment site.
  void showFragment(qv::molecule::MoleculeRecord* molecule);
  qv::molecule::MoleculeRecord* fragment() const;
  // The attachment site on the pick stack, or null.
  qv::molecule::CenterRecord* site() const;
  // Picks the site at a view point (v from the top): 1 when something was picked, else 0.
  int FragPickEntity(qv::viewer::Point p);
  // Sets the drag cursor for the modifiers when it changed, or always when forced.
  void setDragCursor(unsigned modifiers, bool force);
  int lastCursor() const { return lastCursor_; }

 private:
  bool moved_ = false;
  qv::viewer::Point down_{};
  unsigned modifiers_ = 0;
  int lastCursor_ = 0;
};

}  // namespace qv::builder::kit

namespace qv::builder::kit {

// The top area's picture of the kit's current unit: the unit built alone into a molecule of its
// own and drawn by the viewer (a click or drag turns it; nothing is picked).
class UnitPicture : public qv::viewer::ViewerWidget {
 public:
  explicit UnitPicture(QWidget* parent = nullptr);
  ~UnitPicture() override;
  // Builds the unit the builder's record chooses for its pane (nothing for none); the atom count drawn.
  int showUnit(const BuildContext& builder);
  const qv::molecule::MoleculeRecord* unit() const { return &unit_; }

 private:
  qv::molecule::MoleculeRecord unit_{};
  bool made_ = false;
  qv::viewer::Point last_{};
};

}  // namespace qv::builder::kit
