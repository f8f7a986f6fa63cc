// The periodic-table palette.
#include "qv/builder/kit/periodic_table.h"

#include <QComboBox>
#include <QGridLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include "qv/molecule/molecule.h"

using qv::molecule::elementSymbol;

namespace qv::builder::kit {

namespace {

// Row and column (0-based) of each element in the 18-column table; the f-block in rows 7 and 8.
void place(int z, int& row, int& col) {
  static const int starts[] = {1, 3, 11, 19, 37, 55, 87};
  int period = 0;
  for (int p = 0; p < 7; ++p)
    if (z >= starts[p]) period = p;
  const int k = z - starts[period];
  row = period;
  if (period == 0) col = k == 0 ? 0 : 17;
  else if (period <= 2) col = k < 2 ? k : k + 10;
  else if (period <= 4) col = k;
  else if (k < 2) col = k;
  else if (k < 17) row = period + 2, col = k + 1;  // lanthanides and actinides
  else col = k - 14;
}

// The menu's items; 3, 5 and 6 are the levels with their own tables.
const char* const kLevels[7] = {"", "STO-3G", "MINI", "PM3", "MNDO", "3-21G", "6-31G*"};

}  // namespace

PeriodicTablePalette::PeriodicTablePalette(QWidget* parent, const std::string& paramsFolder)
    : QWidget(parent) {
  setWindowTitle(tr("Periodic Table"));
  auto* layout = new QVBoxLayout(this);
  menu_ = new QComboBox;
  for (const char* l : kLevels) menu_->addItem(l);
  layout->addWidget(menu_);
  auto* grid = new QGridLayout;
  for (int z = 1; z <= 103; ++z) {
    auto* b = new QPushButton(elementSymbol(z));
    b->setFixedWidth(34);
    int row = 0, col = 0;
    place(z, row, col);
    grid->addWidget(b, row, col);
    elements_[z] = b;
  }
  layout->addLayout(grid);
  LoadLevelElements(tables_, paramsFolder);
  connect(menu_, &QComboBox::currentIndexChanged, this, [this](int v) { applyLevel(v); });
  applyLevel(0);
}

bool PeriodicTablePalette::available(int z) const { return z >= 1 && z <= 103 && elements_[z]->isEnabled(); }

void PeriodicTablePalette::applyLevel(int value) {
  const LevelTable* t = value >= 0 && value < 7 ? tables_.level[value].get() : nullptr;
  for (int z = 1; z <= 103; ++z) {
    // Without a table: the element table's own marks, all but francium, radium and actinium.
    const bool on = t ? (*t)[z] != 0 : !(z == 87 || z == 88 || z == 89);
    elements_[z]->setEnabled(on);
  }
}

void PeriodicTablePalette::showFor(const QString& basisName) {
  int value = 0;
  for (int i = 1; i < menu_->count() && value == 0; ++i)
    if (!basisName.isEmpty() && menu_->itemText(i) == basisName) value = i;
  menu_->setCurrentIndex(value);
  applyLevel(value);
  show();
  raise();
}

}  // namespace qv::builder::kit
