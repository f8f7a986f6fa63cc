// The periodic-table palette: elements 1 to 103, those a chosen level of theory treats in full
// colour and the others faded; the level menu follows the current molecule's basis set.
#pragma once

#include <QWidget>

#include "qv/builder/levels.h"

class QComboBox;
class QPushButton;

namespace qv::builder::kit {

class PeriodicTablePalette : public QWidget {
  Q_OBJECT
 public:
  // The levels' elements from the parameter files of paramsFolder.
  explicit PeriodicTablePalette(QWidget* parent = nullptr,
                                const std::string& paramsFolder = paramsDirectory());
  QComboBox* levelMenu() const { return menu_; }
  // Full colour (enabled) when the element is available at the menu's level.
  bool available(int atomicNumber) const;
  // Brought forward for a molecule: the menu item whose text is the basis name, else none.
  void showFor(const QString& basisName);

 private:
  void applyLevel(int value);
  QComboBox* menu_;
  QPushButton* elements_[104] = {};
  LevelTables tables_;
};

}  // namespace qv::builder::kit
