// What the label palette changes, without windows: the atom-label kind, font and size of the
// molecules of a list and the ribbons of their structures. Each change ends in the display
// commit of the list's first molecule (refit and redraw).
#pragma once

#include <string>
#include <vector>

#include "qv/molecule/lists.h"

namespace qv::appcore {

// The label-kind buttons: control number, label kind, command and caption.
struct LabelKindButton {
  int control;
  int kind;
  const char* command;
  const char* caption;
};
inline constexpr LabelKindButton kLabelKindButtons[6] = {
    {500, 0, "CAlb", "Atom Labels"}, {501, 1, "CEsm", "Element Symbols"}, {502, 2, "CMss", "Isotope Masses"},
    {503, 3, "CChr", "Chirality"},   {504, 4, "CEch", "Electrostatic Charges"}, {507, 7, "CSra", "Residue Atoms"}};
// The button index (0..5) showing the kind, or -1.
int labelKindButton(int kind);

// The label pane (0) and the ribbons pane (1).
inline constexpr int kLabelsPane = 0, kRibbonsPane = 1;

// Ribbon word: style 1, 2, 4 or 8 in the high half, shown flag in the low half.
inline unsigned ribbonStyle(unsigned word) { return word >> 16; }
inline bool ribbonsShown(unsigned word) { return (word & 0xFFFFu) != 0; }

// The size popup's item for a label size: the first whose number is at least the size (the
// last for a size above them all).
int LabelPaletteSizeItem(const std::vector<int>& sizes, int size);
// The ribbon popup's item (1..4) for a structure's ribbon style 1 << (item - 1); 0 for none.
int LabelPaletteRibbonItem(unsigned ribbonWord);

// Opening a pane switches its display on for the list: 1 ribbons (style unchanged), 0 labels.
void LabelPaletteNibTurnOnAttributesForTabPane(molecule::MoleculeList* list, int pane);
// A label-kind button: every molecule of the list takes the kind, labels on for the whole list.
void LabelPaletteChooseKind(molecule::MoleculeList* list, int kind);
// A font or size: the current molecule takes it (every molecule in global-model mode), and it is
// the default for new molecules; labels go on for the list when the molecule's were off.
void LabelPaletteChooseFont(molecule::MoleculeList* list, molecule::MoleculeRecord* current, const std::string& name, int number);
void LabelPaletteChooseSize(molecule::MoleculeList* list, molecule::MoleculeRecord* current, int size);
// Ribbons on for the list in style 1 << (item - 1).
void LabelPaletteChooseRibbon(molecule::MoleculeList* list, int item);

// Where the new defaults go ("DefMolLabelFont", "DefMolSizeFont"); the application installs it.
struct LabelPaletteHooks {
  void (*storeDefaultFont)(const char* name, int size) = nullptr;
};
LabelPaletteHooks& labelPaletteHooks();

}  // namespace qv::appcore
