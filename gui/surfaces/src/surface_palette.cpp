/*
 * Shows the surfaces of the current document as a table with one row per entity, and lets the user
 * toggle, delete and add them. setTarget() takes a copy of the target and rebuilds the rows.
 * Clicks in the check column, double clicks and the Return key go through toggleRow(), after which
 * refreshChecks() sets the boxes from the entities. Rows hold plain Entity pointers, so the table
 * must be reloaded when entities disappear by other means. The flag filling_ marks changes made by
 * the code itself, which the itemChanged and toggled handlers then ignore.
 */
#include "qv/surfacegui/surface_palette.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QVBoxLayout>

namespace qv::surfacegui {
namespace {

using surfaces::Entity;

// Rows sort by their column's text: the iso value with runs of digits as numbers, the rest
// without case; the check column by row order.
class Row : public QTreeWidgetItem {
 public:
  Row(Entity* e, int order) : entity(e), order(order) {}
  Entity* entity;
  int order;
  bool operator<(const QTreeWidgetItem& other) const override {
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    // The cast holds because addRow() is the only place that puts items into the table, and it
    // makes Row objects.
    const auto& o = static_cast<const Row&>(other);
    if (column == SurfacePalette::kShown) return order < o.order;
    const std::string a = text(column).toStdString(), b = other.text(column).toStdString();
    if (column == SurfacePalette::kIsoValue) return compareNumericText(a, b) < 0;
    return QString::compare(text(column), other.text(column), Qt::CaseInsensitive) < 0;
  }
};

}  // namespace

SurfacePalette::SurfacePalette(bool expert, QWidget* parent) : QWidget(parent), expert_(expert) {
  setWindowTitle("Surfaces");
  setMinimumSize(400, 134);
  table_ = new QTreeWidget(this);
  table_->setObjectName("surfaceTable");
  QStringList heads{"", "Type", "Property", "Status", "Iso value"};
  if (expert_) heads << "Resolution";
  table_->setColumnCount(int(heads.size()));
  table_->setHeaderLabels(heads);
  table_->setRootIsDecorated(false);
  table_->setSelectionMode(QAbstractItemView::ExtendedSelection);
  table_->setSortingEnabled(true);
  table_->sortByColumn(kStatus, Qt::AscendingOrder);
  table_->header()->setSectionResizeMode(kShown, QHeaderView::ResizeToContents);
  // Lets eventFilter() see Return before the table handles it.
  table_->installEventFilter(this);
  delete_ = new QPushButton("Delete", this);
  delete_->setObjectName("sDel");
  add_ = new QPushButton("Add...", this);
  add_->setObjectName("sAdd");
  all_ = new QCheckBox("Apply to all molecules", this);
  all_->setObjectName("sGbl");
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(delete_);
  buttons->addWidget(add_);
  buttons->addStretch();
  buttons->addWidget(all_);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(table_);
  layout->addLayout(buttons);

  connect(delete_, &QPushButton::clicked, this, &SurfacePalette::deleteSelected);
  connect(add_, &QPushButton::clicked, this, [this] {
    if (runAddDialog) runAddDialog(this);
  });
  connect(all_, &QCheckBox::toggled, this, [this](bool on) {
    // setTarget() also sets this box, and that must neither retie slices nor report a change by
    // the user.
    if (filling_ || on == target_.allMolecules) return;
    target_.allMolecules = on;
    retieSlices(target_);
    emit allMoleculesChanged(on);
  });
  connect(table_, &QTreeWidget::itemSelectionChanged, this, &SurfacePalette::updateDelete);
  connect(table_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* row, int column) {
    // By now Qt has already flipped the box the user clicked. The toggle may be refused or may
    // affect other rows, so refreshChecks() sets the boxes back to the real display states.
    if (filling_ || column != kShown) return;
    bool beeped = false;
    toggleRow(row, &beeped);
    table_->clearSelection();
    row->setSelected(true);
    refreshChecks();
  });
  connect(table_, &QTreeWidget::itemDoubleClicked, this, [this] { toggleSelected(); });
  updateDelete();
}

void SurfacePalette::setTarget(const SurfaceTarget& target) {
  target_ = target;
  filling_ = true;
  all_->setChecked(target_.allMolecules);
  filling_ = false;
  reload();
}

void SurfacePalette::reload() {
  // addRow() lowers the flag itself when it ends, so here it is raised only around clear().
  filling_ = true;
  table_->clear();
  filling_ = false;
  if (documents::MolDoc* d = target_.currentDoc())
    for (auto& e : d->surfaces.entities) addRow(e.get());
  updateDelete();
}

void SurfacePalette::addRow(Entity* e) {
  filling_ = true;
  const RowTexts t = rowTexts(*e);
  // The row count serves as the entity's place in the document, because reload() empties the table
  // and adds the entities in order.
  auto* row = new Row(e, table_->topLevelItemCount());
  row->setFlags(row->flags() | Qt::ItemIsUserCheckable);
  row->setCheckState(kShown, e->displayState == 1 ? Qt::Checked : Qt::Unchecked);
  row->setText(kType, QString::fromStdString(t.type));
  row->setText(kProperty, QString::fromStdString(t.property));
  row->setText(kStatus, QString::fromStdString(t.status));
  row->setText(kIsoValue, QString::fromStdString(t.isoValue));
  if (expert_) row->setText(kResolution, QString::fromStdString(t.resolution));
  for (int c = kType; c < table_->columnCount(); ++c) row->setToolTip(c, row->text(c));
  table_->addTopLevelItem(row);
  filling_ = false;
}

Entity* SurfacePalette::entityOf(QTreeWidgetItem* row) const { return row ? static_cast<Row*>(row)->entity : nullptr; }

// The caller shares beeped between the rows of one action, so toggling five unavailable surfaces
// at once beeps once.
void SurfacePalette::toggleRow(QTreeWidgetItem* row, bool* beeped) {
  Entity* e = entityOf(row);
  if (!e) return;
  std::vector<documents::MolDoc*> changed;
  const int r = toggleSurface(target_, *e, &changed);
  if (r == kNotAvailable) {
    if (!*beeped) QApplication::beep();
    *beeped = true;
  }
  if (!changed.empty()) emit surfacesChanged(changed);
}

void SurfacePalette::toggleSelected() {
  bool beeped = false;
  for (QTreeWidgetItem* row : table_->selectedItems()) toggleRow(row, &beeped);
  refreshChecks();
}

void SurfacePalette::refreshChecks() {
  filling_ = true;
  for (int i = 0; i < table_->topLevelItemCount(); ++i) {
    QTreeWidgetItem* row = table_->topLevelItem(i);
    if (Entity* e = entityOf(row)) row->setCheckState(kShown, e->displayState == 1 ? Qt::Checked : Qt::Unchecked);
  }
  filling_ = false;
}

void SurfacePalette::deleteSelected() {
  std::vector<Entity*> doomed;
  // A copy of the selection, which deleting rows would otherwise change during the loop. The
  // entity pointers are gathered first, because they can't be read from deleted rows.
  const auto rows = table_->selectedItems();
  for (QTreeWidgetItem* row : rows)
    if (Entity* e = entityOf(row)) doomed.push_back(e);
  if (doomed.empty()) return;
  std::vector<documents::MolDoc*> changed;
  filling_ = true;
  // Rows go before their entities, so no row is left pointing at a deleted entity.
  for (QTreeWidgetItem* row : rows) delete row;
  filling_ = false;
  deleteSurfaces(target_, doomed, &changed);
  if (!changed.empty()) emit surfacesChanged(changed);
  updateDelete();
}

// Both buttons need a document that isn't read-only; Delete also needs a selection.
void SurfacePalette::updateDelete() {
  const documents::MolDoc* d = target_.currentDoc();
  delete_->setEnabled(d && !d->readOnly && !table_->selectedItems().isEmpty());
  add_->setEnabled(d && !d->readOnly);
}

bool SurfacePalette::eventFilter(QObject* watched, QEvent* event) {
  if (watched == table_ && event->type() == QEvent::KeyPress) {
    const auto* k = static_cast<QKeyEvent*>(event);
    if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
      toggleSelected();
      // Returning true keeps the key from the table's own handling.
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace qv::surfacegui
