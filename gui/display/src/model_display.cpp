// The model menu's display changes.
#include "qv/display/model_display.h"

#include <algorithm>

using qv::molecule::CenterRecord;
using qv::molecule::DisplaySettings;
using qv::molecule::MoleculeList;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;
using qv::molecule::kCenterShowLabel;

namespace qv::display {

namespace {

// One set of hooks serves the whole process and is built at first use. Until SetDisplayHooks runs
// they are all empty, which is why callers test a hook before calling it.
DisplayHooks& hooks() {
  static DisplayHooks h;
  return h;
}

bool globalMode(const MoleculeList* list) { return list && (list->globalFlags & kGlobalModelFlag); }

// The molecules a change reaches: the current one or the whole list, and the vibration frames.
std::vector<MoleculeRecord*> reached(MoleculeList* list, MoleculeRecord* current, bool wholeList) {
  // Frames already present are skipped, so a frame that is also in the list is changed and
  // committed once. In whole-list mode the current molecule is reached through the list and serves
  // otherwise only to ask for its frames.
  std::vector<MoleculeRecord*> out;
  if (wholeList && list) {
    for (int i = 0; i < list->moleculeCount; ++i) out.push_back(list->molecules[i]);
  } else if (current) {
    out.push_back(current);
  }
  if (current && hooks().vibrationFrames)
    for (MoleculeRecord* f : hooks().vibrationFrames(current))
      if (std::find(out.begin(), out.end(), f) == out.end()) out.push_back(f);
  return out;
}

void setHydBonds(MoleculeRecord* m, bool on) {
  m->mainStructure->display.showHydrogenBonds = on;
  if (on) AddHydrogenBonds(m);
  else removeAllHLinks(m);
}

void setRibbons(MoleculeRecord* m, unsigned style, bool on) {
  DisplaySettings& d = m->mainStructure->display;
  // Style 0 carries the old colouring over: 0x40000 switched on becomes 0x40001, while style 2
  // makes it 0x20001.
  const unsigned high = style ? (style & 0xFFFFu) : (static_cast<unsigned>(d.modelOptions) >> 16);
  // Has to be read before the next line overwrites the word.
  const bool wasOn = (static_cast<unsigned>(d.modelOptions) & 0xFFFFu) != 0;
  d.modelOptions = static_cast<int>((high << 16) | (on ? 1u : 0u));
  // A structure hidden behind its ribbons (as a file with hetero groups opens) would vanish with
  // them: its atoms come back as wires.
  if (wasOn && !on && d.model == kHidden) d.model = kWire;
}

// The structure's flag and the bit of each atom change together, so labels set on single atoms are
// overwritten.
void setLabels(MoleculeRecord* m, bool on) {
  StructureRecord* s = m->mainStructure;
  s->display.showLabels = on;
  for (int i = 0; i < s->centerCount; ++i) {
    if (on) s->centers[i]->flags |= kCenterShowLabel;
    else s->centers[i]->flags &= ~kCenterShowLabel;
  }
}

}  // namespace

// Replaces the whole set. Passing an empty DisplayHooks detaches the application, which is needed
// before anything the hooks captured goes away.
void SetDisplayHooks(DisplayHooks h) { hooks() = std::move(h); }

int modelOfCommand(OSType c) {
  // The position in this array is the model number returned, so the order has to match the enum:
  // 'Tube' is at index 2, kTube.
  const OSType cmds[6] = {fourCC("Wire"), fourCC("Blwr"), fourCC("Tube"), fourCC("Blsp"), fourCC("Spfl"), fourCC("Hide")};
  for (int i = 0; i < 6; ++i)
    if (c == cmds[i]) return i;
  return -1;
}

void ModelChangeCommit(MoleculeRecord* m) {
  if (m && hooks().commit) hooks().commit(m);
}

void ChangeMolModel(MoleculeList* list, MoleculeRecord* current, int model) {
  if (!current || model < kWire || model > kHidden) return;
  for (MoleculeRecord* m : reached(list, current, globalMode(list))) {
    m->mainStructure->display.model = model;
    ModelChangeCommit(m);
  }
  // Runs once, after the last molecule has been committed.
  if (hooks().retitle) hooks().retitle();
}

void ChangeMolModelCheckCmd(MoleculeList* list, MoleculeRecord* current, OSType command, bool checked) {
  // The mark is the state before the click, so the new state is its opposite.
  const bool on = !checked;
  // Switching the mode changes no molecule and commits nothing; it only decides how far later
  // commands reach. It is handled before the test of current because it needs just the list.
  if (command == fourCC("Gmod")) {
    if (!list) return;
    if (on) list->globalFlags |= kGlobalModelFlag;
    else list->globalFlags &= ~kGlobalModelFlag;
    return;
  }
  if (!current) return;
  if (command == fourCC("HBnd") || command == fourCC("Hydr")) {
    for (MoleculeRecord* m : reached(list, current, globalMode(list))) {
      if (command == fourCC("HBnd")) setHydBonds(m, on);
      else m->mainStructure->display.showHydrogens = on;
      ModelChangeCommit(m);
    }
  } else if (command == fourCC("Ribn")) {
    if (hooks().setLabelPane) hooks().setLabelPane(1);
    ChangeListRibbons(list, current, 0, on);
  } else if (command == fourCC("sLab")) {
    if (hooks().setLabelPane) hooks().setLabelPane(0);
    // Labels go on or off for every molecule of the list, global mode or not.
    for (MoleculeRecord* m : reached(list, current, true)) {
      setLabels(m, on);
      ModelChangeCommit(m);
    }
  }
}

// This and the two functions below take the whole list whatever its mode, and do not ask for
// vibration frames.
void DisplayListHydBonds(MoleculeList* list, bool on) {
  if (!list) return;
  for (int i = 0; i < list->moleculeCount; ++i) {
    setHydBonds(list->molecules[i], on);
    ModelChangeCommit(list->molecules[i]);
  }
}

void DisplayListHydrogens(MoleculeList* list, bool on) {
  if (!list) return;
  for (int i = 0; i < list->moleculeCount; ++i) {
    list->molecules[i]->mainStructure->display.showHydrogens = on;
    ModelChangeCommit(list->molecules[i]);
  }
}

void DisplayListLabels(MoleculeList* list, bool on) {
  if (!list) return;
  for (int i = 0; i < list->moleculeCount; ++i) {
    setLabels(list->molecules[i], on);
    ModelChangeCommit(list->molecules[i]);
  }
}

void ChangeListRibbons(MoleculeList* list, MoleculeRecord* current, unsigned style, bool on) {
  if (!current) return;
  for (MoleculeRecord* m : reached(list, current, globalMode(list))) {
    setRibbons(m, style, on);
    ModelChangeCommit(m);
  }
}

void ModelChangeSelectedItems(MoleculeRecord* molecule, const std::vector<CenterRecord*>& picked, int model) {
  if (!molecule || model < -1 || model > kHidden) return;
  // -1 is stored as it is and makes the atom follow its molecule again. One commit covers all the
  // picked atoms, and it also runs when none are picked.
  for (CenterRecord* a : picked) a->model = model;
  ModelChangeCommit(molecule);
}

std::vector<int> SelectedItemsModelMarks(const std::vector<CenterRecord*>& picked) {
  std::vector<int> items;
  for (CenterRecord* a : picked) {
    // An atom without a model of its own counts with its molecule's: -1 in a kBallSpoke molecule
    // gives 3, popup item 5. An atom with neither yields -1 and marks nothing.
    const int m = a->model < 0 ? (a->molecule ? a->molecule->mainStructure->display.model : -1) : a->model;
    if (m >= 0 && std::find(items.begin(), items.end(), m + 2) == items.end()) items.push_back(m + 2);
  }
  // Items were gathered in picking order; sorting makes the result independent of it.
  std::sort(items.begin(), items.end());
  return items;
}

}  // namespace qv::display
