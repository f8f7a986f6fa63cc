// The label palette: which atom labels the current list shows, in which font and size, and how
// its ribbons are drawn; a labels pane and a ribbons pane, opening a pane switches its display on.
#pragma once

#include <QStringList>
#include <QWidget>
#include <functional>

#include "qv/appcore/label_settings.h"

class QAbstractButton;
class QComboBox;
class QPushButton;
class QTabWidget;

namespace qv::labelpalette {

// The font popup's item for a font name, ignoring case and diacritics; a font that is not in the
// list shows as the system font (its item, or -1 when that is missing too).
int LabelPaletteFontItem(const QStringList& fonts, const QString& name, const QString& systemFont);

// The label sizes the size popup offers.
inline std::vector<int> labelSizes() { return {9, 10, 12, 14, 18, 24}; }

class LabelPalette : public QWidget {
  Q_OBJECT
 public:
  explicit LabelPalette(QWidget* parent = nullptr);
  ~LabelPalette() override;
  // Brings the open palette forward or makes it.
  static LabelPalette* ShowLabelPaletteNib(QWidget* parent = nullptr);
  static LabelPalette* open();  // the open palette, or null
  // The pane the palette opens with (kept while it is closed); an open palette shows it.
  static void SetLabelPaletteNibDefaultPane(int pane);
  static int defaultPane();

  // The list and molecule the commands act on; switches the shown pane's display on and shows
  // the molecule's settings. A null molecule closes the palette.
  void setTarget(molecule::MoleculeList* list, molecule::MoleculeRecord* current);
  // Shows the molecule's settings; without a molecule the palette closes.
  void SwapLabelPaletteNib(molecule::MoleculeRecord* molecule);
  // Another list or molecule became current: the commands act on it, its settings are shown,
  // no display is switched on. A null molecule closes the palette.
  void followTarget(molecule::MoleculeList* list, molecule::MoleculeRecord* current);
  // Every command, after it was handled (menus follow).
  std::function<void(const char command[4])> commandSent;

  QTabWidget* tabs() const { return tabs_; }
  QAbstractButton* kindButton(int index) const;  // index into kLabelKindButtons
  QComboBox* fontPopup() const { return font_; }
  QComboBox* sizePopup() const { return size_; }
  QComboBox* ribbonPopup() const { return ribbon_; }
  QPushButton* okButton() const { return ok_; }

 private:
  void send(const char command[4]);
  QTabWidget* tabs_;
  std::vector<QAbstractButton*> kinds_;
  QComboBox* font_;
  QComboBox* size_;
  QComboBox* ribbon_;
  QPushButton* ok_;
  molecule::MoleculeList* list_ = nullptr;
  molecule::MoleculeRecord* current_ = nullptr;
};

}  // namespace qv::labelpalette
