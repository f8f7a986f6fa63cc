// The model menu's display changes: the drawing model, hydrogens, hydrogen bonds and atom labels
// of the current molecule, of its whole list in global-model mode, and of the frames of its
// vibration animation; the selected atoms' own model. Each change ends in one commit step that
// the application supplies (document changed, bounds and view refitted, redraw). Qt-free.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "qv/molecule/lists.h"

namespace qv::display {

using OSType = std::uint32_t;
constexpr OSType fourCC(const char (&s)[5]) {
  return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) | (uint32_t(uint8_t(s[2])) << 8) |
         uint32_t(uint8_t(s[3]));
}

// Drawing models.
enum : int { kWire = 0, kBallWire = 1, kTube = 2, kBallSpoke = 3, kSpaceFill = 4, kHidden = 5 };
inline constexpr unsigned kGlobalModelFlag = molecule::kListGlobalModel;  // of the list's flags

// The model of a model-menu command ('Wire' ... 'Hide'), -1 for another command.
int modelOfCommand(OSType command);

struct DisplayHooks {
  std::function<void(molecule::MoleculeRecord*)> commit;                            // ModelChangeCommit
  std::function<std::vector<molecule::MoleculeRecord*>(molecule::MoleculeRecord*)> vibrationFrames;  // the running animation's frames
  std::function<void(int pane)> setLabelPane;                        // 0 labels, 1 ribbons
  std::function<void()> retitle;
};
void SetDisplayHooks(DisplayHooks hooks);

void ModelChangeCommit(molecule::MoleculeRecord* molecule);
// The current molecule (the whole list in global-model mode) and its vibration frames.
void ChangeMolModel(molecule::MoleculeList* list, molecule::MoleculeRecord* current, int model);
// A toggle of the model menu given its current check mark ('Gmod', 'HBnd', 'Hydr', 'sLab', 'Ribn').
void ChangeMolModelCheckCmd(molecule::MoleculeList* list, molecule::MoleculeRecord* current, OSType command, bool checked);
void DisplayListHydBonds(molecule::MoleculeList* list, bool on);
void DisplayListHydrogens(molecule::MoleculeList* list, bool on);
void DisplayListLabels(molecule::MoleculeList* list, bool on);
// The structure's ribbon word: ribbons shown in the low half, colouring in the high half.
inline unsigned ribbonWordOf(const molecule::MoleculeRecord* m) {
  return m && m->mainStructure ? static_cast<unsigned>(m->mainStructure->display.modelOptions) : 0u;
}
inline bool showsRibbons(const molecule::MoleculeRecord* m) { return (ribbonWordOf(m) & 0xFFFFu) != 0; }
// Ribbon word = `on` in the low half and `style` (1, 2, 4 or 8; 0 keeps the colouring) in the
// high half, for the current molecule, or the whole list in global-model mode, and the vibration
// frames; each committed.
void ChangeListRibbons(molecule::MoleculeList* list, molecule::MoleculeRecord* current, unsigned style, bool on);
// Picked atoms get their own model (-1: the molecule's again).
void ModelChangeSelectedItems(molecule::MoleculeRecord* molecule, const std::vector<molecule::CenterRecord*>& picked, int model);
// The models (0..5) that occur among the picked atoms, as popup items 2..7 to check.
std::vector<int> SelectedItemsModelMarks(const std::vector<molecule::CenterRecord*>& picked);

}  // namespace qv::display
