/*
 * Applies label and ribbon choices to the molecules of a list and commits the change to the
 * display. A font or size reaches the whole list in global mode and otherwise just the current
 * molecule; it also becomes the default, which a hook may store. A label kind or ribbon style goes
 * to the whole list in either mode. The small lookup functions work the other way, from a stored
 * value to a button or menu position.
 */
#include "qv/appcore/label_settings.h"

#include <cstdio>

#include "qv/display/model_display.h"

using qv::molecule::LabelFontDefault;
using qv::molecule::MoleculeList;
using qv::molecule::MoleculeRecord;
using qv::molecule::StructureRecord;
using qv::molecule::defaultLabelFont;
using qv::molecule::kListGlobalModel;

namespace qv::appcore {

namespace {

// False for a null list, which lets reached() use the list without a further test.
bool globalMode(const MoleculeList* list) { return list && (list->globalFlags & kListGlobalModel); }

// Commits through the list's first molecule; the fallback serves only when the list is null or
// empty.
void commit(MoleculeList* list, MoleculeRecord* fallback) {
  MoleculeRecord* first = list && list->moleculeCount > 0 ? list->molecules[0] : fallback;
  display::ModelChangeCommit(first);
}

// The molecules a font or size choice reaches.
std::vector<MoleculeRecord*> reached(MoleculeList* list, MoleculeRecord* current) {
  std::vector<MoleculeRecord*> out;
  if (globalMode(list)) {
    for (int i = 0; i < list->moleculeCount; ++i) out.push_back(list->molecules[i]);
  } else if (current) {
    out.push_back(current);
  }
  return out;
}

void labelsOnIfOff(MoleculeList* list, MoleculeRecord* current) {
  if (current && current->mainStructure && !current->mainStructure->display.showLabels && list)
    display::DisplayListLabels(list, true);
}

// Hands over what defaultLabelFont() holds now, so callers update it first. Without a hook nothing
// is stored.
void storeDefaults() {
  const LabelFontDefault& d = defaultLabelFont();
  if (labelPaletteHooks().storeDefaultFont) labelPaletteHooks().storeDefaultFont(d.name, d.size);
}

void ribbonsOn(MoleculeList* list, int style) {
  if (!list) return;
  for (int i = 0; i < list->moleculeCount; ++i) {
    StructureRecord* s = list->molecules[i]->mainStructure;
    if (!s) continue;
    const unsigned word = static_cast<unsigned>(s->display.modelOptions);
    // A style of 0 means keep the one each structure already has.
    unsigned st = style > 0 ? unsigned(style) : ribbonStyle(word);
    if (st == 0) st = 1;  // never chosen: the first style
    // The word is rebuilt, not merged: the style sits from bit 16 up and bit 0 turns ribbons on,
    // so style 4 gives 0x40001.
    s->display.modelOptions = static_cast<int>((st << 16) | 1u);
  }
}

}  // namespace

LabelPaletteHooks& labelPaletteHooks() {
  static LabelPaletteHooks h;
  return h;
}

int labelKindButton(int kind) {
  for (int i = 0; i < 6; ++i)
    if (kLabelKindButtons[i].kind == kind) return i;
  return -1;
}

// The sizes must ascend. With {9, 12, 18}, size 10 picks item 1 and size 24 falls back to the
// last, item 2; an empty list gives -1.
int LabelPaletteSizeItem(const std::vector<int>& sizes, int size) {
  for (size_t i = 0; i < sizes.size(); ++i)
    if (sizes[i] >= size) return static_cast<int>(i);
  return sizes.empty() ? -1 : static_cast<int>(sizes.size()) - 1;
}

// Styles are single bits, so 1, 2, 4 and 8 are items 1 to 4; no style or a mixture gives 0.
int LabelPaletteRibbonItem(unsigned word) {
  const unsigned style = ribbonStyle(word);
  for (int i = 0; i < 4; ++i)
    if (style == (1u << i)) return i + 1;
  return 0;
}

void LabelPaletteNibTurnOnAttributesForTabPane(MoleculeList* list, int pane) {
  if (!list) return;
  if (pane == kRibbonsPane) {
    ribbonsOn(list, 0);
    commit(list, nullptr);
  } else {
    display::DisplayListLabels(list, true);  // commits every molecule
  }
}

void LabelPaletteChooseKind(MoleculeList* list, int kind) {
  if (!list) return;
  for (int i = 0; i < list->moleculeCount; ++i) list->molecules[i]->labelKind = kind;
  display::DisplayListLabels(list, true);  // commits every molecule
}

void LabelPaletteChooseFont(MoleculeList* list, MoleculeRecord* current, const std::string& name, int number) {
  for (MoleculeRecord* m : reached(list, current)) {
    // A name too long for the field is cut, and the field stays terminated.
    std::snprintf(m->labelFontName, sizeof m->labelFontName, "%s", name.c_str());
    m->labelFontNumber = number;
  }
  LabelFontDefault& d = defaultLabelFont();
  std::snprintf(d.name, sizeof d.name, "%s", name.c_str());
  d.number = number;
  storeDefaults();
  labelsOnIfOff(list, current);
  commit(list, current);
}

void LabelPaletteChooseSize(MoleculeList* list, MoleculeRecord* current, int size) {
  if (size <= 0) return;
  for (MoleculeRecord* m : reached(list, current)) m->labelSize = size;
  defaultLabelFont().size = size;
  storeDefaults();
  labelsOnIfOff(list, current);
  commit(list, current);
}

void LabelPaletteChooseRibbon(MoleculeList* list, int item) {
  if (!list || item < 1 || item > 4) return;
  // Item 3 becomes style 4, the reverse of LabelPaletteRibbonItem.
  ribbonsOn(list, 1 << (item - 1));
  commit(list, nullptr);
}

}  // namespace qv::appcore
