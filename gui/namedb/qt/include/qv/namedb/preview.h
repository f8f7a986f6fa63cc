// The 3D view of a database browser: one scratch molecule the browser decodes an entry into, shown
// fitted, optionally turning about the view's y axis while the window is shown. Holding the mouse
// still for 2 s opens the contextual menu, whose one item turns the turning over.
#pragma once

#include <QTimer>
#include <cstdint>
#include <functional>
#include <vector>

#include "qv/molecule/molecule.h"
#include "qv/viewer/widget.h"

namespace qv::namedb {

// The stored turning flag (`DatabaseBrowserTumble`), and storing a new one (synchronised at once).
bool StoredTumble();
void StoreTumble(bool on);

// The browsers' views now open, for colour edits to reach them as they reach the main view.
std::vector<viewer::ViewerWidget*> LivePreviews();

class MoleculePreview : public viewer::ViewerWidget {
 public:
  // background: the index of the view's background in the colour settings; picks: whether a
  // click without a drag picks the entity under the pointer (the marks of a match would go).
  MoleculePreview(int background, bool picks, QWidget* parent = nullptr);
  ~MoleculePreview() override;

  // The scratch molecule, emptied, for the caller to decode into; then present() shows it.
  molecule::MoleculeRecord* reset();
  // Shows the scratch molecule fitted to the view when it has atoms, else nothing; its atom count.
  int present();
  void clear();
  molecule::MoleculeRecord* molecule() { return &molecule_; }
  int atomCount() const;

  // Turning: a 0.1 s timer runs while the window is shown (start/stop from its show and hide).
  void startTurning() { timer_.start(); }
  void stopTurning() { timer_.stop(); }
  bool turning() const { return tumble_; }
  void setTurning(bool on) { tumble_ = on; }
  bool timerActive() const { return timer_.isActive(); }
  // One tick: turns the shown molecule by -0.06 rad about y when turning is on and it has atoms.
  void tick();
  // The contextual menu's item: turns the flag over and stores it.
  void toggleTurning();
  // Opens the contextual menu at the global point (the tests drive the item directly).
  void openContextMenu(const QPoint& global);
  // The drag cursor for the keys (the main view's cursors), set when it changes or when forced.
  void setDragCursor(std::uint32_t keys, bool force);
  int dragCursor() const { return cursorId_; }

 protected:
  void enterEvent(QEnterEvent* event) override;

 private:
  // A click while the colour palette shows: the palette takes up what is under the pointer
  // (an atom's element colour, else this view's background), whether or not the view picks.
  void pickUpColour(QPoint at);

  molecule::MoleculeRecord molecule_{};
  bool made_ = false;
  bool tumble_ = false;
  bool picks_;
  bool dragged_ = false, menuShown_ = false, moved_ = false;
  std::uint32_t buttonKeys_ = 0;
  int cursorId_ = -1;
  QPoint press_;
  QTimer timer_, hold_;
};

}  // namespace qv::namedb
